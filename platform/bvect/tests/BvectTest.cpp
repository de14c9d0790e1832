/*
 * Checks how condition text and grey pictures become vector strokes. Most tests run a small matrix
 * through convert(), which reads the produced bytes back as strokes; gridPoints() then undoes
 * placement and dot interval, so results compare as columns and rows. The raster tests compare
 * with orders written out by hand or worked out by a plain loop. The surface tests check general
 * rules of the rings first and then the exact order against surfaceOrder(), a separate working of
 * the same order. The limit test also goes through files in the test directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/bvect/Bvect.h"
#include "platform/testing/TestEnv.h"

namespace bvect_test
{

using bvect::Conditions;

std::vector<bvect::Stroke> convert(const cv::Mat& grey, const Conditions& c)
{
    QByteArray data;
    QString error;
    // A failed conversion is recorded but does not stop the test, so the strokes are still read
    // from whatever the call left in data.
    EXPECT_TRUE(bvect::Convert(grey, c, data, error)) << error.toStdString();
    return bvect::ReadStrokes(data);
}

// Grid points (column, row) of the strokes, in order.
std::vector<QPoint> gridPoints(const std::vector<bvect::Stroke>& strokes, const Conditions& c)
{
    std::vector<QPoint> out;
    // Y is subtracted the other way round because DAC Y falls as the picture row grows. With a
    // placement of (-300, 200) and an interval of 16, the point (-268, 184) is column 2, row 1.
    for (const bvect::Stroke& s : strokes)
        for (const QPoint& p : s.Points)
            out.emplace_back((p.x() - c.PlacementX) / c.DotInterval, (c.PlacementY - p.y()) / c.DotInterval);
    return out;
}

cv::Mat rect(int width, int height, int value = 255)
{
    // cv::Mat takes rows before columns, while callers here give the width first.
    return cv::Mat(height, width, CV_8U, cv::Scalar(value));
}

Conditions plain()
{
    Conditions c;
    // This only takes the blanked flag off the strokes. They still split at long jumps, which the
    // long-line test below relies on while using these conditions.
    c.BlankBit = false;
    return c;
}

} // namespace bvect_test

using namespace bvect_test;

TEST(BvectConditions, TheWrittenDefaultsReadBackAndFaultsAreNamed)
{
    const QString text = QStringLiteral(
        "SCALE = 16;\r\nDOT_INTERVAL = 8;\r\nPLACEMENT_X = -100;\r\nPLACEMENT_Y = 200;\r\nAREA_JUMP_MODE = ON;\r\n"
        "SURFACE_SCAN_MODE = ON;\r\nSURFACE_SCAN_DIRECTION = ANTICLOCKWISE;\r\nSURFACE_START = INSIDE;\r\n"
        "PRIMARY_SCAN_DIRECTION = -Y;\r\nSECONDARY_SCAN_DIRECTION = +X;\r\nSERPENTINE_MODE = OFF;\r\n"
        "INTERLACE_NUMBER = 4;\r\nINTERLACE_DIRECTION = SAME;\r\nDENSITY_THRESHOLD = 0.25;\r\n"
        "MAX_FILE_SIZE = 512K;\r\nVECTOR_FIELD_SIZE = 4096;\r\nBLANK_BIT_MODE = OFF;\r\n"
        "BLANKING_ENABLE_DISTANCE = 5;\r\nBEAM_TIME = 2500;\r\nB_WAIT = 20;\r\nS_WAIT = 1;\r\nPROCESS_BIT = ON;\r\n");
    Conditions c;
    QString error;
    ASSERT_TRUE(bvect::ParseConditions(text, c, error)) << error.toStdString();
    EXPECT_EQ(c.Scale, 16);
    EXPECT_EQ(c.DotInterval, 8);
    EXPECT_EQ(c.PlacementX, -100);
    EXPECT_TRUE(c.AreaJump && c.SurfaceScan && c.Anticlockwise && !c.StartOutside && !c.Serpentine);
    EXPECT_EQ(c.Primary, bvect::Direction::MinusY);
    EXPECT_EQ(c.Secondary, bvect::Direction::PlusX);
    EXPECT_EQ(c.InterlaceNumber, 4);
    EXPECT_FALSE(c.InterlaceOpposite);
    EXPECT_DOUBLE_EQ(c.DensityThreshold, 0.25);
    // The K suffix counts 1024, so 512K reads as 524288.
    EXPECT_EQ(c.MaxFileSize, 512 * 1024);
    EXPECT_EQ(c.VectorFieldSize, 4096);
    EXPECT_EQ(c.BeamTime, 2500u);
    EXPECT_EQ(c.BWait, 20);

    // Each faulty text comes with a word its error message must contain. Both directions in the
    // axis case are valid on their own and clash only as a pair along X, so the message names the
    // axis; a line without an equals sign has no key to name and is reported by its number.
    struct Bad {
        const char* text;
        const char* named;
    };
    for (const Bad& b : { Bad { "SCALE = 0;", "SCALE" }, Bad { "SCALE = x;", "SCALE" },
             Bad { "COLOUR = RED;", "COLOUR" }, Bad { "INTERLACE_NUMBER = 65;", "INTERLACE_NUMBER" },
             Bad { "PRIMARY_SCAN_DIRECTION = +X;\nSECONDARY_SCAN_DIRECTION = -X;", "axis" },
             Bad { "DENSITY_THRESHOLD = 1.5;", "DENSITY_THRESHOLD" }, Bad { "MAX_FILE_SIZE = 8Q;", "MAX_FILE_SIZE" },
             Bad { "SCALE 64;", "line 1" } }) {
        EXPECT_FALSE(bvect::ParseConditions(QString::fromLatin1(b.text), c, error)) << b.text;
        EXPECT_TRUE(error.contains(QLatin1String(b.named))) << error.toStdString();
    }
}

TEST(BvectRaster, ASerpentineRectangleIsOneStrokeTheScanControlTimesAsOne)
{
    Conditions c;
    c.Scale = 64;
    c.DotInterval = 64;
    // 1000 ns a point is 80 clocks of 12.5 ns, so the pass time expected at the end is 400069
    // clocks, or 5.0008625 ms.
    c.BeamTime = 1000;
    c.Serpentine = true;
    QByteArray data;
    QString error;
    ASSERT_TRUE(bvect::Convert(rect(100, 50), c, data, error));
    const std::vector<bvect::Stroke> strokes = bvect::ReadStrokes(data);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].Points.size(), 5000u);
    EXPECT_EQ(strokes[0].DwellNs, 1000u);
    EXPECT_EQ(strokes[0].Flags & bvect::kStrokeBlanked, bvect::kStrokeBlanked);
    const std::vector<QPoint> g = gridPoints(strokes, c);
    EXPECT_EQ(g[0], QPoint(0, 0));
    EXPECT_EQ(g[99], QPoint(99, 0));
    EXPECT_EQ(g[100], QPoint(99, 1)) << "the second line runs back";
    // Row 49 is odd and so runs right to left, which ends the stroke at column 0.
    EXPECT_EQ(g[4999], QPoint(0, 49));
    // The default placement puts the first pixel in the top left corner of the signed 16-bit
    // range: lowest X, highest Y.
    EXPECT_EQ(strokes[0].Points[0], QPoint(-32768, 32767));
    // One stroke: its 54 + 8 clocks, the blanked move (5 clocks with no
    // waits) and 80 clocks a point at 1 us, plus the frame's 2 clocks.
    EXPECT_DOUBLE_EQ(TAxScanForm::VectorPassMs(
                         reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), 0, 0, 0),
        (2.0 + 54.0 + 5.0 + 80.0 * 5000.0 + 8.0) * 12.5 / 1.0e6);
}

TEST(BvectRaster, DirectionsInterlaceAndOppositePassesGiveTheirOrders)
{
    Conditions c = plain();
    c.Serpentine = false;
    c.InterlaceNumber = 2;
    struct Case {
        bool opposite;
        bvect::Direction primary;
        bvect::Direction secondary;
        std::vector<QPoint> expected;
    };
    using D = bvect::Direction;
    const std::vector<Case> cases {
        { false, D::PlusX, D::MinusY,
            { { 0, 0 }, { 1, 0 }, { 0, 2 }, { 1, 2 }, { 0, 1 }, { 1, 1 }, { 0, 3 }, { 1, 3 } } },
        { true, D::PlusX, D::MinusY,
            { { 0, 0 }, { 1, 0 }, { 0, 2 }, { 1, 2 }, { 0, 3 }, { 1, 3 }, { 0, 1 }, { 1, 1 } } },
        { false, D::MinusX, D::PlusY,
            { { 1, 3 }, { 0, 3 }, { 1, 1 }, { 0, 1 }, { 1, 2 }, { 0, 2 }, { 1, 0 }, { 0, 0 } } },
        { false, D::MinusY, D::PlusX,
            { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 } } },
    };
    for (const Case& k : cases) {
        c.InterlaceOpposite = k.opposite;
        c.Primary = k.primary;
        c.Secondary = k.secondary;
        // Along Y the picture is one column wide, hence a single line that the interlace cannot
        // reorder; the case shows only that -Y runs down the rows.
        const cv::Mat picture = k.primary == D::MinusY ? rect(1, 4) : rect(2, 4);
        EXPECT_EQ(gridPoints(convert(picture, c), c), k.expected) << k.opposite << int(k.primary);
    }
}

TEST(BvectRaster, AJumpBeyondTheBlankingDistanceOpensABlankedStroke)
{
    // Two 3-pixel squares 12 pixels apart on one row.
    cv::Mat picture = rect(18, 3, 0);
    picture(cv::Rect(0, 0, 3, 3)).setTo(255);
    picture(cv::Rect(15, 0, 3, 3)).setTo(255);
    struct Case {
        int distance;
        bool blankBit;
        size_t strokes;
    };
    // The step from column 2 to column 15 is 13, so a distance of 12 splits there and 13 does not.
    // Three rows hold one such step each, which makes four strokes. The last case shows that the
    // blanked flag follows BlankBit.
    for (const Case& k : { Case { 12, true, 4 }, Case { 13, true, 1 }, Case { 20, false, 1 } }) {
        Conditions c;
        c.BlankingDistance = k.distance;
        c.BlankBit = k.blankBit;
        // Rows that alternate meet at their ends. If each ran left to right, the return from
        // column 17 to column 0 would exceed 12 and 13 as well and add strokes.
        c.Serpentine = true;
        const std::vector<bvect::Stroke> s = convert(picture, c);
        EXPECT_EQ(s.size(), k.strokes) << k.distance;
        for (const bvect::Stroke& stroke : s)
            EXPECT_EQ((stroke.Flags & bvect::kStrokeBlanked) != 0, k.blankBit);
    }
}

TEST(BvectRaster, LongLinesWithGapsGiveEveryPointInItsPlaceAndStroke)
{
    // Lines long enough to hold runs of neighbours and gaps beyond the
    // blanking distance, at DAC positions either side of the centre.
    cv::Mat picture(23, 61, CV_8U, cv::Scalar(0));
    // The fixed seed gives the same picture on every run. Every third row is about 95 percent lit,
    // for long runs; the others are about 70 percent lit, for many short gaps.
    cv::RNG rng(7);
    for (int j = 0; j < picture.rows; ++j)
        for (int i = 0; i < picture.cols; ++i)
            picture.at<uint8_t>(j, i) = rng.uniform(0, 100) < (j % 3 == 0 ? 95 : 70) ? 255 : 0;
    // Clears columns 10 to 39 of rows 5 and 6. Along X that is a gap far beyond the distance of 3;
    // along Y the step from row 4 to row 7 is exactly 3 and does not split by itself.
    picture(cv::Rect(10, 5, 30, 2)).setTo(0);
    using D = bvect::Direction;
    for (const bool serpentine : { false, true }) {
        for (const D primary : { D::PlusX, D::MinusX, D::PlusY, D::MinusY }) {
            Conditions c = plain();
            c.Scale = 16;
            c.DotInterval = 16;
            // Columns 0 to 60 land on X -300 to 660 and rows 0 to 22 on Y 200 to -152, so both
            // axes cross zero.
            c.PlacementX = -300;
            c.PlacementY = 200;
            c.BlankingDistance = 3;
            c.Serpentine = serpentine;
            c.Primary = primary;
            // The secondary direction has to lie across the primary one, and these choices make
            // the line number equal to the row or column counted from the top left.
            c.Secondary = primary == D::PlusX || primary == D::MinusX ? D::MinusY : D::PlusX;
            // Lines top to bottom (along X) or left to right (along Y).
            const bool alongX = primary == D::PlusX || primary == D::MinusX;
            // -Y counts as forward because DAC Y falls while the row number rises.
            bool forward = primary == D::PlusX || primary == D::MinusY;
            std::vector<std::vector<QPoint>> expected;
            QPoint last;
            const int lines = alongX ? picture.rows : picture.cols;
            const int length = alongX ? picture.cols : picture.rows;
            for (int line = 0; line < lines; ++line) {
                bool any = false;
                for (int n = 0; n < length; ++n) {
                    const int k = forward ? n : length - 1 - n;
                    const int i = alongX ? k : line;
                    const int j = alongX ? line : k;
                    if (picture.at<uint8_t>(j, i) == 0)
                        continue;
                    any = true;
                    // The larger of the column and row steps decides, and a step of exactly 3
                    // stays in the stroke. The last point carries over from line to line, so the
                    // move to a new line can split too. The test for empty comes first because
                    // there is no last point yet.
                    if (expected.empty() || std::max(std::abs(i - last.x()), std::abs(j - last.y())) > 3)
                        expected.emplace_back();
                    expected.back().emplace_back(static_cast<int16_t>(c.PlacementX + i * 16),
                        static_cast<int16_t>(c.PlacementY - j * 16));
                    last = QPoint(i, j);
                }
                // Only a line that gave a point turns the direction round; an empty line leaves it
                // for the next one.
                if (any && serpentine)
                    forward = !forward;
            }
            const std::vector<bvect::Stroke> strokes = convert(picture, c);
            // The counts must agree before the loop below uses the stroke number as an index into
            // expected.
            ASSERT_EQ(strokes.size(), expected.size()) << serpentine << int(primary);
            for (size_t s = 0; s < strokes.size(); ++s)
                EXPECT_EQ(strokes[s].Points, expected[s]) << serpentine << int(primary) << " stroke " << s;
        }
    }
}

TEST(BvectRaster, DensityAndDotIntervalChooseThePoints)
{
    cv::Mat picture = rect(2, 1, 0);
    // 200 of 255 is a density of about 0.78 and 100 of 255 about 0.39, so a threshold of 0.5 keeps
    // the first pixel only and 0.3 keeps both.
    picture.at<uint8_t>(0, 0) = 200;
    picture.at<uint8_t>(0, 1) = 100;
    Conditions c = plain();
    c.DensityThreshold = 0.5;
    EXPECT_EQ(gridPoints(convert(picture, c), c), std::vector<QPoint>({ { 0, 0 } }));
    c.DensityThreshold = 0.3;
    EXPECT_EQ(gridPoints(convert(picture, c), c).size(), 2u);
    // Two points a pixel each way at half the pixel's DAC size.
    c.DotInterval = 32;
    c.DensityThreshold = 0.5;
    // The grid now counts half pixels: the bright pixel gives a 2 x 2 block and the dim one
    // nothing. The second line runs back because serpentine is on by default.
    EXPECT_EQ(gridPoints(convert(picture, c), c), std::vector<QPoint>({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }));
}

TEST(BvectLimits, OversizeFilesFieldOverrunsAndEmptyPatternsAreRefused)
{
    QByteArray data;
    QString error;
    Conditions c;
    // At this scale 1500 pixels span 24000 DAC units, which fits the 16-bit range, so the size
    // limit is what refuses the first pattern.
    c.Scale = c.DotInterval = 16;
    // 1500 x 1500 points take 9 MB.
    EXPECT_FALSE(bvect::Convert(rect(1500, 1500), c, data, error));
    EXPECT_TRUE(error.contains(QLatin1String("MAX_FILE_SIZE")));
    EXPECT_TRUE(data.isEmpty());
    // The last of 100 points would fall at 32000 + 99 * 16 = 33584, beyond 32767, while the file
    // itself would be small.
    c.PlacementX = 32000;
    EXPECT_FALSE(bvect::Convert(rect(100, 1), c, data, error));
    EXPECT_TRUE(error.contains(QLatin1String("field")));
    // An all-black picture gives no points. Fresh conditions keep the placement set above from
    // being the cause of the refusal.
    EXPECT_FALSE(bvect::Convert(rect(20, 1, 0), Conditions(), data, error));

    // Through files: the old vector file stays when the new one cannot be made.
    const QString dir = testenv::root();
    QImage big(1500, 1500, QImage::Format_Grayscale8);
    big.fill(255);
    ASSERT_TRUE(big.save(dir + QStringLiteral("/big.bmp")));
    QFile cond(dir + QStringLiteral("/c.txt"));
    ASSERT_TRUE(cond.open(QIODevice::WriteOnly));
    cond.write("SCALE = 16;\r\nDOT_INTERVAL = 16;\r\n");
    cond.close();
    QFile old(dir + QStringLiteral("/big.vec"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_FALSE(bvect::ConvertFiles(
        dir + QStringLiteral("/big.bmp"), dir + QStringLiteral("/c.txt"), dir + QStringLiteral("/big.vec"), error));
    // Three bytes are the length of the text written above, so the earlier file has been neither
    // truncated nor replaced.
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/big.vec")).size(), 3);
    EXPECT_FALSE(bvect::ConvertFiles(
        dir + QStringLiteral("/big.bmp"), dir + QStringLiteral("/c.txt"), dir + QStringLiteral("/new.vec"), error));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/new.vec")));
    // The trailing star also matches names that extend the vector file's name, as a temporary file
    // beside it might.
    EXPECT_EQ(QDir(dir).entryList({ QStringLiteral("*.vec*") }), QStringList { QStringLiteral("big.vec") })
        << "no temporary file left";
}

namespace bvect_test
{
// An annulus and an L beside it: two regions, one with a hole.
cv::Mat surfaceShape()
{
    cv::Mat m = rect(60, 30, 0);
    // The disc covers columns 1 to 27 and the L starts at column 34, so the column alone tells the
    // regions apart in the tests.
    cv::circle(m, { 14, 14 }, 13, cv::Scalar(255), cv::FILLED);
    cv::circle(m, { 14, 14 }, 4, cv::Scalar(0), cv::FILLED);
    m(cv::Rect(34, 2, 8, 26)).setTo(255);
    m(cv::Rect(34, 20, 24, 8)).setTo(255);
    return m;
}

// Chessboard distance of a pixel to the outside of the shape.
int ringOf(const cv::Mat& shape, QPoint p)
{
    cv::Mat padded;
    // The black border gives pixels on the picture's edge an outside to be measured from. It
    // shifts positions by one, hence the + 1 when the distance is read.
    cv::copyMakeBorder(shape, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat dist;
    cv::distanceTransform(padded, dist, cv::DIST_C, 3, CV_32F);
    return static_cast<int>(dist.at<float>(p.y() + 1, p.x() + 1) + 0.5f);
}
} // namespace bvect_test

TEST(BvectSurface, RingsCoverTheShapeOnceAndNeverLeaveIt)
{
    const cv::Mat shape = surfaceShape();
    for (const bool outside : { true, false }) {
        for (const bool jump : { true, false }) {
            for (const bool anticlockwise : { false, true }) {
                Conditions c = plain();
                c.SurfaceScan = true;
                c.StartOutside = outside;
                c.AreaJump = jump;
                c.Anticlockwise = anticlockwise;
                const std::vector<QPoint> g = gridPoints(convert(shape, c), c);
                std::set<std::pair<int, int>> seen;
                for (const QPoint& p : g) {
                    // This has to stop the test, since the pixel lookup below would read outside
                    // the matrix.
                    ASSERT_TRUE(p.x() >= 0 && p.y() >= 0 && p.x() < shape.cols && p.y() < shape.rows);
                    EXPECT_EQ(shape.at<uint8_t>(p.y(), p.x()), 255) << "outside the shape at " << p.x() << "," << p.y();
                    EXPECT_TRUE(seen.insert({ p.x(), p.y() }).second) << "twice at " << p.x() << "," << p.y();
                }
                // With every point on a lit pixel and none repeated, an equal count proves that no
                // lit pixel was missed.
                EXPECT_EQ(static_cast<int>(g.size()), cv::countNonZero(shape));
                // The first ring is the edge from the outside, the deepest from the inside.
                EXPECT_EQ(ringOf(shape, g.front()) == 1, outside);
                EXPECT_EQ(ringOf(shape, g.back()) == 1, !outside);
                // From the top-left pixel a clockwise ring sets off to the right,
                // an anticlockwise one down its left side.
                if (outside) {
                    EXPECT_EQ(g[0], QPoint(14, 1));
                    EXPECT_EQ(g[1].x() > g[0].x(), !anticlockwise) << jump << anticlockwise;
                }
                if (jump) {
                    // The annulus (left) is done before the L begins.
                    const auto firstL = std::find_if(g.begin(), g.end(), [](const QPoint& p) { return p.x() >= 34; });
                    EXPECT_TRUE(std::all_of(firstL, g.end(), [](const QPoint& p) { return p.x() >= 34; }));
                }
            }
        }
    }
}

namespace bvect_test
{
// The surface order worked out the plain way, every traced ring kept whole:
// rings by their number from the asked side (within each region when
// regions jump), then by their first pixel top down; each ring walked from
// its first pixel in the asked turn; pixels no ring passed on their own; no
// pixel twice.
std::vector<QPoint> surfaceOrder(const cv::Mat& shape, const Conditions& c)
{
    cv::Mat mask;
    cv::threshold(shape, mask, 127, 255, cv::THRESH_BINARY);
    cv::Mat padded;
    cv::copyMakeBorder(mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat dist;
    cv::distanceTransform(padded, dist, cv::DIST_C, 3, CV_32F);
    cv::Mat region;
    // Regions join across corners and are numbered from 1, with 0 for the background.
    cv::connectedComponents(padded, region, 8, CV_32S);
    double top = 0;
    cv::minMaxLoc(dist, nullptr, &top);
    const int deepest = static_cast<int>(top);
    const auto levelAt = [&](cv::Point q) { return static_cast<int>(dist.at<float>(q)); };
    const auto keyOf = [&](cv::Point q) {
        const int64_t ring = c.StartOutside ? levelAt(q) : deepest - levelAt(q);
        // The region is scaled by more than the largest ring number, so regions cannot interleave.
        // With a deepest ring of 4, region 1 ring 4 gives 9 and region 2 ring 1 gives 11. Without
        // area jumps the region counts as 0 and only the ring matters.
        return (c.AreaJump ? region.at<int>(q) : 0) * (int64_t(deepest) + 1) + ring;
    };
    std::vector<std::vector<cv::Point>> paths;
    // Distances of neighbouring pixels differ by at most 1, so rings of one parity do not touch
    // rings of another level. Traced together, adjacent rings would merge into one solid shape and
    // only its borders would be found.
    for (const int parity : { 1, 0 }) {
        cv::Mat rings(padded.size(), CV_8U, cv::Scalar(0));
        for (int y = 0; y < padded.rows; ++y)
            for (int x = 0; x < padded.cols; ++x)
                if (levelAt({ x, y }) > 0 && levelAt({ x, y }) % 2 == parity)
                    rings.at<uint8_t>(y, x) = 255;
        std::vector<std::vector<cv::Point>> traced;
        cv::findContours(rings, traced, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        for (std::vector<cv::Point>& ring : traced) {
            // Twice the signed area of the ring. Rows grow downwards, so a positive sum means
            // clockwise as seen: (0,0), (1,0), (1,1), (0,1) gives 2.
            int64_t area = 0;
            for (size_t k = 0; k < ring.size(); ++k) {
                const cv::Point a = ring[k];
                const cv::Point b = ring[(k + 1) % ring.size()];
                area += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
            }
            // The reversal leaves the first pixel in place, because the sort goes by it. A ring
            // with no area, such as a single pixel or a thin line, has no turn and stays as
            // traced.
            if ((area > 0 && c.Anticlockwise) || (area < 0 && !c.Anticlockwise))
                std::reverse(ring.begin() + 1, ring.end());
            paths.push_back(ring);
        }
    }
    std::set<std::pair<int, int>> onRing;
    for (const auto& ring : paths)
        for (const cv::Point& q : ring)
            onRing.insert({ q.x, q.y });
    for (int y = 0; y < padded.rows; ++y)
        for (int x = 0; x < padded.cols; ++x)
            if (levelAt({ x, y }) > 0 && !onRing.count({ x, y }))
                paths.push_back({ cv::Point(x, y) });
    // Paths that begin on one pixel keep their order of tracing: odd
    // rings, even rings, then the pixels on their own.
    std::stable_sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) {
        return std::make_tuple(keyOf(a[0]), a[0].y, a[0].x) < std::make_tuple(keyOf(b[0]), b[0].y, b[0].x);
    });
    std::vector<QPoint> out;
    // A ring can pass a pixel twice, as on a line one pixel thick that is traced there and back.
    // Only the first visit counts, and subtracting one removes the border again.
    std::set<std::pair<int, int>> written;
    for (const auto& path : paths)
        for (const cv::Point& q : path)
            if (written.insert({ q.x, q.y }).second)
                out.emplace_back(q.x - 1, q.y - 1);
    return out;
}
} // namespace bvect_test

TEST(BvectSurface, TheOrderIsTheRingsAsTracedWholeWithEveryPixelOnce)
{
    // Discs with holes, bars, lines one and two pixels thick and single
    // pixels: rings of every shape, some touching themselves, and pixels
    // that no ring passes.
    cv::RNG rng(11);
    for (int picture = 0; picture < 4; ++picture) {
        cv::Mat shape = rect(120, 90, 0);
        for (int k = 0; k < 14; ++k) {
            const cv::Point a(rng.uniform(0, 120), rng.uniform(0, 90));
            switch (k % 4) {
            case 0:
                cv::circle(shape, a, rng.uniform(3, 30), cv::Scalar(255), cv::FILLED);
                cv::circle(shape, a, rng.uniform(0, 4), cv::Scalar(0), cv::FILLED);
                break;
            case 1:
                cv::rectangle(shape, cv::Rect(a.x, a.y, rng.uniform(1, 40), rng.uniform(1, 25)), cv::Scalar(255),
                    cv::FILLED);
                break;
            default:
                // Odd k draws two pixels thick and even k one, so both widths occur in every
                // picture.
                cv::line(shape, a, cv::Point(rng.uniform(0, 120), rng.uniform(0, 90)), cv::Scalar(255), 1 + k % 2);
                break;
            }
        }
        // The exclusive or flips a pixel, which leaves lone dots on black and pinholes in the
        // shapes.
        for (int k = 0; k < 60; ++k)
            shape.at<uint8_t>(rng.uniform(0, 90), rng.uniform(0, 120)) ^= 255;
        // The three bits of mode run through each combination of start side, area jump and turn.
        for (int mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE(testing::Message() << "picture " << picture << " mode " << mode);
            Conditions c = plain();
            c.SurfaceScan = true;
            c.StartOutside = mode & 1;
            c.AreaJump = mode & 2;
            c.Anticlockwise = mode & 4;
            const std::vector<QPoint> want = surfaceOrder(shape, c);
            // Checks the reference order itself for full coverage before the conversion is held
            // against it.
            EXPECT_EQ(static_cast<int>(want.size()), cv::countNonZero(shape));
            EXPECT_EQ(gridPoints(convert(shape, c), c), want);
        }
    }
}
