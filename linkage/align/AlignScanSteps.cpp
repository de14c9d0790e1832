// The image steps of the alignment runs on the linkage window's screen: the
// live scan started and stopped through the screen's eye button, one frame
// for a measurement, the scan speed bracket, the automatic brightness and
// contrast, and the two closing steps.
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/Buttons.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageZMapDlg.h"

Q_LOGGING_CATEGORY(lcAlignScan, "kyr.linkage.alignscan")

namespace
{
// From debug mode 3 on there is no scan board (virtual frame grabber): the
// steps press the eye button but wait for no scan; from 4 on no ACB runs.
constexpr int kNoScanWaitDebugMode = 3;
constexpr int kLastAcbDebugMode = 3;
constexpr int kStartWaits = 50; // of 1 s
constexpr int kStopWaits = 100; // of 0.1 s
constexpr int kFrameWaits = 240; // of 1 s
constexpr int kAcbPolls = 300; // of 0.1 s
// Both minimums must be met along with the score, so a score reached in the first moments does not
// end the ACB at once.
constexpr int64_t kAcbLeastMs = 3000;
constexpr int kAcbLeastFrames = 2;
// The speed taken for the measured frame when the saved one was the fastest.
constexpr unsigned char kMeasureSpeedForFastest = 2;

TScanData* ionCondition()
{
    TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    return fib ? fib->GetCurrentCondition() : nullptr;
}

// The flag sits on the ion beam's current condition. Without a screen manager, scan control or
// condition the call does nothing.
void setIonSkipCheck(bool on)
{
    if (TScanData* d = ionCondition())
        d->SetSkipCheck(on);
}
} // namespace

bool TAlignSequence::operatorMode() const
{
    // Both buttons must belong to the same group: a fine start button together with the coarse
    // manual button does not count as operator mode.
    return (Owner->BtnFineStartManu->Down() && Owner->BtnFineManu->Down())
        || (Owner->BtnCoarseStartManu->Down() && Owner->BtnCoarseManu->Down());
}

void TAlignSequence::showStepText(const QString& text)
{
    Owner->SetCoarseStepText(text);
    Owner->SetFineStepText(text);
}

int TAlignSequence::StepStartScan()
{
    if (operatorMode())
        return 1;
    showStepText(QStringLiteral("Start Scan"));
    const bool waitForScan = GetDebugMode() < kNoScanWaitDebugMode;
    if (waitForScan)
        setIonSkipCheck(false);
    if (Owner->DispInfo)
        Owner->DispInfo->update();
    if (!ScreenManager)
        return 1;
    // The button's state is set before its click is raised; StepStopScan sends the same pair with
    // the state false.
    ScreenManager->SetEyeDownOfForm(Owner, true);
    ScreenManager->ClickEyeOfForm(Owner);
    if (waitForScan) {
        for (int i = 0;; ++i) {
            // Success and abort are tested before the limit, so the scan gets about 50 s to start.
            // A timeout still returns 1: it is the Abort call that ends the run, where a 0 would
            // only ask for the step again.
            if (Aborted || ScreenManager->IsScanningOfForm(Owner))
                break;
            if (i >= kStartWaits) {
                qCWarning(lcAlignScan) << "the live scan did not start";
                Abort();
                break;
            }
            WaitSeconds(1.0);
        }
    }
    return 1;
}

int TAlignSequence::StepStopScan()
{
    if (operatorMode())
        return 1;
    showStepText(QStringLiteral("Stop Scan"));
    // With the eye already up there is no scan to stop, and a click is not sent.
    if (!ScreenManager || !ScreenManager->IsEyeDownOfForm(Owner))
        return 1;
    ScreenManager->SetEyeDownOfForm(Owner, false);
    ScreenManager->ClickEyeOfForm(Owner);
    WaitSeconds(0.5);
    if (GetDebugMode() < kNoScanWaitDebugMode) {
        // After the half second above the scan has about 10 s more (100 waits of 0.1 s) to end
        // before the run is aborted.
        for (int i = 0; ScreenManager->IsScanningOfForm(Owner) && !Aborted; ++i) {
            if (i >= kStopWaits) {
                qCWarning(lcAlignScan) << "the live scan did not stop";
                Abort();
                break;
            }
            WaitSeconds(0.1);
        }
    }
    return 1;
}

void TAlignSequence::takeOneFrame()
{
    if (Aborted || !ScreenManager)
        return;
    // The frame is taken at once, without the slow-scan check.
    setIonSkipCheck(true);
    if (Owner->DispInfo)
        Owner->DispInfo->update();
    ScreenManager->SetEyeDownOfForm(Owner, true);
    ScreenManager->ClickEyeOfForm(Owner);
    // The check is skipped for this one click only. The flag is cleared before the wait, so scans
    // started later are checked again.
    setIonSkipCheck(false);
    // Both states must clear. Right after the click the scan may not be reported yet, and the eye
    // that is still down keeps the loop from taking that for a finished frame.
    for (int i = 0; ScreenManager->IsScanningOfForm(Owner) || ScreenManager->IsEyeDownOfForm(Owner); ++i) {
        if (Aborted)
            break;
        // After about 240 s the scan is stopped, but the run is not aborted: the following steps
        // work with the image as it stands.
        if (i >= kFrameWaits) {
            qCWarning(lcAlignScan) << "the frame took too long: its scan is stopped";
            if (TAxScanForm* control = ScreenManager->GetScanControlOfForm(Owner))
                control->StopScanning();
            break;
        }
        WaitSeconds(1.0);
    }
}

int TAlignSequence::StepSingleScan()
{
    if (operatorMode() || GetDebugMode() >= kNoScanWaitDebugMode)
        return 1;
    takeOneFrame();
    // Integration is switched off for this screen once the frame is in. The retry step below takes
    // its frame without doing so.
    if (ScreenManager)
        ScreenManager->SetIntegration(ScreenManager->GetScreenNo(Owner), false);
    return 1;
}

int TAlignSequence::StepSingleScanOnRetryA()
{
    // Without a failed match there is nothing to retry, so the step passes at once and the
    // existing image stays.
    if (!MatchFailed || operatorMode() || GetDebugMode() >= kNoScanWaitDebugMode)
        return 1;
    takeOneFrame();
    return 1;
}

int TAlignSequence::StepSingleScanOnRetryB() { return StepSingleScanOnRetryA(); }

int TAlignSequence::StepRescanAfterContrast()
{
    // The flag comes from StepAdjustContrast. When that step found the image bright enough, the
    // measured frame is still valid and no second one is taken.
    if (ContrastChanged)
        (void)StepSingleScan();
    return 1;
}

int TAlignSequence::StepSaveScanSpeed()
{
    if (operatorMode() || !ScreenManager)
        return 1;
    // A speed of 0 is kept as 2 and any other as it is, so what StepRestoreScanSpeed sets after
    // this step is never 0. In between, the screen itself runs at 0.
    SavedScanSpeed = ScreenManager->GetScanSpeedOfForm(Owner);
    // The measured frame is never taken at the fastest speed.
    if (SavedScanSpeed == 0)
        SavedScanSpeed = kMeasureSpeedForFastest;
    ScreenManager->SetScanSpeedOfForm(Owner, 0);
    return 1;
}

int TAlignSequence::StepRestoreScanSpeed()
{
    if (operatorMode() || !ScreenManager)
        return 1;
    ScreenManager->SetScanSpeedOfForm(Owner, SavedScanSpeed);
    return 1;
}

int TAlignSequence::StepAdjustContrast()
{
    // Cleared before the first early return, so a result from an earlier point cannot make
    // StepRescanAfterContrast take a frame.
    ContrastChanged = false;
    if (operatorMode())
        return 1;
    showStepText(QStringLiteral("Adjust Contrast"));
    Owner->BtnCoarsePosiSet->setDown(false);
    Owner->BtnFinePosiSet->setDown(false);
    if (GetDebugMode() > kLastAcbDebugMode || !ScreenManager)
        return 1;
    // The operator's target is read before it is replaced; it also serves as the target when no
    // relay-point value is configured.
    SavedAcbTarget = ScreenManager->GetAcbTargetIntensityOfForm(Owner);
    const int target = maintewindow::RelayPointAcbTargetSIM().value_or(SavedAcbTarget);
    ScreenManager->SetAcbTargetIntensityOfForm(Owner, target);
    TAxScanForm* control = ScreenManager->GetScanControlOfForm(Owner);
    // The check is left out at speed 0, where the ACB is run in any case. Otherwise the mean
    // brightness over the whole image may lie 20 % to either side: for a target of 100, 80 and 120
    // pass and 79 does not.
    if (ScreenManager->GetScanSpeedOfForm(Owner) != 0 && control) {
        const double m = control->GetAreaBrightness(0, 0, control->ImageWidth(), control->ImageHeight());
        if (0.8 * target <= m && m <= 1.2 * target) {
            // The image is good as it is; the screen keeps the operator's target.
            ScreenManager->SetAcbTargetIntensityOfForm(Owner, SavedAcbTarget);
            return 1;
        }
    }
    ContrastChanged = true;
    // The ACB of the scan control of the application the main window shows.
    TAxScanForm* acb = ScreenManager->GetScanControl(MainScreenNumber());
    const TImageInfo* info = ScreenManager->GetImageInfoOfForm(Owner);
    if (acb && info)
        (void)acb->StartAcb(0, 0, info->PixelV, info->PixelH);
    ShowMainAcbDown(true);
    const int64_t start = TScreenManager::GetTickMSec();
    // With no configured level the score test passes from 0 on, and the frame count, the running
    // scan and the 3 s decide alone.
    const double level = maintewindow::AcbAdmissionLevel().value_or(0.0);
    for (int polls = 0;; ++polls) {
        const int score = acb ? acb->AcbScore() : 0;
        if (score >= level && ScreenManager->GetScanFrameCountOfForm(Owner) >= kAcbLeastFrames
            && ScreenManager->IsScanningOfForm(Owner) && TScreenManager::GetElapsedMSec(start) >= kAcbLeastMs)
            break;
        // About 30 s of waiting. Missing the level is only logged, so the run continues.
        if (polls >= kAcbPolls) {
            qCInfo(lcAlignScan) << "the ACB did not reach its level; the image stays as it is";
            break;
        }
        if (Aborted)
            break;
        WaitSeconds(0.1);
        // The exit test above needs a running scan, so one whose eye has come up in the meantime
        // is started again.
        if (!ScreenManager->IsEyeDownOfForm(Owner)) {
            (void)StepSaveScanSpeed();
            (void)StepStartScan();
        }
    }
    if (acb)
        acb->StopAcb();
    // Reached, timed out or aborted, each way out of the loop passes here, so the ACB is stopped
    // and the operator's target is back.
    ScreenManager->SetAcbTargetIntensityOfForm(Owner, SavedAcbTarget);
    ShowMainAcbDown(false);
    return 1;
}

int TAlignSequence::StepAdjustFocus()
{
    showStepText(QStringLiteral("Adjust Focus"));
    Owner->BtnCoarsePosiSet->setDown(false);
    Owner->BtnFinePosiSet->setDown(false);
    return 1;
}

int TAlignSequence::StepComplete()
{
    // The axis position is divided by 1000 before it is kept: 90000 is stored as 90.0.
    if (KyrSysInfo && KyrCom)
        appvalues::SetAlignAngle(KyrCom->GetStageAxisPosition(4) / 1000.0);
    // Fewer points than a surface needs are not kept.
    if (Owner->AlignZmap && Owner->AlignZmap->GetDataNum() >= 4)
        Owner->AlignZmap->SaveData();
    showStepText(QStringLiteral("Completed !"));
    // The wait also lets pending messages run, so the window can paint the text.
    WaitSeconds(1.0);
    return 1;
}

int TAlignSequence::StepFinish()
{
    showStepText(QString());
    if (Owner->DispInfo)
        Owner->DispInfo->update();
    // A "Set" left pressed would otherwise still be down when a later step waits for the operator
    // to press it.
    Owner->BtnCoarsePosiSet->setDown(false);
    Owner->BtnFinePosiSet->setDown(false);
    return 1;
}
