#pragma once
// Converts image points into micrometre offsets from the image centre and
// computes lengths corrected for the stage tilt. All angles in degrees.

#include <QPoint>

class TCalSection
{
public:
    // The length as it lies on the tilted surface; 0 when the tilt is within
    // one degree of ±90, where the correction would divide by (nearly) zero.
    [[nodiscard]] double SurfaceLength(
        QPoint p1, QPoint p2, int width, int height, double rotation, double tilt, double pitch, bool vertical) const;
    // The length as seen in a cross section; 0 when the tilt is within one degree of 0.
    [[nodiscard]] double SectionLength(
        QPoint p1, QPoint p2, int width, int height, double rotation, double tilt, double pitch, bool vertical) const;
    // The point as an offset from the image centre in µm, rotated and tilt
    // corrected. At a tilt of ±90 the foreshortened axis cannot be recovered;
    // that offset is then given uncorrected instead of infinite.
    void PointOffsetUm(QPoint p, int width, int height, double rotation, double tilt, double pitch, bool vertical,
        double& x, double& y) const;
};
