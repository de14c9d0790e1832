// The J-type SEM column: lens and electrode supplies, stigmator, auto-focus
// coil, power switches, wobblers (the port-switched ones and those the server
// runs), analog read-backs, the gun's status, and the voltage linking that
// keeps the aligner, scan and AFC outputs calibrated as the beam energy
// changes.
#include "foundation/link/KyrCom.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/link/RegisterArithmetic.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"

namespace {

// Analog outputs.
constexpr int32_t kDacUeGain = 0xA00;
constexpr int32_t kDacACL = 0xA01;
constexpr int32_t kDacVInt = 0xA02;
constexpr int32_t kDacVS = 0xA03;
constexpr int32_t kDacCL1 = 0xA04;
constexpr int32_t kDacCL2 = 0xA05;
constexpr int32_t kDacAlign1Gain = 0xA0A;
constexpr int32_t kDacAlign23Gain = 0xA0B;
constexpr int32_t kDacAlign4Gain = 0xA12;
constexpr int32_t kDacUbGain = 0xA17;
constexpr int32_t kDacOL = 0xA18;
constexpr int32_t kDacCL3 = 0xA19;
constexpr int32_t kJSemDacWobbler = 0xA1A;
constexpr int32_t kJSemDacStigmaX = 0xA1B;
constexpr int32_t kJSemDacStigmaY = 0xA1C;
constexpr int32_t kDacAfcStigX = 0xA21;
constexpr int32_t kDacAfcStigY = 0xA22;
constexpr int32_t kDacAFC = 0xA23;
constexpr int32_t kDacDynamicScan = 0xA24;
constexpr int32_t kDacAfcDefX = 0xA25;
constexpr int32_t kDacAfcDefY = 0xA26;

// Bit ports.
constexpr int32_t kPortPower = 0xA00;  // output: switches; input: column status
constexpr int32_t kCL1PowerBit = 0x80;
constexpr int32_t kCL2PowerBit = 0x40;
constexpr int32_t kACLPowerBit = 0x20;
constexpr int32_t kVIntPowerBit = 0x10;
constexpr int32_t kBiasPowerBit = 0x08;
constexpr int32_t kVSPolarityBit = 0x04;
constexpr int32_t kWobbleCL1Bit = 0x02;
constexpr int32_t kWobbleCL2Bit = 0x01;
constexpr int32_t kPortOL = 0xA02;
constexpr int32_t kJSemWobbleOLBit = 0x01;
constexpr int32_t kJSemOLClearBit = 0x02;
constexpr int32_t kPortCL3 = 0xA03;
constexpr int32_t kWobbleCL3Bit = 0x04;
constexpr int32_t kCL3CompanionBit = 0x08;
constexpr int32_t kPortStigma = 0xA04;
constexpr int32_t kWobbleStigXBit = 0x01;
constexpr int32_t kWobbleStigYBit = 0x02;
// Keeps bits 0-2, 4-8, 14 and 15 of the input word. Bit 3 and bits 9-13 are dropped, so
// GetJSemStatus shows them as 0 whatever the port delivers.
constexpr uint16_t kStatusMask = 0xC1F7;

// SEM constant table items.
constexpr int32_t kItemUeRatio = 0;
constexpr int32_t kItemUbRatio = 1;
constexpr int32_t kItemUbMax = 35;
constexpr int32_t kItemUeMax = 36;
constexpr int32_t kItemSemType = 37;
constexpr int32_t kItemAfcScanK = 39;
constexpr int32_t kItemDynamicScan = 40;
constexpr int32_t kItemAfcOLRate = 41;
constexpr int32_t kItemVInt = 57;
constexpr int32_t kItemVAcc = 58;

// The floor also keeps the roots usable as divisors: the smallest ratio gives sqrt(0.0001) = 0.01,
// so the AFC read-backs never divide by zero.
constexpr double kMinimum = 0.0001;  // the floor of the maxima and ratios

// Callers hand over the unrounded product, which reaches 4096 on a 12-bit channel at full scale.
int32_t Code(int32_t bits, double x) { return ChannelCode(bits, x); }

double Limit(double x, double low, double high)
{
    // std::clamp would return a NaN unchanged, because both of its comparisons are false. Here it
    // becomes the low end, which on a symmetric range such as -100..100 is the negative limit and
    // not zero.
    if (std::isnan(x))
        return low;
    return std::clamp(x, low, high);
}

// A ratio of the voltage linking: 0..1 (before its own floor).
double RatioOf(double x) { return Limit(x, 0.0, 1.0); }

// The NaN test is needed separately, since x < kMinimum is false for NaN. The maxima that the
// voltage linking divides by all pass through here.
double RaisedMinimum(double x) { return x < kMinimum || std::isnan(x) ? kMinimum : x; }

}  // namespace

// ---------------------------------------------------------------- SEM type

void TKyrCom::SetSemType(uint8_t semType)
{
    // The load comes first so that the type and the maxima set below are laid over the loaded
    // constants.
    LoadSemConstants();
    // A type above 3 is stored as 0, so later type checks treat it as neither 1 nor 2.
    SetSemConstInt(kItemSemType, semType <= 3 ? semType : 0);
    // Only types 1 and 2 bring maxima of their own. Each setter also recomputes the ratios and
    // rewrites the linked outputs; SetSemUeMax still uses the previous Ub maximum for the Ub
    // ratio, and the SetSemUbMax call after it puts that right.
    if (semType == 1) {
        SetSemUeMax(15.0);
        SetSemUbMax(25.0);
    } else if (semType == 2) {
        SetSemUeMax(30.0);
        SetSemUbMax(40.0);
    }
}

// ---------------------------------------------------------------- analog read-backs

double TKyrCom::ReadJSemCurrent(int32_t channel, double scale, double low, double high)
{
    const double code = ReadInputReg(channel);
    // Code 2048 is zero and the scale is the value at 2048 codes from it. With scale 100 and
    // limits -15..0, code 1792 gives -256 / 2048 * 100 = -12.5, while code 1536 would give -25 and
    // is returned as -15.
    return Limit((code - 2048.0) / 2048.0 * scale, low, high);
}

// For a supply of one sign the limits also remove small readings of the other sign: code 2050
// would be about 0.1 here and comes back as 0.
double TKyrCom::GetJSemCL1Voltage() { return ReadJSemCurrent(0xA0F, 100.0, -15.0, 0.0); }
double TKyrCom::GetJSemCL2Voltage() { return ReadJSemCurrent(0xA10, 10.0, -6.0, 0.0); }
double TKyrCom::GetJSemACLVoltage() { return ReadJSemCurrent(0xA11, 10.0, -6.0, 0.0); }
double TKyrCom::GetJSemACLCurrent() { return ReadJSemCurrent(0xA0B, 1000.0, 0.0, 650.0); }
double TKyrCom::GetJSemOLCurrent() { return ReadJSemCurrent(0xA0A, 2.5, 0.0, 1.1); }
double TKyrCom::GetJSemAlign4UpperXCurrent() { return ReadJSemCurrent(0xA06, 1000.0, -500.0, 500.0); }
double TKyrCom::GetJSemAlign4UpperYCurrent() { return ReadJSemCurrent(0xA07, 1000.0, -500.0, 500.0); }
double TKyrCom::GetJSemAlign4LowerXCurrent() { return ReadJSemCurrent(0xA08, 1000.0, -500.0, 500.0); }
double TKyrCom::GetJSemAlign4LowerYCurrent() { return ReadJSemCurrent(0xA09, 1000.0, -500.0, 500.0); }
double TKyrCom::GetJSemAfcDefXCurrent() { return ReadJSemCurrent(0xA0C, 400.0, -200.0, 200.0); }
double TKyrCom::GetJSemAfcDefYCurrent() { return ReadJSemCurrent(0xA0D, 400.0, -200.0, 200.0); }
double TKyrCom::GetJSemAfcCurrent() { return ReadJSemCurrent(0xA0E, 400.0, -200.0, 200.0); }
double TKyrCom::GetJSemStigmaXCurrent() { return ReadJSemCurrent(0xA15, 400.0, -200.0, 200.0); }
double TKyrCom::GetJSemStigmaYCurrent() { return ReadJSemCurrent(0xA16, 400.0, -200.0, 200.0); }

// ---------------------------------------------------------------- supplies and lenses

void TKyrCom::SetJSemCL1(double kV) { WriteReg(kDacCL1, Code(16, std::fabs(kV) / 15.0 * 65536.0)); }
// Returns a magnitude, since the register holds no sign: -7.5 is written as 32768 and read back as
// 7.5. WriteJSemUeGain passes this result straight to SetJSemCL1, which accepts either sign.
double TKyrCom::GetJSemCL1() { return Limit(ReadOutputReg(kDacCL1) * 15.0 / 65536.0, 0.0, 15.0); }

void TKyrCom::SetJSemCL2(double kV) { WriteReg(kDacCL2, Code(16, std::fabs(kV) / 6.0 * 65536.0)); }
// Unlike CL1, the sign is put back here: both 3 and -3 are written as 32768 and read back as -3.
double TKyrCom::GetJSemCL2() { return Limit(-6.0 * ReadOutputReg(kDacCL2) / 65536.0, -6.0, 0.0); }

void TKyrCom::SetJSemACL(double kV) { WriteReg(kDacACL, Code(12, std::fabs(kV) / 6.0 * 4096.0)); }
// Gives the magnitude, so a setting of -3 (code 2048) reads as 3.
double TKyrCom::GetJSemACL() { return ReadOutputReg(kDacACL) * 6.0 / 4096.0; }

void TKyrCom::SetJSemVInt(double kV)
{
    // The sign is dropped, so the stored constant is a magnitude that can be added directly to the
    // acceleration voltage.
    const double v = Limit(std::fabs(kV), 0.0, 10.0);
    WriteReg(kDacVInt, Code(12, v / 10.0 * 4096.0));
    SetSemConst(kItemVInt, v);
    // Ub is the sum of intermediate and acceleration voltage. With 5 kV here, 15 kV acceleration
    // and a maximum of 25 the ratio is 20 / 25 = 0.8, and SetSemUbRatio rewrites the outputs that
    // depend on it.
    SetSemUbRatio(RatioOf((v + std::fabs(GetSemConst(kItemVAcc))) / GetSemUbMax()));
}

void TKyrCom::SetJSemVS(double value)
{
    // Zero counts as not positive and clears the polarity bit. The bit is switched before the new
    // level is written.
    if (value > 0.0)
        SetPortBits(kPortPower, kVSPolarityBit);
    else
        ClearPortBits(kPortPower, kVSPolarityBit);
    // The output is bipolar around 2048 with 48 as full scale: 24 gives 3072 and -24 gives 1024.
    WriteReg(kDacVS, Code(12, value / 48.0 * 2048.0 + 2048.0));
}

void TKyrCom::SetJSemOL(double percent)
{
    WriteReg(kDacOL, Code(16, percent / 100.0 * 65536.0));
    // Setting the lens current also ends its wobbler and releases the clear bit, so a call made
    // during the wait in ClearJSemOL cuts that pulse short.
    ClearPortBits(kPortOL, kJSemWobbleOLBit);
    ClearPortBits(kPortOL, kJSemOLClearBit);
}

double TKyrCom::GetJSemOL() { return Limit(ReadOutputReg(kDacOL) * 100.0 / 65536.0, 0.0, 100.0); }

void TKyrCom::SetJSemCL3(double percent) { WriteReg(kDacCL3, Code(16, percent / 100.0 * 65536.0)); }
double TKyrCom::GetJSemCL3() { return Limit(ReadOutputReg(kDacCL3) * 100.0 / 65536.0, 0.0, 100.0); }

// Percent around the middle of a 16-bit channel: 0 is 32768, 50 is 49152 and -50 is 16384.
void TKyrCom::SetJSemStigmaX(double percent) { WriteReg(kJSemDacStigmaX, Code(16, percent * 32768.0 / 100.0 + 32768.0)); }
double TKyrCom::GetJSemStigmaX()
{
    return Limit((ReadOutputReg(kJSemDacStigmaX) - 32768.0) * 100.0 / 32768.0, -100.0, 100.0);
}

void TKyrCom::SetJSemStigmaY(double percent) { WriteReg(kJSemDacStigmaY, Code(16, percent * 32768.0 / 100.0 + 32768.0)); }
double TKyrCom::GetJSemStigmaY()
{
    return Limit((ReadOutputReg(kJSemDacStigmaY) - 32768.0) * 100.0 / 32768.0, -100.0, 100.0);
}

void TKyrCom::SetJSemAFC(double percent)
{
    // The coil output is scaled by the root of the Ub ratio. At a ratio of 0.25 the root is 0.5,
    // so 50 percent becomes 0.5 * 0.5 * 2048 + 2048 = 2560.
    const double rootUb = std::sqrt(GetSemUbRatio());
    WriteReg(kDacAFC, Code(12, percent / 100.0 * rootUb * 2048.0 + 2048.0));
}

double TKyrCom::GetJSemAFC()
{
    const double code = ReadOutputReg(kDacAFC);
    // Divides by the present root, so it returns the percentage that was set only while the Ub
    // ratio is unchanged: code 2560 reads as 50 at a ratio of 0.25. The floor in GetSemUbRatio
    // keeps the divisor above zero.
    return Limit((code - 2048.0) / 2048.0 / std::sqrt(GetSemUbRatio()) * 100.0, -100.0, 100.0);
}

// Drives the same register as SetJSemAFC, so the later of the two calls decides the output.
void TKyrCom::SetJSemAFCOffset(double percent) { SetJSemAFC(percent); }

void TKyrCom::SetJSemAfcDefXK(double value)
{
    const double v = Limit(value, -1.0, 1.0);
    // Scaled with the root of the Ub ratio like the AFC output, but on 14 bits: 0.5 at a ratio of
    // 0.25 gives 0.5 * 0.5 * 8192 + 8192 = 10240. The getter divides the same root out again.
    WriteReg(kDacAfcDefX, Code(14, v * std::sqrt(GetSemUbRatio()) * 8192.0 + 8192.0));
}

double TKyrCom::GetJSemAfcDefXK()
{
    const double code = ReadOutputReg(kDacAfcDefX);
    return Limit((code - 8192.0) / std::sqrt(GetSemUbRatio()) / 8192.0, -1.0, 1.0);
}

void TKyrCom::SetJSemAfcDefYK(double value)
{
    const double v = Limit(value, -1.0, 1.0);
    WriteReg(kDacAfcDefY, Code(14, v * std::sqrt(GetSemUbRatio()) * 8192.0 + 8192.0));
}

double TKyrCom::GetJSemAfcDefYK()
{
    const double code = ReadOutputReg(kDacAfcDefY);
    return Limit((code - 8192.0) / std::sqrt(GetSemUbRatio()) / 8192.0, -1.0, 1.0);
}

// These two take no part in the voltage linking: no ratio enters the code and no ratio change
// rewrites them. A value of 0.5 gives 12288.
void TKyrCom::SetJSemAfcStigXK(double value) { WriteReg(kDacAfcStigX, Code(14, value * 8192.0 + 8192.0)); }
void TKyrCom::SetJSemAfcStigYK(double value) { WriteReg(kDacAfcStigY, Code(14, value * 8192.0 + 8192.0)); }

void TKyrCom::SetJSemWobblerAmplitude(double value)
{
    // A plain integer channel: rounded, and only kept within what the call can carry.
    const double v = std::isnan(value) ? 0.0 : value;
    // The double is limited before Round, so that an infinity also reaches it as a finite number.
    const int64_t code = std::clamp<int64_t>(Round(std::clamp(v, -2147483648.0, 2147483647.0)),
                                             std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    WriteReg(kJSemDacWobbler, static_cast<int32_t>(code));
}

// ---------------------------------------------------------------- other settings

void TKyrCom::SetJSemWD(double mm) { OleCheck(sockHard3_->SetRealConstant(7, 6, Limit(mm, 0.0, 10.0))); }
// The rate is objective-lens percent per AFC percent, as TransferJSemAfcToOL uses it. It is stored
// without a limit.
void TKyrCom::SetSemAfcOLRate(double value) { SetSemConst(kItemAfcOLRate, value); }
double TKyrCom::GetSemAfcOLRate() { return GetSemConst(kItemAfcOLRate); }

// ---------------------------------------------------------------- voltage linking

void TKyrCom::SetJSemVAcc(double kV)
{
    // For types other than 1 and 2 the value is used as passed, with neither the sign removed nor
    // a limit applied.
    double v = kV;
    const uint8_t type = GetSemType();
    if (type == 1)
        v = Limit(std::fabs(kV), 0.0, 15.0);
    else if (type == 2)
        v = Limit(std::fabs(kV), 0.0, 30.0);
    // Stored before the ratios, because SetJSemVInt, SetSemUeMax and SetSemUbMax later compute
    // their ratios from this constant.
    SetSemConst(kItemVAcc, v);
    // SetSemUeRatio already rewrites the Ub outputs, still with the old Ub ratio; the call after
    // it writes them again with the new one. For type 1 at 15 kV, with 5 kV intermediate voltage,
    // the ratios are 15 / 15 = 1 and 20 / 25 = 0.8.
    SetSemUeRatio(RatioOf(v / GetSemUeMax()));
    SetSemUbRatio(RatioOf((GetSemConst(kItemVInt) + v) / GetSemUbMax()));
}

void TKyrCom::SetSemUeMax(double kV)
{
    // A maximum of 0 is stored as 0.0001. Any acceleration voltage above that then gives a
    // quotient over 1, which RatioOf cuts to 1.
    const double m = RaisedMinimum(Limit(std::fabs(kV), 0.0, 30.0));
    SetSemConst(kItemUeMax, m);
    const double vacc = std::fabs(GetSemConst(kItemVAcc));
    SetSemUeRatio(RatioOf(vacc / m));
    // The Ub ratio does not depend on the Ue maximum, but it is recomputed from the stored
    // voltages so that both ratios describe the same state.
    SetSemUbRatio(RatioOf((std::fabs(GetSemConst(kItemVInt)) + vacc) / GetSemUbMax()));
}

void TKyrCom::SetSemUbMax(double kV)
{
    // Only the Ub ratio is renewed here, since the Ue ratio does not use this maximum.
    const double m = RaisedMinimum(Limit(std::fabs(kV), 0.0, 40.0));
    SetSemConst(kItemUbMax, m);
    SetSemUbRatio(RatioOf((std::fabs(GetSemConst(kItemVInt)) + std::fabs(GetSemConst(kItemVAcc))) / m));
}

// The floor is applied again on reading, because a constant that did not come through the setters
// may be 0 and is used as a divisor.
double TKyrCom::GetSemUeMax() { return RaisedMinimum(GetSemConst(kItemUeMax)); }
double TKyrCom::GetSemUbMax() { return RaisedMinimum(GetSemConst(kItemUbMax)); }

void TKyrCom::SetSemUeRatio(double ratio)
{
    // The ratio is stored before the writers run, because each of them reads it back from the
    // constants instead of taking it as an argument.
    SetSemConst(kItemUeRatio, Limit(ratio, kMinimum, 1.0));
    WriteJSemUeGain();
    WriteJSemAlign1Gain();
    WriteJSemAlign4Gain();
    RefreshSemDynamicScan();
    WriteJSemUbGain();
    WriteJSemAlign23Gain();
}

void TKyrCom::SetSemUbRatio(double ratio)
{
    // The Ue gain and the aligner-1 gain are left out, since they follow the Ue ratio alone.
    SetSemConst(kItemUbRatio, Limit(ratio, kMinimum, 1.0));
    WriteJSemAlign4Gain();
    RefreshSemDynamicScan();
    WriteJSemUbGain();
    // The aligner-2/3 gain follows the root of this ratio too; without it the
    // gain would keep the ratio of the last Ue change (an intermediate-voltage
    // change would never reach it, an acceleration change one step late).
    WriteJSemAlign23Gain();
}

// The limit on reading guards against constants stored by other means than the two setters. The
// writers can therefore count on 0.0001..1.
double TKyrCom::GetSemUeRatio() { return Limit(GetSemConst(kItemUeRatio), kMinimum, 1.0); }
double TKyrCom::GetSemUbRatio() { return Limit(GetSemConst(kItemUbRatio), kMinimum, 1.0); }

void TKyrCom::WriteJSemUeGain()
{
    WriteReg(kDacUeGain, Code(12, GetSemUeRatio() * 4096.0));
    // CL1 is rewritten with its own read-back, so the supply takes up the new gain.
    SetJSemCL1(GetJSemCL1());
}

void TKyrCom::WriteJSemAlign1Gain()
{
    // This gain follows the Ue ratio linearly, so 0.25 gives 1024. Unlinked, it stays at 4095, the
    // top of the 12-bit channel, whatever the voltage.
    WriteReg(kDacAlign1Gain, jsemAl1Unlink_ ? 4095 : Code(12, GetSemUeRatio() * 4096.0));
}

void TKyrCom::WriteJSemAlign23Gain()
{
    // Follows the root of the Ub ratio, unlike aligner 1: a ratio of 0.25 gives 0.5 * 4096 = 2048.
    WriteReg(kDacAlign23Gain, jsemAl23Unlink_ ? 4095 : Code(12, std::sqrt(GetSemUbRatio()) * 4096.0));
}

void TKyrCom::WriteJSemAlign4Gain()
{
    WriteReg(kDacAlign4Gain, jsemAl4Unlink_ ? 4095 : Code(12, std::sqrt(GetSemUbRatio()) * 4096.0));
}

void TKyrCom::WriteJSemUbGain() { WriteReg(kDacUbGain, Code(12, std::sqrt(GetSemUbRatio()) * 4096.0)); }

void TKyrCom::RefreshSemDynamicScan()
{
    const bool mode = IsSemDynamicScan();
    const double x = GetJSemAfcDefXK();
    const double y = GetJSemAfcDefYK();
    // Storing the mode again with its own value makes SetSemDynamicScan compute the output anew
    // with the present Ub ratio.
    SetSemDynamicScan(mode);
    SetJSemAfcDefXK(x);
    SetJSemAfcDefYK(y);
}

void TKyrCom::SetJSemAlign1Unlink(bool unlink)
{
    // An unchanged flag causes no register write. On a change the flag is stored first, because
    // the gain writer decides by it between 4095 and the linked code.
    if (unlink == jsemAl1Unlink_)
        return;
    jsemAl1Unlink_ = unlink;
    WriteJSemAlign1Gain();
}

void TKyrCom::SetJSemAlign23Unlink(bool unlink)
{
    if (unlink == jsemAl23Unlink_)
        return;
    jsemAl23Unlink_ = unlink;
    WriteJSemAlign23Gain();
}

void TKyrCom::SetJSemAlign4Unlink(bool unlink)
{
    if (unlink == jsemAl4Unlink_)
        return;
    jsemAl4Unlink_ = unlink;
    WriteJSemAlign4Gain();
}

void TKyrCom::TransferJSemAfcToOL()
{
    // Elsewhere the call does nothing: both the SEM type and the machine kind must be 1.
    if (GetSemType() != 1 || GetMachineKind() != 1)
        return;
    // The three values are read before anything is written. With AFC at 10 percent, a rate of 0.2
    // and the lens at 40 percent, the lens goes to 40 + 10 * 0.2 = 42 and the AFC to 0.
    const double afc = GetJSemAFC();
    const double rate = GetSemAfcOLRate();
    const double ol = GetJSemOL();
    // As a side effect SetJSemOL also stops the lens wobbler.
    SetJSemOL(ol + afc * rate);
    SetJSemAFC(0.0);
}

// ---------------------------------------------------------------- dynamic scan

void TKyrCom::SetSemDynamicScan(bool on)
{
    // The mode must be stored first, because WriteSemDynamicScanOutput reads it back to choose
    // between the idle level and the scaled one.
    SetSemConstInt(kItemDynamicScan, on ? 1 : 0);
    WriteSemDynamicScanOutput();
}

bool TKyrCom::IsSemDynamicScan() { return GetSemConstInt(kItemDynamicScan) == 1; }

void TKyrCom::SetSemAfcScanK(double value)
{
    // A negative factor only makes sense on the bipolar output. On the unipolar one it is raised
    // to 0.
    const double v = afcBipolar_ ? Limit(value, -100.0, 100.0) : Limit(value, 0.0, 100.0);
    SetSemConst(kItemAfcScanK, v);
    // While the mode is off the new factor is only stored; switching the mode on brings it to the
    // output.
    if (IsSemDynamicScan())
        WriteSemDynamicScanOutput();
}

void TKyrCom::WriteSemDynamicScanOutput()
{
    if (!IsSemDynamicScan()) {
        // The idle level is zero deflection, which is the middle of the 14-bit range on the
        // bipolar output and code 0 on the unipolar one.
        WriteReg(kDacDynamicScan, afcBipolar_ ? 8192 : 0);
        return;
    }
    const double k = GetSemConst(kItemAfcScanK);
    const double rootUb = std::sqrt(GetSemUbRatio());
    // With k = 50 and a Ub ratio of 0.25 the product is 0.5 * 0.5 = 0.25, giving 0.25 * 8192 +
    // 8192 = 10240 bipolar or 0.25 * 16384 = 4096 unipolar.
    const double code = afcBipolar_ ? k / 100.0 * rootUb * 8192.0 + 8192.0 : k / 100.0 * rootUb * 16384.0;
    WriteReg(kDacDynamicScan, Code(14, code));
}

// ---------------------------------------------------------------- switches

void TKyrCom::SetJSemPowerBit(int32_t bit, bool on)
{
    // The port also carries the VS polarity and the CL1 and CL2 wobbler bits, so a switch must
    // change its own bit and leave the rest.
    if (on)
        SetPortBits(kPortPower, bit);
    else
        ClearPortBits(kPortPower, bit);
}

void TKyrCom::SetJSemCL1Power(bool on) { SetJSemPowerBit(kCL1PowerBit, on); }
void TKyrCom::SetJSemCL2Power(bool on) { SetJSemPowerBit(kCL2PowerBit, on); }
void TKyrCom::SetJSemACLPower(bool on) { SetJSemPowerBit(kACLPowerBit, on); }
void TKyrCom::SetJSemVIntPower(bool on) { SetJSemPowerBit(kVIntPowerBit, on); }
void TKyrCom::SetJSemSampleBiasPower(bool on) { SetJSemPowerBit(kBiasPowerBit, on); }
bool TKyrCom::IsJSemCL1PowerOn() { return TestPortBits(kPortPower, kCL1PowerBit); }
bool TKyrCom::IsJSemCL2PowerOn() { return TestPortBits(kPortPower, kCL2PowerBit); }
bool TKyrCom::IsJSemACLPowerOn() { return TestPortBits(kPortPower, kACLPowerBit); }
bool TKyrCom::IsJSemVIntPowerOn() { return TestPortBits(kPortPower, kVIntPowerBit); }
bool TKyrCom::IsJSemSampleBiasPowerOn() { return TestPortBits(kPortPower, kBiasPowerBit); }

void TKyrCom::SetJSemWobblerCL1(bool on)
{
    // The other lens is deselected before this one is selected, so the two wobbler bits are not
    // set together, not even between the two writes. Switching off leaves the other lens alone.
    if (on) {
        ClearPortBits(kPortPower, kWobbleCL2Bit);
        SetPortBits(kPortPower, kWobbleCL1Bit);
    } else {
        ClearPortBits(kPortPower, kWobbleCL1Bit);
    }
}

void TKyrCom::SetJSemWobblerCL2(bool on)
{
    if (on) {
        ClearPortBits(kPortPower, kWobbleCL1Bit);
        SetPortBits(kPortPower, kWobbleCL2Bit);
    } else {
        ClearPortBits(kPortPower, kWobbleCL2Bit);
    }
}

void TKyrCom::SetJSemWobblerOL(bool on)
{
    if (on)
        SetPortBits(kPortOL, kJSemWobbleOLBit);
    else
        ClearPortBits(kPortOL, kJSemWobbleOLBit);
    // The clear bit is released in both directions, so neither starting nor stopping the wobbler
    // leaves the lens held in its cleared state.
    ClearPortBits(kPortOL, kJSemOLClearBit);
}

void TKyrCom::SetJSemWobblerCL3(bool on)
{
    if (on)
        SetPortBits(kPortCL3, kWobbleCL3Bit);
    else
        ClearPortBits(kPortCL3, kWobbleCL3Bit);
    // The companion bit is cleared whether the wobbler goes on or off; nothing in these methods
    // sets it.
    ClearPortBits(kPortCL3, kCL3CompanionBit);
}

void TKyrCom::SetJSemWobblerStigX(bool on)
{
    // Stigmator X and Y exclude each other in the same way as CL1 and CL2: first clear the other,
    // then set the own bit.
    if (on) {
        ClearPortBits(kPortStigma, kWobbleStigYBit);
        SetPortBits(kPortStigma, kWobbleStigXBit);
    } else {
        ClearPortBits(kPortStigma, kWobbleStigXBit);
    }
}

void TKyrCom::SetJSemWobblerStigY(bool on)
{
    if (on) {
        ClearPortBits(kPortStigma, kWobbleStigXBit);
        SetPortBits(kPortStigma, kWobbleStigYBit);
    } else {
        ClearPortBits(kPortStigma, kWobbleStigYBit);
    }
}

void TKyrCom::ClearJSemOL()
{
    // The wobbler is stopped first and is not restarted after the pulse. The call returns only
    // when the clear bit has been released.
    ClearPortBits(kPortOL, kJSemWobbleOLBit);
    SetPortBits(kPortOL, kJSemOLClearBit);
    // A fixed 2 s pulse through the program clock; the thread's windows keep
    // repainting while the lens is cleared.
    WaitWithMessages(2000);
    ClearPortBits(kPortOL, kJSemOLClearBit);
}

uint16_t TKyrCom::GetJSemStatus()
{
    uint16_t word = 0;
    // Reads the input side of the address whose output side carries the switches, so these bits
    // are column status and not an echo of what was switched.
    OleCheck(sockHard3_->ReadInputPort(kPortPower, word));
    return static_cast<uint16_t>(word & kStatusMask);
}

// ---------------------------------------------------------------- server-run wobblers

void TKyrCom::SetJSemWobblerVAcc(uint8_t range, uint8_t speed, bool on) { RunJSemWobbler(0, range, speed, on); }
// The first argument is the channel number that StartJSemWobbler turns into a target: 0
// acceleration, 1 extractor, 2 intermediate voltage, 3 ACL, 4 AFC.
void TKyrCom::SetJSemWobblerVExt(uint8_t range, uint8_t speed, bool on) { RunJSemWobbler(1, range, speed, on); }
void TKyrCom::SetJSemWobblerVInt(uint8_t range, uint8_t speed, bool on) { RunJSemWobbler(2, range, speed, on); }
void TKyrCom::SetJSemWobblerACL(uint8_t range, uint8_t speed, bool on) { RunJSemWobbler(3, range, speed, on); }
void TKyrCom::SetJSemWobblerAFC(uint8_t range, uint8_t speed, bool on) { RunJSemWobbler(4, range, speed, on); }

void TKyrCom::RunJSemWobbler(uint8_t channel, uint8_t range, uint8_t speed, bool on)
{
    // Stopping needs no channel, because the server call takes none: switching any of the five off
    // stops whichever one is running.
    if (!on) {
        OleCheck(sockHard3_->StopWobbler());
        return;
    }
    if (channel > 4)
        return;
    // Amplitudes of "L", "M", "H" per channel group; anything above "H" is 256.
    static constexpr int32_t kAmplitude[3][3] = {{80, 20, 16}, {512, 128, 80}, {1280, 320, 256}};
    // Acceleration and extractor have columns of their own and channels 2..4 share the third.
    // Range 1 on the ACL (channel 3) therefore gives kAmplitude[1][2] = 80.
    const int32_t group = channel < 2 ? channel : 2;
    const int32_t amplitude = range <= 2 ? kAmplitude[range][group] : 256;
    int32_t division = 20;
    int32_t interval = 10;
    // A faster speed number means more divisions or a shorter interval. Values above 4 keep the
    // preset 20 and 10, the same as speed 2.
    switch (speed) {
    case 0: division = 10; interval = 20; break;
    case 1: division = 15; interval = 20; break;
    case 2: division = 20; interval = 10; break;
    case 3: division = 25; interval = 5; break;
    case 4: division = 30; interval = 5; break;
    default: break;
    }
    StartJSemWobbler(channel, amplitude, division, interval);
}

void TKyrCom::SetSemHardWobbler(int32_t channel, int32_t amplitude, int32_t division, int32_t interval, bool on)
{
    if (!on) {
        OleCheck(sockHard3_->StopWobbler());
        return;
    }
    // Only channels 0..4 have a target.
    if (channel < 0 || channel > 4)
        return;
    // The amplitude counts in steps of the 12-bit channels. Channel 0 runs on 16 bits, so 10
    // becomes 160 there; channel 1 takes a factor of 4 and becomes 40.
    const int64_t factor = channel == 0 ? 16 : channel == 1 ? 4 : 1;
    // Multiplied in 64 bits, because an int32 amplitude times 16 can overflow before the clamp
    // sees it.
    const int64_t a = std::clamp<int64_t>(int64_t{amplitude} * factor, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
    StartJSemWobbler(channel, static_cast<int32_t>(a), std::max(division, 5), std::max(interval, 5));
}

void TKyrCom::StartJSemWobbler(int32_t channel, int32_t amplitude, int32_t division, int32_t interval)
{
    // Channels 0 and 1 go by the target numbers 0 and 1, the others by the register address of
    // their output. Both callers have already turned away channels above 4, so the default case is
    // the AFC.
    int32_t target = 0;
    int64_t centre = 0;
    int64_t full = 4095;
    switch (channel) {
    case 0:
        target = 0;
        // The centre comes from the stored acceleration voltage, converted to a 16-bit code, and
        // not from an output register.
        centre = ValueToCode(16, GetSemConst(kItemVAcc), 0.0, 15.36);
        full = 65535;
        break;
    case 1: {
        target = 1;
        double extractor = 0.0;
        // Item 10 of group 7 is the extractor voltage that SetMSemExtV stores, so the swing is
        // centred on the last value set there.
        OleCheck(sockHard3_->GetRealConstant(7, 10, extractor));
        centre = ValueToCode(16, extractor, 0.0, 5.12);
        full = 65535;
        break;
    }
    case 2: target = kDacVInt; centre = ReadOutputReg(kDacVInt); break;
    case 3: target = kDacACL; centre = ReadOutputReg(kDacACL); break;
    default: target = kDacAFC; centre = ReadOutputReg(kDacAFC); break;
    }
    // Each end is cut separately, so the swing becomes lopsided near a limit: centre 4000 with
    // amplitude 256 on a 12-bit channel runs from 3744 to 4095.
    const int64_t upper = std::min(centre + amplitude, full);
    const int64_t lower = std::max<int64_t>(centre - amplitude, 0);
    OleCheck(sockHard3_->StartWobbler(target, static_cast<int32_t>(upper), static_cast<int32_t>(lower), division,
                                      interval));
}

// ---------------------------------------------------------------- gun read-backs

double TKyrCom::GetJSemFilA() { return GetMSemFilA(); }
// The gun readings are shared with the monitoring SEM and go through its server interface.
double TKyrCom::GetJSemEmiA() { return GetMSemEmiA(); }
double TKyrCom::GetJSemAccA() { return GetMSemAccA(); }
double TKyrCom::GetJSemSupV() { return GetMSemSupV(); }
double TKyrCom::GetJSemExtV() { return GetMSemExtV(); }
double TKyrCom::GetJSemAccV() { return GetMSemAccV(); }
double TKyrCom::GetJSemFilV() { return GetMSemFilV(); }

int32_t TKyrCom::GetJSemGunError()
{
    // One reading: the bits of a code must all describe the same moment.
    int32_t status = 0;
    OleCheck(sockMonitoringSEM_->GetGunStatus(status));
    // The server's bits are repacked into a compact code in which errors add up: status 0x104
    // gives 32 + 2 = 34. Status bits not tested below are ignored, and 0 means that none of the
    // six is set.
    int32_t code = 0;
    if (status & 0x004)
        code += 32;
    if (status & 0x020)
        code += 1;
    if (status & 0x100)
        code += 2;
    if (status & 0x200)
        code += 4;
    if (status & 0x400)
        code += 8;
    if (status & 0x800)
        code += 16;
    return code;
}
