/*
 * Builds points, rounds to 32-bit integers and rotates points in the plane and in space. The plane
 * rotations share one helper that works in radians, and their public forms convert from degrees
 * first. The rotation in space takes radians directly.
 */
#include "foundation/numeric/KyrGeometry.h"

#include <cmath>
#include <limits>

TDoublePoint DPoint(double x, double y)
{
    return TDoublePoint{x, y};
}

int32_t RoundHalfAway(long double x)
{
    // Moving half a unit away from zero and then cutting the fraction rounds ties outward: -2.5
    // becomes -3.0 and stays -3. NaN passes through to the next test.
    const long double r = std::trunc(x >= 0 ? x + 0.5L : x - 0.5L);
    if (std::isnan(r))
        return 0;
    // The ends are handled before the cast, because converting an out-of-range floating value to
    // an integer is undefined. Infinities end here too.
    if (r >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

void RotatePoint3D(uint8_t axis, const TDoublePoint3D& p, double a, TDoublePoint3D& result)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    switch (axis) {
    case 0:
        // The braces build a complete new point before the assignment, so result may be the same
        // object as p.
        result = {p.X, c * p.Y - s * p.Z, s * p.Y + c * p.Z};
        break;
    case 1:
        result = {c * p.X + s * p.Z, p.Y, -s * p.X + c * p.Z};
        break;
    case 2:
        result = {c * p.X - s * p.Y, s * p.X + c * p.Y, p.Z};
        break;
    default:
        break;
    }
}

namespace {

void rotateCcw(const TDoublePoint& centre, TDoublePoint& p, double a)
{
    // The offset from the centre is turned and the centre added back: (2, 1) about (1, 1) by 90
    // degrees has offset (1, 0), which becomes (0, 1) and gives (1, 2).
    const double dx = p.X - centre.X;
    const double dy = p.Y - centre.Y;
    const double c = std::cos(a);
    const double s = std::sin(a);
    p = {centre.X + c * dx - s * dy, centre.Y + s * dx + c * dy};
}

}  // namespace

void RotateSegmentDeg(TDoublePoint& p1, TDoublePoint& p2, double angleDeg)
{
    // The midpoint is fixed before either end moves, so both turn about the same centre and the
    // segment keeps its length.
    const TDoublePoint mid{(p1.X + p2.X) / 2, (p1.Y + p2.Y) / 2};
    const double a = angleDeg * kDegToRad;
    rotateCcw(mid, p1, a);
    rotateCcw(mid, p2, a);
}

TDoublePoint RotatePointDeg(const TDoublePoint& centre, TDoublePoint& p, double angleDeg)
{
    // The caller's point is changed in place; the return value is a copy of it.
    rotateCcw(centre, p, angleDeg * kDegToRad);
    return p;
}
