// The monitoring SEM's column in the simulated instrument: the analog inputs
// that do not share a number with the output they watch. The coil read-backs
// follow the coil drives; the two voltage monitors show the condenser lens
// (while its supply is on) and the acceleration-voltage drive.
#include <algorithm>
#include <cmath>

#include "platform/instrument/SimState.h"

namespace {

std::uint16_t output(const SimState& s, int address, std::uint16_t unset)
{
    auto it = s.analogOut.find(address);
    return it == s.analogOut.end() ? unset : it->second;
}

bool portBit(const SimState& s, int address, int bit)
{
    auto it = s.outPorts.find(address);
    return it != s.outPorts.end() && (it->second & bit) != 0;
}

// A 12-bit input over -10..+10 V.
std::uint16_t monitorCode(double volts)
{
    const double code = std::nearbyint(volts / 20.0 * 4096.0 + 2048.0);
    return static_cast<std::uint16_t>(std::clamp(code, 0.0, 4095.0));
}

}  // namespace

bool simMSemAnalogInput(const SimState& s, int address, std::uint16_t& code)
{
    switch (address) {
    case 0x70E:  // coil X: the same 12-bit scale as its drive 0x718; centred at power-on
        code = output(s, 0x718, 2048);
        return true;
    case 0x70C:  // coil Y, from 0x719
        code = output(s, 0x719, 2048);
        return true;
    case 0x70D: {  // monitor A: condenser-lens voltage, 0..-5 V
        const double volts = portBit(s, 0x701, 0x2) ? -output(s, 0x708, 0) / 4096.0 * 5.0 : 0.0;
        code = monitorCode(volts);
        return true;
    }
    case 0x70B:  // monitor B: the linear acceleration-voltage drive as 0..-10 V
        code = monitorCode(-output(s, 0x700, 0) / 4096.0 * 10.0);
        return true;
    default:
        return false;
    }
}
