/*
 * Checks the measuring and filtering calls of the scan control on synthetic pictures whose results
 * can be worked out by hand. Pictures go in through SetImage, or as BMP files under the test root
 * where a call takes a path. Results come back in caller-owned arrays, in the changed Image(), or
 * in a buffer of the shared image library.
 */
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPoint>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/testing/TestEnv.h"

namespace
{

QImage Grey(int w, int h, const std::function<int(int, int)>& value)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.scanLine(y)[x] = static_cast<uchar>(value(x, y));
    return img;
}

QString Save(const QImage& img, const char* name)
{
    const QString file = testenv::root() + QLatin1Char('/') + QLatin1String(name);
    EXPECT_TRUE(img.save(file, "BMP"));
    return file;
}

} // namespace

TEST(ImageAnalysis, TheProjectionProfileSumsColumnsOverTheCropHeightAndGivesTheDivisor)
{
    TAxScanForm scan;
    scan.SetImage(Grey(10, 6, [](int x, int y) { return 10 * x + (y == 0 ? 1 : 0); }));
    std::array<int32_t, 4096> values {};
    // The return value is the number of columns. The entry after the last column holds the number
    // of rows summed, so the array needs room for width + 1 values. Column 3 is 30 in both middle
    // rows, giving 60 with a divisor of 2.
    EXPECT_EQ(scan.GetProjectionProfile(2, values.data()), 10);
    EXPECT_EQ(values[3], 60) << "the two middle rows";
    EXPECT_EQ(values[10], 2);
    // A crop height of 0 takes all six rows: 6 × 30, plus 1 from the top row, gives 181.
    EXPECT_EQ(scan.GetProjectionProfile(0, values.data()), 10);
    EXPECT_EQ(values[3], 181);
    EXPECT_EQ(values[10], 6);
    TAxScanForm empty;
    EXPECT_EQ(empty.GetProjectionProfile(2, values.data()), 0);
}

TEST(ImageAnalysis, AWindowGivesItsHistogramAndABinaryCopyWithinTheHundredSquare)
{
    TAxScanForm scan;
    scan.SetImage(Grey(300, 300, [](int x, int) { return x < 150 ? 50 : 200; }));
    std::array<int32_t, 256> counts {};
    // The window covers columns 140 to 159 and ten rows, so ten columns fall on each side of the
    // step at 150: 100 pixels of each grey level.
    scan.GetWindowHistogram(140, 0, 20, 10, counts.data());
    EXPECT_EQ(counts[50], 100);
    EXPECT_EQ(counts[200], 100);

    // One byte more than the square needs, filled with 7, shows whether the call writes past its
    // end.
    std::vector<uint8_t> bin(100 * 100 + 1, 7);
    scan.BinarizeWindow(bin.data(), 100, 10, 150, 150, 7, 128, 0);
    EXPECT_EQ(bin[0], 0);
    EXPECT_EQ(bin[49], 0);
    // The step at image column 150 appears at output column 50, so the output starts at column 100
    // and (150, 150) is the window's centre.
    EXPECT_EQ(bin[50], 255);
    EXPECT_EQ(bin[99 * 100 + 99], 255);
    EXPECT_EQ(bin[100 * 100], 7) << "nothing is written past the hundred-square";
}

TEST(ImageAnalysis, TheMedianRemovesAnOutlierInsideItsWindowOnly)
{
    TAxScanForm scan;
    scan.SetImage(Grey(40, 40, [](int x, int y) { return (x == 10 && y == 10) || (x == 30 && y == 30) ? 255 : 80; }));
    // In a 3 × 3 window the single 255 is outvoted by eight neighbours of 80.
    EXPECT_EQ(scan.MedianFilter(1, 0, 0, 20, 20, 3), 0);
    EXPECT_EQ(scan.Image().constScanLine(10)[10], 80);
    EXPECT_EQ(scan.Image().constScanLine(30)[30], 255);
    // An even size has no centre pixel and is refused.
    EXPECT_THROW(scan.MedianFilter(1, 0, 0, 20, 20, 4), EAxScanError);
}

TEST(ImageAnalysis, TheWindowSmoothingSpreadsAPointOverItsKernelInsideTheWindowOnly)
{
    TAxScanForm scan;
    // 250 at two points: one just inside the window's right edge, one outside.
    scan.SetImage(Grey(40, 40, [](int x, int y) { return (x == 19 && y == 10) || (x == 30 && y == 30) ? 250 : 0; }));
    EXPECT_EQ(scan.SmoothImageWindow(0, 0, 20, 20, 5), 0);
    // The mean of 5 x 5: 250 / 25 over the kernel, as far as the window reaches.
    EXPECT_EQ(scan.Image().constScanLine(10)[19], 10);
    // Two columns and two rows from the point is the corner of the 5 × 5 kernel; the next check,
    // three rows away, is already out of its reach.
    EXPECT_EQ(scan.Image().constScanLine(12)[17], 10);
    EXPECT_EQ(scan.Image().constScanLine(13)[19], 0);
    EXPECT_EQ(scan.Image().constScanLine(30)[30], 250);
    EXPECT_EQ(scan.Image().constScanLine(10)[20], 0) << "the pixel past the window keeps its value";
    EXPECT_THROW(scan.SmoothImageWindow(0, 0, 20, 20, 4), EAxScanError);
}

TEST(ImageAnalysis, TheChangedAreaOfTwoPicturesIsFoundWithItsCorners)
{
    cv::Mat texture(200, 240, CV_8U);
    // The fixed seed gives the same texture on every run. Its values run from 90 to 129, so the
    // area set to 30 stands out everywhere.
    cv::RNG(7).fill(texture, cv::RNG::UNIFORM, 90, 130);
    // This image only refers to the matrix's pixels, so the matrix must outlive it. The copy()
    // below gives the second picture its own pixels, and changing them leaves the first intact.
    const QImage before(texture.data, texture.cols, texture.rows, static_cast<int>(texture.step),
        QImage::Format_Grayscale8);
    QImage after = before.copy();
    for (int y = 50; y < 80; ++y)
        for (int x = 60; x < 100; ++x)
            after.scanLine(y)[x] = 30; // milled away
    const QString ref = Save(before, "ReferenceImage.bmp");
    const QString progress = Save(after, "ProgressImage.bmp");

    TAxScanForm scan;
    QPoint c[4];
    EXPECT_EQ(scan.FindDifferenceArea(ref, progress, true, 40, 30, 100.0, c), 1);
    EXPECT_NEAR(c[0].x(), 60, 2);
    EXPECT_NEAR(c[0].y(), 50, 2);
    // Corners are inclusive pixel positions, so a 40 × 30 area spans 39 and 29. They run clockwise
    // from the top left.
    EXPECT_EQ(c[2] - c[0], QPoint(39, 29));
    EXPECT_EQ(c[1], QPoint(c[2].x(), c[0].y()));
    EXPECT_EQ(c[3], QPoint(c[0].x(), c[2].y()));
    EXPECT_TRUE(QFile::exists(testenv::root() + QStringLiteral("/ProgressImage_diff.bmp")));

    // Three results are told apart: 1 for an area found, 0 for no difference, -1 for a picture
    // that cannot be loaded.
    EXPECT_EQ(scan.FindDifferenceArea(ref, ref, false, 40, 30, 100.0, c), 0);
    EXPECT_EQ(scan.FindDifferenceArea(ref, testenv::root() + QStringLiteral("/none.bmp"), false, 40, 30, 100.0, c),
        -1);
}

TEST(ImageAnalysis, PropertyHundredElevenIsAnImageLibraryBufferOfTheShownImage)
{
    // The inner scope destroys the control before the count is compared, so its buffer must have
    // been given back by then.
    const int buffersBefore = ImageLibrary::instance().bufferCount();
    {
        TAxScanForm scan;
        EXPECT_EQ(scan.ImageBufferId(), 0);
        scan.SetImage(Grey(20, 10, [](int x, int y) { return x + y; }));
        const int32_t id = scan.ImageBufferId();
        ASSERT_NE(id, 0);
        const cv::Mat m = ImageLibrary::instance().mat(id);
        EXPECT_EQ(m.size(), cv::Size(20, 10));
        // OpenCV takes the row first: this is x = 19, y = 9, hence 28.
        EXPECT_EQ(m.at<uint8_t>(9, 19), 28);
        scan.SetImage(Grey(20, 10, [](int, int) { return 5; }));
        EXPECT_EQ(scan.ImageBufferId(), id) << "the same buffer, refreshed";
        EXPECT_EQ(ImageLibrary::instance().mat(id).at<uint8_t>(9, 19), 5);
    }
    EXPECT_EQ(ImageLibrary::instance().bufferCount(), buffersBefore);
}

TEST(ImageAnalysis, TheOverlayShowsTheLiveImageThroughItsColourKey)
{
    TAxScanForm scan;
    scan.SetDisplayMode(1, 0x0000FF, 60);
    EXPECT_TRUE(scan.DdrawMode);
    // The key is given as 0xRRGGBB, with blue in the lowest byte, unlike a Windows COLORREF, where
    // that byte is red.
    EXPECT_EQ(scan.DdrawColorKey(), qRgb(0, 0, 255));
    EXPECT_EQ(scan.OverlayOpacity(), 60);
    QImage cad(4, 2, QImage::Format_RGB32);
    cad.fill(qRgb(0, 0, 255));
    cad.setPixel(1, 1, qRgb(255, 0, 0));
    ASSERT_TRUE(scan.LoadOverlayImage(Save(cad, "ReceiveImage.bmp")));
    EXPECT_EQ(qAlpha(scan.OverlayImage().pixel(0, 0)), 0);
    EXPECT_EQ(scan.OverlayImage().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_FALSE(scan.LoadOverlayImage(testenv::root() + QStringLiteral("/none.bmp")));
    // A failed load also drops the overlay shown before, so no outdated drawing stays over the
    // live image.
    EXPECT_TRUE(scan.OverlayImage().isNull());
    scan.SetDdrawColorKey(192, 220, 192);
    // A value of -1 leaves a setting alone: the colour set just before and the opacity of 60 both
    // survive the mode change.
    scan.SetDisplayMode(0, -1, -1);
    EXPECT_FALSE(scan.DdrawMode);
    EXPECT_EQ(scan.DdrawColorKey(), qRgb(192, 220, 192));
    EXPECT_EQ(scan.OverlayOpacity(), 60);
}
