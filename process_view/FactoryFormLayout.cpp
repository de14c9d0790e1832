// The processing view's program layouts: a cross-section, TEM-sample or
// Rad & Idu program stores only its position, length, depth, viewing angle
// and direction and one record per process step; the areas are computed from
// them here, in processing order, each locked and with its whole record.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/GasGuns.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunCtrl.h"

namespace factoryformprogramlayout
{

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// A rectangle of the record frame: X from Left to Left + Width, Y from
// Top - Height to Top (micrometres, Y up).
struct Box {
    double Left = 0;
    double Width = 0;
    double Top = 0;
    double Height = 0;
};

void place(TProcParam& p, const Box& b)
{
    p.Left = b.Left;
    p.Width = b.Width;
    p.Top = b.Top;
    p.Height = b.Height;
}

// The face of the section runs along Y for directions 0 and 2.
bool alongY(uint8_t direc)
{
    return direc == 0 || direc == 2;
}

// Cuts along X are scanned toward the face: up for direction 1, down for 3.
void scanTowardFace(TProcParam& p, uint8_t direc)
{
    if (direc == 1)
        p.ScanDirec = 2;
    else if (direc == 3)
        p.ScanDirec = 0;
}

// A Gaussian rough cut steps as its step record says.
void takeRoughStepping(TProcParam& p, const TRoughParam& s)
{
    p.ScanMethod = s.ScanMethod;
    p.FinishType = s.FinishType;
    p.StepCount = s.StepCount;
    p.SliceFeed = s.SliceFeed;
    p.SpreadAngle = s.SpreadAngle;
}

// One of the two small areas at the ends of the section (i = 1 from the
// reference point, 2 from the far end): s long along the face, h across it,
// d beyond the ends (negative: inside them).
Box endBox(int i, bool along, double x0, double y0, const TProgramData& g, double s, double h, double d)
{
    const double l = g.Size;
    if (along)
        return Box { x0 - h / 2, h, i == 1 ? y0 + d + s / 2 : g.YPos - l / 2 - d + s / 2, s };
    return Box { i == 1 ? x0 - d - s / 2 : g.XPos + l / 2 + d - s / 2, s, y0 + h / 2, h };
}

TGasGunCtrl* etchList()
{
    return gasguns::Etch();
}

TGasGunCtrl* depoList()
{
    return gasguns::Depo();
}

// Value over the processing rate; -1 (no usable rate) without the list.
double perRate(const TGasGunCtrl* list, const QString& gas, const QString& key, double value)
{
    return list ? list->CalcPerRate(gas, key, value) : -1.0;
}

double withRate(const TGasGunCtrl* list, const QString& gas, const QString& key, double value)
{
    return list ? list->CalcWithRate(gas, key, value) : -1.0;
}

// The completion every etching area shares: beam and scan from the step,
// the program's material, the gas assist and the dose of the area's depth,
// and the step's drift correction.
template <class Step>
void completeEtch(TProcParam& p, const Step& s, const TProgramData& program)
{
    p.Dwell = s.Dwell;
    p.ScanCondName = s.ScanCondName;
    p.ScanMode = s.ScanMode;
    p.OverlapRatio = s.OverlapRatio;
    p.OverlapRatioY = s.OverlapRatio;
    p.Material = program.Material;
    p.GaeOnOff = s.GaeOn;
    p.GaeGas = s.GaeGas;
    p.DoseSelect = false;
    p.Dose = perRate(etchList(), s.GaeOn ? s.GaeGas : QString(), p.Material, p.Depth);
    p.DriftOnOff = s.DriftOnOff;
    p.DriftInt = s.DriftInt;
}

// The radius (um) at which a Gaussian beam of the size b (um, full width at
// half maximum) falls to the fraction f of its peak. A fraction outside
// (0, 1) names no point of the profile and gives no offset.
double beamRadius(double b, double f)
{
    if (!(f > 0.0 && f < 1.0))
        return 0.0;
    return b * std::sqrt(-std::log(f) / (4.0 * std::log(2.0)));
}

// The beam size (um) of an ion condition; 0 when the condition is unknown.
double beamSizeUm(const QString& condition)
{
    const TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const TScanData* d = fib ? fib->GetConditionByName(condition) : nullptr;
    return d ? d->GetBeamSize() / 1000.0 : 0.0;
}

// The cut of width w beside a face at the reference point, for one side of
// a TEM lamella (side 0 left or top of it, side 1 right or bottom), leaving
// the wall v; also the cut's finish line.
Box lamellaCut(uint8_t direc, int side, double x0, double y0, double l, double e, double v, double w, double m)
{
    if (alongY(direc))
        return side == 0 ? Box { x0 - v - w - m, w, y0 + e, l + 2 * e } : Box { x0 + v + m, w, y0 + e, l + 2 * e };
    return side == 0 ? Box { x0 - e, l + 2 * e, y0 + v + w + m, w } : Box { x0 - e, l + 2 * e, y0 - v - m, w };
}

uint8_t lamellaFinishLine(uint8_t direc, int side)
{
    if (alongY(direc))
        return side == 0 ? 2 : 0;
    return side == 0 ? 3 : 1;
}

} // namespace factoryformprogramlayout

double TFactoryForm::CalcDoseForTime(int index, double seconds)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    CalcProcAreaScan(area);
    const TAreaTimeInputs in = AreaTimeInputs(area);
    const double dwell = area.Param.Dwell;
    const double r = areatime::DoseRate(area, in, ProcArea->ImageScale(), dwell);
    const double d = areatime::AddDwell(dwell);
    const double ny = areatime::ScanPointsY(area);
    const double frame = (areatime::ScanPointsX(area) + areatime::AddDummyCount(in, dwell)) * ny * d
        + ny * 0.03125 * (in.AddBWait + in.AddSWait + 4);
    return Round(areatime::SafeDiv(seconds * 1000.0 * 1000.0, frame)) * r;
}

int TFactoryForm::addProgramArea(const TProcParam& record, bool fixedShape, uint8_t dragHandle)
{
    // A laid-out area is to be processed, whatever its template says.
    TProcParam p = record;
    p.Enable = true;
    TKYRProcData* area = ProcArea->KYRProc()->Add();
    area->SetLocked(true);
    area->FixedShape = fixedShape;
    area->DragHandle = dragHandle;
    area->FromProgram = true;
    area->VectorLoaded = false;
    const int index = ProcArea->KYRProc()->Count() - 1;
    ProcArea->SetProcParam(index, p);
    CalcAreaScanCount(index);
    return index;
}

void TFactoryForm::BuildProgramAreas(QObject*)
{
    ProcArea->ProgramLayout = true;
    ProcArea->ProgramPosX = FProgramData->XPos;
    ProcArea->ProgramPosY = FProgramData->YPos;
    ProcArea->ProgramSize = FProgramData->Size;
    LayoutProgramAreas();
}

void TFactoryForm::LayoutProgramAreas()
{
    using namespace factoryformprogramlayout;
    const TProgramData& g = *FProgramData;
    // A direction the program editors never offer names no face: nothing
    // is laid out, not even the marker, and the operator is told which.
    if (g.Direc > 3) {
        MessageDlg(QStringLiteral("Invalid Program Direction : ") + QString::number(g.Direc), TMsgDlgType::mtError,
            mbOK);
        return;
    }
    ProcArea->SetMarkerMode(g.Direc);
    ProcArea->SetMarkerX(g.XPos);
    ProcArea->SetMarkerY(g.YPos);
    ProcArea->SetMarkerLength(g.Size);
    ProcArea->SetMarkerShown(true);
    FSectionAreaWidth = FSectionAreaHeight = 0.0;

    {
        const bool tem = g.ProgType == progtype::Tem;
        const bool radIdu = g.ProgType == progtype::RadIdu;
        const bool along = alongY(g.Direc);
        const double l = g.Size;
        const double depthOf = g.Depth;
        const double x0 = along ? g.XPos : g.XPos - l / 2.0;
        const double y0 = along ? g.YPos + l / 2.0 : g.YPos;
        const bool useSearchProc = FormMSEMImage && FormMSEMImage->Param.UseSearchProc;

        // Each step adds its areas in edit mode and counts them at its end.
        const auto step = [this](const auto& addAreas) {
            SetProcEditMode(true);
            addAreas();
            UpdateProcCount(false);
        };
        const auto sliceStrip = [&](double w, double e) {
            switch (g.Direc) {
            case 0: return Box { x0 - w, w, y0 + e, l + 2 * e };
            case 1: return Box { x0 - e, l + 2 * e, y0 + w, w };
            case 2: return Box { x0, w, y0 + e, l + 2 * e };
            default: return Box { x0 - e, l + 2 * e, y0, w };
            }
        };

        if (g.LineMarkOn)
            step([&] {
                const TLineMarkParam& s = g.LineMark;
                TProcParam p = TFactoryForm::KindTemplate(pkEtch);
                p.UseDriftReference = true;
                p.ReferenceMode = 1;
                p.ConfirmPosiEnabled = s.ConfirmPosiEnabled;
                p.ConfirmPosiScanSpeed = s.ConfirmPosiScanSpeed;
                if (along)
                    place(p, Box { x0 + s.Offset, 0.0, s.PosLeftTop ? y0 + s.Distance + s.Width : y0 - l - s.Distance,
                                 s.Width });
                else
                    place(p, Box { s.PosLeftTop ? x0 - s.Distance - s.Width : x0 + l + s.Distance, s.Width,
                                 y0 + s.Offset, 0.0 });
                p.Kind = pkEtch;
                p.Dwell = 100.0;
                p.ScanCondName = s.ScanCondName;
                p.ScanMode = 0;
                p.OverlapRatio = p.OverlapRatioY = 0.0;
                p.Material = g.Material;
                p.ScanMethod = 0;
                p.GaeOnOff = false;
                p.GaeGas.clear();
                p.DoseSelect = false;
                p.FrameTimeCtrl = false;
                p.MinFrameTime = 0.0;
                p.DriftOnOff = false;
                p.DriftInt = 0;
                p.ProcTime = 0.0;
                p.ProcTimeSelect = false;
                p.Depth = 1.0;
                p.Dose = perRate(etchList(), QString(), p.Material, 1.0);
                const int index = addProgramArea(p, true, 0);
                // The mark is milled for a time: its dose follows from the
                // scan of the area just placed.
                p.Enable = true;
                p.ProcTime = s.ProcTime;
                p.ProcTimeSelect = true;
                p.Dose = CalcDoseForTime(index, s.ProcTime);
                p.Depth = withRate(etchList(), QString(), p.Material, p.Dose);
                ProcArea->SetProcParam(index, p);
                CalcAreaScanCount(index);
            });

        if (g.MarkOn)
            step([&] {
                const TMarkParam& s = g.Mark;
                for (int i = 1; i <= 2; ++i) {
                    TProcParam p = TFactoryForm::KindTemplate(pkEtch);
                    place(p, endBox(i, along, x0, y0, g, s.Size, s.Height, s.Distance));
                    p.Kind = pkEtch;
                    p.Depth = s.Depth;
                    completeEtch(p, s, g);
                    addProgramArea(p, true, 0);
                }
            });

        if (g.DepoOn)
            step([&] {
                const TDepoParam& s = g.Depo;
                TProcParam p = TFactoryForm::KindTemplate(pkDepo);
                const double e = s.Widen;
                if (radIdu) {
                    Box b = sliceStrip(g.Slice.Width, g.Slice.Widen);
                    place(p, Box { b.Left - e, b.Width + 2 * e, b.Top + e, b.Height + 2 * e });
                } else if (along) {
                    place(p, Box { x0 - s.Width / 2, s.Width, y0 + e, l + 2 * e });
                } else {
                    place(p, Box { x0 - e, l + 2 * e, y0 + s.Width / 2, s.Width });
                }
                p.Kind = pkDepo;
                p.DoseSelect = false;
                p.SheetRSelect = false;
                p.Dwell = s.Dwell;
                p.ScanCondName = s.ScanCondName;
                p.ScanMode = s.ScanMode;
                p.OverlapRatio = p.OverlapRatioY = s.OverlapRatio;
                p.DepoGas = s.DepoGas;
                p.Depth = s.Thickness;
                p.Dose = perRate(depoList(), s.DepoGas, p.Setting, p.Depth);
                p.DriftOnOff = s.DriftOnOff;
                p.DriftInt = s.DriftInt;
                p.SemRefGetEnabled = (tem || radIdu) && useSearchProc;
                addProgramArea(p, false, 0);
            });

        // The Gaussian offsets of the finish cut (a) and of the rough cut's
        // margin (tail), from the beam of the rough cut.
        double a = 0.0;
        double tail = 0.0;
        if (g.RoughOn && g.CrossType == 1) {
            const double b = beamSizeUm(g.Rough.ScanCondName);
            a = g.PeakThresh <= 100.0 ? beamRadius(b, g.PeakThresh / 100.0)
                                      : -beamRadius(b, (200.0 - g.PeakThresh) / 100.0);
            tail = beamRadius(b, g.TailThresh / 100.0);
        }
        const double margin = g.CrossType == 1 ? tail : g.Rough.Mergin;

        if (g.RoughOn && !tem)
            step([&] {
                const TRoughParam& s = g.Rough;
                TProcParam p = TFactoryForm::KindTemplate(pkSlope);
                p.BeamType = 0;
                const double e = s.Widen;
                const double h = depthOf / std::tan(radians(90.0 - g.Angle));
                switch (g.Direc) {
                case 0: place(p, Box { x0 + margin, h, y0 + e, l + 2 * e }); break;
                case 1: place(p, Box { x0 - e, l + 2 * e, y0 - margin, h }); break;
                case 2: place(p, Box { x0 - h - margin, h, y0 + e, l + 2 * e }); break;
                default: place(p, Box { x0 - e, l + 2 * e, y0 + h + margin, h }); break;
                }
                scanTowardFace(p, g.Direc);
                FSectionAreaWidth = p.Width;
                FSectionAreaHeight = p.Height + margin;
                p.Kind = pkSlope;
                p.FinishLine = g.Direc;
                if (g.CrossType == 1) {
                    takeRoughStepping(p, s);
                    p.ThickMonit = s.ThickMonit;
                    p.ProcEndRatio = s.ProcEndRatio;
                    p.UsePer = s.UsePer;
                }
                p.Depth = depthOf * s.DepthFact / 100.0;
                completeEtch(p, s, g);
                addProgramArea(p, false, 0);
            });

        if (g.RoughOn && tem)
            step([&] {
                const TRoughParam& s = g.Rough;
                const double e = s.Widen;
                for (int side = 0; side <= 1; ++side) {
                    const bool slope = s.SlopeCube && g.CrossType == 1;
                    TProcParam p = TFactoryForm::KindTemplate(slope ? pkSlope : pkEtch);
                    p.Kind = slope ? pkSlope : pkEtch;
                    p.BeamType = 0;
                    double& kept = side == 0 ? FProgSizeA : FProgSizeB;
                    const double size = kept > 0.0 ? kept : l + 2 * e;
                    place(p, lamellaCut(g.Direc, side, x0, y0, l, e, g.Leave, size, margin));
                    kept = size;
                    p.FinishLine = lamellaFinishLine(g.Direc, side);
                    scanTowardFace(p, p.FinishLine);
                    if (side == 1)
                        p.SemPosSetEnabled = g.DepoOn && useSearchProc;
                    if (g.CrossType == 1) {
                        takeRoughStepping(p, s);
                    } else {
                        p.ScanMethod = 0;
                    }
                    p.Depth = depthOf * s.DepthFact / 100.0;
                    completeEtch(p, s, g);
                    const uint8_t handle = static_cast<uint8_t>((along ? 5 : 7) + side);
                    addProgramArea(p, false, handle);
                }
            });

        // A finish cut of a cross section, Rad & Idu or TEM lamella side:
        // with Gaussian offsets a slope between the two beam radii, else
        // an etch of the step's width.
        const auto finishRecord = [&](const TFinishParam& s, double& w) {
            const bool gaussian = g.CrossType == 1;
            w = gaussian ? tail - a : s.Width;
            TProcParam p = TFactoryForm::KindTemplate(gaussian ? pkSlope : pkEtch);
            if (gaussian) {
                p.Kind = pkSlope;
                p.ScanMethod = s.ScanMethod;
                p.StepCount = s.StepCount;
                p.SliceFeed = s.SliceFeed;
                p.FinishType = s.FinishType;
                p.SpreadAngle = 0.0;
            } else {
                p.Kind = pkEtch;
                p.ScanMethod = 0;
            }
            return p;
        };

        if (g.FinishOn && !tem)
            step([&] {
                const TFinishParam& s = g.Finish;
                double w = 0.0;
                TProcParam p = finishRecord(s, w);
                const double e = s.Widen;
                switch (g.Direc) {
                case 0: place(p, Box { x0, w, y0 + e, l + 2 * e }); break;
                case 1: place(p, Box { x0 - e, l + 2 * e, y0, w }); break;
                case 2: place(p, Box { x0 - w, w, y0 + e, l + 2 * e }); break;
                default: place(p, Box { x0 - e, l + 2 * e, y0 + w, w }); break;
                }
                scanTowardFace(p, g.Direc);
                if (g.CrossType == 1)
                    p.FinishLine = g.Direc;
                FSectionAreaWidth = std::max(FSectionAreaWidth, p.Width);
                p.Depth = depthOf * s.DepthFact / 100.0;
                completeEtch(p, s, g);
                p.TiltOffset = radIdu ? -s.TiltAngle : 0.0;
                p.TiltOn = radIdu && s.TiltOnOff;
                p.DriftDownStep = s.TiltDownStep;
                addProgramArea(p, false, 0);
            });

        if (g.FinishOn && tem)
            step([&] {
                const TFinishParam& s = g.Finish;
                for (int side = 0; side <= 1; ++side) {
                    double w = 0.0;
                    TProcParam p = finishRecord(s, w);
                    place(p, lamellaCut(g.Direc, side, x0, y0, l, s.Widen, g.Leave, w, 0.0));
                    p.FinishLine = lamellaFinishLine(g.Direc, side);
                    scanTowardFace(p, p.FinishLine);
                    p.TiltOffset = side == 0 ? -s.TiltAngle : s.TiltAngle;
                    p.TiltOn = s.TiltOnOff;
                    p.DriftDownStep = s.TiltDownStep;
                    p.Depth = depthOf * s.DepthFact / 100.0;
                    completeEtch(p, s, g);
                    addProgramArea(p, false, 0);
                }
            });

        if (tem && g.BottomCutOn)
            step([&] {
                const TBottomCutParam& s = g.BottomCut;
                TProcParam p = TFactoryForm::KindTemplate(pkEtch);
                p.TiltOn = true;
                p.TiltOffset = s.TiltAngle;
                p.DriftDownStep = s.TiltDownStep;
                const double t = radians(s.TiltAngle);
                place(p, Box { x0 - s.Widen, l + 2 * s.Widen,
                             (y0 - g.Leave - std::tan(t) * s.WallHeight) * std::cos(t), s.Width });
                p.Kind = pkEtch;
                p.SpreadAngle = 0.0;
                p.Depth = s.Depth;
                completeEtch(p, s, g);
                addProgramArea(p, false, 0);
            });

        // The second finish and the two extra cuts of a TEM lamella: etches
        // of the step's own width and wall, thickness monitored per side.
        const auto lamellaEtch = [&](bool on, const TFinishParam& s, double leave) {
            if (!tem || !on)
                return;
            step([&] {
                for (int side = 0; side <= 1; ++side) {
                    TProcParam p = TFactoryForm::KindTemplate(pkEtch);
                    place(p, lamellaCut(g.Direc, side, x0, y0, l, s.Widen, leave, s.Width, 0.0));
                    p.FinishLine = lamellaFinishLine(g.Direc, side);
                    scanTowardFace(p, p.FinishLine);
                    p.TiltOffset = side == 0 ? -s.TiltAngle : s.TiltAngle;
                    p.TiltOn = s.TiltOnOff;
                    p.DriftDownStep = s.TiltDownStep;
                    p.ThickMonit = side == 0 ? s.ThickMonit1st : s.ThickMonit2nd;
                    p.ProcEndRatio = side == 0 ? s.ProcEndRatio1st : s.ProcEndRatio2nd;
                    p.UsePer = side == 0 ? s.UsePer1st : s.UsePer2nd;
                    p.Kind = pkEtch;
                    p.ScanMethod = s.ScanMethod;
                    p.StepCount = s.StepCount;
                    p.SliceFeed = s.SliceFeed;
                    p.FinishType = s.FinishType;
                    p.SpreadAngle = 0.0;
                    p.Depth = depthOf * s.DepthFact / 100.0;
                    completeEtch(p, s, g);
                    addProgramArea(p, false, 0);
                }
            });
        };
        lamellaEtch(g.Finish2On, g.Finish2, g.LeaveFinish2);
        lamellaEtch(g.Extra2On, g.Extra2, g.LeaveExtra2);
        lamellaEtch(g.Extra3On, g.Extra3, g.LeaveExtra3);

        if (tem && g.SideCutOn)
            step([&] {
                const TSideCutParam& s = g.SideCut;
                for (int i = 1; i <= 2; ++i) {
                    TProcParam p = TFactoryForm::KindTemplate(pkEtch);
                    place(p, endBox(i, along, x0, y0, g, s.Width, s.Height, -s.Position));
                    p.Kind = pkEtch;
                    p.Depth = s.Depth;
                    completeEtch(p, s, g);
                    p.DriftDownStep = s.TiltDownStep;
                    p.TiltOn = i == 1 && p.DriftOnOff && p.DriftDownStep > 0;
                    p.TiltOffset = 0.0;
                    addProgramArea(p, true, 0);
                }
            });

        if (g.SliceOn)
            step([&] {
                const TSliceParam& s = g.Slice;
                TProcParam p = TFactoryForm::KindTemplate(pkEtch);
                place(p, sliceStrip(s.Width, s.Widen));
                scanTowardFace(p, g.Direc);
                p.FinishLine = g.Direc;
                p.Kind = pkEtch;
                p.ScanMethod = 6;
                p.SliceFeed = s.SliceFeed;
                // The slice step keeps no thickness monitoring of its own.
                p.ThickMonit = false;
                p.ProcEndRatio = 0.0;
                p.UsePer = false;
                p.Depth = depthOf * s.DepthFact / 100.0;
                completeEtch(p, s, g);
                p.MonitorSemOn = true;
                p.SemPosSetEnabled = radIdu && g.DepoOn && useSearchProc;
                p.TiltOffset = -s.TiltAngle;
                p.TiltOn = s.TiltOnOff;
                p.DriftDownStep = s.TiltDownStep;
                addProgramArea(p, false, 0);
            });
    }

    if (g.ProgType == progtype::Cross || g.ProgType == progtype::RadIdu) {
        SPB_Review->setEnabled(true);
        SPB_Review->setToolTip(QStringLiteral("Tilt View (") + FloatToStr(g.Angle) + QStringLiteral(" deg)"));
    }
    UpdateTotalTime();
}

void TFactoryForm::takeRoughCutSizes()
{
    for (int i = 0; i < ProcArea->KYRProc()->Count(); ++i) {
        const TKYRProcData& a = *ProcArea->KYRProc()->GetItem(i);
        switch (a.DragHandle) {
        case 5: FProgSizeA = a.Param.Width; break;
        case 6: FProgSizeB = a.Param.Width; break;
        case 7: FProgSizeA = a.Param.Height; break;
        case 8: FProgSizeB = a.Param.Height; break;
        default: break;
        }
    }
}

void TFactoryForm::RelayoutProgram()
{
    if (!ProcArea->MarkerShown())
        return;
    if (FProgramData->ProgType == progtype::Tem)
        takeRoughCutSizes();
    // What was already done of the laid-out areas stays with them, in order.
    const std::vector<std::pair<uint8_t, double>> kept = lockedProgress();
    ProcArea->MarkerDragging = false;
    ProcArea->DeselectAll();
    FProgramData->XPos = ProcArea->MarkerX();
    FProgramData->YPos = ProcArea->MarkerY();
    FProgramData->Size = ProcArea->MarkerLength();
    // The layout's window moves with the marker: the property window and a
    // later rebuild read it from there.
    ProcArea->ProgramPosX = FProgramData->XPos;
    ProcArea->ProgramPosY = FProgramData->YPos;
    ProcArea->ProgramSize = FProgramData->Size;
    ProcArea->DeleteLocked();
    LayoutProgramAreas();
    restoreLockedProgress(kept);
    ProcArea->CurrentIndex = -1;
}

std::vector<std::pair<uint8_t, double>> TFactoryForm::lockedProgress() const
{
    std::vector<std::pair<uint8_t, double>> kept;
    for (int i = 0; i < ProcArea->KYRProc()->Count(); ++i) {
        const TKYRProcData& a = *ProcArea->KYRProc()->GetItem(i);
        if (a.Locked())
            kept.emplace_back(a.Status(), a.ProgressRatio());
    }
    return kept;
}

void TFactoryForm::restoreLockedProgress(const std::vector<std::pair<uint8_t, double>>& kept)
{
    size_t k = 0;
    for (int i = 0; i < ProcArea->KYRProc()->Count() && k < kept.size(); ++i) {
        TKYRProcData& a = *ProcArea->KYRProc()->GetItem(i);
        if (!a.Locked())
            continue;
        a.SetStatus(kept[k].first);
        a.SetProgressRatio(kept[k].second);
        ++k;
    }
}
