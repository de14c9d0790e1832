// Registers of the ion (FIB) column through ISockHard3: axis-correction
// coefficients, the two beam aligners, the scan field-size and
// magnification-ratio coefficients, and the scan mode. The server keeps the
// values as machine constants of group 6; the link recomputes the aligner
// DAC codes itself after every change, reading the constants back each time
// so that links of other threads see each other's values.
#include "foundation/link/KyrCom.h"
#include "foundation/link/LinkItems.h"

#include <algorithm>
#include <cmath>

#include "foundation/link/RegisterArithmetic.h"
#include "foundation/numeric/KyrGeometry.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

namespace {

// Items 2 and 3 of the constant group are written by the link only on the IOS2 path with beam mode
// 0; in the other cases the ratio goes out through SetMagRatioCoefficient.
constexpr int32_t kMagRatioXItem = 2;
constexpr int32_t kMagRatioYItem = 3;
constexpr int32_t kAlign2Item = 6;         // shift X, shift Y, tilt X, tilt Y
constexpr int32_t kAxisUpXItem = 18;       // up X, up Y, low X, low Y
// Items 22 to 25 hold the divisors for items 6 to 9 in the same order, so a value and its
// coefficient are always 16 items apart.
constexpr int32_t kAlign2CoefItem = 22;
constexpr int32_t kAlign1Item = 28;
constexpr int32_t kAlign1CoefItem = 32;
// These are indices for SetMagRatioCoefficient, not item numbers of the constant group, although
// both pairs happen to be 2 and 3.
constexpr int32_t kServerMagRatioX = 2;
constexpr int32_t kServerMagRatioY = 3;

// Holds the single bit that scan mode 4 sets and mode 1 clears; the other mode bits are on
// kModePort.
constexpr int32_t kModePort4 = 0x601;
constexpr int32_t kModePort = 0x602;
constexpr int32_t kScanAreaDac = 0x317;

constexpr double kAlignerLimit = 10.0;

// A coefficient divides its term, so one too close to 0 is replaced by the
// smallest usable magnitude with its sign kept; exactly 0 becomes -0.001.
double UsableCoefficient(double k) { return ::UsableCoefficient(k, 0.001, -0.001); }

// Limits a setting only on its way to the DAC. The constant on the server keeps the value as it
// was set, so a stored 12 reads back as 12 but drives the output like 10.
double LimitAligner(double v) { return TKyrCom::ClampValue(v, -kAlignerLimit, kAlignerLimit); }

// +-10 spread over the 4096 codes of a 12-bit aligner.
double AlignerCodes(double v) { return LimitAligner(v) * 4096.0 / 20.0; }

// Builds a DAC code as centre plus or minus the rounded sum, held within 0 to full. With centre
// 2048, full 4095 and a sum of 2048, sign 1 gives 4096, which is cut to 4095, while sign -1 gives
// exactly 0.
int32_t Code(int32_t centre, int32_t sign, double sum, int32_t full)
{
    // The addition runs in 64 bits and the clamp comes before the narrowing. A coefficient of
    // 0.001 turns 2048 codes into 2048000, which has to end at the range limit and not wrap to
    // some other code.
    const int64_t code = int64_t{centre} + sign * int64_t{RoundHalfAway(sum)};
    return static_cast<int32_t>(std::clamp<int64_t>(code, 0, full));
}

}  // namespace

// ---------------------------------------------------------------- constants

// The real and integer constants of the ion column, each one server call.
namespace {
double ReadFibReal(ISockHard3& hard3, int32_t item)
{
    double value = 0.0;
    OleCheck(hard3.GetRealConstant(kFibGroup, item, value));
    return value;
}
int32_t ReadFibInt(ISockHard3& hard3, int32_t item)
{
    int32_t value = 0;
    OleCheck(hard3.GetIntConstant(kFibGroup, item, value));
    return value;
}
// Callers test only the sign: a revision above 0 selects the IOS2 registers, 0 or less the other
// set. It is asked of the server at each use and not cached here.
int32_t ReadIos2Revision(ISockHard3& hard3)
{
    int32_t revision = 0;
    OleCheck(hard3.GetHardwareInfo(kFibGroup, kIos2RevisionItem, revision));
    return revision;
}
}  // namespace

int32_t TKyrCom::GetFibAxisUpXK() { return ReadFibInt(*sockHard3_, kAxisUpXItem); }
int32_t TKyrCom::GetFibAxisUpYK() { return ReadFibInt(*sockHard3_, kAxisUpXItem + 1); }
int32_t TKyrCom::GetFibAxisLoXK() { return ReadFibInt(*sockHard3_, kAxisUpXItem + 2); }
int32_t TKyrCom::GetFibAxisLoYK() { return ReadFibInt(*sockHard3_, kAxisUpXItem + 3); }
// The axis setters only store an integer constant; unlike the aligner setters below, they
// recompute no output of the link.
void TKyrCom::SetFibAxisUpXK(int32_t value) { OleCheck(sockHard3_->SetIntConstant(kFibGroup, kAxisUpXItem, value)); }
void TKyrCom::SetFibAxisUpYK(int32_t value) { OleCheck(sockHard3_->SetIntConstant(kFibGroup, kAxisUpXItem + 1, value)); }
void TKyrCom::SetFibAxisLoXK(int32_t value) { OleCheck(sockHard3_->SetIntConstant(kFibGroup, kAxisUpXItem + 2, value)); }
void TKyrCom::SetFibAxisLoYK(int32_t value) { OleCheck(sockHard3_->SetIntConstant(kFibGroup, kAxisUpXItem + 3, value)); }

// ---------------------------------------------------------------- alignment 1

double TKyrCom::GetFibAlign1ShiftX() { return ReadFibReal(*sockHard3_, kAlign1Item); }
double TKyrCom::GetFibAlign1ShiftY() { return ReadFibReal(*sockHard3_, kAlign1Item + 1); }
double TKyrCom::GetFibAlign1TiltX() { return ReadFibReal(*sockHard3_, kAlign1Item + 2); }
double TKyrCom::GetFibAlign1TiltY() { return ReadFibReal(*sockHard3_, kAlign1Item + 3); }

// The constant must be stored before the refresh, because the refresh reads all four settings back
// from the server. In the other order the registers would be computed from the previous value. The
// seven aligner 1 setters that follow rely on the same order.
void TKyrCom::SetFibAlign1ShiftX(double value)
{
    SetFibConst(kAlign1Item, value);
    RefreshFibAlign1Outputs();
}
void TKyrCom::SetFibAlign1ShiftY(double value)
{
    SetFibConst(kAlign1Item + 1, value);
    RefreshFibAlign1Outputs();
}
void TKyrCom::SetFibAlign1TiltX(double value)
{
    SetFibConst(kAlign1Item + 2, value);
    RefreshFibAlign1Outputs();
}
void TKyrCom::SetFibAlign1TiltY(double value)
{
    SetFibConst(kAlign1Item + 3, value);
    RefreshFibAlign1Outputs();
}

// Coefficients are returned as stored. The replacement of values near 0 happens only while outputs
// are computed, so this can return 0 while the DAC code was made with -0.001.
double TKyrCom::GetFibAlign1ShiftXK() { return ReadFibReal(*sockHard3_, kAlign1CoefItem); }
double TKyrCom::GetFibAlign1ShiftYK() { return ReadFibReal(*sockHard3_, kAlign1CoefItem + 1); }
double TKyrCom::GetFibAlign1TiltXK() { return ReadFibReal(*sockHard3_, kAlign1CoefItem + 2); }
double TKyrCom::GetFibAlign1TiltYK() { return ReadFibReal(*sockHard3_, kAlign1CoefItem + 3); }

// A coefficient affects only the weighted outputs 0x609 and 0x60A, but the refresh rewrites all
// four registers.
void TKyrCom::SetFibAlign1ShiftXK(double value)
{
    SetFibConst(kAlign1CoefItem, value);
    RefreshFibAlign1Outputs();
}
void TKyrCom::SetFibAlign1ShiftYK(double value)
{
    SetFibConst(kAlign1CoefItem + 1, value);
    RefreshFibAlign1Outputs();
}
void TKyrCom::SetFibAlign1TiltXK(double value)
{
    SetFibConst(kAlign1CoefItem + 2, value);
    RefreshFibAlign1Outputs();
}
void TKyrCom::SetFibAlign1TiltYK(double value)
{
    SetFibConst(kAlign1CoefItem + 3, value);
    RefreshFibAlign1Outputs();
}

// Stores all four settings and then computes the outputs once. Four single setters would write the
// registers four times and pass through mixtures of old and new settings.
void TKyrCom::SetFibAlign1(double shiftX, double shiftY, double tiltX, double tiltY)
{
    SetFibConst(kAlign1Item, shiftX);
    SetFibConst(kAlign1Item + 1, shiftY);
    SetFibConst(kAlign1Item + 2, tiltX);
    SetFibConst(kAlign1Item + 3, tiltY);
    WriteFibAlign1Outputs(shiftX, shiftY, tiltX, tiltY);
}

void TKyrCom::RefreshFibAlign1Outputs()
{
    const double shiftX = GetFibAlign1ShiftX();
    const double shiftY = GetFibAlign1ShiftY();
    const double tiltX = GetFibAlign1TiltX();
    const double tiltY = GetFibAlign1TiltY();
    WriteFibAlign1Outputs(shiftX, shiftY, tiltX, tiltY);
}

// Each axis drives two registers: one with shift and tilt divided by their coefficients, one with
// their plain sum. For shiftX 5, tiltX 0 and a shift coefficient of 2, the shift is 1024 codes, so
// 0x609 gets 2048 + 512 = 2560 and 0x627 gets 2048 + 1024 = 3072.
void TKyrCom::WriteFibAlign1Outputs(double shiftX, double shiftY, double tiltX, double tiltY)
{
    const double ksx = UsableCoefficient(GetFibAlign1ShiftXK());
    const double ksy = UsableCoefficient(GetFibAlign1ShiftYK());
    const double ktx = UsableCoefficient(GetFibAlign1TiltXK());
    const double kty = UsableCoefficient(GetFibAlign1TiltYK());
    // Shift and tilt are limited separately, so their sum can still leave the DAC range: 10 and 10
    // give 4096 codes, and Code then holds the output at 4095.
    const double a = AlignerCodes(shiftX);
    const double b = AlignerCodes(shiftY);
    const double c = AlignerCodes(tiltX);
    const double d = AlignerCodes(tiltY);
    WriteReg(0x609, Code(2048, 1, a / ksx + c / ktx, 4095));
    WriteReg(0x60A, Code(2048, 1, b / ksy + d / kty, 4095));
    WriteReg(0x627, Code(2048, 1, a + c, 4095));
    WriteReg(0x628, Code(2048, 1, b + d, 4095));
}

// ---------------------------------------------------------------- alignment 2

double TKyrCom::GetFibAlign2ShiftX() { return ReadFibReal(*sockHard3_, kAlign2Item); }
double TKyrCom::GetFibAlign2ShiftY() { return ReadFibReal(*sockHard3_, kAlign2Item + 1); }
double TKyrCom::GetFibAlign2TiltX() { return ReadFibReal(*sockHard3_, kAlign2Item + 2); }
double TKyrCom::GetFibAlign2TiltY() { return ReadFibReal(*sockHard3_, kAlign2Item + 3); }

// Works like the aligner 1 setters, store first and then refresh, but the refresh also chooses the
// register set by the IOS2 revision.
void TKyrCom::SetFibAlign2ShiftX(double value)
{
    SetFibConst(kAlign2Item, value);
    RefreshFibAlign2Outputs();
}
void TKyrCom::SetFibAlign2ShiftY(double value)
{
    SetFibConst(kAlign2Item + 1, value);
    RefreshFibAlign2Outputs();
}
void TKyrCom::SetFibAlign2TiltX(double value)
{
    SetFibConst(kAlign2Item + 2, value);
    RefreshFibAlign2Outputs();
}
void TKyrCom::SetFibAlign2TiltY(double value)
{
    SetFibConst(kAlign2Item + 3, value);
    RefreshFibAlign2Outputs();
}

double TKyrCom::GetFibAlign2ShiftXK() { return ReadFibReal(*sockHard3_, kAlign2CoefItem); }
double TKyrCom::GetFibAlign2ShiftYK() { return ReadFibReal(*sockHard3_, kAlign2CoefItem + 1); }
double TKyrCom::GetFibAlign2TiltXK() { return ReadFibReal(*sockHard3_, kAlign2CoefItem + 2); }
double TKyrCom::GetFibAlign2TiltYK() { return ReadFibReal(*sockHard3_, kAlign2CoefItem + 3); }

void TKyrCom::SetFibAlign2ShiftXK(double value)
{
    SetFibConst(kAlign2CoefItem, value);
    RefreshFibAlign2Outputs();
}
void TKyrCom::SetFibAlign2ShiftYK(double value)
{
    SetFibConst(kAlign2CoefItem + 1, value);
    RefreshFibAlign2Outputs();
}
void TKyrCom::SetFibAlign2TiltXK(double value)
{
    SetFibConst(kAlign2CoefItem + 2, value);
    RefreshFibAlign2Outputs();
}
void TKyrCom::SetFibAlign2TiltYK(double value)
{
    SetFibConst(kAlign2CoefItem + 3, value);
    RefreshFibAlign2Outputs();
}

// The outputs are computed from the arguments, while the coefficients are still read from the
// server by WriteFibAlign2Outputs.
void TKyrCom::SetFibAlign2(double shiftX, double shiftY, double tiltX, double tiltY)
{
    SetFibConst(kAlign2Item, shiftX);
    SetFibConst(kAlign2Item + 1, shiftY);
    SetFibConst(kAlign2Item + 2, tiltX);
    SetFibConst(kAlign2Item + 3, tiltY);
    WriteFibAlign2Outputs(shiftX, shiftY, tiltX, tiltY);
}

void TKyrCom::RefreshFibAlign2Outputs()
{
    const double shiftX = GetFibAlign2ShiftX();
    const double shiftY = GetFibAlign2ShiftY();
    const double tiltX = GetFibAlign2TiltX();
    const double tiltY = GetFibAlign2TiltY();
    WriteFibAlign2Outputs(shiftX, shiftY, tiltX, tiltY);
}

// The weighted outputs run against the setting here, unlike aligner 1. With shiftX 5, a shift
// coefficient of 2 and all else 0, IOS2 hardware gets 2048 - 512 = 1536 on 0x63E and 2048 + 1024 =
// 3072 on 0x640. The other path uses centre 8192 and gets 7680 on 0x612 and 9216 on 0x622.
void TKyrCom::WriteFibAlign2Outputs(double shiftX, double shiftY, double tiltX, double tiltY)
{
    double ksx = GetFibAlign2ShiftXK();
    double ksy = GetFibAlign2ShiftYK();
    double ktx = GetFibAlign2TiltXK();
    double kty = GetFibAlign2TiltYK();
    // With the IOS2 beam-shift hardware the beam shift has outputs of its
    // own; only the other path folds it into the aligner.
    double fx = 0.0, fy = 0.0, bx = 0.0, by = 0.0;
    if (ReadIos2Revision(*sockHard3_) <= 0) {
        fx = GetFibFieldSizeXK();
        fy = GetFibFieldSizeYK();
        // The beam shift comes from the link's own member, not from the server like the aligner
        // settings.
        bx = ionBeamShiftX_;
        by = ionBeamShiftY_;
    }
    ksx = UsableCoefficient(ksx);
    ksy = UsableCoefficient(ksy);
    ktx = UsableCoefficient(ktx);
    kty = UsableCoefficient(kty);
    const double a = AlignerCodes(shiftX);
    const double b = AlignerCodes(shiftY);
    const double c = AlignerCodes(tiltX);
    const double d = AlignerCodes(tiltY);
    const double e = AlignerCodes(bx);
    const double f = AlignerCodes(by);
    // The beam shift acts as a further shift: scaled by the field-size coefficient and divided by
    // the shift coefficient, not the tilt one. On IOS2 hardware fx and fy are 0, so the term
    // vanishes.
    const double weightedX = a / ksx + c / ktx + fx * e / ksx;
    const double weightedY = b / ksy + d / kty + fy * f / ksy;
    const double sumX = a + c + fx * e;
    const double sumY = b + d + fy * f;
    if (ReadIos2Revision(*sockHard3_) > 0) {
        WriteReg(0x63E, Code(2048, -1, weightedX, 4095));
        WriteReg(0x63F, Code(2048, -1, weightedY, 4095));
        WriteReg(0x640, Code(2048, 1, sumX, 4095));
        WriteReg(0x641, Code(2048, 1, sumY, 4095));
    } else {
        // On IOS2 hardware 0x612 and 0x614 carry the beam shift written by
        // WriteFibBeamShiftOutputs, so this branch must stay limited to the other path or the two
        // would overwrite each other.
        WriteReg(0x612, Code(8192, -1, weightedX, 16383));
        WriteReg(0x614, Code(8192, -1, weightedY, 16383));
        WriteReg(0x622, Code(8192, 1, sumX, 16383));
        WriteReg(0x624, Code(8192, 1, sumY, 16383));
    }
}

// ---------------------------------------------------------------- beam shift and field size

void TKyrCom::SetFibBeamShiftXHw(double value)
{
    // The member has to be set before the refresh, since the output calculation takes the shift
    // from it and not from the stored constant.
    ionBeamShiftX_ = value;
    SetFibConst(kBeamShiftXItem, value);
    RefreshFibAlign2Outputs();
}

void TKyrCom::SetFibBeamShiftYHw(double value)
{
    ionBeamShiftY_ = value;
    SetFibConst(kBeamShiftYItem, value);
    RefreshFibAlign2Outputs();
}

double TKyrCom::GetFibFieldSizeXK() { return ReadFibReal(*sockHard3_, kFieldSizeXItem); }
double TKyrCom::GetFibFieldSizeYK() { return ReadFibReal(*sockHard3_, kFieldSizeYItem); }

void TKyrCom::SetFibFieldSizeXK(double value)
{
    SetFibConst(kFieldSizeXItem, value);
    // The coefficient scales the beam shift, so the outputs to rewrite are those that carry it:
    // separate registers on IOS2 hardware, aligner 2 otherwise.
    if (ReadIos2Revision(*sockHard3_) > 0)
        WriteFibBeamShiftOutputs();
    else
        RefreshFibAlign2Outputs();
}

void TKyrCom::SetFibFieldSizeYK(double value)
{
    SetFibConst(kFieldSizeYItem, value);
    if (ReadIos2Revision(*sockHard3_) > 0)
        WriteFibBeamShiftOutputs();
    else
        RefreshFibAlign2Outputs();
}

// ---------------------------------------------------------------- magnification ratio

void TKyrCom::SendFibMagRatioX(double value) { OleCheck(sockHard3_->SetMagRatioCoefficient(kServerMagRatioX, value)); }
void TKyrCom::SendFibMagRatioY(double value) { OleCheck(sockHard3_->SetMagRatioCoefficient(kServerMagRatioY, value)); }

void TKyrCom::SetFibMagRatioXK(double value)
{
    // The ratio is clamped and kept first, as the deflection stages scale by it. Above 1 it
    // reduces the lower stage, otherwise it scales the upper: 2 gives factors 1 and 0.5, while 0.5
    // gives 0.5 and 1.
    fibMagRatioXK_ = ClampValue(value, -10.0, 10.0);
    if (ReadIos2Revision(*sockHard3_) > 0 && GetBeamCtrlMode() == 0) {
        SetFibConst(kMagRatioXItem, fibMagRatioXK_);
        WriteFibDefUpperX(true);
        WriteFibDefLowerX(true);
        return;
    }
    // Without IOS2 hardware, or in another beam mode, the server gets the clamped ratio and the
    // link writes no deflection register.
    SendFibMagRatioX(fibMagRatioXK_);
}

void TKyrCom::SetFibMagRatioYK(double value)
{
    fibMagRatioYK_ = ClampValue(value, -10.0, 10.0);
    if (ReadIos2Revision(*sockHard3_) > 0 && GetBeamCtrlMode() == 0) {
        SetFibConst(kMagRatioYItem, fibMagRatioYK_);
        WriteFibDefUpperY(true);
        WriteFibDefLowerY(true);
        return;
    }
    SendFibMagRatioY(fibMagRatioYK_);
}

int32_t TKyrCom::GetIos2Hardware()
{
    // -1 marks another IOS type, apart from a revision of 0 reported by the server.
    if (GetIosType() != 1)
        return -1;
    return ReadIos2Revision(*sockHard3_);
}

// ---------------------------------------------------------------- scan mode and area

void TKyrCom::SetScanMode(uint8_t mode)
{
    // Without IOS2 hardware both base bits are set and the scan server selects the mode. With it,
    // the link switches the port bits itself and the scan server is not called.
    if (ReadIos2Revision(*sockHard3_) <= 0) {
        SetPortBits(kModePort, 0x4);
        SetPortBits(kModePort, 0x200);
        OleCheck(sockScan_->SetScanMode(mode));
        return;
    }
    // Modes 2 to 4 only add bits: the adjustment window sends mode 1 first.
    switch (mode) {
    // The base state: it clears every bit that modes 2 to 4 set and sets again the two that modes
    // 5 and 6 switch off.
    case 1:
        ClearPortBits(kModePort4, 0x80);
        for (int32_t bit : {0x40, 0x400, 0x100, 0x20, 0x8})
            ClearPortBits(kModePort, bit);
        SetPortBits(kModePort, 0x4);
        SetPortBits(kModePort, 0x200);
        break;
    // Without mode 1 in between, bits pile up: modes 1, 2 and 3 in turn leave 0x204, 0x440 and
    // 0x108 set together.
    case 2:
        SetPortBits(kModePort, 0x40);
        SetPortBits(kModePort, 0x400);
        break;
    case 3:
        SetPortBits(kModePort, 0x100);
        SetPortBits(kModePort, 0x8);
        break;
    case 4:
        SetPortBits(kModePort4, 0x80);
        break;
    // Modes 5 and 6 each keep one of the two base bits and leave the bits of modes 2 to 4 as they
    // are.
    case 5:
        SetPortBits(kModePort, 0x4);
        ClearPortBits(kModePort, 0x200);
        break;
    case 6:
        ClearPortBits(kModePort, 0x4);
        SetPortBits(kModePort, 0x200);
        break;
    // An unknown mode changes no port and raises no error.
    default:
        break;
    }
}

void TKyrCom::SetScanAreaReg(int32_t value)
{
    // One byte, repeated in both halves of the word: a larger value is an
    // amplitude the register cannot give, so it is refused, never cut.
    if (value < 0 || value > 255)
        throw Exception(Format(QStringLiteral("Scan area value %d is outside its range 0 to 255; it was not sent."),
            { value }));
    // Multiplying by 257 copies the byte into both halves: 200 becomes 51400, or 0xC8C8, and 255
    // becomes 65535, the largest 16-bit word.
    WriteReg(kScanAreaDac, value * 257);
}
