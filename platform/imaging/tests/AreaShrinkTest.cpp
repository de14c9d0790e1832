#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/imaging/AreaShrink.h"

// The shrink stands in for the library's area resize (the store's thumbnails
// were made by it): every pixel must come out the same, halves included.
TEST(AreaShrink, GivesTheLibrarysAreaResizePixelForPixel)
{
    struct Case {
        cv::Size from, to;
    };
    const Case cases[] = {
        { { 1000, 1000 }, { 200, 200 } }, // the store's thumbnail: five each way
        { { 600, 400 }, { 200, 200 } }, // three across, two down
        { { 800, 800 }, { 200, 200 } }, // four: sums whose quarter ends in a half
        { { 400, 400 }, { 200, 200 } }, // two each way: the library's own rounding
        { { 1024, 768 }, { 200, 200 } }, // no whole factor
        { { 200, 200 }, { 200, 200 } }, // the same size
        { { 10, 2570 }, { 10, 10 } }, // 257 down: the deepest column sum held in 16 bits
        { { 10, 2580 }, { 10, 10 } }, // 258 down
    };
    cv::RNG rng(7);
    for (const Case& c : cases) {
        for (const bool flatHalves : { false, true }) {
            cv::Mat src(c.from, CV_8U);
            rng.fill(src, cv::RNG::UNIFORM, 0, 256);
            if (flatHalves) // blocks of 0 and 1 make averages of exactly .5
                src.forEach<uint8_t>([](uint8_t& p, const int* at) { p = static_cast<uint8_t>((at[0] + at[1]) % 2); });
            cv::Mat expected(c.to, CV_8U);
            cv::resize(src, expected, c.to, 0, 0, cv::INTER_AREA);
            cv::Mat got(c.to, CV_8U, cv::Scalar(99));
            imaging::ShrinkByArea(src, got);
            EXPECT_EQ(cv::countNonZero(got != expected), 0)
                << c.from.width << "x" << c.from.height << " to " << c.to.width << "x" << c.to.height
                << (flatHalves ? " (halves)" : "");
        }
    }
}
