// The ion column's IOS2 deflection as the simulated instrument sees it: the
// deflection-stage gains, the beam-shift outputs and the column selection,
// read from the register file the link writes.
#include <utility>

#include "platform/instrument/SimState.h"

namespace {

constexpr int kFibStageDacs[4][2] = {{0x631, 0x632}, {0x633, 0x634}, {0x635, 0x636}, {0x637, 0x638}};

}  // namespace

SimInstrument::FibStageGains SimInstrument::fibDeflectionStage(int stage) const
{
    std::lock_guard lock(mutex_);
    if (stage < 0 || stage > 3)
        return {};
    return {simregs::Fraction(simregs::OutputOrCentre(*s_, kFibStageDacs[stage][0])), simregs::Fraction(simregs::OutputOrCentre(*s_, kFibStageDacs[stage][1]))};
}

std::pair<double, double> SimInstrument::fibBeamShiftOutput() const
{
    std::lock_guard lock(mutex_);
    // The same full scale the system server answers (at least 10).
    const double fullScale = s_->config.maxBeamShift > 20 ? s_->config.maxBeamShift : 10.0;
    const auto shift = [&](int address) {
        return static_cast<double>(simregs::OutputOrCentre(*s_, address) - simregs::kCentre14) * fullScale / 16384.0;
    };
    return {shift(0x612), shift(0x614)};
}

int SimInstrument::selectedFibColumn() const
{
    std::lock_guard lock(mutex_);
    auto it = s_->outPorts.find(0x604);
    return it != s_->outPorts.end() && (it->second & 0x2000) != 0 ? 2 : 1;
}
