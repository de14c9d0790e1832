// The main window's services for the stage windows.
#include "shell/KyrMainForm.h"

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/camera/PopViewForm.h"
#include "shell/StartupMainForm.h"
#include "stage/StageRotInputDlg.h"

void TForm_KyrMain::ShowPopupIRView()
{
    // The Status page's "Popup" box decides once it exists; the flag stands in
    // for it before the page is built.
    const bool popup = CheckBoxPopupIRView ? CheckBoxPopupIRView->Checked() : PopupIRView;
    if (!Option || !Option->IsOption(QStringLiteral("IR CCD")) || !popup)
        return;
    if (FormPopView && !FormPopView->isVisible())
        FormPopView->Show();
}

void TForm_KyrMain::StartStageInitialize()
{
    if (!KyrCom)
        return;
    try {
        // An initialisation moves every axis: with the gate open the loader
        // arm may reach into the chamber, so it must be at its normal place.
        if (KyrCom->IsSubValveOpen() && KyrCom->GetVacuumStatus(7) != 1) {
            (void)MessageDlgPos(
                QStringLiteral("Cannot initialize stage because loading arm is not normal position."),
                TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return;
        }
        if (MainteForm && !MainteForm->RestoreStageTilt(true))
            return;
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
