// The J-type SEM's scan deflection stages as the simulated column sees them,
// read from the register file the link writes.
#include "platform/instrument/SimState.h"

namespace {

constexpr int kSemStageDacs[4][2] = {{0xA29, 0xA2A}, {0xA2B, 0xA2C}, {0xA2D, 0xA2E}, {0xA2F, 0xA30}};

}  // namespace

SimInstrument::FibStageGains SimInstrument::semDeflectionStage(int stage) const
{
    std::lock_guard lock(mutex_);
    if (stage < 0 || stage > 3)
        return {};
    return {simregs::Fraction(simregs::OutputOrCentre(*s_, kSemStageDacs[stage][0])), simregs::Fraction(simregs::OutputOrCentre(*s_, kSemStageDacs[stage][1]))};
}
