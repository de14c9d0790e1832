// The argon ion gun's registers, the multi-gas flow set-points and
// read-backs, the SEID collector voltage, the error codes reported to the
// hardware server with its list of active errors, the panel-dial tune tables
// and the version record.
#include "foundation/link/KyrCom.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/VersionInfo.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcArgonGas, "kyr.link.argongas")

namespace {

// The scan bit and both valve bits share this port, so they are changed through SetPortBits and
// ClearPortBits, one mask at a time. The number 0x900 also serves as an output and an input
// register address below; the call used decides which is meant.
constexpr int32_t kArgonPort = 0x900;
constexpr int32_t kArgonScanBit = 0x1;
constexpr int32_t kArgonStopValveBit = 0x4;
constexpr int32_t kArgonMassFlowValveBit = 0x8;

// Gas-flow registers of line 1; lines 2..5 follow.
constexpr int32_t kGasSetIos2 = 0x629;
constexpr int32_t kGasSetIos = 0x321;
constexpr int32_t kGasReadIos2 = 0x620;
constexpr int32_t kGasReadIos = 0x320;
// In direct control one block serves both directions: WriteReg sends the set-point and
// ReadInputReg fetches the read-back at the same 0xB00 + line.
constexpr int32_t kGasDirect = 0xB00;
constexpr int32_t kGasLines = 5;

// One 12-bit channel of the argon gun.
struct ArChannel {
    int32_t address;
    // The range is that of the channel before any sign change. For an inverted channel of 0 to 1,
    // callers therefore work with 0 down to -1.
    double min;
    double max;
    bool inverted;
};

// Outputs (slots 8/9).
constexpr ArChannel kArDischarge{0x900, 0.0, 1.0, true};
constexpr ArChannel kArAcc{0x901, 0.0, 1.0, false};
constexpr ArChannel kArVExt{0x902, 0.0, 1.0, true};
constexpr ArChannel kArVInt{0x903, 0.0, 1.0, true};
constexpr ArChannel kArCL{0x904, 0.0, 10.0, false};
constexpr ArChannel kArCLF{0x905, 0.0, 10.0, false};
constexpr ArChannel kArOL{0x906, 0.0, 10.0, false};
constexpr ArChannel kArOLF{0x907, 0.0, 10.0, false};
constexpr ArChannel kArDefX{0x908, -40.0, 40.0, false};
constexpr ArChannel kArDefY{0x909, -40.0, 40.0, false};
constexpr ArChannel kArFlow{0x90A, 0.0, 100.0, false};
// The gain registers have no ArChannel because they carry a plain code with no range or sign to
// convert.
constexpr int32_t kArMagGainX = 0x90B;
constexpr int32_t kArMagGainY = 0x90C;

// Inputs (slot 7).
constexpr ArChannel kInDischargeCurrent{0x900, -2.5, 2.5, false};
constexpr ArChannel kInAccCurrent{0x901, -2.5, 2.5, false};
constexpr ArChannel kInDischargeVoltage{0x902, -1.0, 1.0, true};
constexpr ArChannel kInMonitorV1{0x903, -40.0, 40.0, false};
constexpr ArChannel kInMonitorV2{0x904, -40.0, 40.0, false};
constexpr ArChannel kInMonitorV3{0x905, -40.0, 40.0, false};
constexpr ArChannel kInMonitorV4{0x906, -40.0, 40.0, false};
constexpr ArChannel kInAccVoltage{0x907, -1.0, 1.0, false};
constexpr ArChannel kInCLVoltage{0x908, -2.0, 2.0, false};
constexpr ArChannel kInOLVoltage{0x909, -2.0, 2.0, false};
constexpr ArChannel kInMonitorKVA{0x90A, -10.0, 10.0, false};
constexpr ArChannel kInMonitorKVB{0x90B, -10.0, 10.0, false};
constexpr ArChannel kInFlowMonitor{0x90C, -200.0, 200.0, false};

// The sign is flipped after the conversion, so an inverted channel that converts to 0.4 is
// returned as -0.4.
double ToValue(int32_t code, const ArChannel& c)
{
    const double v = CodeToValue(code, 12, c.min, c.max);
    return c.inverted ? -v : v;
}

// Mirror of ToValue: the sign is flipped before the conversion, so -0.25 on an inverted 0 to 1
// channel is encoded as 0.25. Both directions must treat the flag alike, or a set-point would read
// back with the wrong sign.
int32_t ToCode(double value, const ArChannel& c)
{
    return ValueToCode(12, c.inverted ? -value : value, c.min, c.max);
}

// A gain is its own code. Limiting before rounding keeps a huge or missing
// value from overflowing the integer.
int32_t GainCode(double value)
{
    // NaN has to be caught first: std::clamp would pass it through, and converting it to an
    // integer is undefined.
    if (std::isnan(value))
        return 0;
    // 5000 becomes 4095 and -3 becomes 0, which keeps the code within 12 bits.
    return static_cast<int32_t>(Round(std::clamp(value, 0.0, 4095.0)));
}

// Direct gas control has no channel for this register: say so rather than
// skip the write or make up a reading.
[[noreturn]] void RaiseUnmappedGasRegister(const char* what, int32_t reg)
{
    const QString message = QStringLiteral("Gas flow: register $%1 has no %2 channel in direct gas control")
                                .arg(QString::number(reg, 16).toUpper(), QString::fromLatin1(what));
    qCWarning(lcArgonGas).noquote() << message;
    throw EOleError(E_INVALIDARG, message);
}

// The line index 0..4 of a register counted from one of two bases; -1 when
// it is neither block's.
int32_t GasLineOf(int32_t reg, int32_t base1, int32_t base2)
{
    for (int32_t base : {base1, base2})
        if (reg - base >= 0 && reg - base < kGasLines)
            return reg - base;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- argon gun

double TKyrCom::GetArDischargeCurrent() { return ToValue(ReadInputReg(kInDischargeCurrent.address), kInDischargeCurrent); }
double TKyrCom::GetArAccCurrent() { return ToValue(ReadInputReg(kInAccCurrent.address), kInAccCurrent); }
double TKyrCom::GetArDischargeVoltage() { return ToValue(ReadInputReg(kInDischargeVoltage.address), kInDischargeVoltage); }
double TKyrCom::GetArMonitorV1() { return ToValue(ReadInputReg(kInMonitorV1.address), kInMonitorV1); }
double TKyrCom::GetArMonitorV2() { return ToValue(ReadInputReg(kInMonitorV2.address), kInMonitorV2); }
double TKyrCom::GetArMonitorV3() { return ToValue(ReadInputReg(kInMonitorV3.address), kInMonitorV3); }
double TKyrCom::GetArMonitorV4() { return ToValue(ReadInputReg(kInMonitorV4.address), kInMonitorV4); }
double TKyrCom::GetArAccVoltage() { return ToValue(ReadInputReg(kInAccVoltage.address), kInAccVoltage); }
double TKyrCom::GetArCLVoltage() { return ToValue(ReadInputReg(kInCLVoltage.address), kInCLVoltage); }
double TKyrCom::GetArOLVoltage() { return ToValue(ReadInputReg(kInOLVoltage.address), kInOLVoltage); }
double TKyrCom::GetArMonitorKVA() { return ToValue(ReadInputReg(kInMonitorKVA.address), kInMonitorKVA); }
double TKyrCom::GetArMonitorKVB() { return ToValue(ReadInputReg(kInMonitorKVB.address), kInMonitorKVB); }
double TKyrCom::GetArFlowMonitor() { return ToValue(ReadInputReg(kInFlowMonitor.address), kInFlowMonitor); }

// This reads the output register, so it reports the set-point and not a measurement. The getters
// paired with a setter below work the same way.
double TKyrCom::GetArDischarge() { return ToValue(ReadOutputReg(kArDischarge.address), kArDischarge); }
// The channel is inverted, so the useful values run from 0 to -1.
void TKyrCom::SetArDischarge(double value) { WriteReg(kArDischarge.address, ToCode(value, kArDischarge)); }
double TKyrCom::GetArAcc() { return ToValue(ReadOutputReg(kArAcc.address), kArAcc); }
void TKyrCom::SetArAcc(double value) { WriteReg(kArAcc.address, ToCode(value, kArAcc)); }
double TKyrCom::GetArVExt() { return ToValue(ReadOutputReg(kArVExt.address), kArVExt); }
void TKyrCom::SetArVExt(double value) { WriteReg(kArVExt.address, ToCode(value, kArVExt)); }
double TKyrCom::GetArVInt() { return ToValue(ReadOutputReg(kArVInt.address), kArVInt); }
void TKyrCom::SetArVInt(double value) { WriteReg(kArVInt.address, ToCode(value, kArVInt)); }
double TKyrCom::GetArCL() { return ToValue(ReadOutputReg(kArCL.address), kArCL); }
void TKyrCom::SetArCL(double value) { WriteReg(kArCL.address, ToCode(value, kArCL)); }
double TKyrCom::GetArCLF() { return ToValue(ReadOutputReg(kArCLF.address), kArCLF); }
void TKyrCom::SetArCLF(double value) { WriteReg(kArCLF.address, ToCode(value, kArCLF)); }
double TKyrCom::GetArOL() { return ToValue(ReadOutputReg(kArOL.address), kArOL); }
void TKyrCom::SetArOL(double value) { WriteReg(kArOL.address, ToCode(value, kArOL)); }
double TKyrCom::GetArOLF() { return ToValue(ReadOutputReg(kArOLF.address), kArOLF); }
void TKyrCom::SetArOLF(double value) { WriteReg(kArOLF.address, ToCode(value, kArOLF)); }
double TKyrCom::GetArDefX() { return ToValue(ReadOutputReg(kArDefX.address), kArDefX); }
void TKyrCom::SetArDefX(double value) { WriteReg(kArDefX.address, ToCode(value, kArDefX)); }
double TKyrCom::GetArDefY() { return ToValue(ReadOutputReg(kArDefY.address), kArDefY); }
void TKyrCom::SetArDefY(double value) { WriteReg(kArDefY.address, ToCode(value, kArDefY)); }
double TKyrCom::GetArFlow() { return ToValue(ReadOutputReg(kArFlow.address), kArFlow); }
void TKyrCom::SetArFlow(double value) { WriteReg(kArFlow.address, ToCode(value, kArFlow)); }

// The register code is returned unscaled, merely widened to double.
double TKyrCom::GetArMagGainX() { return ReadOutputReg(kArMagGainX); }
// GainCode rounds and limits the value, so a fractional gain such as 3.6 is sent as 4.
void TKyrCom::SetArMagGainX(double value) { WriteReg(kArMagGainX, GainCode(value)); }
double TKyrCom::GetArMagGainY() { return ReadOutputReg(kArMagGainY); }
void TKyrCom::SetArMagGainY(double value) { WriteReg(kArMagGainY, GainCode(value)); }

void TKyrCom::SetArScanOn() { SetPortBits(kArgonPort, kArgonScanBit); }
void TKyrCom::SetArScanOff() { ClearPortBits(kArgonPort, kArgonScanBit); }

// Only the mask 0x4 is passed, which leaves the scan and mass flow bits out of the change.
void TKyrCom::SetArStopValve(bool open)
{
    if (open)
        SetPortBits(kArgonPort, kArgonStopValveBit);
    else
        ClearPortBits(kArgonPort, kArgonStopValveBit);
}

// Tests the same port bit that SetArStopValve changes, so true means the bit is set.
bool TKyrCom::IsArStopValveOpen() { return TestPortBits(kArgonPort, kArgonStopValveBit); }

void TKyrCom::SetArMassFlowValve(bool open)
{
    if (open)
        SetPortBits(kArgonPort, kArgonMassFlowValveBit);
    else
        ClearPortBits(kArgonPort, kArgonMassFlowValveBit);
}

bool TKyrCom::IsArMassFlowValveOpen() { return TestPortBits(kArgonPort, kArgonMassFlowValveBit); }

void TKyrCom::SetArBlankingOn() {}
void TKyrCom::SetArBlankingOff() {}

// ---------------------------------------------------------------- gas flow

namespace {
int32_t GasSetRegister(TKyrCom& com, int32_t line)
{
    return (com.GetIosType() == 1 ? kGasSetIos2 : kGasSetIos) + line - 1;
}
}  // namespace

// The register is worked out on each call, so it follows the current GetIosType(); limiting and
// encoding are left to WriteGasFlowReg.
void TKyrCom::SetMgsGasFlow1(double percent) { WriteGasFlowReg(GasSetRegister(*this, 1), percent); }
void TKyrCom::SetMgsGasFlow2(double percent) { WriteGasFlowReg(GasSetRegister(*this, 2), percent); }
void TKyrCom::SetMgsGasFlow3(double percent) { WriteGasFlowReg(GasSetRegister(*this, 3), percent); }
void TKyrCom::SetMgsGasFlow4(double percent) { WriteGasFlowReg(GasSetRegister(*this, 4), percent); }
void TKyrCom::SetMgsGasFlow5(double percent) { WriteGasFlowReg(GasSetRegister(*this, 5), percent); }
// RegisterBlockAddress turns the offset into the full register number. In direct control that
// number must fall in one of the two read-back blocks, or ReadGasFlowReg throws.
double TKyrCom::GetMgsGasFlow1() { return ReadGasFlowReg(RegisterBlockAddress(0x20)); }
double TKyrCom::GetMgsGasFlow2() { return ReadGasFlowReg(RegisterBlockAddress(0x21)); }
double TKyrCom::GetMgsGasFlow3() { return ReadGasFlowReg(RegisterBlockAddress(0x22)); }
double TKyrCom::GetMgsGasFlow4() { return ReadGasFlowReg(RegisterBlockAddress(0x23)); }
double TKyrCom::GetMgsGasFlow5() { return ReadGasFlowReg(RegisterBlockAddress(0x24)); }

void TKyrCom::WriteGasFlowReg(int32_t reg, double percent)
{
    // NaN is sent as zero flow, and other values are held to 0 to 100 percent before encoding.
    const double v = std::isnan(percent) ? 0.0 : ClampValue(percent, 0.0, 100.0);
    // 50 percent gives 2048. 100 percent would give 4096, which needs a thirteenth bit, so it is
    // capped at 4095.
    const int32_t code = std::min<int32_t>(static_cast<int32_t>(Round(v / 100.0 * 4096.0)), 4095);
    if (!GisCtrlMode) {
        WriteReg(reg, code);
        return;
    }
    // The gas controller's own block serves direct control whatever ion-column
    // controller is fitted, so the older register numbers reach it as well.
    const int32_t line = GasLineOf(reg, kGasSetIos2, kGasSetIos);
    // The check must precede the write: an index of -1 would address 0xAFF, just below the direct
    // block.
    if (line < 0)
        RaiseUnmappedGasRegister("set-point", reg);
    // Line index 2, from 0x62B or 0x323, is written to 0xB02.
    WriteReg(kGasDirect + line, code);
}

// The two modes use different scales: direct control has its zero at mid-code, the ordinary
// registers at code 0. The upper limits differ too, 100 against 200.
double TKyrCom::ReadGasFlowReg(int32_t reg)
{
    if (GisCtrlMode) {
        const int32_t line = GasLineOf(reg, kGasReadIos2, kGasReadIos);
        if (line < 0)
            RaiseUnmappedGasRegister("read-back", reg);
        const int32_t code = ReadInputReg(kGasDirect + line);
        // Code 2048 is zero flow and 3072 gives 1024 / 2048 * 200 = 100. Lower codes are returned
        // as 0 and higher ones as 100.
        return ClampValue((code - 2048) / 2048.0 * 200.0, 0.0, 100.0);
    }
    int32_t code = ReadInputReg(reg);
    // The full-scale code reads as full scale, as every channel conversion does.
    if (code >= 4095)
        code = 4096;
    // Code 2048 reads as 100. The raised full-scale code gives exactly 200, where 4095 itself
    // would give about 199.95.
    return ClampValue(code / 4096.0 * 200.0, 0.0, 200.0);
}

// ---------------------------------------------------------------- SEID, errors, dials, version

void TKyrCom::SetSeidCollectorVoltage0(double value) { OleCheck(sockOptics_->SetSeidCollectorVoltage(0, value)); }
void TKyrCom::SetSeidCollectorVoltage1(double value) { OleCheck(sockOptics_->SetSeidCollectorVoltage(1, value)); }

void TKyrCom::RaiseSystemError(int32_t code) { OleCheck(sockSystem_->RaiseSystemError(code)); }
void TKyrCom::ClearSystemError(int32_t code) { OleCheck(sockSystem_->ClearSystemError(code)); }

int32_t TKyrCom::GetFirstHardwareError() { return monitData_->FirstError(); }
// No position is passed in, so the caller does not hold the place in the list; start with
// GetFirstHardwareError and continue from here.
int32_t TKyrCom::GetNextHardwareError() { return monitData_->NextError(); }
// The result is dropped on purpose, so unlike ClearSystemError a failed acknowledgement is not
// reported to the caller.
void TKyrCom::RequestHardwareErrorClear() { (void)monitData_->AcknowledgeErrors(); }

void TKyrCom::SetDialTuneTable(int32_t dial, const std::vector<int32_t>& table)
{
    OleCheck(sockHard3_->SetDialTuneTable(dial, table));
}

// The result comes back through the table reference, while the return value of the call goes to
// OleCheck.
void TKyrCom::GetDialTuneTable(int32_t dial, std::vector<int32_t>& table)
{
    OleCheck(sockHard3_->GetDialTuneTable(dial, table));
}

// The record is filled once per object. Later calls return at once, even with a different
// fileName.
void TKyrCom::LoadVersionRecord(const QString& fileName)
{
    if (versionRec_.Loaded)
        return;
    // Only the low byte is kept, so a kind of 0x102 would be stored as 0x02. It is assigned before
    // RecordVersion so that the value is in place during that call.
    versionInfo_->MachineKind = static_cast<uint8_t>(GetMachineKind() & 0xFF);
    versionInfo_->RecordVersion(fileName, versionRec_);
    // Set last, so that if RecordVersion throws, the flag is not set here and a later call can try
    // again.
    versionRec_.Loaded = true;
}
