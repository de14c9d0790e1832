/*
 * Turns image points into offsets and lengths corrected for rotation and tilt. Points are first
 * moved to the image centre and rotated, then one axis is stretched by dividing it by the cosine
 * or sine of the tilt, and the pitch scales the result. The vertical flag chooses Y as the
 * stretched axis, otherwise X.
 */
#include "screens/CalSection.h"

#include <cmath>

#include "foundation/numeric/KyrGeometry.h"

namespace
{

// The point relative to the centre, Y up, rotated by the scan rotation.
TDoublePoint3D Centred(QPoint p, int width, int height, double rotation)
{
    // The halves are whole-number divisions, so an image 5 pixels wide has its centre at 2.
    const TDoublePoint3D in { static_cast<double>(p.x() - width / 2), static_cast<double>(height / 2 - p.y()), 0.0 };
    TDoublePoint3D out;
    RotatePoint3D(2, in, rotation * M_PI / 180.0, out);
    return out;
}

// With vertical set, a factor of 0.5 and points 30 apart in X and 20 in Y, Y becomes 40 and the
// length 50 times the pitch. The factor must not be 0, which both callers rule out first; its sign
// is lost in the square.
double Corrected(
    QPoint p1, QPoint p2, int width, int height, double rotation, double factor, double pitch, bool vertical)
{
    const TDoublePoint3D a = Centred(p1, width, height, rotation);
    const TDoublePoint3D b = Centred(p2, width, height, rotation);
    const double dx = a.X - b.X;
    const double dy = a.Y - b.Y;
    return vertical ? pitch * std::sqrt(dx * dx + (dy / factor) * (dy / factor))
                    : pitch * std::sqrt((dx / factor) * (dx / factor) + dy * dy);
}

} // namespace

double TCalSection::SurfaceLength(
    QPoint p1, QPoint p2, int width, int height, double rotation, double tilt, double pitch, bool vertical) const
{
    // Also catches tilts beyond 90, where the difference is negative.
    if (90.0 - std::fabs(tilt) <= 1.0)
        return 0.0;
    return Corrected(p1, p2, width, height, rotation, std::cos(tilt * M_PI / 180.0), pitch, vertical);
}

double TCalSection::SectionLength(
    QPoint p1, QPoint p2, int width, int height, double rotation, double tilt, double pitch, bool vertical) const
{
    if (std::fabs(tilt) <= 1.0)
        return 0.0;
    return Corrected(p1, p2, width, height, rotation, std::sin(tilt * M_PI / 180.0), pitch, vertical);
}

void TCalSection::PointOffsetUm(QPoint p, int width, int height, double rotation, double tilt, double pitch,
    bool vertical, double& x, double& y) const
{
    const TDoublePoint3D r = Centred(p, width, height, rotation);
    double c = std::cos(tilt * M_PI / 180.0);
    // cos(90°) is not exactly 0 in floating point, so test by magnitude.
    if (std::fabs(c) < 1e-9)
        c = 1.0;
    // Unlike the lengths, the offsets keep their sign, with Y positive towards the top of the
    // image.
    if (vertical) {
        x = r.X * pitch;
        y = r.Y * pitch / c;
    } else {
        x = r.X * pitch / c;
        y = r.Y * pitch;
    }
}
