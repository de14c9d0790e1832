// The side panel's application buttons for screen 0; the placing and the
// selection are the ones both screens share (shell/strips/AppSelect.h).

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/instrument/SockServers.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/AppSelect.h"

namespace
{
Q_LOGGING_CATEGORY(lcSubAppSelect, "kyr.shell.sidepanel.appsel")
}

void TForm_KyrMainSub::CreateAppSelectHandlers()
{
    const std::pair<TKYRSpeedButton*, void (TForm_KyrMainSub::*)(QObject*)> buttons[] = {
        { SPB_StartupSp, &TForm_KyrMainSub::SPB_StartupSpClick }, { SPB_Linkage, &TForm_KyrMainSub::SPB_LinkageClick },
        { SPB_Factory, &TForm_KyrMainSub::SPB_FactoryClick }, { SPB_Image, &TForm_KyrMainSub::SPB_ImageClick },
        { SPB_Mainte, &TForm_KyrMainSub::SPB_MainteClick }, { SPB_Service, &TForm_KyrMainSub::SPB_ServiceClick } };
    for (const auto& [button, handler] : buttons)
        button->OnClick = [this, handler = handler](QObject* s) { (this->*handler)(s); };
    SPB_Service->OnMouseUp = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers k, int x, int y) {
        SPB_ServiceMouseUp(s, b, k, x, y);
    };

    PopupMenu_Service = new QMenu(this);
    PopupMenu_Service->setObjectName(QStringLiteral("PopupMenu_Service"));
    OLEServer1 = PopupMenu_Service->addAction(QStringLiteral("OLE Server"));
    OLEServer1->setObjectName(QStringLiteral("OLEServer1"));
    connect(OLEServer1, &QAction::triggered, this, [this] { OLEServer1Click(OLEServer1); });
    SPB_Service->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SPB_Service, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenu_Service->popup(SPB_Service->mapToGlobal(at)); });
}

void TForm_KyrMainSub::SPB_StartupSpClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 0, appsel::kStartup, Sender);
}

void TForm_KyrMainSub::SPB_LinkageClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 0, appsel::kLinkage, Sender);
}

void TForm_KyrMainSub::SPB_FactoryClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 0, appsel::kProcessView, Sender);
}

void TForm_KyrMainSub::SPB_ImageClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 0, appsel::kImage, Sender);
}

void TForm_KyrMainSub::SPB_MainteClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 0, appsel::kMainte, Sender);
}

void TForm_KyrMainSub::SPB_ServiceClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 0, appsel::kService, Sender);
}

void TForm_KyrMainSub::SPB_ServiceMouseUp(QObject*, TMouseButton Button, Qt::KeyboardModifiers Shift, int, int)
{
    appsel::ServiceMouseUp(Button, Shift, this);
}

void TForm_KyrMainSub::OLEServer1Click(QObject*)
{
    if (!KyrCom)
        return;
    try {
        KyrCom->ShowServerWindow(kWordTrue);
    } catch (const Exception& e) {
        qCWarning(lcSubAppSelect) << "the server window could not be shown:" << e.Message();
    }
}

void TForm_KyrMainSub::SelectApplication(uint8_t Index)
{
    appsel::SelectApplication(*this, 0, Index);
}

void TForm_KyrMainSub::SyncMainAppButtons(uint8_t Index)
{
    appsel::SyncOtherAppButtons(0, Index);
}

QWidget* TForm_KyrMainSub::AppWindowOf(int Index) const
{
    return appsel::AppWindowOf(0, Index);
}
