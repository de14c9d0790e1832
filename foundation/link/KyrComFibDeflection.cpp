// Scan deflection of the ion column on IOS2 hardware: the upper and lower
// deflection stages of X and Y, the IOS2 beam-shift outputs, the choice
// between the two ion columns of a dual-column system, and a few small
// services the link answers itself (the IO-door flags of the wafer robot,
// the "Tron" panel dials, scan-setting notifications).
#include "foundation/link/KyrCom.h"
#include "foundation/link/LinkItems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/numeric/KyrGeometry.h"
#include "foundation/link/RegisterArithmetic.h"

namespace {

constexpr int32_t kVaxItem = 36;  // Vax, Vay, Vbx, Vby, Cax, Cay, Cbx, Cby follow in this order

constexpr int32_t kUpperX1 = 0x631, kUpperX2 = 0x632;
constexpr int32_t kUpperY1 = 0x633, kUpperY2 = 0x634;
constexpr int32_t kLowerX1 = 0x635, kLowerX2 = 0x636;
constexpr int32_t kLowerY1 = 0x637, kLowerY2 = 0x638;
constexpr int32_t kBeamShiftX = 0x612, kBeamShiftY = 0x614;
constexpr int32_t kFull14 = 16383;

constexpr int32_t kSelectPort = 0x604;
constexpr int32_t kSecondColumnBit = 0x2000;

// The smallest magnification factor that may divide; a smaller one is
// raised to it with its sign kept.
constexpr double kMinMagFactor = 0.01;


int32_t Code14(double value) { return ValueToCode(14, value, 0.0, kFull14); }

// The share of a magnification ratio the upper stage carries: ratios below 1
// shrink it; the lower stage takes ratios above 1.
double UpperRatio(double q) { return q <= 1.0 ? q : 1.0; }
double LowerRatio(double q) { return q > 1.0 ? 1.0 / q : 1.0; }

}  // namespace

// ---------------------------------------------------------------- coefficients

void TKyrCom::SetFibDefVax(double value)
{
    fibVax_ = ClampValue(value, -2.0, 2.0);
    SetFibConst(kVaxItem, fibVax_);
    WriteFibDefUpperX(true);
    WriteFibDefLowerX(true);
}

void TKyrCom::SetFibDefVay(double value)
{
    fibVay_ = ClampValue(value, -2.0, 2.0);
    SetFibConst(kVaxItem + 1, fibVay_);
    WriteFibDefUpperY(true);
    WriteFibDefLowerY(true);
}

void TKyrCom::SetFibDefVbx(double value)
{
    fibVbx_ = ClampValue(value, -2.0, 2.0);
    SetFibConst(kVaxItem + 2, fibVbx_);
    WriteFibDefLowerX(true);
}

void TKyrCom::SetFibDefVby(double value)
{
    fibVby_ = ClampValue(value, -2.0, 2.0);
    SetFibConst(kVaxItem + 3, fibVby_);
    WriteFibDefLowerY(true);
}

void TKyrCom::SetFibDefCax(double value)
{
    fibCax_ = ClampValue(value, -1.0, 1.0);
    SetFibConst(kVaxItem + 4, fibCax_);
    WriteFibDefUpperX(true);
    WriteFibDefLowerX(true);
}

void TKyrCom::SetFibDefCay(double value)
{
    fibCay_ = ClampValue(value, -1.0, 1.0);
    SetFibConst(kVaxItem + 5, fibCay_);
    WriteFibDefUpperY(true);
    WriteFibDefLowerY(true);
}

void TKyrCom::SetFibDefCbx(double value)
{
    fibCbx_ = ClampValue(value, -1.0, 1.0);
    SetFibConst(kVaxItem + 6, fibCbx_);
    WriteFibDefLowerX(true);
}

void TKyrCom::SetFibDefCby(double value)
{
    fibCby_ = ClampValue(value, -1.0, 1.0);
    SetFibConst(kVaxItem + 7, fibCby_);
    WriteFibDefLowerY(true);
}

// ---------------------------------------------------------------- deflection stages

// The X stages scale by Fx / Fy when X has the smaller factor: the hardware
// axes both carry the larger one (see the magnification-factor setters).
void TKyrCom::WriteFibDefUpperX(bool on)
{
    if (!on) {
        WriteReg(kUpperX1, kCentre14);
        WriteReg(kUpperX2, kCentre14);
        return;
    }
    const double phi = Radians(-GetFibScanRotation());
    MagFactorY = UsableCoefficient(MagFactorY, kMinMagFactor, kMinMagFactor);
    const double rX = MagFactorX > MagFactorY ? 1.0 : MagFactorX / MagFactorY;
    const double k = rX * fibVax_ * UpperRatio(GetFibMagRatioXK());
    WriteReg(kUpperX1, Code14(kCentre14 * (1.0 + k * (std::cos(phi) - fibCax_ * std::sin(phi)))));
    WriteReg(kUpperX2, Code14(kCentre14 * (1.0 - k * (std::sin(phi) + fibCax_ * std::cos(phi)))));
}

void TKyrCom::WriteFibDefLowerX(bool on)
{
    if (!on) {
        WriteReg(kLowerX1, kCentre14);
        WriteReg(kLowerX2, kCentre14);
        return;
    }
    const double phi = Radians(-GetFibScanRotation());
    MagFactorY = UsableCoefficient(MagFactorY, kMinMagFactor, kMinMagFactor);
    const double rX = MagFactorX > MagFactorY ? 1.0 : MagFactorX / MagFactorY;
    const double k = rX * fibVbx_ * LowerRatio(GetFibMagRatioXK());
    WriteReg(kLowerX1, Code14(kCentre14 * (1.0 + k * (std::cos(phi) - fibCbx_ * std::sin(phi)))));
    WriteReg(kLowerX2, Code14(kCentre14 * (1.0 - k * (std::sin(phi) + fibCbx_ * std::cos(phi)))));
}

void TKyrCom::WriteFibDefUpperY(bool on)
{
    if (!on) {
        WriteReg(kUpperY1, kCentre14);
        WriteReg(kUpperY2, kCentre14);
        return;
    }
    const double phi = Radians(-GetFibScanRotation());
    MagFactorX = UsableCoefficient(MagFactorX, kMinMagFactor, kMinMagFactor);
    const double rY = MagFactorX > MagFactorY ? MagFactorY / MagFactorX : 1.0;
    const double k = rY * fibVay_ * UpperRatio(GetFibMagRatioYK());
    WriteReg(kUpperY1, Code14(kCentre14 * (1.0 - k * (fibCay_ * std::cos(phi) - std::sin(phi)))));
    WriteReg(kUpperY2, Code14(kCentre14 * (1.0 + k * (std::cos(phi) + fibCay_ * std::sin(phi)))));
}

void TKyrCom::WriteFibDefLowerY(bool on)
{
    if (!on) {
        WriteReg(kLowerY1, kCentre14);
        WriteReg(kLowerY2, kCentre14);
        return;
    }
    const double phi = Radians(-GetFibScanRotation());
    MagFactorX = UsableCoefficient(MagFactorX, kMinMagFactor, kMinMagFactor);
    const double rY = MagFactorX > MagFactorY ? MagFactorY / MagFactorX : 1.0;
    const double k = rY * fibVby_ * LowerRatio(GetFibMagRatioYK());
    WriteReg(kLowerY1, Code14(kCentre14 * (1.0 - k * (fibCby_ * std::cos(phi) - std::sin(phi)))));
    WriteReg(kLowerY2, Code14(kCentre14 * (1.0 + k * (std::cos(phi) + fibCby_ * std::sin(phi)))));
}

// ---------------------------------------------------------------- beam shift

void TKyrCom::WriteFibBeamShiftOutputs()
{
    // The beam shift turns with the scan, so its angle is not negated.
    const double psi = Radians(GetFibScanRotation());
    double fx = 0.0, fy = 0.0;
    OleCheck(sockHard3_->GetRealConstant(kFibGroup, kFieldSizeXItem, fx));
    OleCheck(sockHard3_->GetRealConstant(kFibGroup, kFieldSizeYItem, fy));
    fx = ClampValue(fx, -10.0, 10.0);
    fy = ClampValue(fy, -10.0, 10.0);
    const double bx = ionBeamShiftX_;
    const double by = ionBeamShiftY_;
    const double x = bx * fx * std::cos(psi) - by * fy * std::sin(psi);
    const double y = bx * fx * std::sin(psi) + by * fy * std::cos(psi);
    const auto code = [](double shift, double fullScale) {
        const int64_t c = int64_t{RoundHalfAway(static_cast<long double>(shift) * 16384.0L / fullScale)} + kCentre14;
        return static_cast<int32_t>(std::clamp<int64_t>(c, 0, kFull14));
    };
    WriteReg(kBeamShiftX, code(x, GetMaxBeamShift()));
    WriteReg(kBeamShiftY, code(y, GetMaxBeamShift()));
}

// ---------------------------------------------------------------- column selection

uint8_t TKyrCom::GetFibSelect() const { return TiltFibColumn ? fibSelection_ : 0; }

void TKyrCom::SetFibSelect(uint8_t sel)
{
    // Links of other threads must not switch the column under the GUI's feet.
    if (!TiltFibColumn)
        return;
    fibSelection_ = sel;
    if (sel == 1)
        SetPortBits(kSelectPort, kSecondColumnBit);
    else
        ClearPortBits(kSelectPort, kSecondColumnBit);
}

// ---------------------------------------------------------------- small services

void TKyrCom::SetIODoorState(bool open)
{
    ioDoorState_[kIODoorOpen] = open;
    ioDoorState_[kIODoorClosed] = !open;
}

bool TKyrCom::GetDialRates(uint8_t, uint8_t, int32_t& baseRate, int32_t& minRate, int32_t& maxRate,
                           float& coefficient)
{
    // The link carries no dial settings: answering success would hand the
    // caller whatever its variables happened to hold.
    baseRate = 0;
    minRate = 0;
    maxRate = 0;
    coefficient = 0.0F;
    return false;
}

int32_t TKyrCom::GetDialCoarseRatio(uint8_t, uint8_t) { return 1; }

void TKyrCom::SetDialRates(uint8_t, uint8_t, int32_t, int32_t, int32_t, float) {}

void TKyrCom::SetDialCoarseRatio(uint8_t, uint8_t, int32_t) {}

void TKyrCom::NotifyScanSettingA(uint8_t, int32_t) {}

void TKyrCom::NotifyScanSettingB(uint8_t, int32_t) {}
