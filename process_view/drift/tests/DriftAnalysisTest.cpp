/*
 * Checks the drift image analysis on small pictures made in memory: which dark blobs count as a
 * mark, how thresholds are searched and chosen, and where the centre of the mark comes out. The
 * helpers draw binary squares or a grey picture with a spot at a known offset, so the expected
 * results follow from the drawing. AnalyseBlobs works in place and leaves an accepted hole filled
 * with kMark, which the later steps and the marked() count rely on. The centroid test runs the
 * whole chain: histogram, threshold range, middle, adaptive threshold, binary image, blobs,
 * centre.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "process_view/drift/DriftAnalysis.h"

namespace driftanalysistest
{

using namespace driftanalysis;

// A binary square drawn from text rows: '#' bright, '.' dark.
BinImage binFrom(const std::vector<std::string>& rows)
{
    // Rows lie kBinStride apart however small the square is, and everything outside the drawn rows
    // stays zero.
    BinImage b {};
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            b[y * kBinStride + x] = rows[y][x] == '#' ? 255 : 0;
    return b;
}

// A bright field of the given side with dark discs (centre x, y, radius).
BinImage fieldWithHoles(int side, const std::vector<cv::Vec3i>& holes)
{
    BinImage b {};
    // The matrix is a view on b's own memory, so the drawing below lands in the returned image.
    // The stride argument has to match the layout the analysis reads.
    cv::Mat m(side, side, CV_8U, b.data(), kBinStride);
    m.setTo(255);
    for (const cv::Vec3i& h : holes)
        cv::circle(m, { h[0], h[1] }, h[2], cv::Scalar(0), cv::FILLED);
    return b;
}

// A bright grey picture with a dark blurred spot whose centre lies at
// (dx, dy) pixels from the centre of the side x side picture.
cv::Mat spotPicture(int side, double dx, double dy, int spotGrey = 40)
{
    // Drawn eight times larger and averaged down, so the spot can sit at fractions of a pixel. An
    // offset of -7.5 in a side of 100 gives (49.5 - 7.5 + 0.5) x 8 = 340, a whole number, so the
    // cast to int loses nothing. The spot's radius is 5 pixels of the small picture.
    const int scale = 8;
    cv::Mat big(side * scale, side * scale, CV_8U, cv::Scalar(200));
    const double c = (side - 1) / 2.0;
    cv::circle(big,
        cv::Point(static_cast<int>((c + dx + 0.5) * scale), static_cast<int>((c + dy + 0.5) * scale)), 5 * scale,
        cv::Scalar(spotGrey), cv::FILLED, cv::LINE_AA);
    cv::Mat small;
    cv::resize(big, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    return small;
}

int marked(const BinImage& b)
{
    return static_cast<int>(std::count(b.begin(), b.end(), kMark));
}

// One picture with the verdict expected for it. A refused picture must also come back without a
// single marked pixel.
struct BlobCase {
    const char* name;
    BinImage image;
    int side;
    bool filter;
    bool accepted;
    int markPixels; // -1: not checked
};

TEST(DriftAnalysisBlobs, AcceptsExactlyOneHoleInsideOneRegion)
{
    // By shape this is one hole in one region, but the bright part has just 32 pixels, so it must
    // be refused for its size.
    const std::vector<std::string> ring = {
        "........",
        ".######.",
        ".##..##.",
        ".##..##.",
        ".######.",
        ".######.",
        ".######.",
        "........",
    };
    const std::vector<BlobCase> cases = {
        { "one hole", fieldWithHoles(40, { { 20, 20, 5 } }), 40, false, true, -1 },
        { "one hole under the filter", fieldWithHoles(40, { { 20, 20, 5 } }), 40, true, true, -1 },
        { "two holes", fieldWithHoles(40, { { 12, 12, 4 }, { 28, 28, 4 } }), 40, false, false, 0 },
        { "hole touching the border", fieldWithHoles(40, { { 2, 20, 5 } }), 40, false, false, 0 },
        { "no hole", fieldWithHoles(40, {}), 40, false, false, 0 },
        { "small ring is a speck", binFrom(ring), 8, false, false, 0 },
    };
    for (const BlobCase& c : cases) {
        // The analysis overwrites its input, so it gets a copy and the case stays as drawn.
        BinImage b = c.image;
        EXPECT_EQ(AnalyseBlobs(b, c.side, c.filter), c.accepted) << c.name;
        if (c.markPixels >= 0) {
            EXPECT_EQ(marked(b), c.markPixels) << c.name;
        }
        if (c.accepted) {
            // The accepted cases have a hole of radius 5, about 78.5 pixels in area. An accepted
            // case with another radius would need its own area here.
            EXPECT_NEAR(marked(b), 3.14159 * 25, 20) << c.name;
        }
    }
}

TEST(DriftAnalysisBlobs, RemovesSpecksBeforeCountingAndFillsOnlyTheHole)
{
    BinImage b = fieldWithHoles(60, { { 30, 30, 6 } });
    cv::Mat m(60, 60, CV_8U, b.data(), kBinStride);
    // A bright speck inside the hole and a separate bright island in a dark
    // band: the speck merges with the hole, the island is its own region.
    m.at<uint8_t>(30, 30) = 255;
    EXPECT_TRUE(AnalyseBlobs(b, 60, false));
    // This pixel was made bright above. It must end up as part of the mark, which shows that the
    // speck neither splits the hole nor stays behind in it.
    EXPECT_EQ(b[30 * kBinStride + 30], kMark);
    EXPECT_EQ(b[5 * kBinStride + 5], kBright);
    // The corner was drawn as bright as the pixel at (5, 5), yet comes back dark: the analysis
    // clears the picture there.
    EXPECT_EQ(b[0], kDark);
}

TEST(DriftAnalysisThreshold, RangeSearchFindsBothEndsWhereverTheRangeLies)
{
    struct RangeCase {
        int low;
        int high;
    };
    for (const RangeCase c : { RangeCase { 40, 90 }, RangeCase { 12, 33 }, RangeCase { 1, 7 }, RangeCase { 200, 254 },
             RangeCase { 28, 31 }, RangeCase { 3, 250 } }) {
        // Keeps the thresholds the search tries. The set is sorted, so its first and last entries
        // show that the search stayed within 1 to 254.
        std::set<int> asked;
        const ThresholdRange r = FindThresholdRange([&](int t) {
            asked.insert(t);
            return t >= c.low && t <= c.high;
        });
        EXPECT_TRUE(r.found) << c.low << ".." << c.high;
        EXPECT_EQ(r.low, c.low);
        EXPECT_EQ(r.high, c.high);
        EXPECT_GE(*asked.begin(), 1);
        EXPECT_LE(*asked.rbegin(), 254);
    }
    const ThresholdRange none = FindThresholdRange([](int) { return false; });
    EXPECT_FALSE(none.found);
}

TEST(DriftAnalysisThreshold, MidThresholdAndAdaptiveThreshold)
{
    // The third argument is a percentage of the way from low to high: 40 + 30% of 50 = 55. Halfway
    // from 40 to 41 is 40.5, which is cut to 40.
    EXPECT_EQ(MidThreshold(40, 90, 30.0), 55);
    EXPECT_EQ(MidThreshold(40, 41, 50.0), 40);
    // Size 10: target = round(100 x ratio).
    struct AdaptiveCase {
        const char* name;
        std::vector<std::pair<int, int>> bins; // level, count
        double ratio;
        int expected;
    };
    // Level 60 brings the first case to 20 pixels, past its target of 15. In the second, 10 pixels
    // at level 50 only equal the target, and level 60 jumps to 25, more than twice 10, so the
    // answer is 59. In the fourth, the total of 100 equals the target without passing it, which
    // gives 0.
    const std::vector<AdaptiveCase> cases = {
        { "first level past the target", { { 50, 10 }, { 60, 10 } }, 0.15, 60 },
        { "overshoot twice goes one lower", { { 50, 10 }, { 60, 15 } }, 0.10, 59 },
        { "first bin three times the target", { { 0, 40 } }, 0.10, 0 },
        { "nothing past the target", { { 10, 5 } }, 1.0, 0 },
        { "clamped to 244", { { 250, 20 } }, 0.15, 244 },
    };
    for (const AdaptiveCase& c : cases) {
        Histogram h {};
        Histogram a {};
        for (const auto& [level, count] : c.bins)
            h[static_cast<size_t>(level)] = count;
        // Puts the remaining pixels into level 255, so that each histogram adds up to the 100
        // pixels of a 10 x 10 window.
        h[255] += 100 - std::accumulate(h.begin(), h.end() - 1, 0) - h[255];
        Accumulate(h, a);
        EXPECT_EQ(AdaptiveThreshold(a, 10, c.ratio), c.expected) << c.name;
    }
}

TEST(DriftAnalysisThreshold, SpotRetriesAlternateAroundTheFirstThresholdAndStayPositive)
{
    const auto walk = [](int t0) {
        std::vector<int> tried { t0 };
        int t = t0;
        int d = 0;
        for (int k = 1; k <= 6; ++k) {
            t = NextSpotThreshold(t, k, d);
            tried.push_back(t);
        }
        return tried;
    };
    // Step by step the moves are +2, -4, +6, -8, +10 and -12, which land 2, 4 and 6 to either side
    // of 50. The same walk from 1 would go below zero, hence the check that follows.
    EXPECT_EQ(walk(50), (std::vector<int> { 50, 52, 48, 54, 46, 56, 44 }));
    for (int t : walk(1))
        EXPECT_GE(t, 1);
}

TEST(DriftAnalysisCentroid, DarknessWeightedCentreOfTheSpotWithinAFifthOfAPixel)
{
    for (const cv::Point2d off : { cv::Point2d(0, 0), cv::Point2d(3, -2), cv::Point2d(-7.5, 4.25) }) {
        const int side = 100;
        const int size = 80;
        const int margin = (side - size) / 2;
        const cv::Mat grey = spotPicture(side, off.x, off.y);
        Histogram h {};
        // Counts just the 80 x 80 window inside the margin of 10, so that shares of the histogram
        // refer to the same pixels as the binary image.
        for (int y = margin; y < margin + size; ++y)
            for (int x = margin; x < margin + size; ++x)
                ++h[grey.at<uint8_t>(y, x)];
        Histogram a {};
        Accumulate(h, a);
        const cv::Mat window = grey(cv::Rect(margin, margin, size, size));
        const ThresholdRange r = FindThresholdRange([&](int t) {
            BinImage b;
            Binarize(window, t, b);
            return AnalyseBlobs(b, size, false);
        });
        ASSERT_TRUE(r.found);
        const int mid = MidThreshold(r.low, r.high, 30.0);
        // The share of window pixels up to the middle threshold. AdaptiveThreshold turns it back
        // into a level, and CalcCentroid compares the mark's size with it.
        const double ratio = a[static_cast<size_t>(mid)] / double(size * size);
        const int t = AdaptiveThreshold(a, size, ratio);
        BinImage b;
        Binarize(window, t, b);
        ASSERT_TRUE(AnalyseBlobs(b, size, false));
        // Gets the full grey picture plus the margin, as b covers only the window. The centre
        // comes back relative to the middle of the picture, in the same terms as off.
        const Centroid c = CalcCentroid(b, grey, margin, t, size, ratio, true);
        ASSERT_TRUE(c.ok);
        EXPECT_NEAR(c.x, off.x, 0.2);
        EXPECT_NEAR(c.y, off.y, 0.2);
    }
}

TEST(DriftAnalysisCentroid, CountCheckRefusesAMarkFarFromTheReferenceShare)
{
    BinImage b = fieldWithHoles(40, { { 20, 20, 5 } });
    ASSERT_TRUE(AnalyseBlobs(b, 40, false));
    // Evenly dark and below the threshold of 50, so the refusals below come from the pixel count
    // and not from the grey values.
    const cv::Mat grey(100, 100, CV_8U, cv::Scalar(10));
    const int n = marked(b);
    // n / 1600 is the mark's exact share of the 40 x 40 window. A reference share 20 times larger
    // or three times smaller is refused, unless the last argument turns the count check off. An
    // empty image has no centre and fails even then.
    EXPECT_TRUE(CalcCentroid(b, grey, 0, 50, 40, n / 1600.0, true).ok);
    EXPECT_FALSE(CalcCentroid(b, grey, 0, 50, 40, n / 1600.0 * 20, true).ok);
    EXPECT_FALSE(CalcCentroid(b, grey, 0, 50, 40, n / 1600.0 / 3, true).ok);
    EXPECT_TRUE(CalcCentroid(b, grey, 0, 50, 40, n / 1600.0 / 3, false).ok);
    BinImage empty {};
    EXPECT_FALSE(CalcCentroid(empty, grey, 0, 50, 40, 0.1, false).ok);
}

} // namespace driftanalysistest
