#pragma once
// One tick of the argon milling watch: the time is counted only once the
// discharge burns (above 20 uA); a set scan time ends the milling when it has
// passed, and also when the discharge has not come in that time, so that a
// gun that never ignites does not wait without end. A scan time below one
// whole second sets no limit.

#include <cmath>
#include <cstdint>

namespace arscanwatch
{

constexpr double kDischargeThresholdUA = 20.0;

struct State {
    bool started = false;
    int64_t startMs = 0; // when the count began
    int64_t pressMs = 0; // when "Scan" was pressed
};

enum class Outcome { Waiting, Counting, TimeReached, NoDischarge };

struct Tick {
    Outcome outcome = Outcome::Waiting;
    double elapsedSeconds = 0.0;
    int gauge = 0;
};

[[nodiscard]] inline bool HasLimit(double scanSeconds)
{
    return std::trunc(scanSeconds) != 0.0;
}

[[nodiscard]] inline Tick Step(State& s, int64_t nowMs, double dischargeUA, double scanSeconds)
{
    Tick t;
    if (!s.started) {
        if (dischargeUA > kDischargeThresholdUA) {
            s.started = true;
            s.startMs = nowMs;
        } else {
            if (HasLimit(scanSeconds) && (nowMs - s.pressMs) / 1000.0 > scanSeconds)
                t.outcome = Outcome::NoDischarge;
            return t;
        }
    }
    t.outcome = Outcome::Counting;
    t.elapsedSeconds = (nowMs - s.startMs) / 1000.0;
    if (HasLimit(scanSeconds)) {
        if (t.elapsedSeconds > scanSeconds) {
            t.elapsedSeconds = scanSeconds;
            t.gauge = 100;
            t.outcome = Outcome::TimeReached;
        } else {
            t.gauge = static_cast<int>(std::nearbyint(t.elapsedSeconds / scanSeconds * 100.0));
        }
    }
    return t;
}

} // namespace arscanwatch
