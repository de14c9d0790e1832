/*
 * Builds the linkage window: its constructor makes the Read Data button and then has
 * createDefectControls add the controls for defects.
 */
#include "linkage/LinkageForm.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/db/Table.h"

TFormLinkageApp* FormLinkageApp = nullptr;

TFormLinkageApp::TFormLinkageApp(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormLinkageApp"));
    BtnReadData = new TKyrBtn(this);
    BtnReadData->setObjectName(QStringLiteral("BtnReadData"));
    BtnReadData->setCaption(QStringLiteral("Read Data"));
    createDefectControls();
}
