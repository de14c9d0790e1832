/*
 * Turns an area drawn in image pixels into its scan: a window in DAC units, the pitches and, in
 * some modes, the beam radius. CalcProcAreaScan collects the inputs from the screens and dialogs
 * and hands them to CalcAreaScan, which works on its arguments alone. The calculation first sets a
 * plain one-pixel scan, then lets one branch refine it, tried in the order stretch, slice,
 * overlap, plain raster. Pitches are settled before edges are snapped, since the snapped length is
 * a whole number of them.
 */
#include "foundation/link/InstrumentLink.h"
#include "processing/AreaScanCalc.h"

#include <algorithm>
#include <cmath>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/ScanModeSetDlg.h"

namespace
{

// The pitch of a step in um along an axis of `scale` DAC units a pixel,
// held between 1 and 25 pixels. Without a usable display pitch, or beam
// when the step is made of the beam, the step is one pixel.
int32_t areaScanPitch(int32_t scale, double stepUm, const TAreaScanInputs& in, bool ofBeam = true)
{
    // Written as !(x > 0) the test also catches NaN, which a check for x <= 0 would let through.
    if (!(in.DispPitch > 0.0) || !std::isfinite(in.DispPitch)
        || (ofBeam && (!(in.BeamDiameter > 0.0) || !std::isfinite(in.BeamDiameter))))
        return scale;
    // With 4 units a pixel, a step of 0.05 um and a display pitch of 0.1 um this gives 2 units.
    // The lower bound is one DAC unit, so a step of zero still yields a usable divisor.
    const double v = std::nearbyint(scale * stepUm / in.DispPitch);
    return static_cast<int32_t>(std::clamp(v, 1.0, 25.0 * scale));
}

// Snaps the far edge to a whole number of pitches from the near one.
int32_t areaScanSnap(int32_t from, int32_t to, int32_t pitch)
{
    // Integer division drops the remainder: 488 to 500 with a pitch of 5 ends at 498. The pitch
    // must not be zero.
    return from + ((to - from) / pitch) * pitch;
}

} // namespace

void CalcAreaScan(TKYRProcData& area, const TAreaScanInputs& in)
{
    const TProcParam& p = area.Param;
    const int32_t xs = in.DacPerPixelX;
    const int32_t ys = in.DacPerPixelY;
    area.ScanPitchX = xs;
    area.ScanPitchY = ys;
    // A left edge at pixel 10, with 4 units a pixel and an offset of 448, lands on 488.
    area.ScanLeft = area.Left * xs + in.DacImageOffset;
    area.ScanRight = area.Right * xs + in.DacImageOffset;
    area.ScanTop = area.Top * ys + in.DacImageOffset;
    area.ScanBottom = area.Bottom * ys + in.DacImageOffset;
    // Stretch goes before the other modes: it takes its own increments, leaves the window
    // unsnapped and does not touch BeamRadius.
    if (in.Stretch) {
        area.ScanPitchX = in.StretchIncX;
        area.ScanPitchY = in.StretchIncY;
        return;
    }
    const double d = in.BeamDiameter;
    // The overlap is a percentage of the beam: 0.1 um at 50 percent leaves a step of 0.05 um.
    const double stepX = d - d * p.OverlapRatio / 100.0;
    const double stepY = d - d * p.OverlapRatioY / 100.0;
    const bool usable = in.DispPitch > 0.0 && d > 0.0 && std::isfinite(in.DispPitch) && std::isfinite(d);

    if (p.ScanMethod == 6) {
        area.BeamRadius = d / 2.0;
        const int32_t l = area.ScanLeft;
        const int32_t r = area.ScanRight;
        const int32_t t = area.ScanTop;
        const int32_t b = area.ScanBottom;
        double slice = 0.0;
        // With the monitor on, the slice is the feed divided by 1000 to give um. It does not
        // depend on the beam, so areaScanPitch is told below not to ask for a beam diameter.
        if (p.MonitorSemOn)
            slice = p.SliceFeed / 1000.0;
        else
            slice = (p.FinishLine == 0 || p.FinishLine == 2) ? stepX : stepY;
        if (p.FinishLine == 0 || p.FinishLine == 2) {
            area.ScanPitchX = areaScanPitch(xs, slice, in, !p.MonitorSemOn);
            area.ScanPitchY = p.ScanMode == 1 ? areaScanPitch(ys, stepY, in) : ys;
            area.ScanTop = t;
            area.ScanBottom = areaScanSnap(t, b, area.ScanPitchY);
        } else if (p.FinishLine == 1 || p.FinishLine == 3) {
            area.ScanPitchY = areaScanPitch(ys, slice, in, !p.MonitorSemOn);
            area.ScanPitchX = p.ScanMode == 1 ? areaScanPitch(xs, stepX, in) : xs;
            if (p.FinishLine == 1) {
                area.ScanTop = t;
                area.ScanBottom = areaScanSnap(t, b, area.ScanPitchY);
            } else {
                area.ScanBottom = b;
                area.ScanTop = b - ((b - t) / area.ScanPitchY) * area.ScanPitchY;
            }
        }
        area.ScanLeft = l;
        area.ScanRight = areaScanSnap(l, r, area.ScanPitchX);
        return;
    }

    if (p.ScanMode == 1) {
        area.BeamRadius = d / 2.0;
        // The window shrinks by this radius on each side, so the beam's edge rather than its
        // centre meets the border. A radius of 0.1 um at 0.1 um a pixel is 4 units.
        const int32_t radius = usable ? static_cast<int32_t>(std::nearbyint(xs * area.BeamRadius / in.DispPitch)) : 0;
        const int32_t hw = (area.ScanRight - area.ScanLeft) / 2;
        const int32_t hh = (area.ScanBottom - area.ScanTop) / 2;
        int32_t l = area.ScanLeft + radius;
        int32_t r = area.ScanRight - radius;
        // A beam wider than the window would make the edges cross, so both fall on the middle.
        if (radius > hw)
            l = r = area.ScanLeft + hw;
        int32_t t = area.ScanTop + radius;
        int32_t b = area.ScanBottom - radius;
        if (radius > hh)
            t = b = area.ScanTop + hh;
        if (in.Manual) {
            area.ScanPitchX = in.ManualIncX;
            area.ScanPitchY = in.ManualIncY;
        } else {
            area.ScanPitchX = areaScanPitch(xs, stepX, in);
            // Overlaps that differ by no more than 0.1 count as equal, and Y then takes the pitch
            // of X.
            area.ScanPitchY = std::fabs(p.OverlapRatio - p.OverlapRatioY) <= 0.1 ? area.ScanPitchX
                                                                                   : areaScanPitch(ys, stepY, in);
        }
        area.ScanLeft = l;
        area.ScanRight = areaScanSnap(l, r, area.ScanPitchX);
        area.ScanTop = t;
        area.ScanBottom = areaScanSnap(t, b, area.ScanPitchY);
        return;
    }

    // Plain raster: the window moves by the part of a pixel the record's
    // position holds beyond the pixel grid.
    if (!(in.DispPitch > 0.0) || !std::isfinite(in.DispPitch))
        return;
    const int32_t h = in.HalfWidth;
    if (p.FinishLine == 0 || p.FinishLine == 2) {
        // With h 400, area.Left 410, p.Left 1.03 and a pitch of 0.1 the record lies 0.3 pixel
        // further right, so both edges move by 1 unit and the width stays.
        const auto shift = static_cast<int32_t>(std::nearbyint((p.Left / in.DispPitch - (area.Left - h)) * xs));
        area.ScanLeft += shift;
        area.ScanRight += shift;
    } else if (p.FinishLine == 1 || p.FinishLine == 3) {
        // The record's Y grows upwards and the image's downwards, hence the reversed subtraction.
        const auto shift = static_cast<int32_t>(std::nearbyint(((h - area.Top) - p.Top / in.DispPitch) * ys));
        area.ScanTop += shift;
        area.ScanBottom += shift;
    }
}

namespace
{

// The beam diameter (um) of the area's beam condition; 0 when it is not known.
double areaScanBeamDiameter(const TProcParam& p)
{
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return 0.0;
    // Each lookup that finds nothing gives 0, which CalcAreaScan answers with one-pixel pitches.
    // Sizes are divided by 1000 to give um.
    if (p.BeamType == 1) {
        const TScanCtrl* eb = ScreenManager->GetEbScanCtrl();
        if (!eb)
            return 0.0;
        const int index = eb->GetConditionIndexByName(p.ScanCondName);
        if (KyrCom && KyrCom->GetSemType() == 3) {
            const TZSEMData* z = FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
            const TZSEMBeamCond* cond = z ? z->Condition(index) : nullptr;
            return cond ? cond->BeamSize / 1000.0 : 0.0;
        }
        const TSEMOpticsRecord* cond = FormSEMOpTable ? FormSEMOpTable->ConditionRecord(index) : nullptr;
        return cond ? cond->Beam_Size / 1000.0 : 0.0;
    }
    const TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    const TScanData* c = fib ? fib->GetConditionByName(p.ScanCondName) : nullptr;
    return c ? c->GetBeamSize() / 1000.0 : 0.0;
}

} // namespace

TAreaScanInputs GatherAreaScanInputs(const TKYRProcData& area)
{
    // Whatever source is absent leaves the defaults of TAreaScanInputs in place.
    TAreaScanInputs in;
    if (ScreenManager) {
        in.DacPerPixelX = ScreenManager->DacStepX;
        in.DacPerPixelY = ScreenManager->DacStepY;
        in.DacImageOffset = ScreenManager->DacSizeMiddle;
    }
    if (const TImageInfo* info = ProcessViewImageInfo())
        in.DispPitch = info->GetDispPitch();
    if (const TKYRProcArea* control = ProcessViewProcArea())
        in.HalfWidth = control->width() / 2;
    in.BeamDiameter = areaScanBeamDiameter(area.Param);
    if (ScanModeSetDlg) {
        in.Stretch = ScanModeSetDlg->CheckBox_StretchDo->Checked();
        in.StretchIncX = ScanModeSetDlg->SpinEdit_ScanIncXStretch->Value();
        in.StretchIncY = ScanModeSetDlg->SpinEdit_ScanIncYStretch->Value();
        in.Manual = ScanModeSetDlg->CheckBox_Manual->Checked();
        in.ManualIncX = ScanModeSetDlg->SpinEdit_ScanIncX->Value();
        in.ManualIncY = ScanModeSetDlg->SpinEdit_ScanIncY->Value();
    }
    return in;
}

void CalcProcAreaScan(TKYRProcData& area)
{
    CalcAreaScan(area, GatherAreaScanInputs(area));
}
