// The thermal field-emission gun of the monitoring SEM in the simulated
// instrument. Its supplies follow their set-points at a finite rate, so a
// read-back lags a change by a moment. Every raise of the filament or the
// extractor outgasses the gun: the vacuum, resting near 2.5e-7 Pa, jumps and
// decays back over some tens of seconds. The tip emits once the filament is
// hot (from about 1.8 A) and the extractor is above the tip's threshold (about
// 1 kV; a freshly fitted tip already from 0.35 kV), some tens of microamperes
// at 2.4 A, 300 V and 3.2 kV, and while it emits it conditions, so the
// emission creeps up at a fixed extractor.
//
// A field-emission source runs for months: its controller holds its outputs
// while the program is not running. The gun's memory is the file
// "Data/SimInstrument.ini" of the working root, section [FieldEmissionGun]:
// where it is, the gun powers on at the set-points it holds, read back at
// once from a conditioned tip, and every new set-point is written to it, so
// the next start of the program finds the gun as the last one left it.
// Without it the gun powers on cold, as a freshly installed one.
#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/instrument/SimState.h"

struct SimGun {
    std::array<double, 3> set {};      // filament A, suppressor V (signed), extractor kV
    std::array<double, 3> readBack {}; // as of lastTick
    double excessPa = 0.0;             // outgassing above the resting vacuum
    double emittingSeconds = 0.0;      // the tip's conditioning
    std::int64_t lastTick = -1;
    double stuckPa = 0.0;
    bool noEmission = false;
    bool freshTip = false;
    QString memory; // the file that keeps the set-points; empty: none
};

namespace
{
// Supply slew rates per second: filament, suppressor, extractor.
constexpr std::array<double, 3> kSlewPerSecond { 0.2, 200.0, 0.5 };
// Outgassing per unit raised: per ampere of filament, per kilovolt of extractor.
constexpr double kFilamentBurstPa = 1.0e-6;
constexpr double kExtractorBurstPa = 2.0e-6;
constexpr double kOutgasDecaySeconds = 20.0;
constexpr double kHotFilament = 1.8;  // A: no emission below
constexpr double kFullHeat = 2.4;     // A: full emission from
constexpr double kConditionedThreshold = 1.0; // kV
constexpr double kFreshThreshold = 0.35;      // kV
constexpr double kEmissionPerKv = 14.0;       // uA above the threshold
// The tip gains up to a fifth more emission over its first hours.
constexpr double kConditioningGain = 0.2;
constexpr double kConditioningSeconds = 3600.0;
constexpr double kRestingGunVacuum = 2.5e-7;

const QString kMemorySection = QStringLiteral("FieldEmissionGun");
const std::array<QString, 3> kMemoryKeys { QStringLiteral("FilamentA"), QStringLiteral("SuppressorV"),
    QStringLiteral("ExtractorKV") };
// The set-points the gun's controller keeps, as the supplies last had them.
constexpr settings::Key SimGunSetPoint(const char* key, const char* unit)
{
    return { "FieldEmissionGun", key, settings::Type::Float, "0", settings::kAnyNumber.min, settings::kAnyNumber.max,
        unit, true, "" };
}
const settings::File kSimGunMemoryFile {
    "SimInstrument.ini",
    "SimInstrument",
    false,
    {
        SimGunSetPoint("FilamentA", "A"),
        SimGunSetPoint("SuppressorV", "V"),
        SimGunSetPoint("ExtractorKV", "kV"),
    },
};
const settings::Declare kDeclareSimGunMemoryFile(kSimGunMemoryFile);

// A tip that has emitted for months is fully conditioned.
constexpr double kRunningSeconds = 1.0e7;

// The gun as its controller kept it: running at the remembered set-points.
void powerOnFromMemory(SimGun& g)
{
    const QString path = JoinPath(KyrRoot(), QStringLiteral("Data/SimInstrument.ini"));
    const IniFile memory(path);
    if (!memory.SectionExists(kMemorySection))
        return;
    g.memory = path;
    for (size_t i = 0; i < g.set.size(); ++i) {
        g.set[i] = ReadFloatSetting(memory, kSimGunMemoryFile, kMemorySection, kMemoryKeys[i]);
        g.readBack[i] = g.set[i];
    }
    g.emittingSeconds = kRunningSeconds;
}

SimGun& gunOf(SimState& s)
{
    if (!s.gun) {
        s.gun = std::make_shared<SimGun>();
        powerOnFromMemory(*s.gun);
    }
    return *s.gun;
}

double emissionOf(const SimGun& g)
{
    const double filament = g.readBack[0];
    if (g.noEmission || filament < kHotFilament)
        return 0.0;
    const double threshold = g.freshTip ? kFreshThreshold : kConditionedThreshold;
    const double above = g.readBack[2] - threshold;
    if (above <= 0.0)
        return 0.0;
    const double heat = std::min(1.0, (filament - kHotFilament) / (kFullHeat - kHotFilament));
    // The suppressor holds back the shank's thermal electrons.
    const double suppression = std::clamp(1.3 - std::abs(g.readBack[1]) / 1000.0, 0.5, 1.3);
    const double conditioning
        = 1.0 + kConditioningGain * (1.0 - std::exp(-g.emittingSeconds / kConditioningSeconds));
    return kEmissionPerKv * above * heat * suppression * conditioning;
}

// Brings the gun up to the clock.
SimGun& advanceGun(SimState& s)
{
    SimGun& g = gunOf(s);
    if (g.lastTick < 0 || s.now <= g.lastTick) {
        g.lastTick = std::max(g.lastTick, s.now);
        return g;
    }
    const double seconds = static_cast<double>(s.now - g.lastTick) / 1000.0;
    g.lastTick = s.now;
    for (size_t i = 0; i < g.set.size(); ++i) {
        const double step = kSlewPerSecond[i] * seconds;
        const double gap = g.set[i] - g.readBack[i];
        g.readBack[i] = std::abs(gap) <= step ? g.set[i] : g.readBack[i] + std::copysign(step, gap);
    }
    g.excessPa *= std::exp(-seconds / kOutgasDecaySeconds);
    if (emissionOf(g) > 0.0)
        g.emittingSeconds += seconds;
    return g;
}
} // namespace

void simGunSet(SimState& s, int supply, double value)
{
    SimGun& g = advanceGun(s);
    const double raise = value - g.set[supply];
    if (raise > 0.0 && supply == 0)
        g.excessPa += kFilamentBurstPa * raise;
    else if (raise > 0.0 && supply == 2)
        g.excessPa += kExtractorBurstPa * raise;
    const bool changed = g.set[supply] != value;
    g.set[supply] = value;
    if (changed && !g.memory.isEmpty() && supply >= 0 && supply < static_cast<int>(kMemoryKeys.size()))
        IniFile(g.memory).WriteFloat(kMemorySection, kMemoryKeys[static_cast<size_t>(supply)], value);
}

double simGunReadBack(SimState& s, int supply)
{
    return advanceGun(s).readBack[supply];
}

double simGunEmission(SimState& s)
{
    return emissionOf(advanceGun(s));
}

double simGunVacuum(SimState& s)
{
    const SimGun& g = advanceGun(s);
    if (g.stuckPa > 0.0)
        return g.stuckPa;
    auto it = s.analogVacuum.find(3);
    return (it == s.analogVacuum.end() ? kRestingGunVacuum : it->second) + g.excessPa;
}

namespace
{
// The gun brought up to the present, for a setting made outside a call.
SimGun& gunNow(SimState& s)
{
    s.now = GetTickCount();
    return advanceGun(s);
}
} // namespace

void SimInstrument::setGunVacuumStuck(double pa)
{
    std::lock_guard lock(mutex_);
    gunNow(*s_).stuckPa = pa;
}

void SimInstrument::gunBurst(double pa)
{
    std::lock_guard lock(mutex_);
    gunNow(*s_).excessPa += pa;
}

void SimInstrument::setGunNoEmission(bool none)
{
    std::lock_guard lock(mutex_);
    gunNow(*s_).noEmission = none;
}

void SimInstrument::setGunFreshTip(bool fresh)
{
    std::lock_guard lock(mutex_);
    SimGun& g = gunNow(*s_);
    g.freshTip = fresh;
    if (fresh)
        g.emittingSeconds = 0.0;
}
