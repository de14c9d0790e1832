// The line mark: a short horizontal line milled across the reference window.
// Its two edges, found by the line-measurement engine along one segment at
// the window's middle, give the line's height in the window, and so the
// vertical drift. Steps 100 to 120 run it like the spot's 1 to 28, without
// the spot's drift limit and confirmation passes.
#include <algorithm>
#include <cmath>

#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "measure/MeasureLineControl.h"
#include "measure/engine/LineCalc.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace driftlinemark
{

// A line of the view's drift information of the line mark.
void showLineText(const QString& line)
{
    ProcessViewShowDriftText(ProcessViewDriftMark::Line, line);
}

// The drift-specific default lines: lines 1 and 2 take line 0's settings
// with a narrower slope region and a wider down-to-up width, line 1
// searching its edge downwards and line 2 upwards.
void writeDriftDefaults(TMLineCtrl& lines)
{
    // All three lines must exist before any is touched. With fewer, the set stays as loaded, and
    // LoadLineData still writes it back to the file.
    if (lines.Count() < 3)
        return;
    const TMLineParam base = lines.GetItem(0)->Param;
    for (int i = 1; i <= 2; ++i) {
        TMLineData& l = *lines.GetItem(i);
        l.Param = base;
        l.Param.SlopeRegion = 7;
        l.Param.DownToUpWidth = 50.0;
        l.SetEdgeType(i == 1 ? 1 : 0);
    }
}

} // namespace driftlinemark

// Replaces LineCtrl with a fresh set, then fills it either from the drift line file or, with
// makeDefaults, from LoadDriftLineData plus the drift defaults, which are then saved as the new
// file. The old set is destroyed before the load starts, so pointers to its lines must not be kept
// across this call.
void TFormDriftCorrect::LoadLineData(bool makeDefaults)
{
    LineCtrl = std::make_unique<TMLineCtrl>(this);
    try {
        if (!makeDefaults) {
            LineCtrl->LoadFromFile(DriftLineDataFile());
            return;
        }
        // The file is rewritten only when the defaults could be loaded; otherwise the one on disk
        // stays as it was.
        if (LoadDriftLineData(*LineCtrl)) {
            driftlinemark::writeDriftDefaults(*LineCtrl);
            if (!LineCtrl->SaveToFile(DriftLineDataFile()))
                ShowMessage(QStringLiteral("Can not write ") + DriftLineDataFile());
        }
    } catch (const Exception& e) {
        // A damaged line file leaves the lines read before the fault; the
        // measurement falls back to the default settings for the rest.
        ShowMessage(e.Message());
    }
}

void TFormDriftCorrect::KyrBtn_LoadLineDataClick(QObject* /*Sender*/)
{
    LoadLineData(false);
}

// Works out the line's rectangle in image pixels from the mark's centre and the reference window's
// width, stores it in Param and reloads the line settings from their file. Settings changed only
// in memory are therefore lost at each call. FCenterY counts upwards while image rows count
// downwards, hence its minus sign.
void TFormDriftCorrect::UpdateLineMarkRect()
{
    const int wd = imageWidth();
    const int hd = imageHeight();
    FLineW = std::max(30, 2 * Param.LineExpand + FRefW);
    FLineH = std::max(1, Param.LineHeight);
    // At the left border the line is shifted, at the right one it is cut. With a 1024 pixel image
    // and a width of 140, FCenterX = -480 gives left 0 and right 139, still 140 wide; FCenterX =
    // 480 gives left 922 and right 1023, so FLineW shrinks to 102.
    const int left = std::max(0, wd / 2 + FCenterX - FLineW / 2);
    const int top = hd / 2 - FCenterY - FLineH / 2;
    const int right = std::min(wd - 1, left + FLineW - 1);
    FLineW = right - left + 1;
    Param.LineLeft = left;
    Param.LineTop = top;
    Param.LineRight = right;
    Param.LineBottom = top;
    KyrBtn_LoadLineDataClick(nullptr);
}

// Starts the milling scan of the line and returns without waiting for it; step 108 polls for its
// end. FSpotTime and FSpotRepeat are set even without a real grabber, because the steps show them
// and divide by them.
void TFormDriftCorrect::ExposeLineMark()
{
    // Must come first: the repeat count and the scan start below are worked out from the FLineW
    // and FLineH it sets.
    UpdateLineMarkRect();
    FSpotTime = Param.LineBeamTime;
    FSpotRepeat = 1;
    if (!realGrabber())
        return;
    TAxScanForm* c = scanControl();
    const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!c || !ion || !FactoryForm)
        return;
    const int ix = ScreenManager->DacStepX;
    const int iy = ScreenManager->DacStepY;
    // The centre is scaled from pixels to DAC units by the step, while the drift offset comes in
    // DAC units already and is added as it is. In this way the line is milled where the drifted
    // sample now lies.
    const int xc = ScreenManager->DacCentreX + ix * FCenterX + FactoryForm->GetDriftDacX();
    const int yc = ScreenManager->DacCentreY - iy * FCenterY + FactoryForm->GetDriftDacY();
    int32_t range = 0;
    int32_t count = 0;
    double d = TScanCtrl::DwellToScanCode(100.0, range, count);
    if (d < 0.0)
        d = 1.0;
    // Total time over the time of one pass, at least one pass. A line of 140 by 1 pixels, 10
    // seconds and d = 100 give 10000000 / 140 / 100 = 714.3; the added 0.5 makes the rounding go
    // up, to 715 passes.
    FSpotRepeat = std::max(1,
        static_cast<int32_t>(std::nearbyint(FSpotTime * 1e6 / (FLineW * FLineH) / d + 0.5)));
    c->AddScanB_wait = ion->GetAddBWait();
    c->AddScanS_wait = ion->AddSWait;
    c->AddScanF_wait = ion->AddFWait;
    c->StopAcb();
    c->AddScanDummyt = ion->GetAddDummyCount(Param.RefDwell);
    // The count belongs to the range passed to StartAddScan below; both must come from the same
    // DwellToScanCode call.
    c->AddScanD_wait = count;
    const int x0 = xc - (FLineW / 2) * ix;
    const int y0 = yc - (FLineH / 2) * iy;
    (void)c->StartAddScan(-1, x0, y0, FLineW, FLineH, 0, FSpotRepeat, ix, iy, range, 0, 0, 0, 0, Param.LineLeft,
        Param.LineTop, FLineW, FLineH);
}

// Gives the line's offset from the centre of the reference window, in image pixels, and returns
// false with a reason shown only for a wrong angle or length. In the usual mode x stays 0, since a
// horizontal line tells nothing about sideways drift; the two-edge mode also checks the edge
// lengths and fills x.
bool TFormDriftCorrect::MeasureLine(double& x, double& y)
{
    x = y = 0.0;
    // The two-edge request holds for one measurement. It is taken and cleared before the first
    // return, so a failed attempt cannot leave it set for the next one.
    const bool twoEdge = FLineTwoEdge == 1;
    FLineTwoEdge = 0;
    TAxScanForm* c = scanControl();
    if (!c || c->Image().isNull())
        return false;
    if (!LineCtrl)
        LoadLineData(false);
    // The engine measures along one segment across the reference window at
    // its middle; line 0 of the line file gives its settings.
    TLineCalc engine;
    engine.SetImage(c->Image());
    engine.SetPixelSize(dispPitch());
    const double midY = FRefTop + FRefH / 2;
    const auto segmentOf = [&](int lineIndex) {
        TStdSegment s({ static_cast<double>(FRefLeft), midY }, { static_cast<double>(FRefLeft + FRefW - 1), midY });
        // A line file with too few lines is no error: the segment then keeps the settings it was
        // constructed with.
        if (LineCtrl && lineIndex < LineCtrl->Count())
            s.SetSettings(LineCtrl->GetItem(lineIndex)->Param);
        // Both edges of the groove are wanted: the falling and the rising one.
        s.EdgeSearchType = 0;
        return s;
    };
    engine.AddLine(segmentOf(0));
    if (twoEdge)
        engine.AddLine(segmentOf(1));
    TEdgePairRecord found;
    const bool ok = engine.MeasureLineWidth(found, 0);
    // The edges are shown before the angle and length checks, so the operator also sees the ones
    // that get rejected.
    if (FactoryForm && ok) {
        // Drawn over the view's image, where the engine found them.
        const auto edge = [](const std::array<double, 4>& e) {
            return TFactoryForm::TLineEdge { static_cast<int32_t>(std::lround(e[0])),
                static_cast<int32_t>(std::lround(e[1])), static_cast<int32_t>(std::lround(e[2])),
                static_cast<int32_t>(std::lround(e[3])) };
        };
        FactoryForm->FLineEdge1 = edge(found.Edge1);
        FactoryForm->FLineEdge2 = edge(found.Edge2);
        FactoryForm->FLineEdgeShown = true;
        FactoryForm->FLineEdge2Shown = true;
        FactoryForm->PaintBox_LineRef1Paint();
    }
    if (!ok)
        return false;
    // The worse edge decides, whichever way it leans: angles of -3 and 1 count as 3. An angle
    // equal to the limit still passes.
    const double angle = std::max(std::abs(found.Angle1), std::abs(found.Angle2));
    if (angle > Param.LineMaxAngle) {
        driftlinemark::showLineText(Format(QStringLiteral("Line Angle Error : %6.3f"), { angle }));
        return false;
    }
    if (twoEdge) {
        // The distance between the first and last pixel, one less than the width: a line from 442
        // to 581 is 140 pixels wide and gives 139 here.
        const double l = Param.LineRight - Param.LineLeft;
        const double diff = std::max(std::abs(found.Length1 - l), std::abs(found.Length2 - l));
        if (diff > Param.LineMaxDiff) {
            driftlinemark::showLineText(Format(QStringLiteral("Line Length Error : %6.3f"), { diff }));
            return false;
        }
        x = found.CentreX - (FRefLeft + FRefW / 2);
        y = found.CentreY - (FRefTop + FRefH / 2);
        return true;
    }
    FLineWide = found.Width;
    // Uses the same whole-number half height as midY, so a line centred on the measured segment
    // gives exactly 0.
    y = found.CentreY - (FRefTop + FRefH / 2);
    return true;
}

void TFormDriftCorrect::releaseLineButton(bool scan)
{
    ProcessViewReleaseDriftButton(ProcessViewDriftMark::Line, scan);
}

// Runs one step and stores the step to follow in the timer's tag. Steps up to 114 make the
// reference, 115 to 120 measure against it, and both parts end in 16, or in 30 when making the
// reference fails or is aborted. A step that finds the scan still busy leaves next unchanged and
// so is repeated.
void TFormDriftCorrect::lineStep(int step)
{
    const bool real = realGrabber();
    const bool busy = real && scanning();
    int next = step;
    double x = 0.0;
    double y = 0.0;
    // The origin's x is fixed at 0, matching the x that MeasureLine leaves at 0 in its usual mode.
    const auto takeReference = [this](double foundY) {
        FOriginX = 0.0;
        FOriginY = foundY;
        FRefExists = true;
    };
    switch (step) {
    case 100:
        FRefExists = false;
        FMeasureCount = 0;
        // MatchPattern later scales its shifts by this step over the one then in use.
        FRefPixelStep = ScreenManager ? ScreenManager->DacStepX : 4;
        break;
    case 101:
        next = startReference(step, 102);
        break;
    case 102:
    case 103:
    case 104:
    case 105:
        next = acbSteps(step, 102, 106);
        break;
    case 106: {
        // Needed even when nothing is milled, as the two-edge check compares with the rectangle
        // set here and the line settings are reloaded with it.
        UpdateLineMarkRect();
        if (!real) {
            const bool found = MeasureLine(x, y);
            if (found) {
                takeReference(y);
                FDriftCsv = "Time,Y(um)\r\n";
                FStartTime = Now();
                FStartDotY = FactoryForm ? FactoryForm->GetDriftDotY() : 0.0;
            }
            releaseLineButton(false);
            next = found ? 16 : 30;
            break;
        }
        if (busy)
            break;
        acbOff();
        FRefExists = false;
        next = 107;
        // A line already in the window can serve as the reference. Yes goes on to 107 and mills
        // anyway, No takes the line found, Abort ends in 30; if none is found, milling follows
        // without a question.
        if (MeasureLine(x, y)) {
            const int answer = MessageDlg(QStringLiteral("Reference Point Already Exist. Continue SPOT?"),
                TMsgDlgType::mtConfirmation, mbYes | mbNo | mbAbort);
            if (answer == mrNo) {
                keepContrast();
                takeReference(y);
                releaseLineButton(false);
                next = 16;
            } else if (answer == mrAbort) {
                releaseLineButton(false);
                next = 30;
            }
        }
        break;
    }
    case 107:
        // With SpotBeam at 0 nothing is milled, and the following steps look for whatever is in
        // the window.
        if (Param.SpotBeam > 0) {
            ProcessViewClearDriftText(ProcessViewDriftMark::Line);
            driftcorrectsteps::setProgress(0);
            ExposeLineMark();
            driftlinemark::showLineText(
                QStringLiteral("Line Time = ") + QString::number(FSpotTime) + QStringLiteral("sec"));
        }
        next = 108;
        break;
    case 108: {
        if (TAxScanForm* c = scanControl())
            driftcorrectsteps::setProgress(
                static_cast<int>(std::nearbyint(c->FrameCount() * 100.0 / std::max(1, FSpotRepeat))));
        if (busy)
            break;
        if (real)
            driftcorrectsteps::setProgress(100);
        next = 109;
        break;
    }
    case 109:
        if (real)
            AcquireReferenceImage();
        // Without automatic contrast the sequence enters at 113, the last of the contrast steps,
        // instead of 110.
        next = Param.AutoContrast ? 110 : 113;
        break;
    case 110:
    case 111:
    case 112:
    case 113:
        next = acbSteps(step, 110, 114);
        break;
    case 114: {
        if (busy)
            break;
        acbOff();
        if (MeasureLine(x, y)) {
            keepContrast();
            takeReference(y);
            startData();
            next = 16;
            break;
        }
        FRefExists = false;
        if (ProcessViewDriftLineDown() && FactoryForm->FStartMode != 2)
            ShowMessage(QStringLiteral("Drift Correct Error. Can not make Reference Point."));
        releaseLineButton(false);
        driftcorrectsteps::setProgress(0);
        next = 30;
        break;
    }
    case 115:
        next = startMeasurement(step, 116);
        break;
    case 116:
    case 117:
    case 118:
    case 119:
        next = acbSteps(step, 116, 120);
        break;
    case 120:
        if (busy)
            break;
        acbOff();
        // With an origin of 2 and a new y of 5, dy is 3 and is handed to applyDrift. If the line
        // is not found, no correction is applied, the reference is kept and the run still ends in
        // 16, so a later measurement can succeed.
        FLastOk = MeasureLine(x, y);
        if (FLastOk) {
            const double dx = x - FOriginX;
            const double dy = y - FOriginY;
            applyDrift(dx, dy);
            FLastDriftY = dy;
            keepContrast();
            LogDriftResult(QStringLiteral(" "), QString(), dx, dy);
            appendDataRow();
        } else {
            LogDriftResult(QStringLiteral(" "), QStringLiteral("No Ref. Error"), 0, 0);
        }
        releaseLineButton(true);
        next = 16;
        break;
    case 16:
        finishStep(false);
        break;
    case 30:
        finishStep(true);
        next = -1;
        break;
    default:
        break;
    }
    // Written after the whole step, so a tag set by one of the helpers in the meantime is replaced
    // by next.
    SetTag(Timer_DriftCorrect, next);
}
