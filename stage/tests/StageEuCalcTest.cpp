/*
 * Tests the window that finds the eucentric height from marks taken at three tilt angles. The
 * tests write marks directly or feed them through MarkTick, run the calculations, and read the
 * height and offset back from the shared link. State steers the sequence: 1 to 3 take the marks, 4
 * follows the question about a Z correction, and 6 waits for the eucentric height before the tilt
 * is turned back. Marks and stage positions are in micrometres, the stored height in millimetres.
 */
#include <cmath>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageEuCalc.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
double rad(double d)
{
    return d * kPi / 180.0;
}

class StageEuCalcTest : public StageWindowTest
{
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        KyrSysInfo->UserLevel = 3;
        eu = new TFormEuCalc();
        eu->DoCreate();
        FormEuCalc = eu;
    }
    void TearDown() override
    {
        FormEuCalc = nullptr;
        delete eu;
        StageWindowTest::TearDown();
    }
    void direction(int d) { putItem(1, 6, SimValue::extended(d)); }
    void tiltSet(int index) { eu->RdGroup_SelectTilt->setItemIndex(index); }
    void method(bool useOld) { eu->RadioGroup_NewMethod->setItemIndex(useOld ? 0 : 1); }
    // Marks along the axis of the tilt direction; the other axis gets noise.
    void marks(int dir, double m1, double m2, double m3)
    {
        // Directions 0 and 2 measure along X, 1 and 3 along Y. The large values on the other axis
        // would spoil the result if a calculation read the wrong one.
        const bool x = dir == 0 || dir == 2;
        const double v[] = { m1, m2, m3 };
        for (int i = 0; i < 3; ++i) {
            eu->Marks[i].MarkX = static_cast<float>(x ? v[i] : 999.0 * (i + 1));
            eu->Marks[i].MarkY = static_cast<float>(x ? -777.0 * (i + 1) : v[i]);
        }
    }
    TFormEuCalc* eu = nullptr;
};

// A tilt direction, a set of three angles, and whether the old method is selected.
struct EuCase {
    int direction;
    int set;
    bool useOld;
};

class EucentricFromMarks : public StageEuCalcTest, public ::testing::WithParamInterface<EuCase>
{
};

// Marks made from a known height error and offset give them back, by both
// methods, for each tilt set and direction.
TEST_P(EucentricFromMarks, SyntheticMarksGiveBackTheirHeightAndOffset)
{
    const EuCase c = GetParam();
    direction(c.direction);
    tiltSet(c.set);
    method(c.useOld);
    placeStage(0, 0, 10000, 0, 0);
    // Directions 1 and 2 count the other way, so height error and offset both change sign.
    const double s = c.direction == 1 || c.direction == 2 ? -1.0 : 1.0;
    const double dz = 37.5, off = 12.25;
    double m1 = 0, m2 = 0, m3 = 0;
    if (c.useOld) {
        // The old method has a further unknown t, here an arbitrary 0.4. The shifts of the second
        // and third marks fix dz and dz * t, and the offset is what remains of the first mark
        // after taking off dz * t.
        const double t = 0.4;
        const double t2 = rad(eu->Angle1 - eu->Angle0), t3 = rad(eu->Angle2 - eu->Angle0);
        // At this point m2 and m3 are shifts from the first mark; m1 is added once it is known.
        m2 = dz * (t * (std::cos(t2) - 1) - std::sin(t2));
        m3 = dz * (t * (std::cos(t3) - 1) - std::sin(t3));
        m1 = off + dz * t;
        m2 += m1;
        m3 += m1;
    } else {
        const double a0 = rad(eu->Angle0), a1 = rad(eu->Angle1), a2 = rad(eu->Angle2);
        const double c1 = 1 / std::cos(a1) - 1 / std::cos(a0), c2 = 1 / std::cos(a2) - 1 / std::cos(a0);
        const double tt1 = std::tan(a1) - std::tan(a0), tt2 = std::tan(a2) - std::tan(a0);
        // Just the differences from the first mark carry the height and offset, so this 5.0 must
        // drop out of the result.
        m1 = 5.0;
        m2 = m1 + off * c1 - dz * tt1;
        m3 = m1 + off * c2 - dz * tt2;
    }
    marks(c.direction, m1, m2, m3);
    eu->CalcEucentricOld();
    // Both calculations run whichever is selected. For marks made by the old model, this later
    // call must leave the old method's result standing.
    eu->CalcEucentricNew();
    // With dz 37.5 at Z 10000 the height is 10.0375 mm, or 9.9625 where the sign is reversed.
    EXPECT_NEAR(com().GetEucentric(), (10000 + s * dz) / 1000.0, 1e-4);
    EXPECT_NEAR(com().GetEuOffset(), off * s, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(SetsAndDirections, EucentricFromMarks,
    ::testing::Values(EuCase { 0, 0, false }, EuCase { 1, 1, false }, EuCase { 2, 2, false }, EuCase { 3, 0, false },
        EuCase { 0, 0, true }, EuCase { 1, 2, true }, EuCase { 3, 1, true }));

TEST_F(StageEuCalcTest, MarksThatDoNotMoveKeepThePresentHeightAndNoOffset)
{
    direction(0);
    placeStage(0, 0, 8000, 0, 0);
    marks(0, 3, 3, 3);
    eu->CalcEucentricNew();
    EXPECT_DOUBLE_EQ(com().GetEucentric(), 8.0);
    EXPECT_DOUBLE_EQ(com().GetEuOffset(), 0.0);
}

// The shift of the second mark, the coarse mode, and the state expected afterwards: 2 goes on, 4
// asks.
struct DeltaCase {
    double d;
    bool coarse;
    int state;
};

class ZErrorQuestion : public StageEuCalcTest, public ::testing::WithParamInterface<DeltaCase>
{
};

TEST_P(ZErrorQuestion, AZErrorAboveFourHundredMicrometresOrCoarseModeAsksForTheZCorrection)
{
    const DeltaCase c = GetParam();
    direction(0);
    tiltSet(0);
    eu->CoarseMode = c.coarse;
    eu->State = 2;
    marks(0, 0, c.d, 0);
    eu->ComputeDeltaZ();
    // Set 0 tilts from 0 to 15 degrees, where the tangent is about 0.268. A shift of 100 gives
    // about -373 and passes; 110 gives about -411 and asks. Coarse mode asks even at -37.
    const double expected = -c.d / (std::tan(rad(15)) - std::tan(0));
    EXPECT_NEAR(eu->DeltaZ, expected, 1e-2);
    EXPECT_EQ(eu->State, c.state);
}

INSTANTIATE_TEST_SUITE_P(Errors, ZErrorQuestion,
    ::testing::Values(DeltaCase { 100, false, 2 }, DeltaCase { 110, false, 4 }, DeltaCase { -110, false, 4 },
        DeltaCase { 10, true, 4 }));

TEST_F(StageEuCalcTest, TheZCorrectionOffersTheNewHeightAndMovesOnOK)
{
    direction(0);
    tiltSet(0);
    placeStage(0, 0, 10000, 0, 0);
    eu->BtnEUStart->setDown(true);
    eu->BtnEUStartClick(eu->BtnEUStart);
    // Set by hand after the start, as if the first mark had already been taken.
    eu->State = 2;
    marks(0, 0, 268, 0); // about -1000 um
    sim().clearCalls();
    // The answer must be waiting before the click, because the question is asked inside the
    // handler.
    testenv::dialogs().answer(mrOk);
    eu->BtnEUNextClick(eu->BtnEUNext);
    EXPECT_EQ(testenv::dialogs().requests.back().text, QStringLiteral("Move New Z-Height. O.K. ?"));
    const QStringList moves = callsOf("MoveAxis");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].split(',')[0], QStringLiteral("2"));
    // Axis 2 is Z, sent as an absolute position of about 9000; half a micrometre allows for
    // rounding to whole units.
    EXPECT_NEAR(moves[0].split(',')[1].toDouble(), 10000 + eu->DeltaZ, 0.5);
    EXPECT_FALSE(eu->BtnEUStart->Down());
}

struct SlideCase {
    int set;
    double expected;
};

class SlideFromMark : public StageEuCalcTest, public ::testing::WithParamInterface<SlideCase>
{
};

// The ion-beam marks at 0, 30 and 60 degrees (set 2) give the slide at the
// second mark; the other sets reach 30 degrees from the first at the third.
TEST_P(SlideFromMark, TheThirtyDegreeSlideComesFromTheMarkThirtyDegreesOn)
{
    const SlideCase c = GetParam();
    direction(0);
    tiltSet(c.set);
    eu->BeamKindKnown = true;
    eu->BeamIsEB = false;
    placeStage(0, 0, 0, 0, 0);
    // Set 2 gives 8 - 1 = 7 from the second mark, the other sets 21 - 1 = 20 from the third. The
    // tilt runs along X here, so the slide is read from Y.
    const double offsetsY[] = { 1.0, 8.0, 21.0 };
    for (int state = 1; state <= 3; ++state) {
        eu->State = state;
        // The first two arguments change on each pass, so every mark counts as a new click.
        eu->MarkTick(state, state, 0.0, offsetsY[state - 1]);
    }
    EXPECT_DOUBLE_EQ(eu->Slide30, c.expected);
    EXPECT_EQ(eu->LblEUStep3->Caption(), QStringLiteral("X :    0.0  Y :   21.0"));
}

INSTANTIATE_TEST_SUITE_P(Sets, SlideFromMark,
    ::testing::Values(SlideCase { 2, 7.0 }, SlideCase { 0, 20.0 }, SlideCase { 1, 20.0 }));

TEST_F(StageEuCalcTest, AMarkIsTakenAgainOnlyWhenTheClickOrTheStageChanged)
{
    eu->BeamKindKnown = true;
    eu->State = 1;
    eu->MarkTick(4, 5, 2.0, 3.0);
    EXPECT_FLOAT_EQ(eu->Marks[0].MarkX, 2.0f);
    eu->MarkTick(4, 5, 9.0, 9.0);
    EXPECT_FLOAT_EQ(eu->Marks[0].MarkX, 2.0f);
    // The click stays the same, but a moved stage makes the old mark out of date.
    placeStage(500, 0, 0, 0, 0);
    eu->MarkTick(4, 5, 9.0, 9.0);
    EXPECT_FLOAT_EQ(eu->Marks[0].MarkX, 9.0f);
}

TEST_F(StageEuCalcTest, TheSlideIsSavedAndReadBackAndGivesTheTiltSlide)
{
    eu->Slide30 = 1.5;
    eu->SaveSlideValue();
    TFormEuCalc other;
    other.DoCreate();
    EXPECT_DOUBLE_EQ(other.Slide30, 1.5);
    direction(1);
    // The slide grows in proportion to the angle: 1.5 at 30 degrees gives 3.0 at 60 and 0.75 at
    // 15. Direction 1 puts it on X, direction 2 on Y.
    EXPECT_DOUBLE_EQ(other.GetTiltSlideX(60), 3.0);
    EXPECT_DOUBLE_EQ(other.GetTiltSlideY(60), 0.0);
    direction(2);
    EXPECT_DOUBLE_EQ(other.GetTiltSlideY(15), 0.75);
}

TEST_F(StageEuCalcTest, GoWithoutACalculationAsksAndCancelLeavesTheStage)
{
    com().SetEucentric(4.2);
    testenv::dialogs().answer(mrCancel);
    eu->BtnEUGoClick(eu->BtnEUGo);
    EXPECT_TRUE(callsOf("MoveAxis").isEmpty());
    EXPECT_EQ(testenv::dialogs().requests.back().text,
        QStringLiteral("Eucentric Caluculation is not done. Continue OK ?"));
}

TEST_F(StageEuCalcTest, GoReachesTheEucentricZAndThenTurnsTheTiltBackToZero)
{
    com().SetEucentric(4.2);
    // Marks the calculation as done, so that Go moves without asking.
    eu->CalcDone = true;
    placeStage(0, 0, 1000, 20000, 0);
    eu->BtnEUGoClick(eu->BtnEUGo);
    EXPECT_EQ(callsOf("MoveAxis"), QStringList { "2,4200" });
    EXPECT_EQ(eu->State, 6);
    sim().clearCalls();
    // 15 micrometres short of the target is still too far, so the tilt must wait; at 4195, 5
    // short, it is turned back.
    placeStage(0, 0, 4185, 20000, 0);
    eu->MarkTick(0, 0, 0, 0);
    EXPECT_TRUE(callsOf("MoveAxis").isEmpty());
    placeStage(0, 0, 4195, 20000, 0);
    eu->MarkTick(0, 0, 0, 0);
    EXPECT_EQ(callsOf("MoveAxis"), QStringList { "3,0" });
    EXPECT_EQ(eu->State, 0);
}

} // namespace
