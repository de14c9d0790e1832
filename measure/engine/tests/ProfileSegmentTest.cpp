/*
 * Pins the geometry of TSegment in image coordinates, where y grows downwards, and of
 * TpeakSegment, which adds a store of points to a segment. The segment tests go through angles,
 * crossings, projections, offsets, reshaping and tilt scaling; many of these methods change the
 * segment in place, so the tests work on local objects. The peak tests fill the store with Add,
 * then fit a line to it, filter it by distance from the line or take statistics. The last test
 * covers the lists that own the lines and peak segments.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "measure/engine/ProfileSegment.h"

namespace
{

constexpr double kSegTol = 1e-9;

TSegment Seg(double x1, double y1, double x2, double y2)
{
    return TSegment({ x1, y1 }, { x2, y2 });
}

void ExpectPoint(const TDoublePoint& p, double x, double y, double tol = kSegTol)
{
    EXPECT_NEAR(p.X, x, tol);
    EXPECT_NEAR(p.Y, y, tol);
}

} // namespace

TEST(ProfileSegment, AngleIsZeroUpToFivePixelsAndRunsClockwiseOnScreenBeyond)
{
    struct Case {
        TSegment s;
        double want;
    };
    // By direction alone (-3, 4) would read about 126.9 degrees, but its length of 5 is still
    // within the limit, while 5.01 is beyond it. As y grows downwards, (0, 10) points down the
    // screen and reads 90; negative angles are lifted by 360, so (0, -10) reads 270.
    const Case cases[] = {
        { Seg(0, 0, 5, 0), 0 },
        { Seg(0, 0, -3, 4), 0 }, // length exactly 5
        { Seg(0, 0, -5.01, 0), 180 },
        { Seg(0, 0, 10, 10), 45 },
        { Seg(0, 0, 0, 10), 90 },
        { Seg(0, 0, 0, -10), 270 },
        { Seg(0, 0, -10, -10), 225 },
        { Seg(0, 0, 10, -10), 315 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.s.Angle(), c.want, 1e-9) << c.s.P2.X << "," << c.s.P2.Y;
}

TEST(ProfileSegment, AngleBetweenGivesOneHundredEightyForEqualDirections)
{
    // A length of 100 keeps the segment clear of the five-pixel limit below which the angle would
    // read 0. The divisor is the number of degrees in a radian.
    const auto dir = [](double deg) {
        const double r = deg / 57.29577951308232;
        return Seg(0, 0, 100 * std::cos(r), 100 * std::sin(r));
    };
    // The call is not symmetric. These results follow the own angle minus the other one, plus 180
    // where that is not positive: 10 against 30 gives -20 + 180 = 160, 30 against 10 gives 20, and
    // equal angles give 180.
    EXPECT_NEAR(dir(10).AngleBetween(dir(10)), 180, 1e-9);
    EXPECT_NEAR(dir(10).AngleBetween(dir(30)), 160, 1e-9);
    EXPECT_NEAR(dir(30).AngleBetween(dir(10)), 20, 1e-9);
    // A direction above 180 counts as its opposite.
    EXPECT_NEAR(dir(210).AngleBetween(dir(10)), 20, 1e-9);
}

TEST(ProfileSegment, IntersectionMeetsTheInfiniteLinesAndFlagsParallelOnes)
{
    bool ok = false;
    // The crossing at x = 30 lies well past the end of the first segment, so it is found on the
    // extension.
    ExpectPoint(Seg(0, 0, 10, 0).Intersection(Seg(30, -5, 30, 5), &ok), 30, 0);
    EXPECT_TRUE(ok);
    ExpectPoint(Seg(0, 0, 10, 10).Intersection({ 0, 10 }, { 10, 0 }, &ok), 5, 5);
    EXPECT_TRUE(ok);
    const TSegment a = Seg(1, 1, 11, 1);
    // For parallel lines the result is the segment's own P1, which looks like a real crossing;
    // only the flag tells them apart.
    ExpectPoint(a.Intersection(Seg(0, 5, 10, 5), &ok), 1, 1);
    EXPECT_FALSE(ok);
}

TEST(ProfileSegment, FootAndPerpendicularsAreOrthogonalProjections)
{
    const TSegment s = Seg(0, 0, 10, 10);
    ExpectPoint(s.FootOf({ 0, 10 }), 5, 5);
    TSegment p = s;
    // The segment is replaced by the one from the foot on its old line to the given point, in that
    // order.
    p.MakePerpendicular({ 10, 0 });
    ExpectPoint(p.P1, 5, 5);
    ExpectPoint(p.P2, 10, 0);

    TSegment fromA, fromB;
    const double mean = TSegment::MeanPerpDistance(Seg(0, 0, 10, 0), Seg(0, 4, 10, 4), fromA, fromB);
    EXPECT_NEAR(mean, 4, kSegTol);
    TSegment link;
    // The midpoints are (1, 0) and (1, 5), so the distance is 5, and link ends at the midpoint of
    // the second segment.
    EXPECT_NEAR(TSegment::MidDistance(Seg(0, 0, 2, 0), Seg(0, 3, 2, 7), link), std::hypot(0, 5), kSegTol);
    ExpectPoint(link.P2, 1, 5);
}

TEST(ProfileSegment, OffsetMovesSidewaysAndLeavesAZeroLengthSegmentAlone)
{
    TSegment s = Seg(0, 0, 10, 0);
    s.Offset(3);
    ExpectPoint(s.P1, 0, 3);
    ExpectPoint(s.P2, 10, 3);

    // A segment without length has no normal to move along, and dividing by its length would turn
    // the ends into NaN.
    TSegment dot = Seg(4, 4, 4, 4);
    dot.Offset(7);
    ExpectPoint(dot.P1, 4, 4);
    ExpectPoint(dot.P2, 4, 4);

    // The signed form turns the offset for directions in [0, 135) and [315, 360).
    struct Case {
        TSegment s;
        double wantDy, wantDx;
    };
    // The plain offset moves along (-dy, dx) / length. For (0, 10) that is (-1, 0), which is
    // negated to give +2 in x; for (0, -10) it is (1, 0), which gives +2 as it stands. In these
    // pairs a line and its reverse therefore move to the same side.
    const Case cases[] = {
        { Seg(0, 0, 10, 0), -2, 0 }, // 0 degrees: negated
        { Seg(0, 0, -10, 0), -2, 0 }, // 180: not negated, but its normal points up
        { Seg(0, 0, 0, 10), 0, 2 }, // 90: negated
        { Seg(0, 0, 0, -10), 0, 2 }, // 270: not negated
    };
    for (const Case& c : cases) {
        TSegment t = c.s;
        t.OffsetSigned(2);
        EXPECT_NEAR(t.P1.Y - c.s.P1.Y, c.wantDy, kSegTol) << c.s.Angle();
        EXPECT_NEAR(t.P1.X - c.s.P1.X, c.wantDx, kSegTol) << c.s.Angle();
    }
    TSegment m = Seg(0, 0, 10, 0);
    // A pixel size of 0 leaves the segment in place instead of dividing by it. With 0.5 the shift
    // is 1.0 / 0.5 = 2 pixels, and the minus sign below shows that the signed form is used.
    m.OffsetMicrons(1.0, 0.0);
    ExpectPoint(m.P1, 0, 0);
    m.OffsetMicrons(1.0, 0.5);
    ExpectPoint(m.P1, 0, -2);
}

TEST(ProfileSegment, ReshapingKeepsTheRightEndsAndDirections)
{
    TSegment s = Seg(0, 0, 10, 0);
    s.SetLengthFromEnd(4);
    ExpectPoint(s.P1, 6, 0);
    ExpectPoint(s.P2, 10, 0);

    TSegment r = Seg(0, 0, 10, 0);
    // The new segment is laid through the old midpoint (5, 0) at 90 degrees, reaching 2 back to P1
    // and 3 forward to P2.
    r.Rebuild(90, 2, 3);
    ExpectPoint(r.P1, 5, -2);
    ExpectPoint(r.P2, 5, 3);

    TSegment clip = Seg(-100, -100, 100, 100);
    // The diagonal is cut to the x range 0 to 10 of the flat segment, but its ends stay on its own
    // line, so P2 is (10, 10).
    clip.ClipTo(Seg(0, 0, 10, 0));
    ExpectPoint(clip.P1, 0, 0);
    ExpectPoint(clip.P2, 10, 10);

    TSegment through = Seg(10, 0, 0, 5); // wider than high, larger x first
    // The slope of -0.5 is kept and the line runs to x = 20000 and -20000. P1 had the larger x and
    // keeps that side: its y is 2 - 0.5 * (20000 - 2).
    through.ThroughPoint({ 2, 2 });
    ExpectPoint(through.P1, 20000, 2 - 0.5 * 19998);
    ExpectPoint(through.P2, -20000, 2 + 0.5 * 20002);

    TSegment steep = Seg(0, 0, 1, 10);
    // Higher than wide, so y is run out to 20000 on both sides and x follows as a tenth of it;
    // stretching x instead would put y at 200000.
    steep.ThroughPoint({ 0, 0 });
    ExpectPoint(steep.P1, -2000, -20000);
    ExpectPoint(steep.P2, 2000, 20000);
}

TEST(ProfileSegment, RotationsScalesAndTiltsMoveBothEnds)
{
    TSegment s = Seg(0, 0, 10, 0);
    s.RotateAboutMid(90);
    ExpectPoint(s.P1, 5, -5);
    ExpectPoint(s.P2, 5, 5);

    TSegment a = Seg(10, 0, 20, 0);
    // The rotation comes before the shift: (10, 0) turns to (0, 10) and moves to (1, 11). The
    // other order would end at (-1, 11).
    a.RotateAndShift(90, { 0, 0 }, { 1, 1 });
    ExpectPoint(a.P1, 1, 11);
    ExpectPoint(a.P2, 1, 21);

    TSegment t = Seg(10, 10, 20, 20);
    // Distances from the centre are divided by the cosine of the tilt: 10 / cos(60) = 20 puts x at
    // 30. The unset second angle leaves y alone.
    t.ScaleByTilt(60, kAngleUnset, { 10, 10 });
    ExpectPoint(t.P2, 30, 20, 1e-9);
    t.UnscaleByTilt(60, kAngleUnset, { 10, 10 });
    ExpectPoint(t.P2, 20, 20, 1e-9);
    TSegment steep = Seg(0, 0, 1, 1);
    // The cosine of 89.7 degrees would give a factor of about 191, but so close to 90 the factor
    // is a fixed 1e10. The second angle, -1e7, is below the limit of IsSet and so counts as unset.
    steep.ScaleByTilt(89.7, -1e7, { 0, 0 });
    EXPECT_DOUBLE_EQ(steep.P2.X, 1e10);
    EXPECT_DOUBLE_EQ(steep.P2.Y, 1);
    TSegment sine = Seg(0, 0, 1, 1);
    // With the last argument true the sine divides instead: 1 / sin(30) = 2 in x, and the zero
    // sine in y falls back to 1e10.
    sine.ScaleByTilt(30, 0, { 0, 0 }, true);
    ExpectPoint(sine.P2, 2, 1e10);
}

TEST(ProfileSegment, AngleRoutinesFoldAndGuardTheirDivisions)
{
    EXPECT_DOUBLE_EQ(AngleFold(200), 20);
    EXPECT_DOUBLE_EQ(AngleFold(179), 179);
    EXPECT_DOUBLE_EQ(AcuteAngle(10, 170), 20);
    EXPECT_DOUBLE_EQ(AcuteAngle(350, 10), 20);
    // The limits belong to the negative side of each check: 0.001 still counts as zero and -999999
    // as unset. A ratio with a divisor as small as 1e-7 gives 0 instead of a huge number.
    EXPECT_FALSE(IsNonZero(0.001));
    EXPECT_TRUE(IsNonZero(-0.0011));
    EXPECT_FALSE(IsSet(-999999));
    EXPECT_TRUE(IsSet(-999998.9));
    EXPECT_DOUBLE_EQ(SafeRatio(1, 1e-7), 0);
    EXPECT_DOUBLE_EQ(SafeRatio(1, 4), 0.25);
    // Halves round away from zero: -0.5 to -1, 2.5 to 3 and -2.5 to -3. Rounding to even would
    // give 0, 2 and -2.
    EXPECT_EQ(Seg(-0.5, 2.5, 1.49, -2.5).StartPoint(), QPoint(-1, 3));
    EXPECT_EQ(Seg(-0.5, 2.5, 1.49, -2.5).EndPoint(), QPoint(1, -3));
}

TEST(PeakSegment, FitLineFindsSlopeAndInterceptAndSpansTheImage)
{
    TpeakSegment p;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(p.Add(i, 3 + 0.5 * i));
    EXPECT_TRUE(p.FitLine());
    EXPECT_NEAR(p.Intercept, 3, 1e-9);
    EXPECT_NEAR(p.Slope, 0.5, 1e-9);
    ExpectPoint(p.P1, -20000, 3 - 10000, 1e-6);
    ExpectPoint(p.P2, 20000, 3 + 10000, 1e-6);
    EXPECT_NEAR(p.YAt(4), 5, 1e-9);
    EXPECT_NEAR(p.XAt(5), 4, 1e-9);

    // Points on one vertical give a singular system: the fit stays.
    TpeakSegment v;
    v.Intercept = 7;
    v.Slope = 2;
    // With every x at 5 the determinant is 4 * 100 - 20 * 20 = 0, so no slope can be solved for.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(v.Add(5, i));
    EXPECT_FALSE(v.FitLine());
    EXPECT_EQ(v.Intercept, 7);
    EXPECT_EQ(v.Slope, 2);
}

TEST(PeakSegment, LockedFitTakesTheLevelAndRefusesAZeroSum)
{
    TpeakSegment p;
    for (double y : { 2.0, 4.0 })
        ASSERT_TRUE(p.Add(0, y));
    EXPECT_TRUE(p.FitLocked());
    // The level is the sum of squares over the sum, (4 + 16) / (2 + 4), so larger values weigh
    // more than in the plain mean of 3. That sum is the divisor, which is why a sum of zero is
    // refused below.
    EXPECT_NEAR(p.Intercept, 20.0 / 6.0, 1e-12);
    EXPECT_EQ(p.Slope, 0);

    TpeakSegment z;
    z.Intercept = 9;
    ASSERT_TRUE(z.Add(1, 0));
    ASSERT_TRUE(z.Add(2, 0));
    EXPECT_FALSE(z.FitLocked());
    EXPECT_EQ(z.Intercept, 9);
}

TEST(PeakSegment, RejectionKeepsTheBoundaryOnTheNearSideInOrder)
{
    const auto store = [] {
        TpeakSegment p;
        p.P1 = { 0, 0 };
        p.P2 = { 100, 0 };
        // Count is read before the point is added, so x runs from 0 to 5 and records the order of
        // entry.
        for (double y : { 1.0, 5.0, -7.0, -5.0, 5.0001, 0.0 })
            EXPECT_TRUE(p.Add(p.Count, y));
        return p;
    };
    TpeakSegment near = store();
    // Filtering compacts the store in place, so each half of the test begins with a fresh one. A
    // distance of exactly 5 counts as near for both calls, so a point is kept by one of them and
    // dropped by the other.
    near.KeepNear(5);
    ASSERT_EQ(near.Count, 4);
    EXPECT_EQ(near.Y[0], 1);
    EXPECT_EQ(near.Y[1], 5);
    EXPECT_EQ(near.Y[2], -5);
    EXPECT_EQ(near.Y[3], 0);
    EXPECT_EQ(near.X[3], 5);

    TpeakSegment far = store();
    far.KeepFar(5);
    ASSERT_EQ(far.Count, 2);
    EXPECT_EQ(far.Y[0], -7);
    EXPECT_EQ(far.Y[1], 5.0001);
}

TEST(PeakSegment, AddRefusesPointsPastItsCapacity)
{
    TpeakSegment p;
    for (int i = 0; i < TpeakSegment::kCapacity; ++i)
        ASSERT_TRUE(p.Add(i, i));
    // A refused point must change neither the count nor the last stored entry.
    EXPECT_FALSE(p.Add(-1, -1));
    EXPECT_EQ(p.Count, TpeakSegment::kCapacity);
    EXPECT_EQ(p.X[TpeakSegment::kCapacity - 1], TpeakSegment::kCapacity - 1);
}

TEST(PeakSegment, StatisticsResidualsAndTransformFollowTheLine)
{
    TpeakSegment p;
    p.P1 = { 0, 0 };
    p.P2 = { 10, 0 };
    for (double y : { 1.0, -3.0, 2.0 })
        ASSERT_TRUE(p.Add(1, y));
    double variance = 0, mean = 0;
    // The statistics use distances without their sign: 1, 3 and 2 have the mean 2 and the variance
    // (1 + 1 + 0) / 3. The residual range below keeps the sign and gives -3 to 2.
    p.Statistics(variance, mean);
    EXPECT_NEAR(mean, 2, 1e-12);
    EXPECT_NEAR(variance, 2.0 / 3.0, 1e-12);
    double least = 0, greatest = 0;
    p.ResidualRange(least, greatest);
    EXPECT_EQ(least, -3);
    EXPECT_EQ(greatest, 2);

    TpeakSegment empty;
    // Without points the start values remain, so least is greater than greatest, which marks the
    // range as empty.
    empty.ResidualRange(least, greatest);
    EXPECT_EQ(least, 255000);
    EXPECT_EQ(greatest, -255000);

    p.Transform(90, { 0, 0 }, { 100, 0 });
    ExpectPoint({ p.X[0], p.Y[0] }, 99, 1);
    ExpectPoint(p.P2, 100, 10);

    TpeakSegment copy(p);
    EXPECT_EQ(copy.Count, 3);
    // The cast selects the constructor that takes a plain segment, so the ends are copied and the
    // points are not.
    TpeakSegment endsOnly(static_cast<const TSegment&>(p));
    EXPECT_EQ(endsOnly.Count, 0);
    ExpectPoint(endsOnly.P2, 100, 10);
}

TEST(SegmentLists, AddUniqueReportsWhereTheLineStandsAndCopiesMoveLines)
{
    TStdSegmentList list;
    auto* a = new TStdSegment({ 0, 0 }, { 10, 0 });
    // The list owns the line from here on; the raw pointer is kept to edit the line and to offer
    // it a second time.
    EXPECT_TRUE(list.AddUnique(a));
    EXPECT_EQ(list.LastIndex, 0);
    EXPECT_TRUE(list.AddUnique(std::make_unique<TStdSegment>()));
    EXPECT_EQ(list.LastIndex, 1);
    // The duplicate is recognised by its pointer. LastIndex then names the place of the existing
    // entry, and the count stays at two.
    EXPECT_FALSE(list.AddUnique(a));
    EXPECT_EQ(list.LastIndex, 0);
    EXPECT_EQ(list.Count(), 2);

    a->ProjHeight = 77;
    const auto copy = TStdSegmentList::CreateCopy(list, { 1, 2 });
    ASSERT_EQ(copy->Count(), 2);
    // The copy holds its own line objects with the settings taken over and both ends shifted: (10,
    // 0) plus (1, 2) gives (11, 2).
    EXPECT_NE(copy->Items(0), a);
    EXPECT_EQ(copy->Items(0)->ProjHeight, 77);
    ExpectPoint(copy->Items(0)->P2, 11, 2);

    TPeakSegmentList peaks;
    // An index past the end appends, so this goes to place 0, and the next call replaces it there.
    peaks.PutAt(5, std::make_unique<TpeakSegment>());
    auto second = std::make_unique<TpeakSegment>();
    second->Intercept = 3;
    peaks.PutAt(0, std::move(second));
    ASSERT_EQ(peaks.Count(), 1);
    EXPECT_EQ(peaks.Items(0)->Intercept, 3);
}
