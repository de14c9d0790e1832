/*
 * Turns coordinate differences into a direction angle, and rotates a point in place about a
 * centre.
 */
#include "foundation/numeric/LineAngle.h"

#include <cmath>
#include <numbers>

double LineAngle(const TDoublePoint& p1, const TDoublePoint& p2)
{
    double a = std::atan2(p2.Y - p1.Y, p1.X - p2.X);
    // From (0,0) to (0,-1) atan2 gives -pi/2, which becomes 3*pi/2.
    if (a < 0)
        a += 2 * std::numbers::pi;
    return a;
}

void RotatePoint(const TDoublePoint& centre, TDoublePoint& p, double angleDeg)
{
    const double a = angleDeg * kDegToRad;
    const double dx = p.X - centre.X;
    const double dy = p.Y - centre.Y;
    const double c = std::cos(a);
    const double s = std::sin(a);
    p = {centre.X + c * dx + s * dy, centre.Y - s * dx + c * dy};
}
