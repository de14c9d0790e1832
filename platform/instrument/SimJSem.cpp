// The J-type SEM's column in the simulated instrument: the analog read-backs
// of its supplies, each derived from the output that drives it (a supply that
// is switched off reads 0), and the column status word, which reports the
// supplies that are on. The server-run wobbler itself is in SimRegisters.cpp.
#include <algorithm>
#include <cmath>

#include "platform/instrument/SimState.h"

namespace {

std::uint16_t port(const SimState& s, int address)
{
    auto it = s.outPorts.find(address);
    return it == s.outPorts.end() ? 0 : it->second;
}

// A 12-bit read-back centred on 2048 with `scale` at full deflection.
std::uint16_t readback(double value, double scale)
{
    const double code = std::nearbyint(value / scale * 2048.0 + 2048.0);
    return static_cast<std::uint16_t>(std::clamp(code, 0.0, 4095.0));
}

// A bipolar drive as a share -1..1 of its full scale; an unwritten drive is centred.
double bipolar(const SimState& s, int address, double centre)
{
    return (simregs::Output(s, address, static_cast<std::uint16_t>(centre)) - centre) / centre;
}

constexpr int kPowerPort = 0xA00;
constexpr int kCL1Power = 0x80;
constexpr int kCL2Power = 0x40;
constexpr int kACLPower = 0x20;
constexpr int kSupplyBits = 0xF0;  // CL1, CL2, ACL, VInt

}  // namespace

bool simJSemAnalogInput(const SimState& s, int address, std::uint16_t& code)
{
    const std::uint16_t power = port(s, kPowerPort);
    const double aclKV = (power & kACLPower) ? -simregs::Output(s, 0xA01) * 6.0 / 4096.0 : 0.0;
    switch (address) {
    case 0xA06: case 0xA07: case 0xA08: case 0xA09:  // aligner-4 coils from 0xA13..0xA16, mA
        code = readback(bipolar(s, address - 0xA06 + 0xA13, 32768.0) * 500.0, 1000.0);
        return true;
    case 0xA0A:  // objective-lens current, A
        code = readback(simregs::Output(s, 0xA18) / 65536.0 * 1.1, 2.5);
        return true;
    case 0xA0B:  // ACL current, mA; a column with CL3 in the ACL's place reads the CL3 coil here
        if (aclKV != 0.0)
            code = readback(std::fabs(aclKV) / 6.0 * 600.0, 1000.0);
        else
            code = readback(simregs::Output(s, 0xA19) / 65536.0 * 600.0, 1000.0);
        return true;
    case 0xA0C: case 0xA0D:  // AFC deflection coils from 0xA25/0xA26, mA
        code = readback(bipolar(s, address - 0xA0C + 0xA25, 8192.0) * 200.0, 400.0);
        return true;
    case 0xA0E:  // AFC coil, mA
        code = readback(bipolar(s, 0xA23, 2048.0) * 200.0, 400.0);
        return true;
    case 0xA0F:  // CL1 voltage, kV
        code = readback((power & kCL1Power) ? -simregs::Output(s, 0xA04) * 15.0 / 65536.0 : 0.0, 100.0);
        if (const std::optional<double> up = simSlowUpReading(s, 1, 0); up && (power & kCL1Power))
            code = readback(-*up, 100.0);
        return true;
    case 0xA10:  // CL2 voltage, kV
        code = readback((power & kCL2Power) ? -simregs::Output(s, 0xA05) * 6.0 / 65536.0 : 0.0, 10.0);
        if (const std::optional<double> up = simSlowUpReading(s, 1, 1); up && (power & kCL2Power))
            code = readback(-*up, 10.0);
        return true;
    case 0xA11:  // ACL voltage, kV
        code = readback(aclKV, 10.0);
        return true;
    case 0xA15: case 0xA16:  // stigmator coils from 0xA1B/0xA1C, mA
        code = readback(bipolar(s, address - 0xA15 + 0xA1B, 32768.0) * 200.0, 400.0);
        return true;
    default:
        return false;
    }
}

std::uint16_t simJSemInputPortBits(const SimState& s, int address)
{
    if (address != kPowerPort)
        return 0;
    return static_cast<std::uint16_t>(port(s, kPowerPort) & kSupplyBits);
}

bool SimInstrument::hardWobblerRunning() const
{
    std::lock_guard lock(mutex_);
    return s_->wobbler.on;
}

int SimInstrument::hardWobblerTarget() const
{
    std::lock_guard lock(mutex_);
    return s_->wobbler.target;
}
