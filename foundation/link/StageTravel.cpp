/*
 * Holds the travel of five stage axes and refuses targets beyond it by raising EStageTravel.
 * CheckStageTarget converts thousandths to millimetres or degrees, then compares them with the
 * table. The tables share one axis index and must stay in the same order.
 */
#include "foundation/link/StageTravel.h"

#include <array>
#include <cmath>

#include "platform/base/SysUtils.h"

namespace
{

constexpr int kAxes = 5;
constexpr std::array<AxisTravel, kAxes> kTravel { { { -327, 327 }, { -327, 327 }, { -21.5, 21.5 }, { -90, 90 },
    { -720, 720 } } };
constexpr std::array<const char*, kAxes> kLetters { "X", "Y", "Z", "T", "R" };
constexpr std::array<const char*, kAxes> kUnits { "mm", "mm", "mm", "deg", "deg" };

} // namespace

AxisTravel StageTravelOf(int axis)
{
    // An unknown axis yields a travel of 0 to 0.
    if (axis < 0 || axis >= kAxes)
        return {};
    return kTravel[static_cast<size_t>(axis)];
}

void CheckStageTarget(int axis, double thousandths, bool relative)
{
    // An axis outside 0..4 is the server's to refuse.
    if (axis < 0 || axis >= kAxes)
        return;
    // For X, 400000 becomes 400 mm: refused as a target beyond 327, yet accepted as a relative
    // step, because the full travel is 654 mm long.
    const double value = thousandths / 1000.0;
    const AxisTravel travel = StageTravelOf(axis);
    // Written so that a value that is not a number is outside.
    const bool inside = relative ? std::fabs(value) <= travel.upper - travel.lower
                                 : value >= travel.lower && value <= travel.upper;
    if (inside)
        return;
    const QString letter = QString::fromLatin1(kLetters[static_cast<size_t>(axis)]);
    const QString unit = QString::fromLatin1(kUnits[static_cast<size_t>(axis)]);
    const QString what = relative ? QStringLiteral("a step of %1 %2 is longer than its travel %3 to %4 %2")
                                  : QStringLiteral("%1 %2 is outside its travel %3 to %4 %2");
    throw EStageTravel(QStringLiteral("Stage %1: ").arg(letter)
        + what.arg(FloatToStr(value), unit, FloatToStr(travel.lower), FloatToStr(travel.upper))
        + QStringLiteral("; the move is refused."));
}
