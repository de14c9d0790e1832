/*
 * Checks the measuring engine from end to end on pictures of known size: lines are added, a
 * command finds their edges, and the distances, angles, widths and error codes are compared with
 * the drawn geometry. Commands name lines by index, so the order of the AddLine calls matters in
 * every test that uses them. The engine owns the image the pictures are written to and reports its
 * texts to the sink. The last test replaces the drawn shapes with a rendered specimen at three
 * fields of view.
 */
#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "measure/engine/AdjacentImg.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureSink.h"
#include "measure/engine/tests/EngineImages.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

namespace
{

using engineimages::Step;

// The rectangle measures 200.5 by 300.4 pixels. The sides fall between pixel centres, so
// whole-pixel results would not do.
constexpr double kLeft = 300.3, kRight = 500.8, kTop = 250.2, kBottom = 550.6;
// The trench is 19.7 pixels wide and its centre line is at x = 400.25.
constexpr double kTrenchFrom = 390.4, kTrenchTo = 410.1;


// The function is evaluated at whole pixel coordinates, and its value is rounded and clamped to 0
// ... 255.
cv::Mat Picture(const std::function<double(double, double)>& value)
{
    cv::Mat img(800, 800, CV_8U);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(value(x, y));
    return img;
}

// A bright rectangle on a dark ground.
cv::Mat Rectangle()
{
    return Picture([](double x, double y) {
        // The product of the four steps is near 1 only inside all four sides, so the grey level
        // goes from 40 outside to 200 inside.
        return 40 + 160 * Step(x - kLeft, 1.5) * Step(kRight - x, 1.5) * Step(y - kTop, 1.5) * Step(kBottom - y, 1.5);
    });
}

// A dark vertical trench in a bright ground.
cv::Mat Trench()
{
    // The difference of two steps is near 1 between the sides only: the ground is 200, the trench
    // 50.
    return Picture([](double x, double) { return 200 - 150 * (Step(x - kTrenchFrom, 1.5) - Step(x - kTrenchTo, 1.5)); });
}

TStdSegment Line(double x1, double y1, double x2, double y2, int searchType = 0)
{
    TStdSegment line({ x1, y1 }, { x2, y2 });
    line.EdgeDetectType = 0;
    line.EdgeSearchType = searchType;
    line.ProjHeight = 40;
    return line;
}

// Sets up a fresh engine for each test, with its sink connected before any command runs.
class LineCalcTest : public ::testing::Test
{
protected:
    TLineCalc engine;
    engineimages::MemoSink sink;

    void SetUp() override { engine.Sink = &sink; }
    void show(const cv::Mat& m) { ImageLibrary::instance().put(engine.ImageId, 0, 0, 800, 800, m.data); }
    // Lines 0 and 1 along the left and right sides, 2 and 3 along the top and bottom.
    void rectangleLines()
    {
        engine.AddLine(Line(kLeft + 3, 320, kLeft + 3, 480));
        engine.AddLine(Line(kRight - 3, 320, kRight - 3, 480));
        engine.AddLine(Line(360, kTop + 3, 440, kTop + 3));
        engine.AddLine(Line(360, kBottom - 3, 440, kBottom - 3));
    }
};

} // namespace

TEST_F(LineCalcTest, ProceduresOnARectangleOfKnownSizeComeOutWithinATenthOfAPixel)
{
    show(Rectangle());
    rectangleLines();
    engine.SetPixelSize(0.01);
    // Results are scaled by the pixel size, so a tenth of a pixel is 0.001 here.
    const double tol = 0.1 * 0.01;
    struct DistanceCase {
        const char* name;
        std::function<bool(TDistanceResult&)> run;
        double want, wantX, wantY;
    };
    // Two indices together stand for the point where those lines cross. D(P-P) therefore goes from
    // the top left corner, 0 with 2, to the bottom right one, 1 with 3, about 3.612; D(P-L) goes
    // from the top left corner to the right side.
    const DistanceCase cases[] = {
        { "D(L-L) mode 1", [&](TDistanceResult& r) { return engine.MeasureLineToLine(r, 0, 1, 1); }, 2.005, 2.005, 0 },
        { "D(L-L) mode 0", [&](TDistanceResult& r) { return engine.MeasureLineToLine(r, 0, 1, 0); }, 2.005, 2.005, 0 },
        { "D(L-L) top to bottom", [&](TDistanceResult& r) { return engine.MeasureLineToLine(r, 2, 3, 1); }, 3.004, 0,
            3.004 },
        { "D(P-P)", [&](TDistanceResult& r) { return engine.MeasurePointToPoint(r, 0, 2, 1, 3); },
            std::hypot(2.005, 3.004), 2.005, 3.004 },
        { "D(P-L)", [&](TDistanceResult& r) { return engine.MeasurePointToLine(r, 0, 2, 1); }, 2.005, 2.005, 0 },
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDistanceResult r;
        ASSERT_TRUE(c.run(r));
        EXPECT_NEAR(r.Distance, c.want, tol);
        EXPECT_NEAR(r.X, c.wantX, tol);
        EXPECT_NEAR(r.Y, c.wantY, tol);
    }
    double angle = 0;
    ASSERT_TRUE(engine.MeasureAngle(angle, 0, 2));
    EXPECT_NEAR(angle, 90.0, 0.05);
    ASSERT_TRUE(engine.MeasureAngle(angle, 0, 1));
    EXPECT_NEAR(angle, 180.0, 0.05) << "equal directions give 180";
    TCrossPointRecord cross;
    ASSERT_TRUE(engine.MeasureCrossPoint(cross, 0, 2));
    // The crossing point is in image pixels, not scaled by the pixel size as the distances are.
    EXPECT_NEAR(cross.X, kLeft, 0.1);
    EXPECT_NEAR(cross.Y, kTop, 0.1);
    // Five distances, two angles and one crossing point make 8. The count has to be taken before
    // the gain measurement below.
    EXPECT_EQ(engine.Results->Count(), 8);
    ASSERT_NE(engine.GetFoundLines(), nullptr);
    EXPECT_NEAR(engine.GetFoundLines()->Items(1)->MidPoint().X, kRight, 0.1);

    // Gains and offsets apply per axis: a gain of 1.05 in x.
    engine.GainX = 1.05;
    TDistanceResult r;
    ASSERT_TRUE(engine.MeasureLineToLine(r, 0, 1, 1));
    // 2.005 * 1.05 = 2.10525.
    EXPECT_NEAR(r.X, 2.005 * 1.05, tol);
}

TEST_F(LineCalcTest, WidthAndCentreLineOfATrench)
{
    show(Trench());
    TStdSegment across = Line(400, 300, 400, 500);
    // The sides lie 9.6 and 10.1 pixels from the line at x = 400, and one band has to take in
    // both.
    across.ProjHeight = 60;
    engine.AddLine(across);
    TStdSegment down = across, up = across;
    down.EdgeSearchType = -1;
    up.EdgeSearchType = 1;
    up.DownToUpWidth = 30;
    engine.AddLine(down);
    engine.AddLine(up);
    TEdgePairRecord width;
    ASSERT_TRUE(engine.MeasureLineWidth(width, 0));
    EXPECT_NEAR(width.Width, kTrenchTo - kTrenchFrom, 0.2);
    EXPECT_NEAR(width.CentreX, (kTrenchFrom + kTrenchTo) / 2, 0.2);
    // Angle 0 belongs to a vertical edge here.
    EXPECT_NEAR(width.Angle1, 0.0, 0.1);
    EXPECT_NEAR(width.Length1, 200.0, 0.5);

    TEdgePairRecord centre;
    ASSERT_TRUE(engine.MeasureDownUpLine(centre, 1, 2));
    EXPECT_NEAR(centre.CentreX, (kTrenchFrom + kTrenchTo) / 2, 0.2);
    EXPECT_NEAR(centre.Angle1, 0.0, 0.1);
    // Too narrow a pair width pairs nothing.
    engine.Lines->Items(2)->DownToUpWidth = 10;
    EXPECT_FALSE(engine.MeasureDownUpLine(centre, 1, 2));
}

TEST_F(LineCalcTest, ErrorCodesOneTwoAndThree)
{
    show(Rectangle());
    rectangleLines();
    TDistanceResult r;
    // A line whose band leaves the image: error 1, and the next line is not tried.
    engine.AddLine(Line(5, 100, 5, 200));
    EXPECT_FALSE(engine.MeasureLineToLine(r, 4, 0, 1));
    EXPECT_EQ(engine.ErrorCode, 1);
    EXPECT_EQ(engine.Results->Current->EdgeLines.size(), 0u);

    // Two steps are enough for a line, one is not; an unknown detector finds nothing.
    engine.ErrorCode = 0;
    EXPECT_NE(engine.MeasureEdgeLine(Line(kLeft + 3, 400, kLeft + 3, 414)), nullptr);
    EXPECT_EQ(engine.ErrorCode, 0);
    // The line of length 14 above has two steps, this one of length 11 just one.
    EXPECT_EQ(engine.MeasureEdgeLine(Line(kLeft + 3, 400, kLeft + 3, 411)), nullptr);
    EXPECT_EQ(engine.ErrorCode, 2);
    engine.ErrorCode = 0;
    TStdSegment unknown = Line(kLeft + 3, 320, kLeft + 3, 480);
    unknown.EdgeDetectType = 4;
    EXPECT_EQ(engine.MeasureEdgeLine(unknown), nullptr);
    EXPECT_EQ(engine.ErrorCode, 2);

    // Tilt from the vertical: 0.3 degrees is accepted, 0.29 sets error 3 and still gives numbers.
    engine.TiltFromVertical = true;
    engine.TiltOnY = true;
    engine.SetTiltAngle(-0.3);
    EXPECT_TRUE(engine.MeasureLineToLine(r, 0, 1, 1));
    // The code was still 2 from the unknown detector, so the accepted measurement has cleared it.
    EXPECT_EQ(engine.ErrorCode, 0);
    engine.SetTiltAngle(0.29);
    EXPECT_FALSE(engine.MeasureLineToLine(r, 0, 1, 1));
    EXPECT_EQ(engine.ErrorCode, 3);
    // The result is filled in although the call returned false, so a caller has to go by the
    // return value and not by the numbers.
    EXPECT_TRUE(std::isfinite(r.Distance));
    EXPECT_NEAR(r.X, 200.5, 0.1);
}

TEST_F(LineCalcTest, AnEdgePairLosingMoreThanHalfItsPointsIsRejected)
{
    // A horizontal line of five steps, each three columns wide, over a dark
    // band whose rows jog per step.
    TStdSegment line = Line(392.5, 400, 407.5, 400);
    // Length 15 with width 3 and step 3 gives five windows that do not overlap, so each one sees a
    // single jog.
    line.ProjWidth = 3;
    line.ProjStep = 3;
    line.ProjHeight = 30;
    line.RejectDistance = 2;
    // Used for its geometry only and never prepared. The line is level, so a plain shift in x
    // turns a step's buffer position into an image column.
    const TAdjacentImg probe(line, engine.Mil.get(), engine.ImageId, 30, 3, 3);
    const double shift = probe.RegionCentre().X - probe.BufferCentre().X;
    struct Case {
        std::array<double, 5> jog;
        bool rejected;
    };
    // A jog of 6 rows is well beyond the reject distance of 2. Three jogged steps of five are 60
    // per cent and lose the pair; two are 40 per cent and keep it.
    const Case cases[] = { { { 0, 0, 6, -6, 6 }, true }, { { 0, 0, 0, 6, -6 }, false } };
    for (const Case& c : cases) {
        show(Picture([&](double x, double y) {
            // Step 0 begins 1.5 columns left of its centre. Rounding down gives columns before it
            // a negative k, where a plain cast would put the nearest ones into step 0.
            const int k = static_cast<int>(std::floor((x - (probe.StepX(0) + shift - 1.5)) / 3.0));
            const double jog = k >= 0 && k < 5 ? c.jog[static_cast<size_t>(k)] : 0.0;
            return 200 - 150 * (Step(y - (392 + jog), 1.0) - Step(y - (404 + jog), 1.0));
        }));
        // Drops the previous case's text, which would otherwise be found again.
        sink.memo.clear();
        const auto pair = engine.MeasureEdgePair(line);
        EXPECT_EQ(pair == nullptr, c.rejected);
        EXPECT_EQ(sink.memo.contains(QStringLiteral("(*!*)Above 50% Rejected")), c.rejected);
    }
}

TEST_F(LineCalcTest, TheStandardLengthCommandsWriteTheirDistancesToTheGuide)
{
    show(Rectangle());
    rectangleLines();
    ASSERT_TRUE(engine.MeasureAll());
    // The memo is not cleared afterwards, so the text of MeasureCrossAll lands at index 3. No
    // pixel size is set, so the lengths are in pixels; the diagonal is about 361.17.
    ASSERT_EQ(sink.memo.size(), 3);
    EXPECT_NEAR(sink.memo[0].toDouble(), 200.5, 0.1);
    EXPECT_TRUE(sink.memo[1].startsWith(QStringLiteral("XL=")));
    EXPECT_TRUE(sink.memo[2].startsWith(QStringLiteral("YL=")));
    ASSERT_TRUE(engine.MeasureCrossAll());
    EXPECT_NEAR(sink.memo[3].toDouble(), std::hypot(200.5, 300.4), 0.1);
}

TEST_F(LineCalcTest, AFeatureOfTheSimulatedSpecimenMeasuresItsTrueWidthAtThreeFields)
{
    const auto model = std::make_shared<specimen::SpecimenModel>();
    specimen::SpecimenRenderer renderer(model);
    const specimen::DieFeature& feature = specimen::SpecimenModel::Feature("CrossV");
    // The view is centred on the feature, so both sides stay around the middle of the picture at
    // each field.
    const cv::Point2d mid(feature.rect.x + feature.rect.width / 2, feature.rect.y + feature.rect.height / 2);
    for (const double fov : { 12.5, 25.0, 50.0 }) {
        SCOPED_TRACE(fov);
        specimen::SpecimenView view;
        view.fieldOfViewUm = fov;
        view.stageX = mid.x;
        view.stageY = mid.y;
        const cv::Size size(800, 800);
        show(renderer.Render(view, size, 7));
        const specimen::ViewGeometry g(view, size);
        // Half the length of a line: at most 35 per cent of the feature's height, which keeps the
        // ends clear of its corners, and at most 150 pixels.
        const double span = std::min(feature.rect.height * 0.35, 150 * g.pixelUm);
        // Clears the previous field's pair, so that indices 0 and 1 mean the two sides just added.
        engine.ClearLines();
        for (const double x : { feature.rect.x, feature.rect.x + feature.rect.width }) {
            const cv::Point2d a = g.ToPixel({ x, mid.y + span }), b = g.ToPixel({ x, mid.y - span });
            engine.AddLine(Line(a.x, a.y, b.x, b.y));
        }
        // With the view's own pixel size the distance comes out in the specimen's unit and can be
        // compared with the true width, to within one pixel.
        engine.SetPixelSize(g.pixelUm);
        TDistanceResult r;
        ASSERT_TRUE(engine.MeasureLineToLine(r, 0, 1, 1));
        EXPECT_NEAR(r.Distance, feature.rect.width, g.pixelUm);
    }
}
