// The computations of the process-data dialog.
#include "processing/ProcDataCalc.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "processing/KYRProcArea.h"
#include "transfer/gas/GasGunCtrl.h"

// Applies the dialog's rules to plain values and to TProcParam records, and at the end writes
// finished records back into the area list. The rate functions share one pattern: pick a table by
// Kind, compute, store the result in the record even when it is bad, and report it through
// procdatacalc::derived. The feed and step functions both go through derivePartner with the roles
// swapped. The type and shrink functions map radio or list indexes to stored codes and need their
// pairs kept in step. The last three functions work on the live areas of a TKYRProcArea and check
// the index before touching an item.
QString ProcDataRateErrorText(uint8_t kind)
{
    return kind == pkDepo ? QStringLiteral("Depo Rate Error") : QStringLiteral("Etch Rate Error");
}

namespace procdatacalc
{
// The gas whose rates an etch, slope or trim area uses: the G.A.E. gas when
// the page's box is set, else none (the plain material rate).
QString etchGasOf(const TProcParam& param, bool gaeChecked)
{
    return gaeChecked ? param.GaeGas : QString();
}

TProcDataDerived derived(double value)
{
    // The negated test also flags NaN, which `value <= 0` would let through; the -1 of a missing
    // table comes out as an error too.
    return { value, !(value > 0) };
}
} // namespace procdatacalc

TProcDataDerived ProcDataDoseFromDepth(TProcParam& param, bool gaeChecked, const TProcDataRates& rates)
{
    // Stays -1 when the needed table is null, so the result is flagged as a rate error.
    double dose = -1.0;
    if (param.Kind == pkDepo) {
        if (rates.Depo)
            dose = param.SheetRSelect ? rates.Depo->CalcRateOver(param.DepoGas, param.Setting, param.SheetR)
                                      : rates.Depo->CalcPerRate(param.DepoGas, param.Setting, param.Depth);
    } else if (rates.Etch) {
        dose = rates.Etch->CalcPerRate(procdatacalc::etchGasOf(param, gaeChecked), param.Material, param.Depth);
    }
    // Overwrites the old dose even on failure, so callers must look at RateError before relying on
    // Dose.
    param.Dose = dose;
    return procdatacalc::derived(dose);
}

TProcDataDerived ProcDataDepthFromDose(TProcParam& param, bool gaeChecked, const TProcDataRates& rates)
{
    // A vector area counts passes instead of a depth: no rate applies.
    if (param.Style == procstyle::Vector && (param.Kind == pkEtch || param.Kind == pkDepo))
        return { param.Depth, false };
    double result = -1.0;
    if (param.Kind == pkDepo) {
        // The conditional below selects the field itself, so either SheetR or Depth is written and
        // the other keeps its value.
        if (rates.Depo)
            result = param.SheetRSelect ? rates.Depo->CalcRateOver(param.DepoGas, param.Setting, param.Dose)
                                        : rates.Depo->CalcWithRate(param.DepoGas, param.Setting, param.Dose);
        (param.SheetRSelect ? param.SheetR : param.Depth) = result;
    } else {
        if (rates.Etch)
            result = rates.Etch->CalcWithRate(procdatacalc::etchGasOf(param, gaeChecked), param.Material, param.Dose);
        param.Depth = result;
    }
    return procdatacalc::derived(result);
}

TProcDataDerived ProcDataDeriveDependent(TProcParam& param, bool gaeChecked, const TProcDataRates& rates)
{
    return param.DoseSelect ? ProcDataDepthFromDose(param, gaeChecked, rates)
                            : ProcDataDoseFromDepth(param, gaeChecked, rates);
}

bool ProcDataApplyGasOverlap(TProcParam& param, double probeCurrentPA, double ratioUpTo6000, double ratioAbove6000)
{
    if (param.Style != procstyle::Rectangle)
        return false;
    // Exactly 6000 pA still takes the lower range. With ratios 100 and 50, 7000 pA gives mode 1
    // and 50 on both axes, while 6000 pA gives mode 0 and zeros.
    const double ratio = probeCurrentPA > 6000.0 ? ratioAbove6000 : ratioUpTo6000;
    if (ratio < 100.0) {
        param.ScanMode = 1;
        param.OverlapRatio = ratio;
        param.OverlapRatioY = ratio;
    } else {
        param.ScanMode = 0;
        param.OverlapRatio = 0;
        param.OverlapRatioY = 0;
    }
    return true;
}

double ProcDataSliceLength(uint8_t finishLine, double width, double height)
{
    return finishLine == 0 || finishLine == 2 ? width : height;
}

namespace procdatacalc
{
// One of feed and step typed: the other is length x 1000 / typed; past its
// bound it is held there and the typed value derived once again from it
// (the size bound of 1000 um keeps that value within its own bound).
// Returns { typed, derived }; a typed value of 0 or less derives nothing.
std::pair<double, double> derivePartner(double length, double typed, double partner, double partnerMax, double typedMax)
{
    // Keeps zero out of the division below, and NaN as well; the partner goes back unchanged.
    if (!(typed > 0))
        return { typed, partner };
    partner = length * 1000.0 / typed;
    // Length 10 um and a typed feed of 5 give a step of 2000; it is held at 1000 and the feed
    // becomes 10 x 1000 / 1000 = 10.
    if (partner > partnerMax) {
        partner = partnerMax;
        typed = std::min(length * 1000.0 / partner, typedMax);
    }
    return { typed, partner };
}
} // namespace procdatacalc

TProcDataFeedStep ProcDataStepFromFeed(double length, double feed, double step)
{
    const auto [f, s] = procdatacalc::derivePartner(length, feed, step, kProcDataStepMax, kProcDataFeedMax);
    return { f, s };
}

TProcDataFeedStep ProcDataFeedFromStep(double length, double feed, double step)
{
    // Step is the typed value here, so arguments, bounds and the returned pair are all in swapped
    // order; the next line restores Feed, Step.
    const auto [s, f] = procdatacalc::derivePartner(length, step, feed, kProcDataFeedMax, kProcDataStepMax);
    return { f, s };
}

TProcDataDepoType ProcDataDepoTypeOf(int index)
{
    switch (index) {
    case 1:
        return { true, 1, 0 };
    case 2:
        return { true, 0, 0 };
    default:
        return { false, 0, 0 };
    }
}

void ProcDataApplySlopeType(TProcParam& param, int index)
{
    switch (index) {
    case 0:
        param.FinishType = 1;
        param.ScanMethod = 1;
        break;
    case 1:
        param.FinishType = 1;
        param.ScanMethod = 2;
        break;
    case 3:
        param.FinishType = 0;
        param.ScanMethod = 0;
        break;
    default: // "Narrowing Cut", and no selection
        param.FinishType = 1;
        param.ScanMethod = 0;
        break;
    }
}

int ProcDataEtchTypeIndex(uint8_t& scanMethod)
{
    switch (scanMethod) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 6:
        return 3;
    // Shares index 0 with the default but returns before the reset, so merely showing a record
    // does not lose its 3. Applying index 0 through ProcDataApplyEtchType does store 0.
    case 3:
        return 0;
    default:
        scanMethod = 0;
        return 0;
    }
}

bool ProcDataApplyEtchType(TProcParam& param, int index)
{
    // Inverse of the switch in ProcDataEtchTypeIndex; a change to one needs the same change in the
    // other.
    static constexpr uint8_t kMethods[4] = { 0, 1, 2, 6 };
    if (index < 0 || index > 3)
        return false;
    param.ScanMethod = kMethods[index];
    // False here means only that the overlap is not editable; ScanMethod has already been stored.
    if (index != 3)
        return false;
    param.OverlapRatioY = param.OverlapRatio;
    return true;
}

namespace procdatacalc
{
// The length 7 is repeated as the bound in both lookups below and must change with the table.
constexpr int32_t kShrinks[7] = { -1, -2, -4, -8, -16, -32, -64 };
} // namespace procdatacalc

int32_t ProcDataShrinkOf(int index)
{
    return index >= 0 && index < 7 ? procdatacalc::kShrinks[index] : -1;
}

int ProcDataShrinkIndex(int32_t shrink)
{
    for (int i = 0; i < 7; ++i)
        if (procdatacalc::kShrinks[i] == shrink)
            return i;
    // An unlisted value does not survive a round trip: -3 shows as index 0, which ProcDataShrinkOf
    // turns into -1.
    return 0;
}

void ProcDataSetVectorScanParams(TProcParam& param, const TProcParam& source)
{
    param.PvecScanType = source.PvecScanType;
    param.PvecInterlaceNum = source.PvecInterlaceNum;
    param.PvecInterlaceOpposite = source.PvecInterlaceOpposite;
    param.PvecBlankOn = source.PvecBlankOn;
    param.PvecBlankDistance = source.PvecBlankDistance;
}

bool ProcDataHandToArea(TKYRProcArea& editor, int index, const TProcParam& param, uint8_t status)
{
    if (index < 0 || index >= editor.KYRProc()->Count())
        return false;
    editor.SetProcParam(index, param);
    editor.KYRProc()->GetItem(index)->SetStatus(status);
    return true;
}

int ProcDataMoveToNumber(TKYRProcArea& editor, int index, int number)
{
    TKYRProc* proc = editor.KYRProc();
    const int target = number - 1;
    // Number 1 is index 0. An unchanged position also leaves here, without a move, a redraw or a
    // change of CurrentIndex.
    if (index < 0 || index >= proc->Count() || number <= 0 || target >= proc->Count() || target == index)
        return index;
    proc->Move(index, target);
    editor.CurrentIndex = target;
    editor.DrawAllAreas();
    return target;
}

int ProcDataCopyToGroup(TKYRProcArea& editor, int index)
{
    TKYRProc* proc = editor.KYRProc();
    if (index < 0 || index >= proc->Count())
        return 0;
    const TKYRProcData* source = proc->GetItem(index);
    // Without this test, areas sharing a GroupId of 0 would count as one group and overwrite each
    // other.
    if (source->GroupId <= 0)
        return 0;
    const TProcParam record = source->Param;
    int copied = 0;
    for (int i = 0; i < proc->Count(); ++i) {
        TKYRProcData* other = proc->GetItem(i);
        if (i == index || other->GroupId != source->GroupId)
            continue;
        TProcParam copy = record;
        // The whole record is replaced, so the target's own bitmap must be put back before
        // SetProcParam.
        copy.BitmapFile = other->Param.BitmapFile;
        editor.SetProcParam(i, copy);
        other->SetLeftUm(record.Left);
        other->SetTopUm(record.Top);
        ++copied;
    }
    return copied;
}
