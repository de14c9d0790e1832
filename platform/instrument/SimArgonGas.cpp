// The argon ion gun and the multi-gas flow controllers of the simulated
// instrument, and the error codes the program reports to the system server.
//
// The argon gun's ADCs read what its supplies deliver: the discharge burns
// only while argon flows (stop valve and mass-flow valve open, a flow set),
// the voltages follow their set-points. A gas line's flow read-back follows
// its set-point while the line is open and reads no flow otherwise.
#include <algorithm>
#include <cmath>

#include "platform/instrument/SimState.h"

namespace {

constexpr int kArgonPort = 0x900;
constexpr int kArgonStopValve = 0x4;
constexpr int kArgonMassFlowValve = 0x8;
constexpr int kLastErrorFlag = 150;

int outputCode(const SimState& s, int address)
{
    auto it = s.analogOut.find(address);
    return it == s.analogOut.end() ? 0 : it->second;
}

int outputPort(const SimState& s, int address)
{
    auto it = s.outPorts.find(address);
    return it == s.outPorts.end() ? 0 : it->second;
}

// A unipolar 12-bit set-point as a fraction of its range.
double fraction(const SimState& s, int address)
{
    return std::min(outputCode(s, address), 4095) / 4095.0;
}

// A bipolar 12-bit set-point over [-range, +range] as its value.
double bipolarValue(const SimState& s, int address, double range)
{
    return std::min(outputCode(s, address), 4095) * 2.0 * range / 4096.0 - range;
}

// The code a bipolar 12-bit ADC over [-range, +range] gives for v.
std::uint16_t bipolarCode(double v, double range)
{
    v = std::clamp(v, -range, range);
    const double code = std::nearbyint((v + range) / (2.0 * range) * 4096.0);
    return static_cast<std::uint16_t>(std::min(code, 4095.0));
}

std::optional<std::uint16_t> argonInput(const SimState& s, int address)
{
    const double discharge = fraction(s, 0x900);  // magnitude; the supply is negative
    const double acc = fraction(s, 0x901);
    const double extractor = fraction(s, 0x902);     // magnitude, kV
    const double intermediate = fraction(s, 0x903);  // magnitude, kV
    const double cl = 10.0 * fraction(s, 0x904);
    const double ol = 10.0 * fraction(s, 0x906);
    const double defX = bipolarValue(s, 0x908, 40.0);
    const double defY = bipolarValue(s, 0x909, 40.0);
    const double flow = 100.0 * fraction(s, 0x90A);
    const int port = outputPort(s, kArgonPort);
    const bool argonFlows = (port & kArgonStopValve) && (port & kArgonMassFlowValve) && flow > 0.0;
    // The discharge ignites a while after both gas and voltage are there.
    const std::int64_t since = std::max(s.argonDischargeSetAt, s.argonGasOpenedAt);
    const bool ignited = s.argonDischargeSetAt >= 0 && s.argonGasOpenedAt >= 0
        && s.now - since >= s.argonIgnitionMs && !s.argonNoDischarge;
    const bool plasma = argonFlows && discharge > 0.0 && ignited;
    switch (address) {
    case 0x900: return bipolarCode(plasma ? 2.0 * discharge : 0.0, 2.5);    // discharge current, mA
    case 0x901: return bipolarCode(plasma ? 0.5 * acc : 0.0, 2.5);          // acceleration current, mA
    case 0x902: return bipolarCode(discharge, 1.0);                         // discharge voltage (read inverted)
    case 0x903: return bipolarCode(defX, 40.0);                             // deflector X and its mirror
    case 0x904: return bipolarCode(-defX, 40.0);
    case 0x905: return bipolarCode(defY, 40.0);                             // deflector Y and its mirror
    case 0x906: return bipolarCode(-defY, 40.0);
    case 0x907: return bipolarCode(acc, 1.0);                               // acceleration voltage
    case 0x908: return bipolarCode(cl / 5.0, 2.0);                          // condenser-lens voltage
    case 0x909: return bipolarCode(ol / 5.0, 2.0);                          // objective-lens voltage
    case 0x90A: return bipolarCode(-extractor, 10.0);                       // extractor, kV
    case 0x90B: return bipolarCode(-intermediate, 10.0);                    // intermediate electrode, kV
    case 0x90C: return bipolarCode(argonFlows ? flow : 0.0, 200.0);         // flow, percent
    default: return std::nullopt;
    }
}

// Gas line n (0..4) is open: its status word in text control, its valve bit
// of the gas-control port in direct control.
bool lineOpenByStatus(const SimState& s, int n)
{
    auto it = s.vacuumStatus.find(47 + n);
    return it != s.vacuumStatus.end() && it->second != 0;
}

bool lineOpenByPort(const SimState& s, int n)
{
    return (outputPort(s, 0xB01) & (0x2 << n)) != 0;
}

std::optional<std::uint16_t> gasFlowInput(const SimState& s, int address)
{
    // Direct control: the controller reads 2048 for no flow and 2048 + 1024
    // for full flow (its set-point scale is four times finer).
    if (address >= 0xB00 && address <= 0xB04) {
        const int n = address - 0xB00;
        const int set = lineOpenByPort(s, n) ? std::min(outputCode(s, address), 4095) : 0;
        return static_cast<std::uint16_t>(2048 + set / 4);
    }
    // The ion-column block of the fitted controller: read-backs at 0x20..0x24,
    // set-points at 0x21..0x25 on IOS2 (0x629..), 0x21.. otherwise (0x321..).
    const bool ios2 = s.config.iosType == 1;
    const int readBase = ios2 ? 0x620 : 0x320;
    const int setBase = ios2 ? 0x629 : 0x321;
    if (address < readBase || address > readBase + 4)
        return std::nullopt;
    const int n = address - readBase;
    const int set = lineOpenByStatus(s, n) ? std::min(outputCode(s, setBase + n), 4095) : 0;
    // The read-back spans twice the set-point's range.
    return static_cast<std::uint16_t>(set / 2);
}

}  // namespace

std::optional<std::uint16_t> simArgonGasInput(const SimState& s, int address)
{
    if (auto v = argonInput(s, address))
        return v;
    return gasFlowInput(s, address);
}

HRESULT simRaiseSystemError(SimState& s, std::int32_t code)
{
    s.reportedSystemErrors.insert(code);
    if (code >= 0 && code <= kLastErrorFlag) {
        s.hardwareErrors.insert(code);
        s.publish(19, code, SimValue::word(1));
        s.raise(simevent::HardwareError);
    }
    return S_OK;
}

HRESULT simClearSystemError(SimState& s, std::int32_t code)
{
    s.reportedSystemErrors.erase(code);
    if (s.hardwareErrors.erase(code))
        s.publish(19, code, SimValue::word(0));
    return S_OK;
}

void simArgonPortChanged(SimState& s, int address, std::uint16_t before, std::uint16_t after)
{
    if (address != kArgonPort)
        return;
    s.argonGasUsed = true;
    const int both = kArgonStopValve | kArgonMassFlowValve;
    const bool was = (before & both) == both;
    const bool is = (after & both) == both;
    if (is && !was)
        s.argonGasOpenedAt = s.now;
    else if (!is)
        s.argonGasOpenedAt = -1;
}

void simArgonOutputWritten(SimState& s, int address, std::uint16_t code)
{
    if (address != 0x900)
        return;
    if (code == 0)
        s.argonDischargeSetAt = -1;
    else if (s.argonDischargeSetAt < 0)
        s.argonDischargeSetAt = s.now;
}

bool simArgonDisturbsVacuum(const SimState& s)
{
    if (s.argonGasOpenedAt < 0)
        return false;
    return s.argonVacuumNeverReady || s.now - s.argonGasOpenedAt < s.argonVacuumSettleMs;
}

void SimInstrument::setArgonTiming(int vacuumSettleMs, int ignitionMs)
{
    std::lock_guard lock(mutex_);
    s_->argonVacuumSettleMs = vacuumSettleMs;
    s_->argonIgnitionMs = ignitionMs;
}

void SimInstrument::setArgonFaults(bool vacuumNeverReady, bool noDischarge)
{
    std::lock_guard lock(mutex_);
    s_->argonVacuumNeverReady = vacuumNeverReady;
    s_->argonNoDischarge = noDischarge;
}

std::vector<std::int32_t> SimInstrument::reportedSystemErrors() const
{
    std::lock_guard lock(mutex_);
    return {s_->reportedSystemErrors.begin(), s_->reportedSystemErrors.end()};
}
