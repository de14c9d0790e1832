// The detector of screen 1: secondary electrons, secondary ions or the
// optical microscope's camera. A change switches the beam kinds of both
// screens through the screen manager and mirrors the pressed button on the
// side panel; the camera picture runs on the screen's scan control.
#include <QScopeGuard>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/SideStrip.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ScanOperation.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/AppControls.h"

namespace
{
// The three detector buttons share this index, so pressing one releases the others.
constexpr int kDetectorGroup = 1;

// The camera steps around a scan control: light and camera on, or off.
TScanOperation& cameraSteps()
{
    static TScanOperation operation;
    // The object is made once, but the link is handed over at every call, so the camera steps work
    // with the present KyrCom and not with the one from the first use.
    operation.SetKyrCom(KyrCom);
    return operation;
}

// The side panel's button of that name takes the state of ours.
void mirrorOnSidePanel(const TSpeedButton* ours)
{
    if (!Form_KyrMainSub || !ours)
        return;
    if (auto* twin = Form_KyrMainSub->findChild<TSpeedButton*>(ours->objectName()))
        twin->setDown(ours->Down());
}

// The ion and electron buttons differ only in the detector they choose.
void changeDetector(TForm_KyrMain& w, bool electron, const TSpeedButton* pressed)
{
    // The detector group is disabled while the change runs, so a second choice cannot come in
    // between.
    w.ShowProcessingLabel(true);
    // The camera view ends before the beam kinds change, so that it is not still running on the
    // scan control when a beam takes over.
    if (ViewForm)
        cameraSteps().StopCameraView(ViewForm->ScanControl());
    if (MainteForm)
        MainteForm->FollowDetectorChoice(electron);
    if (ScreenManager) {
        // The electron flag does not choose the beam. Screen 1 follows KyrBtn_EB and screen 0 the
        // side panel's selection, so an ion detector can go with an electron beam. While the
        // camera button is still down, only screen 1 is set.
        if (appsel::down(w.BtnDetecCam)) {
            ScreenManager->SetBeamKind(1, beamkind::Om);
        } else {
            ScreenManager->SetBeamKind(1, appsel::down(w.KyrBtn_EB) ? beamkind::Eb : beamkind::Fib);
            const bool subEb = SideElectronBeamSelected();
            ScreenManager->SetBeamKind(0, subEb ? beamkind::Eb : beamkind::Fib);
        }
    }
    // Done after the beam kinds are set, and only for the button that was pressed. The twin is
    // found by its object name, so the names on both forms must stay equal.
    mirrorOnSidePanel(pressed);
    // The detector in screen 1's image information follows the live image.
    if (appsel::down(w.SPB_Eye))
        w.UpdateImageInfo();
    w.ShowProcessingLabel(false);
    // The camera handler hides these switches; choosing the electron detector brings them back,
    // choosing the ion detector does not.
    if (electron && ScreenManager)
        ScreenManager->ShowDispInfoSwitches();
}
} // namespace

// Builds the detector group with its electron and ion buttons and moves the existing camera button
// into it. The changes start from the click handlers, and each press first stores the button's
// state in its tag.
void TForm_KyrMain::CreateDetectorControls()
{
    PnlDetector = new TPanel(this);
    PnlDetector->setObjectName(QStringLiteral("PnlDetector"));
    PnlDetector->setBevelOuter(TPanelBevel::bvNone);
    PnlDetector->setGeometry(0, 600, 256, 56);
    KyrGroupBoxDetector = new TKyrGroupBox(PnlDetector);
    KyrGroupBoxDetector->setObjectName(QStringLiteral("KyrGroupBoxDetector"));
    KyrGroupBoxDetector->setTitle(QStringLiteral("Detector"));
    KyrGroupBoxDetector->setGeometry(4, 0, 248, 54);
    const auto detector = [this](const char* name, const QString& caption, const QString& hint, int left) {
        auto* b = new TKyrBtn(KyrGroupBoxDetector);
        b->setObjectName(QLatin1String(name));
        b->setCaption(caption);
        b->setToolTip(hint);
        b->setGroupIndex(kDetectorGroup);
        // The buttons are 76 wide and start at 6, 86 and 166. That leaves 4 between them and ends
        // at 242, inside the group's 248.
        b->setGeometry(left, 20, 76, 28);
        b->OnMouseDown = [this, b](QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) { BtnDetecMouseDown(b); };
        return b;
    };
    BtnDetecElec = detector("BtnDetecElec", QStringLiteral("SE"), QStringLiteral("Electron"), 6);
    BtnDetecIon = detector("BtnDetecIon", QStringLiteral("SI"), QStringLiteral("Ion"), 86);
    BtnDetecElec->setDown(true);
    BtnDetecElec->OnClick = [this](QObject* s) { BtnDetecElecClick(s); };
    BtnDetecIon->OnClick = [this](QObject* s) { BtnDetecIonClick(s); };
    if (BtnDetecCam) {
        // The camera button joins the detector group.
        BtnDetecCam->setParent(KyrGroupBoxDetector);
        BtnDetecCam->setCaption(QStringLiteral("OM"));
        BtnDetecCam->setToolTip(QStringLiteral("Optical Microscope"));
        BtnDetecCam->setGroupIndex(kDetectorGroup);
        // A click on the pressed button must not release it, so one detector stays chosen.
        BtnDetecCam->setAllowAllUp(false);
        BtnDetecCam->setGeometry(166, 20, 76, 28);
        // Qt hides a widget when it gets a new parent, so the button has to be shown again.
        BtnDetecCam->show();
        BtnDetecCam->OnClick = [this](QObject* s) { BtnDetecCamClick(s); };
        BtnDetecCam->OnMouseDown = [this](QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
            BtnDetecMouseDown(BtnDetecCam);
        };
    }
}

// Keeps the state at the press, 1 for down and 0 for up, because the click that follows may change
// it. A sender that is not a speed button is ignored.
void TForm_KyrMain::BtnDetecMouseDown(QObject* Sender)
{
    if (auto* button = dynamic_cast<TSpeedButton*>(Sender))
        button->setTag(button->Down() ? 1 : 0);
}

void TForm_KyrMain::BtnDetecIonClick(QObject*)
{
    changeDetector(*this, false, BtnDetecIon);
}

void TForm_KyrMain::BtnDetecElecClick(QObject*)
{
    changeDetector(*this, true, BtnDetecElec);
}

// Switches to the camera, or back to a beam when the button is up. Nothing happens if screen 1
// already shows the microscope. While a process runs the change is refused with a message, before
// any scan is stopped or beam kind set.
void TForm_KyrMain::BtnDetecCamClick(QObject*)
{
    if (!ScreenManager || ScreenManager->GetBeamKind(1) == beamkind::Om)
        return;
    if (ProcessViewProcessing()) {
        MessageDlgPos(QStringLiteral("Processing..., cannot change OM mode."), TMsgDlgType::mtWarning, mbOK, 0, 400,
            400);
        return;
    }
    // Scans on all screens are stopped first, because the beam kind under them is about to change.
    ScreenManager->StopAllScanControls();
    if (appsel::down(BtnDetecCam)) {
        // Both screens go to the microscope, and screen 1, which shows the camera, becomes the
        // active one.
        ScreenManager->SetBeamKind(1, beamkind::Om);
        ScreenManager->SetBeamKind(0, beamkind::Om);
        ScreenManager->ActivateScreen(1);
    } else {
        // The electron button decides between the electron and the ion beam, but argon gun mode
        // overrides both.
        uint8_t kind = appsel::down(KyrBtn_EB) ? beamkind::Eb : beamkind::Fib;
        if (ArGunModeDown())
            kind = beamkind::Ar;
        ScreenManager->SetBeamKind(1, kind);
    }
    mirrorOnSidePanel(BtnDetecCam);
    ScreenManager->HideDispInfoSwitches();
    ShowProcessingLabel(true);
    // Returns at once when the camera button is up, so on the way back to a beam no camera is
    // started.
    GrabCameraImage();
    ShowProcessingLabel(false);
}

// Calls are not counted: the first call with false enables the group again, however many with true
// came before. Without the group there is nothing to cover and the call does nothing.
void TForm_KyrMain::ShowProcessingLabel(bool On)
{
    if (!KyrGroupBoxDetector)
        return;
    if (On)
        KyrGroupBoxDetector->setEnabled(false);
    // Made at the first call, whichever way it goes, and kept. Its size is the group's at that
    // moment.
    if (!ProcessingLabel) {
        ProcessingLabel = new TLabel(KyrGroupBoxDetector);
        ProcessingLabel->setObjectName(QStringLiteral("ProcessingLabel"));
        ProcessingLabel->setCaption(QStringLiteral(" Processing......."));
        ProcessingLabel->setGeometry(KyrGroupBoxDetector->rect());
        QFont font(QStringLiteral("Arial"));
        SetFontSize(font, 16);
        ProcessingLabel->setFont(font);
        ProcessingLabel->setStyleSheet(QStringLiteral("color: #FFFF00;"));
    }
    ProcessingLabel->setVisible(On);
    // Brought to the front so that it covers the buttons, which may have been added to the group
    // after it.
    ProcessingLabel->raise();
    if (!On)
        KyrGroupBoxDetector->setEnabled(true);
}

// Starts the camera picture on this screen's scan control, and does nothing without that control
// or with the camera button up. Both main windows are disabled and the wait message is shown until
// the start has returned.
void TScreenTools::GrabCameraImage()
{
    if (!AppScanControl || !appsel::down(BtnDetecCam))
        return;
    // Nothing else may be pressed while the camera starts; whatever happens,
    // both windows come back.
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(false);
    if (Form_KyrMainSub)
        Form_KyrMainSub->setEnabled(false);
    if (FormWaitMessage)
        FormWaitMessage->Show();
    // The guard runs on leaving the method, also when one of the two calls below throws. The
    // windows are tested again then, since the pointers are global.
    const auto restore = qScopeGuard([] {
        if (FormWaitMessage)
            FormWaitMessage->Hide();
        if (Form_KyrMain)
            Form_KyrMain->setEnabled(true);
        if (Form_KyrMainSub)
            Form_KyrMainSub->setEnabled(true);
    });
    // The screen's own scan must end before its scan control is given to the camera.
    StopScreenScan();
    cameraSteps().StartCameraView(AppScanControl);
}
