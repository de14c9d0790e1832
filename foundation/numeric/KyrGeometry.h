#pragma once
// Plane and space geometry shared by the stage link, the measurement and the
// overlays: points, rounding half away from zero and rotations.

#include <cstdint>

struct TDoublePoint {
    double X = 0.0;
    double Y = 0.0;
};

struct TDoublePoint3D {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

constexpr double kDegToRad = 0.017453292519943295;

[[nodiscard]] TDoublePoint DPoint(double x, double y);

// Truncation of x + 0.5 when x >= 0, of x - 0.5 otherwise (2.5 -> 3, -2.5 -> -3).
// Values beyond the 32-bit range are held at its ends.
[[nodiscard]] int32_t RoundHalfAway(long double x);

// Rotates p about axis 0 (X), 1 (Y) or 2 (Z) by angleRad into result; any
// other axis leaves result as it was.
void RotatePoint3D(uint8_t axis, const TDoublePoint3D& p, double angleRad, TDoublePoint3D& result);

// Rotates both points counter-clockwise about their midpoint.
void RotateSegmentDeg(TDoublePoint& p1, TDoublePoint& p2, double angleDeg);

// Rotates p counter-clockwise about the centre and returns it.
TDoublePoint RotatePointDeg(const TDoublePoint& centre, TDoublePoint& p, double angleDeg);
