// The spot mark's steps: 1 waits for the mark to be placed, 2 to 15 make
// the reference (look for a mark already there, mill one, find it), 17 to 28
// measure and correct, 16 ends, 30 cancels. A first result beyond the drift
// limit is never applied directly: it must be confirmed by a second
// measurement and a third that sees the corrected position.
#include <cmath>

#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace driftcorrectsteps
{

void setProgress(int value)
{
    ProcessViewShowProgress(value);
}

// One axis beyond the limit is enough, and a value equal to it still passes: with limit 5 the pair
// (5, -5) is accepted and (0, -5.1) is not.
bool exceeds(double a, double b, double limit)
{
    return std::abs(a) > limit || std::abs(b) > limit;
}

} // namespace driftcorrectsteps

void TFormDriftCorrect::acbOff()
{
    // An ACB the operator runs on the main window stays on.
    if (MainAcbOn())
        return;
    if (realGrabber() && scanControl())
        scanControl()->StopAcb();
}

// True only for a side panel that has a scan control of its own and is scanning with it; with no
// screen manager, panel or form the answer is false.
bool TFormDriftCorrect::sidePanelScanning() const
{
    // On one monitor the side panel shares the view's screen, whose scan
    // the step waits for as it always does.
    const TScreenTools* side = SideStripTools();
    if (!ScreenManager || !side || !side->AppForm || ScreenManager->GetScanControlOfForm(side->AppForm) == scanControl())
        return false;
    return ScreenManager->IsScanningOfForm(side->AppForm);
}

// Shared by step 7, which looks for a mark already there, and step 15, which looks for the one
// just milled.
bool TFormDriftCorrect::findSpotInNewImage()
{
    acbOff();
    SmoothReferenceImage();
    MakeHistogram(false);
    return FindReferenceSpot(Param.CalcSize);
}

// Returns the step to go to; returning the step it was given means try again at the next tick.
// With acbStep 3 a real grabber continues at 3 with automatic contrast and at 6, the last contrast
// step, without it. With no real grabber there is no image to wait for, and it goes straight to 7.
int TFormDriftCorrect::startReference(int step, int acbStep)
{
    FRetryCount = 0;
    ProcessViewSetStatusText(QString());
    const bool real = realGrabber();
    if (real && scanning())
        return step;
    AcquireReferenceImage();
    if (!real)
        return acbStep + 4;
    return Param.AutoContrast ? acbStep : acbStep + 3;
}

int TFormDriftCorrect::startMeasurement(int step, int acbStep)
{
    // At the reference magnification the measurement starts: the contrast
    // of the reference back, the window imaged. At another one the column
    // is asked for it again, at most 21 times.
    const bool real = realGrabber();
    const bool busy = real && scanning();
    const bool line = FMarkKind == 1;
    const int mag = ScreenManager && FactoryForm ? ScreenManager->GetMagIndexOfForm(FactoryForm) : -1;
    const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const bool sameCondition = ion && ion->CurrentIndex == FSavedCondIndex;
    // A reference magnification of -1 means none was recorded, so the current one is taken as
    // matching.
    if (mag == FRefMagIndex || FRefMagIndex == -1) {
        if (ProcessViewProcessing() && KyrCom)
            KyrCom->SetProcessSignal0(true);
        FRetryCount = 0;
        // The line mark keeps its last X drift here; only Y is cleared for both kinds of mark.
        if (!line)
            FLastDriftX = 0.0;
        FLastDriftY = 0.0;
        ++FMeasureCount;
        if (!real) {
            AcquireReferenceImage();
            return acbStep + 4;
        }
        // The side panel's live scan would take the beam from the reference image.
        if (sidePanelScanning() && SideStripTools()->AppScanControl)
            SideStripTools()->AppScanControl->EndScan();
        // The saved contrast is put back only while the ion beam still has the condition index
        // saved with it. The wait in milliseconds lets the contrast settle before the image is
        // taken.
        if (sameCondition && KyrCom) {
            KyrCom->SetFibContrast(FSavedContrast);
            Sleep(FContrastWait);
        }
        // busy was sampled on entry, so a scan running then costs another tick even if it has
        // ended since.
        if (busy || sidePanelScanning())
            return step;
        AcquireReferenceImage();
        return Param.AutoContrast ? acbStep : acbStep + 3;
    }
    int next = step;
    // The count is 0 on the first pass and grows by one on each, so passes that find 0 to 20 stay
    // in this step. The one that finds 21 gives up, with FLastOk false and step 16 next.
    if (FRetryCount > 20) {
        FLastOk = false;
        LogDriftResult(QStringLiteral(" "), QStringLiteral("Mag Set Error") + QString::number(FRetryCount), 0, 0);
        if (line)
            releaseLineButton(true);
        else
            releaseButton(true);
        next = 16;
    }
    ++FRetryCount;
    if (KyrCom) {
        KyrCom->SetSignalInput0(FRefMagIndex);
        if (sameCondition)
            KyrCom->SetFibContrast(FSavedContrast);
    }
    Sleep(FContrastWait);
    return next;
}

// Runs one step a tick. next starts as the current step, so a case that breaks without changing it
// waits and is entered again at the next tick. measureX1_ to measureY2_ carry the first and second
// results across ticks for steps 25 and 28.
void TFormDriftCorrect::spotStep(int step)
{
    using driftcorrectsteps::exceeds;
    const bool real = realGrabber();
    const bool busy = real && scanning();
    const int size = Param.CalcSize;
    int next = step;
    double x = 0.0;
    double y = 0.0;
    switch (step) {
    case 1:
        // next stays 1, so this repeats each tick until the tag is set from outside the switch. An
        // earlier reference is given up as soon as step 1 runs.
        FRefExists = false;
        FMeasureCount = 0;
        FRefPixelStep = ScreenManager ? ScreenManager->DacStepX : 4;
        SetRefImageSize(100);
        break;
    case 2:
        FMagChanged = false;
        next = startReference(step, 3);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        // The contrast block appears three times, from 3, 11 and 18. acbSteps is given the block's
        // first step and the step that follows the block, so renumbering a block means changing
        // its case labels and both numbers.
        next = acbSteps(step, 3, 7);
        break;
    case 7: {
        if (busy)
            break;
        const bool found = findSpotInNewImage();
        // Without a real grabber nothing can be milled, so the search alone decides between the
        // end (16) and the cancel (30).
        if (!real) {
            FRefExists = found;
            if (found)
                startData();
            releaseButton(false);
            next = found ? 16 : 30;
            break;
        }
        FRefExists = false;
        next = 8;
        if (found) {
            // No keeps the mark that was found as the reference, Abort cancels through step 30,
            // and Yes goes on to mill a new one in step 8.
            const int answer = MessageDlg(QStringLiteral("Reference Point Already Exist. Continue SPOT?"),
                TMsgDlgType::mtConfirmation, mbYes | mbNo | mbAbort);
            if (answer == mrNo) {
                keepContrast();
                FRefExists = true;
                releaseButton(false);
                next = 16;
            } else if (answer == mrAbort) {
                releaseButton(false);
                next = 30;
            }
        }
        break;
    }
    case 8:
        // With SpotBeam 0 nothing is milled, and step 9 only waits for a running scan to end.
        if (Param.SpotBeam > 0) {
            clearDriftText();
            driftcorrectsteps::setProgress(0);
            FSpotStart = Now();
            ExposeSpotMark();
            showDriftText(QStringLiteral("Spot Time = ") + QString::number(FSpotTime) + QStringLiteral("sec"));
        }
        next = 9;
        break;
    case 9: {
        const TAxScanForm* c = scanControl();
        const double elapsed = FSpotStart.isValid() ? FSpotStart.msecsTo(Now()) / 1000.0 : 0.0;
        // A spot of size 1 or less is followed by time: 5 s of an FSpotTime of 20 s shows 25. A
        // larger one is followed by frames: 3 of 12 repetitions also show 25. The gauge is set
        // before the busy test, so it moves while the milling scan runs.
        if (Param.SpotSize <= 1)
            driftcorrectsteps::setProgress(
                FSpotTime > 0 ? static_cast<int>(std::nearbyint(elapsed * 100.0 / FSpotTime)) : 100);
        else if (c)
            driftcorrectsteps::setProgress(static_cast<int>(
                std::nearbyint(const_cast<TAxScanForm*>(c)->FrameCount() * 100.0 / std::max(1, FSpotRepeat))));
        if (busy)
            break;
        if (real)
            driftcorrectsteps::setProgress(100);
        next = 10;
        break;
    }
    case 10:
        if (busy)
            break;
        if (real)
            AcquireReferenceImage();
        // Without automatic contrast only the last step of the block, 14, is run.
        next = Param.AutoContrast ? 11 : 14;
        break;
    case 11:
    case 12:
    case 13:
    case 14:
        next = acbSteps(step, 11, 15);
        break;
    case 15: {
        if (busy)
            break;
        if (findSpotInNewImage()) {
            keepContrast();
            FRefExists = true;
            startData();
            next = 16;
            break;
        }
        FRefExists = false;
        // The operator gets the message only while the spot button is down and the start mode is
        // not 2; otherwise the failure shows only through step 30.
        if (ProcessViewDriftSpotDown() && FactoryForm->FStartMode != 2)
            ShowMessage(QStringLiteral("Drift Correct Error. Can not make Reference Point."));
        releaseButton(false);
        driftcorrectsteps::setProgress(0);
        next = 30;
        break;
    }
    case 16:
        finishStep(false);
        break;
    case 17: {
        // Pattern matching after a magnification change uses a 150 pixel window instead of 100;
        // step 29 sets it back.
        SetRefImageSize(FMagChanged && CheckBox_MagDownPattern->Checked() ? 150 : 100);
        next = startMeasurement(step, 18);
        break;
    }
    case 18:
    case 19:
    case 20:
    case 21:
        next = acbSteps(step, 18, 22);
        break;
    case 22:
        acbOff();
        // The flag is cleared before leaving, because step 29 does the whole measurement from the
        // template and steps 25 and 28 are not reached.
        if (FMagChanged && CheckBox_MagDownPattern->Checked()) {
            FMagChanged = false;
            next = 29;
            break;
        }
        if (FMagChanged) {
            FilterSpotImage();
        } else {
            // The picture before this one is the last that showed the mark
            // at its reference size.
            SaveTemplate(FRefPicture);
            SmoothReferenceImage();
        }
        FMagChanged = false;
        MakeHistogram(false);
        FLastOk = MeasureSpot(size, x, y);
        if (!FLastOk) {
            LogDriftResult(QStringLiteral(" "), QStringLiteral("No Ref. Error"), 0, 0);
            releaseButton(true);
            next = 16;
            break;
        }
        // The drift is the mark's position less its position in the reference: an origin of 2 and
        // a mark at 5.5 give 3.5.
        measureX1_ = x - FOriginX;
        measureY1_ = y - FOriginY;
        // Nothing is moved yet for a large result. It stays in measureX1_ and measureY1_ for step
        // 25 to compare: with a limit of 5, a drift of 3.5 is applied at once and 7 goes to step
        // 23.
        if (exceeds(measureX1_, measureY1_, GetDriftLimitDots())) {
            LogDriftResult(QStringLiteral(" "), QStringLiteral("Retry"), measureX1_, measureY1_);
            next = 23;
            break;
        }
        applyDrift(measureX1_, measureY1_);
        FLastDriftX = measureX1_;
        FLastDriftY = measureY1_;
        releaseButton(true);
        keepContrast();
        LogDriftResult(QStringLiteral(" "), QString(), measureX1_, measureY1_);
        appendDataRow();
        next = 16;
        break;
    case 23:
    case 26:
        // With no real grabber the waiting step is skipped, 23 going to 25 and 26 to 28.
        if (!real) {
            next = step + 2;
            break;
        }
        if (!busy) {
            AcquireReferenceImage();
            next = step + 1;
        }
        break;
    case 24:
    case 27:
        if (!busy) {
            if (scanControl())
                scanControl()->AddScanFrameAvgMax = 1;
            next = step + 1;
        }
        break;
    case 25:
        smoothOrFilter();
        FMagChanged = false;
        MakeHistogram(false);
        FLastOk = MeasureSpot(size, x, y);
        // Failure exits go to 16; only a confirmed result changes this to 26. No drift has been
        // applied before this step, so these exits have nothing to take back.
        next = 16;
        if (!FLastOk) {
            LogDriftResult(QStringLiteral("a"), QStringLiteral("No Ref. Error"), 0, 0);
            releaseButton(true);
            break;
        }
        measureX2_ = x - FOriginX;
        measureY2_ = y - FOriginY;
        // The two measurements must agree within half the limit. With a limit of 5, a first result
        // of 7 and a second of 8.5 differ by 1.5 and pass, while a second of 10 differs by 3 and
        // is refused.
        if (exceeds(measureX2_ - measureX1_, measureY2_ - measureY1_, GetDriftLimitDots() / 2.0)) {
            FLastOk = false;
            releaseButton(true);
            keepContrast();
            LogDriftResult(QStringLiteral("a"), QStringLiteral("Error"), measureX2_, measureY2_);
            break;
        }
        applyDrift(measureX2_, measureY2_);
        LogDriftResult(QStringLiteral("a"), QString(), measureX2_, measureY2_);
        next = 26;
        break;
    case 28: {
        smoothOrFilter();
        FMagChanged = false;
        MakeHistogram(false);
        FLastOk = MeasureSpot(size, x, y);
        if (FLastOk) {
            const double dx3 = x - FOriginX;
            const double dy3 = y - FOriginY;
            // The offset already holds the second result, so what is measured now is the
            // remainder, and it must lie within half the limit.
            if (exceeds(dx3, dy3, GetDriftLimitDots() / 2.0)) {
                FLastOk = false;
                // Takes back exactly what step 25 applied, so a refused confirmation leaves the
                // view's offset where it was. The branch for a mark not found does the same.
                applyDrift(-measureX2_, -measureY2_);
                LogDriftResult(QStringLiteral("b"), QStringLiteral("Error"), dx3, dy3);
            } else {
                SaveTemplate(FRefPicture);
                applyDrift(dx3, dy3);
                // The total is the correction of step 25 plus the remainder: 8.5 and 0.4 give 8.9.
                // The log line shows the remainder alone.
                FLastDriftX = measureX2_ + dx3;
                FLastDriftY = measureY2_ + dy3;
                LogDriftResult(QStringLiteral("b"), QString(), dx3, dy3);
                appendDataRow();
            }
        } else {
            applyDrift(-measureX2_, -measureY2_);
            LogDriftResult(QStringLiteral("b"), QStringLiteral("No Ref. Error"), 0, 0);
        }
        releaseButton(true);
        keepContrast();
        next = 16;
        break;
    }
    case 29: {
        acbOff();
        // FMagRatio scales the template to the mark's present size. The match is relative to the
        // window's centre, and the reference origin is subtracted as for a measured spot.
        FLastOk = MatchPattern(GetTemplateFileName(), x, y, FMagRatio);
        if (FLastOk) {
            const double dx = x - FOriginX;
            const double dy = y - FOriginY;
            applyDrift(dx, dy);
            FLastDriftX = dx;
            FLastDriftY = dy;
            releaseButton(true);
            keepContrast();
            LogDriftResult(QStringLiteral("PM "), QString(), dx, dy);
            appendDataRow();
        } else {
            LogDriftResult(QStringLiteral(" "), QStringLiteral("No Ref. Error(PM)"), 0, 0);
            releaseButton(true);
        }
        SetRefImageSize(100);
        next = 16;
        break;
    }
    case 30:
        finishStep(true);
        // -1 tells a failed end from the 16 of a finished one, where the tag stays at 16.
        next = -1;
        break;
    default:
        break;
    }
    // The only place here that stores the step. A tag set by a call made inside the switch would
    // be overwritten, so a case has to choose its successor through next.
    SetTag(Timer_DriftCorrect, next);
}
