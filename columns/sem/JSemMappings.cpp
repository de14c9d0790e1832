/*
 * Turns physical values into integer positions for up-downs and bars, and positions back into
 * values. Each forward conversion scales in double, rounds or cuts the fraction, then goes through
 * one clamp before it becomes an int. The reverse conversions only undo the scaling, so for values
 * in range a round trip can differ by up to one step.
 */
#include "columns/sem/JSemMappings.h"

#include <cmath>
#include <limits>

namespace jsemmapping
{
namespace
{
// A position kept within what an int holds, so a wild value gives the end
// of the scale rather than undefined behaviour.
int jsemmappingToInt(double p)
{
    // NaN compares false with both limits below and would otherwise reach the cast.
    if (std::isnan(p))
        return 0;
    if (p >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (p <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(p);
}
} // namespace

int PositionOf(TJSemMapping mapping, double value)
{
    switch (mapping) {
    case TJSemMapping::Scale10:
        return jsemmappingToInt(std::nearbyint(value * 10));
    case TJSemMapping::Scale100:
        return jsemmappingToInt(std::nearbyint(value * 100));
    case TJSemMapping::Scale1000:
        return jsemmappingToInt(std::nearbyint(value * 1000));
    case TJSemMapping::Signed16:
        // -100 gives -32768 and 100 gives 32767; 0 gives -0.5, which truncates to 0.
        return jsemmappingToInt(std::trunc((value + 100) / 200 * 65535 - 32768));
    case TJSemMapping::Unsigned16:
        return jsemmappingToInt(std::trunc(value / 100 * 65535 - 32768));
    }
    return 0;
}

double ValueOf(TJSemMapping mapping, int position)
{
    const double p = position;
    switch (mapping) {
    case TJSemMapping::Scale10:
        return p / 10;
    case TJSemMapping::Scale100:
        return p / 100;
    case TJSemMapping::Scale1000:
        return p / 1000;
    case TJSemMapping::Signed16:
        return (p + 32768) / 65535 * 200 - 100;
    case TJSemMapping::Unsigned16:
        return (p + 32768) / 65535 * 100;
    }
    return 0;
}

int ContrastPosition(double volts) { return jsemmappingToInt(std::floor(volts * 4096 / 10)); }
// 0 V lands at 2048, the middle of the 4096 steps.
int BrightnessPosition(double volts) { return jsemmappingToInt(std::floor((volts + 10) * 4096 / 20)); }
double ContrastOf(int position) { return position * 10.0 / 4096; }
double BrightnessOf(int position) { return position * 20.0 / 4096 - 10; }
int ShiftPosition(double um) { return jsemmappingToInt(std::floor((um + 20.0) * 4000 / 40)); }
double ShiftOf(int position) { return position * 40.0 / 4000 - 20; }

SedGains GainsOfRatio(int position)
{
    const double p = position;
    // The split keeps the divisor at 50 or more for positions 0..100. 75 gives 1 and 25/75, 50
    // gives 1 and 1.
    if (position > 50)
        return { 1.0, (100 - p) / p };
    return { p / (100 - p), 1.0 };
}
} // namespace jsemmapping
