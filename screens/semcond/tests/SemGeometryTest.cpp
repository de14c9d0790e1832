/*
 * Checks the beam geometry of the screen manager: the stage point under the ion beam, the rotated
 * beam shift, the dynamic focus that corrects for tilt, and the beam shift reset. Tilt, rotation,
 * magnification and shift are set on the simulated instrument, the manager is called, and the
 * result is compared with the simulated picture or with a formula worked out in the test.
 */
#include <cmath>

#include "foundation/numeric/BeamGeometry.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "screens/semcond/tests/SemCondFixture.h"

namespace
{
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisT = 3;
} // namespace

// The stage point the program computes under the ion beam is the point the
// simulated ion picture shows at its centre.
TEST_F(SemCondTest, TheStagePointUnderTheIonBeamIsTheCentreOfTheSimulatedPicture)
{
    putItem(1, 6, SimValue::extended(1.0)); // the tilt shortens the image's Y axis, as the scene does
    for (double rotation : { 0.0, 90.0, 30.0 }) {
        for (double tilt : { 0.0, 40.0 }) {
            sim().setAxisPosition(kAxisX, 1500.0);
            sim().setAxisPosition(kAxisY, -700.0);
            // The simulated axis takes thousandths of a degree, so a tilt of 40 is set as 40000.
            sim().setAxisPosition(kAxisT, tilt * 1000.0);
            com().SetFibScanRotation(rotation);
            com().SetBeamShift(2.0, -3.0);
            double x = 0.0;
            double y = 0.0;
            sm().GetBeamStagePosition(x, y);
            const specimen::SpecimenView v = sim().specimenView(specimen::Beam::Ion, 1.0, 100);
            const specimen::ViewGeometry g(v, cv::Size(100, 100));
            // The pixels of a 100-pixel side run from 0 to 99, so the middle lies at 49.5 and not
            // at 50.
            const cv::Point2d centre = g.ToSpecimen({ 49.5, 49.5 });
            // The factor 1000 brings the program's position to the picture's micrometres. The
            // view's drift is taken off, since the computed position does not contain it.
            EXPECT_NEAR(x * 1000.0, centre.x - v.driftXUm, 1e-3) << rotation << " " << tilt;
            EXPECT_NEAR(y * 1000.0, centre.y - v.driftYUm, 1e-3) << rotation << " " << tilt;
        }
    }
}

TEST_F(SemCondTest, TheRotatedBeamShiftTurnsTheShiftPairTogether)
{
    com().SetFibScanRotation(90.0);
    const double maxShift = com().GetMaxBeamShift();
    com().SetBeamShift(0.0, 5.0);
    double x = 0.0;
    double y = 0.0;
    sm().GetRotatedBeamShift(x, y);
    // A setting of 5 is a quarter of the full 20, so the length is a quarter of the maximum shift;
    // the 90 degree turn moves it from Y to negative X.
    EXPECT_NEAR(x, -5.0 * maxShift / 20.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
}

TEST_F(SemCondTest, TheJTypeDynamicFocusFollowsModeTiltAndScanDirection)
{
    useSem(1);
    jsem().AfcTiltK = 2.0;
    const double field = GetFovFactor(beamkind::Eb, com().GetMagIndex2()) * 1000.0 * 2.0;
    struct Case {
        uint8_t mode;
        double tilt, rotation;
        bool on;
        double amplitude;
    };
    // With mode 0 the amplitude is the full field at tilt 0 and zero at tilt 55. Mode 1 at tilt 0
    // gives tan(-35)/tan(55), about -0.49 of the field. A scan turned by 185 degrees reverses the
    // sign, while 100 degrees or mode 2 switches the correction off.
    const Case cases[] = {
        { 0, 55.0, 0.0, true, 0.0 },
        { 0, 0.0, 0.0, true, field },
        { 0, 0.0, 185.0, true, -field },
        { 1, 0.0, 0.0, true, std::tan(-35.0 * kDegToRad) / std::tan(55.0 * kDegToRad) * field },
        { 0, 0.0, 100.0, false, 0.0 },
        { 2, 0.0, 0.0, false, 0.0 },
    };
    for (const Case& c : cases) {
        // 999 is a marker: where the correction ends up off, it must still be there, which shows
        // that no amplitude was written.
        jsem().AfcScanK = 999.0;
        // Starts in the opposite state, so the expected one can only come from the call.
        com().SetSemDynamicScan(!c.on);
        sm().AfcMode = c.mode;
        sim().setAxisPosition(kAxisT, c.tilt * 1000.0);
        com().SetSemScanRotation(c.rotation);
        sm().ApplyTiltCorrection(false);
        EXPECT_EQ(com().IsSemDynamicScan(), c.on) << int(c.mode) << " " << c.tilt << " " << c.rotation;
        if (c.on)
            EXPECT_NEAR(jsem().AfcScanK, c.amplitude, 1e-6) << int(c.mode) << " " << c.tilt << " " << c.rotation;
        else
            EXPECT_EQ(jsem().AfcScanK, 999.0);
    }
}

TEST_F(SemCondTest, TheATypeDynamicFocusSendsTheRoundedAmplitudeAndSwitchesItOn)
{
    useSem(3);
    zsem().AFCTiltK = 0.01;
    sim().setAxisPosition(kAxisT, 0.0);
    sm().ApplyTiltCorrection(false);
    const double want = GetFovFactor(beamkind::Eb, com().GetMagIndex2()) * 1000.0 * 0.01;
    // The column takes a 16-bit integer, and nearbyint rounds where a plain cast would cut off the
    // fraction.
    EXPECT_EQ(CANCom->DynFocusAmp, static_cast<int16_t>(std::nearbyint(want)));
    EXPECT_TRUE(CANCom->DynFocusOn);
    sm().SetTiltCorrectionMode(2);
    EXPECT_FALSE(CANCom->DynFocusOn);
}

TEST_F(SemCondTest, AMagnificationEventAtTheLastAppliedIndexChangesNothing)
{
    useSem(1);
    jsem().AfcTiltK = 2.0;
    jsem().AfcScanK = 123.0;
    // With the last applied index equal to the present one, the magnification event has nothing to
    // do, and the marker 123 survives.
    sm().LastDynFocusMagIndex = com().GetMagIndex2();
    sm().ApplyTiltCorrection(true);
    EXPECT_EQ(jsem().AfcScanK, 123.0);
}

TEST_F(SemCondTest, TheBeamShiftResetFollowsWithTheSemOnlyOnAMonitoringMachine)
{
    useSem(1);
    com().SetBeamShift(3.0, 4.0);
    jsem().SetBeamShiftXY(1.0, 1.0);
    sm().ResetBeamShift();
    EXPECT_DOUBLE_EQ(com().GetBeamShiftX(), 0.0);
    EXPECT_DOUBLE_EQ(jsem().GetBeamShiftX(), 1.0);
    // The option is added to the same J-type set-up, so the second reset differs from the first
    // only in this.
    install("Monitoring SEM");
    sm().ResetBeamShift();
    EXPECT_NEAR(jsem().GetBeamShiftX(), 0.0, 1e-9);
    EXPECT_NEAR(jsem().GetBeamShiftY(), 0.0, 1e-9);
}
