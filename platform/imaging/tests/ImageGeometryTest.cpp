/*
 * Checks rotation, projection and pattern search of the image library on pictures whose right
 * answers can be worked out by hand. Each test makes its buffers through its own GeometryBuffers,
 * which frees them when the test ends. Projection results and models are not among those buffers,
 * so the tests free them themselves.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "platform/imaging/ImageLibrary.h"

namespace
{

struct GeometryBuffers {
    ImageLibrary& lib = ImageLibrary::instance();
    ImageLibrary::Id system = lib.allocSystem(QStringLiteral("M_SYSTEM_VGA"));
    std::vector<ImageLibrary::Id> ids;
    ImageLibrary::Id make(int w, int h)
    {
        ids.push_back(lib.allocBuffer(system, w, h, ImageLibrary::kType8, 0));
        return ids.back();
    }
    // Runs also when an ASSERT leaves the test early, so the shared library instance does not keep
    // the buffers.
    ~GeometryBuffers()
    {
        for (ImageLibrary::Id id : ids)
            lib.freeBuffer(id);
    }
};

} // namespace

TEST(ImageGeometry, RotationPutsTheSourceCentreOnTheDestinationCentreAndTurnsCounterClockwise)
{
    GeometryBuffers b;
    const ImageLibrary::Id src = b.make(9, 9);
    const ImageLibrary::Id dst = b.make(21, 21);
    // One bright pixel two to the right of the middle of a 9 x 9 picture.
    std::vector<uint8_t> pixels(81, 0);
    pixels[4 * 9 + 6] = 200;
    ASSERT_TRUE(b.lib.put(src, 0, 0, 9, 9, pixels.data()));
    // The bright pixel is 2 right of the middle, so at 0 degrees it lands at 10 + 2 = 12. A
    // quarter turn makes that offset 2 up, and as y runs downwards the pixel lands at (10, 8).
    struct Case {
        double angle;
        int x, y; // where the pixel lands in the 21 x 21 picture
    };
    // Centres from the corners: the source's middle is 4.5, the destination's pixel 10 is 10.5.
    for (const Case c : { Case { 0, 12, 10 }, Case { 90, 10, 8 }, Case { 180, 8, 10 }, Case { -90, 10, 12 } }) {
        SCOPED_TRACE(c.angle);
        ASSERT_TRUE(b.lib.rotate(src, dst, c.angle, 4.5, 4.5, 10.5, 10.5, ImageLibrary::kBilinear));
        const cv::Mat m = b.lib.mat(dst);
        cv::Point at;
        double best = 0;
        cv::minMaxLoc(m, nullptr, &best, nullptr, &at);
        EXPECT_EQ(at, cv::Point(c.x, c.y));
        EXPECT_NEAR(best, 200, 1);
        EXPECT_EQ(m.at<uint8_t>(0, 0), 0) << "outside the source is black";
    }
}

TEST(ImageGeometry, ProjectionsGiveRowAndColumnSumsAsDoubles)
{
    GeometryBuffers b;
    const ImageLibrary::Id img = b.make(4, 3);
    // The last row adds up to 4 × 255 = 1020, more than a byte holds, so sums cut to the pixel
    // type would show.
    const uint8_t pixels[12] = { 1, 2, 3, 4, 10, 20, 30, 40, 255, 255, 255, 255 };
    ASSERT_TRUE(b.lib.put(img, 0, 0, 4, 3, pixels));
    const ImageLibrary::Id rows = b.lib.allocProjectionResult(b.system, 3, 0);
    const ImageLibrary::Id cols = b.lib.allocProjectionResult(b.system, 4, 0);
    // An angle of 90 gives one sum per row (1 + 2 + 3 + 4 = 10), and 0 gives one per column (1 +
    // 10 + 255 = 266).
    ASSERT_TRUE(b.lib.project(img, rows, 90));
    ASSERT_TRUE(b.lib.project(img, cols, 0));
    double r[3] = {}, c[4] = {};
    EXPECT_EQ(b.lib.resultValues(rows, r, 3), 3);
    EXPECT_EQ(b.lib.resultValues(cols, c, 4), 4);
    EXPECT_EQ(std::vector<double>(r, r + 3), (std::vector<double> { 10, 100, 1020 }));
    EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double> { 266, 277, 288, 299 }));
    EXPECT_FALSE(b.lib.project(img, rows, 0)) << "four column sums do not fit three entries";
    double w[2] = {};
    // The window starts at column 1, row 1 and is 2 × 2: 20 + 30 = 50 and 255 + 255 = 510.
    EXPECT_EQ(b.lib.projectWindow(img, 1, 1, 2, 2, 90, w, 2), 2);
    EXPECT_EQ(std::vector<double>(w, w + 2), (std::vector<double> { 50, 510 }));
    EXPECT_EQ(b.lib.projectWindow(img, 3, 1, 2, 2, 90, w, 2), 0) << "the window leaves the buffer";
    b.lib.freeResult(rows);
    b.lib.freeResult(cols);
}

// The model is cut from the picture it is searched in, so it matches fully at its own place. The
// answer is the middle of the model's rectangle, 110 + 10 = 120 and 71 + 10 = 81, and not the
// blob's centre at (120.3, 80.6).
TEST(ImageGeometry, APatternModelIsFoundAtItsCentreToASubPixel)
{
    GeometryBuffers b;
    const ImageLibrary::Id img = b.make(200, 200);
    cv::Mat m = b.lib.mat(img);
    // A smooth blob centred on (120.3, 80.6).
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            m.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(
                20 + 200 * std::exp(-((x - 120.3) * (x - 120.3) + (y - 80.6) * (y - 80.6)) / 50.0));
    // The model: 21 x 21 pixels about (120, 81), then searched as it is.
    const ImageLibrary::Id model = b.lib.allocModel(b.system, img, 110, 71, 21, 21);
    ASSERT_NE(model, 0);
    double x = 0, y = 0, score = 0;
    ASSERT_TRUE(b.lib.findModel(model, img, x, y, score));
    EXPECT_NEAR(x, 120, 0.05);
    EXPECT_NEAR(y, 81, 0.05);
    EXPECT_NEAR(score, 100, 0.01);
    // 190 + 21 = 211 goes beyond the 200 pixels of the buffer.
    EXPECT_EQ(b.lib.allocModel(b.system, img, 190, 190, 21, 21), 0) << "the rectangle leaves the buffer";
    EXPECT_TRUE(b.lib.freeModel(model));
}
