#pragma once
// The computations of the process-data dialog, kept apart from its controls
// so that every rule can be checked on a record alone: depth (thickness,
// sheet resistance) against dose through the gas-gun rate tables, the
// overlap a gas brings for the beam current, the coupling of slice feed and
// scan step, the codes the type radio groups stand for, and the hand-back
// rules of OK (status, processing order, copy to a 3D data group).

#include <cstdint>

#include <QString>

#include "processing/ProcParam.h"

class TGasGunCtrl;
class TKYRProcArea;

// The two rate tables: etching (materials, G.A.E. gases) and deposition.
struct TProcDataRates {
    const TGasGunCtrl* Etch = nullptr;
    const TGasGunCtrl* Depo = nullptr;
};

// The outcome of one derivation: the value stored in the record, and whether
// it is a rate error (a derived value of 0 or less; the value stays stored).
struct TProcDataDerived {
    double Value = 0;
    bool RateError = false;
};

// "Etch Rate Error" for etch, slope and trim, "Depo Rate Error" for deposition.
[[nodiscard]] QString ProcDataRateErrorText(uint8_t kind);

// Dose from depth: etch, slope and trim by the material's rate (of the
// G.A.E. gas when `gaeChecked`); deposition by the setting's thickness rate,
// or its sheet-resistance rate when the record selects sheet resistance.
// Stores `Dose`. A missing rate table counts as a missing rate (-1).
TProcDataDerived ProcDataDoseFromDepth(TProcParam& param, bool gaeChecked, const TProcDataRates& rates);
// Depth (thickness, or `SheetR`) from dose, the other way round. A vector
// area's depth is a scan count: it is kept and returned as it is.
TProcDataDerived ProcDataDepthFromDose(TProcParam& param, bool gaeChecked, const TProcDataRates& rates);
// The dependent value, in the direction the record's `DoseSelect` gives.
TProcDataDerived ProcDataDeriveDependent(TProcParam& param, bool gaeChecked, const TProcDataRates& rates);

// The overlap a gas (or deposition setting) brings for a probe current in
// pA: the ratio for currents above 6000.0 pA when the current exceeds it,
// else the ratio up to 6000.0. Below 100 % the area scans with overlap
// (mode 1, Y = X); otherwise it scans normally with both overlaps 0. Only
// rectangle areas take it: returns false (record untouched) for the others.
bool ProcDataApplyGasOverlap(TProcParam& param, double probeCurrentPA, double ratioUpTo6000, double ratioAbove6000);

// Slice feed (nm) and scan step over the slicing length.
struct TProcDataFeedStep {
    double Feed = 0;
    double Step = 0;
};
inline constexpr double kProcDataStepMax = 1000.0;
inline constexpr double kProcDataFeedMax = 1000.0;
// The slicing length in um: the width for a finish line at the left (0) or
// right (2), the height otherwise.
[[nodiscard]] double ProcDataSliceLength(uint8_t finishLine, double width, double height);
// A feed typed: the step follows (length x 1000 / feed); a step beyond its
// maximum is held at the maximum and the feed derived again from it. A feed
// of 0 or less changes nothing.
[[nodiscard]] TProcDataFeedStep ProcDataStepFromFeed(double length, double feed, double step);
// A step typed: the feed follows, held at its maximum the same way.
[[nodiscard]] TProcDataFeedStep ProcDataFeedFromStep(double length, double feed, double step);

// The scan direction a finish line gives: 2 (top to bottom) for the top, 0 otherwise.
[[nodiscard]] constexpr uint8_t ProcDataScanDirecOf(int finishLine) { return finishLine == 1 ? 2 : 0; }

// The deposition types "Normal (Raster Scan)", "Narrowing Cut", "Wideing Cut"
// (by index) as `SlopeDepo`, `FinishType`, `ScanMethod`.
struct TProcDataDepoType {
    bool SlopeDepo = false;
    uint8_t FinishType = 0;
    uint8_t ScanMethod = 0;
};
[[nodiscard]] TProcDataDepoType ProcDataDepoTypeOf(int index);
// The slope types "Slicing Cut", "S.S. Cut", "Narrowing Cut", "Widening Cut"
// (by index; no selection: narrowing) into `FinishType` and `ScanMethod`.
void ProcDataApplySlopeType(TProcParam& param, int index);
// The etch type's radio index of a `ScanMethod` ("Normal (Raster Scan)",
// "Slicing Cut", "S.S. Cut", "Beam Size Slice"); an unknown method shows
// as normal and is reset to 0 (3 stays as it is).
[[nodiscard]] int ProcDataEtchTypeIndex(uint8_t& scanMethod);

// The etch type chosen (by index): `ScanMethod` 0, 1, 2 or 6; "Beam Size
// Slice" also gives Y the X overlap. True when the slice overlap is editable.
bool ProcDataApplyEtchType(TProcParam& param, int index);

// The array page's values as stored: a negative pitch is 0, a count of 0 is 1.
[[nodiscard]] constexpr double ProcDataArrayPitchOf(double value) { return value < 0 ? 0.0 : value; }
[[nodiscard]] constexpr int32_t ProcDataArrayNumOf(int32_t value) { return value == 0 ? 1 : value; }
// The bitmap reductions "1" to "64" by index as `BitmapShrink` (-1 to -64;
// -1 for an index outside the list), and the index that shows a value (0
// for a value not in the list).
[[nodiscard]] int32_t ProcDataShrinkOf(int index);
[[nodiscard]] int ProcDataShrinkIndex(int32_t shrink);
// The vector scan options the advanced properties confirm, copied into a record.
void ProcDataSetVectorScanParams(TProcParam& param, const TProcParam& source);

// The status OK leaves: a Finished area is enabled again.
[[nodiscard]] constexpr uint8_t ProcDataStatusAfterOK(uint8_t status)
{
    return status == procstatus::Finished ? procstatus::Enable : status;
}
// Hands a record and a status to the area at `index` (Apply, OK and Cancel
// hand the working copy or the record of the showing's start this way); the
// status is set after the record, which would otherwise derive it from its
// enable flag. False, and nothing changed, for an index out of range.
bool ProcDataHandToArea(TKYRProcArea& editor, int index, const TProcParam& param, uint8_t status);
// Moves the area at `index` to processing number `number` (1-based) with its
// pattern, leaving the others in their order; the moved area becomes the
// current one. Returns the area's new index (the old one when the number is
// out of range or the same).
int ProcDataMoveToNumber(TKYRProcArea& editor, int index, int number);
// Copies the record of the area at `index` to every other area of its 3D data
// group, each keeping its own slice bitmap and taking this area's position.
// Returns how many areas took it (0 for an area of no group).
int ProcDataCopyToGroup(TKYRProcArea& editor, int index);
