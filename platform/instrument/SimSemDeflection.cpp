// The J-type SEM's scan deflection stages as the simulated column sees them,
// read from the register file the link writes.
#include "platform/instrument/SimState.h"

namespace {

constexpr int kCentre14 = 8192;
constexpr int kStageDacs[4][2] = {{0xA29, 0xA2A}, {0xA2B, 0xA2C}, {0xA2D, 0xA2E}, {0xA2F, 0xA30}};

// An output the program never wrote rests at its centre after power-on.
int outputOrCentre(const SimState& s, int address)
{
    auto it = s.analogOut.find(address);
    return it == s.analogOut.end() ? kCentre14 : it->second;
}

double fraction(int code) { return static_cast<double>(code) / kCentre14 - 1.0; }

}  // namespace

SimInstrument::FibStageGains SimInstrument::semDeflectionStage(int stage) const
{
    std::lock_guard lock(mutex_);
    if (stage < 0 || stage > 3)
        return {};
    return {fraction(outputOrCentre(*s_, kStageDacs[stage][0])), fraction(outputOrCentre(*s_, kStageDacs[stage][1]))};
}
