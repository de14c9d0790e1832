#pragma once
// Direction angles of lines and clockwise rotation, as the stage rotation maps use them.

#include "foundation/numeric/KyrGeometry.h"

// atan2(y2 - y1, x1 - x2) brought into [0, 2*pi): a line pointing to -X has angle 0.
[[nodiscard]] double LineAngle(const TDoublePoint& p1, const TDoublePoint& p2);

// Rotates p clockwise about the centre (the opposite sense to RotatePointDeg).
void RotatePoint(const TDoublePoint& centre, TDoublePoint& p, double angleDeg);
