#include <array>

#include <QFile>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/instrument/SockServers.h"

TEST_F(ScanTest, ALentImageIsACopyOfTheRectangleUntilGivenBack)
{
    StartFast(scan, 200);
    WaitFrames(scan, 3);
    const intptr_t h = scan.GetImageHandle(10, 20, 50, 40);
    ASSERT_NE(h, 0);
    EXPECT_EQ(scan.ImageOfHandle(h).size(), QSize(50, 40));
    EXPECT_EQ(scan.ImageOfHandle(h).pixel(0, 0), scan.Image().pixel(10, 20));
    EXPECT_EQ(scan.LentHandles(), 1);
    EXPECT_TRUE(scan.ReleaseImageBitmap(h));
    EXPECT_FALSE(scan.ReleaseImageHandle(h));
    EXPECT_EQ(scan.LentHandles(), 0);
    EXPECT_EQ(scan.GetImageRect(500, 500, 10, 10), 0); // outside the image: nothing lent
}

TEST_F(ScanTest, RawDataSavedWithItsDescriptionLoadsBackTheSameImage)
{
    StartFast(scan, 120);
    WaitFrames(scan, 3);
    scan.StopScanning();
    const QImage shown = scan.Image();
    std::array<uint8_t, kAxImageRecordSize> record {};
    scan.GetImageRecord(record.data());
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.data() + 32), 120);
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.data() + 36), 120);
    const QString file = testenv::root() + QStringLiteral("/TempRawImageData.raw");
    ASSERT_TRUE(scan.SaveImageData(file));
    EXPECT_EQ(QFile(file).size(), 120 * 120 * 2);

    TAxScanForm other;
    std::fill(record.begin() + 24, record.begin() + 32, 0); // what the thickness monitor clears
    other.SetImageRecord(record.data());
    ASSERT_TRUE(other.LoadImageData(file));
    EXPECT_EQ(other.Image(), shown);
}

TEST_F(ScanTest, ABadDescriptionOrAFileOfAnotherSizeChangesNothing)
{
    std::array<uint8_t, kAxImageRecordSize> record {};
    qToLittleEndian<int32_t>(0, record.data() + 32);
    qToLittleEndian<int32_t>(100, record.data() + 36);
    EXPECT_THROW(scan.SetImageRecord(record.data()), EAxScanError);

    StartFast(scan, 100);
    WaitFrames(scan, 2);
    scan.StopScanning();
    const QImage shown = scan.Image();
    const QString file = testenv::writeFile(QStringLiteral("short.raw"), QByteArray(100, '\0'));
    EXPECT_FALSE(scan.LoadImageData(file));
    EXPECT_FALSE(scan.LoadImageData(testenv::root() + QStringLiteral("/missing.raw")));
    EXPECT_EQ(scan.Image(), shown);
}

TEST_F(ScanTest, TheStillCoverKeepsTheShownImageWhileTheScanGoesOn)
{
    StartFast(scan, 150);
    WaitFrames(scan, 2);
    scan.CoverOn(0, 0, 0);
    const QImage covered = scan.Image();
    sim().setAxisPosition(0, 20.0);
    WaitFrames(scan, scan.FrameCount() + 3);
    EXPECT_EQ(scan.Image(), covered);
    scan.CoverOff();
    EXPECT_NE(scan.Image(), covered);
}

TEST_F(ScanTest, TheHistogramCountsEveryPixelAndTheLevelsStretchTheDisplay)
{
    StartFast(scan, 100);
    WaitFrames(scan, 2);
    scan.StopScanning();
    std::vector<uint32_t> counts(65536);
    scan.GetHistogram(counts.data());
    uint64_t total = 0;
    for (uint32_t c : counts)
        total += c;
    EXPECT_EQ(total, 100u * 100u);
    EXPECT_EQ(std::count_if(counts.begin() + 32768, counts.end(), [](uint32_t c) { return c != 0; }), 0)
        << "frames fill the lower half of the 16-bit range";

    const double plain = scan.GetAreaBrightness(0, 0, 100, 100);
    scan.SetDisplayLevel(100.0, 0.0, 1.0); // half the default gain
    scan.ApplyDisplayLevel();
    EXPECT_NEAR(scan.GetAreaBrightness(0, 0, 100, 100), plain / 2.0, 1.0);
    scan.SetDisplayLevel(200.0, 10.0, 1.0);
    scan.ApplyDisplayLevel();
    EXPECT_NEAR(scan.GetAreaBrightness(0, 0, 100, 100), plain + 25.5, 1.0);
}

TEST_F(ScanTest, TheDisplayFilterSmoothsEveryShownFrameUntilTakenAway)
{
    StartFast(scan, 200);
    WaitFrames(scan, 2);
    const auto roughness = [&] {
        cv::Mat img(200, 200, CV_8U, const_cast<uchar*>(scan.Image().constBits()),
            static_cast<size_t>(scan.Image().bytesPerLine()));
        cv::Mat lap;
        cv::Laplacian(img, lap, CV_32F);
        return cv::norm(lap);
    };
    const double raw = roughness();
    const std::array<int32_t, 25> box = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    scan.DisplayFilter(1, 0, 0, 200, 200, 5, box.data());
    EXPECT_LT(roughness(), 0.5 * raw);
    WaitFrames(scan, scan.FrameCount() + 2);
    EXPECT_LT(roughness(), 0.5 * raw) << "new frames are filtered too";
    scan.DisplayFilter(0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_GT(roughness(), 0.5 * raw);
    EXPECT_THROW(scan.DisplayFilter(1, 0, 0, 10, 10, 4, box.data()), EAxScanError);
}

TEST_F(ScanTest, AParkedIonSpotBurnsAMarkTheNextScanShows)
{
    sim().setAxisPosition(0, -120.0); // bare substrate
    StartFast(scan, 200);
    WaitFrames(scan, 2);
    const double before = scan.GetAreaBrightness(95, 95, 10, 10);
    scan.StopScanning();
    std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
    EXPECT_EQ(optics->SetMagIndex(18), S_OK); // 7.8 um across: the mark is a few pixels wide
    EXPECT_EQ(scan.SetSpot(100, 100, 0), 0);
    EXPECT_TRUE(scan.IsSpotOn());
    testenv::clock().advance(60000);
    StartFast(scan, 200);
    EXPECT_FALSE(scan.IsSpotOn());
    WaitFrames(scan, 2);
    EXPECT_LT(scan.GetAreaBrightness(98, 98, 4, 4), before - 30.0);
}

TEST_F(ScanTest, ALoadedBitmapIsShownAtItsPlace)
{
    QImage bmp(20, 10, QImage::Format_Grayscale8);
    bmp.fill(200);
    const QString file = testenv::root() + QStringLiteral("/TempImg.bmp");
    ASSERT_TRUE(bmp.save(file, "BMP"));
    StartFast(scan, 100);
    WaitFrames(scan, 2);
    scan.StopScanning();
    ASSERT_TRUE(scan.LoadImageFile(file, 30, 40));
    EXPECT_EQ(qGray(scan.Image().pixel(35, 45)), 200);
    EXPECT_FALSE(scan.LoadImageFile(testenv::root() + QStringLiteral("/none.bmp")));
    EXPECT_DOUBLE_EQ(scan.MeasureLine(0, 0, 30, 40, 0.5), 25.0);
}
