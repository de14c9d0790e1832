/*
 * Checks the edge finder on synthetic 800 x 800 pictures whose edges are known exactly. The first
 * test draws blurred features at several angles, collects the edge found at each step in image
 * coordinates and measures how far the points lie from the true line. The second runs a table of
 * boundary cases, each with its own check function. Detection needs a fixed order of calls:
 * construct the finder, Prepare it, call Next to project a step, then detect. A detector result of
 * 0 means that no edge was found.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "measure/engine/AdjacentImg.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureSink.h"
#include "measure/engine/tests/EngineImages.h"
#include "platform/base/Dialogs.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/testing/TestEnv.h"
#include "screens/MilManage.h"

namespace
{

using engineimages::EdgeLine;
using engineimages::Feature;


// Owns the one image buffer that the pictures of a test are written to in turn. SetUp allocates it
// and TearDown frees it, so a finder built on it must not outlive the test.
class AdjacentImgTest : public ::testing::Test
{
protected:
    TMilManage mil { nullptr, 1, QStringLiteral("AdjTest") };
    MIL_ID image = 0;
    engineimages::MemoSink sink;

    void SetUp() override { image = mil.AllocImageBuffer(800, 800); }
    void TearDown() override { mil.FreeBuf(image); }

    // Hands over the raw pixel pointer with a fixed size, so the matrix has to be 800 x 800,
    // 8-bit, single-channel and without gaps between rows.
    void put(const cv::Mat& m) { ImageLibrary::instance().put(image, 0, 0, 800, 800, m.data); }

    // Every step's edge mapped back into the image, as the engine maps it.
    std::vector<TDoublePoint> edgePoints(const TStdSegment& line)
    {
        TAdjacentImg adj(line, &mil, image, line.ProjHeight, line.ProjWidth, line.ProjStep, &sink);
        std::vector<TDoublePoint> points;
        if (!adj.Prepare())
            return points;
        // Next returning false ends the walk: there is no further window along the line.
        for (int i = 0; adj.Next(i, line.FilterFreq); ++i) {
            const double r = adj.DetectByType(line.EdgePosition, false);
            // A step without an edge is left out, which is why the caller checks the number of
            // points as well as their distances.
            if (r == 0)
                continue;
            // Still in buffer coordinates, where the line runs level: x comes from the step and y
            // from the index in the profile.
            TDoublePoint p { adj.StepX(i), adj.ProfileY(r) };
            const TDoublePoint c = adj.BufferCentre();
            // The turn is about the buffer's centre and has to come before the shift to the
            // region's centre; the other way round the shift itself would be rotated.
            RotatePointDeg(c, p, adj.Line().Angle());
            const TDoublePoint g = adj.RegionCentre();
            points.push_back({ p.X + g.X - c.X, p.Y + g.Y - c.Y });
        }
        return points;
    }
};

// A line of 200 pixels along the edge, 3 pixels off it, with the given detector.
TStdSegment LineAlong(const EdgeLine& e, int type, int searchType)
{
    // The offset runs along (-sin, cos), the side where EdgeLine counts distance as positive. At
    // angle 0 an edge through (400.37, 399.71) gives a line from (300.37, 402.71) to (500.37,
    // 402.71), so a finder that merely returned its own line would be 3 pixels off.
    const double a = e.AngleDeg * kDegToRad;
    const TDoublePoint mid { e.At.X - 3 * std::sin(a), e.At.Y + 3 * std::cos(a) };
    TStdSegment line({ mid.X - 100 * std::cos(a), mid.Y - 100 * std::sin(a) },
        { mid.X + 100 * std::cos(a), mid.Y + 100 * std::sin(a) });
    line.EdgeDetectType = type;
    line.EdgeSearchType = searchType;
    line.ProjHeight = 40;
    line.FittingLevelLow = 20;
    line.FittingLevelHigh = 80;
    line.EdgeDetectLevel = 50;
    line.SlopeRegion = 15;
    return line;
}

} // namespace

TEST_F(AdjacentImgTest, SubPixelEdgesComeBackWithinATenthOfAPixelForEveryDetectorAngleAndPolarity)
{
    struct Case {
        Feature feature;
        int type;
        int searchType;
        double low, high;
        // The slope cases keep this default; the ridge and trench rows override it with 21.
        int minCount = 3;
    };
    // Types 0, 1 and 3 find the slope of a step; type 2 the rising flank
    // before the maximum of a ridge or the falling flank before a trench's minimum.
    const Case cases[] = {
        { Feature::Step, 0, 1, 40, 200 },
        { Feature::Step, 0, -1, 200, 40 },
        { Feature::Step, 0, 0, 200, 40 },
        { Feature::Step, 1, 1, 40, 200 },
        { Feature::Step, 1, -1, 200, 40 },
        { Feature::Step, 3, 1, 40, 200 },
        { Feature::Step, 3, -1, 200, 40 },
        { Feature::Ridge, 2, 1, 60, 200, 21 },
        { Feature::Trench, 2, -1, 40, 180, 21 },
    };
    for (const double angle : { 0.0, 17.3, 45.0, 90.0, 131.0, 200.5, 300.0 })
        for (const Case& c : cases) {
            // The fractional position keeps the edge off the pixel grid: at angle 0 it lies at row
            // 399.71, so rounding to whole rows would miss by 0.29 and fail the 0.1 limit.
            const EdgeLine e { { 400.37, 399.71 }, angle };
            put(engineimages::MakeImage(e, c.feature, c.low, c.high, 2.0));
            TStdSegment line = LineAlong(e, c.type, c.searchType);
            line.PeakRecognizeCount = c.minCount;
            const std::vector<TDoublePoint> points = edgePoints(line);
            SCOPED_TRACE(testing::Message() << "angle " << angle << " type " << c.type << " search " << c.searchType
                                            << " feature " << static_cast<int>(c.feature));
            // Without a minimum count an empty result would pass, since worst would stay 0.
            ASSERT_GE(points.size(), 50u);
            double worst = 0;
            for (const TDoublePoint& p : points)
                worst = std::max(worst, std::fabs(e.Distance(p.X, p.Y)));
            EXPECT_LT(worst, 0.1);
        }
}

namespace adjacentimgedges
{

// A picture whose grey level depends on the row only: v(d) with d = y - 400.
cv::Mat Rows(const std::function<double(double)>& v)
{
    // Row 400 is d = 0, so the band of Across covers d from -29 to 29. Values are rounded and
    // clamped to 0 ... 255.
    cv::Mat img(800, 800, CV_8U);
    for (int y = 0; y < 800; ++y)
        img.row(y).setTo(cv::saturate_cast<uint8_t>(v(y - 400.0)));
    return img;
}

// A horizontal line of 100 pixels along row 400; its band spans rows 371 to 429.
TStdSegment Across(int type = 0, int searchType = 1)
{
    TStdSegment line({ 350, 400 }, { 450, 400 });
    line.EdgeDetectType = type;
    line.EdgeSearchType = searchType;
    line.ProjHeight = 40;
    return line;
}

} // namespace adjacentimgedges

// Each row of the table is independent in its picture but shares the image and the sink with the
// others, so a check that changes the sink's settings has to put them back.
TEST_F(AdjacentImgTest, EdgeCasesOfTheFinderHoldAsATable)
{
    using adjacentimgedges::Across;
    using adjacentimgedges::Rows;
    // The finder at step 0 of a line, prepared and projected.
    const auto finder = [&](const TStdSegment& line) {
        // Returned by pointer so that a check can go on using the prepared finder. The
        // expectations are non-fatal because a fatal one cannot be used in a function that returns
        // a value.
        auto adj = std::make_unique<TAdjacentImg>(line, &mil, image, line.ProjHeight, line.ProjWidth, line.ProjStep, &sink);
        EXPECT_TRUE(adj->Prepare());
        EXPECT_TRUE(adj->Next(0, line.FilterFreq));
        return adj;
    };
    // Counts the windows along a line by calling Next until it refuses.
    const auto steps = [&](const TStdSegment& line) {
        TAdjacentImg adj(line, &mil, image, line.ProjHeight, line.ProjWidth, line.ProjStep, &sink);
        EXPECT_TRUE(adj.Prepare());
        int i = 0;
        while (adj.Next(i, line.FilterFreq))
            ++i;
        return i;
    };
    // A blurred rise of the given number of grey levels centred on row 400 + at; step(d, -10, 20)
    // adds 20 levels around row 390.
    const auto step = [](double d, double at, double rise) { return rise * engineimages::Step(d - at, 1.5); };

    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[] = {
        { "a band reaching outside the image cannot be prepared, with a message only when asked",
            [&] {
                for (const bool show : { true, false }) {
                    // Cleared for each setting, so the texts compared below belong to this pass
                    // alone.
                    testenv::dialogs().clear();
                    // The first line starts too near the left border. The second has a band of 29
                    // rows to either side, 761 to 819, which passes the last row, 799.
                    for (const TStdSegment& line : { TStdSegment({ 2, 400 }, { 102, 400 }), TStdSegment({ 300, 790 }, { 400, 790 }) }) {
                        TStdSegment l = line;
                        l.ProjHeight = 40;
                        TAdjacentImg adj(l, &mil, image, l.ProjHeight, l.ProjWidth, l.ProjStep, &sink);
                        adj.ShowMessages = show;
                        EXPECT_FALSE(adj.Prepare());
                    }
                    const QStringList expected = show ? QStringList { "Error ---->CheckRect", "Error ---->CheckRect" } : QStringList {};
                    EXPECT_EQ(testenv::dialogs().texts(), expected);
                }
                // The same failure seen through the engine: a null result together with error code
                // 1.
                TLineCalc engine;
                engine.ShowDiagnostics = false;
                TStdSegment outside({ 2, 400 }, { 102, 400 });
                outside.ProjHeight = 40;
                EXPECT_EQ(engine.MeasureEdgeLine(outside), nullptr);
                EXPECT_EQ(engine.ErrorCode, 1);
            } },
        { "length 100, width 10, step 3: steps 0 to 30 have windows, step 31 none",
            [&] {
                put(Rows([](double) { return 100; }));
                TStdSegment line = Across();
                line.ProjWidth = 10;
                line.ProjStep = 3;
                // The count agrees with 101 columns, both ends included: step 30 covers 3 * 30 +
                // 10 = 100 of them, while step 31 would need 103.
                EXPECT_EQ(steps(line), 31);
            } },
        { "a projection width or step of 0 counts as 1",
            [&] {
                put(Rows([](double) { return 100; }));
                TStdSegment zero = Across(), one = Across();
                zero.ProjWidth = zero.ProjStep = 0;
                one.ProjWidth = one.ProjStep = 1;
                // Width 1 and step 1 give one window for each of the 101 columns from 350 to 450.
                EXPECT_EQ(steps(zero), 101);
                EXPECT_EQ(steps(zero), steps(one));
                // StepX is pure geometry here, so neither finder is prepared.
                TAdjacentImg a(zero, &mil, image, 40, 0, 0), b(one, &mil, image, 40, 1, 1);
                EXPECT_EQ(a.StepX(7), b.StepX(7));
            } },
        { "a flat profile under a noise level finds nothing with every detector and says so only when asked",
            [&] {
                put(Rows([](double) { return 100; }));
                // The result has to be 0 either way; the flag decides only whether each of the
                // four detectors leaves a line in the memo.
                for (const bool print : { true, false }) {
                    sink.errorPrint = print;
                    sink.memo.clear();
                    for (int type = 0; type <= 3; ++type) {
                        TStdSegment line = Across(type);
                        line.ProfileNoizeLevel = 1;
                        EXPECT_EQ(finder(line)->DetectByType(0, false), 0) << type;
                    }
                    EXPECT_EQ(sink.memo.size(), print ? 4 : 0);
                    for (const QString& text : sink.memo)
                        EXPECT_TRUE(text.startsWith("(*!*) No Signal ")) << text.toStdString();
                }
                // The sink outlives this check, so the flag goes back to its initial value.
                sink.errorPrint = true;
            } },
        { "a threshold of 0.05 is automatic and passes the strong edge only; 0.1 is explicit and passes the weak one first",
            [&] {
                // Grey levels run 40, 60, 180: a weak rise at row 390 and a strong one at row 410.
                put(Rows([&](double d) { return 40 + step(d, -10, 20) + step(d, 10, 120); }));
                TStdSegment line = Across();
                line.EdgeThreshold = 0.05;
                const double automatic = finder(line)->DetectByType(0, false);
                line.EdgeThreshold = 0.1;
                const double explicitLevel = finder(line)->DetectByType(0, false);
                // The edges lie 20 rows apart, the weak one first along the profile.
                EXPECT_NEAR(automatic - explicitLevel, 20, 0.2);
                // Index 29 is the middle of a band starting at row 371, and the weak edge at row
                // 390 belongs near index 19. This rules out both results having slipped by the
                // same amount.
                EXPECT_LT(explicitLevel, 29);
            } },
        { "EdgePosition 1 with a single run beyond the threshold finds no edge",
            [&] {
                // One rise gives one run, which position 0 takes; position 1 asks for another and
                // gets 0.
                put(Rows([&](double d) { return 40 + step(d, 0, 150); }));
                auto adj = finder(Across());
                EXPECT_GT(adj->DetectByType(0, false), 0);
                EXPECT_EQ(adj->DetectByType(1, false), 0);
            } },
        { "a run reaching the last index counts however short; the same run closing earlier does not",
            [&] {
                // The cubic climbs from 30 at row 371 to 230 at row 429 and gets steeper all the
                // way, so its run is still open at the last index.
                put(Rows([](double d) { return 30 + 200 * std::pow(std::clamp((d + 29) / 58, 0.0, 1.0), 3); }));
                auto adj = finder(Across());
                const auto peak = [&](bool fit) { return adj->DetectPeakEdge(0, 1, 0, fit, 3, 1000, 40, 1, 0); };
                EXPECT_EQ(peak(false), adj->Range().Last);
                // The parabola peaks at row 400, so its rise ends in mid-profile. Of the two calls
                // below, which differ only in 1000 against 3, the first finds nothing and the
                // second finds the edge.
                put(Rows([](double d) { return 230 - 200 * std::pow(d / 29, 2); }));
                auto hill = finder(Across());
                EXPECT_EQ(hill->DetectPeakEdge(0, 1, 0, false, 3, 1000, 40, 1, 0), 0);
                EXPECT_GT(hill->DetectPeakEdge(0, 1, 0, false, 3, 3, 40, 1, 0), 0);
            } },
        { "a parabola whose vertex lies outside its fit window gives no edge",
            [&] {
                // The derivative of a cubic rise grows to the end of the range,
                // so the fit window there curves away from its vertex.
                put(Rows([](double d) { return 30 + 200 * std::pow(std::clamp((d + 29) / 58, 0.0, 1.0), 3); }));
                auto adj = finder(Across());
                EXPECT_EQ(adj->DetectPeakEdge(0, 1, 0, true, 7, 1000, 40, 1, 0), 0);
                // The same call without the fit returns the last index, which shows that the 0
                // above comes from the fit and not from a missing run.
                EXPECT_EQ(adj->DetectPeakEdge(0, 1, 0, false, 7, 1000, 40, 1, 0), adj->Range().Last);
            } },
        { "a slope walk that runs out of its window: type 2 gives no edge, type 1 takes the sample beyond",
            [&] {
                const EdgeLine e { { 400.37, 399.71 }, 0.0 };
                put(engineimages::MakeImage(e, Feature::Ridge, 60, 200, 2.0));
                TStdSegment ridge = LineAlong(e, 2, 1);
                ridge.PeakRecognizeCount = 21;
                EXPECT_GT(finder(ridge)->DetectByType(0, false), 0);
                // LineAlong set the lower level to 20, with which the edge was found just above.
                // At 0 the walk down the flank does not meet its level inside the window.
                ridge.FittingLevelLow = 0;
                EXPECT_EQ(finder(ridge)->DetectByType(0, false), 0);
                put(engineimages::MakeImage(e, Feature::Step, 40, 200, 2.0));
                TStdSegment slope = LineAlong(e, 1, 1);
                slope.FittingLevelLow = 0;
                EXPECT_GT(finder(slope)->DetectByType(0, false), 0);
            } },
        { "after Reverse a found index p comes back as n - 1 - p",
            [&] {
                // The rise is centred at row 404.3, away from the middle row, so an index that was
                // not mapped back would differ clearly from the right one.
                put(Rows([&](double d) { return 40 + step(d, 4.3, 150); }));
                TStdSegment line = Across(0, 1);
                auto adj = finder(line);
                const double rising = adj->DetectByType(0, false);
                ASSERT_GT(rising, 0);
                adj->Reverse();
                // The step has to be projected again after Reverse before anything is detected in
                // it.
                ASSERT_TRUE(adj->Next(0, line.FilterFreq));
                // Turned end to end the rise falls at n - 1 - p; mapped back it is p again.
                line.EdgeSearchType = -1;
                adj->UseSettings(line.Settings());
                EXPECT_TRUE(adj->Reversed());
                EXPECT_NEAR(adj->DetectByType(0, false), rising, 1e-6);
                // The raw profile stays turned even though the detector maps its result back. With
                // 59 samples, for example, index 33 of the unturned profile is index 25 here.
                EXPECT_EQ(adj->RawProfile()[adj->ProfileLength() - 1 - RoundHalfAway(rising)],
                    finder(Across())->RawProfile()[RoundHalfAway(rising)]);
            } },
    };
    for (const Case& c : cases) {
        // Names the row in any failure message. A fatal assertion leaves only its own check
        // function, so the remaining rows still run.
        SCOPED_TRACE(c.what);
        c.check();
    }
}
