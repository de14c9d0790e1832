// The J-type SEM column's electron-optical geometry: its four beam aligners,
// the beam shift that aligner 4 carries, the scan field-size and
// magnification coefficients, the scan-rotation offset, the upper and lower
// scan deflection stages and the beam mode. The link does the arithmetic
// itself and writes the DACs; the values it keeps are its own, the SEM
// constants are shared by every link of the process.
#include "foundation/link/KyrCom.h"

#include <cmath>
#include <numbers>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/RegisterArithmetic.h"

namespace {

// SEM constant table items.
constexpr int32_t kItemAl1ShiftXU = 2;  // shift upper, tilt upper, shift lower, tilt lower
// The four coefficients of an aligner axis lie in consecutive items, and the code reaches the last
// three as base + 1 to base + 3. For aligner 1 X that is items 2 to 5, followed by the shift and
// tilt settings in 6 and 7, so these numbers can't be moved singly.
constexpr int32_t kItemAl1ShiftX = 6, kItemAl1TiltX = 7;
constexpr int32_t kItemAl1ShiftYU = 8;
constexpr int32_t kItemAl1ShiftY = 12, kItemAl1TiltY = 13;
constexpr int32_t kItemAl4ShiftXU = 14;
constexpr int32_t kItemAl4ShiftX = 18, kItemAl4TiltX = 19;
constexpr int32_t kItemAl4ShiftYU = 20;
constexpr int32_t kItemAl4ShiftY = 24, kItemAl4TiltY = 25;
// These two items are results, not settings: UpdateSemBeamShiftTerms computes them and the aligner
// 4 writers add them to the shift.
constexpr int32_t kItemShiftTermX = 26, kItemShiftTermY = 27;
constexpr int32_t kItemFieldSizeXX = 28, kItemFieldSizeXY = 29, kItemFieldSizeYX = 30, kItemFieldSizeYY = 31;
constexpr int32_t kItemBeamShiftX = 32, kItemBeamShiftY = 33;
constexpr int32_t kItemStageSelection = 34;
constexpr int32_t kItemMagX = 42, kItemMagY = 43;
constexpr int32_t kItemMagRatioX = 44, kItemMagRatioY = 45;
constexpr int32_t kItemVax = 46, kItemVay = 47, kItemVbx = 48, kItemVby = 49;
constexpr int32_t kItemCax = 50, kItemCay = 51, kItemCbx = 52, kItemCby = 53;
constexpr int32_t kItemScanRotOffset = 54;

// Analog outputs.
constexpr int32_t kAl1UpperX = 0xA06, kAl1UpperY = 0xA07, kAl1LowerX = 0xA08, kAl1LowerY = 0xA09;
constexpr int32_t kAl3UpperX = 0xA0C, kAl3UpperY = 0xA0D, kAl3LowerX = 0xA0E, kAl3LowerY = 0xA0F;
constexpr int32_t kAl2X = 0xA10, kAl2Y = 0xA11;
constexpr int32_t kAl4UpperX = 0xA13, kAl4UpperY = 0xA14, kAl4LowerX = 0xA15, kAl4LowerY = 0xA16;
// Each address is the first of a pair; the stage writers also use the one after it, so 0xA29
// brings 0xA2A with it.
constexpr int32_t kDefUpperX = 0xA29, kDefUpperY = 0xA2B, kDefLowerX = 0xA2D, kDefLowerY = 0xA2F;

constexpr int32_t kSemPortBeamMode = 0xA01;
constexpr int32_t kBeamModeBit1 = 0x01, kBeamModeBit2 = 0x02;

// Half of the 65536 codes of a 16-bit output, the level an aligner output takes when its shift and
// tilt shares are both zero.
constexpr double kCentre16 = 32768.0;
// The smallest magnification coefficient that may divide.
constexpr double kMinMagCoefficient = 0.01;


// Holds value between -bound and +bound.
double Limit(double value, double bound) { return TKyrCom::ClampValue(value, -bound, bound); }

// One coefficient-weighted share of an aligner output, K x v percent of the
// share's full swing and never beyond it.
double Share(double k, double v, double swing) { return Limit(k * v / 100.0 * swing, swing); }

}  // namespace

// ---------------------------------------------------------------- aligner 1

void TKyrCom::SetSemAlign1ShiftX(double value)
{
    // The setting is a percentage held to -100 to 100, kept on the link and also saved in the
    // constant table. Both X outputs are rewritten because upper and lower each mix shift and
    // tilt. The member has to be set before the write, since the writer takes the setting from
    // there.
    semAl1ShiftX_ = Limit(value, 100.0);
    SetSemConst(kItemAl1ShiftX, semAl1ShiftX_);
    WriteSemAlign1XOutputs();
}

void TKyrCom::SetSemAlign1TiltX(double value)
{
    semAl1TiltX_ = Limit(value, 100.0);
    SetSemConst(kItemAl1TiltX, semAl1TiltX_);
    WriteSemAlign1XOutputs();
}

void TKyrCom::SetSemAlign1ShiftY(double value)
{
    semAl1ShiftY_ = Limit(value, 100.0);
    SetSemConst(kItemAl1ShiftY, semAl1ShiftY_);
    WriteSemAlign1YOutputs();
}

void TKyrCom::SetSemAlign1TiltY(double value)
{
    semAl1TiltY_ = Limit(value, 100.0);
    SetSemConst(kItemAl1TiltY, semAl1TiltY_);
    WriteSemAlign1YOutputs();
}

void TKyrCom::SetSemAlign1ShiftXUK(double value)
{
    // Unlike the setting, a coefficient has no member here. WriteSemAlign1XOutputs fetches it from
    // the table, so it must be stored before the outputs are written.
    SetSemConst(kItemAl1ShiftXU, Limit(value, 2.0));
    WriteSemAlign1XOutputs();
}

void TKyrCom::SetSemAlign1TiltXUK(double value)
{
    SetSemConst(kItemAl1ShiftXU + 1, Limit(value, 2.0));
    WriteSemAlign1XOutputs();
}

void TKyrCom::SetSemAlign1ShiftXLK(double value)
{
    SetSemConst(kItemAl1ShiftXU + 2, Limit(value, 2.0));
    WriteSemAlign1XOutputs();
}

void TKyrCom::SetSemAlign1TiltXLK(double value)
{
    SetSemConst(kItemAl1ShiftXU + 3, Limit(value, 2.0));
    WriteSemAlign1XOutputs();
}

void TKyrCom::SetSemAlign1ShiftYUK(double value)
{
    SetSemConst(kItemAl1ShiftYU, Limit(value, 2.0));
    WriteSemAlign1YOutputs();
}

void TKyrCom::SetSemAlign1TiltYUK(double value)
{
    SetSemConst(kItemAl1ShiftYU + 1, Limit(value, 2.0));
    WriteSemAlign1YOutputs();
}

void TKyrCom::SetSemAlign1ShiftYLK(double value)
{
    SetSemConst(kItemAl1ShiftYU + 2, Limit(value, 2.0));
    WriteSemAlign1YOutputs();
}

void TKyrCom::SetSemAlign1TiltYLK(double value)
{
    SetSemConst(kItemAl1ShiftYU + 3, Limit(value, 2.0));
    WriteSemAlign1YOutputs();
}

// Read from the shared table, so the answer includes a coefficient that another link of the
// process stored there.
double TKyrCom::GetSemAlign1ShiftXUK() { return GetSemConst(kItemAl1ShiftXU); }
double TKyrCom::GetSemAlign1TiltXUK() { return GetSemConst(kItemAl1ShiftXU + 1); }
double TKyrCom::GetSemAlign1ShiftXLK() { return GetSemConst(kItemAl1ShiftXU + 2); }
double TKyrCom::GetSemAlign1TiltXLK() { return GetSemConst(kItemAl1ShiftXU + 3); }
double TKyrCom::GetSemAlign1ShiftYUK() { return GetSemConst(kItemAl1ShiftYU); }
double TKyrCom::GetSemAlign1TiltYUK() { return GetSemConst(kItemAl1ShiftYU + 1); }
double TKyrCom::GetSemAlign1ShiftYLK() { return GetSemConst(kItemAl1ShiftYU + 2); }
double TKyrCom::GetSemAlign1TiltYLK() { return GetSemConst(kItemAl1ShiftYU + 3); }

// Reads the raw DAC code back from the output register; it is not converted to percent.
double TKyrCom::GetSemAlign1UpperXCode() { return ReadOutputReg(kAl1UpperX); }
double TKyrCom::GetSemAlign1UpperYCode() { return ReadOutputReg(kAl1UpperY); }
double TKyrCom::GetSemAlign1LowerXCode() { return ReadOutputReg(kAl1LowerX); }
double TKyrCom::GetSemAlign1LowerYCode() { return ReadOutputReg(kAl1LowerY); }

void TKyrCom::WriteSemAlign1XOutputs()
{
    // Shift and tilt are this link's own, while the four coefficients come from the shared table
    // at the moment of writing.
    WriteSemAlignPair(semAl1ShiftX_, semAl1TiltX_, GetSemConst(kItemAl1ShiftXU), GetSemConst(kItemAl1ShiftXU + 1),
                      GetSemConst(kItemAl1ShiftXU + 2), GetSemConst(kItemAl1ShiftXU + 3), kAl1UpperX, kAl1LowerX);
}

void TKyrCom::WriteSemAlign1YOutputs()
{
    WriteSemAlignPair(semAl1ShiftY_, semAl1TiltY_, GetSemConst(kItemAl1ShiftYU), GetSemConst(kItemAl1ShiftYU + 1),
                      GetSemConst(kItemAl1ShiftYU + 2), GetSemConst(kItemAl1ShiftYU + 3), kAl1UpperY, kAl1LowerY);
}

void TKyrCom::WriteSemAlignPair(double shift, double tilt, double su, double tu, double sl, double tl, int32_t upper,
                                int32_t lower)
{
    // With su 1, shift 50, tu 0.5 and tilt -20 the shares are 16384 and -3276.8, and with the
    // centre added 45875.2 goes to ChannelCode. Each share is limited by itself, so the sum of two
    // large shares can still lie outside the 16-bit span when it is handed over.
    WriteReg(upper, ChannelCode(16, Share(su, shift, kCentre16) + Share(tu, tilt, kCentre16) + kCentre16));
    WriteReg(lower, ChannelCode(16, Share(sl, shift, kCentre16) + Share(tl, tilt, kCentre16) + kCentre16));
}

// ---------------------------------------------------------------- aligner 2

void TKyrCom::SetSemAlign2X(double value)
{
    semAl2X_ = Limit(value, 100.0);
    // Zero percent sits at 32768 and -100 percent at 0. Aligner 2 has no coefficients and saves
    // nothing in the constant table, so its setting is kept only in the member.
    WriteReg(kAl2X, ChannelCode(16, semAl2X_ / 100.0 * kCentre16 + kCentre16));
}

void TKyrCom::SetSemAlign2Y(double value)
{
    semAl2Y_ = Limit(value, 100.0);
    WriteReg(kAl2Y, ChannelCode(16, semAl2Y_ / 100.0 * kCentre16 + kCentre16));
}

// ---------------------------------------------------------------- aligner 3

void TKyrCom::SetSemAlign3ShiftX(double value)
{
    // Aligner 3 differs from 1 and 4 in keeping both its settings and its coefficients in members;
    // neither goes to the constant table from here.
    semAl3ShiftX_ = Limit(value, 100.0);
    WriteSemAlign3XOutputs();
}

void TKyrCom::SetSemAlign3TiltX(double value)
{
    semAl3TiltX_ = Limit(value, 100.0);
    WriteSemAlign3XOutputs();
}

void TKyrCom::SetSemAlign3ShiftY(double value)
{
    semAl3ShiftY_ = Limit(value, 100.0);
    WriteSemAlign3YOutputs();
}

void TKyrCom::SetSemAlign3TiltY(double value)
{
    semAl3TiltY_ = Limit(value, 100.0);
    WriteSemAlign3YOutputs();
}

void TKyrCom::SetSemAlign3Coef(size_t index, double value, bool xAxis)
{
    // The index isn't checked, so it must be one of the kAl3 constants. xAxis has to match the
    // axis of that index, because it decides which outputs are rewritten; with the wrong axis the
    // new coefficient would not reach its own outputs until their next write.
    semAl3Coef_[index] = Limit(value, 2.0);
    if (xAxis)
        WriteSemAlign3XOutputs();
    else
        WriteSemAlign3YOutputs();
}

void TKyrCom::SetSemAlign3ShiftXUK(double value) { SetSemAlign3Coef(kAl3ShiftXU, value, true); }
void TKyrCom::SetSemAlign3TiltXUK(double value) { SetSemAlign3Coef(kAl3TiltXU, value, true); }
void TKyrCom::SetSemAlign3ShiftXLK(double value) { SetSemAlign3Coef(kAl3ShiftXL, value, true); }
void TKyrCom::SetSemAlign3TiltXLK(double value) { SetSemAlign3Coef(kAl3TiltXL, value, true); }
void TKyrCom::SetSemAlign3ShiftYUK(double value) { SetSemAlign3Coef(kAl3ShiftYU, value, false); }
void TKyrCom::SetSemAlign3TiltYUK(double value) { SetSemAlign3Coef(kAl3TiltYU, value, false); }
void TKyrCom::SetSemAlign3ShiftYLK(double value) { SetSemAlign3Coef(kAl3ShiftYL, value, false); }
void TKyrCom::SetSemAlign3TiltYLK(double value) { SetSemAlign3Coef(kAl3TiltYL, value, false); }

void TKyrCom::WriteSemAlign3XOutputs()
{
    WriteSemAlignPair(semAl3ShiftX_, semAl3TiltX_, semAl3Coef_[kAl3ShiftXU], semAl3Coef_[kAl3TiltXU],
                      semAl3Coef_[kAl3ShiftXL], semAl3Coef_[kAl3TiltXL], kAl3UpperX, kAl3LowerX);
}

void TKyrCom::WriteSemAlign3YOutputs()
{
    WriteSemAlignPair(semAl3ShiftY_, semAl3TiltY_, semAl3Coef_[kAl3ShiftYU], semAl3Coef_[kAl3TiltYU],
                      semAl3Coef_[kAl3ShiftYL], semAl3Coef_[kAl3TiltYL], kAl3UpperY, kAl3LowerY);
}

// ---------------------------------------------------------------- aligner 4

void TKyrCom::SetSemAlign4ShiftX(double value)
{
    // The kept shift is the operator setting alone. The beam-shift term is added only when the
    // outputs are written, so reading or saving the setting never picks it up.
    semAl4ShiftX_ = Limit(value, 100.0);
    SetSemConst(kItemAl4ShiftX, semAl4ShiftX_);
    WriteSemAlign4XOutputs();
}

void TKyrCom::SetSemAlign4TiltX(double value)
{
    semAl4TiltX_ = Limit(value, 100.0);
    SetSemConst(kItemAl4TiltX, semAl4TiltX_);
    WriteSemAlign4XOutputs();
}

void TKyrCom::SetSemAlign4ShiftY(double value)
{
    semAl4ShiftY_ = Limit(value, 100.0);
    SetSemConst(kItemAl4ShiftY, semAl4ShiftY_);
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemAlign4TiltY(double value)
{
    semAl4TiltY_ = Limit(value, 100.0);
    SetSemConst(kItemAl4TiltY, semAl4TiltY_);
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemAlign4ShiftXUK(double value)
{
    // As with aligner 1, the table must hold the new coefficient before the write, because
    // WriteSemAlign4Pair reads all four from there.
    SetSemConst(kItemAl4ShiftXU, Limit(value, 2.0));
    WriteSemAlign4XOutputs();
}

void TKyrCom::SetSemAlign4TiltXUK(double value)
{
    SetSemConst(kItemAl4ShiftXU + 1, Limit(value, 2.0));
    WriteSemAlign4XOutputs();
}

void TKyrCom::SetSemAlign4ShiftXLK(double value)
{
    SetSemConst(kItemAl4ShiftXU + 2, Limit(value, 2.0));
    WriteSemAlign4XOutputs();
}

void TKyrCom::SetSemAlign4TiltXLK(double value)
{
    SetSemConst(kItemAl4ShiftXU + 3, Limit(value, 2.0));
    WriteSemAlign4XOutputs();
}

void TKyrCom::SetSemAlign4ShiftYUK(double value)
{
    SetSemConst(kItemAl4ShiftYU, Limit(value, 2.0));
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemAlign4TiltYUK(double value)
{
    SetSemConst(kItemAl4ShiftYU + 1, Limit(value, 2.0));
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemAlign4ShiftYLK(double value)
{
    SetSemConst(kItemAl4ShiftYU + 2, Limit(value, 2.0));
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemAlign4TiltYLK(double value)
{
    SetSemConst(kItemAl4ShiftYU + 3, Limit(value, 2.0));
    WriteSemAlign4YOutputs();
}

double TKyrCom::GetSemAlign4ShiftXUK() { return GetSemConst(kItemAl4ShiftXU); }
double TKyrCom::GetSemAlign4TiltXUK() { return GetSemConst(kItemAl4ShiftXU + 1); }
double TKyrCom::GetSemAlign4ShiftXLK() { return GetSemConst(kItemAl4ShiftXU + 2); }
double TKyrCom::GetSemAlign4TiltXLK() { return GetSemConst(kItemAl4ShiftXU + 3); }
double TKyrCom::GetSemAlign4ShiftYUK() { return GetSemConst(kItemAl4ShiftYU); }
double TKyrCom::GetSemAlign4TiltYUK() { return GetSemConst(kItemAl4ShiftYU + 1); }
double TKyrCom::GetSemAlign4ShiftYLK() { return GetSemConst(kItemAl4ShiftYU + 2); }
double TKyrCom::GetSemAlign4TiltYLK() { return GetSemConst(kItemAl4ShiftYU + 3); }

double TKyrCom::GetSemAlign4UpperXCode() { return ReadOutputReg(kAl4UpperX); }
double TKyrCom::GetSemAlign4UpperYCode() { return ReadOutputReg(kAl4UpperY); }
double TKyrCom::GetSemAlign4LowerXCode() { return ReadOutputReg(kAl4LowerX); }
double TKyrCom::GetSemAlign4LowerYCode() { return ReadOutputReg(kAl4LowerY); }

void TKyrCom::WriteSemAlign4XOutputs()
{
    // The term is whatever UpdateSemBeamShiftTerms last stored, so a changed beam shift has to go
    // through that method first. Setting and term share one limit: shift 80 plus term 40 at
    // coefficient 1 would be 14745.6 codes and is cut to 12288.
    WriteSemAlign4Pair(semAl4ShiftX_ + GetSemConst(kItemShiftTermX), semAl4TiltX_, kItemAl4ShiftXU, kAl4UpperX,
                       kAl4LowerX);
}

void TKyrCom::WriteSemAlign4YOutputs()
{
    WriteSemAlign4Pair(semAl4ShiftY_ + GetSemConst(kItemShiftTermY), semAl4TiltY_, kItemAl4ShiftYU, kAl4UpperY,
                       kAl4LowerY);
}

// The shift takes 12288 codes of the swing, the tilt the other 20480.
void TKyrCom::WriteSemAlign4Pair(double shift, double tilt, int32_t firstCoefItem, int32_t upper, int32_t lower)
{
    // The caller passes only the first item number, so the order shift upper, tilt upper, shift
    // lower, tilt lower in the table is binding here.
    const double su = GetSemConst(firstCoefItem);
    const double tu = GetSemConst(firstCoefItem + 1);
    const double sl = GetSemConst(firstCoefItem + 2);
    const double tl = GetSemConst(firstCoefItem + 3);
    // The two swings add up to 32768, so even with both shares at their limits the sum stays
    // within 0 to 65536. With su 1, shift 50, tu 0.5 and tilt 100 the shares are 6144 and 10240,
    // which gives 49152.
    WriteReg(upper, ChannelCode(16, Share(su, shift, 12288.0) + Share(tu, tilt, 20480.0) + kCentre16));
    WriteReg(lower, ChannelCode(16, Share(sl, shift, 12288.0) + Share(tl, tilt, 20480.0) + kCentre16));
}

// ---------------------------------------------------------------- beam shift and field size

void TKyrCom::SetSemBeamShiftX(double value)
{
    // Type 0 is handled wholly by the monitoring SEM's own method, and nothing kept for the other
    // columns changes.
    if (GetSemType() == 0) {
        SetMSemBeamShiftX(value);
        return;
    }
    semBeamShiftX_ = Limit(value, 20.0);
    SetSemConst(kItemBeamShiftX, semBeamShiftX_);
    // The terms must be fresh before aligner 4 is written, as its writers read them from the
    // table. A change in X alone still needs both axes rewritten, because the rotation spreads it
    // over both terms.
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemBeamShiftY(double value)
{
    if (GetSemType() == 0) {
        SetMSemBeamShiftY(value);
        return;
    }
    semBeamShiftY_ = Limit(value, 20.0);
    SetSemConst(kItemBeamShiftY, semBeamShiftY_);
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemBeamShift(double x, double y)
{
    if (GetSemType() == 0) {
        // Both requests first, so the monitoring SEM's aligner is written once.
        (void)monitoringSEMData_->SetValue(TMSemItem::BeamShiftRequestX, x);
        (void)monitoringSEMData_->SetValue(TMSemItem::BeamShiftRequestY, y);
        UpdateMSemBeamShiftX();
        UpdateMSemBeamShiftY();
        WriteMSemAlign2Outputs();
        return;
    }
    // Both parts are stored before the terms are computed, so aligner 4 goes straight to the new
    // pair. Calling the X and Y setters in turn would first drive it to the new X with the old Y.
    semBeamShiftX_ = Limit(x, 20.0);
    semBeamShiftY_ = Limit(y, 20.0);
    SetSemConst(kItemBeamShiftX, semBeamShiftX_);
    SetSemConst(kItemBeamShiftY, semBeamShiftY_);
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

double TKyrCom::GetSemBeamShiftX() { return GetSemType() == 0 ? GetMSemBeamShiftX() : semBeamShiftX_; }
double TKyrCom::GetSemBeamShiftY() { return GetSemType() == 0 ? GetMSemBeamShiftY() : semBeamShiftY_; }

void TKyrCom::SetSemFieldSizeXXK(double value)
{
    // Scales the X beam-shift term, so a new value moves the aligner 4 outputs at once even though
    // the beam shift itself is unchanged.
    semFieldSizeXX_ = Limit(value, 2000.0);
    SetSemConst(kItemFieldSizeXX, semFieldSizeXX_);
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemFieldSizeXYK(double value)
{
    // This item does not scale anything: UpdateSemBeamShiftTerms adds it to the scan rotation as
    // part of the angle. It has no member and is read from the table there, so it must be stored
    // before the update.
    SetSemConst(kItemFieldSizeXY, Limit(value, 2000.0));
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemFieldSizeYXK(double value)
{
    SetSemConst(kItemFieldSizeYX, Limit(value, 2000.0));
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

void TKyrCom::SetSemFieldSizeYYK(double value)
{
    semFieldSizeYY_ = Limit(value, 2000.0);
    SetSemConst(kItemFieldSizeYY, semFieldSizeYY_);
    UpdateSemBeamShiftTerms();
    WriteSemAlign4XOutputs();
    WriteSemAlign4YOutputs();
}

double TKyrCom::GetSemFieldSizeXYK() { return GetSemConst(kItemFieldSizeXY); }
double TKyrCom::GetSemFieldSizeYXK() { return GetSemConst(kItemFieldSizeYX); }

void TKyrCom::UpdateSemBeamShiftTerms()
{
    // The beam shift is turned by the sum of scan rotation, its offset and the XY item. With a
    // shift of 2 and 1 and both field sizes 10, an angle of 0 gives terms 20 and -10, and an angle
    // of 90 degrees gives 10 and 20. The Y term has its sign mirrored, so this is not a plain
    // rotation.
    const double theta =
        Radians(GetSemScanRotation() + semScanRotationOffset_ + GetSemConst(kItemFieldSizeXY));
    const double bx = GetSemBeamShiftX();
    const double by = GetSemBeamShiftY();
    SetSemConst(kItemShiftTermX, (bx * std::cos(theta) + by * std::sin(theta)) * semFieldSizeXX_);
    SetSemConst(kItemShiftTermY, (bx * std::sin(theta) - by * std::cos(theta)) * semFieldSizeYY_);
}

// ---------------------------------------------------------------- magnification and deflection

void TKyrCom::SetSemMagToFovK(double k)
{
    // Only type 3 takes this coefficient, and other types ignore the call. It is stored as given,
    // without the 0 to 1 limit of SetSemMagXK, and no deflection output is written.
    if (GetSemType() != 3)
        return;
    semMagCoefX_ = k;
    SetSemConst(kItemMagX, k);
}

void TKyrCom::SetSemMagXK(double value)
{
    if (GetSemType() == 3) {
        SetSemMagToFovK(value);
        return;
    }
    // The old value tells the lower branch whether X was the larger coefficient until now.
    const double old = semMagCoefX_;
    semMagCoefX_ = value;
    // Both table items carry the larger coefficient, held to 0 to 1, and the axis with the smaller
    // one is scaled down in its stages. With X 0.8 and Y 0.6 both items become 0.8 and the Y
    // stages run at 0.75 of their gain.
    if (semMagCoefX_ > semMagCoefY_) {
        SetSemConst(kItemMagX, ClampValue(semMagCoefX_, 0.0, 1.0));
        SetSemConst(kItemMagY, ClampValue(semMagCoefX_, 0.0, 1.0));
        WriteSemDefUpperY(true);
        WriteSemDefLowerY(true);
    } else {
        // The items need changing only if X was the larger before, since they then still hold its
        // old value. With Y 0.6 and X going from 0.9 to 0.5, both items drop to 0.6 and the X
        // stages run at about 0.83.
        if (old > semMagCoefY_) {
            SetSemConst(kItemMagX, ClampValue(semMagCoefY_, 0.0, 1.0));
            SetSemConst(kItemMagY, ClampValue(semMagCoefY_, 0.0, 1.0));
        }
        WriteSemDefUpperX(true);
        WriteSemDefLowerX(true);
    }
}

void TKyrCom::SetSemMagYK(double value)
{
    // Mirrors SetSemMagXK with the roles exchanged; here too the old value shows which coefficient
    // the table items were holding.
    const double old = semMagCoefY_;
    semMagCoefY_ = value;
    if (semMagCoefX_ > semMagCoefY_) {
        // Y has just fallen below X, so the items still hold the old Y and must change to X. If X
        // was already the larger, they hold it and stay as they are.
        if (semMagCoefX_ < old) {
            SetSemConst(kItemMagX, ClampValue(semMagCoefX_, 0.0, 1.0));
            SetSemConst(kItemMagY, ClampValue(semMagCoefX_, 0.0, 1.0));
        }
        WriteSemDefUpperY(true);
        WriteSemDefLowerY(true);
    } else {
        // Y is now the larger or equal one, so its new value always goes to both items. Equal
        // coefficients also end here, with a ratio of 1.
        SetSemConst(kItemMagX, ClampValue(semMagCoefY_, 0.0, 1.0));
        SetSemConst(kItemMagY, ClampValue(semMagCoefY_, 0.0, 1.0));
        WriteSemDefUpperX(true);
        WriteSemDefLowerX(true);
    }
}

void TKyrCom::SetSemMagRatioXK(double value)
{
    // The ratio enters only the gain of the upper X stage, where it multiplies semVax_, so the
    // lower stage needs no rewrite.
    semMagRatioXK_ = Limit(value, 2.0);
    SetSemConst(kItemMagRatioX, semMagRatioXK_);
    WriteSemDefUpperX(true);
}

void TKyrCom::SetSemMagRatioYK(double value)
{
    semMagRatioYK_ = Limit(value, 2.0);
    SetSemConst(kItemMagRatioY, semMagRatioYK_);
    WriteSemDefUpperY(true);
}

void TKyrCom::SetSemDefVax(double value)
{
    // This is the gain of the upper X stage before the ratio is applied. Gains may be negative
    // down to -2, which reverses the deflection.
    semVax_ = Limit(value, 2.0);
    SetSemConst(kItemVax, semVax_);
    WriteSemDefUpperX(true);
}

void TKyrCom::SetSemDefVay(double value)
{
    semVay_ = Limit(value, 2.0);
    SetSemConst(kItemVay, semVay_);
    WriteSemDefUpperY(true);
}

void TKyrCom::SetSemDefVbx(double value)
{
    // The lower stage uses this gain directly, without a magnification ratio factor.
    semVbx_ = Limit(value, 2.0);
    SetSemConst(kItemVbx, semVbx_);
    WriteSemDefLowerX(true);
}

void TKyrCom::SetSemDefVby(double value)
{
    semVby_ = Limit(value, 2.0);
    SetSemConst(kItemVby, semVby_);
    WriteSemDefLowerY(true);
}

void TKyrCom::SetSemDefCax(double value)
{
    // Adds a share of the perpendicular scan component to the stage, as a fraction from -1 to 1.
    // At 0 each output follows a single sine or cosine of the rotation.
    semCax_ = Limit(value, 1.0);
    SetSemConst(kItemCax, semCax_);
    WriteSemDefUpperX(true);
}

void TKyrCom::SetSemDefCay(double value)
{
    semCay_ = Limit(value, 1.0);
    SetSemConst(kItemCay, semCay_);
    WriteSemDefUpperY(true);
}

void TKyrCom::SetSemDefCbx(double value)
{
    semCbx_ = Limit(value, 1.0);
    SetSemConst(kItemCbx, semCbx_);
    WriteSemDefLowerX(true);
}

void TKyrCom::SetSemDefCby(double value)
{
    semCby_ = Limit(value, 1.0);
    SetSemConst(kItemCby, semCby_);
    WriteSemDefLowerY(true);
}

void TKyrCom::SetSemScanRotOffset(double degrees)
{
    // The offset is part of the angle in every stage, so all four are rewritten.
    semScanRotationOffset_ = Limit(degrees, 360.0);
    SetSemConst(kItemScanRotOffset, semScanRotationOffset_);
    WriteSemDefUpperX(true);
    WriteSemDefUpperY(true);
    WriteSemDefLowerX(true);
    WriteSemDefLowerY(true);
}

void TKyrCom::SetSemDefUpperLower(uint8_t mode)
{
    // Mode 0 drives both stages, 1 only the upper and 2 only the lower. Any higher number drives
    // neither and is recorded as 3, so mode 7 stores 3 and puts all eight outputs at their centre.
    const bool upper = mode == 0 || mode == 1;
    const bool lower = mode == 0 || mode == 2;
    SetSemConstInt(kItemStageSelection, mode <= 2 ? mode : 3);
    WriteSemDefUpperX(upper);
    WriteSemDefUpperY(upper);
    WriteSemDefLowerX(lower);
    WriteSemDefLowerY(lower);
}

void TKyrCom::WriteSemDefUpperX(bool on)
{
    // The stage has two outputs, one for each scan direction, at this address and the next.
    WriteSemDefStage(on, true, semVax_ * semMagRatioXK_, semCax_, kDefUpperX, kDefUpperX + 1);
}

void TKyrCom::WriteSemDefUpperY(bool on)
{
    WriteSemDefStage(on, false, semVay_ * semMagRatioYK_, semCay_, kDefUpperY, kDefUpperY + 1);
}

void TKyrCom::WriteSemDefLowerX(bool on) { WriteSemDefStage(on, true, semVbx_, semCbx_, kDefLowerX, kDefLowerX + 1); }
void TKyrCom::WriteSemDefLowerY(bool on) { WriteSemDefStage(on, false, semVby_, semCby_, kDefLowerY, kDefLowerY + 1); }

// Both axes of the scan carry the larger magnification coefficient (see
// SetSemMagXK), so the stages of the axis with the smaller one scale by the
// ratio of the two. The Y stages turn the other way on the A-type columns.
void TKyrCom::WriteSemDefStage(bool on, bool xAxis, double gain, double c, int32_t first, int32_t second)
{
    // A stage that is off gets the centre code, which is also what the formulas below give for a
    // gain of zero.
    if (!on) {
        WriteReg(first, static_cast<int32_t>(kCentre14));
        WriteReg(second, static_cast<int32_t>(kCentre14));
        return;
    }
    // The angle is negated and read anew on each call, so a stage takes up a changed rotation only
    // when it is next written.
    const double phi = Radians(-(GetSemScanRotation() + semScanRotationOffset_));
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    if (xAxis) {
        // The coefficient divides in the next line, so it passes through UsableCoefficient first.
        // The result is stored back in the member, and the later comparisons in SetSemMagXK and
        // SetSemMagYK therefore see it as well.
        semMagCoefY_ = UsableCoefficient(semMagCoefY_, kMinMagCoefficient, kMinMagCoefficient);
        // The ratio does not exceed 1 for positive coefficients: X 0.3 with Y 0.6 gives 0.5, and X
        // above Y gives 1.
        const double rX = semMagCoefX_ > semMagCoefY_ ? 1.0 : semMagCoefX_ / semMagCoefY_;
        const double k = rX * gain;
        // At angle 0 with k 0.5 and c 0.1, the first output is 0.5 times the centre code and the
        // second 1.05 times.
        WriteReg(first, ChannelCode(14, kCentre14 * (1.0 - k * (cosPhi - c * sinPhi))));
        WriteReg(second, ChannelCode(14, kCentre14 * (1.0 + k * (sinPhi + c * cosPhi))));
        return;
    }
    semMagCoefX_ = UsableCoefficient(semMagCoefX_, kMinMagCoefficient, kMinMagCoefficient);
    const double rY = semMagCoefX_ > semMagCoefY_ ? semMagCoefY_ / semMagCoefX_ : 1.0;
    const double k = rY * gain;
    // At angle 0 with k 0.5 and c 0.1, type 1 gets 1.05 and 0.5 times the centre code, while the
    // other types get 0.95 and 1.5 times.
    const double s = GetSemType() == 1 ? 1.0 : -1.0;
    WriteReg(first, ChannelCode(14, kCentre14 * (1.0 + s * k * (c * cosPhi - sinPhi))));
    WriteReg(second, ChannelCode(14, kCentre14 * (1.0 - s * k * (cosPhi + c * sinPhi))));
}

// ---------------------------------------------------------------- beam mode

void TKyrCom::SetSemBeamMode(uint8_t mode)
{
    if (GetSemType() == 0) {
        SetMSem2BeamMode(mode);
        return;
    }
    // Mode 0 leaves only bit 1 set, mode 1 only bit 2, and mode 3 neither. Mode 2 and all higher
    // numbers fall to the default and leave the port as it is.
    switch (mode) {
    case 0:
        SetPortBits(kSemPortBeamMode, kBeamModeBit1);
        ClearPortBits(kSemPortBeamMode, kBeamModeBit2);
        break;
    case 1:
        ClearPortBits(kSemPortBeamMode, kBeamModeBit1);
        SetPortBits(kSemPortBeamMode, kBeamModeBit2);
        break;
    case 3:
        ClearPortBits(kSemPortBeamMode, kBeamModeBit1);
        ClearPortBits(kSemPortBeamMode, kBeamModeBit2);
        break;
    default:
        break;
    }
}
