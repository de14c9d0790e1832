// What other units read of the side panel and ask of it
// (foundation/windows/SideStrip.h).
#include "foundation/windows/SideStrip.h"
#include "foundation/controls/PressAndClick.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/AppControls.h"

namespace
{
// Maps detector 0 to 2 to its button. Any other number, or no panel, gives null, and the callers
// below then do nothing.
TKyrBtn* semDetectorButton(int detector)
{
    if (!Form_KyrMainSub)
        return nullptr;
    switch (detector) {
    case 0:
        return Form_KyrMainSub->KyrBtn_DetecImage1SEM;
    case 1:
        return Form_KyrMainSub->KyrBtn_DetecImage2SEM;
    case 2:
        return Form_KyrMainSub->KyrBtn_DetecImageAddSEM;
    default:
        return nullptr;
    }
}

TKyrBtn* fibDetectorButton(int detector)
{
    if (!Form_KyrMainSub)
        return nullptr;
    switch (detector) {
    case 0:
        return Form_KyrMainSub->KyrBtn_DetecImage1;
    case 1:
        return Form_KyrMainSub->KyrBtn_DetecImage2;
    case 2:
        return Form_KyrMainSub->KyrBtn_DetecImageAdd;
    default:
        return nullptr;
    }
}

// Mode 0 is the surface button, 1 the cross button and 2 the one for none; other modes give null.
TKyrBtn* tiltCorrectionButton(int mode)
{
    if (!Form_KyrMainSub)
        return nullptr;
    switch (mode) {
    case 0:
        return Form_KyrMainSub->KyrBtn_AFCSurface;
    case 1:
        return Form_KyrMainSub->KyrBtn_AFCCross;
    case 2:
        return Form_KyrMainSub->KyrBtn_AFCNone;
    default:
        return nullptr;
    }
}

// Asks the given lookup for buttons 0, 1 and 2 and returns the first that is down. Without the
// panel each lookup gives null, so the result is -1, the same as when none is down.
int downIndex(TKyrBtn* (*button)(int))
{
    for (int i = 0; i < 3; ++i)
        if (TKyrBtn* b = button(i); b && b->Down())
            return i;
    return -1;
}
} // namespace

QWidget* SideStripWindow()
{
    return Form_KyrMainSub;
}

TScreenTools* SideStripTools()
{
    return Form_KyrMainSub;
}

// Returns true only if the button was really pressed. When the large view is already selected,
// evenWhenShown decides whether its click is run again.
bool ShowSideLargeView(bool evenWhenShown)
{
    TForm_KyrMainSub* panel = Form_KyrMainSub;
    if (!panel || !panel->SPB_Image || (panel->SPB_Image->Down() && !evenWhenShown))
        return false;
    PressAndClick(*panel->SPB_Image);
    return true;
}

bool SideLargeViewSelected()
{
    return Form_KyrMainSub && appsel::down(Form_KyrMainSub->SPB_Image);
}

// The Select functions press the button and run its click; the Show functions only put it down,
// for a choice that has already been made elsewhere.
void SelectSideSemDetector(int detector)
{
    if (TKyrBtn* b = semDetectorButton(detector)) {
        PressAndClick(*b);
    }
}

void SelectSideFibDetector(int detector)
{
    if (TKyrBtn* b = fibDetectorButton(detector)) {
        PressAndClick(*b);
    }
}

void ShowSideFibDetector(int detector)
{
    if (TKyrBtn* b = fibDetectorButton(detector))
        b->setDown(true);
}

int SideSemDetector()
{
    return downIndex(semDetectorButton);
}

int SideFibDetector()
{
    return downIndex(fibDetectorButton);
}

bool SelectSideTiltCorrection(int mode)
{
    TKyrBtn* b = tiltCorrectionButton(mode);
    // A mode that is already selected is not clicked again, and false tells the caller that
    // nothing was started.
    if (!b || b->Down())
        return false;
    PressAndClick(*b);
    return true;
}

void ShowSideTiltCorrection(int mode)
{
    if (TKyrBtn* b = tiltCorrectionButton(mode))
        b->setDown(true);
}

bool SideLiveImageOn()
{
    return Form_KyrMainSub && appsel::down(Form_KyrMainSub->SPB_Eye);
}

void SwitchSideLiveImage(bool on)
{
    TForm_KyrMainSub* panel = Form_KyrMainSub;
    if (!panel || !panel->SPB_Eye)
        return;
    // The state is set before the handler is called, so the handler finds the button as asked. It
    // runs even if the button already stood that way; SwitchSideAcb works the same.
    panel->SPB_Eye->setDown(on);
    panel->SPB_EyeClick(panel->SPB_Eye);
}

bool SideAcbOn()
{
    return Form_KyrMainSub && appsel::down(Form_KyrMainSub->SPB_ACB);
}

void SwitchSideAcb(bool on)
{
    TForm_KyrMainSub* panel = Form_KyrMainSub;
    if (!panel || !panel->SPB_ACB)
        return;
    panel->SPB_ACB->setDown(on);
    panel->SPB_ACBClick(panel->SPB_ACB);
}

void StartSideAutoFocus()
{
    TForm_KyrMainSub* panel = Form_KyrMainSub;
    if (!panel || !panel->SPB_AF)
        return;
    PressAndClick(*panel->SPB_AF);
}

// Changes the button only. SwitchSideAcb is the one that also runs the click.
void ShowSideAcb(bool on)
{
    if (Form_KyrMainSub && Form_KyrMainSub->SPB_ACB)
        Form_KyrMainSub->SPB_ACB->setDown(on);
}

bool SideAutoFocusRunning()
{
    return Form_KyrMainSub && appsel::down(Form_KyrMainSub->SPB_AF);
}

void StopSideAutoFocus()
{
    TForm_KyrMainSub* panel = Form_KyrMainSub;
    if (!panel || !panel->SPB_AF)
        return;
    // The button goes up first, then the run is ended, and last the monitoring timer is stopped.
    // The click handler is not used, so this also works when the button is already up.
    panel->SPB_AF->setDown(false);
    panel->EndAutoFocus();
    if (panel->TimerAFMonit)
        panel->TimerAFMonit->setEnabled(false);
}

void ShowSideScanSpeed(int index)
{
    // An index without a speed button gives null and changes nothing. The speed itself is not set
    // here, only its button.
    if (TSpeedButton* b = Form_KyrMainSub ? Form_KyrMainSub->SpeedButton(index) : nullptr)
        b->setDown(true);
}

bool SideElectronBeamSelected()
{
    return Form_KyrMainSub && appsel::down(Form_KyrMainSub->KyrBtn_EB);
}

void ResetSideMagBox(bool tableB)
{
    TComboBox* box = Form_KyrMainSub ? Form_KyrMainSub->CbBox_Mag : nullptr;
    if (!box)
        return;
    box->setMaxVisibleItems(tableB ? 0 : 28);
    box->setItemIndex(tableB ? 0 : 5);
}

void SetSidePopupIRView(bool on)
{
    TCheckBox* box = Form_KyrMainSub ? Form_KyrMainSub->CheckBoxPopupIRView : nullptr;
    // Set only on a difference, so a repeated call leaves the box and its handlers alone.
    if (box && box->Checked() != on)
        box->setChecked(on);
}
