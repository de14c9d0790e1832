// Steps of the automatic sequence that prepare screen 1's image before it is
// used: automatic brightness and contrast (ACB) and auto focus through the
// main window's buttons, the ACB target levels, the scan speed of each kind
// of work, and the magnification of thickness control.
#include <algorithm>

#include <QLoggingCategory>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"

namespace autoprocstepsbeam
{
// Every step in this file acts on this screen: its scan control, its ACB target, its scan speed
// and its integration settings.
constexpr int kScreen = 1;
constexpr int64_t kAcbLimitMs = 30000;
// The plain ACB in the imaging-control set-up (debug mode 3) has no real
// adjustment to wait for.
constexpr int64_t kAcbShortLimitMs = 1000;
constexpr int32_t kAcbShortDebugMode = 3;
constexpr int64_t kAfLimitMs = 60000;
// An ACB is judged only on an image scanned at least this many times.
constexpr int kAcbFrames = 2;
// Speed numbers from here on are photo speeds.
constexpr int kPhotoSpeedNo = 6;
// Width of the process view's image when it has no image control.
constexpr int kDefaultViewWidth = 800;

// Screen 1's scan control; nullptr without one or with the virtual frame grabber.
TAxScanForm* scanControl()
{
    // Callers take nullptr as nothing to adjust and report the step as done, so a set-up without a
    // real image still runs through the sequence.
    if (!ScreenManager || GetGenesis() == 1)
        return nullptr;
    return ScreenManager->GetScanControl(kScreen);
}

bool recipeFlag(const TFormAutoProc* w, const char* field)
{
    return w->TableAutoProcRecipe->FieldByName(QLatin1String(field)).AsBoolean();
}

// The field is read as a float and rounded, not cut off, so 5.6 gives 6. The recipe table must
// have a current record, which is not checked here.
int recipeInt(const TFormAutoProc* w, const char* field)
{
    return static_cast<int>(Round(w->TableAutoProcRecipe->FieldByName(QLatin1String(field)).AsFloat()));
}
} // namespace autoprocstepsbeam

// ---------------------------------------------------------------- ACB

int32_t TAutoProcSequence::adjustAcb(const QString& text, int64_t limitMs)
{
    using autoprocstepsbeam::kScreen;
    // Runs one ACB from start to stop inside the call, polling every 0.1 s until the score is good
    // enough, the time is up or the run is aborted. It returns 1 in each case, so the sequence
    // goes on to its next step unless something aborted it.
    TAxScanForm* c = autoprocstepsbeam::scanControl();
    if (!c)
        return 1;
    WriteLog(kAction, text);
    WriteLog(kStatus, QStringLiteral("[BEGIN] ") + text);
    // The control's own size is only the fallback. When the screen has image information, its
    // pixel size replaces it, so that the ACB area covers the whole image.
    int width = c->width();
    int height = c->height();
    if (const TImageInfo* info = ScreenManager->GetImageInfo(kScreen)) {
        width = info->PixelH;
        height = info->PixelV;
    }
    (void)c->StartAcb(0, 0, width, height);
    ShowMainAcbDown(true);
    const int64_t start = TScreenManager::GetTickMSec();
    // Without a configured admission level the limit is 0.0. The score then hardly matters and the
    // frame count and the running scan decide.
    const double level = maintewindow::AcbAdmissionLevel().value_or(0.0);
    while (!AbortFlag) {
        // All three must hold at the same poll. With a level of 0.8, a score of 0.9 on the first
        // frame still waits; the second frame ends the loop, provided the screen is scanning at
        // that moment.
        if (c->AcbScore() >= level && ScreenManager->GetScanFrameCount(kScreen) >= autoprocstepsbeam::kAcbFrames
            && ScreenManager->IsScanning(kScreen))
            break;
        // Running out of time is logged as an error but does not abort the run, unlike in
        // adjustAf: the sequence continues with the brightness reached so far.
        if (TScreenManager::GetElapsedMSec(start) > limitMs) {
            c->StopAcb();
            WriteLog(kError, QStringLiteral("Adjust ACB Failure"));
            break;
        }
        Wait(0.1);
    }
    // Success, time-out and abort all come through here, so neither the ACB nor its button stays
    // on after the step.
    c->StopAcb();
    ShowMainAcbDown(false);
    WriteLog(kStatus, QStringLiteral("[END] ") + text);
    return 1;
}

int32_t TAutoProcSequence::StepAdjustAcb()
{
    // Only this plain step shortens its limit from 30 s to 1 s. The coarse and fine steps below
    // pass the long limit in debug mode 3 too.
    const bool shortLimit = GetDebugMode() == autoprocstepsbeam::kAcbShortDebugMode;
    return adjustAcb(QStringLiteral("Adjust ACB"),
        shortLimit ? autoprocstepsbeam::kAcbShortLimitMs : autoprocstepsbeam::kAcbLimitMs);
}

int32_t TAutoProcSequence::StepAdjustAcbForCoarse()
{
    // A recipe that switches this off skips the step before anything is logged, and 1 counts it as
    // done.
    if (!autoprocstepsbeam::recipeFlag(Owner, "CoarseAcbEnabled"))
        return 1;
    return adjustAcb(QStringLiteral("Adjust ACB for Coarse"), autoprocstepsbeam::kAcbLimitMs);
}

int32_t TAutoProcSequence::StepAdjustAcbForFine()
{
    if (!autoprocstepsbeam::recipeFlag(Owner, "FineAcbEnabled"))
        return 1;
    return adjustAcb(QStringLiteral("Adjust ACB for Fine"), autoprocstepsbeam::kAcbLimitMs);
}

// ---------------------------------------------------------------- auto focus

int32_t TAutoProcSequence::adjustAf(const QString& text)
{
    // The main window's button is both the switch and the only sign of the focus's state. Without
    // the button or a scan control there is nothing to wait for, and the step is done.
    TSpeedButton* button = MainAutoFocusButton();
    if (!autoprocstepsbeam::scanControl() || !button)
        return 1;
    WriteLog(kAction, text);
    WriteLog(kStatus, QStringLiteral("[BEGIN] ") + text);
    // This must come before the loop, since the loop takes a button that is up as a finished
    // focus.
    SwitchMainAutoFocus(true);
    const int64_t start = TScreenManager::GetTickMSec();
    while (true) {
        // The focus puts its button up when it has finished; so does the operator.
        if (!button->Down()) {
            WriteLog(kStatus, QStringLiteral("AF Button OFF"));
            break;
        }
        // The button is tested first, so a focus that finishes just at the limit still counts as
        // finished. Beyond 60 s the focus is switched off and the whole run is aborted.
        if (TScreenManager::GetElapsedMSec(start) > autoprocstepsbeam::kAfLimitMs) {
            SwitchMainAutoFocus(false);
            WriteLog(kError, QStringLiteral("Adjust AF Failure"));
            Abort();
            break;
        }
        if (AbortFlag)
            break;
        Wait(0.1);
    }
    // This second passes after each way out of the loop, before the end is logged and the next
    // step can start.
    Wait(1.0);
    WriteLog(kStatus, QStringLiteral("[END] ") + text);
    return 1;
}

int32_t TAutoProcSequence::StepAdjustAf()
{
    return adjustAf(QStringLiteral("Adjust AF"));
}

int32_t TAutoProcSequence::StepAdjustAfForCoarse()
{
    if (!autoprocstepsbeam::recipeFlag(Owner, "CoarseAfEnabled"))
        return 1;
    return adjustAf(QStringLiteral("Adjust AF for Corase"));
}

int32_t TAutoProcSequence::StepAdjustAfForFine()
{
    if (!autoprocstepsbeam::recipeFlag(Owner, "FineAfEnabled"))
        return 1;
    return adjustAf(QStringLiteral("Adjust AF for Fine"));
}

// ---------------------------------------------------------------- ACB targets

int32_t TAutoProcSequence::setAcbTarget(int32_t level)
{
    using autoprocstepsbeam::kScreen;
    // Asks the screen manager directly instead of scanControl(), so the target is also set with
    // the virtual frame grabber.
    if (!ScreenManager || !ScreenManager->GetScanControl(kScreen))
        return 1;
    // Only one earlier target is remembered. If the screen stands at 120 and two steps set 90 and
    // then 100, the second saves 90; StepRestoreAcbTarget has to run between them for 120 to come
    // back.
    SavedAcbTarget = ScreenManager->GetAcbTargetIntensity(kScreen);
    ScreenManager->SetAcbTargetIntensity(kScreen, level);
    return 1;
}

int32_t TAutoProcSequence::StepSetAcbTargetForMatching()
{
    // The matching and relay targets are optional settings. Where one is not configured, neither
    // the screen nor SavedAcbTarget is touched.
    const auto target = maintewindow::AcbTarget();
    return target ? setAcbTarget(*target) : 1;
}

int32_t TAutoProcSequence::StepSetAcbTargetForRelaySim()
{
    const auto target = maintewindow::RelayPointAcbTargetSIM();
    return target ? setAcbTarget(*target) : 1;
}

int32_t TAutoProcSequence::StepSetAcbTargetForRelaySem()
{
    const auto target = maintewindow::RelayPointAcbTargetSEM();
    return target ? setAcbTarget(*target) : 1;
}

int32_t TAutoProcSequence::StepSetAcbTargetForMeasure()
{
    // The measurement and thickness targets come from the recipe and are set without a test for a
    // missing value, unlike the optional ones above.
    return setAcbTarget(autoprocstepsbeam::recipeInt(Owner, "MeasureAcbTarget"));
}

int32_t TAutoProcSequence::StepSetAcbTargetForThickCtrl()
{
    return setAcbTarget(autoprocstepsbeam::recipeInt(Owner, "ThickCtrlAcbTarget"));
}

// The saved target is not cleared here, so a second call writes the same value again.
int32_t TAutoProcSequence::StepRestoreAcbTarget()
{
    // 0 and 1 are no target a step saved: a run that never set one leaves the screen alone.
    if (SavedAcbTarget >= 2 && ScreenManager)
        ScreenManager->SetAcbTargetIntensity(autoprocstepsbeam::kScreen, SavedAcbTarget);
    return 1;
}

// ---------------------------------------------------------------- scan speeds

int32_t TAutoProcSequence::setScanSpeed(const QString& text, int number, bool slowFlag)
{
    WriteLog(kAction, text);
    // A number below 1 is no speed: the fastest is the nearest.
    const int index = std::max(0, TKYRPropertyDlg_ScanCond::SpeedNoToIndex(number));
    // The upper bound keeps the cast from wrapping: an index of 300 would otherwise become 44,
    // while here it becomes 255.
    if (ScreenManager)
        ScreenManager->SetScanSpeed(autoprocstepsbeam::kScreen, static_cast<uint8_t>(std::min(index, 255)));
    // SlowScan decides whether StepStartFrameScan takes a photo or plain frames. Speed 5 gives 0
    // and speed 6 gives 1. With slowFlag false the value of an earlier step stays in force.
    if (slowFlag)
        SlowScan = number >= autoprocstepsbeam::kPhotoSpeedNo ? 1 : 0;
    return 1;
}

int32_t TAutoProcSequence::StepSetAcbScanSpeed()
{
    // The ACB, AF, matching and relay speeds pass false, because they must not change the kind of
    // frame scan chosen by a capture, measurement or thickness step.
    return setScanSpeed(QStringLiteral("Change Scan Speed for ACB"), autoprocstepsbeam::recipeInt(Owner, "AcbScanSpeed"),
        false);
}

int32_t TAutoProcSequence::StepSetAfScanSpeed()
{
    return setScanSpeed(QStringLiteral("Change Scan Speed for AF"), autoprocstepsbeam::recipeInt(Owner, "AfScanSpeed"),
        false);
}

int32_t TAutoProcSequence::StepSetMatchScanSpeed()
{
    return setScanSpeed(QStringLiteral("Change Scan Speed for Pattern Matching"),
        autoprocstepsbeam::recipeInt(Owner, "MatchImgScanSpeed"), false);
}

int32_t TAutoProcSequence::StepSetCaptureScanSpeed()
{
    return setScanSpeed(QStringLiteral("Change Scan Speed for Capturing Review Image"),
        autoprocstepsbeam::recipeInt(Owner, "CaptImgScanSpeed"), true);
}

int32_t TAutoProcSequence::StepSetThickCtrlScanSpeed()
{
    return setScanSpeed(QStringLiteral("Change Scan Speed for Thickness Control"),
        autoprocstepsbeam::recipeInt(Owner, "ThickCtrlScanSpeed"), true);
}

int32_t TAutoProcSequence::StepSetMeasureCoarseScanSpeed()
{
    return setScanSpeed(QStringLiteral("Change Scan Speed for Measurement"),
        autoprocstepsbeam::recipeInt(Owner, "MeasureCoarseScanSpeed"), true);
}

int32_t TAutoProcSequence::StepSetMeasureScanSpeed()
{
    return setScanSpeed(QStringLiteral("Change Scan Speed for Measurement"),
        autoprocstepsbeam::recipeInt(Owner, "MeasureScanSpeed"), true);
}

void TAutoProcSequence::chooseRelayAveraging(bool sem)
{
    using autoprocstepsbeam::kScreen;
    if (!ScreenManager)
        return;
    // Moving average goes off in both cases, so that integration, when the dwell is short, is the
    // only averaging left.
    ScreenManager->SetMovingAverage(kScreen, false);
    int frames = 0;
    // Integration switched on here lasts beyond this step: StepStartFrameScan reads it to choose
    // its number of starts and switches it off when its frames are over.
    if (MainIsShortDwell()) {
        ScreenManager->SetIntegration(kScreen, true);
        frames = sem ? Owner->AutoProcPara->GetFrameCountSEM() : Owner->AutoProcPara->GetFrameCountSIM();
    } else {
        ScreenManager->SetIntegration(kScreen, false);
    }
    // The count is kept per kind of image, 1 for SEM and 0 for SIM. Without short dwell it is
    // written as 0, so no count of an earlier point remains.
    ScreenManager->SetIntegrationFrames(sem ? 1 : 0, frames);
}

int32_t TAutoProcSequence::StepSetRelaySimScanSpeed()
{
    setScanSpeed(QStringLiteral("Change Scan Speed for Relay Point SIM"), Owner->AutoProcPara->GetScanSpeedSIM(), false);
    chooseRelayAveraging(false);
    return 1;
}

int32_t TAutoProcSequence::StepSetRelaySemScanSpeed()
{
    setScanSpeed(QStringLiteral("Change Scan Speed for Relay Point SEM"), Owner->AutoProcPara->GetScanSpeedSEM(), false);
    chooseRelayAveraging(true);
    return 1;
}

// ---------------------------------------------------------------- thickness-control magnification

int32_t TAutoProcSequence::adjustThickCtrlMag(const QString& text, int lowerSteps)
{
    WriteLog(kAction, text);
    // The field the monitoring SEM images at, as wide as the process view's image.
    const int32_t mag = FormMSEMImage ? FormMSEMImage->Param.MagCode : TSliceImagingParam().MagCode;
    // The field of view is the factor for the magnification times the width in pixels. A factor of
    // 0.01 and the default width of 800 give 8.0. Without the monitoring form, the magnification
    // code is that of a default TSliceImagingParam.
    const int width = ProcessViewImageWidth().value_or(autoprocstepsbeam::kDefaultViewWidth);
    const double fov = GetFovFactor(1, mag) * width;
    // Coarse passes the recipe's ThickCtrlMagDownStep as lowerSteps and fine passes 0, so the two
    // stages differ only in this argument.
    SetMainMagIndexBelowFov(fov, lowerSteps);
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepAdjustThickCtrlMagForCoarse()
{
    return adjustThickCtrlMag(QStringLiteral("Adjust Thikness Control Mag for Coarse"),
        autoprocstepsbeam::recipeInt(Owner, "ThickCtrlMagDownStep"));
}

int32_t TAutoProcSequence::StepAdjustThickCtrlMagForFine()
{
    return adjustThickCtrlMag(QStringLiteral("Adjust Thikness Control Mag for Fine"), 0);
}
