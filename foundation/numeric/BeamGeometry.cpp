/*
 * Converts displacements between the image, beam and stage frames by turning them and then
 * dividing or multiplying one axis by the cosine of a tilt. The forward paths rotate first and
 * stretch second; the backward ones shorten first and rotate second, since the steps must be
 * undone in reverse order. Angles arrive in degrees and become radians just before the
 * trigonometry. The functions keep no state between calls, and the last two work out the size and
 * sign of a focus correction.
 */
#include "foundation/numeric/BeamGeometry.h"

#include <cmath>

namespace beamgeometry
{

namespace
{
void stretch(TDoublePoint& p, const TiltCorrection& tilt)
{
    // A zero cosine would divide by zero, so the point is left merely rotated, as it is when the
    // tilt is unknown.
    if (!tilt.known || tilt.cosine == 0.0)
        return;
    if (tilt.alongX)
        p.X /= tilt.cosine;
    else
        p.Y /= tilt.cosine;
}

void shorten(TDoublePoint& p, const TiltCorrection& tilt)
{
    // Multiplying needs no test for a zero cosine, unlike stretch.
    if (!tilt.known)
        return;
    if (tilt.alongX)
        p.X *= tilt.cosine;
    else
        p.Y *= tilt.cosine;
}
} // namespace

void RotateAndTiltCorrect(double& x, double& y, double angleDeg, uint8_t direction, double tiltDeg)
{
    const double a = angleDeg * kDegToRad;
    // Both results are computed from the old x and y, which are overwritten only at the end;
    // writing x earlier would corrupt ry.
    double rx = x * std::cos(a) - y * std::sin(a);
    double ry = x * std::sin(a) + y * std::cos(a);
    const double c = std::cos(tiltDeg * kDegToRad);
    // A view along the surface has no finite stretch; the rotation alone is
    // the best that can be said then.
    if (c != 0.0) {
        if (direction == kForeshortenX)
            rx /= c;
        else if (direction == kForeshortenY)
            ry /= c;
    }
    x = rx;
    y = ry;
}

uint8_t ForeshortenedAxisOfTiltDirec(int32_t tiltDirec)
{
    // Every setting other than 0 and 2 falls to Y, including values outside 0..3.
    return tiltDirec == 0 || tiltDirec == 2 ? kForeshortenX : kForeshortenY;
}

TDoublePoint RotateColumnFrame(const TDoublePoint& p, double angleDeg)
{
    const double a = angleDeg * kDegToRad;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return { c * p.X + s * p.Y, -s * p.X + c * p.Y };
}

TiltCorrection TiltAgainstColumn(double tiltDeg, double columnAngleDeg, bool alongX)
{
    // The cosine is of the difference of the angles: tilt 0 against a column at 60 degrees gives
    // 0.5, so stretch doubles the axis, while equal angles give 1 and change nothing.
    return { true, std::cos((tiltDeg - columnAngleDeg) * kDegToRad), alongX };
}

TDoublePoint ImageToBeam(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt)
{
    TDoublePoint r = RotateColumnFrame(p, angleDeg);
    stretch(r, tilt);
    return r;
}

TDoublePoint BeamToImage(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt)
{
    TDoublePoint r = p;
    shorten(r, tilt);
    return RotateColumnFrame(r, angleDeg);
}

TDoublePoint SemShiftToIon(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt)
{
    // Y is negated before the turn and again on return, so the rotation and the stretch both work
    // in the ion beam's orientation.
    TDoublePoint r = RotateColumnFrame({ p.X, -p.Y }, angleDeg);
    stretch(r, tilt);
    return { r.X, -r.Y };
}

TDoublePoint IonToSemShift(const TDoublePoint& p, double angleDeg, const TiltCorrection& tilt)
{
    TDoublePoint r { p.X, -p.Y };
    shorten(r, tilt);
    // This turn is written out because it runs opposite to RotateColumnFrame, which lets the same
    // angle serve both directions of the SEM conversion.
    const double a = angleDeg * kDegToRad;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return { c * r.X - s * r.Y, -(s * r.X + c * r.Y) };
}

double IonShiftToDisplacement(double shift, double maxBeamShift)
{
    return shift * (maxBeamShift / 2.0) / 10.0;
}

double DisplacementToIonShift(double displacement, double maxBeamShift)
{
    const double h = maxBeamShift / 2.0;
    // A zero range would divide by zero and yields no shift. With a range of 200, a displacement
    // of 100 gives 100 * 10 / 100 = 10.
    return h == 0.0 ? 0.0 : displacement * 10.0 / h;
}

TDoublePoint BeamStagePosition(double stageXUm, double stageYUm, double shiftXUm, double shiftYUm,
    double scanRotationDeg, uint8_t direction, double tiltDeg)
{
    // The shifts are by-value parameters, so correcting them in place does not reach the caller. X
    // is then subtracted but Y added: stage (5000, 2000) with an unrotated, untilted shift of
    // (100, 50) gives (4.9, 2.05) mm.
    RotateAndTiltCorrect(shiftXUm, shiftYUm, scanRotationDeg, direction, tiltDeg);
    return { (stageXUm - shiftXUm) / 1000.0, (stageYUm + shiftYUm) / 1000.0 };
}

double DynFocusAmplitude(double columnAngleDeg, double tiltDeg, double fovFactor, double factor)
{
    const double d = columnAngleDeg - tiltDeg;
    const double ad = std::abs(d);
    // The tangent grows without bound near 90 and 270 degrees. The comparison is strict, so a
    // difference of exactly 89 is still computed.
    if (std::abs(ad - 90.0) < 1.0 || std::abs(ad - 270.0) < 1.0)
        return 0.0;
    const double tanA = std::tan(columnAngleDeg * kDegToRad);
    // A column along the ion axis has no tilt to correct.
    if (std::abs(tanA) < 1e-12)
        return 0.0;
    // At zero tilt the ratio is 1 and the full field counts; when the tilt equals the column angle
    // the result is 0.
    return std::tan(d * kDegToRad) / tanA * fovFactor * 1000.0 * factor;
}

int DynFocusSign(double scanRotationDeg)
{
    double a = scanRotationDeg;
    // Angles just below a full turn become small negative ones, so 355 turns into -5 and passes
    // the test around zero.
    if (a > 270.0)
        a -= 360.0;
    if (std::abs(a) <= 10.0)
        return 1;
    if (a >= 170.0 && a <= 190.0)
        return -1;
    return 0;
}

} // namespace beamgeometry
