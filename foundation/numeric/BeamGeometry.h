#pragma once
// Image, beam and stage geometry: how a displacement seen in an image becomes
// a beam shift or a stage offset, and back. Scan rotation turns the scan
// against the image; a tilted specimen is foreshortened along one image axis
// by the cosine of its tilt against the beam. The screen manager, the beam
// conditions, the stage moves and the simulated instrument's scene all use
// these same formulas, so that a point the program computes is the point the
// beam shows.

#include <cstdint>

#include "foundation/numeric/KyrGeometry.h"

namespace beamgeometry
{

// Which image axis a tilt shortens: the byte the stage and the image records
// use (1 the X axis, 0 the Y axis, any other value none).
inline constexpr uint8_t kForeshortenY = 0;
inline constexpr uint8_t kForeshortenX = 1;
inline constexpr uint8_t kNoForeshortening = 2;

// Rotates (x, y) counter-clockwise by angleDeg, then stretches the
// foreshortened axis by 1 / cos(tiltDeg).
void RotateAndTiltCorrect(double& x, double& y, double angleDeg, uint8_t direction, double tiltDeg);

// The stage's tilt-direction setting (0..3) as the axis a tilt foreshortens:
// settings 0 and 2 tilt about the Y axis, so X shortens.
[[nodiscard]] uint8_t ForeshortenedAxisOfTiltDirec(int32_t tiltDirec);

// The clockwise turn of the column frames: X' = cos a X + sin a Y,
// Y' = -sin a X + cos a Y.
[[nodiscard]] TDoublePoint RotateColumnFrame(const TDoublePoint& p, double angleDeg);

// The tilt of an image against a column. Without it the conversions below
// are pure rotations.
struct TiltCorrection {
    bool known = false;
    double cosine = 1.0;
    bool alongX = false; // the foreshortened image axis is X (else Y)
};
// The foreshortening of an image taken at tiltDeg seen by a column standing
// columnAngleDeg from the ion column's axis.
[[nodiscard]] TiltCorrection TiltAgainstColumn(double tiltDeg, double columnAngleDeg, bool alongX);

// Image displacement -> beam displacement: rotate by angleDeg, then stretch
// the foreshortened axis.
[[nodiscard]] TDoublePoint ImageToBeam(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt);
// The inverse: shorten the axis, then rotate by angleDeg (pass the negated
// angle of ImageToBeam to undo it).
[[nodiscard]] TDoublePoint BeamToImage(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt);

// SEM beam shift <-> ion beam shift displacement. The SEM's Y axis points the
// other way; the SEM column sees the ion image foreshortened by the column
// angle. SemShiftToIon(IonToSemShift(p)) == p for the same angle and tilt.
[[nodiscard]] TDoublePoint SemShiftToIon(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt);
[[nodiscard]] TDoublePoint IonToSemShift(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt);

// The ion beam shift is kept in units where 10 is half the full-scale range.
[[nodiscard]] double IonShiftToDisplacement(double shift, double maxBeamShift);
[[nodiscard]] double DisplacementToIonShift(double displacement, double maxBeamShift);

// The stage point (mm) under the ion beam: stage X, Y in micrometres, the
// beam's displacement (micrometres, scan frame) turned into the stage frame.
[[nodiscard]] TDoublePoint BeamStagePosition(double stageXUm, double stageYUm, double shiftXUm, double shiftYUm,
    double scanRotationDeg, uint8_t direction, double tiltDeg);

// SEM dynamic focus for an effective tilt (degrees): tan(A - t) / tan(A)
// times the field of view (mm, scaled to micrometres) times the column's
// factor; 0 within a degree of a right angle, where the tangent has no use.
[[nodiscard]] double DynFocusAmplitude(double columnAngleDeg, double tiltDeg, double fovFactor, double factor);
// The sign the amplitude takes for an electron scan rotation: +1 near 0, -1
// near 180 degrees; 0 means the focus ramp cannot follow (switch it off).
[[nodiscard]] int DynFocusSign(double scanRotationDeg);

} // namespace beamgeometry
