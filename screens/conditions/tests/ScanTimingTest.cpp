/*
 * Pins down how times are turned into the codes of the scan board and how a control picks and
 * corrects its timing values. The ScanTiming tests call static functions that return the time a
 * code really makes and hand the code back through reference arguments. The ScanTimingCtrl tests
 * need a control, and so the fixture, because the results depend on its members or on the main
 * window's voltage index. The expected times are multiples of 0.0125, and one count adds three
 * such steps, or 0.0375.
 */
#include <cmath>

#include "screens/conditions/tests/BeamCtrlFixture.h"

namespace
{
struct DwellCase {
    double dwell;
    int32_t range;
    int32_t count;
    double achieved;
};

// The offset selects the function under test and is also the fixed number of 0.0125 steps that its
// result contains.
struct CountCase {
    int offset;
    double time;
    int32_t count;
    double achieved;
};
} // namespace

TEST(ScanTiming, DwellBecomesTheBoardsRangeAndCountAndTheDwellItMakes)
{
    // Requests below 1.0, negative ones included, share the fastest code. Longer ones are met only
    // nearly: 10.0 would be 800 steps of 0.0125, but range 7 with count 38 makes 799, which is
    // 9.9875. 2000.0 lies above what range 14 reaches with its largest count, 1638.925, and below
    // the 2048.625 of range 15 with count 1, so it gets the latter.
    const DwellCase cases[] = {
        { 0.1, 0, 1, 0.96875 },
        { 0.999, 0, 1, 0.96875 },
        { -3.0, 0, 1, 0.96875 },
        { 1.0, 2, 5, 1.0 },
        { 10.0, 7, 38, 9.9875 },
        { 100.0, 10, 945, 100.0 },
        { 1000.0, 13, 12998, 999.9875 },
        { 1024.0, 13, 13638, 1023.9875 },
        { 1100.0, 14, 2012, 1100.0125 },
        { 2000.0, 15, 1, 2048.625 },
        { 1.0e9, 24, 16383, (43.0 + 40961.0 * 2048.0 + 3.0 * 16383.0) * 0.0125 },
    };
    for (const DwellCase& c : cases) {
        // Neither value is a possible code, so a call that left one of them unwritten would fail
        // the checks.
        int32_t range = -1;
        int32_t count = -1;
        const double achieved = TScanCtrl::DwellToScanCode(c.dwell, range, count);
        EXPECT_EQ(range, c.range) << c.dwell;
        EXPECT_EQ(count, c.count) << c.dwell;
        EXPECT_NEAR(achieved, c.achieved, 1e-9) << c.dwell;
    }
}

TEST(ScanTiming, NotANumberDwellIsTheFastestCode)
{
    int32_t range = -1;
    int32_t count = -1;
    // Comparisons with NaN are false, so this input needs a check of its own; it must end in the
    // same code as a dwell below 1.0.
    EXPECT_DOUBLE_EQ(TScanCtrl::DwellToScanCode(std::nan(""), range, count), 0.96875);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(count, 1);
}

TEST(ScanTiming, FixedOffsetCountsRoundAndStayWithinFourteenBits)
{
    // The time made is (offset + 3 * count) * 0.0125. With offset 37, a time of 1.0 is 80 steps
    // and (80 - 37) / 3 = 14.33 rounds to 14, which makes 79 steps or 0.9875. The count stays
    // within 1 and 16383, so 5000.0 ends at 614.6375 and -10.0 still takes 0.625.
    const CountCase cases[] = {
        { 22, 0.0, 1, 0.3125 },
        { 22, 614.62, 16383, 614.6375 },
        { 22, 5000.0, 16383, 614.6375 },
        { 37, 1.0, 14, 0.9875 },
        { 47, 1.0, 11, 1.0 },
        { 47, -10.0, 1, 0.625 },
    };
    for (const CountCase& c : cases) {
        int32_t count = -1;
        double achieved = 0.0;
        if (c.offset == 22)
            achieved = TScanCtrl::TimeToCount22(c.time, count);
        else if (c.offset == 37)
            achieved = TScanCtrl::TimeToCount37(c.time, count);
        else
            achieved = TScanCtrl::TimeToCount47(c.time, count);
        EXPECT_EQ(count, c.count) << c.offset << " " << c.time;
        EXPECT_NEAR(achieved, c.achieved, 1e-9) << c.offset << " " << c.time;
    }
}

TEST(ScanTiming, RangeAndCountWithOffsetTwentyFive)
{
    // Here the time is (5 * 2^range + 3 * count + 25) * 0.0125. Range 3 with count 3 makes 40 + 9
    // + 25 = 74 steps, or 0.925 for the requested 1.0. The last row stops at the largest range and
    // count.
    const DwellCase cases[] = {
        { 0.0, 0, 1, 0.4125 },
        { 1.0, 3, 3, 0.925 },
        { 1.0e9, 24, 16383, (5.0 * 16777216.0 + 3.0 * 16383.0 + 25.0) * 0.0125 },
    };
    for (const DwellCase& c : cases) {
        int32_t range = -1;
        int32_t count = -1;
        const double achieved = TScanCtrl::TimeToRangeCount25(c.dwell, range, count);
        EXPECT_EQ(range, c.range) << c.dwell;
        EXPECT_EQ(count, c.count) << c.dwell;
        EXPECT_NEAR(achieved, c.achieved, 1e-6) << c.dwell;
    }
}

TEST(ScanTiming, CountsOfThirtySevenAndAHalfNanosecondsAreAtLeastOne)
{
    int32_t p = 0;
    int32_t q = 0;
    // 1.0 / 0.0375 is 26.67 and comes out as 27. A time of 0 still gives 1 for both counts.
    TScanCtrl::TimeToCounts375(10, 4, 1.0, p, q);
    EXPECT_EQ(p, 27);
    EXPECT_EQ(q, 21);
    TScanCtrl::TimeToCounts375(10, 4, 0.0, p, q);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(q, 1);
}

TEST(ScanTiming, WaitCodeCountsThirtySevenAndAHalfNanosecondsUpTo500UsThenHundredsOfUs)
{
    // Counts are rounded up: 500.0 / 0.0375 is 13333.3 and gives 13334. Past 500 the code is 32768
    // plus the number of hundreds, so 501.0 gives 6 + 32768 = 32774. That number is capped at
    // 16383.
    const struct {
        double time;
        int32_t code;
    } cases[] = {
        { 0.0375, 1 },
        { 100.0, 2667 },
        { 500.0, 13334 },
        { 501.0, 32774 },
        { 1.0e7, 16383 + 32768 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TScanCtrl::TimeToWaitCode(c.time), c.code) << c.time;
}

class ScanTimingCtrl : public BeamConditionTest
{
};

TEST_F(ScanTimingCtrl, SpeedSelectionCopiesTheButtonOnceAndKeepsFastScanOnTheSameButton)
{
    TScanCtrl c(nullptr, beamkind::Fib);
    // Dwell, range and count of a button are set one by one; SetScanSpeed then copies them into
    // the Current members.
    c.SetSpeedDwell(0, 0.1);
    int32_t r = 0;
    int32_t n = 0;
    TScanCtrl::DwellToScanCode(0.1, r, n);
    c.SetDwellRange(0, r);
    c.SetDwellCount(0, n);
    c.SetScanSpeed(0);
    EXPECT_EQ(c.CurrentSpeed, 0);
    EXPECT_TRUE(c.FastScan);
    EXPECT_DOUBLE_EQ(c.CurrentDwell, 0.1);
    EXPECT_EQ(c.CurrentCount, 1);

    // Alters button 0 while it is selected. The Current members are copies, so they keep 0.1 and
    // the fast scan stays on.
    c.SetSpeedDwell(0, 10.0);
    c.SetScanSpeed(0);
    EXPECT_TRUE(c.FastScan) << "the same button again changes nothing";
    EXPECT_DOUBLE_EQ(c.CurrentDwell, 0.1);

    c.SetScanSpeed(9);
    EXPECT_EQ(c.CurrentSpeed, 0) << "a button that does not exist is ignored";
}

TEST_F(ScanTimingCtrl, DummyPixelsCoverTheirTimeAtTheDwellsTheyServe)
{
    TScanCtrl c(nullptr, beamkind::Fib);
    c.AddDummyTime = 5.0;
    c.FpDummyTime = 5.0;
    // The count is the dummy time divided by the dwell, rounded. At 0.375 that is 13.33, so 13,
    // and at 10.0 the 0.5 goes to the even 0. The Fp count is used for dwells between 0.1 and 1.0
    // and the Add count from 1.0 on; the other one is 0.
    const struct {
        double dwell;
        int32_t add;
        int32_t fp;
    } cases[] = {
        { 0.1, 0, 0 },
        { 0.5, 0, 10 },
        { 0.375, 0, 13 },
        { 1.0, 5, 0 },
        { 2.0, 2, 0 }, // 2.5 goes to the even neighbour
        { 10.0, 0, 0 },
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.GetAddDummyCount(k.dwell), k.add) << k.dwell;
        EXPECT_EQ(c.GetFpDummyCount(k.dwell), k.fp) << k.dwell;
    }
    c.CurrentDwell = 0.5;
    EXPECT_EQ(c.GetCurrentFpDummyCount(), 10);
    EXPECT_EQ(c.GetCurrentAddDummyCount(), 0);
}

TEST_F(ScanTimingCtrl, AddModeUsesLineSyncOnlyFromTheLimitDwellOn)
{
    TScanCtrl c(nullptr, beamkind::Fib);
    c.AddLimitSync = 1000;
    c.SetSpeedDwell(1, 999.0);
    c.SetSpeedDwell(2, 1000.0);
    c.AddLineSync = true;
    EXPECT_FALSE(c.UseAddLineSync(1));
    EXPECT_TRUE(c.UseAddLineSync(2));
    c.AddLineSync = false;
    EXPECT_FALSE(c.UseAddLineSync(2));
}

TEST_F(ScanTimingCtrl, PhotoFramesFollowTheAddNumber)
{
    TScanCtrl c(nullptr, beamkind::Fib);
    // Add numbers 0 to 3 give 5 * (n + 1) frames; larger ones fall back to 5.
    const int expected[] = { 5, 10, 15, 20, 5, 5 };
    for (uint8_t n = 0; n < 6; ++n) {
        c.PhotoScanAddNum = n;
        EXPECT_EQ(c.GetPhotoAddCount(), expected[n]) << int(n);
    }
}

TEST_F(ScanTimingCtrl, IonBlankingWaitsAreCorrectedForTheAccelerationVoltage)
{
    // Comes before the controls are constructed, because that is when they take the defaults
    // asserted below.
    useTron();
    TScanCtrl fib(nullptr, beamkind::Fib);
    TScanCtrl eb(nullptr, beamkind::Eb);
    ASSERT_EQ(fib.FastBWait, 430);
    ASSERT_DOUBLE_EQ(fib.FastBWaitAccK, 269.1);
    // The numbers fit wait - K * (1/sqrt(kV) - 1/sqrt(30)). At 5 kV this is 430 - 269.1 * 0.2646 =
    // 358.8, so 359, and at 30 kV the bracket is zero.
    const struct {
        uint8_t accIndex;
        int32_t fast;
        int32_t add;
        int32_t fp;
    } cases[] = {
        { 5, 430, 380, 320 }, // 30 kV: no correction
        { 0, 359, 309, 246 }, // 5 kV
        { 6, 210, 160, 90 }, // 1 kV
    };
    for (const auto& k : cases) {
        // Changed after the controls were made: the voltage index is read at each call and not
        // kept from construction.
        mainWindow().AccIndex = k.accIndex;
        EXPECT_EQ(fib.GetFastBWait(), k.fast) << int(k.accIndex);
        EXPECT_EQ(fib.GetAddBWait(), k.add) << int(k.accIndex);
        EXPECT_EQ(fib.GetFpBWait(), k.fp) << int(k.accIndex);
        EXPECT_EQ(eb.GetFastBWait(), eb.FastBWait) << "the electron beam ignores the ion voltage";
    }
}

TEST_F(ScanTimingCtrl, BlankingWaitIsAtLeastOne)
{
    TScanCtrl fib(nullptr, beamkind::Fib);
    fib.FastBWait = 4;
    fib.FastBWaitAccK = 269.1;
    mainWindow().AccIndex = 6;
    // The correction at 1 kV is about 220, far more than the wait of 4, so the result would be
    // negative without the lower limit. The second case reaches the limit without a correction.
    EXPECT_EQ(fib.GetFastBWait(), 1);
    fib.FastBWait = 0;
    fib.FastBWaitAccK = 0.0;
    EXPECT_EQ(fib.GetFastBWait(), 1);
}

TEST(ScanTiming, DoseIsChargePerArea)
{
    // The first two arguments multiply and the third divides as a square: 1 * 1 / 2^2 gives the
    // quarter in the second line.
    EXPECT_DOUBLE_EQ(TScanCtrl::CalcDose(2.0, 3.0, 1.0), 6.242e8 * 6.0);
    EXPECT_DOUBLE_EQ(TScanCtrl::CalcDose(1.0, 1.0, 2.0), 6.242e8 / 4.0);
}
