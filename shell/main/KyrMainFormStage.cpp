// The main window's services for the stage windows.
#include "shell/main/KyrMainForm.h"

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/StartupScreen.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "shell/menus/AppMessageFilter.h"
#include "stage/StageLimit.h"

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/camera/PopViewForm.h"
#include "shell/startup/StartupMainForm.h"
#include "stage/StageRotInputDlg.h"

// Most of this code watches the stage through two timers. The first follows an initialisation:
// StartStageInitialize sends the command and loads a sequence of steps, and each tick advances the
// sequence until the axes are done or a time bound passes, after which the limits are restored.
// The second switches the tilt-dependent stage limit on and off while the stage rests. Both rely
// on CreateStageServices, which creates the sequencer and connects the timers. The remaining
// methods pass moves, positions and dialogs between the stage windows and the instrument.
Q_LOGGING_CATEGORY(lcMainStage, "kyr.shell.stage")

void TForm_KyrMain::ShowPopupIRView()
{
    // The Status page's "Popup" box decides.
    const bool popup = CheckBoxPopupIRView && CheckBoxPopupIRView->Checked();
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
        } else if (!MainteForm || MainteForm->RestoreStageTilt(true)) {
            // Reached only if the loader arm is no obstacle and, where a maintenance window
            // exists, it reports the tilt as restored.
            KyrCom->InitStageAll();
        }
    } catch (const Exception& e) {
        // Neither an error nor a refusal returns here: with the limit enabled the watch still
        // starts, and its time bounds end it if no initialisation follows.
        HandleException(e);
    }
    // The limits were lifted for the initialisation; the watch puts them back
    // once every axis has finished (or gives up within its bounds).
    if (!StageLimit || !StageLimit->IsLimitEnabled(0))
        return;
    if (!StageInitSeq)
        CreateStageServices();
    // Stopped while the steps are replaced, so that no tick meets a half-built sequence; a second
    // call simply starts the watch afresh.
    TimerStageInitialMonit->setEnabled(false);
    StageInitRetry = false;
    StageInitBegun = false;
    StageInitStartedAt = GetTickCount();
    StageInitSeq->Clear();
    // The order follows the motion: some axis loses its initialised state, Z is done and another
    // axis moves, an axis is still uninitialised, and at last all are initialised and at rest. A
    // step returns 1 when its condition is met and -1 to be asked again.
    StageInitSeq->AddStep([this] { return stageInitStepA(); });
    StageInitSeq->AddStep([this] { return stageInitStepB(); });
    StageInitSeq->AddStep([this] { return stageInitStepA(); });
    StageInitSeq->AddStep([this] { return stageInitStepC(); });
    StageInitSeq->Reset();
    TimerStageInitialMonit->setInterval(500);
    TimerStageInitialMonit->setEnabled(true);
}

namespace
{
constexpr int kStageAxisCount = 5;
constexpr int kAxisZ = 2;
constexpr int kAxisT = 3;

// Needs KyrCom, which it does not test; both timer handlers check it before they get here.
bool allInitialized()
{
    for (int a = 0; a < kStageAxisCount; ++a)
        if (!KyrCom->IsStageAxisInitialized(a))
            return false;
    return true;
}

bool anyMoving()
{
    for (int a = 0; a < kStageAxisCount; ++a)
        if (KyrCom->IsStageAxisMoving(a))
            return true;
    return false;
}
} // namespace

// Serves as step 0 and step 2. Seeing an uninitialised axis also sets StageInitBegun, which ends
// the short bound for the start and leaves the one for the finish.
int32_t TForm_KyrMain::stageInitStepA()
{
    if (!allInitialized()) {
        StageInitBegun = true;
        return 1;
    }
    // The second wait for the start: axes that already finished within one
    // tick after the Z axis end the watch as done.
    if (StageInitSeq->Index() == 2 && !anyMoving())
        StageInitSeq->SetIndex(3);
    else
        return -1;
    return 1;
}

// Passes once Z is initialised and X, Y, T or R moves; Z itself is left out of the moving test.
int32_t TForm_KyrMain::stageInitStepB()
{
    if (KyrCom->IsStageAxisInitialized(kAxisZ)) {
        for (int a : { 0, 1, 3, 4 })
            if (KyrCom->IsStageAxisMoving(a))
                return 1;
    }
    return -1;
}

int32_t TForm_KyrMain::stageInitStepC() { return allInitialized() && !anyMoving() ? 1 : -1; }

// Used for success and for time-out alike, so the limits come back either way.
void TForm_KyrMain::endStageInitWatch()
{
    TimerStageInitialMonit->setEnabled(false);
    StageInitRetry = false;
    if (StageLimit)
        StageLimit->RestoreLimitSet(6);
}

void TForm_KyrMain::TimerStageInitialMonitor()
{
    if (!KyrCom || !StageInitSeq)
        return;
    const int64_t elapsed = GetTickCount() - StageInitStartedAt;
    try {
        const int32_t r = StageInitRetry ? StageInitSeq->Retry(10) : StageInitSeq->Next(10);
        if (r == -1) {
            // The flag makes the next tick repeat the same step through Retry instead of going on
            // with Next.
            StageInitRetry = true;
        } else {
            StageInitRetry = false;
            if (static_cast<int32_t>(StageInitSeq->Index()) > StageInitSeq->GetLastIndex()) {
                endStageInitWatch();
                return;
            }
        }
    } catch (const Exception& e) {
        // The time bounds below are still checked after an error, so an instrument that keeps
        // failing cannot hold the watch open.
        qCWarning(lcMainStage) << "stage initialisation watch:" << e.Message();
    }
    // Bounded: an initialisation that never starts (refused, or not sent) or
    // never ends must not leave the limits lifted and the timer polling.
    QString failure;
    if (!StageInitBegun && elapsed >= kStageInitStartMs)
        failure = QStringLiteral("Stage initialization did not start. The stage limits are restored.");
    else if (elapsed >= kStageInitFinishMs)
        failure = QStringLiteral("Stage initialization did not finish within 5 minutes. The stage limits are restored.");
    if (failure.isEmpty())
        return;
    // Must come before the message: the timer would go on ticking while it is open and report the
    // failure again.
    endStageInitWatch();
    qCWarning(lcMainStage) << failure;
    (void)MessageDlgPos(failure, TMsgDlgType::mtError, mbOK, 0, 400, 400);
}

void TForm_KyrMain::CreateStageServices()
{
    if (StageInitSeq)
        return;
    StageInitSeq = new TSequencer(this);
    TimerStageInitialMonit = new TTimer(this);
    TimerStageInitialMonit->setObjectName(QStringLiteral("TimerStageInitialMonit"));
    TimerStageInitialMonit->setInterval(500);
    TimerStageInitialMonit->setEnabled(false);
    TimerStageInitialMonit->OnTimer = [this] { TimerStageInitialMonitor(); };
    // This timer is not created here, so it is connected only if it exists by now.
    if (TimerStageLimitMonitor)
        TimerStageLimitMonitor->OnTimer = [this] { TimerStageLimitMonitorTimer(); };
    InstallAppMessageFilter();
}

void TForm_KyrMain::TimerStageLimitMonitorTimer()
{
    if (!KyrCom || !ScreenManager)
        return;
    const bool wasEnabled = TimerStageLimitMonitor->enabled();
    // Keeps the handler from being entered again while it works; the earlier state is put back at
    // the end, after an error too.
    TimerStageLimitMonitor->setEnabled(false);
    try {
        if (!StartupSampleExchangeRuns() && !StartupSubChamberExchangeRuns()) {
            if (!allInitialized() || anyMoving()) {
                // Motion restarts the count but leaves the limit as it is.
                LowTiltCount = 0;
            } else {
                const double t = KyrCom->GetStageAxisPosition(kAxisT);
                if (t < ScreenManager->GetTiltSafetyLimit() * 1000.0) {
                    ++LowTiltCount;
                    TSpeedButton* start = ProcessViewStartButton();
                    // With a safety limit of 5, a tilt of 3000 is below 5000: the first tick
                    // counts 1, the second counts 2 and sets the limit. While the start button is
                    // down the count keeps growing, so the limit is set on the first such tick
                    // after its release.
                    if (LowTiltCount >= 2 && !(start && start->Down())) {
                        ScreenManager->SetHrStageLimit(true);
                        LowTiltCount = 0;
                    }
                } else {
                    // At or above the safety tilt a single tick is enough to lift the limit.
                    ScreenManager->SetHrStageLimit(false);
                    LowTiltCount = 0;
                }
            }
        }
    } catch (const Exception& e) {
        qCWarning(lcMainStage) << "stage-limit monitor:" << e.Message();
    }
    TimerStageLimitMonitor->setEnabled(wasEnabled);
}

void TForm_KyrMain::MapMoveStage(int X, int Y, int Z, int T, int R)
{
    if (!KyrCom)
        return;
    if (Form_EDSMessage)
        Form_EDSMessage->BeginStageMove();
    KyrCom->MoveStageAll(X, Y, Z, T, R, 4);
}

void TForm_KyrMain::MapGetStagePosition(int& X, int& Y, int& Z, int& T, int& R)
{
    // Without the instrument the caller gets zeros, which cannot be told from a stage at its
    // origin.
    X = Y = Z = T = R = 0;
    if (!KyrCom)
        return;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    X = static_cast<int>(Round(x));
    Y = static_cast<int>(Round(y));
    Z = static_cast<int>(Round(z));
    T = static_cast<int>(Round(t));
    R = static_cast<int>(Round(r));
}

void TForm_KyrMain::ShowTransferWait(bool Show) { SetTransferLock(Show); }

void TForm_KyrMain::ShowStageRotationDialog(double Angle)
{
    if (!StageRotInputDlg)
        return;
    // The angle is offered as a relative rotation; both fields must be set before the dialog
    // opens.
    StageRotInputDlg->RotationAbsolute = false;
    StageRotInputDlg->RotationValue = static_cast<float>(Angle);
    (void)StageRotInputDlg->ShowModal();
}
