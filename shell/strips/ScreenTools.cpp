/*
 * Creates the scan and image controls of one screen on a given window and passes their clicks on
 * to the code the screens share. CreateScreenTools makes the controls and sets their handlers. The
 * other methods mostly add this object and ScreenNumber to a call into appsel or screenscan, which
 * lets the same class serve more than one screen. The control pointers are the shared state, so
 * CreateScreenTools has to run before the tools are used.
 */
#include "foundation/windows/ScreenTools.h"

#include <QWidget>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/axscan/AxScanForm.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageLimit.h"

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/semcond/SemButtons.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/scan/ScreenScan.h"

namespace
{
// Buttons with the same group number under the same parent release each other. The single toggles
// below therefore each have a number of their own, which must not be one of these on the same
// parent.
constexpr int kSpeedGroup = 3;
constexpr int kBeamGroup = 9;
constexpr int kSemHRGroup = 2;

// The parent owns the new control. The object name matters as well: the layout code and runClick
// find controls by it.
template <typename T> T* make(QWidget* parent, const char* name)
{
    T* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

// A speed button stays down only if it has a group, and a lone one can be released again only if
// its group allows all up. Both settings are needed for an on/off button.
TSpeedButton* toggle(QWidget* parent, const char* name, int group)
{
    TSpeedButton* b = make<TSpeedButton>(parent, name);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}
} // namespace

void TScreenTools::CreateScreenTools(QWidget* window)
{
    SPB_Eye = toggle(window, "SPB_Eye", 1);
    SPB_Speed1 = make<TSpeedButton>(window, "SPB_Speed1");
    SPB_Speed2 = make<TSpeedButton>(window, "SPB_Speed2");
    SPB_Speed3 = make<TSpeedButton>(window, "SPB_Speed3");
    SPB_Speed4 = make<TSpeedButton>(window, "SPB_Speed4");
    SPB_Speed5 = make<TSpeedButton>(window, "SPB_Speed5");
    // SpeedButton(i) returns the members filled just above, so the five buttons must be made
    // first. Their group does not allow all up, so clicking the pressed speed again leaves it
    // down.
    for (int i = 0; i < 5; ++i)
        SpeedButton(i)->setGroupIndex(kSpeedGroup);
    SPB_SpotSelect = toggle(window, "SPB_SpotSelect", 4);
    SPB_MovingAVG = toggle(window, "SPB_MovingAVG", 5);
    BtnScanRot = toggle(window, "BtnScanRot", 6);
    CbBox_ScanRotAngle = make<TComboBox>(window, "CbBox_ScanRotAngle");
    CbBox_ScanRotAngle->setStyle(TComboBoxStyle::csDropDown);
    UpDown_ScanRot = make<TUpDown>(window, "UpDown_ScanRot");
    CbBox_Mag = make<TComboBox>(window, "CbBox_Mag");
    RdGroup_MouseAction = make<TRadioGroup>(window, "RdGroup_MouseAction");
    KyrBtn_FIB = make<TKyrBtn>(window, "KyrBtn_FIB");
    KyrBtn_EB = make<TKyrBtn>(window, "KyrBtn_EB");
    KyrBtn_FIB->setGroupIndex(kBeamGroup);
    KyrBtn_EB->setGroupIndex(kBeamGroup);
    GroupBoxBeamConditionForSIM = make<TGroupBox>(window, "GroupBoxBeamConditionForSIM");
    GroupBoxBeamConditionForSEM = make<TGroupBox>(window, "GroupBoxBeamConditionForSEM");
    KyrGrBox_BeamCondASEM = make<TKyrGroupBox>(window, "KyrGrBox_BeamCondASEM");
    KyrGrBox_BeamCondASEM->setVisible(false);
    // Both group boxes are passed as parents and so have to exist by now.
    CreateSemConditionButtons(GroupBoxBeamConditionForSEM, KyrGrBox_BeamCondASEM);
    // A child of the SEM group box, not of the window, so its group 2 concerns only the buttons in
    // that box.
    KyrBtnSemHR = make<TKyrBtn>(GroupBoxBeamConditionForSEM, "KyrBtnSemHR");
    KyrBtnSemHR->setCaption(QStringLiteral("HR"));
    KyrBtnSemHR->setToolTip(QStringLiteral("High Resolution Mode"));
    KyrBtnSemHR->setGroupIndex(kSemHRGroup);
    KyrBtnSemHR->setAllowAllUp(true);
    KyrBtnSemHR->OnClick = [this](QObject* sender) { KyrBtnSemHRClick(sender); };
    BtnDetecCam = toggle(window, "BtnDetecCam", 7);
    SPB_ACB = toggle(window, "SPB_ACB", 8);
    SPB_Eye->OnClick = [this](QObject* sender) { SPB_EyeClick(sender); };
    // ScreenNumber is read when the click comes, not when the handler is set.
    RdGroup_MouseAction->OnClick = [this](QObject*) { appsel::MouseActionClick(*this, ScreenNumber); };
    SPB_SpotSelect->OnClick = [this](QObject* sender) { SPB_SpotSelectClick(sender); };
    KyrLabelStageLimitInfo = make<TLabel>(window, "KyrLabelStageLimitInfo");
    KyrLabelStageLimitInfo->setCaption(QStringLiteral("Stage Limit ON"));
    KyrLabelStageLimitInfo->setVisible(false);
    // These two run last, when all the controls above exist.
    CreateImageTools(window);
    InstallScanRotation();
}

// The click has already changed the button, so Down() is the mode now wanted.
void TScreenTools::KyrBtnSemHRClick(QObject*)
{
    if (ScreenManager && KyrBtnSemHR)
        ScreenManager->SetHRMode(KyrBtnSemHR->Down());
}

void TScreenTools::ShowStageLimitInfo()
{
    if (!KyrLabelStageLimitInfo)
        return;
    KyrLabelStageLimitInfo->raise();
    // Without a StageLimit object the label is hidden, the same as with the limit off.
    KyrLabelStageLimitInfo->setVisible(StageLimit && StageLimit->IsLimitEnabled(0));
}

// Counts from 0 while the names count from 1: index 2 is SPB_Speed3. Anything outside 0 to 4 gives
// null, so a caller with an unchecked number must test the result.
TSpeedButton* TScreenTools::SpeedButton(int index) const
{
    switch (index) {
    case 0:
        return SPB_Speed1;
    case 1:
        return SPB_Speed2;
    case 2:
        return SPB_Speed3;
    case 3:
        return SPB_Speed4;
    case 4:
        return SPB_Speed5;
    default:
        return nullptr;
    }
}

void TScreenTools::SetMouseAction(uint8_t mode)
{
    appsel::SetMouseAction(*this, ScreenNumber, mode);
}

void TScreenTools::StartScreenScan(bool restart)
{
    screenscan::StartScreen(*this, ScreenNumber, restart);
}

void TScreenTools::StopScreenScan()
{
    screenscan::StopScreen(*this, ScreenNumber);
}

void TScreenTools::SpotOff()
{
    screenscan::SpotOff(*this, ScreenNumber);
}

void TScreenTools::SpotOn()
{
    screenscan::SpotOn(*this, ScreenNumber);
}

void TScreenTools::SPB_EyeClick(QObject*)
{
    screenscan::EyeClick(*this, ScreenNumber);
}

void TScreenTools::SPB_SpotSelectClick(QObject*)
{
    screenscan::SpotSelectClick(*this, ScreenNumber);
}

// Answers false as well when there is no button.
bool TScreenTools::EyeDown() const
{
    return SPB_Eye && SPB_Eye->Down();
}

// Asked by screen number alone, like PhotoDwell below, so the answer does not depend on this
// object's controls.
bool TScreenTools::IsFastScan() const
{
    return screenscan::IsFastScan(ScreenNumber);
}

double TScreenTools::PhotoDwell() const
{
    return screenscan::PhotoDwell(ScreenNumber);
}

// The same shared call as the main window's DisableImageControls, there with a fixed screen 1 and
// here with this object's screen.
void TScreenTools::DisableImageTools()
{
    appsel::DisableImageControls(*this, ScreenNumber);
}

void TScreenTools::EnableImageTools()
{
    appsel::EnableImageControls(*this, ScreenNumber);
}
