// The slice-imaging sequence of the monitor review: one step per 200 ms tick
// of Timer_MSEMSeq, whose tag is the step; 100 when over, SeqResult telling
// how. And the two corrections that follow the cut face as it recedes: the
// objective lens by the working-distance change and the image Y position.
#include <cmath>

#include "columns/asem/ZSEMData.h"
#include "columns/sem/JSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/windows/SideStrip.h"

namespace msemimagesequence
{

// The timer's tag holds one of these. The full path runs 0 to 7 and then 100; kWaitReady may jump
// to kStartAutoFocus, leaving out the ACB, or to kStartImage, leaving out the auto focus as well.
enum : int {
    kPrepare = 0,
    kWaitReady = 1,
    kStartAcb = 2,
    kWaitAcb = 3,
    kStartAutoFocus = 4,
    kWaitAutoFocus = 5,
    kStartImage = 6,
    kWaitImage = 7,
    kOver = 100,
};

constexpr int64_t kReadyAfterMs = 2000;
constexpr int64_t kNotReadyMs = 60000;
constexpr int64_t kAcbMinMs = 3000;
constexpr int64_t kAcbMaxMs = 30000;
constexpr int64_t kStepLimitMs = 180000;
constexpr int kAcbDone = 90;
constexpr int kSemKind = 1;

int64_t Elapsed(int64_t from)
{
    return TScreenManager::GetElapsedMSec(from);
}

} // namespace msemimagesequence

double TFormMSEMImage::ColumnAngle()
{
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->ColumnAngle : 55.0;
}

// Turns the feed into mm, divides by the sine of the angle between column and tilt, and multiplies
// by the percent per mm. Column angle 55, tilt 25, pitch 0.1, feed 1000 and rate 2 give 0.1 mm /
// 0.5 = 0.2 mm, so 0.4 percent; for the A type 0.4 / 200 * 4095 = 8.19 code steps.
double TFormMSEMImage::CalcFocusShift(double tiltDeg, double pitch, uint8_t semType) const
{
    const double a = (ColumnAngle() - tiltDeg) * M_PI / 180.0;
    // With the tilt within about 0.006 degrees of the column angle the divisor nears zero and the
    // shift would grow without bound, so no focus correction is made.
    if (std::fabs(std::sin(a)) <= 0.0001)
        return 0.0;
    double shift = (pitch / 1000.0 * SliceFeed) / std::sin(a) * Param.DeltaOLParZ;
    if (semType == semcolumns::kAType)
        shift = shift / 200.0 * 4095.0;
    return shift;
}

double TFormMSEMImage::CalcYShift(double rotationDeg, double pitch) const
{
    const double b = (90.0 - ColumnAngle()) * M_PI / 180.0;
    const double r = rotationDeg;
    if (std::fabs(r - 180.0) < 5.0 || std::fabs(r + 180.0) < 5.0)
        return -(pitch * SliceFeed) * std::sin(b);
    if (std::fabs(r) < 5.0 || std::fabs(r - 360.0) < 5.0)
        return pitch * SliceFeed * std::sin(b);
    return 0.0;
}

// Both shifts are subtracted from the column's present values, so a second call with the same
// SliceFeed would correct twice; seqStep clears the feed right after the call. Without image
// information the pitch is 0 and so are the shifts.
void TFormMSEMImage::ApplySliceFeedCorrections()
{
    if (!KyrCom)
        return;
    const TImageInfo* info = FactoryForm ? FactoryForm->ImageInfo() : nullptr;
    const double pitch = info ? info->GetDispPitch() : 0.0;
    const uint8_t type = KyrCom->GetSemType();
    TJSEMData* j = type == semcolumns::kJType ? semcolumns::JSemData() : nullptr;
    TZSEMData* z = type == semcolumns::kAType ? semcolumns::ZSemData() : nullptr;
    if (Param.UseOLLinkZ) {
        // The axis position is divided down to degrees, which CalcFocusShift takes.
        const double tilt = KyrCom->GetStageAxisPosition(3) / 1000.0;
        const double shift = CalcFocusShift(tilt, pitch, type);
        if (z)
            z->SetOLFine(z->GetOLFine() - static_cast<int32_t>(std::nearbyint(shift)));
        else if (j)
            j->SetOL(j->GetOL() - shift);
    }
    if (Param.UseYShiftLinkZ) {
        const double shift = CalcYShift(KyrCom->GetSemScanRotation(), pitch);
        if (z)
            z->SetPanShiftY(z->GetPanShiftY() - shift);
        else if (j)
            j->SetPanShiftY(j->GetPanShiftY() - shift);
    }
}

// More than a query: each setting that differs is sent again and makes this call return false, so
// true needs a later call that finds them all in place. An absent KyrCom or scan control is not
// waited for.
bool TFormMSEMImage::IsMonitorConditionReady()
{
    bool ready = true;
    if (KyrCom && KyrCom->GetMagIndex2() != Param.MagCode) {
        KyrCom->SetSignalInput1(Param.MagCode);
        ready = false;
    }
    if (ScreenManager && ScreenManager->GetBeamKind(0) != msemimagesequence::kSemKind) {
        ScreenManager->PressBeamButton(0, msemimagesequence::kSemKind);
        ready = false;
    }
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    if (eb && Param.ScanCondition != 16 && eb->CurrentIndex != Param.ScanCondition) {
        (void)eb->SelectCondition(Param.ScanCondition);
        ready = false;
    }
    return ready;
}

void TFormMSEMImage::StartMonitorScan()
{
    RunMonitorScan(false);
}

// Borrows the scan settings for one start: reads the present values, changes them, starts the scan
// and writes them back. A further setting changed here needs the same read and restore, or later
// scans would inherit it.
void TFormMSEMImage::RunMonitorScan(bool ionDwell)
{
    if (!ScreenManager)
        return;
    TScanCtrl* eb = ScreenManager->GetEbScanCtrl();
    TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    TScanCtrl* dwellCtrl = ionDwell ? fib : eb;
    TScanData* ion = fib ? fib->GetCurrentCondition() : nullptr;
    const double dwell = dwellCtrl ? dwellCtrl->GetSpeedDwell(6) : 0.0;
    const uint8_t density = ScreenManager->GetEbScanDensity();
    const bool skip = ion && ion->SkipCheck;
    const bool average = ScreenManager->IsMovingAverage(0);
    const bool integration = ScreenManager->IsIntegration(0);
    const bool fastSync = fib && fib->FastFrameSync;
    if (fib && eb)
        fib->FastFrameSync = eb->PhotoFrameSync;
    if (Param.ScanDensity != 0 && !ionDwell)
        ScreenManager->SetEbScanDensity(Param.ScanDensity);
    if (Param.UseFrameAccum) {
        if (ion)
            ion->SetSkipCheck(false);
        ScreenManager->SetMovingAverage(0, false);
        // The accumulation is made by a longer dwell at speed index 6: a count of 10 gives 10 *
        // 0.125 = 1.25.
        if (dwellCtrl)
            dwellCtrl->SetSpeedDwell(6, Param.FrameAccumCount * 0.125);
        ScreenManager->SetIntegration(0, true);
    } else if (ion) {
        ion->SetSkipCheck(true);
    }
    if (QWidget* window = screen0Window())
        ScreenManager->StartScanOfForm(window, 1);
    if (dwellCtrl)
        dwellCtrl->SetSpeedDwell(6, dwell);
    ScreenManager->SetEbScanDensity(density);
    if (ion)
        ion->SetSkipCheck(skip);
    ScreenManager->SetMovingAverage(0, average);
    ScreenManager->SetIntegration(0, integration);
    if (fib)
        fib->FastFrameSync = fastSync;
}

void TFormMSEMImage::StartSequence()
{
    SetTag(Timer_MSEMSeq, msemimagesequence::kPrepare);
    Timer_MSEMSeq->setEnabled(true);
}

void TFormMSEMImage::endSequence(uint8_t result)
{
    SeqResult = result;
    SetTag(Timer_MSEMSeq, msemimagesequence::kOver);
}

// The timer is off while a step runs, since a step can outlast a tick and must not be entered a
// second time. The tag is read again afterwards because the step may have ended the run.
void TFormMSEMImage::Timer_MSEMSeqTimer()
{
    Timer_MSEMSeq->setEnabled(false);
    const int step = static_cast<int>(GetTag(Timer_MSEMSeq));
    if (step == msemimagesequence::kOver)
        return;
    seqStep(step);
    if (static_cast<int>(GetTag(Timer_MSEMSeq)) != msemimagesequence::kOver)
        Timer_MSEMSeq->setEnabled(true);
}

// A step that has to wait returns with the tag unchanged and so runs again at the next tick; go
// sets the following step but does not run it.
void TFormMSEMImage::seqStep(int step)
{
    using namespace msemimagesequence;
    TScreenManager* sm = ScreenManager;
    if (!sm) {
        endSequence(2);
        return;
    }
    const auto go = [this](int next) { SetTag(Timer_MSEMSeq, next); };
    switch (step) {
    case kPrepare: {
        SeqResult = 0;
        (void)ShowSideLargeView(false);
        SeqStartTime = TScreenManager::GetTickMSec();
        // A step time left from an earlier run would make the first scan
        // check of this one time out at once.
        SeqStepTime = SeqStartTime;
        TScanCtrl* eb = sm->GetEbScanCtrl();
        if (eb && Param.ScanCondition != 16 && eb->CurrentIndex != Param.ScanCondition)
            (void)eb->SelectCondition(Param.ScanCondition);
        if (sm->IsEyeDown(0))
            sm->SetEyeDown(0, false);
        sm->StopScanControl(0);
        if (KyrCom)
            KyrCom->SetSignalInput1(Param.MagCode);
        if (sm->GetBeamKind(0) != kSemKind)
            sm->PressBeamButton(0, kSemKind);
        if (KyrCom && KyrCom->GetBeamCtrlMode() == 0)
            (void)sm->SelectScanBeam(kSemKind);
        ShowSideTiltCorrection(1);
        sm->SetTiltCorrectionMode(1);
        if (Param.EnabledScanRotCtrl)
            sm->SetScanRotAngle(kSemKind, Param.ScanRotation);
        if (Param.UseContrastBrightness && KyrCom) {
            // Percent to control range: brightness 0..100 becomes -10..+10 and contrast 0..100
            // becomes 0..10, so 75 gives 5 and 7.5.
            KyrCom->SetBrightness(20.0 * Param.Brightness / 100.0 - 10.0);
            KyrCom->SetContrast(10.0 * Param.Contrast / 100.0);
        }
        go(kWaitReady);
        return;
    }
    case kWaitReady: {
        const bool ready = IsMonitorConditionReady();
        // Even with the settings in place the first 2 s are waited out. The 60 s limit ends the
        // run in a tick that still finds a setting wrong.
        if (ready && Elapsed(SeqStartTime) >= kReadyAfterMs) {
            int next = kStartImage;
            if (Param.UseAutoFocus) {
                // Interval 0 focuses at count 0 alone, after an ACB; interval 3 focuses at counts
                // 0, 3, 6 without one. The count goes up with each run that has auto focus on,
                // whether it focuses or not.
                if (Param.IntervalAutoFocus == 0 && AutoFocusCount == 0)
                    next = kStartAcb;
                else if (Param.IntervalAutoFocus > 0 && AutoFocusCount % Param.IntervalAutoFocus == 0)
                    next = kStartAutoFocus;
                ++AutoFocusCount;
            }
            // A run going straight to auto focus skips the corrections and leaves SliceFeed as it
            // is. Otherwise the feed is used once and cleared, followed by a wait of 200 ms when
            // no contrast wait time is given.
            if (next != kStartAutoFocus) {
                ApplySliceFeedCorrections();
                SliceFeed = 0.0;
                const int wait = DriftCorrectContrastWaitTime().value_or(200);
                Sleep(wait);
            }
            go(next);
        } else if (!ready && Elapsed(SeqStartTime) >= kNotReadyMs) {
            endSequence(2);
        }
        return;
    }
    case kStartAcb: {
        ShowSideScanSpeed(0);
        sm->SetScanSpeed(0, 0);
        SwitchSideLiveImage(true);
        SavedAcbTarget = sm->GetAcbTargetIntensity(0);
        // Percent to the 0..255 intensity scale: 50 gives 127.5, which is rounded to 128.
        sm->SetAcbTargetIntensity(0, static_cast<int>(std::nearbyint(255.0 * Param.AcbTarget / 100.0)));
        SeqStepTime = TScreenManager::GetTickMSec();
        if (TAxScanForm* c = sm->GetScanControl(0))
            (void)c->StartAcb(0, 0, c->ImageWidth(), c->ImageHeight());
        ShowSideAcb(true);
        go(kWaitAcb);
        return;
    }
    case kWaitAcb: {
        TAxScanForm* c = sm->GetScanControl(0);
        // The score has to exceed 90 with screen 0 scanning, more than one frame taken and 3 s
        // gone by. If that has not come after 30 s, the run goes on to auto focus all the same.
        const bool done = c && c->AcbScore() > kAcbDone && sm->GetScanFrameCount(0) > 1 && sm->IsScanning(0)
            && Elapsed(SeqStepTime) >= kAcbMinMs;
        const bool over = Elapsed(SeqStepTime) >= kAcbMaxMs;
        if (!done && !over)
            return;
        sm->StopScanControl(0);
        if (c)
            c->StopAcb();
        ShowSideAcb(false);
        if (SavedAcbTarget > 1)
            sm->SetAcbTargetIntensity(0, SavedAcbTarget);
        if (!done)
            SeqStepTime = TScreenManager::GetTickMSec();
        go(kStartAutoFocus);
        return;
    }
    case kStartAutoFocus:
        // The stop is asked for at each tick until screen 0 is idle; result 4 ends the run when
        // that takes over 180 s.
        if (sm->IsScanning(0)) {
            sm->StopScanControl(0);
            if (Elapsed(SeqStepTime) > kStepLimitMs)
                endSequence(4);
            return;
        }
        SeqStepTime = TScreenManager::GetTickMSec();
        StartSideAutoFocus();
        go(kWaitAutoFocus);
        return;
    case kWaitAutoFocus:
        if (!SideAutoFocusRunning()) {
            go(kStartImage);
            return;
        }
        // An auto focus that overruns is stopped and the run goes on to the image. The step time
        // must restart here, as kStartImage measures its stop limit from it and would end the run
        // at once if the screen were still scanning.
        if (Elapsed(SeqStepTime) > kStepLimitMs) {
            SeqResult = 3;
            StopSideAutoFocus();
            sm->SetAfRunning(0, false);
            SeqStepTime = TScreenManager::GetTickMSec();
            go(kStartImage);
        }
        return;
    case kStartImage:
        if (sm->IsScanning(0)) {
            sm->StopScanControl(0);
            if (Elapsed(SeqStepTime) > kStepLimitMs)
                endSequence(4);
            return;
        }
        if (Param.UseFrameAccum) {
            ShowSideScanSpeed(0);
            sm->SetScanSpeed(0, 0);
        } else {
            sm->SetScanSpeed(0, Param.ScanSpeed);
        }
        StartMonitorScan();
        go(kWaitImage);
        return;
    case kWaitImage:
        if (sm->IsScanning(0))
            return;
        // The monitored frames follow the receding face on the new image.
        if (FactoryForm && FactoryForm->IsThicknessMonitoring() && ThicknessAnalyserAdjustsPosition())
            FormThicknessAnalizer->AdjustPosition(0, 1);
        endSequence(1);
        return;
    default:
        return;
    }
}
