#pragma once
// Small routines of the link's register arithmetic that several column
// areas share.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/base/SysUtils.h"

// An n-bit code of x: x rounded (a half to the even neighbour) and limited
// to the channel. Rounding the value itself keeps the halves exact.
[[nodiscard]] inline int32_t ChannelCode(int32_t bits, double x)
{
    if (std::isnan(x) || bits < 1 || bits > 31)
        return 0;
    const double full = static_cast<double>((int64_t{1} << bits) - 1);
    if (x <= 0.0)
        return 0;
    if (x >= full)
        return static_cast<int32_t>(full);
    return static_cast<int32_t>(std::clamp<int64_t>(Round(x), 0, static_cast<int64_t>(full)));
}

// A coefficient that divides its term, held at least `minimum` away from 0.
// It keeps its sign: flipping it would reverse the direction of its term for
// a coefficient that is merely small. Exactly 0 (or no number at all) has no
// sign to keep and becomes `whenZero`.
[[nodiscard]] inline double UsableCoefficient(double k, double minimum, double whenZero)
{
    if (std::abs(k) >= minimum)
        return k;
    if (k > 0.0)
        return minimum;
    if (k < 0.0)
        return -minimum;
    return whenZero;
}

// The middle code of a 14-bit deflection channel.
inline constexpr int32_t kCentre14 = 8192;

[[nodiscard]] inline double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
