// The monitoring SEM: gun supplies through ISockMonitoringSEM, the column's
// lenses, alignment, scan mode, blanking and wobblers through the registers
// 0x700..0x719, and its adjustment values in the "MonitoringSEMData" block.
#include "foundation/link/KyrCom.h"

#include <algorithm>
#include <cmath>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/ServerCall.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"

namespace {

// The J-type column uses the same group: SetJSemWD writes item 6 and its extractor wobbler reads
// item 10.
constexpr int32_t kGroup = 7;  // machine constants of the monitoring SEM

// Machine constants of group 7.
constexpr int32_t kConstStigmaX = 0;
constexpr int32_t kConstStigmaY = 1;
// The first of four consecutive items. K2 to K4 are reached as this plus 1, 2 and 3, so items 3 to
// 5 are taken even though they have no names here.
constexpr int32_t kConstStigmaK1 = 2;
constexpr int32_t kConstWD = 6;
constexpr int32_t kConstAccV = 7;
constexpr int32_t kConstDvx = 8;
constexpr int32_t kConstDvy = 9;
constexpr int32_t kConstExtV = 10;
constexpr int32_t kConstSupV = 11;
constexpr int32_t kConstFilA = 12;

// Analog outputs.
constexpr int32_t kDacAccLinear = 0x700;
constexpr int32_t kDacAccSqrt = 0x701;
constexpr int32_t kDacAlign1SumX = 0x704;
constexpr int32_t kDacAlign1SumY = 0x705;
constexpr int32_t kDacAlign1WeightedX = 0x706;
constexpr int32_t kDacAlign1WeightedY = 0x707;
constexpr int32_t kDacCL = 0x708;
constexpr int32_t kDacWobbler = 0x709;
constexpr int32_t kDacOLCoarse = 0x70A;
constexpr int32_t kDacOLFine = 0x70B;
constexpr int32_t kDacDgx = 0x70E;
constexpr int32_t kDacDgy = 0x70F;
constexpr int32_t kDacDrx = 0x710;
constexpr int32_t kDacDry = 0x711;
constexpr int32_t kDacStigmaX = 0x712;
constexpr int32_t kDacStigmaY = 0x713;
constexpr int32_t kDacAlign2SumX = 0x714;
constexpr int32_t kDacAlign2SumY = 0x715;
constexpr int32_t kDacAlign2WeightedX = 0x716;
constexpr int32_t kDacAlign2WeightedY = 0x717;
constexpr int32_t kDacCoilX = 0x718;
constexpr int32_t kDacCoilY = 0x719;

// Analog inputs (a space of their own).
constexpr int32_t kAdcMonitorB = 0x70B;
constexpr int32_t kAdcCoilY = 0x70C;
constexpr int32_t kAdcMonitorA = 0x70D;
constexpr int32_t kAdcCoilX = 0x70E;

// Bit ports.
constexpr int32_t kPortMode = 0x700;
constexpr int32_t kModeBit1 = 0x1;
constexpr int32_t kModeBit2 = 0x2;
constexpr int32_t kModeBit4 = 0x4;
constexpr int32_t kFilterBit = 0x8;  // also the auxiliary wobbler selection
// Covers two bits, so switching the filter on sets 0x8 and clears 0x10 in one masked write.
constexpr int32_t kFilterMask = 0x18;
constexpr int32_t kWobbleCLBit = 0x200;
constexpr int32_t kPortLens = 0x701;
constexpr int32_t kWobblerOnBit = 0x1;
constexpr int32_t kCLPowerBit = 0x2;
constexpr int32_t kWobbleExtBit = 0x4;
constexpr int32_t kWobbleOLBit = 0x8;
constexpr int32_t kOLClearBit = 0x10;
constexpr int32_t kPortCoil = 0x703;
constexpr int32_t kCoilClearBit = 0x1;
constexpr int32_t kWobbleStigX1 = 0x2;
constexpr int32_t kWobbleStigY1 = 0x4;
constexpr int32_t kWobbleStigX2 = 0x8;
constexpr int32_t kWobbleStigY2 = 0x10;
// ClearMSemWobblerStig uses the whole set to see whether another stigmator coil is still selected.
constexpr int32_t kWobbleStigAll = kWobbleStigX1 | kWobbleStigY1 | kWobbleStigX2 | kWobbleStigY2;
constexpr int32_t kPortBeamMode = 0x704;

// Objective-lens coarse pair: 4096 x 257 steps over 0..0.5.
constexpr int64_t kOLSteps = 1052672;
// Equals 2048 + 4095 * 256, the first step count at which the coarse code would come down to 0.
// From there on the fine code is set to 0 as well.
constexpr int64_t kOLZeroFrom = 1050368;

// Items of table 21.
constexpr int32_t kVA1SX = 0, kVA1TX = 1, kVA1SY = 2, kVA1TY = 3;
constexpr int32_t kA1SXk = 4, kA1TXk = 5, kA1SYk = 6, kA1TYk = 7;
constexpr int32_t kVBLK = 8;
constexpr int32_t kDGXk = 11, kDGYk = 12, kDRXk = 13, kDRYk = 14, kFSXk = 15, kFSYk = 16;
constexpr int32_t kVA2SX = 17, kVA2TX = 18, kVA2SY = 19, kVA2TY = 20;
constexpr int32_t kA2SXk = 21, kA2TXk = 22, kA2SYk = 23, kA2TYk = 24;
constexpr int32_t kWD = 25;
constexpr int32_t kShiftRequestX = 26, kShiftRequestY = 27;
constexpr int32_t kFieldWidthX = 28, kFieldWidthY = 29;
constexpr int32_t kAccVoltage = 30;
constexpr int32_t kShiftOutputX = 33, kShiftOutputY = 34;

// The 12-bit channels take no code above 4095, nor, for the out-of-range
// inputs the callers do not limit (an alignment sum below -10 V, blanking
// beyond -5 V), one below 0: the bottom of the channel is what they get.
int32_t Code12(int64_t code) { return static_cast<int32_t>(std::clamp<int64_t>(code, 0, 4095)); }
// NaN is caught before the conversion to an integer, which has no defined result for it, and gives
// code 0.
int32_t Rounded12(double x) { return std::isnan(x) ? 0 : Code12(Round(x)); }
// Alignment 1 and blanking round down where the other outputs round to nearest: 2047.6 becomes
// 2047 here and 2048 in Rounded12.
int32_t Floored12(double x) { return std::isnan(x) ? 0 : Code12(static_cast<int64_t>(std::floor(x))); }

}  // namespace

// ---------------------------------------------------------------- helpers

double TKyrCom::GetMSemItem(int32_t item)
{
    // The item numbers of table 21 are the values of TMSemItem, so the constants above must stay
    // in step with that enumeration.
    return monitoringSEMData_->GetValue(static_cast<TMSemItem>(item));
}

void TKyrCom::SetMSemItem(int32_t item, double value)
{
    (void)monitoringSEMData_->SetValue(static_cast<TMSemItem>(item), value);
}

double TKyrCom::GetMSemConstant(int32_t item)
{
    double value = 0.0;
    // These values live on the server under group 7, apart from the table that GetMSemItem reads.
    // The working distance and the acceleration voltage are kept in both places.
    OleCheck(sockHard3_->GetRealConstant(kGroup, item, value));
    return value;
}

void TKyrCom::SetMSemConstant(int32_t item, double value)
{
    OleCheck(sockHard3_->SetRealConstant(kGroup, item, value));
}

void TKyrCom::PulseMSemPortBit(int32_t port, int32_t bit, int64_t ms)
{
    // The call blocks its caller for the whole pulse and leaves the bit cleared, even if it was
    // already set on entry.
    SetPortBits(port, bit);
    // A fixed pulse through the program clock: the windows of this thread
    // keep repainting while the bit is held.
    WaitWithMessages(ms);
    ClearPortBits(port, bit);
}

// ---------------------------------------------------------------- gun

void TKyrCom::SetMSemAccV(double value)
{
    const uint8_t type = GetSemType();
    // Voltages are negative here, so a positive request becomes 0. The limit also sets the scale:
    // the same voltage gives a smaller share on a type with a larger range.
    const double limit = type == 1 ? -15.0 : type == 2 ? -30.0 : -5.0;
    const double v = ClampValue(value, limit, 0.0);
    // Two outputs follow the voltage, one linearly and one by its root. For type 1 at -3.75 kV the
    // share is 0.25, which gives 1024 and 0.5 * 4096 = 2048; the full share gives 4096, cut to
    // 4095.
    const double share = std::fabs(v) / std::fabs(limit);
    WriteReg(kDacAccLinear, Rounded12(share * 4096.0));
    WriteReg(kDacAccSqrt, Rounded12(std::sqrt(share) * 4096.0));
    OleCheck(sockMonitoringSEM_->SetAccVoltage(v));
    // From here on the limited value is recorded, in the table and in the server's constants, so
    // both show what the supply was given and not what was asked for.
    SetMSemItem(kAccVoltage, v);
    SetMSemConstant(kConstAccV, v);
    // Clears one of the two bits that SetMSemScanModeNormal sets. Bit 1 stays as it was, so a
    // column in normal mode does not start to read as C.L. align mode.
    ClearMSemModeBit4();
}

void TKyrCom::SetMSemExtV(double value)
{
    // The stored value also serves as the centre of the J-type extractor wobbler. It is passed on
    // without a limit.
    SetMSemConstant(kConstExtV, value);
    OleCheck(sockMonitoringSEM_->SetExtractorVoltage(value));
}

void TKyrCom::SetMSemSupV(double value)
{
    SetMSemConstant(kConstSupV, value);
    OleCheck(sockMonitoringSEM_->SetSuppressorVoltage(value));
}

void TKyrCom::SetMSemFilA(double value)
{
    SetMSemConstant(kConstFilA, value);
    OleCheck(sockMonitoringSEM_->SetFilamentCurrent(value));
}

double TKyrCom::GetMSemFilA()
{
    // Asks the server on each call and keeps nothing, so this is the gun's own reading and not the
    // value stored by SetMSemFilA.
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetFilamentCurrent);
}

double TKyrCom::GetMSemEmiA()
{
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetEmissionCurrent);
}

double TKyrCom::GetMSemAccA()
{
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetAccCurrent);
}

double TKyrCom::GetMSemSupV()
{
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetSuppressorVoltage);
}

double TKyrCom::GetMSemExtV()
{
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetExtractorVoltage);
}

double TKyrCom::GetMSemAccV()
{
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetAccVoltage);
}

double TKyrCom::GetMSemFilV()
{
    return AskServer(*sockMonitoringSEM_, &ISockMonitoringSEM::GetFilamentVoltage);
}

void TKyrCom::PrepareMSemTfeStart() { OleCheck(sockMonitoringSEM_->PrepareTfeStart()); }

double TKyrCom::GetMSemMonitor0() { return monitoringSEMData_->GetMonitor(0); }
double TKyrCom::GetMSemMonitor1() { return monitoringSEMData_->GetMonitor(1); }
double TKyrCom::GetMSemMonitor2() { return monitoringSEMData_->GetMonitor(2); }

// Reads an analog input. Input addresses overlap the output addresses, so 0x70B is a monitor
// voltage here but the fine objective-lens code when written.
double TKyrCom::GetMSemMonitorVoltageA() { return CodeToValue(ReadInputReg(kAdcMonitorA), 12, -10.0, 10.0); }
double TKyrCom::GetMSemMonitorVoltageB() { return CodeToValue(ReadInputReg(kAdcMonitorB), 12, -10.0, 10.0); }

// ---------------------------------------------------------------- lenses

void TKyrCom::SetMSemCL(double value)
{
    // Only negative values drive the lens: -2.5 gives 2048, -5 gives 4096 cut to 4095, and a
    // positive value gives 0.
    const double v = ClampValue(value, -5.0, 0.0);
    WriteReg(kDacCL, Rounded12(std::fabs(v) / 5.0 * 4096.0));
}

void TKyrCom::SetMSemCLPowerOn() { SetPortBits(kPortLens, kCLPowerBit); }
void TKyrCom::SetMSemCLPowerOff() { ClearPortBits(kPortLens, kCLPowerBit); }

void TKyrCom::SetMSemOLCoarse(double value)
{
    const double v = ClampValue(value, 0.0, 0.5);
    // The value becomes a step count that runs against the codes: value 0 has the highest codes
    // and 0.5 the lowest.
    const auto n = static_cast<int64_t>(v / 0.5 * static_cast<double>(kOLSteps));
    int32_t coarse;
    int32_t fine;
    if (n >= kOLZeroFrom) {
        coarse = 0;
        fine = 0;
    } else if (n >= 2048) {
        // The fine code is parked at 2048 and the coarse code alone sets the value. For 0.25, n is
        // 526336 and the coarse code is 4095 - 524288 / 256 = 2047.
        coarse = static_cast<int32_t>(4095 - (n - 2048) / 256);
        fine = 2048;
    } else {
        // Below one coarse step the fine code carries the rest, so that the
        // read-back (4095 counted as 4096) gives n again.
        coarse = 4095;
        // For 0.0005, n is 1052 and the fine code 4096 - 1052 = 3044. At n = 0 the result 4096
        // does not fit into 12 bits and is cut to 4095.
        fine = static_cast<int32_t>(std::min<int64_t>(4096 - n, 4095));
    }
    WriteReg(kDacOLCoarse, coarse);
    WriteReg(kDacOLFine, fine);
}

double TKyrCom::GetMSemOLCoarse()
{
    int64_t coarse = ReadOutputReg(kDacOLCoarse);
    int64_t fine = ReadOutputReg(kDacOLFine);
    // The top code of either channel stands for 4096, so that the pair 4095 and 4095 adds up to
    // 1052672 steps and reads as exactly 0.
    if (coarse == 4095)
        coarse = 4096;
    if (fine == 4095)
        fine = 4096;
    return static_cast<double>(kOLSteps - (coarse * 256 + fine)) * 0.5 / static_cast<double>(kOLSteps);
}

void TKyrCom::ResetMSemOverLoad()
{
    // Writes the same pair as SetMSemOLCoarse(0), so the read-back afterwards is 0.
    WriteReg(kDacOLCoarse, 4095);
    WriteReg(kDacOLFine, 4095);
}

// Holds the bit for 3 s, and the caller waits that long.
void TKyrCom::PulseMSemOLClear() { PulseMSemPortBit(kPortLens, kOLClearBit, 3000); }

void TKyrCom::SetMSemFieldWidth(double width)
{
    // The width is recorded for both axes in every mode. Only then does the beam control mode
    // decide whether the server gets the width itself or the matching magnification index is
    // selected.
    SetMSemItem(kFieldWidthX, width);
    SetMSemItem(kFieldWidthY, width);
    if (GetBeamCtrlMode() == 0)
        OleCheck(sockMonitoringSEM_->SetFieldWidth(width));
    else
        SetMagIndex(FovToMagIndex(width));
}

// ---------------------------------------------------------------- alignment and scan

void TKyrCom::WriteMSemAlign1Outputs()
{
    // 10 V is half the range: a sum of 2.5 V gives 2560, and 10 V gives 4096, which is cut to
    // 4095.
    const auto code = [](double volts) { return Floored12(volts / 10.0 * 2048.0 + 2048.0); };
    const double sx = GetMSemItem(kVA1SX);
    const double tx = GetMSemItem(kVA1TX);
    const double sy = GetMSemItem(kVA1SY);
    const double ty = GetMSemItem(kVA1TY);
    // Each axis drives two outputs from the same shift and tilt: one with the plain sum and one
    // with each part weighted by its own coefficient. Blanking takes over all four registers, and
    // this method restores them from the table.
    WriteReg(kDacAlign1SumX, code(sx + tx));
    WriteReg(kDacAlign1SumY, code(sy + ty));
    WriteReg(kDacAlign1WeightedX, code(GetMSemItem(kA1SXk) * sx + GetMSemItem(kA1TXk) * tx));
    WriteReg(kDacAlign1WeightedY, code(GetMSemItem(kA1SYk) * sy + GetMSemItem(kA1TYk) * ty));
}

void TKyrCom::WriteMSemAlign2Outputs()
{
    // Takes a fraction of full scale, not volts: the callers below have already divided, so 1.0 is
    // the top and -1.0 the bottom of the range.
    const auto code = [](double v) { return Rounded12(v * 2048.0 + 2048.0); };
    const double sx = GetMSemItem(kVA2SX);
    const double tx = GetMSemItem(kVA2TX);
    const double sy = GetMSemItem(kVA2SY);
    const double ty = GetMSemItem(kVA2TY);
    const double outX = GetMSemItem(kShiftOutputX);
    const double outY = GetMSemItem(kShiftOutputY);
    // Each axis receives a share of the other one's shift. Both lines read the stored outputs and
    // not each other's result, so their order does not matter.
    const double shiftX = outX + GetMSemItem(kDRXk) * outY;
    const double shiftY = outY + GetMSemItem(kDRYk) * outX;
    // Alignment counts on a 12 V scale and beam shift on a 10 V scale before they are added. A sum
    // of 3 with a shift of 2.5 gives 0.25 + 0.25 = 0.5, which is code 3072.
    WriteReg(kDacAlign2SumX, code((sx + tx) / 12.0 + shiftX / 10.0));
    WriteReg(kDacAlign2SumY, code((sy + ty) / 12.0 + shiftY / 10.0));
    // The weighted outputs scale shift and tilt by their own coefficients, and the beam shift by
    // the DG coefficient of the axis.
    WriteReg(kDacAlign2WeightedX,
             code((GetMSemItem(kA2SXk) * sx + GetMSemItem(kA2TXk) * tx) / 12.0 + GetMSemItem(kDGXk) * shiftX / 10.0));
    WriteReg(kDacAlign2WeightedY,
             code((GetMSemItem(kA2SYk) * sy + GetMSemItem(kA2TYk) * ty) / 12.0 + GetMSemItem(kDGYk) * shiftY / 10.0));
}

namespace {
// Full scale is 12 V on either side of 2048, so 6 V gives 3072. Larger values stop at 0 or 4095.
int32_t ScanCode(double volts) { return Rounded12(volts / 12.0 * 2048.0 + 2048.0); }
}  // namespace

void TKyrCom::SetMSemScanModeCLAlign()
{
    // Bit 2 set with bits 1 and 4 clear is exactly the pattern that IsMSemCLAlignMode looks for.
    // If it changes here, it must change there too.
    SetPortBits(kPortMode, kModeBit2);
    ClearPortBits(kPortMode, kModeBit1);
    ClearPortBits(kPortMode, kModeBit4);
    // Alignment 2 gets the weighted alignment-1 deflection with the sign reversed. With both
    // coefficients 1, a shift of 2 and a tilt of 1, the result is -3 V, code 1536.
    WriteReg(kDacAlign2SumX, ScanCode(-(GetMSemItem(kA1SXk) * GetMSemItem(kVA1SX)) -
                                      GetMSemItem(kA1TXk) * GetMSemItem(kVA1TX)));
    WriteReg(kDacAlign2SumY, ScanCode(-(GetMSemItem(kA1SYk) * GetMSemItem(kVA1SY)) -
                                      GetMSemItem(kA1TYk) * GetMSemItem(kVA1TY)));
}

void TKyrCom::SetMSemScanModeNormal()
{
    // The reverse bit pattern of the C.L. align mode. The alignment-2 sums are then rebuilt from
    // their own stored values, which that mode had replaced in the registers but not in the table.
    ClearPortBits(kPortMode, kModeBit2);
    SetPortBits(kPortMode, kModeBit1);
    SetPortBits(kPortMode, kModeBit4);
    const double outX = GetMSemItem(kShiftOutputX);
    const double outY = GetMSemItem(kShiftOutputY);
    WriteReg(kDacAlign2SumX,
             ScanCode(GetMSemItem(kVA2SX) + GetMSemItem(kVA2TX) + outX + GetMSemItem(kDRXk) * outY));
    WriteReg(kDacAlign2SumY,
             ScanCode(GetMSemItem(kVA2SY) + GetMSemItem(kVA2TY) + outY + GetMSemItem(kDRYk) * outX));
}

bool TKyrCom::IsMSemCLAlignMode()
{
    // All three bits must match. Any other pattern counts as not aligning, so SetMSemAlign1Item
    // then leaves alignment 2 alone.
    if (!TestPortBits(kPortMode, kModeBit2))
        return false;
    if (TestPortBits(kPortMode, kModeBit1))
        return false;
    return !TestPortBits(kPortMode, kModeBit4);
}

void TKyrCom::SetMSemBlankingOn()
{
    // Blanking drives the alignment-1 pairs at 4096 codes per 10 V, twice the
    // alignment scale, in opposite directions.
    const double vblk = GetMSemItem(kVBLK);
    // With 2.5 V the sums go to 3072 and the weighted outputs to 1024. At 5 V both ends of the
    // range are reached, 4095 after the cut and 0.
    const int32_t plus = Floored12(vblk / 10.0 * 4096.0 + 2048.0);
    const int32_t minus = Floored12(-vblk / 10.0 * 4096.0 + 2048.0);
    // Only the registers are overwritten. The stored alignment values stay as they are, which is
    // what lets SetMSemBlankingOff bring them back.
    WriteReg(kDacAlign1SumX, plus);
    WriteReg(kDacAlign1SumY, plus);
    WriteReg(kDacAlign1WeightedX, minus);
    WriteReg(kDacAlign1WeightedY, minus);
    (void)monitoringSEMData_->SetGunBlankState(-1);
}

void TKyrCom::SetMSemBlankingOff()
{
    // Alignment changes made while the beam was blanked take effect here too, since the outputs
    // are computed from the table at this moment.
    WriteMSemAlign1Outputs();
    (void)monitoringSEMData_->SetGunBlankState(0);
}

void TKyrCom::SetMSem2BeamMode(uint8_t mode)
{
    (void)monitoringSEMData_->SetBeamMode(mode);
    // The mode is recorded even where the hardware is not fitted; only the port write depends on
    // the answer being 1.
    int32_t fitted = 0;
    OleCheck(sockHard3_->GetHardwareInfo(7, 7, fitted));
    if (fitted != 1)
        return;
    // The two port bits count down as the mode counts up: 1 gives 3, 2 gives 2, 3 gives 1. Mode 0
    // and anything above 3 give 0.
    int32_t bits = 0;
    switch (mode) {
    case 1: bits = 3; break;
    case 2: bits = 2; break;
    case 3: bits = 1; break;
    default: bits = 0; break;
    }
    WritePortBits(kPortBeamMode, bits, 0x3);
}

void TKyrCom::SetMSemDefFilterOn() { WritePortBits(kPortMode, kFilterBit, kFilterMask); }
void TKyrCom::SetMSemDefFilterOff() { WritePortBits(kPortMode, 0, kFilterMask); }
void TKyrCom::ClearMSemModeBit4() { ClearPortBits(kPortMode, kModeBit4); }

// ---------------------------------------------------------------- wobblers

void TKyrCom::SetMSemWobbler(double amplitude, double limit, double codeScale, int32_t selectPort, int32_t selectBit)
{
    const double a = ClampValue(amplitude, 0.0, limit);
    // The amplitude channel is 8 bits wide.
    const int64_t code = std::isnan(a) ? 0 : std::min<int64_t>(Round(a * codeScale), 255);
    // The amplitude is written before the on bit and the selection, so the coil does not start
    // with the amplitude of the previous wobbler.
    WriteReg(kDacWobbler, static_cast<int32_t>(code));
    SetPortBits(kPortLens, kWobblerOnBit);
    SetPortBits(selectPort, selectBit);
}

void TKyrCom::SetMSemWobblerExt(double amplitude) { SetMSemWobbler(amplitude, 0.5, 256.0 / 0.5, kPortLens, kWobbleExtBit); }
void TKyrCom::SetMSemWobblerCL(double amplitude) { SetMSemWobbler(amplitude, 1.0, 256.0, kPortMode, kWobbleCLBit); }
void TKyrCom::SetMSemWobblerOL(double amplitude) { SetMSemWobbler(amplitude, 0.05, 256.0, kPortLens, kWobbleOLBit); }
// The stigmator coils are selected on the coil port, while the on bit sits on the lens port, so
// stopping one involves both ports.
void TKyrCom::SetMSemWobblerStigX1(double amplitude) { SetMSemWobbler(amplitude, 1.0, 256.0, kPortCoil, kWobbleStigX1); }
void TKyrCom::SetMSemWobblerStigY1(double amplitude) { SetMSemWobbler(amplitude, 1.0, 256.0, kPortCoil, kWobbleStigY1); }
void TKyrCom::SetMSemWobblerStigX2(double amplitude) { SetMSemWobbler(amplitude, 1.0, 256.0, kPortCoil, kWobbleStigX2); }
void TKyrCom::SetMSemWobblerStigY2(double amplitude) { SetMSemWobbler(amplitude, 1.0, 256.0, kPortCoil, kWobbleStigY2); }

void TKyrCom::ClearMSemWobblerExt()
{
    ClearPortBits(kPortLens, kWobblerOnBit);
    ClearPortBits(kPortLens, kWobbleExtBit);
}

void TKyrCom::ClearMSemWobblerCL()
{
    ClearPortBits(kPortLens, kWobblerOnBit);
    ClearPortBits(kPortMode, kWobbleCLBit);
}

void TKyrCom::ClearMSemWobblerOL()
{
    ClearPortBits(kPortLens, kWobblerOnBit);
    ClearPortBits(kPortLens, kWobbleOLBit);
}

void TKyrCom::ClearMSemWobblerAux()
{
    ClearPortBits(kPortLens, kWobblerOnBit);
    // This is the bit that SetMSemDefFilterOn sets, so ending the auxiliary wobbler switches the
    // filter off as well.
    ClearPortBits(kPortMode, kFilterBit);
}

void TKyrCom::ClearMSemWobblerStig(int32_t bit)
{
    ClearPortBits(kPortCoil, bit);
    // The on bit serves all four stigmator coils and is dropped only with the last of them:
    // clearing X1 while Y1 is selected leaves 0x4 in the test, and Y1 goes on.
    if ((ReadPortBits(kPortCoil) & (kWobbleStigAll & ~bit)) == 0)
        ClearPortBits(kPortLens, kWobblerOnBit);
}

void TKyrCom::ClearMSemWobblerStigX1() { ClearMSemWobblerStig(kWobbleStigX1); }
void TKyrCom::ClearMSemWobblerStigY1() { ClearMSemWobblerStig(kWobbleStigY1); }
void TKyrCom::ClearMSemWobblerStigX2() { ClearMSemWobblerStig(kWobbleStigX2); }
void TKyrCom::ClearMSemWobblerStigY2() { ClearMSemWobblerStig(kWobbleStigY2); }

// ---------------------------------------------------------------- stigmator and coefficients

double TKyrCom::GetMSemStigmaX() { return GetMSemConstant(kConstStigmaX); }
// Only the server's constant changes; no stigmator register is written from here.
void TKyrCom::SetMSemStigmaX(double value) { SetMSemConstant(kConstStigmaX, value); }
double TKyrCom::GetMSemStigmaY() { return GetMSemConstant(kConstStigmaY); }
void TKyrCom::SetMSemStigmaY(double value) { SetMSemConstant(kConstStigmaY, value); }
double TKyrCom::GetMSemStigmaK1() { return GetMSemConstant(kConstStigmaK1); }
void TKyrCom::SetMSemStigmaK1(double value) { SetMSemConstant(kConstStigmaK1, value); }
double TKyrCom::GetMSemStigmaK2() { return GetMSemConstant(kConstStigmaK1 + 1); }
void TKyrCom::SetMSemStigmaK2(double value) { SetMSemConstant(kConstStigmaK1 + 1, value); }
double TKyrCom::GetMSemStigmaK3() { return GetMSemConstant(kConstStigmaK1 + 2); }
void TKyrCom::SetMSemStigmaK3(double value) { SetMSemConstant(kConstStigmaK1 + 2, value); }
double TKyrCom::GetMSemStigmaK4() { return GetMSemConstant(kConstStigmaK1 + 3); }
void TKyrCom::SetMSemStigmaK4(double value) { SetMSemConstant(kConstStigmaK1 + 3, value); }

void TKyrCom::ResetMSemStigma()
{
    // Acts on the registers alone. The stored stigmator constants keep their values, so the
    // getters still return them afterwards.
    WriteReg(kDacStigmaX, 0);
    WriteReg(kDacStigmaY, 0);
}

double TKyrCom::GetMSemDvxK() { return GetMSemConstant(kConstDvx); }
void TKyrCom::SetMSemDvxK(double value) { SetMSemConstant(kConstDvx, value); }
double TKyrCom::GetMSemDvyK() { return GetMSemConstant(kConstDvy); }
void TKyrCom::SetMSemDvyK(double value) { SetMSemConstant(kConstDvy, value); }

double TKyrCom::GetMSemDgxK() { return GetMSemItem(kDGXk); }
double TKyrCom::GetMSemDgyK() { return GetMSemItem(kDGYk); }

void TKyrCom::SetMSemDgxK(double value)
{
    // The coefficient is used twice: as the code written below and as the factor for the beam
    // shift in WriteMSemAlign2Outputs. Storing the limited value keeps the two in agreement.
    const double v = ClampValue(value, 0.0, 2.5);
    SetMSemItem(kDGXk, v);
    // The range 0..2.5 fills the channel: 1.25 gives 2048, and 2.5 gives 4096, cut to 4095.
    WriteReg(kDacDgx, Rounded12(v * 4096.0 / 2.5));
}

void TKyrCom::SetMSemDgyK(double value)
{
    const double v = ClampValue(value, 0.0, 2.5);
    SetMSemItem(kDGYk, v);
    WriteReg(kDacDgy, Rounded12(v * 4096.0 / 2.5));
}

// The X coefficient is the share of the Y shift that is added to X, and the Y coefficient the
// share of the X shift added to Y.
double TKyrCom::GetMSemDrxK() { return GetMSemItem(kDRXk); }
double TKyrCom::GetMSemDryK() { return GetMSemItem(kDRYk); }

void TKyrCom::SetMSemDrxK(double value)
{
    const double v = ClampValue(value, -0.6, 0.6);
    SetMSemItem(kDRXk, v);
    WriteReg(kDacDrx, Rounded12(v * 2048.0 / 0.06 + 2048.0));
}

void TKyrCom::SetMSemDryK(double value)
{
    const double v = ClampValue(value, -0.6, 0.6);
    SetMSemItem(kDRYk, v);
    WriteReg(kDacDry, Rounded12(v * 2048.0 / 0.06 + 2048.0));
}

double TKyrCom::GetMSemFsxK() { return GetMSemItem(kFSXk); }
double TKyrCom::GetMSemFsyK() { return GetMSemItem(kFSYk); }

void TKyrCom::SetMSemFsxK(double value)
{
    SetMSemItem(kFSXk, value);
    // Renews the stored shift voltage only. The registers take it up at the next write of the
    // alignment-2 outputs.
    UpdateMSemBeamShiftX();
}

void TKyrCom::SetMSemFsyK(double value)
{
    SetMSemItem(kFSYk, value);
    UpdateMSemBeamShiftY();
}

double TKyrCom::GetMSemVblk() { return GetMSemItem(kVBLK); }
// Stored only. SetMSemBlankingOn reads it when it is next called, so a beam that is already
// blanked keeps its old deflection.
void TKyrCom::SetMSemVblk(double value) { SetMSemItem(kVBLK, value); }

// ---------------------------------------------------------------- alignment values

void TKyrCom::SetMSemAlign1Item(int32_t item, double value)
{
    // Must be stored before the mode check, since SetMSemScanModeCLAlign reads the table again.
    // Outside that mode no register changes until WriteMSemAlign1Outputs runs.
    SetMSemItem(item, value);
    // The C.L. align mode drives alignment 2 from the alignment-1 values.
    if (IsMSemCLAlignMode())
        SetMSemScanModeCLAlign();
}

double TKyrCom::GetMSemAlign1ShiftX() { return GetMSemItem(kVA1SX); }
void TKyrCom::SetMSemAlign1ShiftX(double value) { SetMSemAlign1Item(kVA1SX, value); }
double TKyrCom::GetMSemAlign1TiltX() { return GetMSemItem(kVA1TX); }
void TKyrCom::SetMSemAlign1TiltX(double value) { SetMSemAlign1Item(kVA1TX, value); }
double TKyrCom::GetMSemAlign1ShiftY() { return GetMSemItem(kVA1SY); }
void TKyrCom::SetMSemAlign1ShiftY(double value) { SetMSemAlign1Item(kVA1SY, value); }
double TKyrCom::GetMSemAlign1TiltY() { return GetMSemItem(kVA1TY); }
void TKyrCom::SetMSemAlign1TiltY(double value) { SetMSemAlign1Item(kVA1TY, value); }
double TKyrCom::GetMSemAlign1ShiftXK() { return GetMSemItem(kA1SXk); }
void TKyrCom::SetMSemAlign1ShiftXK(double value) { SetMSemAlign1Item(kA1SXk, value); }
double TKyrCom::GetMSemAlign1TiltXK() { return GetMSemItem(kA1TXk); }
void TKyrCom::SetMSemAlign1TiltXK(double value) { SetMSemAlign1Item(kA1TXk, value); }
double TKyrCom::GetMSemAlign1ShiftYK() { return GetMSemItem(kA1SYk); }
void TKyrCom::SetMSemAlign1ShiftYK(double value) { SetMSemAlign1Item(kA1SYk, value); }
double TKyrCom::GetMSemAlign1TiltYK() { return GetMSemItem(kA1TYk); }
void TKyrCom::SetMSemAlign1TiltYK(double value) { SetMSemAlign1Item(kA1TYk, value); }

double TKyrCom::GetMSemAlign2ShiftX() { return GetMSemItem(kVA2SX); }
// The alignment-2 setters only fill the table. WriteMSemAlign2Outputs or SetMSemScanModeNormal
// carries the values to the registers.
void TKyrCom::SetMSemAlign2ShiftX(double value) { SetMSemItem(kVA2SX, value); }
double TKyrCom::GetMSemAlign2TiltX() { return GetMSemItem(kVA2TX); }
void TKyrCom::SetMSemAlign2TiltX(double value) { SetMSemItem(kVA2TX, value); }
double TKyrCom::GetMSemAlign2ShiftY() { return GetMSemItem(kVA2SY); }
void TKyrCom::SetMSemAlign2ShiftY(double value) { SetMSemItem(kVA2SY, value); }
double TKyrCom::GetMSemAlign2TiltY() { return GetMSemItem(kVA2TY); }
void TKyrCom::SetMSemAlign2TiltY(double value) { SetMSemItem(kVA2TY, value); }
double TKyrCom::GetMSemAlign2ShiftXK() { return GetMSemItem(kA2SXk); }
void TKyrCom::SetMSemAlign2ShiftXK(double value) { SetMSemItem(kA2SXk, value); }
double TKyrCom::GetMSemAlign2TiltXK() { return GetMSemItem(kA2TXk); }
void TKyrCom::SetMSemAlign2TiltXK(double value) { SetMSemItem(kA2TXk, value); }
double TKyrCom::GetMSemAlign2ShiftYK() { return GetMSemItem(kA2SYk); }
void TKyrCom::SetMSemAlign2ShiftYK(double value) { SetMSemItem(kA2SYk, value); }
double TKyrCom::GetMSemAlign2TiltYK() { return GetMSemItem(kA2TYk); }
void TKyrCom::SetMSemAlign2TiltYK(double value) { SetMSemItem(kA2TYk, value); }

// ---------------------------------------------------------------- working distance and beam shift

double TKyrCom::GetMSemWD() { return GetMSemConstant(kConstWD); }

void TKyrCom::SetMSemWD(double value)
{
    // The table copy has to be set before the updates below, because the beam shift picks its
    // divisor from it and not from the server's constant that GetMSemWD returns.
    SetMSemItem(kWD, value);
    SetMSemConstant(kConstWD, value);
    UpdateMSemBeamShiftX();
    UpdateMSemBeamShiftY();
}

// Returns the shift that was asked for. The limited voltage derived from it is a separate item, so
// a request beyond the range still reads back in full.
double TKyrCom::GetMSemBeamShiftX() { return GetMSemItem(kShiftRequestX); }
double TKyrCom::GetMSemBeamShiftY() { return GetMSemItem(kShiftRequestY); }

void TKyrCom::SetMSemBeamShiftX(double value)
{
    SetMSemItem(kShiftRequestX, value);
    // The order matters: the request is stored, the voltage is derived from it, and the outputs
    // are then written from that voltage. Both axes are rewritten, because each carries a share of
    // the other's shift.
    UpdateMSemBeamShiftX();
    WriteMSemAlign2Outputs();
}

void TKyrCom::SetMSemBeamShiftY(double value)
{
    SetMSemItem(kShiftRequestY, value);
    UpdateMSemBeamShiftY();
    WriteMSemAlign2Outputs();
}

void TKyrCom::UpdateMSemBeamShift(int32_t coefficient, int32_t request, int32_t output)
{
    // The deflection per volt depends on the working distance band.
    const double wd = GetMSemItem(kWD);
    // A distance of exactly 5.5 belongs to the middle band and exactly 7.0 to the upper one.
    const double divisor = wd < 5.5 ? 19.72 : wd < 7.0 ? 3.235 : 31.18;
    // At distance 5 with coefficient 1, a request of 100 gives 100 / 19.72 * 1.11 = 5.63 V. A
    // request of 200 would give 11.26 V and is held at 10 V.
    double volts = GetMSemItem(coefficient) * GetMSemItem(request) / divisor * 1.11;
    if (volts < -10.0)
        volts = -10.0;
    else if (volts > 10.0)
        volts = 10.0;
    SetMSemItem(output, volts);
}

void TKyrCom::UpdateMSemBeamShiftX() { UpdateMSemBeamShift(kFSXk, kShiftRequestX, kShiftOutputX); }
void TKyrCom::UpdateMSemBeamShiftY() { UpdateMSemBeamShift(kFSYk, kShiftRequestY, kShiftOutputY); }

// ---------------------------------------------------------------- coil

void TKyrCom::CenterMSemCoil()
{
    // The middle of the 12-bit range, which stands for zero on the scale of -0.25..0.25 that the
    // coil setters use.
    WriteReg(kDacCoilX, 2048);
    WriteReg(kDacCoilY, 2048);
}

void TKyrCom::SetMSemCoilX(double value) { WriteReg(kDacCoilX, ValueToCode(12, value, -0.25, 0.25)); }
void TKyrCom::SetMSemCoilY(double value) { WriteReg(kDacCoilY, ValueToCode(12, value, -0.25, 0.25)); }
// Measures the coil through an analog input, so the result can differ from the value last set.
double TKyrCom::GetMSemCoilX() { return CodeToValue(ReadInputReg(kAdcCoilX), 12, -0.25, 0.25); }
double TKyrCom::GetMSemCoilY() { return CodeToValue(ReadInputReg(kAdcCoilY), 12, -0.25, 0.25); }

// Holds the clear bit for 1 s while the caller waits. The coil registers are not changed.
void TKyrCom::PulseMSemCoilClear() { PulseMSemPortBit(kPortCoil, kCoilClearBit, 1000); }
