#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/ColumnFft.h"
#include "platform/imaging/Convolution.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/imaging/PatternMatch.h"
#include "platform/testing/TestEnv.h"

namespace
{

std::vector<uint8_t> Ramp(int w, int h)
{
    std::vector<uint8_t> v(static_cast<size_t>(w * h));
    for (int i = 0; i < w * h; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + i / w * 11) % 256);
    return v;
}

} // namespace

TEST(Hconvolv, ConstantKernelGivesTheTruncatedMean)
{
    const int w = 7, h = 6;
    const auto src = Ramp(w, h);
    std::vector<uint8_t> dst(src.size(), 0);
    const std::vector<int32_t> k(9, 2);
    Hconvolv(src.data(), dst.data(), w, h, k.data(), 3);
    for (int r = 1; r < h - 1; ++r)
        for (int c = 1; c < w - 1; ++c) {
            int sum = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    sum += src[static_cast<size_t>((r + dr) * w + c + dc)];
            EXPECT_EQ(dst[static_cast<size_t>(r * w + c)], sum / 9) << r << "," << c;
        }
    EXPECT_EQ(dst[0], 0); // the border is the caller's padding and stays untouched
}

TEST(Hconvolv, OnePixelKernelCopiesAndZeroSumKernelIsClamped)
{
    const int w = 5, h = 5;
    const auto src = Ramp(w, h);
    std::vector<uint8_t> dst(src.size(), 0);
    const int32_t one = 1;
    Hconvolv(src.data(), dst.data(), w, h, &one, 1);
    EXPECT_EQ(dst, src);

    // A flat picture under an edge kernel (sum 0) gives 0; a lone bright
    // pixel gives a clamped 255 and its neighbours a clamped 0.
    std::vector<uint8_t> flat(25, 100), out(25, 7);
    const int32_t lap[9] = { 0, -1, 0, -1, 4, -1, 0, -1, 0 };
    Hconvolv(flat.data(), out.data(), 5, 5, lap, 3);
    EXPECT_EQ(out[12], 0);
    flat[12] = 200;
    Hconvolv(flat.data(), out.data(), 5, 5, lap, 3);
    EXPECT_EQ(out[12], 255);
    EXPECT_EQ(out[11], 0);
}

TEST(ImageLibrary, ChildBuffersSharePixelsWithTheirParent)
{
    auto& lib = ImageLibrary::instance();
    const auto sys = lib.allocSystem("M_SYSTEM_VGA");
    const auto buf = lib.allocBuffer(sys, 8, 6, ImageLibrary::kType8, 0x14);
    ASSERT_NE(buf, 0);
    const auto child = lib.allocChild(buf, 2, 1, 3, 2);
    ASSERT_NE(child, 0);
    const uint8_t data[6] = { 1, 2, 3, 4, 5, 6 };
    ASSERT_TRUE(lib.put(child, 0, 0, 3, 2, data));
    uint8_t row[8] = {};
    ASSERT_TRUE(lib.get(buf, 0, 2, 8, 1, row));
    const uint8_t expected[8] = { 0, 0, 4, 5, 6, 0, 0, 0 };
    EXPECT_TRUE(std::equal(row, row + 8, expected));
    EXPECT_EQ(lib.allocChild(buf, 6, 0, 3, 1), 0); // leaves the parent
    EXPECT_FALSE(lib.put(buf, 7, 0, 2, 1, data));
    EXPECT_TRUE(lib.freeBuffer(child));
    EXPECT_TRUE(lib.freeBuffer(buf));
    EXPECT_FALSE(lib.freeBuffer(buf));
}

TEST(ImageLibrary, ResizeFillsTheDestination)
{
    auto& lib = ImageLibrary::instance();
    const auto src = lib.allocBuffer(0, 4, 4, ImageLibrary::kType8, 0x14);
    const auto dst = lib.allocBuffer(0, 2, 2, ImageLibrary::kType8, 0x14);
    const uint8_t data[16] = { 10, 10, 50, 50, 10, 10, 50, 50, 90, 90, 200, 200, 90, 90, 200, 200 };
    ASSERT_TRUE(lib.put(src, 0, 0, 4, 4, data));
    ASSERT_TRUE(lib.resize(src, dst, -1.0, -1.0, ImageLibrary::kNearest));
    uint8_t out[4] = {};
    ASSERT_TRUE(lib.get(dst, 0, 0, 2, 2, out));
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 90);
    EXPECT_EQ(out[3], 200);
    lib.freeBuffer(src);
    lib.freeBuffer(dst);
}

TEST(ImageLibrary, BitmapExportAndImportKeepPixelsAndPalette)
{
    auto& lib = ImageLibrary::instance();
    QImage img(5, 3, QImage::Format_Indexed8);
    QVector<QRgb> inverted(256);
    for (int i = 0; i < 256; ++i)
        inverted[i] = qRgb(255 - i, 255 - i, 255 - i);
    img.setColorTable(inverted);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            img.setPixel(c, r, static_cast<uint>(r * 50 + c));
    const QString path = QDir(testenv::root()).filePath("pattern.bmp");
    ASSERT_TRUE(img.save(path, "BMP"));

    const auto buf = lib.importFile(path, ImageLibrary::kFormatBmp, 0);
    ASSERT_NE(buf, 0);
    EXPECT_EQ(lib.mat(buf).at<uint8_t>(2, 4), 104);
    lib.mat(buf).at<uint8_t>(0, 0) = 77;
    ASSERT_TRUE(lib.exportFile(path, ImageLibrary::kFormatBmp, buf));
    lib.freeBuffer(buf);

    const QImage back(path);
    ASSERT_EQ(back.format(), QImage::Format_Indexed8);
    EXPECT_EQ(back.pixelIndex(0, 0), 77);
    EXPECT_EQ(back.pixelIndex(4, 2), 104);
    EXPECT_EQ(back.color(0), qRgb(255, 255, 255));
    EXPECT_EQ(lib.importFile(QDir(testenv::root()).filePath("none.bmp"), 4, 0), 0);
}

TEST(ImageLibrary, AnExportThatCannotBeWrittenWholeFailsAndKeepsTheFile)
{
    auto& lib = ImageLibrary::instance();
    const QString path = testenv::writeFile("kept.bmp", "previous picture");
    const auto buf = lib.allocBuffer(0, 64, 64, ImageLibrary::kType8, 0x14);
    ASSERT_NE(buf, 0);
    {
        testenv::FileSizeLimit limit(1024);
        EXPECT_FALSE(lib.exportFile(path, ImageLibrary::kFormatBmp, buf));
    }
    lib.freeBuffer(buf);
    EXPECT_EQ(testenv::readFile(path), "previous picture");
}

TEST(ImageLibrary, GreyOpeningRemovesSpecksAndBinaryErosionShrinksObjects)
{
    auto& lib = ImageLibrary::instance();
    const auto buf = lib.allocBuffer(0, 9, 9, ImageLibrary::kType8, 0x14);
    lib.clear(buf, 0);
    cv::Mat m = lib.mat(buf);
    m.at<uint8_t>(1, 1) = 200; // a speck
    m(cv::Rect(3, 3, 5, 5)).setTo(cv::Scalar(120)); // a block
    ASSERT_TRUE(lib.open(buf, buf, 1, ImageLibrary::kGrayscale));
    EXPECT_EQ(m.at<uint8_t>(1, 1), 0);
    EXPECT_EQ(m.at<uint8_t>(5, 5), 120);
    EXPECT_EQ(m.at<uint8_t>(3, 3), 120); // opening keeps the block's corners

    ASSERT_TRUE(lib.erode(buf, buf, 1, ImageLibrary::kBinary));
    EXPECT_EQ(m.at<uint8_t>(5, 5), 255);
    EXPECT_EQ(m.at<uint8_t>(3, 3), 0);
    EXPECT_EQ(cv::countNonZero(m), 9);
    lib.freeBuffer(buf);
}

// The search finds what the library's normalised correlation finds, with its
// score: a model cut from a noisy copy, in a region that is part of a larger
// picture, a model as large as the region, a region whose transforms are of
// odd sizes, a flat model (every place scores
// 1, the first wins), a region whose flat stretch must score nothing rather
// than a wild value, a dark model of small spread in a bright region, and
// dies of a repeated pattern whose scores lie close.
TEST(PatternSearch, FindsTheLibrarysBestPlaceAndScore)
{
    cv::Mat picture(260, 330, CV_8U);
    cv::randu(picture, 0, 256);
    cv::GaussianBlur(picture, picture, cv::Size(7, 7), 2.0);
    cv::Mat noise(picture.size(), CV_8U);
    cv::randu(noise, 0, 24);
    const cv::Mat noisy = picture + noise;
    cv::Mat flatStretch = picture.clone();
    flatStretch(cv::Rect(0, 0, 150, 120)).setTo(90);
    // The model's mean, which its transform leaves out, is many times
    // its spread: a row of the model whose mean stayed in would outweigh
    // the whole match.
    cv::Mat bright;
    noisy.convertTo(bright, CV_8U, 0.5, 120.0);
    cv::Mat dark;
    noisy(cv::Rect(90, 70, 64, 57)).convertTo(dark, CV_8U, 0.5, 20.0);
    const struct {
        const char* what;
        cv::Mat region;
        cv::Mat model;
    } cases[] = {
        { "noisy copy", noisy, picture(cv::Rect(37, 51, 61, 45)) },
        { "part of a picture", noisy(cv::Rect(20, 30, 200, 150)), picture(cv::Rect(101, 88, 40, 33)) },
        { "model as large as the region", picture(cv::Rect(5, 5, 50, 40)), noisy(cv::Rect(5, 5, 50, 40)) },
        { "odd transform sizes", noisy(cv::Rect(3, 7, 135, 81)), picture(cv::Rect(60, 40, 37, 29)) },
        { "flat model", picture, cv::Mat(20, 30, CV_8U, cv::Scalar(7)) },
        { "flat stretch", flatStretch, picture(cv::Rect(160, 130, 41, 37)) },
        { "dark model of small spread in a bright region", bright, dark },
        // Places 7 wide and 182 high: the best lies in the last columns,
        // which are not a whole lane, and in the last rows, which are not
        // a whole group of them.
        { "best place in the last columns and rows", noisy(cv::Rect(40, 10, 221, 245)),
            picture(cv::Rect(46, 188, 215, 64)) },
        // And where no place matches well, so that the scores of all
        // places lie close: places 7 wide, the last three not a whole lane.
        { "no good match, places 7 wide", noisy(cv::Rect(0, 0, 221, 260)), picture(cv::Rect(100, 150, 215, 64)) },
        { "no good match, places 6 wide", noisy(cv::Rect(50, 0, 220, 255)), picture(cv::Rect(3, 120, 215, 70)) },
    };
    const auto expectLibrarys = [](const cv::Mat& region, const cv::Mat& model) {
        cv::Mat expected;
        cv::matchTemplate(region, model, expected, cv::TM_CCOEFF_NORMED);
        double best = 0.0;
        cv::Point at;
        cv::minMaxLoc(expected, nullptr, &best, nullptr, &at);
        const imaging::TemplateMatch found = imaging::FindTemplate(region, model);
        ASSERT_TRUE(found.Valid);
        EXPECT_NEAR(found.Score, best, 1e-4);
        EXPECT_NEAR(found.X, at.x + (model.cols - 1) / 2.0, 0.5);
        EXPECT_NEAR(found.Y, at.y + (model.rows - 1) / 2.0, 0.5);
    };
    // Twice: the second round searches models seen before.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            expectLibrarys(c.region, c.model);
        }
    // Repeated dies, each under its own noise: the scores of the dies lie
    // close together, and the search keeps to the one the library ranks
    // first.
    cv::Mat die = picture(cv::Rect(10, 10, 60, 50)).clone();
    cv::Mat dies;
    cv::repeat(die, 5, 5, dies);
    cv::Mat dieNoise(dies.size(), CV_8U);
    cv::randu(dieNoise, 0, 40);
    dies += dieNoise;
    {
        SCOPED_TRACE("repeated dies");
        for (const cv::Rect part : { cv::Rect(0, 0, 60, 50), cv::Rect(15, 12, 41, 37) })
            expectLibrarys(dies, die(part));
    }
    // A model changed in its place is searched as it now is.
    cv::Mat model = picture(cv::Rect(37, 51, 61, 45)).clone();
    expectLibrarys(noisy, model);
    picture(cv::Rect(200, 150, 61, 45)).copyTo(model);
    {
        SCOPED_TRACE("model changed in place");
        expectLibrarys(noisy, model);
    }
    // A kept model searched in other pictures of the size it was kept for:
    // each picture's own transform and sums, not the last one's.
    cv::Mat shifted;
    cv::warpAffine(noisy, shifted, cv::Matx23d(1, 0, 9, 0, 1, -6), noisy.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    SCOPED_TRACE("kept model in other pictures");
    for (const cv::Mat& other : { noisy, shifted, flatStretch, noisy })
        expectLibrarys(other, model);
}

// The column transforms give the library's transform, forward and inverse,
// at every length the search may take (products of 2, 3 and 5: each
// factor alone, mixed, the recipe's 800 and its neighbours) and refuse
// the others.
TEST(PatternSearch, ColumnTransformsAreTheLibrarysAtEveryLength)
{
    using Lane = imaging::ColumnFft::Lane;
    constexpr int lanes = imaging::ColumnFft::kLanes;
    cv::RNG rng(3);
    for (const int n :
        { 1, 2, 3, 4, 5, 8, 9, 25, 12, 30, 60, 64, 81, 125, 128, 240, 270, 400, 750, 768, 800, 810, 864 }) {
        SCOPED_TRACE(n);
        imaging::ColumnFft fft;
        ASSERT_TRUE(fft.plan(n));
        EXPECT_EQ(fft.size(), n);
        // Each lane's column is one row of the library's input.
        cv::Mat columns(lanes, n, CV_32FC2);
        rng.fill(columns, cv::RNG::UNIFORM, -255.0, 255.0);
        for (const bool inverse : { false, true }) {
            std::vector<Lane> re(static_cast<size_t>(n)), im(re.size()), work(2 * re.size());
            for (int y = 0; y < n; ++y)
                for (int l = 0; l < lanes; ++l) {
                    re[y][l] = columns.at<cv::Vec2f>(l, y)[0];
                    im[y][l] = columns.at<cv::Vec2f>(l, y)[1];
                }
            fft.transform(re.data(), im.data(), work.data(), inverse);
            cv::Mat expected;
            cv::dft(columns, expected, cv::DFT_ROWS | (inverse ? cv::DFT_INVERSE : 0));
            // Both round in floats: a few units of the last place of the
            // largest value, which grows with the length.
            const double tolerance = 1e-6 * 255.0 * n;
            double worst = 0.0;
            for (int y = 0; y < n; ++y)
                for (int l = 0; l < lanes; ++l) {
                    const cv::Vec2f e = expected.at<cv::Vec2f>(l, y);
                    worst = std::max({ worst, static_cast<double>(std::abs(e[0] - re[y][l])),
                        static_cast<double>(std::abs(e[1] - im[y][l])) });
                }
            EXPECT_LT(worst, tolerance) << (inverse ? "inverse" : "forward");
        }
    }
    imaging::ColumnFft fft;
    for (const int n : { 0, 7, 11, 14, 49, 802 })
        EXPECT_FALSE(fft.plan(n)) << n;
}

// The window sums the search scores with are exactly those of the integral
// images' corners: a part of a larger picture, a window as large as the
// picture, a single pixel and a white picture (the largest squares).
TEST(PatternSearch, WindowSumsAreTheIntegralsExactly)
{
    cv::RNG rng(7);
    cv::Mat picture(300, 420, CV_8U);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    const struct {
        const char* what;
        cv::Mat region;
        cv::Size window;
    } cases[] = {
        { "part of a picture", picture(cv::Rect(13, 21, 301, 255)), cv::Size(97, 61) },
        { "window as large as the picture", picture(cv::Rect(0, 0, 40, 30)), cv::Size(40, 30) },
        { "one pixel", picture(cv::Rect(5, 5, 17, 9)), cv::Size(1, 1) },
        { "white", cv::Mat(400, 380, CV_8U, cv::Scalar(255)), cv::Size(241, 301) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat sum, squares;
        cv::integral(c.region, sum, squares, CV_64F, CV_64F);
        cv::Mat sums, squareSums;
        imaging::WindowSums(c.region, c.window.width, c.window.height, sums, squareSums);
        const int w = c.window.width, h = c.window.height;
        ASSERT_EQ(sums.size(), cv::Size(c.region.cols - w + 1, c.region.rows - h + 1));
        int differing = 0;
        for (int y = 0; y < sums.rows; ++y)
            for (int x = 0; x < sums.cols; ++x) {
                const auto corners = [&](const cv::Mat& m) {
                    return m.at<double>(y + h, x + w) - m.at<double>(y + h, x) - m.at<double>(y, x + w)
                        + m.at<double>(y, x);
                };
                differing += sums.at<double>(y, x) != corners(sum) || squareSums.at<double>(y, x) != corners(squares);
            }
        EXPECT_EQ(differing, 0);
    }
}
