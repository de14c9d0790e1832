#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "stage/StageLink.h"
#include "stage/StageTarget.h"

namespace
{

using stagetarget::Place;

// The instrument and maps as plain values: a rotation centre, a rotation map
// error per angle, and height maps that change linearly with the place, so
// every expected Z can be worked out by hand.
class PlainSources final : public stagetarget::Sources
{
public:
    double cx = 0.0;
    double cy = 0.0;
    std::function<double(double)> rError;
    double turnDz = 0.0;
    std::optional<double> baseHeight;
    // The RZ map: 0.001 per mm of X travelled, the other way round.
    double obliqueSlope = 0.001;
    // The Z map: 0.002 per mm of Y travelled.
    double mapSlope = 0.002;
    mutable Place lastFrom;
    mutable Place lastTo;

    double RotCenterX() const override { return cx; }
    double RotCenterY() const override { return cy; }
    double RCorrection(double r) const override { return rError ? rError(r) : 0.0; }
    double RotationDeltaZ(double, double, double, double) const override { return turnDz; }
    double ObliqueDeltaZ(const Place& from, const Place& to) const override
    {
        lastFrom = from;
        lastTo = to;
        return obliqueSlope * (from.x - to.x);
    }
    double MapDeltaZ(const Place& from, const Place& to) const override { return mapSlope * (to.y - from.y); }
    std::optional<double> BaseHeight() const override { return baseHeight; }
};

// A link fitted through two pairs that differ by a shift of (100, 50).
TStageLinkNew shiftedLink()
{
    TStageLinkNew link;
    link.AddPoint(0.0, 0.0, 100.0, 50.0);
    link.AddPoint(10.0, 0.0, 110.0, 50.0);
    return link;
}

struct TurnCase {
    const char* name;
    double x, y, r1, r2;
    double rError90; // the rotation map's error at 90 degrees
    double ex, ey;
};

class StageTargetTurn : public ::testing::TestWithParam<TurnCase>
{
};

// About the centre (10, 20): the point (13, 24) lies at (3, 4) from it.
TEST_P(StageTargetTurn, CarriesAPointAboutTheRotationCentreByTheCorrectedAngle)
{
    const TurnCase c = GetParam();
    PlainSources s;
    s.cx = 10.0;
    s.cy = 20.0;
    s.turnDz = 0.25;
    s.rError = [&c](double r) { return r == 90.0 ? c.rError90 : 0.0; };
    const stagetarget::Turned t = stagetarget::CarryRotation(s, c.x, c.y, c.r1, c.r2);
    EXPECT_NEAR(t.x, c.ex, 1e-9);
    EXPECT_NEAR(t.y, c.ey, 1e-9);
    EXPECT_DOUBLE_EQ(t.dz, 0.25) << "the RZ map's change of the turn";
}

INSTANTIATE_TEST_SUITE_P(Cases, StageTargetTurn,
    ::testing::Values(TurnCase { "NoTurnLeavesThePoint", 13, 24, 30, 30, 0, 13, 24 },
        TurnCase { "Plus90GivesCentrePlusDyMinusDx", 13, 24, 0, 90, 0, 14, 17 },
        TurnCase { "HalfTurnMirrorsThroughTheCentre", 13, 24, 0, 180, 0, 7, 16 },
        TurnCase { "BackFrom90", 13, 24, 90, 0, 0, 6, 23 },
        // The map says the stage at "90" stands at 90 - 90 = 0: no turn at all.
        TurnCase { "TheRotationMapsErrorCorrectsTheAngle", 13, 24, 0, 90, 90, 13, 24 }),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

// One wafer point (5, 7) driven to by the linkage window's way (height
// origin: the present stage place) and by the automatic sequence's way
// (height origin: the recipe's reference place, the linkage window's
// alignment Z map first). Where the two agree the table holds today's
// result of both; where they differ, each way's own.
struct WaferCase {
    const char* name;
    bool fitted;
    std::optional<Place> unlinkedOrigin; // the linkage way gives it
    Place origin;
    std::optional<double> baseHeight;
    bool alignMap;
    double rotation;
    double ex, ey, ez;
};

class StageTargetWaferPoint : public ::testing::TestWithParam<WaferCase>
{
};

TEST_P(StageTargetWaferPoint, GivesTheStageXYAndZOfEachWay)
{
    const WaferCase c = GetParam();
    PlainSources s;
    s.cx = 80.0;
    s.cy = 60.0;
    s.baseHeight = c.baseHeight;
    TStageLinkNew link = c.fitted ? shiftedLink() : TStageLinkNew();
    stagetarget::WaferPoint p;
    p.x = 5.0;
    p.y = 7.0;
    p.alignAngle = 0.0;
    p.rotation = c.rotation;
    p.heightOrigin = c.origin;
    p.unlinkedOrigin = c.unlinkedOrigin;
    if (c.alignMap)
        p.alignHeight = [](double x, double, double) { return 0.01 * x + 1.0; };
    const std::optional<stagetarget::Target> t = stagetarget::ForWaferPoint(s, link, p);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->x, c.ex, 1e-9);
    EXPECT_NEAR(t->y, c.ey, 1e-9);
    EXPECT_NEAR(t->height.z, c.ez, 1e-9);
}

const Place kPresent { 100.0, 50.0, 3.0, 0.0 };
const Place kRecipe { 90.0, 40.0, 2.5, 0.0 };

INSTANTIATE_TEST_SUITE_P(Cases, StageTargetWaferPoint,
    ::testing::Values(
        // Both ways: the link's stage point; Z = origin Z + RZ change + Z-map change.
        WaferCase { "LinkageFromThePresentPlace", true, Place { 150, 150 }, kPresent, {}, false, 0, 105, 57,
            3.0 - 0.005 + 0.014 },
        WaferCase { "SequenceFromTheRecipesReference", true, {}, kRecipe, {}, false, 0, 105, 57, 2.5 - 0.015 + 0.034 },
        // Both ways: the base height puts the origin at the rotation centre.
        WaferCase { "LinkageFromTheBaseHeight", true, Place { 150, 150 }, kPresent, 4.0, false, 0, 105, 57,
            4.0 - 0.025 - 0.006 },
        WaferCase { "SequenceFromTheBaseHeight", true, {}, kRecipe, 4.0, false, 0, 105, 57, 4.0 - 0.025 - 0.006 },
        // Both ways: turned from the alignment angle 0 to 90 about (80, 60).
        WaferCase { "LinkageTurnedToTheMovesRotation", true, Place { 150, 150 }, Place { 100, 50, 3, 90 }, {}, false,
            90, 77, 35, 3.0 + 0.023 - 0.030 },
        WaferCase { "SequenceTurnedToThePassRotation", true, {}, kRecipe, {}, false, 90, 77, 35, 2.5 + 0.013 - 0.010 },
        // They differ before the link is fitted: the linkage window starts
        // from the stage centre and its map's origin offsets ...
        WaferCase { "LinkageWithoutAFitFromTheStageCentre", false, Place { 150, 150 }, kPresent, {}, false, 0, 155, 157,
            3.0 - 0.055 + 0.214 },
        // ... the sequence takes the link as it stands (its origin shift).
        WaferCase { "SequenceWithoutAFitThroughTheLink", false, {}, kRecipe, {}, false, 0, 5, 7, 2.5 + 0.085 - 0.066 },
        // They differ on the alignment's Z map: only the sequence reads it.
        WaferCase { "SequenceFromTheAlignmentsZMap", true, {}, kRecipe, {}, true, 0, 105, 57, 2.05 }),
    [](const ::testing::TestParamInfo<WaferCase>& info) { return std::string(info.param.name); });

TEST(StageTarget, TheBaseHeightOriginIsTheRotationCentreAtRotationZero)
{
    PlainSources s;
    s.cx = 80.0;
    s.cy = 60.0;
    s.baseHeight = 4.0;
    const stagetarget::Height h
        = stagetarget::TargetHeight(s, stagetarget::HeightOrigin(s, Place { 1, 2, 3, 45 }), 105.0, 57.0, 30.0);
    EXPECT_DOUBLE_EQ(s.lastFrom.x, 80.0);
    EXPECT_DOUBLE_EQ(s.lastFrom.y, 60.0);
    EXPECT_DOUBLE_EQ(s.lastFrom.r, 0.0);
    EXPECT_DOUBLE_EQ(s.lastTo.r, 30.0) << "the target at the move's rotation";
    EXPECT_NEAR(h.obliqueDz, -0.025, 1e-12);
    EXPECT_NEAR(h.mapDz, -0.006, 1e-12);
    EXPECT_NEAR(h.z, 4.0 - 0.025 - 0.006, 1e-12);
}

TEST(StageTarget, TheAlignmentMapReplacesTheZButTheCorrectionsAreStillTold)
{
    PlainSources s;
    const stagetarget::Height h = stagetarget::TargetHeight(
        s, Place { 0, 0, 9, 0 }, 10.0, 20.0, 0.0, [](double, double, double) { return 1.5; });
    EXPECT_DOUBLE_EQ(h.z, 1.5);
    EXPECT_NEAR(h.obliqueDz, -0.01, 1e-12);
    EXPECT_NEAR(h.mapDz, 0.04, 1e-12);
}

TEST(StageTarget, ALinkThatGivesNoFinitePointGivesNoTarget)
{
    PlainSources s;
    TStageLinkNew link;
    link.Radius = 100.0;
    link.Angle = std::nan("");
    stagetarget::WaferPoint p;
    p.x = 1.0;
    p.unlinkedOrigin = Place {};
    EXPECT_FALSE(stagetarget::LinkedPoint(link, p));
    EXPECT_FALSE(stagetarget::ForWaferPoint(s, link, p));
}

TEST(StageTarget, TheSlantAdjustsTheLinkedPointBeforeTheTurn)
{
    PlainSources s;
    s.cx = 80.0;
    s.cy = 60.0;
    TStageLinkNew link = shiftedLink();
    stagetarget::WaferPoint p;
    p.x = 5.0;
    p.y = 7.0;
    p.rotation = 90.0;
    p.adjust = [](double& x, double& y) {
        x += 1.0;
        y += 1.0;
    };
    const std::optional<stagetarget::Target> t = stagetarget::ForWaferPoint(s, link, p);
    ASSERT_TRUE(t);
    // (106, 58) lies at (26, -2) from the centre: turned by 90, (78, 34).
    EXPECT_NEAR(t->x, 78.0, 1e-9);
    EXPECT_NEAR(t->y, 34.0, 1e-9);
}

} // namespace
