#include "linkage/window/LinkageForm.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"

TFormLinkageApp* FormLinkageApp = nullptr;

TFormLinkageApp::TFormLinkageApp(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormLinkageApp"));
    BtnReadData = new TKyrBtn(this);
    BtnReadData->setObjectName(QStringLiteral("BtnReadData"));
    BtnReadData->setCaption(QStringLiteral("Read Data"));
    BtnReadData->OnClick = [this](QObject* sender) { BtnReadDataClick(sender); };
    createDefectControls();
    createWaferControls();
    createAlignControls();
    Panel_Image = new TPanel(this);
    Panel_Image->setObjectName(QStringLiteral("Panel_Image"));
    Panel_Image->setGeometry(0, 40, 1000, 1000);
    AxGen_org = new QWidget(Panel_Image);
    AxGen_org->setObjectName(QStringLiteral("AxGen_org"));
    AxGen_org->setGeometry(Panel_Image->rect());
}
