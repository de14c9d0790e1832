/*
 * Runs the timed exposures and pattern scans of the scan control on the simulated instrument and
 * checks their return codes, frame counts, start and stop events, timing and the picture they
 * leave. A test starts a scan, moves the test clock on, mostly through RunOut, until the scan
 * ends, and then reads the results. The fixture begins with a black 200 x 200 picture, so a
 * brightness of exactly 0.0 shows that a scan left an area alone. Stroke and PatternFile build the
 * input of the vector and bitmap scans.
 */
#include <functional>

#include <QFile>
#include <QtEndian>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/instrument/SockServers.h"

namespace
{

// One stroke of vector scan data: the points at one dwell, no blanking move.
QByteArray Stroke(const std::vector<std::pair<int16_t, int16_t>>& points, uint32_t dwellNs)
{
    // A 16-byte header comes first, then 4 bytes a point, so ten points take 56 bytes. Header
    // bytes 10 to 15 are not written below and keep the zero fill.
    QByteArray data(16 + 4 * static_cast<int>(points.size()), '\0');
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    qToLittleEndian<uint16_t>(0x4949, p);
    // The point count and the dwell are 32-bit values split into two words with the high word
    // first, although each word is little-endian. One 32-bit little-endian write would swap the
    // halves. A dwell of 1000 ns gives 0 at offset 6 and 1000 at offset 8.
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(points.size() >> 16), p + 2);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(points.size() & 0xFFFF), p + 4);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(dwellNs >> 16), p + 6);
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(dwellNs & 0xFFFF), p + 8);
    for (size_t i = 0; i < points.size(); ++i) {
        qToLittleEndian<int16_t>(points[i].first, p + 16 + 4 * i);
        qToLittleEndian<int16_t>(points[i].second, p + 18 + 4 * i);
    }
    return data;
}

// A one-bit pattern file: the left half of each row white.
QString PatternFile(int w, int h)
{
    QImage mono(w, h, QImage::Format_Mono);
    mono.setColor(0, qRgb(0, 0, 0));
    mono.setColor(1, qRgb(255, 255, 255));
    // In a one-bit image setPixel takes a palette index, not a colour. With w = 32, columns 0 to
    // 15 get index 1 and columns 16 to 31 get index 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mono.setPixel(x, y, x < w / 2 ? 1 : 0);
    // The name is fixed, so a further call replaces the pattern written before it.
    const QString file = testenv::root() + QStringLiteral("/BmpScanData.bmp");
    EXPECT_TRUE(mono.save(file, "BMP"));
    return file;
}

// One row of the table of scans under test. The type is compared with the one the start event
// reports, and the callable hides the differing argument lists, so that one loop can check them
// all.
struct ProcessingStart {
    const char* name;
    AxScanType type;
    std::function<int16_t(TAxScanForm&)> start; // done count 2, target 6 where the scan takes counts
};

} // namespace

class ProcessingScanTest : public ScanTest
{
protected:
    void SetUp() override
    {
        // The base set-up resets the simulated instrument, so it has to run before the axis is
        // placed below.
        ScanTest::SetUp();
        scan.DAC16bit = true;
        scan.SetImage(QImage(200, 200, QImage::Format_Grayscale8));
        QImage black(200, 200, QImage::Format_Grayscale8);
        black.fill(0);
        scan.SetImage(black);
        sim().setAxisPosition(0, -50.0); // the cross and squares of the die lie in view
    }
    // Steps the clock by 10 ms until the scan ends, for at most 5000 steps or 50 s. A scan that
    // never ends just leaves the loop, so callers check IsScanning or the results afterwards.
    void RunOut()
    {
        for (int i = 0; i < 5000 && scan.IsScanning() != 0; ++i)
            testenv::clock().advance(10);
    }
};

TEST_F(ProcessingScanTest, EveryProcessingScanCountsFromTheDoneCountToItsTargetAndEndsByItself)
{
    const QString pattern = PatternFile(32, 20);
    const QString vectors = testenv::writeFile(QStringLiteral("vec.dat"), Stroke({ { 0, 0 }, { 64, 0 } }, 1000));
    const ProcessingStart starts[] = {
        { "fast", AxScanType::Fast,
            [](TAxScanForm& c) {
                return c.StartFastScan(-1, 0, 0, 50, 40, 2, 6, 64, 64, 0, 0, 0, 0, 20, 30, 50, 40);
            } },
        { "line", AxScanType::LineAccum,
            [](TAxScanForm& c) {
                return c.StartLineAccumScan(-1, 0, 0, 50, 40, 2, 6, 64, 64, 3, 0, 0, 0, 0, 20, 30, 50, 40, 5);
            } },
        { "area", AxScanType::Add,
            [](TAxScanForm& c) {
                return c.AddScanArea(1, 0, 0, 50, 40, 2, 6, 64, 64, 3, 0, 0, 0, 0, 20, 30, 50, 40);
            } },
        { "bitmap", AxScanType::Bitmap,
            [pattern](TAxScanForm& c) {
                return c.StartBitmapScan(0, 0, 32, 20, 2, 6, 64, 64, 3, 0, 0, 0, 0, 50, 60, 32, 20, pattern);
            } },
        { "vector", AxScanType::Vector,
            [vectors](TAxScanForm& c) { return c.StartVectorScan(0, 0, 2, 6, vectors); } },
        { "method 3", AxScanType::Method3,
            [](TAxScanForm& c) { return c.StartMethod3Scan(32768, 32768, 20, 20, 2, 6, 64, 64, 0, 0); } },
    };
    for (const ProcessingStart& c : starts) {
        events.clear();
        ASSERT_EQ(c.start(scan), 0) << c.name;
        EXPECT_NE(scan.IsScanning(), 0) << c.name;
        EXPECT_GE(scan.FrameCount(), 2) << c.name << ": the counter starts at the done count";
        RunOut();
        EXPECT_EQ(scan.IsScanning(), 0) << c.name;
        EXPECT_EQ(scan.FrameCount(), 6) << c.name;
        // This must be an ASSERT, because the lines after it index both events. The 257 expected
        // below is the display id that the base fixture gives the control.
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0], std::make_tuple(0, kAxScanStarted, static_cast<int>(c.type), 257)) << c.name;
        EXPECT_EQ(std::get<1>(events[1]), kAxScanStopped) << c.name;
    }
    // A target already reached starts and ends at once.
    events.clear();
    // RunOut is not called here: the done count equals the target of 6, so both events must have
    // arrived by the time the call returns.
    scan.StartAddScan(-1, 0, 0, 50, 40, 6, 6, 64, 64, 3, 0, 0, 0, 0, 20, 30, 50, 40);
    EXPECT_EQ(scan.IsScanning(), 0);
    EXPECT_EQ(scan.FrameCount(), 6);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ProcessingScanTest, AWindowScanRunsUntilStoppedAndShowsOnlyItsWindow)
{
    EXPECT_EQ(scan.StartWindowFastScan(-1, 0, 0, 40, 40, 64, 64, 80, 80, 40, 40, 0, 20000, 0, 0, 0), 0);
    WaitFrames(scan, 3);
    EXPECT_NE(scan.IsScanning(), 0);
    EXPECT_EQ(scan.ImageWidth(), 200) << "the window lies within the present image";
    EXPECT_GT(scan.GetAreaBrightness(80, 80, 40, 40), 10.0);
    // Rows 0 to 39 lie above the window, which covers rows and columns 80 to 119, so they must
    // still hold the black of SetUp.
    EXPECT_EQ(scan.GetAreaBrightness(0, 0, 200, 40), 0.0);
    scan.StopScan();
    RunOut();
    EXPECT_EQ(scan.IsScanning(), 0);
}

TEST_F(ProcessingScanTest, ABitmapScanChangesOnlyThePixelsOfItsPattern)
{
    ASSERT_EQ(scan.StartBitmapScan(0, 0, 32, 20, 0, 2, 64, 64, 3, 0, 0, 0, 0, 50, 60, 32, 20, PatternFile(32, 20)), 0);
    RunOut();
    // The pattern is placed at (50, 60), so its white half falls on columns 50 to 65 and its black
    // half on columns 66 to 81, where the picture has to stay black.
    EXPECT_GT(scan.GetAreaBrightness(50, 60, 16, 20), 10.0);
    EXPECT_EQ(scan.GetAreaBrightness(66, 60, 16, 20), 0.0);
    EXPECT_EQ(scan.StartBitmapScan(0, 0, 32, 20, 0, 2, 64, 64, 3, 0, 0, 0, 0, 50, 60, 32, 20,
                  testenv::root() + QStringLiteral("/none.bmp")),
        -1);
    EXPECT_EQ(scan.IsScanning(), 0);
}

TEST_F(ProcessingScanTest, VectorDataTakesItsPassTimeAndScansItsPointsAtTheirDacPlaces)
{
    // Ten points at 1 us: 80 clocks each, 54 + 8 per stroke, 2 per frame.
    std::vector<std::pair<int16_t, int16_t>> line;
    for (int i = 0; i < 10; ++i)
        line.emplace_back(static_cast<int16_t>(64 * i), static_cast<int16_t>(640));
    const QByteArray data = Stroke(line, 1000);
    // The sum is 864 clocks of 12.5 ns, or 10800 ns, and dividing by 1e6 turns that into 0.0108
    // ms.
    EXPECT_DOUBLE_EQ(scan.SetVectorScanData(static_cast<int>(data.size()),
                         reinterpret_cast<const uint8_t*>(data.constData())),
        (2 + 54 + 800 + 8) * 12.5 / 1e6);
    scan.VecScanF_wait = 3;
    // Each unit of the frame wait adds 1003 clocks here: 3009 + 864 = 3873 clocks, about 0.0484
    // ms.
    EXPECT_DOUBLE_EQ(TAxScanForm::VectorPassMs(reinterpret_cast<const uint8_t*>(data.constData()),
                         static_cast<size_t>(data.size()), 0, 0, scan.VecScanF_wait),
        (3 * 1003 + 2 + 54 + 800 + 8) * 12.5 / 1e6);
    // The data given last is scanned when no file is named: points 10 pixels above the centre.
    ASSERT_EQ(scan.StartVectorScan(0, 0, 0, 3, QString()), 0);
    RunOut();
    // At 64 DAC steps a pixel the points fall on columns 100 to 109, and y = 640 puts them on row
    // 90, since a positive y goes up. The rows below and the columns to the right must stay black.
    EXPECT_GT(scan.GetAreaBrightness(100, 90, 10, 1), 10.0);
    EXPECT_EQ(scan.GetAreaBrightness(100, 91, 10, 20), 0.0);
    EXPECT_EQ(scan.GetAreaBrightness(110, 90, 20, 1), 0.0);
}

TEST_F(ProcessingScanTest, NoVectorDataOrDataOverEightMebibytesIsRefused)
{
    TAxScanForm fresh;
    EXPECT_EQ(fresh.StartVectorScan(0, 0, 0, 1, QString()), -1);
    EXPECT_EQ(fresh.StartVectorScan(0, 0, 0, 1, testenv::root() + QStringLiteral("/none.dat")), -1);
    // One byte more than 8 MiB. The refused block must not be kept either, which the last start
    // checks by still finding no data.
    std::vector<uint8_t> big(8u * 1024u * 1024u + 1u, 0);
    EXPECT_EQ(fresh.SetVectorScanData(static_cast<int>(big.size()), big.data()), -1.0);
    EXPECT_EQ(fresh.StartVectorScan(0, 0, 0, 1, QString()), -1);
}

TEST_F(ProcessingScanTest, ASpotExposureScansForItsTimeThenTheMarkShows)
{
    sim().setAxisPosition(0, -120.0); // bare substrate
    std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
    EXPECT_EQ(optics->SetMagIndex(13), S_OK); // 0.01875 um a pixel
    StartFast(scan, 200);
    WaitFrames(scan, 2);
    const double before = scan.GetAreaBrightness(97, 97, 6, 6);
    scan.StopScanning();
    // Cleared only after the imaging scan has stopped, so that the two events counted below belong
    // to the exposure alone.
    events.clear();
    // DAC 32768 + 10 x 64 is 10 pixels right of the centre; a second burns a mark of about 5 pixels.
    ASSERT_EQ(scan.StartSpotExposure(32768 + 640, 32768, 10), 0);
    testenv::clock().advance(900);
    EXPECT_NE(scan.IsScanning(), 0);
    testenv::clock().advance(100);
    EXPECT_EQ(scan.IsScanning(), 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<2>(events[0]), static_cast<int>(AxScanType::SpotExposure));
    StartFast(scan, 200);
    WaitFrames(scan, 2);
    // The first area surrounds the mark, expected at (110, 100). The second lies more than 25
    // pixels to its left and must keep nearly its old brightness, which shows that the burn is
    // local.
    EXPECT_LT(scan.GetAreaBrightness(108, 98, 4, 4), before - 30.0);
    EXPECT_GT(scan.GetAreaBrightness(80, 98, 4, 4), before - 10.0);
}

// 100 x 50 points at 0.5 us with S wait 100 and F wait 1: 238 296 clocks a
// frame, so 32 frames end after 95.3 ms.
TEST_F(ProcessingScanTest, AProcessingRasterTakesTheBoardsFrameTimeWithItsWaits)
{
    // 238296 clocks of 0.0125 us are 2978.7 us a frame, and 32 such frames take 95.3 ms, the time
    // measured at the end.
    EXPECT_NEAR(TAxScanForm::ProcessFrameUs(true, 100, 50, 0.5, 100, 1), 238296 * 0.0125, 1e-6);
    EXPECT_NEAR(TAxScanForm::ProcessFrameUs(false, 10, 10, 1.0, 100, 1),
        ((3 * 100 + 394 + 10 * 80 + 37) * 10 + 3 + 843) * 0.0125, 1e-6);
    // A frame wait with bit 15 counts in units of 100 us.
    EXPECT_NEAR(TAxScanForm::ProcessFrameUs(true, 1, 1, 0.5, 0, 0x8000 + 2)
            - TAxScanForm::ProcessFrameUs(true, 1, 1, 0.5, 0, 0),
        200.0, 1e-9);

    // The waits are members of the control, not arguments of the start call, so they are set
    // before the scan begins.
    scan.AddScanS_wait = 100;
    scan.AddScanF_wait = 1;
    scan.AddScanD_wait = 6; // (3 x 6 + 22) clocks: 0.5 us
    const int64_t start = testenv::clock().tickCount();
    ASSERT_EQ(scan.StartFastScan(-1, 13568, 13568, 102, 50, 0, 32, 64, 64, 0, 0, 0, 0, 0, 0, 100, 50), 0);
    EXPECT_STREQ(scan.LastProcessStart.name, "StartFastScan");
    // The clock moves by 1 ms a step, so the end is only known to a whole millisecond. The
    // tolerance of 0.953 accepts 95 and 96 but not 94 or 97, and the limit of 1000 ms keeps a scan
    // that never ends from hanging the test.
    while (scan.IsScanning() != 0 && testenv::clock().tickCount() - start < 1000)
        testenv::clock().advance(1);
    EXPECT_EQ(scan.FrameCount(), 32);
    EXPECT_NEAR(static_cast<double>(testenv::clock().tickCount() - start), 95.3, 0.953);
}
