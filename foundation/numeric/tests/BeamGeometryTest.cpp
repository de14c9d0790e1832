/*
 * Checks the conversions between picture, beam and stage coordinates against values worked out by
 * hand, and against each other. Most tests feed a table of cases to one function; the round trips
 * instead apply a conversion and its partner and expect the starting point back. The last test
 * compares two separate users of the geometry, the simulated scene and RotateAndTiltCorrect, so a
 * change of sign or axis in just one of them fails there.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/numeric/BeamGeometry.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

using namespace beamgeometry;

namespace
{
constexpr double kGeomTol = 1e-9;
}

TEST(BeamGeometry, RotateAndTiltCorrectTurnsCounterClockwiseThenStretchesTheForeshortenedAxis)
{
    struct Case {
        double x, y, angle;
        uint8_t direction;
        double tilt, wantX, wantY;
    };
    const double r = std::sqrt(0.5);
    // The rotation comes first and the stretch by 1/cos(tilt) second. In the fourth row (1,0)
    // turned by 45 degrees is (r,r), and 1/cos(60) = 2 then doubles Y alone; the other order would
    // leave Y at r. The last row passes direction 7 with a tilt of 60 and expects the point
    // unchanged.
    const Case cases[] = {
        { 1.0, 0.0, 90.0, kNoForeshortening, 0.0, 0.0, 1.0 },
        { 1.0, 1.0, 0.0, kForeshortenY, 60.0, 1.0, 2.0 },
        { 1.0, 1.0, 0.0, kForeshortenX, 60.0, 2.0, 1.0 },
        { 1.0, 0.0, 45.0, kForeshortenY, 60.0, r, 2.0 * r },
        { 0.0, 10.0, 90.0, kForeshortenX, 0.0, -10.0, 0.0 },
        { 3.0, -4.0, 0.0, 7, 60.0, 3.0, -4.0 },
    };
    for (const Case& c : cases) {
        double x = c.x;
        double y = c.y;
        RotateAndTiltCorrect(x, y, c.angle, c.direction, c.tilt);
        EXPECT_NEAR(x, c.wantX, kGeomTol) << c.angle << " " << int(c.direction) << " " << c.tilt;
        EXPECT_NEAR(y, c.wantY, kGeomTol) << c.angle << " " << int(c.direction) << " " << c.tilt;
    }
}

TEST(BeamGeometry, TiltDirectionsZeroAndTwoShortenTheXAxis)
{
    EXPECT_EQ(ForeshortenedAxisOfTiltDirec(0), kForeshortenX);
    EXPECT_EQ(ForeshortenedAxisOfTiltDirec(2), kForeshortenX);
    EXPECT_EQ(ForeshortenedAxisOfTiltDirec(1), kForeshortenY);
    EXPECT_EQ(ForeshortenedAxisOfTiltDirec(3), kForeshortenY);
}

TEST(BeamGeometry, TheStagePointUnderTheBeamTakesTheShiftTurnedIntoTheStageFrame)
{
    // A shift straight up the scan, turned by 90 degrees, points along -X.
    const TDoublePoint p = BeamStagePosition(1000.0, 2000.0, 0.0, 10.0, 90.0, kForeshortenX, 0.0);
    // The turned shift is (-10,0) and is subtracted from the stage position, so X grows to 1010;
    // the result is a thousandth of the input unit, 1.01.
    EXPECT_NEAR(p.X, (1000.0 + 10.0) / 1000.0, kGeomTol);
    EXPECT_NEAR(p.Y, 2.0, kGeomTol);
}

TEST(BeamGeometry, DynamicFocusAmplitudeFollowsTheTangentOfTheTiltAgainstTheColumn)
{
    struct Case {
        double tilt, want;
    };
    // Equals 1000, the amplitude expected at d = 55, where the tangent ratio is 1. Here d is 55
    // minus the tilt, and the last row, d = -35, gives a negative amplitude of about -490.3.
    const double perDegree = 0.5 * 1000.0 * 2.0; // field factor 0.5, column factor 2
    const Case cases[] = {
        { 55.0, 0.0 }, // d = 0
        { -35.0, 0.0 }, // d = 90
        { -34.5, 0.0 }, // within a degree of 90
        { -215.5, 0.0 }, // within a degree of 270
        { 0.0, perDegree }, // tan 55 / tan 55
        { 90.0, std::tan(-35.0 * kDegToRad) / std::tan(55.0 * kDegToRad) * perDegree }, // cross mode at tilt 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DynFocusAmplitude(55.0, c.tilt, 0.5, 2.0), c.want, 1e-6) << c.tilt;
}

TEST(BeamGeometry, TheFocusRampFollowsOnlyScansNearZeroAndHalfATurn)
{
    // Both windows include their ends: 10 and -10 still give 1, 170 and 190 still give -1, while
    // 10.5 and 191 give 0. 355 counts as -5.
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 10.0, 1 }, { 355.0, 1 }, { -10.0, 1 }, { 10.5, 0 },
        { 100.0, 0 }, { 170.0, -1 }, { 185.0, -1 }, { 190.0, -1 }, { 191.0, 0 }, { 280.0, 0 } };
    for (auto [rotation, sign] : cases)
        EXPECT_EQ(DynFocusSign(rotation), sign) << rotation;
}

TEST(BeamGeometry, EachConversionIsUndoneByItsPartner)
{
    const TiltCorrection tilts[] = { {}, TiltAgainstColumn(30.0, 55.0, false), TiltAgainstColumn(10.0, 55.0, true) };
    for (const TiltCorrection& t : tilts) {
        for (double a : { 0.0, 33.0, -120.0, 181.0 }) {
            const TDoublePoint p { 3.5, -1.25 };
            // The way back takes the negated angle here, whereas SemShiftToIon below takes the
            // same angle as IonToSemShift.
            const TDoublePoint back = BeamToImage(ImageToBeam(p, a, t), -a, t);
            EXPECT_NEAR(back.X, p.X, kGeomTol) << a;
            EXPECT_NEAR(back.Y, p.Y, kGeomTol) << a;
            const TDoublePoint ion = SemShiftToIon(IonToSemShift(p, a, t), a, t);
            EXPECT_NEAR(ion.X, p.X, kGeomTol) << a;
            EXPECT_NEAR(ion.Y, p.Y, kGeomTol) << a;
        }
    }
}

TEST(BeamGeometry, WithoutTiltInformationTheConversionsArePureRotations)
{
    // This turns (1,0) to (0,-1), the opposite sense to RotateAndTiltCorrect, which takes it to
    // (0,1) for the same 90 degrees.
    const TDoublePoint p = ImageToBeam({ 1.0, 0.0 }, 90.0, {});
    EXPECT_NEAR(p.X, 0.0, kGeomTol);
    EXPECT_NEAR(p.Y, -1.0, kGeomTol);
    const TDoublePoint level = ImageToBeam({ 0.0, 2.0 }, 0.0, TiltAgainstColumn(55.0, 55.0, false));
    EXPECT_NEAR(level.Y, 2.0, kGeomTol); // a tilt equal to the column angle leaves it unscaled
}

TEST(BeamGeometry, TheIonShiftUnitIsTenForHalfTheFullScale)
{
    // The displacement is shift * full scale / 20, so 10 * 40 / 20 = 20. A full scale of 0 has no
    // inverse and must give 0.
    EXPECT_DOUBLE_EQ(IonShiftToDisplacement(10.0, 40.0), 20.0);
    EXPECT_DOUBLE_EQ(DisplacementToIonShift(20.0, 40.0), 10.0);
    EXPECT_DOUBLE_EQ(DisplacementToIonShift(5.0, 0.0), 0.0);
}

// The simulated instrument draws its scene with the same geometry: a step
// across its picture lands on the stage where the rotation and tilt
// correction put it.
TEST(BeamGeometry, TheSimulatedSceneMapsImageStepsAsTheRotationAndTiltCorrectionDoes)
{
    for (double rotation : { 0.0, 30.0, 90.0, 200.0 }) {
        for (double tilt : { 0.0, 45.0 }) {
            specimen::SpecimenView v;
            v.fieldOfViewUm = 100.0;
            v.scanRotationDeg = rotation;
            v.tiltDeg = tilt;
            const specimen::ViewGeometry g(v, cv::Size(100, 100));
            // Pixel centres run from 0 to 99, so 49.5 is the middle. Only differences from this
            // point are compared, which cancels the position of the view itself.
            const cv::Point2d centre = g.ToSpecimen({ 49.5, 49.5 });
            // Ten pixels right and five up in the picture (its rows run down).
            const cv::Point2d moved = g.ToSpecimen({ 59.5, 44.5 });
            double x = 10.0 * g.pixelUm;
            double y = 5.0 * g.pixelUm;
            RotateAndTiltCorrect(x, y, rotation, kForeshortenY, tilt);
            EXPECT_NEAR(moved.x - centre.x, x, 1e-6) << rotation << " " << tilt;
            EXPECT_NEAR(moved.y - centre.y, y, 1e-6) << rotation << " " << tilt;
        }
    }
}
