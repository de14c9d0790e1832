// The scan board's timing codes. The board counts on a 12.5 ns clock; counts
// are 14 bits wide.

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/windows/MainStripScan.h"
#include "platform/base/SysUtils.h"
#include "screens/conditions/BeamCtrl.h"

namespace
{
constexpr double kTickNs = 12.5;
constexpr double kTicksPerUs = 1000.0 / kTickNs;
constexpr double kLongRangeStep = 40961.0; // 5 x 2^13 + 1 ticks

double ticksOf(double us)
{
    return us * kTicksPerUs;
}

double usOf(double ticks)
{
    return ticks * kTickNs / 1000.0;
}

// Whole-number conversions of values that bad input may push outside int.
int32_t toInt(double v)
{
    // std::clamp passes NaN through, and casting NaN or an out-of-range double to an integer is
    // undefined, so NaN is caught first and the rest is held to the int32 limits.
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

// Rounds to the nearest count of 3-tick steps after the fixed offset, at least 1, and returns the
// time that count gives. For 1 us and offset 22, (80 - 22) / 3 rounds to 19, which gives 79 ticks
// or 0.9875 us.
double timeToCount(double time, double offset, int32_t& count)
{
    const double c = std::trunc((ticksOf(time) - offset) / 3.0 + 0.5);
    count = std::isnan(c) ? 1 : toInt(std::clamp(c, 1.0, static_cast<double>(kMaxScanCount)));
    return usOf(3.0 * count + offset);
}
} // namespace

double TScanCtrl::ScanCodeToDwell(int32_t range, int32_t count)
{
    const double ticks = range <= 13 ? 45.0 + 5.0 * std::ldexp(1.0, range) + 3.0 * count
                                     : 43.0 + kLongRangeStep * std::ldexp(1.0, range - 13) + 3.0 * count;
    return usOf(ticks);
}

double TScanCtrl::DwellToScanCode(double dwell, int32_t& range, int32_t& count)
{
    if (!(dwell >= 1.0)) {
        range = 0;
        count = 1;
        return 0.96875;
    }
    const double t = ticksOf(dwell);
    const double level = std::log2((t - 45.0) / 5.0);
    // The range is the whole part of level: 1 us is 80 ticks, level is log2(7) = 2.8, so range 2
    // and count (80 - 45 - 20) / 3 = 5. Level 14 is reached at 81965 ticks, where the long formula
    // gives y = 2 exactly and so range 14; the two forms meet there.
    if (level < 14.0) {
        int32_t r = toInt(level);
        double c = std::trunc((t - 45.0 - 5.0 * std::ldexp(1.0, r)) / 3.0);
        if (c > kMaxScanCount) {
            ++r;
            c = 1;
        }
        range = r;
        count = c <= 0 ? 1 : toInt(c);
    } else {
        const double y = (t - 43.0) / kLongRangeStep;
        const double rl = std::trunc(std::log2(y));
        if (rl > 11.0) {
            range = 24;
            count = kMaxScanCount;
        } else {
            int32_t r = toInt(rl);
            double c = std::trunc(((t - 43.0) - kLongRangeStep * std::ldexp(1.0, r)) / 3.0 + 0.5);
            // A count past the field width moves to the start of the next range: 2000 us is 160000
            // ticks and would need count 26012 in range 14, so range 15 with count 1 is used,
            // giving 2048.625 us. The last range holds the maximum instead.
            if (c > kMaxScanCount) {
                if (r == 11) {
                    c = kMaxScanCount;
                } else {
                    ++r;
                    c = 1;
                }
            }
            range = r + 13;
            count = c <= 0 ? 1 : toInt(c);
        }
    }
    return ScanCodeToDwell(range, count);
}

double TScanCtrl::TimeToCount22(double time, int32_t& count)
{
    return timeToCount(time, 22.0, count);
}

double TScanCtrl::TimeToCount37(double time, int32_t& count)
{
    return timeToCount(time, 37.0, count);
}

double TScanCtrl::TimeToCount47(double time, int32_t& count)
{
    return timeToCount(time, 47.0, count);
}

double TScanCtrl::TimeToRangeCount25(double time, int32_t& range, int32_t& count)
{
    double x = (ticksOf(time) - 25.0) / 5.0;
    // Times up to 35 ticks, and NaN, take x = 1, which leads to range 0 and count 1.
    if (!(x > 2.0))
        x = 1.0;
    const double rl = std::max(std::trunc(std::log2(x)), 0.0);
    if (rl > 24.0) {
        range = 24;
        count = kMaxScanCount;
    } else {
        int32_t r = toInt(rl);
        double c = std::trunc(x - std::ldexp(1.0, r) + 0.5);
        if (c > kMaxScanCount) {
            if (r == 24) {
                c = kMaxScanCount;
            } else {
                ++r;
                c = 1;
            }
        }
        range = r;
        count = c <= 0 ? 1 : toInt(c);
    }
    return usOf(5.0 * std::ldexp(1.0, range) + 3.0 * count + 25.0);
}

void TScanCtrl::TimeToCounts375(int32_t a, int32_t b, double time, int32_t& p, int32_t& q)
{
    // The unit of 37.5 ns is three ticks, rounded up so that the time is not cut short: 1 us gives
    // p = 27, and with a - b = 3, q = 24.
    const double pp = std::ceil(time * 1000.0 / 37.5);
    p = toInt(pp);
    q = toInt(pp - (static_cast<double>(a) - b));
    p = std::max(p, 1);
    q = std::max(q, 1);
}

int32_t TScanCtrl::TimeToWaitCode(double time)
{
    // 1000 us gives 10 + 32768 = 32778. At 500 us the fine unit gives 13334, still below bit 15,
    // so the two forms stay apart.
    if (time > 500.0) // bit 15 marks units of 100 us
        return toInt(std::min(std::ceil(time / 100.0), static_cast<double>(kMaxScanCount))) + 32768;
    return toInt(std::ceil(time * 1000.0 / 37.5));
}

void TScanCtrl::SetScanSpeed(uint8_t i)
{
    if (i == CurrentSpeed || !validIndex(i))
        return;
    CurrentSpeed = i;
    CurrentRange = SpeedRange[i];
    CurrentCount = SpeedCount[i];
    CurrentDwell = SpeedDwell[i];
    // Dwells loaded by readSpeeds are 0.1 or at least 1.0 us, so this picks out the fastest scan.
    FastScan = CurrentDwell < 0.3;
}

int32_t TScanCtrl::GetAddDummyCount(double dwell) const
{
    return dwell >= 1.0 ? static_cast<int32_t>(Round(AddDummyTime / dwell)) : 0;
}

int32_t TScanCtrl::GetFpDummyCount(double dwell) const
{
    return dwell > 0.1 && dwell < 1.0 ? static_cast<int32_t>(Round(FpDummyTime / dwell)) : 0;
}

bool TScanCtrl::UseAddLineSync(uint8_t i) const
{
    return validIndex(i) && AddLineSync && SpeedDwell[i] >= AddLimitSync;
}

int32_t TScanCtrl::GetPhotoAddCount() const
{
    switch (PhotoScanAddNum) {
    case 1:
        return 10;
    case 2:
        return 15;
    case 3:
        return 20;
    default:
        return 5;
    }
}

int32_t TScanCtrl::correctedBWait(int32_t wait, double accK) const
{
    int64_t result = wait;
    if (Kind == beamkind::Fib) {
        const double kv = AccIndexToKV(MainAccIndex());
        // The term is zero at 30 kV and shortens the wait below that: 430 with factor 269.1 at 5
        // kV gets about -71 and becomes 359. The clamp keeps the result at 1 or more.
        result += Round(accK * (1.0 / std::sqrt(30.0) - 1.0 / std::sqrt(kv)));
    }
    return static_cast<int32_t>(std::clamp<int64_t>(result, 1, std::numeric_limits<int32_t>::max()));
}

int32_t TScanCtrl::GetFastBWait() const
{
    return correctedBWait(FastBWait, FastBWaitAccK);
}

int32_t TScanCtrl::GetAddBWait() const
{
    return correctedBWait(AddBWait, AddBWaitAccK);
}

int32_t TScanCtrl::GetFpBWait() const
{
    return correctedBWait(FpBWait, FpBWaitAccK);
}

double TScanCtrl::CalcDose(double p1, double p2, double p3)
{
    // p3 enters squared, so doubling it quarters the result, and it must not be zero.
    return 6.242e8 * p1 * p2 / (p3 * p3);
}
