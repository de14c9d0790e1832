#include <cmath>

#include <gtest/gtest.h>

#include "measure/engine/AdjacentImg.h"
#include "measure/engine/MeasureSink.h"
#include "measure/engine/tests/EngineImages.h"
#include "platform/imaging/ImageLibrary.h"
#include "screens/MilManage.h"

namespace
{

using engineimages::EdgeLine;
using engineimages::Feature;


class AdjacentImgTest : public ::testing::Test
{
protected:
    TMilManage mil { nullptr, 1, QStringLiteral("AdjTest") };
    MIL_ID image = 0;
    engineimages::MemoSink sink;

    void SetUp() override { image = mil.AllocImageBuffer(800, 800); }
    void TearDown() override { mil.FreeBuf(image); }

    void put(const cv::Mat& m) { ImageLibrary::instance().put(image, 0, 0, 800, 800, m.data); }

    // Every step's edge mapped back into the image, as the engine maps it.
    std::vector<TDoublePoint> edgePoints(const TStdSegment& line)
    {
        TAdjacentImg adj(line, &mil, image, line.ProjHeight, line.ProjWidth, line.ProjStep, &sink);
        std::vector<TDoublePoint> points;
        if (!adj.Prepare())
            return points;
        for (int i = 0; adj.Next(i, line.FilterFreq); ++i) {
            const double r = adj.DetectByType(line.EdgePosition, false);
            if (r == 0)
                continue;
            TDoublePoint p { adj.StepX(i), adj.ProfileY(r) };
            const TDoublePoint c = adj.BufferCentre();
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
            const EdgeLine e { { 400.37, 399.71 }, angle };
            put(engineimages::MakeImage(e, c.feature, c.low, c.high, 2.0));
            TStdSegment line = LineAlong(e, c.type, c.searchType);
            line.PeakRecognizeCount = c.minCount;
            const std::vector<TDoublePoint> points = edgePoints(line);
            SCOPED_TRACE(testing::Message() << "angle " << angle << " type " << c.type << " search " << c.searchType
                                            << " feature " << static_cast<int>(c.feature));
            ASSERT_GE(points.size(), 50u);
            double worst = 0;
            for (const TDoublePoint& p : points)
                worst = std::max(worst, std::fabs(e.Distance(p.X, p.Y)));
            EXPECT_LT(worst, 0.1);
        }
}
