/*
 * Checks the conversion between wafer and stage coordinates in TStageLinkNew, forwards and back. A
 * new link only adds offsets. Edge points with a flat or notch give a coarse model of centre and
 * angle, and added point pairs give a finer map. Reset drops the pairs and offsets but keeps the
 * coarse model. Angles are in radians.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "stage/StageLink.h"

namespace
{

constexpr double kTwoPi = 6.283185307179586;
// With kEdgeY these are three points on a circle of radius 100 around (0, 0), so the fitted centre
// and radius are known exactly.
const double kEdgeX[] = { 100.0, 0.0, -100.0 };
const double kEdgeY[] = { 0.0, 100.0, 0.0 };

void expectNear(double x, double y, double ex, double ey)
{
    EXPECT_NEAR(x, ex, 1e-9);
    EXPECT_NEAR(y, ey, 1e-9);
}

TEST(StageLink, ANewLinkAddsOnlyTheOffsetsBothWays)
{
    TStageLinkNew link;
    link.SetOffsetX(1.5);
    link.SetOffsetY(-2.0);
    double sx = 0, sy = 0, wx = 0, wy = 0;
    EXPECT_TRUE(link.WaferToStage(10, 20, sx, sy));
    expectNear(sx, sy, 11.5, 18.0);
    EXPECT_TRUE(link.StageToWafer(sx, sy, wx, wy));
    expectNear(wx, wy, 10, 20);
}

// Two points along the flat and the angle expected from them.
struct FlatCase {
    double x0, y0, x1, y1;
    double angle;
};

class StageLinkFlat : public ::testing::TestWithParam<FlatCase>
{
};

TEST_P(StageLinkFlat, TheFlatGivesTheNegatedDeviationFromTheNearestAxis)
{
    const FlatCase c = GetParam();
    TStageLinkNew link;
    const double fx[] = { c.x0, c.x1 };
    const double fy[] = { c.y0, c.y1 };
    // The origin is the fitted centre minus the position passed here: 0 - 5 and 0 - 6.
    EXPECT_TRUE(link.AlignByFlat(3, kEdgeX, kEdgeY, 5, 6, fx, fy));
    EXPECT_DOUBLE_EQ(link.Angle, c.angle);
    expectNear(link.CentreX, link.CentreY, 0, 0);
    EXPECT_NEAR(link.Radius, 100, 1e-9);
    expectNear(link.OriginX, link.OriginY, -5, -6);
}

// The first flat rises by 0.1 over 10 from the X axis; its deviation atan(0.01) is negated and
// wrapped into one turn. The second leans clockwise from the Y axis by the same amount, so
// negation makes it positive. Two equal points have no direction and give 0.
INSTANTIATE_TEST_SUITE_P(Flats, StageLinkFlat,
    ::testing::Values(FlatCase { 0, 0, 10, 0.1, kTwoPi - std::atan(0.01) }, FlatCase { 0, 0, 0.1, 10, std::atan(0.01) },
        FlatCase { 3, 3, 3, 3, 0.0 }));

TEST(StageLink, EdgePointsOnOneLineReportAFailedFitAndAZeroCircle)
{
    TStageLinkNew link;
    // No circle passes through three points on a line. The failed fit must leave zeros rather than
    // values from a division by a vanishing determinant.
    const double ex[] = { 0, 1, 2 };
    const double ey[] = { 0, 1, 2 };
    const double fx[] = { 0, 0 };
    const double fy[] = { 0, 0 };
    EXPECT_FALSE(link.AlignByFlat(3, ex, ey, 0, 0, fx, fy));
    EXPECT_EQ(link.CentreX, 0);
    EXPECT_EQ(link.Radius, 0);
    EXPECT_EQ(link.Angle, 0);
}

TEST(StageLink, TheCoarseModelTurnsAboutTheWaferCentreAndBack)
{
    TStageLinkNew link;
    // These points lie on a circle of radius 100 around (10, 20).
    const double ex[] = { 110, 10, -90 };
    const double ey[] = { 20, 120, 20 };
    const double nx[] = { 9, 11 }; // the notch straight below the centre (10, 20)
    const double ny[] = { -80, -80 };
    ASSERT_TRUE(link.AlignByNotch(3, ex, ey, 0, 0, nx, ny));
    // A notch straight below means no turn, which comes out as a full turn and not as 0. Code that
    // compares angles has to allow for both.
    EXPECT_NEAR(link.Angle, kTwoPi, 1e-12);
    double sx = 0, sy = 0, wx = 0, wy = 0;
    link.WaferToStage(5, 7, sx, sy);
    // The wafer point is added to the centre: 10 + 5 and 20 + 7.
    expectNear(sx, sy, 15, 27);
    link.StageToWafer(sx, sy, wx, wy);
    expectNear(wx, wy, 5, 7);
}

TEST(StageLink, TwoPairsTurnedByNinetyDegreesMapEveryThirdPointExactly)
{
    // stage = R90 * wafer + (100, 50)
    const auto stage = [](double x, double y) { return std::pair { 100 - y, 50 + x }; };
    TStageLinkNew link;
    for (auto [x, y] : { std::pair { 0.0, 0.0 }, std::pair { 10.0, 0.0 } }) {
        const auto [sx, sy] = stage(x, y);
        link.AddPoint(x, y, sx, sy);
    }
    // Neither point is one of the pairs, so the turn and shift must have been derived: (3, 4) goes
    // to (100 - 4, 50 + 3) = (96, 53).
    for (auto [x, y] : { std::pair { 3.0, 4.0 }, std::pair { -20.0, 7.5 } }) {
        double sx = 0, sy = 0;
        link.WaferToStage(x, y, sx, sy);
        const auto [ex, ey] = stage(x, y);
        expectNear(sx, sy, ex, ey);
    }
    EXPECT_EQ(link.GetCount(), 2);
}

TEST(StageLink, AMirroredPairSetIsNotReproduced)
{
    TStageLinkNew link;
    // Both pairs lie on the X axis and map to themselves, so a mirror about that axis would fit
    // them equally well.
    link.AddPoint(0, 0, 0, 0);
    link.AddPoint(10, 0, 10, 0);
    double sx = 0, sy = 0;
    link.WaferToStage(0, 5, sx, sy);
    // The mirror would give (0, -5); the made-up third pair keeps each frame's handedness.
    expectNear(sx, sy, 0, 5);
}

TEST(StageLink, ThreePairsConvertThereAndBack)
{
    TStageLinkNew link;
    link.AddPoint(0, 0, 100, 100);
    link.AddPoint(50, 0, 149.9, 101.2);
    link.AddPoint(0, 50, 98.7, 150.3);
    double sx = 0, sy = 0, wx = 0, wy = 0;
    // The offset is added on the way forward, so the way back must take it off before inverting
    // the map.
    link.SetOffsetX(0.25);
    link.WaferToStage(12.3, -45.6, sx, sy);
    link.StageToWafer(sx, sy, wx, wy);
    expectNear(wx, wy, 12.3, -45.6);
}

TEST(StageLink, PairsOnOneLineGiveTheOffsetsForwardAndZeroBack)
{
    TStageLinkNew link;
    // Points on one line don't determine a map of the plane. The conversion then returns the
    // offsets alone, and (0, 0) in reverse.
    for (int i = 0; i < 3; ++i)
        link.AddPoint(i, i, 2 * i, 2 * i);
    link.SetOffsetX(1);
    link.SetOffsetY(2);
    double sx = -1, sy = -1, wx = -1, wy = -1;
    link.WaferToStage(5, 6, sx, sy);
    expectNear(sx, sy, 1, 2);
    link.StageToWafer(7, 8, wx, wy);
    expectNear(wx, wy, 0, 0);
}

TEST(StageLink, AHundredAndFirstPairIsDropped)
{
    TStageLinkNew link;
    // AddPoint returns the number of pairs held. The i * i % 7 keeps the points off a single line,
    // so a map exists; it shifts by (1, 2).
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(link.AddPoint(i, i * i % 7, i + 1, i * i % 7 + 2), i + 1);
    double before[2], after[2];
    link.WaferToStage(3, 3, before[0], before[1]);
    // The pair is far from the others and would distort the fit if it were taken. The unchanged
    // count of 100 and the bit-equal results show that it wasn't.
    EXPECT_EQ(link.AddPoint(1000, 1000, -5000, 0), 100);
    link.WaferToStage(3, 3, after[0], after[1]);
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
    expectNear(after[0], after[1], 4, 5);
}

TEST(StageLink, ResetKeepsTheCoarseAlignment)
{
    TStageLinkNew link;
    const double fx[] = { 0, 10 };
    const double fy[] = { 0, 0.1 };
    link.AlignByFlat(3, kEdgeX, kEdgeY, 0, 0, fx, fy);
    link.AddPoint(0, 0, 1, 1);
    link.AddPoint(1, 0, 2, 1);
    link.SetOffsetX(9);
    link.Reset();
    EXPECT_EQ(link.GetCount(), 0);
    EXPECT_DOUBLE_EQ(link.Angle, kTwoPi - std::atan(0.01));
    double sx = 0, sy = 0;
    link.WaferToStage(0, 0, sx, sy);
    // Neither the offset of 9 nor the pairs' shift of (1, 1) is left, and the coarse centre is (0,
    // 0).
    expectNear(sx, sy, 0, 0);
}

} // namespace
