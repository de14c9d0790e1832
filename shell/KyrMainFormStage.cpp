// The main window's services for the stage windows.
#include "shell/KyrMainForm.h"

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "screens/camera/PopViewForm.h"
#include "shell/StartupMainForm.h"
#include "stage/StageRotInputDlg.h"

void TForm_KyrMain::ShowPopupIRView()
{
    if (!Option || !Option->IsOption(QStringLiteral("IR CCD")) || !PopupIRView)
        return;
    if (FormPopView && !FormPopView->isVisible())
        FormPopView->Show();
}

void TForm_KyrMain::StartStageInitialize()
{
    if (MainteForm && !MainteForm->RestoreStageTilt(true))
        return;
    if (!KyrCom)
        return;
    try {
        KyrCom->InitStageAll();
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TForm_KyrMain::ShowStageRotationDialog(double Angle)
{
    if (!StageRotInputDlg)
        return;
    StageRotInputDlg->RotationAbsolute = false;
    StageRotInputDlg->RotationValue = static_cast<float>(Angle);
    (void)StageRotInputDlg->ShowModal();
}
