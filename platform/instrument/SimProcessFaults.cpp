// Faults that processing must notice: gas injectors and valves that are slow
// or stuck, and an objective-lens supply whose voltage drops.
#include <algorithm>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

namespace
{

// A stuck drive is given an arrival this far away: no wait ever reaches it.
constexpr std::int64_t kSimStuckDriveMs = std::int64_t(1) << 50;
// Gas injector words (table 6) and gas valve words (table 7).
constexpr int kSimGasGuns[] = { 4, 42, 46 };
constexpr int kSimGasValves[] = { 31, 38 };

bool simIsGasDrive(int table, int index)
{
    const auto in = [index](const auto& list) {
        for (int i : list)
            if (i == index)
                return true;
        return false;
    };
    return table == 6 ? in(kSimGasGuns) : table == 7 && in(kSimGasValves);
}

} // namespace

std::int64_t simGasDriveExtraMs(const SimState& s)
{
    return s.gasDriveExtraMs < 0 ? kSimStuckDriveMs : s.gasDriveExtraMs;
}

double simObjectiveLensReading(const SimState& s)
{
    if (s.olReading)
        return *s.olReading;
    // The reading follows the set values.
    return simIonLensVoltage(s);
}

void SimInstrument::setGasDriveDelay(std::int64_t ms)
{
    std::lock_guard lock(mutex_);
    SimState& s = *s_;
    s.now = GetTickCount();
    const bool wasStuck = s.gasDriveExtraMs < 0;
    s.gasDriveExtraMs = ms;
    if (!wasStuck || ms < 0)
        return;
    // Freed: what was under way arrives after its plain travel from now.
    for (SimState::VacuumStep& step : s.vacuumSteps) {
        if (!simIsGasDrive(step.table, step.index) || step.due - s.now < kSimStuckDriveMs / 2)
            continue;
        step.due = s.now + (step.table == 6 ? kGasGunTravelMs : 0) + std::max<std::int64_t>(ms, 0);
    }
}

void SimInstrument::setObjectiveLensReading(std::optional<double> kV)
{
    std::lock_guard lock(mutex_);
    s_->olReading = kV;
    simPublishOptics(*s_, true);
}
