// The side panel's application buttons for screen 0; the placing and the
// selection are the ones both screens share (shell/strips/AppSelect.h).

#include <iterator>

#include <QAction>
#include <QFont>
#include <QLoggingCategory>
#include <QMenu>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/windows/StripControls.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/instrument/SockServers.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/AppSelect.h"

namespace
{
// Builds the side panel's application buttons' handlers, the service button's popup menu and the
// display-information check boxes. The click handlers hold next to no logic: they hand screen
// number 0 to the shared appsel functions, together with an application key and the sender, or
// with the name of a check box. The six speed buttons must exist before CreateAppSelectHandlers
// runs, while CreateDispInfoSwitches makes its boxes itself and stores them in the panel's
// members. The menu entry goes to the instrument link instead, and a failure there is logged.
Q_LOGGING_CATEGORY(lcSubAppSelect, "kyr.shell.sidepanel.appsel")
}

void TForm_KyrMainSub::CreateAppSelectHandlers()
{
    // The button pointers are read while this table is built and used at once without a null test,
    // so the buttons have to be made first.
    const std::pair<TKYRSpeedButton*, void (TForm_KyrMainSub::*)(QObject*)> buttons[] = {
        { SPB_StartupSp, &TForm_KyrMainSub::SPB_StartupSpClick }, { SPB_Linkage, &TForm_KyrMainSub::SPB_LinkageClick },
        { SPB_Factory, &TForm_KyrMainSub::SPB_FactoryClick }, { SPB_Image, &TForm_KyrMainSub::SPB_ImageClick },
        { SPB_Mainte, &TForm_KyrMainSub::SPB_MainteClick }, { SPB_Service, &TForm_KyrMainSub::SPB_ServiceClick } };
    // The member pointer is copied into the lambda, because the table is a local and is gone by
    // the time a click arrives.
    for (const auto& [button, handler] : buttons)
        button->OnClick = [this, handler = handler](QObject* s) { (this->*handler)(s); };
    // The service button also listens for the mouse release, which brings the mouse button and the
    // modifier keys that a click handler does not get.
    SPB_Service->OnMouseUp = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers k, int x, int y) {
        SPB_ServiceMouseUp(s, b, k, x, y);
    };

    // The panel owns the menu and the menu owns its action, so the lambdas below can use both
    // pointers for as long as the panel lives.
    PopupMenu_Service = new QMenu(this);
    PopupMenu_Service->setObjectName(QStringLiteral("PopupMenu_Service"));
    OLEServer1 = PopupMenu_Service->addAction(QStringLiteral("OLE Server"));
    OLEServer1->setObjectName(QStringLiteral("OLEServer1"));
    connect(OLEServer1, &QAction::triggered, this, [this] { OLEServer1Click(OLEServer1); });
    // Qt emits customContextMenuRequested only under this policy. The point arrives in the
    // button's own coordinates, while popup() needs screen coordinates, hence mapToGlobal.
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

// The button's name and its key differ: SPB_Factory selects kProcessView, the same key that the
// scan-stop event compares with AppIndex.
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
    // Without an instrument link the menu entry does nothing.
    if (!KyrCom)
        return;
    // The exception is stopped here because Qt does not support exceptions that leave a slot and
    // pass through its event loop.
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

void TForm_KyrMainSub::CreateDispInfoSwitches(QWidget* page)
{
    GpBox_DispInfo = new TGroupBox(page);
    GpBox_DispInfo->setObjectName(QStringLiteral("GpBox_DispInfo"));
    GpBox_DispInfo->setCaption(QStringLiteral("Display Information "));
    GpBox_DispInfo->setToolTip(QStringLiteral("Image Area Display Select"));
    GpBox_DispInfo->setGeometry(2, 304, 233, 84);
    QFont small = GpBox_DispInfo->font();
    small.setPixelSize(12);
    GpBox_DispInfo->setFont(small);
    // Holds the address of a panel member rather than a box, so that the loop can store the new
    // box in it.
    struct Switch {
        TCheckBox** box;
        const char* caption;
        void (TForm_KyrMainSub::*click)(QObject*);
    };
    // In the order of kDispSwitchBoxes, two to a row.
    const Switch switches[] = { { &CkBox_CrossMark, "Cross Mark", &TForm_KyrMainSub::CkBox_CrossMarkClick },
        { &CkBox_MicronBar, "Micron Bar", &TForm_KyrMainSub::CkBox_MicronBarClick },
        { &CkBox_Coordinate, "Coordinate", &TForm_KyrMainSub::CkBox_CoordinateClick },
        { &CkBox_Optics, "Optics", &TForm_KyrMainSub::CkBox_OpticsClick },
        { &CkBox_DateTime, "Date/Time", &TForm_KyrMainSub::CkBox_DateTimeClick },
        { &CkBox_UserName, "User Name", &TForm_KyrMainSub::CkBox_UserNameClick },
        { &CkBox_Title, "Title", &TForm_KyrMainSub::CkBox_TitleClick },
        { &CkBox_Memo, "Memo", &TForm_KyrMainSub::CkBox_MemoClick } };
    // Guards the length alone. The order is not checked: a row moved here but not in
    // kDispSwitchBoxes would give a box another one's object name.
    static_assert(std::size(switches) == kDispSwitchCount);
    for (std::size_t i = 0; i < kDispSwitchCount; ++i) {
        auto* box = new TCheckBox(GpBox_DispInfo);
        box->setObjectName(QLatin1String(kDispSwitchBoxes[i]));
        box->setText(QLatin1String(switches[i].caption));
        // For i = 5 the column is 1 and the row is 2, which gives x = 6 + 113 = 119 and y = 15 +
        // 34 = 49.
        box->setGeometry(6 + static_cast<int>(i % 2) * 113, 15 + static_cast<int>(i / 2) * 17, 110, 17);
        *switches[i].box = box;
    }
    // Ticked at design, before its click exists.
    CkBox_CrossMark->setChecked(true);
    // A loop of its own, after the tick: with the handlers set in the first loop, setChecked could
    // already run a click while the panel is still being built.
    for (const Switch& sw : switches)
        (*sw.box)->OnClick = [this, click = sw.click](QObject* s) { (this->*click)(s); };
}

// The box is passed on by name, not by pointer. The object names come from kDispSwitchBoxes, so
// renaming a box means changing that table as well as its handler.
void TForm_KyrMainSub::CkBox_CrossMarkClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_CrossMark");
}

void TForm_KyrMainSub::CkBox_MicronBarClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_MicronBar");
}

void TForm_KyrMainSub::CkBox_CoordinateClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_Coordinate");
}

void TForm_KyrMainSub::CkBox_OpticsClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_Optics");
}

void TForm_KyrMainSub::CkBox_DateTimeClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_DateTime");
}

void TForm_KyrMainSub::CkBox_UserNameClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_UserName");
}

void TForm_KyrMainSub::CkBox_TitleClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_Title");
}

void TForm_KyrMainSub::CkBox_MemoClick(QObject*)
{
    appsel::DispSwitchClick(*this, 0, "CkBox_Memo");
}
