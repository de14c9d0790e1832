/*
 * Pins down the die grid of a wafer: how size, pitch and offset become rows and columns, how a
 * point finds its die, what a rotation does to the grid and its flags, and how millimetres and
 * pixels convert. Wafer200 builds the usual starting grid. Dies are numbered row by row from the
 * lower left, with y growing upwards and Y1 as a die's upper edge.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "linkage/map/WaferData.h"

namespace
{
// A 200 mm wafer with 10 mm dies fitted into a 400 x 400 drawing rectangle.
TWaferData Wafer200(double pitchX = 10.0, double pitchY = 10.0, double orgX = 0.0, double orgY = 0.0,
    double subX = 0.0, double subY = 0.0)
{
    TWaferData w;
    EXPECT_TRUE(w.Build(TWaferType::wtCircle, TRect { 1, 1, 399, 399 }, 200.0, pitchX, pitchY, orgX, orgY, subX, subY));
    return w;
}

bool RowHasEnabledDie(const TWaferData& w, int row)
{
    for (int i = 0; i < w.CountX; ++i)
        if (w.Items(row * w.CountX + i).EnableFlag)
            return true;
    return false;
}
} // namespace

TEST(WaferData, A200MillimetreWaferWithTenMillimetreDiesSpansTwentyFourColumnsFromMinusTwelve)
{
    const TWaferData w = Wafer200();
    EXPECT_EQ(w.StartX, -12);
    EXPECT_EQ(w.StartY, -12);
    // 200 / 10 gives 20 columns and the grid adds a margin of four, so 24 columns run from -12 *
    // 10 = -120 to 120 mm.
    EXPECT_EQ(w.CountX, 24);
    EXPECT_EQ(w.CountY, 24);
    EXPECT_EQ(w.Count(), 576);
    EXPECT_DOUBLE_EQ(w.Items(0).X1, -120.0);
    EXPECT_DOUBLE_EQ(w.Items(0).Y1, -120.0);
    // Y2 is the lower edge, so the rows cover -130 to 110 mm, one die lower than the columns' -120
    // to 120.
    EXPECT_DOUBLE_EQ(w.Items(0).Y2, -130.0);
    EXPECT_DOUBLE_EQ(w.Items(575).X2, 120.0);
    EXPECT_DOUBLE_EQ(w.Items(575).Y1, 110.0);
    // Rows 0, 1, 2 lie below the wafer and row 23 above it. Rows 3 and 22 only
    // touch its edge with their outer corners, which the inside test's 98 %
    // radius leaves out as well.
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(RowHasEnabledDie(w, row), row >= 4 && row <= 21) << row;
}

TEST(WaferData, ADieWithACornerExactlyOnTheTestCircleIsOutside)
{
    // Drawing rectangle (0, 0, 100, 100): centre (50, 50), r = 50 * 0.98 = 49.
    TWaferData w;
    w.SetDrawRect(TRect { 0, 0, 100, 100 });
    EXPECT_FALSE(w.InsideWafer(TRect { 50, 1, 60, 10 })); // (50, 1) is 49 from the centre
    EXPECT_TRUE(w.InsideWafer(TRect { 50, 2, 51, 10 }));
    // The left corners are well inside; (99, 40) is about 50.01 from the centre, and one corner
    // out is enough.
    EXPECT_FALSE(w.InsideWafer(TRect { 40, 40, 99, 60 }));
}

TEST(WaferData, FindDieAtTakesTheDieRightOfARightEdgeAndAboveATopEdge)
{
    const TWaferData w = Wafer200();
    // The origin die covers 0 <= x < 10 and 0 <= y < 10. Lower and left edges belong to a die,
    // upper and right ones to its neighbour, so no point falls into two dies.
    const int origin = w.FindDieAt(5.0, 5.0);
    ASSERT_GE(origin, 0);
    EXPECT_DOUBLE_EQ(w.Items(origin).X1, 0.0);
    EXPECT_DOUBLE_EQ(w.Items(origin).Y2, 0.0);
    struct Case {
        double x, y;
        int expected;
    };
    const Case cases[] = {
        { 10.0, 5.0, origin + 1 }, // right edge of the origin die
        { 5.0, 10.0, origin + w.CountX }, // its top edge
        { 0.0, 0.0, origin }, // its lower-left corner belongs to it
        { 9.999, 9.999, origin },
        { -120.0, -130.0, 0 },
        { 120.0, 0.0, -1 }, // right of the grid
        { 0.0, 110.0, -1 }, // above it
        { std::nan(""), 0.0, -1 },
    };
    // A NaN compares false with every bound, so it has to come out as no die and not as some
    // index.
    for (const Case& c : cases)
        EXPECT_EQ(w.FindDieAt(c.x, c.y), c.expected) << c.x << "," << c.y;
    TRect rect { 7, 7, 7, 7 };
    EXPECT_EQ(w.FindDieAt(500.0, 500.0, rect), -1);
    EXPECT_EQ(rect, (TRect { 7, 7, 7, 7 }));
}

TEST(WaferData, FindDieAtAgreesWithAWalkOverTheWholeGrid)
{
    // Uneven pitches and offsets put die edges on values where an index worked out by division
    // could disagree with the stored edges. The points reach past the grid, so misses are compared
    // too.
    const TWaferData w = Wafer200(7.3, 3.1, 1.7, -2.9);
    for (double y = -140.0; y <= 140.0; y += 1.55) {
        for (double x = -140.0; x <= 140.0; x += 0.85) {
            int walk = -1;
            for (int k = 0; k < w.CountX * w.CountY && walk < 0; ++k) {
                const TDieData& d = w.Items(k);
                if (d.X1 <= x && x < d.X2 && d.Y2 <= y && y < d.Y1)
                    walk = k;
            }
            ASSERT_EQ(w.FindDieAt(x, y), walk) << x << "," << y;
        }
    }
}

TEST(WaferData, PitchesBelowOneMillimetreGiveNoDies)
{
    struct Case {
        double pitch;
        int count;
    };
    // At 1.0 mm there are 200 / 1 + 4 = 204 dies a side; just below that pitch the grid is empty
    // rather than finer.
    for (const Case c : { Case { 0.99, 0 }, Case { 1.0, 204 } }) {
        const TWaferData w = Wafer200(c.pitch, c.pitch, 0, 0, 0.5, 0.5);
        EXPECT_EQ(w.CountX, c.count) << c.pitch;
        EXPECT_EQ(w.CountY, c.count) << c.pitch;
        if (c.count == 0) {
            EXPECT_EQ(w.SubCountX, 0);
            EXPECT_EQ(w.SubCountY, 0);
        }
    }
}

TEST(WaferData, SubDieCountsRoundTheRatioHalfToEven)
{
    struct Case {
        double diePitch, subPitch;
        int count;
    };
    // 10 / 4 = 2.5 becomes 2 and 9 / 2 = 4.5 becomes 4, where rounding half up would give 3 and 5.
    // A sub pitch of 0 or 0.0099 counts as one sub die instead of being divided by.
    const Case cases[] = { { 10.0, 0.0099, 1 }, { 10.0, 2.5, 4 }, { 10.0, 4.0, 2 }, { 10.0, 0.0, 1 }, { 9.0, 2.0, 4 } };
    for (const Case& c : cases) {
        const TWaferData w = Wafer200(c.diePitch, c.diePitch, 0, 0, c.subPitch, c.subPitch);
        EXPECT_EQ(w.SubCountX, c.count) << c.subPitch;
        EXPECT_EQ(w.SubCountY, c.count) << c.subPitch;
    }
}

TEST(WaferData, ABuildWithoutDiesKeepsTheFormerItems)
{
    TWaferData w = Wafer200();
    ASSERT_TRUE(w.Build(TWaferType::wtCircle, TRect { 1, 1, 399, 399 }, 200.0, 0.5, 10.0, 0, 0, 0, 0));
    EXPECT_EQ(w.CountX, 0);
    // Count() still tells of the 576 kept items while CountX is 0, so code that walks the grid
    // must not take one for the other.
    EXPECT_EQ(w.Count(), 576);
    EXPECT_EQ(w.FindDieAt(5.0, 5.0), -1);
    EXPECT_THROW((void)w.Items(576), std::out_of_range);
}

TEST(WaferData, AnAbsurdGridIsRefusedAsAFailedResize)
{
    TWaferData w;
    // Over 10^9 columns and as many rows would need some 10^18 dies; Build returns false instead
    // of letting an exception out.
    EXPECT_FALSE(w.Build(TWaferType::wtCircle, TRect { 1, 1, 399, 399 }, 1.0e9, 1.0, 1.0, 0, 0, 0, 0));
    EXPECT_EQ(w.CountX, 0);
}

TEST(WaferData, RotationAnglesReduceAsTheGridTakesThem)
{
    struct Case {
        int angle;
        int reduced;
    };
    // C++ keeps the sign of a remainder: -450 % 360 is -90, and adding 360 gives 270. 45 passes
    // through unrounded.
    const Case cases[] = { { -90, 270 }, { 450, 90 }, { 45, 45 }, { -360, 0 }, { -450, 270 }, { 720, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(TWaferData::ReduceAngle(c.angle), c.reduced) << c.angle;
}

TEST(WaferData, RotationsTurnPitchesOffsetsAndTheOrientationSide)
{
    // A quarter turn is counter-clockwise: the pitches swap and an offset (x, y) becomes (-y, x),
    // so (3, -2) goes to (2, 3) and the bottom side to the right.
    struct Case {
        int angle;
        double pitchX, pitchY, orgX, orgY;
        TOrientDirec side;
    };
    // From pitches 10 x 5, offsets (3, -2), side bottom.
    const Case cases[] = {
        { 90, 5, 10, 2, 3, TOrientDirec::odRight },
        { 450, 5, 10, 2, 3, TOrientDirec::odRight },
        { 180, 10, 5, -3, 2, TOrientDirec::odTop },
        { 270, 5, 10, -2, -3, TOrientDirec::odLeft },
        { -90, 5, 10, -2, -3, TOrientDirec::odLeft },
        { 45, 10, 5, 3, -2, TOrientDirec::odBottom },
    };
    for (const Case& c : cases) {
        TWaferData w = Wafer200(10, 5, 3, -2);
        // A rebuilt grid starts without selections, so this flag tells whether Rotate rebuilt it.
        w.Items(300).SelectFlag = true;
        const int countX = w.CountX;
        w.Rotate(c.angle);
        EXPECT_DOUBLE_EQ(w.DiePitchX, c.pitchX) << c.angle;
        EXPECT_DOUBLE_EQ(w.DiePitchY, c.pitchY) << c.angle;
        EXPECT_DOUBLE_EQ(w.OrgOffsetX, c.orgX) << c.angle;
        EXPECT_DOUBLE_EQ(w.OrgOffsetY, c.orgY) << c.angle;
        EXPECT_EQ(w.OrientDirec, c.side) << c.angle;
        // 45 degrees rebuilds nothing: the selection stays.
        EXPECT_EQ(w.Items(300).SelectFlag, c.angle == 45) << c.angle;
        if (c.angle % 180 != 0 && c.angle != 45) {
            EXPECT_EQ(w.CountY, countX) << c.angle;
        }
    }
}

TEST(WaferData, FourQuarterTurnsRestoreTheGridAndItsInnerFlags)
{
    TWaferData w = Wafer200(10, 8, 4, -6);
    w.OrientDirec = TOrientDirec::odLeft;
    // Switch off an inner die well inside the wafer.
    const int marked = w.FindDieAt(12.0, -20.0);
    ASSERT_TRUE(w.Items(marked).EnableFlag);
    // The wafer's shape alone would leave this die enabled, so it can stay off only if each turn
    // carries the flag over.
    w.Items(marked).EnableFlag = false;
    const TWaferData before = w;
    for (int k = 0; k < 4; ++k)
        w.Rotate(90);
    EXPECT_DOUBLE_EQ(w.DiePitchX, before.DiePitchX);
    EXPECT_DOUBLE_EQ(w.DiePitchY, before.DiePitchY);
    EXPECT_DOUBLE_EQ(w.OrgOffsetX, before.OrgOffsetX);
    EXPECT_DOUBLE_EQ(w.OrgOffsetY, before.OrgOffsetY);
    EXPECT_EQ(w.OrientDirec, TOrientDirec::odLeft);
    ASSERT_EQ(w.CountX, before.CountX);
    ASSERT_EQ(w.CountY, before.CountY);
    for (int k = 0; k < w.Count(); ++k)
        EXPECT_EQ(w.Items(k).EnableFlag, before.Items(k).EnableFlag) << k;
    EXPECT_FALSE(w.Items(marked).EnableFlag);
}

TEST(WaferData, AQuarterTurnCarriesAFlagToTheTurnedDie)
{
    TWaferData w = Wafer200();
    // The die at (20..30, 30..40) turns counter-clockwise to (-40..-30, 20..30).
    const int from = w.FindDieAt(25.0, 35.0);
    w.Items(from).EnableFlag = false;
    w.Rotate(90);
    EXPECT_FALSE(w.Items(w.FindDieAt(-35.0, 25.0)).EnableFlag);
    EXPECT_TRUE(w.Items(w.FindDieAt(25.0, 35.0)).EnableFlag);
    // A half turn carries it to (-30..-20, -40..-30) of the original grid.
    TWaferData h = Wafer200();
    // The index was found before w was turned, and h is built the same way, so it names the same
    // die.
    h.Items(from).EnableFlag = false;
    h.Rotate(180);
    EXPECT_FALSE(h.Items(h.FindDieAt(-25.0, -35.0)).EnableFlag);
}

TEST(WaferData, AFreeOrientationSideBecomesBottomOrRightAfterARotation)
{
    struct Case {
        int angle;
        TOrientDirec side;
    };
    for (const Case c : { Case { 0, TOrientDirec::odBottom }, Case { 45, TOrientDirec::odBottom },
             Case { 90, TOrientDirec::odRight } }) {
        TWaferData w = Wafer200();
        w.OrientDirec = TOrientDirec::odFree;
        // Free is first taken as bottom and then turned, so 90 degrees gives right. 45 counts as
        // no turn.
        w.Rotate(c.angle);
        EXPECT_EQ(w.OrientDirec, c.side) << c.angle;
    }
}

TEST(WaferData, PixelToWaferUndoesWaferToPixelWithinAPixel)
{
    struct Case {
        TRect rect;
        double tolerancePixels;
    };
    // An odd sum such as 1 + 250 = 251 puts the centre on a half pixel, and those rectangles are
    // allowed a full pixel of error instead of half.
    const Case cases[] = {
        { TRect { 0, 0, 400, 400 }, 0.5 }, // even sums
        { TRect { 0, 0, 400, 300 }, 0.5 },
        { TRect { 1, 2, 250, 121 }, 1.0 }, // odd sums
        { TRect { -999, -999, 1400, 1400 }, 1.0 },
    };
    for (const Case& c : cases) {
        TWaferData w = Wafer200(10, 10, 3.3, -7.1);
        w.SetDrawRect(c.rect);
        for (double x = -110; x <= 110; x += 13.7) {
            for (double y = -110; y <= 110; y += 11.3) {
                int px = 0, py = 0;
                ASSERT_TRUE(w.WaferToPixel(x, y, px, py));
                double bx = 0, by = 0;
                ASSERT_TRUE(w.PixelToWafer(px, py, bx, by));
                // ScaleX is millimetres per pixel, which turns the tolerance into millimetres;
                // 1e-9 absorbs floating-point noise.
                EXPECT_LE(std::abs(bx - x), c.tolerancePixels * w.ScaleX + 1e-9) << x;
                EXPECT_LE(std::abs(by - y), c.tolerancePixels * w.ScaleY + 1e-9) << y;
            }
        }
    }
}

TEST(WaferData, ARectangleWithoutAreaGivesNoScaleAndConversionsFail)
{
    TWaferData w = Wafer200();
    w.SetDrawRect(TRect { 5, 5, 5, -100000 });
    EXPECT_GT(w.ScaleX, 0.0);
    w.WaferSize = 0.0;
    w.SetDrawRect(TRect { 5, 5, 5, 5 });
    int px = 9, py = 9;
    EXPECT_FALSE(w.WaferToPixel(1, 1, px, py));
    EXPECT_EQ(px, 0);
    double x = 9, y = 9;
    EXPECT_FALSE(w.PixelToWafer(1, 1, x, y));
    EXPECT_EQ(x, 0.0);
}
