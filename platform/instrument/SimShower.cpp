// The charge neutraliser's electron gun in the simulated instrument, as the
// probe-current meter sees it with signal input 15 selected. The gun emits
// once its supply is on and its filament is hot: the collected current
// follows a sigmoid in filament current between about 1.5 and 1.9 A, rises
// with the emission set-point above the supply's own zero (the offset the
// program adds), and is focused onto the cup by the condenser lens. The
// reading settles within a moment of a raise and dies away over a few
// seconds once the filament or the emission goes to 0. The meter adds noise
// of a settable amplitude; an unstable gun keeps the reading wandering high
// whatever it is set to.
#include <algorithm>
#include <cmath>
#include <random>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

struct SimShower {
    double level = 0.0;  // the collected current as of lastTick
    std::int64_t lastTick = -1;
    double noise = 1.0;
    bool unstable = false;
    std::mt19937 random { 1998u };
};

namespace simshower
{
// The signal input that routes the neutraliser's cup to the probe-current meter.
constexpr int kShowerSignal = 15;
// The E-gun supply is power channel 7 of the optics server.
constexpr int kEGunSupply = 7;
// The collected current of a hot filament at full emission and a focused condenser.
constexpr double kFullCurrent = 2000.0;
constexpr double kFilamentMid = 1.7;    // A
constexpr double kFilamentWidth = 0.04; // A
// The supply emits nothing below this set-point: the program's emission offset sits on it.
constexpr double kEmissionZero = 2.5;
constexpr double kEmissionSpan = 10.0;
constexpr double kRiseSeconds = 0.4;
constexpr double kDecaySeconds = 1.5;
// The wandering of an unstable gun: a base and a spread, well above any settled zero.
constexpr double kUnstableBase = 200.0;
constexpr double kUnstableSpread = 100.0;

SimShower& showerOf(SimState& s)
{
    if (!s.shower)
        s.shower = std::make_shared<SimShower>();
    return *s.shower;
}

double targetOf(const SimState& s)
{
    auto power = s.values.find(QStringLiteral("Optics.Supply%1").arg(kEGunSupply));
    if (power == s.values.end() || !power->second.toBool())
        return 0.0;
    const double filament = s.storedDouble(QStringLiteral("EShower.Param3"));
    if (filament <= 0.0)
        return 0.0;
    const double heat = 1.0 / (1.0 + std::exp(-(filament - kFilamentMid) / kFilamentWidth));
    const double emission = std::max(0.0, s.storedDouble(QStringLiteral("EShower.SetValue")) - kEmissionZero);
    const double e = emission / kEmissionSpan;
    // Rising steeply at first and flattening towards full emission: 1.0 at e = 1.
    const double share = 1.3 * e / (0.3 + e);
    // The condenser voltage arrives negated; an unfocused lens still lets half through.
    const double focus = 0.5 + std::abs(s.storedDouble(QStringLiteral("EShower.EGunCL"))) / 800.0;
    return kFullCurrent * heat * share * focus;
}

// Brings the gun up to the clock.
SimShower& advanceShower(SimState& s)
{
    SimShower& g = showerOf(s);
    const double target = targetOf(s);
    if (g.lastTick < 0 || s.now <= g.lastTick) {
        g.lastTick = std::max(g.lastTick, s.now);
        return g;
    }
    const double seconds = static_cast<double>(s.now - g.lastTick) / 1000.0;
    g.lastTick = s.now;
    const double tau = target >= g.level ? kRiseSeconds : kDecaySeconds;
    g.level = target + (g.level - target) * std::exp(-seconds / tau);
    return g;
}
} // namespace simshower

bool simShowerSelected(const SimState& s)
{
    return s.storedDouble(QStringLiteral("Optics.Select"), -1.0) == simshower::kShowerSignal;
}

double simShowerReading(SimState& s)
{
    SimShower& g = simshower::advanceShower(s);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    double reading = g.level + g.noise * spread(g.random);
    if (g.unstable)
        reading += simshower::kUnstableBase + simshower::kUnstableSpread * spread(g.random);
    return reading;
}

void SimInstrument::setShowerNoise(double amplitude)
{
    std::lock_guard lock(mutex_);
    simshower::showerOf(*s_).noise = std::max(0.0, amplitude);
}

void SimInstrument::setShowerUnstable(bool unstable)
{
    std::lock_guard lock(mutex_);
    simshower::showerOf(*s_).unstable = unstable;
}

double SimInstrument::showerCurrent() const
{
    std::lock_guard lock(mutex_);
    s_->now = GetTickCount();
    return simshower::advanceShower(*s_).level;
}
