// The processing view's areas as scans: their counts and times, the scan
// mask of a bitmap area, and the start of an area's or a step's scan on the
// view's scan control with the waits of the ion beam's scan settings.
#include <algorithm>
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/ScanModeSetDlg.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "screens/ProcBitmap.h"

namespace factoryformscan
{

// Null without a screen manager, so callers test the result: the time inputs then keep their
// defaults, and the scan starts return without starting anything.
TScanCtrl* ionCtrl()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

// BeamType 1 selects the electron beam's control and every other value the ion beam's. If the
// electron beam has no control the ion beam's stands in, so null comes back only when there is no
// screen manager or no ion control either.
TScanCtrl* beamCtrl(const TProcParam& p)
{
    if (!ScreenManager)
        return nullptr;
    TScanCtrl* c = p.BeamType == 1 ? ScreenManager->GetEbScanCtrl() : ScreenManager->GetFibScanCtrl();
    return c ? c : ScreenManager->GetFibScanCtrl();
}

// An ion condition is looked up by name first, then through the index found for that name. Without
// a control or a matching condition the result is 1.0, so the time calculation still gets a
// nonzero current.
double probeCurrent(const TProcParam& p)
{
    // The electron beam's current is its condition's row of the SEM optics.
    if (p.BeamType == 1)
        return TKYRPropertyDlg_ProcessData::SemProbeCurrent(p.ScanCondName);
    const TScanCtrl* c = beamCtrl(p);
    if (!c)
        return 1.0;
    const TScanData* d = c->GetConditionByName(p.ScanCondName);
    if (!d)
        d = c->GetCondition(c->GetConditionIndexByName(p.ScanCondName));
    return d ? d->GetProbeCurrent() : 1.0;
}

bool acbDown()
{
    return MainAcbOn();
}

// The B, S and F waits, dummy points and dwell count of a raster, in the
// accumulating (dwell 1 us and more) or the fast mode.
struct RasterWaits {
    int32_t B = 0;
    int32_t S = 0;
    int32_t F = 0;
    int32_t Dummy = 0;
    // In the accumulating mode D is a count within the range coded in Range, and the two belong
    // together. In the fast mode D stands alone and Range stays 0.
    int32_t D = 0;
    int32_t Range = 0;
};

// The two controls have different parts: with line blanking on, the B and S waits start from those
// of ion, while beam supplies the defaults and the dummy points. frameWaitOf may be null, and then
// no area's own frame wait is considered.
RasterWaits rasterWaits(const TScanCtrl& ion, const TScanCtrl& beam, bool accumulate, double dwell,
    const TKYRProcData* frameWaitOf)
{
    RasterWaits w;
    const TScanModeSetDlg* dlg = ScanModeSetDlg;
    // A checked line blanking replaces both B and S, computed from the dialog's value and the ion
    // control's waits, even for an area of the electron beam.
    if (dlg && dlg->CkBox_LineBlanking->Checked()) {
        areatime::LineBlankingToWaits(dlg->NumEdit_LineBlanking->DoubleValue(),
            accumulate ? ion.GetAddBWait() : ion.GetFpBWait(), accumulate ? ion.AddSWait : ion.FpSWait, w.B, w.S);
    } else {
        w.B = accumulate ? beam.GetAddBWait() : beam.GetFpBWait();
        w.S = accumulate ? beam.AddSWait : beam.FpSWait;
    }
    // Order of precedence for the F wait: the area's own frame wait, then the dialog's frame
    // blanking, then the beam's default for the mode in use.
    if (frameWaitOf && frameWaitOf->FrameWaitOn)
        w.F = areatime::FrameBlankingToWait(frameWaitOf->FrameWait);
    else if (dlg && dlg->CkBox_FrameBlanking->Checked())
        w.F = areatime::FrameBlankingToWait(dlg->NumEdit_FrameBlanking->DoubleValue());
    else
        w.F = accumulate ? beam.AddFWait : beam.FpFWait;
    w.Dummy = accumulate ? beam.GetAddDummyCount(dwell) : beam.GetFpDummyCount(dwell);
    if (accumulate)
        (void)TScanCtrl::DwellToScanCode(dwell, w.Range, w.D);
    else
        (void)TScanCtrl::TimeToCount22(dwell, w.D);
    return w;
}

// The range code isn't written here because the control takes it as an argument: whoever starts an
// accumulating or bitmap scan must also pass waits.Range to the start call.
void applyWaits(TAxScanForm& c, const RasterWaits& w)
{
    c.AddScanB_wait = w.B;
    c.AddScanS_wait = w.S;
    c.AddScanF_wait = w.F;
    c.AddScanDummyt = w.Dummy;
    c.AddScanD_wait = w.D;
}

// The start of an area's scan: its size in image pixels and its DAC start,
// the scan geometry refreshed; with the scan-mode dialog's stretch the start
// counts from the DAC centre at pixel 400.
struct AreaStart {
    // Both borders belong to the area, hence the added one: Left 10 and Right 19 make a width of
    // 10 pixels.
    int32_t PixelWidth = 0;
    int32_t PixelHeight = 0;
    int32_t X0 = 0;
    int32_t Y0 = 0;
    bool Stretched = false;
};

// CalcProcAreaScan changes the area and has to run before ScanLeft and ScanTop are read. Callers
// likewise read ScanPitchX and ScanPitchY only after this call.
AreaStart areaStart(TKYRProcData& area)
{
    AreaStart s;
    s.PixelWidth = area.Right - area.Left + 1;
    s.PixelHeight = area.Bottom - area.Top + 1;
    CalcProcAreaScan(area);
    s.X0 = area.ScanLeft;
    s.Y0 = area.ScanTop;
    s.Stretched = ScanModeSetDlg && ScanModeSetDlg->CheckBox_StretchDo->Checked();
    if (s.Stretched) {
        // Pixel 400 lands on the DAC centre and each pixel away from it counts one scan pitch.
        // With centre 2048, Left 300 and pitch 4 the start is 2048 - 100 * 4 = 1648; Left 500
        // gives 2448.
        s.X0 = (ScreenManager ? ScreenManager->DacCentreX : 2048) - (400 - area.Left) * area.ScanPitchX;
        s.Y0 = (ScreenManager ? ScreenManager->DacCentreY : 2048) - (400 - area.Top) * area.ScanPitchY;
    }
    return s;
}

// The start is given without drift, which has its own DX and DY fields. The scan itself starts at
// the sum of the two.
QString debugLine(int x0, int y0, int w, int h, int dx, int dy, int ix, int iy)
{
    return Format(QStringLiteral("L %d;T %d;W %d;H %d;DX %d;DY %d;IX %d;IY %d;"), { x0, y0, w, h, dx, dy, ix, iy });
}

} // namespace factoryformscan

// Collects the waits, DAC steps and dialog settings afresh on each call, so a changed setting
// counts from the next calculation on. The waits are the ion control's for either beam; only the
// probe current follows the area's beam type. Values whose source is absent keep the defaults of
// TAreaTimeInputs.
TAreaTimeInputs TFactoryForm::AreaTimeInputs(const TKYRProcData& area) const
{
    TAreaTimeInputs in;
    if (const TScanCtrl* ion = factoryformscan::ionCtrl()) {
        in.AddSWait = ion->AddSWait;
        in.AddFWait = ion->AddFWait;
        in.FpSWait = ion->FpSWait;
        in.FpFWait = ion->FpFWait;
        in.AddBWait = ion->GetAddBWait();
        in.FpBWait = ion->GetFpBWait();
        in.AddDummyTime = ion->AddDummyTime;
    }
    if (ScreenManager) {
        in.DacPerPixelX = ScreenManager->DacStepX;
        in.DacPerPixelY = ScreenManager->DacStepY;
    }
    in.ProbeCurrent = factoryformscan::probeCurrent(area.Param);
    in.DispPitch = ProcArea->ImageScale();
    in.MonitorImageTime = MonitorImageTime();
    if (ScanModeSetDlg) {
        in.SectionMode = ScanModeSetDlg->CkBox_SectionMode->Checked();
        in.SectionHeight = ScanModeSetDlg->SpinEdit_SectionHeight->Value();
    }
    return in;
}

namespace factoryformscan
{

// Tells of an S.S. cut whose whole dose needs a dwell beyond the board.
void reportDwellOver(TFactoryForm& view, bool over)
{
    if (!over)
        return;
    // Start mode 2 gets no message box, only the abort code, which is set in the other modes too.
    if (view.FStartMode != 2)
        MessageDlg(QStringLiteral("Dwell Time Range Over Error"), TMsgDlgType::mtError, mbOK);
    view.FAbortCode = 5;
}

} // namespace factoryformscan

// The scan geometry is refreshed before counting. CalcTotalTime relies on this call to bring an
// area's EstimatedTime up to date.
void TFactoryForm::CalcAreaScanCount(int index)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    CalcProcAreaScan(area);
    bool over = false;
    areatime::AreaScanCount(area, AreaTimeInputs(area), &over);
    factoryformscan::reportDwellOver(*this, over);
}

// Unlike CalcAreaScanCount this doesn't call CalcProcAreaScan first. A dwell beyond the range is
// reported in the same way, and the time is still returned.
double TFactoryForm::CalcAreaTime(int index, int32_t scans, bool compute)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    bool over = false;
    const double time = areatime::AreaTime(area, scans, compute, AreaTimeInputs(area), &over);
    factoryformscan::reportDwellOver(*this, over);
    return time;
}

// Zero without the imaging form. Without an electron beam control the calculation goes on with a
// dwell of 0.0.
double TFactoryForm::MonitorImageTime() const
{
    if (!FormMSEMImage)
        return 0.0;
    const TSliceImagingParam& r = FormMSEMImage->Param;
    const TScanCtrl* sem = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    return areatime::MonitorImageTime(
        r.ScanDensity, r.UseFrameAccum, sem ? sem->GetSpeedDwell(r.ScanSpeed) : 0.0, r.FrameAccumCount);
}

int32_t TFactoryForm::CalcStepCount(int index) const
{
    return areatime::StepCount(*ProcArea->KYRProc()->GetItem(index));
}

// Each area is recounted, but only those with status Enable or Aborted add to the sum. An S.S. cut
// with too long a dwell is therefore reported even if its area isn't added.
double TFactoryForm::CalcTotalTime()
{
    double total = 0.0;
    for (int i = 0; i < ProcArea->KYRProc()->Count(); ++i) {
        CalcAreaScanCount(i);
        const TKYRProcData& a = *ProcArea->KYRProc()->GetItem(i);
        if (a.Status() == procstatus::Enable || a.Status() == procstatus::Aborted)
            total += a.EstimatedTime;
    }
    return total;
}

void TFactoryForm::UpdateTotalTime()
{
    // While processing runs the label counts the run down itself.
    if (SPB_Start->Down())
        return;
    Label_TotalTime->setCaption(QStringLiteral(" T: ") + FormatProcTime(CalcTotalTime()));
}

void TFactoryForm::Label_TotalTimeClick(QObject*)
{
    UpdateTotalTime();
}

// SaveBmpScanMask writes to this path and startBitmapScan hands the same path to the control, so
// both must get it from here. The name is the same for all areas, so the file has to be written
// anew before each bitmap scan.
QString TFactoryForm::BmpScanDataFile()
{
    return MapWindowsPath((KyrSysInfo ? KyrSysInfo->GetDataPath() : QString()) + QStringLiteral("\\BmpScanData.bmp"));
}

// The null test guards only the debug count; a null mask still goes to WriteScanMask, whose result
// decides whether startBitmapScan goes on.
bool TFactoryForm::SaveBmpScanMask(int index)
{
    const QImage mask = areatime::ScanMask(*ProcArea->KYRProc()->GetItem(index));
    if (GetDebugMode() == 3 && !mask.isNull())
        KYRStatusBar_Factory->Panels()[2].Text
            = QStringLiteral("BitCount :") + QString::number(areatime::MaskBitCount(mask));
    return areatime::WriteScanMask(mask, BmpScanDataFile());
}

void TFactoryForm::AddScanDebugText(const QString& text)
{
    if (ScanModeSetDlg)
        ScanModeSetDlg->AddScanDebugText(text);
}

// Refreshes geometry and counts, then takes one of several ways: pattern scan for bitmap and
// vector areas, the method 3 scan, line accumulation, or a plain raster in the accumulating or
// fast mode. Each way sets its waits on the control before its start call, since the start calls
// don't carry them.
void TFactoryForm::MakeAreaScanData(int index)
{
    using namespace factoryformscan;
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    const TProcParam p = area.Param;
    const AreaStart start = areaStart(area);
    const int32_t pw = start.PixelWidth;
    const int32_t ph = start.PixelHeight;
    const int32_t incX = area.ScanPitchX;
    const int32_t incY = area.ScanPitchY;
    int32_t w = pw;
    int32_t h = ph;
    int32_t x0 = start.X0;
    int32_t y0 = start.Y0;
    // Only an unstretched rectangle in scan mode 1 gets its own number of raster points. In the
    // other cases the size in pixels serves as the number of points. pw and ph keep the pixel size
    // for the image position.
    if (!start.Stretched && p.ScanMode == 1 && area.AreaStyle == procstyle::Rectangle) {
        w = areatime::ScanPointsX(area);
        h = areatime::ScanPointsY(area);
    }
    // Set ahead of the early returns, so the view's counts match this area even when no scan is
    // started below.
    ScanTarget = area.TotalCount();
    ScanCount = area.DoneCount();

    // With a nonzero GetGenesis only bitmap areas are started, through startPatternScan; the scan
    // control isn't requested here.
    if (GetGenesis() != 0) {
        if (area.AreaStyle == procstyle::Bitmap)
            (void)startPatternScan(index, 0, 0, ScanCount, ScanTarget);
        return;
    }

    TScanCtrl* ion = ionCtrl();
    TScanCtrl* beam = beamCtrl(p);
    TAxScanForm* c = ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr;
    if (!ion || !beam || !c)
        return;
    const int32_t dx = GetDriftDacX();
    const int32_t dy = GetDriftDacY();

    if (area.AreaStyle == procstyle::Bitmap || area.AreaStyle == procstyle::Vector) {
        (void)startPatternScan(index, 0, 0, ScanCount, ScanTarget);
        return;
    }
    // This method has its own dwell conversion and sets only the D and F waits, leaving B, S and
    // the dummy points on the control as they were. A running ACB is stopped and not started
    // again.
    if (p.ScanMethod == 3) {
        if (acbDown())
            c->StopAcb();
        (void)TScanCtrl::TimeToCount47(p.Dwell, c->AddScanD_wait);
        c->AddScanF_wait = ion->AddFWait;
        ScreenManager->SetTimeSharingScanOfForm(this, w, h, p.Dwell);
        c->StartMethod3Scan(x0 + dx, y0 + dy, w, h, ScanCount, ScanTarget, incX, incY, 0, 0);
        return;
    }
    int32_t ystep = incY;
    // Scans from the last line back to the first. With y0 1000, incY 4 and h 100 the start is 1000
    // + 400 - 1 = 1399 and the step -4, so the lines run from 1399 to 1003, within the area's span
    // of 1000 to 1399.
    if (p.ScanDirec == 2) {
        y0 = y0 + incY * h - 1;
        ystep = -incY;
    }
    // ACB is stopped and started again so that it works with this area's position and size.
    if (acbDown()) {
        c->StopAcb();
        c->StartAcb(area.Left, area.Top, w, h);
    }
    const bool accumulate = p.Dwell >= 1.0;
    // The engineer's line accumulation on the process-data dialog's etch page:
    // each line of a plain etch is scanned c times at a c-th of the dwell.
    const TKYRPropertyDlg_ProcessData* dataDlg = KYRPropertyDlg_ProcessData;
    // Zero means no line accumulation; otherwise the count is held between 1 and 50. The mode has
    // already been chosen from the full dwell: 10 us with a count of 5 gives five passes of 2 us
    // each, in the accumulating mode.
    const int lineAccum = accumulate && p.Kind == pkEtch && p.ScanMethod == 0 && dataDlg
            && dataDlg->CheckBox_LineAccum->Checked()
        ? std::clamp(dataDlg->SpinEdit_LineAccum->Value(), 1, 50)
        : 0;
    const double dwellUsed = lineAccum > 0 ? p.Dwell / lineAccum : p.Dwell;
    const RasterWaits waits = rasterWaits(*ion, *beam, accumulate, dwellUsed, &area);
    applyWaits(*c, waits);
    int32_t extra = 0;
    // Extra points lengthen each line, the number depending on the dwell. The accumulating mode
    // tests the dwell decoded from the range and count actually set, which rounding may have moved
    // from the requested one, and adds points only below 2.0. The fast mode picks one of two
    // settings at 0.45.
    if (accumulate)
        extra = TScanCtrl::ScanCodeToDwell(waits.Range, waits.D) < 2.0 ? ion->ExtraDot1000 : 0;
    else
        extra = p.Dwell < 0.45 ? ion->ExtraDot0375 : ion->ExtraDot0500;
    const int32_t wx = w + extra;
    // Time sharing is told the lengthened line and the full dwell, even when line accumulation
    // splits that dwell over several passes.
    ScreenManager->SetTimeSharingScanOfForm(this, wx, h, p.Dwell);
    if (lineAccum > 0) {
        c->StartLineAccumScan(-1, x0 + dx, y0 + dy, wx, h, ScanCount, ScanTarget, incX, ystep, waits.Range, 0, 0, 0, 0,
            area.Left, area.Top, pw, ph, lineAccum);
        return;
    }
    AddScanDebugText(debugLine(x0, y0, wx, h, dx, dy, incX, ystep));
    // Position and size come twice: first in DAC units and raster points, with drift and extra
    // points, and at the end in image pixels without either. Only the accumulating start takes the
    // range code.
    if (accumulate)
        c->StartAddScan(-1, x0 + dx, y0 + dy, wx, h, ScanCount, ScanTarget, incX, ystep, waits.Range, 0, 0, 0, 0,
            area.Left, area.Top, pw, ph);
    else
        c->StartFastScan(-1, x0 + dx, y0 + dy, wx, h, ScanCount, ScanTarget, incX, ystep, 0, 0, 0, 0, area.Left,
            area.Top, pw, ph);
}

// ---------------------------------------------------------------- stepped areas

namespace factoryformscan
{

// Without a screen manager the scale keeps the defaults of TDacScale.
areatime::TDacScale viewDacScale()
{
    areatime::TDacScale s;
    if (ScreenManager) {
        s.Origin = ScreenManager->DacSizeMiddle;
        s.StepX = ScreenManager->DacStepX;
        s.StepY = ScreenManager->DacStepY;
    }
    return s;
}

// The first call of a stepped area: its targets from the area and the step
// it stopped in.
void firstStep(TFactoryForm& view, const TKYRProcData& area, int32_t& stepIndex, int32_t n, bool quadratic)
{
    view.ScanTarget = area.TotalCount();
    view.ScanCount = area.DoneCount();
    view.StepTotal = n;
    // stepIndex stays as it was passed, which is 0 on a first call; the callers then raise it to
    // 1.
    if (view.ScanTarget <= 0)
        return;
    const double done = double(view.ScanCount) / view.ScanTarget;
    // Resumes in the step that the finished share falls into. With 25 of 100 scans done and 8
    // steps, the linear case gives 0.25 * 8 = 2, so step 3; the quadratic case gives 0.5 * 8 = 4,
    // so step 5. A finished area gives n + 1, which the callers clamp to n.
    stepIndex = static_cast<int32_t>(std::trunc((quadratic ? std::sqrt(done) : done) * n)) + 1;
}

} // namespace factoryformscan

areatime::TStepRect TFactoryForm::CalcGrowRect(int index, int32_t k, int32_t n, double spreadDeg) const
{
    return areatime::GrowRect(*ProcArea->KYRProc()->GetItem(index), k, n, spreadDeg, factoryformscan::viewDacScale());
}

areatime::TStepRect TFactoryForm::CalcSliceRect(int index, int32_t k, int32_t n, double spreadDeg) const
{
    return areatime::SliceRect(*ProcArea->KYRProc()->GetItem(index), k, n, spreadDeg, factoryformscan::viewDacScale());
}

// Scans one step's rectangle from the view's ScanCount up to target. CalcProcAreaScan must have
// run, as the pitches are read from the area. The waits come from the ion control and the dialog,
// without the area's own frame wait. False means that no control was available and nothing was
// started.
bool TFactoryForm::startStepRaster(const TKYRProcData& area, const areatime::TStepRect& r, double dwell, int32_t target)
{
    using namespace factoryformscan;
    TScanCtrl* ion = ionCtrl();
    TAxScanForm* c = ScreenManager && ion ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr;
    if (!c)
        return false;
    const bool accumulate = dwell >= 1.0;
    const RasterWaits waits = rasterWaits(*ion, *ion, accumulate, dwell, nullptr);
    applyWaits(*c, waits);
    int32_t y0 = r.Y0;
    int32_t ystep = area.ScanPitchY;
    // The raster is turned round only in the accumulating mode; a fast step runs from the first
    // line down whatever ScanDirec says.
    if (accumulate && area.Param.ScanDirec == 2) {
        y0 = y0 + area.ScanPitchY * r.NY - 1;
        ystep = -area.ScanPitchY;
    }
    const int32_t dx = GetDriftDacX();
    const int32_t dy = GetDriftDacY();
    ScreenManager->SetTimeSharingScanOfForm(this, r.NX, r.NY, dwell);
    AddScanDebugText(debugLine(r.X0, y0, r.NX, r.NY, dx, dy, area.ScanPitchX, ystep));
    if (accumulate)
        c->StartAddScan(-1, r.X0 + dx, y0 + dy, r.NX, r.NY, ScanCount, target, area.ScanPitchX, ystep, waits.Range,
            0, 0, 0, 0, r.Left, r.Top, r.Width, r.Height);
    else
        c->StartFastScan(-1, r.X0 + dx, y0 + dy, r.NX, r.NY, ScanCount, target, area.ScanPitchX, ystep, 0, 0, 0, 0,
            r.Left, r.Top, r.Width, r.Height);
    return true;
}

bool TFactoryForm::MainAcbDown()
{
    return factoryformscan::acbDown();
}

// Starts a bitmap area, or a copy of it moved by offX and offY, which are in DAC units. The mask
// file must be written before StartBitmapScan, which receives its path. On failure it returns
// false, and a mask that can't be written also sets abort code 3.
bool TFactoryForm::startBitmapScan(int index, int32_t offX, int32_t offY, int32_t done, int32_t target)
{
    using namespace factoryformscan;
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    const TProcParam p = area.Param;
    const AreaStart start = areaStart(area);
    const int32_t pw = start.PixelWidth;
    const int32_t ph = start.PixelHeight;
    const int32_t incX = area.ScanPitchX;
    const int32_t incY = area.ScanPitchY;
    const int32_t x0 = start.X0 + offX;
    const int32_t y0 = start.Y0 + offY;
    TScanCtrl* ion = ionCtrl();
    TScanCtrl* beam = beamCtrl(p);
    TAxScanForm* c = ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr;
    if (!ion || !beam || !c)
        return false;
    const int32_t dx = GetDriftDacX();
    const int32_t dy = GetDriftDacY();
    // Rounds the width up to a multiple of 32 points: 100 gives (99 / 32 + 1) * 32 = 128, while
    // 128 stays 128 because of the subtracted one.
    const int32_t w32 = ((pw - 1) / 32 + 1) * 32;
    if (acbDown()) {
        c->StopAcb();
        c->StartAcb(area.Left, area.Top, w32, ph);
    }
    area.SetPatternReady(false);
    ProcArea->update();
    if (!SaveBmpScanMask(index)) {
        if (FStartMode != 2)
            MessageDlg(QStringLiteral("Proccessing STOP!! Can not Make Bitmap Data."), TMsgDlgType::mtError, mbOK);
        FAbortCode = 3;
        return false;
    }
    // A bitmap takes the accumulating waits whatever its dwell. Dummy points are switched off, and
    // BitmapDwell replaces the range and count that rasterWaits worked out, so it has to come
    // after that call and before applyWaits.
    RasterWaits waits = rasterWaits(*ion, *beam, true, p.Dwell, &area);
    waits.Dummy = 0;
    (void)areatime::BitmapDwell(p.Dwell, waits.Range, waits.D);
    applyWaits(*c, waits);
    ScreenManager->SetTimeSharingScanOfForm(this, w32, ph, p.Dwell);
    AddScanDebugText(debugLine(x0, y0, w32, ph, dx, dy, incX, incY));
    // The image position of a copy moves with it.
    const int32_t imageLeft = area.Left + (incX > 0 ? offX / incX : 0);
    const int32_t imageTop = area.Top + (incY > 0 ? offY / incY : 0);
    c->StartBitmapScan(x0 + dx, y0 + dy, w32, ph, done, target, incX, incY, waits.Range, 0, 0, 0, 0, imageLeft,
        imageTop, w32, ph, BmpScanDataFile());
    return true;
}

// A stepIndex of 0 marks the first call, which takes over the area's counts and sets the step to
// begin or resume with. Each call then starts one step up to StepTarget. Method 1 gives the slices
// growing scan targets, method 2 growing dwells, and the others use growing rectangles.
void TFactoryForm::MakeSlopeScanData(int32_t& stepIndex, int index)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    const TProcParam& p = area.Param;
    CalcProcAreaScan(area);
    if (stepIndex == 0) {
        // Methods above 2 are done in a single step.
        const int32_t n = p.ScanMethod <= 2 ? CalcStepCount(index) : 1;
        // Method 1 resumes by the square root because its targets follow a triangular sum, which
        // grows roughly with the square of the step.
        factoryformscan::firstStep(*this, area, stepIndex, n, p.ScanMethod == 1);
    }
    // Covers a StepTotal of 0, which would divide by zero below, and a resumed index of n + 1.
    const int32_t n = std::max(1, StepTotal);
    const int32_t k = std::clamp(stepIndex, 1, n);
    areatime::TStepRect r;
    double dwell = p.Dwell;
    if (p.ScanMethod == 1) {
        r = CalcSliceRect(index, k, n, p.SpreadAngle);
        // The target is cumulative: the share of the whole that belongs to slices 1 to k, cut to a
        // whole number, plus one.
        StepTarget = static_cast<int32_t>(
                         std::trunc(double(areatime::TriangularSum(k)) * ScanTarget / areatime::TriangularSum(n)))
            + 1;
    } else if (p.ScanMethod == 2) {
        r = CalcSliceRect(index, k, n, p.SpreadAngle);
        StepTarget = k;
        const TAreaTimeInputs in = AreaTimeInputs(area);
        // The dose divided by the dose rate gives the dwell for the whole dose, of which slice k
        // gets k / n. With four slices that is a quarter, a half, three quarters and all of it.
        dwell = areatime::SafeDiv(p.Dose, areatime::DoseRate(area, in, in.DispPitch, 1.0)) * k / n;
    } else {
        r = CalcGrowRect(index, k, n, p.SpreadAngle);
        // Spreads the scans evenly over the steps: with 200 scans and 10 steps, step 3 ends at 60.
        StepTarget = static_cast<int32_t>(std::nearbyint(double(k) * ScanTarget / n));
    }
    // Rounding or a resumed count can leave the target at or below what is already done. Raising
    // it leaves each step at least one scan.
    if (StepTarget <= ScanCount)
        StepTarget = ScanCount + 1;
    if (GetGenesis() != 0)
        return;
    // Method 0 starts ACB again on the step's rectangle; the other methods run with it stopped.
    if (factoryformscan::acbDown() && ScreenManager) {
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(this)) {
            c->StopAcb();
            if (p.ScanMethod == 0)
                c->StartAcb(r.Left, r.Top, r.Width, r.Height);
        }
    }
    (void)startStepRaster(area, r, dwell, StepTarget);
}

void TFactoryForm::MakeStepScanData(int32_t& stepIndex, int index)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    const TProcParam& p = area.Param;
    CalcProcAreaScan(area);
    if (stepIndex == 0) {
        factoryformscan::firstStep(*this, area, stepIndex, CalcStepCount(index), false);
        // Only a fresh start drops the armed thickness stop, so a resumed area keeps it.
        // Monitoring data is cleared for the first area alone, and later areas add to what is
        // there.
        if (ScanCount == 0) {
            if (FCurAreaIndex <= 0 && FormThicknessAnalizer)
                (void)FormThicknessAnalizer->ClearMonitoringData();
            FThicknessStopArmed = false;
        }
    }
    const int32_t n = std::max(1, StepTotal);
    const int32_t k = std::clamp(stepIndex, 1, n);
    // The thickness stop follows the view's thickness control as well as the area's own monitoring.
    const bool thicknessOn = p.ThickMonit || CheckBoxThicknessCtrl->Checked();
    if (thicknessOn && FThicknessStopArmed) {
        // The step after the shortened slice ends the area: ScanTarget falls to ScanCount, so no
        // scans remain, and nothing is started.
        if (k >= FThicknessStopStep) {
            FThicknessStopArmed = false;
            ScanTarget = ScanCount;
            return;
        }
        // The shortened last slice is still to come.
        if (FormThicknessAnalizer)
            FormThicknessAnalizer->ProcessEnd = true;
    }
    const areatime::TStepRect r = CalcSliceRect(index, k, n, p.SpreadAngle);
    double dwell = p.Dwell;
    if (p.ScanMethod == 2) {
        StepTarget = k;
        const TAreaTimeInputs in = AreaTimeInputs(area);
        // Each slice gets one scan with the dwell for the whole dose, without the k / n share used
        // for a slope.
        dwell = areatime::SafeDiv(p.Dose, areatime::DoseRate(area, in, in.DispPitch, 1.0));
    } else {
        StepTarget = static_cast<int32_t>(std::nearbyint(double(k) / n * ScanTarget));
    }
    if (StepTarget <= ScanCount)
        StepTarget = ScanCount + 1;
    // Set before the return below, so the slice display also advances when no scan control is
    // used.
    Label_SliceCount->setCaption(Format(QStringLiteral("%3d/%3d"), { k, n }));
    if (GetGenesis() != 0)
        return;
    if (factoryformscan::acbDown() && ScreenManager)
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(this))
            c->StopAcb();
    // thicknessSlice may shift the start, so it works on a copy. The feed below is taken from r,
    // the full slice.
    areatime::TStepRect start = r;
    // Only slices in the accumulating mode are checked. On false, thicknessSlice has already
    // lowered ScanTarget to ScanCount, which ends the area.
    if (thicknessOn && dwell >= 1.0 && !thicknessSlice(area, k, start))
        return;
    if (startStepRaster(area, start, dwell, StepTarget) && dwell >= 1.0 && FormMSEMImage) {
        // The feed of this slice in pixels of the processing image, for the
        // slice imaging's focus and Y-position links. It adds up until the
        // slice imaging applies it: an image that skips its corrections
        // (auto focus by interval) leaves the feed for the next one.
        const bool alongX = p.FinishLine == 0 || p.FinishLine == 2;
        double feed = alongX ? r.Width : r.Height;
        // Method 6 advances by one scan pitch per slice instead of the slice's size. The division
        // turns DAC units into pixels: a pitch of 2 at 4 DAC units per pixel feeds 0.5.
        if (p.ScanMethod == 6) {
            const areatime::TDacScale dac = factoryformscan::viewDacScale();
            feed = alongX ? areatime::SafeDiv(area.ScanPitchX, dac.StepX) : areatime::SafeDiv(area.ScanPitchY, dac.StepY);
        }
        FormMSEMImage->SliceFeed += feed;
    }
}

// Decides from the forecast of remaining slices whether slice k is scanned in full, scanned
// shifted as the last one, or left out. Returns false only when it is left out.
bool TFactoryForm::thicknessSlice(const TKYRProcData& area, int32_t k, areatime::TStepRect& r)
{
    TFormThicknessAnalizer* monitor = FormThicknessAnalizer;
    const double f = monitor ? monitor->ForecastSliceCount : thickness::kNoForecast;
    if (monitor && monitor->ProcessEnd && std::fabs(f) <= 1.0) {
        // The last slice: only the forecast fraction of it, on the side of the finish line.
        monitor->ProcessEnd = false;
        // The stop belongs to the following step: once armed, MakeStepScanData ends the area when
        // it reaches k + 1.
        FThicknessStopStep = k + 1;
        const auto cut = [f](int32_t points, int32_t step) {
            return static_cast<int32_t>(std::nearbyint((1.0 - f) * points * step));
        };
        switch (area.Param.FinishLine) {
        case 0:
            r.X0 += cut(r.NX, area.ScanPitchX);
            break;
        case 1:
            r.Y0 += cut(r.NY, area.ScanPitchY);
            break;
        case 2:
            r.X0 -= cut(r.NX, area.ScanPitchX);
            break;
        default:
            r.Y0 -= cut(r.NY, area.ScanPitchY);
            break;
        }
        FThicknessStopArmed = true;
        return true;
    }
    FThicknessStopArmed = false;
    // At most one slice is forecast but ProcessEnd isn't set, so the area ends here without
    // scanning this slice.
    if (std::fabs(f) <= 1.0) {
        ScanTarget = ScanCount;
        return false;
    }
    return true;
}

void TFactoryForm::MakeSectionScanData(int32_t& stepIndex, int index)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    const TProcParam& p = area.Param;
    CalcProcAreaScan(area);
    const bool alongX = p.FinishLine == 0 || p.FinishLine == 2;
    if (stepIndex == 0)
        factoryformscan::firstStep(
            *this, area, stepIndex, alongX ? area.Right - area.Left + 1 : area.Bottom - area.Top + 1, false);
    const int32_t n = std::max(1, StepTotal);
    const int32_t k = std::clamp(stepIndex, 1, n);
    const int32_t h = ScanModeSetDlg ? ScanModeSetDlg->SpinEdit_SectionHeight->Value() : 5;
    const areatime::TDacScale dac = factoryformscan::viewDacScale();
    areatime::TStepRect r;
    r.Left = area.Left;
    r.Width = area.Right - area.Left + 1;
    if (p.FinishLine == 1) {
        // The window begins at the bottom line and climbs: with Bottom 200 its top is 200, 199,
        // 198 and so on.
        r.Top = area.Bottom - (k - 1);
        r.Height = h;
    } else if (p.FinishLine == 3) {
        r.Top = area.Top + (k - 1) - h;
        r.Height = h;
    } else {
        r.Top = area.Top;
        r.Height = area.Bottom - area.Top + 1;
    }
    r.NX = r.Width;
    r.NY = r.Height;
    // Pixel 0 lies on the DAC origin. With origin 2048 and 4 units per pixel, Left 10 starts at
    // 2088.
    r.X0 = dac.Origin + dac.StepX * r.Left;
    r.Y0 = dac.Origin + dac.StepY * r.Top;
    StepTarget = static_cast<int32_t>(std::nearbyint(double(k) * ScanTarget / n));
    if (GetGenesis() != 0)
        return;
    if (factoryformscan::acbDown() && ScreenManager) {
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(this)) {
            c->StopAcb();
            c->StartAcb(area.Left, r.Top, r.Width, r.Height);
        }
    }
    (void)startStepRaster(area, r, p.Dwell, StepTarget);
}

// Does nothing while processing runs, so the areas keep their scale during a run.
void TFactoryForm::FollowImageScale()
{
    if (SPB_Start->Down())
        return;
    const TImageInfo* info = ImageInfo();
    const double pitch = info ? info->GetDispPitch() : 0.0;
    // Written as a negated comparison so that a NaN is turned away along with zero and negative
    // pitches. An unchanged pitch returns as well and spares the rebuild.
    if (!(pitch > 0.0) || pitch == ProcArea->ImageScale())
        return;
    // The new scale must be in place first, because the geometry, the groups and the dialog are
    // refreshed after it.
    ProcArea->SetImageScale(pitch);
    UpdateAreaDisplay();
    RebuildAreaGroups();
    UpdateAreaParameters();
}

void TFactoryForm::UpdateAreaDisplay()
{
    // Geometry comes before drawing, otherwise the areas would be drawn from their old positions.
    ProcArea->RecalcAllGeometry();
    ProcArea->DrawAllAreas();
}

void TFactoryForm::UpdateAreaParameters()
{
    RefreshAreaDialog();
}
