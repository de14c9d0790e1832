// The lens supplies' slow-up in the simulated column: after the controller
// gets a column's slow-up parameters, its two lens readings rise along the
// slow-up curve for two minutes, so that a recording of them has a curve to
// follow.
#include <algorithm>
#include <cmath>

#include "platform/instrument/SimState.h"

namespace simslowup
{
constexpr std::int64_t kRunMs = 120000;
// The simulated condenser supply is of the type the instrument publishes
// (type 1, item 10.4): -4 to 27.5 kV.
constexpr double kCLMinKV = -4.0;
constexpr double kCLMaxKV = 27.5;
// Full scales of the objective (IOS2 and others) and the J-type condensers.
constexpr double kOLFullScaleIos2 = 45.0;
constexpr double kOLFullScale = 35.0;
constexpr double kSemCL1FullScale = 15.0;
constexpr double kSemCL2FullScale = 6.0;
} // namespace simslowup

void simStartSlowUp(SimState& s, int column, double ratio1, double timeConstant1, double ratio2, double timeConstant2)
{
    using namespace simslowup;
    if (column != 0 && column != 1)
        return;
    // The controller takes each upper limit as tenths of its supply's span.
    SimSlowUp& u = s.slowUp[static_cast<size_t>(column)];
    if (column == 0) {
        u.upperKV = { ratio1 / 10.0 * (kCLMaxKV - kCLMinKV) + kCLMinKV,
            ratio2 / 10.0 * (s.config.iosType == 1 ? kOLFullScaleIos2 : kOLFullScale) };
    } else {
        u.upperKV = { ratio1 / 10.0 * kSemCL1FullScale, ratio2 / 10.0 * kSemCL2FullScale };
    }
    u.timeConstant = { timeConstant1, timeConstant2 };
    u.startTick = s.now;
    u.running = true;
    if (column == 0)
        simPublishOptics(s, false);
}

std::optional<double> simSlowUpReading(const SimState& s, int column, int lens)
{
    if (column != 0 && column != 1)
        return std::nullopt;
    const SimSlowUp& u = s.slowUp[static_cast<size_t>(column)];
    const std::int64_t ms = s.now - u.startTick;
    if (!u.running || ms > simslowup::kRunMs)
        return std::nullopt;
    const double upper = u.upperKV[static_cast<size_t>(lens)];
    const double tc = std::max(0.0, u.timeConstant[static_cast<size_t>(lens)]);
    const double rise = std::log10(std::sqrt(static_cast<double>(ms) / 1000.0 * tc) + 1.0) * upper;
    return upper >= 0 ? std::min(rise, upper) : std::max(rise, upper);
}

double simCondenserLensVoltage(double setValue)
{
    using namespace simslowup;
    return kCLMinKV + (kCLMaxKV - kCLMinKV) * setValue / 10.0;
}

double simSlowUpTowards(double rise, double target)
{
    return std::copysign(std::min(std::abs(rise), std::abs(target)), target);
}

void simAdvanceSlowUp(SimState& s)
{
    SimSlowUp& ion = s.slowUp[0];
    const bool ionRunning = ion.running;
    for (SimSlowUp& u : s.slowUp) {
        if (u.running && s.now - u.startTick > simslowup::kRunMs)
            u.running = false;
    }
    // The ion column's readings are published values, kept current while they move.
    if (ionRunning)
        simPublishOptics(s, false);
}
