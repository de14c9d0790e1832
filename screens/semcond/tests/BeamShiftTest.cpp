/*
 * Checks that the beam-shift conversions between the ion beam and the SEM undo each other, and
 * that the button count shows the same buttons on every window. SetUp gives the aperture shifts,
 * rotations and pan bases values other than zero, so a term missing from one direction of a round
 * trip shows up as a difference. Each test then picks its SEM kind or option before it calls the
 * beam control.
 */
#include "foundation/controls/KyrBtn.h"
#include "screens/semcond/SemButtons.h"
#include "screens/semcond/tests/SemCondFixture.h"

namespace
{
struct Pair {
    double x, y;
};
} // namespace

// The ion beam sits on an aperture whose alignment shift differs from the
// UFine aperture's, so the aperture correction is part of every trip.
class BeamShiftTest : public SemCondTest
{
protected:
    void SetUp() override
    {
        SemCondTest::SetUp();
        addApRow(5, 2, 0.1, -0.2);
        addApRow(5, 4, 0.5, 0.3);
        fib().GetCondition(1)->Aperture = 2;
        // Aperture 4 is applied while the condition names 2, so the shift difference is 0.5 - 0.1
        // = 0.4 in x and 0.3 + 0.2 = 0.5 in y.
        fib().AppliedApNo = 4;
        beams().RotationOffset = 12.0;
        beams().SemPanBaseX = 0.3;
        beams().SemPanBaseY = -0.2;
        com().SetSemScanRotation(30.0);
        FormSemAdj->ScanRotOffset = 7.0;
        zsem().ScanRotation = 30.0;
    }
    Pair ionShift() { return { com().GetBeamShiftX(), com().GetBeamShiftY() }; }
};

TEST_F(BeamShiftTest, TheSemFollowingTheIonBeamAndBackIsARoundTripOnEverySemKind)
{
    install("Monitoring SEM");
    for (int type : { 1, 3, 0 }) {
        useSem(type);
        com().SetBeamShift(1.5, -2.0);
        beams().FollowIonShiftWithSem();
        // Clearing the ion shift forces the way back to restore it from the SEM alone; otherwise
        // the test would pass even if neither call did anything.
        com().SetBeamShift(0.0, 0.0);
        beams().FollowSemShiftWithIon();
        EXPECT_NEAR(ionShift().x, 1.5, 1e-9) << type;
        EXPECT_NEAR(ionShift().y, -2.0, 1e-9) << type;
    }
}

TEST_F(BeamShiftTest, WithoutAMonitoringSemTheSemDoesNotFollowTheIonBeam)
{
    useSem(1);
    // The start values differ from the ion shift set next, so an unwanted follow would be seen.
    jsem().SetBeamShiftXY(0.7, 0.8);
    com().SetBeamShift(1.5, -2.0);
    beams().FollowIonShiftWithSem();
    EXPECT_DOUBLE_EQ(jsem().GetBeamShiftX(), 0.7);
    EXPECT_DOUBLE_EQ(jsem().GetBeamShiftY(), 0.8);
}

TEST_F(BeamShiftTest, ImageToBeamIsUndoneByBeamToImageOnEverySemKind)
{
    for (int type : { 1, 3, 0 }) {
        useSem(type);
        double bx = 0, by = 0, ix = 0, iy = 0;
        beams().ImageToBeamXY(2.0, -1.0, bx, by);
        beams().BeamToImageXY(bx, by, ix, iy);
        EXPECT_NEAR(ix, 2.0, 1e-9) << type;
        EXPECT_NEAR(iy, -1.0, 1e-9) << type;
    }
}

TEST_F(BeamShiftTest, TheApertureShiftDifferenceVanishesOnTheUFineAperture)
{
    double x = 0, y = 0;
    beams().RemoveApertureShift(1.0, 1.0, x, y);
    EXPECT_NEAR(x, 1.0 - 0.4, 1e-12);
    EXPECT_NEAR(y, 1.0 - 0.5, 1e-12);
    // With aperture 2 applied, both sides of the difference come from the same row, so the input
    // must come back exactly.
    fib().AppliedApNo = 2;
    beams().AddApertureShift(1.0, 1.0, x, y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

TEST_F(BeamShiftTest, TheDisplayRotationIsTheScanRotationLessTheOffset)
{
    beams().SetDisplayRotation(20.0);
    // SetUp sets the offset to 12, so a display rotation of 20 reaches the link as 32.
    EXPECT_NEAR(com().GetScanRotation(), 32.0, 1e-9);
    EXPECT_NEAR(beams().GetDisplayRotation(), 20.0, 1e-9);
}

// Buttons 2..5 show up to the count; 1 and "Extra" always; the A-type set
// with the option "ASEM". Every window that carries them agrees.
TEST_F(BeamShiftTest, TheSemButtonCountShowsTheRightButtonsOnEveryWindow)
{
    // The normal set has to be checked first, because "ASEM" stays installed for the rest of the
    // test.
    for (bool aType : { false, true }) {
        if (aType)
            install("ASEM");
        for (int count : { 1, 2, 3, 4, 5, 6 }) {
            beams().SetSEMButtonCount(count);
            EXPECT_EQ(beams().SemButtonCount, count);
            for (QWidget* w : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub),
                     static_cast<QWidget*>(MainteForm) }) {
                for (int i = 1; i <= kSemButtons; ++i) {
                    TKyrBtn* b = SemButton(w, i, aType);
                    ASSERT_NE(b, nullptr) << w->objectName().toStdString() << " " << i;
                    const bool shown = i == 1 || i == kSemButtons || i <= count;
                    // isHidden reports the button's own state; isVisible would be false for each
                    // button whose window is not on screen.
                    EXPECT_EQ(!b->isHidden(), shown) << w->objectName().toStdString() << " " << count << " " << i;
                }
            }
        }
    }
}
