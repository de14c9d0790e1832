#include <cmath>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

namespace
{

struct StartCase {
    const char* name;
    AxScanType type;
    std::function<void(TAxScanForm&)> start;
};

const StartCase kStarts[] = {
    { "fast", AxScanType::Fast, [](TAxScanForm& c) { ScanTest::StartFast(c, 300); } },
    { "add", AxScanType::Add,
        [](TAxScanForm& c) { c.StartAddScan(0, 0, 0, 300, 300, 0, 0, 64, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300); } },
    { "photo", AxScanType::PhotoAdd,
        [](TAxScanForm& c) {
            c.StartPhotoAddScan(0, 0, 0, 300, 300, 0, 1, 64, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300, 5);
        } },
    { "camera", AxScanType::Camera, [](TAxScanForm& c) { c.StartCamera(480, 480, 300, 300); } },
};

} // namespace

TEST_F(ScanTest, EveryKindOfScanDeliversFramesAndStopEndsItAtOnce)
{
    for (const StartCase& c : kStarts) {
        events.clear();
        c.start(scan);
        EXPECT_NE(scan.IsScanning(), 0) << c.name;
        WaitFrames(scan, 3);
        EXPECT_GT(scan.FrameCount(), 2) << c.name;
        EXPECT_EQ(scan.ImageWidth(), 300) << c.name;
        EXPECT_EQ((scan.StatusWord() & kAxStatusCamera) != 0, c.type == AxScanType::Camera) << c.name;
        scan.StopScanning();
        EXPECT_EQ(scan.IsScanning(), 0) << c.name << ": the first poll after the stop sees it";
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0], std::make_tuple(0, kAxScanStarted, static_cast<int>(c.type), 257)) << c.name;
        EXPECT_EQ(events[1], std::make_tuple(0, kAxScanStopped, static_cast<int>(c.type), 257)) << c.name;
    }
}

TEST_F(ScanTest, APhotoScanEndsByItselfAfterItsAddedFrames)
{
    scan.StartPhotoAddScan(0, 0, 0, 200, 200, 0, 1, 64, 64, 2, 0, 0, 0, 0, 0, 0, 200, 200, 5);
    for (int i = 0; i < 1000 && scan.IsScanning() != 0; ++i)
        testenv::clock().advance(10);
    EXPECT_EQ(scan.FrameCount(), 5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<1>(events[1]), kAxScanStopped);
}

TEST_F(ScanTest, FramesFollowTheClockAtPixelsTimesDwellAndTimeSharingHalvesThem)
{
    scan.StartAddScan(0, 0, 0, 200, 200, 0, 0, 64, 64, 2, 0, 0, 0, 0, 0, 0, 200, 200);
    const double frameMs = 200.0 * 200.0 * scan.PixelDwellUs() / 1000.0;
    EXPECT_NEAR(scan.PixelDwellUs(), TAxScanForm::DwellOfCode(2, scan.AddScanD_wait), 1e-12);
    EXPECT_DOUBLE_EQ(TAxScanForm::DwellOfCode(7, 38), 9.9875); // the board's 12.5 ns clock
    testenv::clock().advance(static_cast<int64_t>(std::ceil(10 * frameMs)));
    EXPECT_EQ(scan.FrameCount(), 10);

    scan.Ts_dual_flag = 1;
    scan.StartAddScan(0, 0, 0, 200, 200, 0, 0, 64, 64, 2, 0, 0, 0, 0, 0, 0, 200, 200);
    testenv::clock().advance(static_cast<int64_t>(std::ceil(10 * frameMs)));
    EXPECT_EQ(scan.FrameCount(), 5);
}

TEST_F(ScanTest, StopScanFinishesTheFrameUnderWay)
{
    scan.StartAddScan(0, 0, 0, 200, 200, 0, 0, 64, 64, 6, 0, 0, 0, 0, 0, 0, 200, 200);
    const double frameMs = 200.0 * 200.0 * scan.PixelDwellUs() / 1000.0;
    testenv::clock().advance(static_cast<int64_t>(2.5 * frameMs));
    scan.StopScan();
    EXPECT_NE(scan.IsScanning(), 0);
    testenv::clock().advance(static_cast<int64_t>(frameMs));
    EXPECT_EQ(scan.IsScanning(), 0);
    EXPECT_EQ(scan.FrameCount(), 3);
}

TEST_F(ScanTest, OnASimulatedClockFramesComeOnTheTimersBeatWhichPassesOverTheTicksBetween)
{
    // A frame is taken on the first of the timer's 20 ms ticks at which it
    // is done; the ticks between frames, which find nothing, are passed over.
    TTimer* timer = scan.findChild<TTimer*>();
    ASSERT_NE(timer, nullptr);
    std::vector<std::pair<int64_t, int>> passes; // tick, frames so far
    const std::function<void()> pass = timer->OnTimer;
    timer->OnTimer = [&] {
        pass();
        passes.emplace_back(GetTickCount(), scan.FrameCount());
    };
    const int64_t start = GetTickCount();
    scan.StartAddScan(0, 0, 0, 200, 200, 0, 0, 64, 64, 6, 0, 0, 0, 0, 0, 0, 200, 200);
    const double frameMs = 200.0 * 200.0 * scan.PixelDwellUs() / 1000.0;
    ASSERT_GT(frameMs, 100.0);
    constexpr int kFrames = 10;
    testenv::clock().advance(static_cast<int64_t>(std::ceil(kFrames * frameMs)) + 20);
    ASSERT_EQ(scan.FrameCount(), kFrames);
    const auto framesDoneBy = [&](int64_t tick) {
        return static_cast<int>(static_cast<double>(tick - start) / frameMs);
    };
    int seen = 0;
    for (const auto& [tick, frames] : passes) {
        EXPECT_EQ((tick - start) % 20, 0) << "a pass at " << tick - start << " ms";
        EXPECT_EQ(frames, std::min(kFrames, framesDoneBy(tick))) << "at " << tick - start << " ms";
        if (frames > seen) {
            EXPECT_LT(framesDoneBy(tick - 20), frames) << "frame " << frames << " came a tick late";
            seen = frames;
        }
    }
    EXPECT_LE(passes.size(), 3u * kFrames) << "against " << kFrames * frameMs / 20 << " ticks";
    timer->OnTimer = pass;
}

TEST_F(ScanTest, AControlStartingOnABusyBoardTakesItOverAndEveryControlHearsTheBoardEvents)
{
    TAxScanForm other;
    other.SetDisplayId(258);
    StartFast(scan, 200);
    StartFast(other, 200);
    EXPECT_EQ(scan.IsScanning(), 0);
    EXPECT_NE(other.IsScanning(), 0);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], std::make_tuple(0, kAxScanStopped, 1, 257));
    EXPECT_EQ(events[2], std::make_tuple(0, kAxScanStarted, 1, 258));

    // The monitoring SEM's board is a board of its own.
    scan.SetActiveBoardId(1);
    StartFast(scan, 200);
    EXPECT_NE(other.IsScanning(), 0);
    EXPECT_EQ(events.back(), std::make_tuple(1, kAxScanStarted, 1, 257));
    other.StopScanning();
}

TEST_F(ScanTest, AStartRefusesAnAreaOutsideTheBoardAndAClosedBoard)
{
    EXPECT_THROW(scan.StartFastScan(0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 100, 0, 0, 0, 0, 0), EAxScanError);
    EXPECT_THROW(scan.StartFastScan(0, 0, 0, 0, 0, 1, 1, 0, 0, 5000, 100, 0, 0, 0, 0, 0), EAxScanError);
    EXPECT_EQ(scan.IsScanning(), 0);
    scan.CloseBoard();
    EXPECT_FALSE(scan.BoardAvailable());
    EXPECT_THROW(StartFast(scan, 100), EAxScanError);
    scan.InitBoard(0x4000, QStringLiteral("scan.idm"), QStringLiteral("scan.idm"));
    EXPECT_EQ(ScanChain::instance().InitFlags(), 0x4000);
    StartFast(scan, 100);
    EXPECT_NE(scan.IsScanning(), 0);
}

TEST_F(ScanTest, AGrabAfterAStageMoveShowsTheSceneShiftedByTheDistanceInPixels)
{
    sim().setAxisPosition(0, 10.0);
    sim().setAxisPosition(1, 5.0);
    StartFast(scan, 400, true);
    WaitFrames(scan, 4);
    const double pixel = sim().pixelPitchUm(specimen::Beam::Ion);
    // A patch around the cross becomes the search model.
    const QString model = testenv::root() + QStringLiteral("/model.bmp");
    ASSERT_TRUE(scan.SaveAreaImage(model, 20, 100, 200, 200));
    ASSERT_TRUE(scan.LoadSearchModel(1, model));
    double x0 = 0, y0 = 0;
    ASSERT_EQ(scan.SearchModel(0, 0, 400, 400, 1, x0, y0), 1);
    EXPECT_NEAR(x0, 119.5, 0.3);
    EXPECT_NEAR(y0, 199.5, 0.3);

    std::shared_ptr<ISockStage> stage = CoSockStage::Create();
    ASSERT_EQ(stage->MoveXYRelative(-4.0f, 3.0f), S_OK);
    for (int i = 0; i < 100 && (sim().axisMoving(0) || sim().axisMoving(1)); ++i)
        testenv::clock().advance(10);
    Settle(scan);
    double x1 = 0, y1 = 0;
    double score = 0;
    scan.OnSearchComplete = [&](double s, double) { score = s; };
    ASSERT_EQ(scan.SearchModel(0, 0, 400, 400, 1, x1, y1), 1);
    EXPECT_GT(score, scan.MatchingPassLevel);
    EXPECT_NEAR(x1 - x0, 4.0 / pixel, 0.5); // the stage went left: the scene moves right
    EXPECT_NEAR(y1 - y0, 3.0 / pixel, 0.5); // and up: the scene moves down the picture
}

TEST_F(ScanTest, AFeatureOfKnownSizeMeasuresTrueAtTwoMagnifications)
{
    const cv::Rect2d square = specimen::SpecimenModel::Feature("Square10").rect;
    sim().setAxisPosition(0, square.x + square.width / 2);
    sim().setAxisPosition(1, square.y + square.height / 2);
    std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
    for (int mag : { 9, 11 }) {
        ASSERT_EQ(optics->SetMagIndex(mag), S_OK);
        StartFast(scan, 500, true);
        WaitFrames(scan, 8);
        const cv::Mat img = Grab(scan);
        const double pixel = sim().pixelPitchUm(specimen::Beam::Ion);
        const std::vector<double> row = picture::Profile(img, 250, true, 6);
        const auto width = picture::RunWidth(row, 250, row[6]);
        ASSERT_TRUE(width.has_value()) << mag;
        EXPECT_NEAR(*width, square.width / pixel, 1.0) << "magnification step " << mag;
    }
}

TEST_F(ScanTest, ATiltedStageShowsTheParallaxOfThePadStep)
{
    const cv::Rect2d pad = specimen::SpecimenModel::Feature("Pad").rect;
    const cv::Rect2d bar = specimen::SpecimenModel::Feature("PadReference").rect;
    sim().setAxisPosition(0, -55.0);
    sim().setAxisPosition(1, pad.y + pad.height / 2);
    std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
    ASSERT_EQ(optics->SetMagIndex(8), S_OK); // 75 um across
    const double pixel = sim().pixelPitchUm(specimen::Beam::Ion);
    const auto topEdge = [&](const cv::Mat& img, const cv::Rect2d& r) {
        const int col = static_cast<int>(std::lround(250 + (r.x + r.width / 2 + 55.0) / pixel));
        const std::vector<double> p = picture::Profile(img, col, false, 2);
        const double level = (*std::max_element(p.begin(), p.end()) + p[3]) / 2.0;
        return static_cast<int>(std::find_if(p.begin(), p.end(), [&](double v) { return v > level; }) - p.begin());
    };
    StartFast(scan, 500, true);
    WaitFrames(scan, 8);
    const cv::Mat flat = Grab(scan);
    sim().setAxisPosition(3, 35000.0); // 35 degrees
    Settle(scan);
    WaitFrames(scan, scan.FrameCount() + 6);
    const cv::Mat tilted = Grab(scan);
    const double parallax = (topEdge(flat, pad) - topEdge(tilted, pad)) - (topEdge(flat, bar) - topEdge(tilted, bar));
    const double expected = (specimen::kPadHeight - specimen::kFilmThickness) * std::sin(35.0 * M_PI / 180.0) / pixel;
    EXPECT_NEAR(parallax, expected, 2.0);
}

TEST_F(ScanTest, TheBoardFileSetsTheBoardsTimingAndLimitsAndARefusedValueKeepsItsDefault)
{
    const QString file = testenv::writeFile(QStringLiteral("bin/scan.idm"),
        "[Board0]\r\nName=Test board\r\nFastDwellUs=0.1\r\nMinFramePeriodMs=40\r\nMaxImageSide=500\r\n"
        "[Camera]\r\nFramePeriodMs=fast\r\n");
    EXPECT_EQ(scan.InitBoard(0x0180, file, file), -1) << "the camera's frame time was refused";
    const ScanChain& chain = ScanChain::instance();
    EXPECT_EQ(chain.BoardSettings(0).name, QStringLiteral("Test board"));
    EXPECT_DOUBLE_EQ(chain.CameraFramePeriodMs(), 40.0);
    EXPECT_DOUBLE_EQ(chain.BoardSettings(1).minFramePeriodMs, 20.0);
    EXPECT_EQ(scan.DdrawColorKey(), qRgb(0, 0, 255)) << "flag 0x0080 asks for the blue key";

    StartFast(scan, 200);
    EXPECT_DOUBLE_EQ(scan.PixelDwellUs(), 0.1);
    testenv::clock().advance(400);
    EXPECT_EQ(scan.FrameCount(), 10) << "one frame every 40 ms";
    EXPECT_THROW(StartFast(scan, 600), EAxScanError);

    EXPECT_EQ(scan.InitBoard(0, testenv::root() + QStringLiteral("/none.idm"), QString()), -1);
    EXPECT_DOUBLE_EQ(chain.BoardSettings(0).minFramePeriodMs, 20.0);
    const QString good = testenv::writeFile(QStringLiteral("bin/good.idm"), "[Board1]\r\nMaxImageSide=1024\r\n");
    EXPECT_EQ(scan.InitBoard(0, good, good), 0);
    EXPECT_EQ(chain.BoardSettings(1).maxImageSide, 1024);
}

TEST_F(ScanTest, TheSearchWindowsAreaScansShowTheirPartOfTheFieldEnlarged)
{
    using AreaStart = std::function<void(TAxScanForm&, int, int, int, int)>;
    const std::pair<const char*, AreaStart> starts[] = {
        { "add",
            [](TAxScanForm& c, int l, int t, int w, int s) {
                c.StartAreaAddScan(l, t, w, w, s, s, 0, 0, 0, 0, 500000, 2);
            } },
        { "fast",
            [](TAxScanForm& c, int l, int t, int w, int s) { c.StartAreaFastScan(l, t, w, w, s, s, 0, 1, 0, 0); } },
    };
    scan.DAC16bit = true;
    const cv::Rect2d square = specimen::SpecimenModel::Feature("Square10").rect;
    sim().setAxisPosition(0, square.x + square.width / 2 + 3.0);
    sim().setAxisPosition(1, square.y + square.height / 2 - 2.0);
    ASSERT_EQ(CoSockOptics::Create()->SetMagIndex(5), S_OK); // 100 um across: the square and its neighbours
    for (const auto& [name, start] : starts) {
        StartFast(scan, 200, true);
        WaitFrames(scan, 6);
        const cv::Mat field = Grab(scan);
        // 100 x 100 points half a pixel apart from field pixel (50, 55): the
        // field's 50 x 50 pixels there (a corner of the square), twice as large.
        start(scan, 32768 + (50 - 100) * 64, 32768 + (55 - 100) * 64, 100, 32);
        WaitFrames(scan, 6);
        EXPECT_NE(scan.IsScanning(), 0) << name << " runs until stopped";
        const cv::Mat area = Grab(scan);
        ASSERT_EQ(area.size(), cv::Size(100, 100)) << name;
        cv::Mat expected;
        cv::resize(field(cv::Rect(50, 55, 50, 50)), expected, cv::Size(100, 100), 0, 0, cv::INTER_LINEAR);
        const cv::Point2d shift = picture::Shift(expected, area);
        EXPECT_LT(std::hypot(shift.x, shift.y), 1.0) << name << " " << shift.x << " " << shift.y;
        // Started again over its own picture, it still measures from the field.
        start(scan, 32768 + (50 - 100) * 64, 32768 + (55 - 100) * 64, 100, 32);
        WaitFrames(scan, 6);
        const cv::Point2d again = picture::Shift(expected, Grab(scan));
        EXPECT_LT(std::hypot(again.x, again.y), 1.0) << name;
        scan.StopScanning();
    }
}

TEST_F(ScanTest, AControlUsedBeforeTheBoardsAreInitialisedScansWithTheDefaultBoards)
{
    TAxScanForm fresh;
    EXPECT_TRUE(fresh.BoardAvailable());
    StartFast(fresh, 200);
    EXPECT_DOUBLE_EQ(fresh.PixelDwellUs(), ScanChain::Board().fastDwellUs);
    testenv::clock().advance(100);
    EXPECT_EQ(fresh.FrameCount(), 5) << "a frame every default 20 ms";
    fresh.StopScanning();
    EXPECT_EQ(fresh.IsScanning(), 0);
}

TEST_F(ScanTest, ADwellFieldOutsideItsRangeIsRefusedNamingValueAndRange)
{
    const struct {
        const char* what;
        int range;
        int count;
        std::function<void(TAxScanForm&, int)> start;
        const char* message;
    } cases[] = {
        { "add, range past 24", 25, 5,
            [](TAxScanForm& c, int r) { c.StartAddScan(0, 0, 0, 300, 300, 0, 0, 64, 64, r, 0, 0, 0, 0, 0, 0, 300, 300); },
            "Scan dwell range 25 is outside its range 0 to 24" },
        { "photo, range below 0", -1, 5,
            [](TAxScanForm& c, int r) {
                c.StartPhotoAddScan(0, 0, 0, 300, 300, 0, 1, 64, 64, r, 0, 0, 0, 0, 0, 0, 300, 300, 5);
            },
            "Scan dwell range -1 is outside its range 0 to 24" },
        { "add, count 0", 2, 0,
            [](TAxScanForm& c, int r) { c.StartAddScan(0, 0, 0, 300, 300, 0, 0, 64, 64, r, 0, 0, 0, 0, 0, 0, 300, 300); },
            "Scan dwell count 0 is outside its range 1 to 16383" },
        { "add, count past the field", 2, 16384,
            [](TAxScanForm& c, int r) { c.StartAddScan(0, 0, 0, 300, 300, 0, 0, 64, 64, r, 0, 0, 0, 0, 0, 0, 300, 300); },
            "Scan dwell count 16384 is outside its range 1 to 16383" },
    };
    for (const auto& c : cases) {
        scan.AddScanD_wait = c.count;
        try {
            c.start(scan, c.range);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const EAxScanError& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.message))) << c.what << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(scan.IsScanning(), 0) << c.what;
    }
    // The ends of both fields are values of the board.
    scan.AddScanD_wait = 16383;
    EXPECT_GT(TAxScanForm::DwellOfCode(24, scan.AddScanD_wait), TAxScanForm::DwellOfCode(0, 1));
    scan.AddScanD_wait = 5;
    scan.StartAddScan(0, 0, 0, 300, 300, 0, 0, 64, 64, 0, 0, 0, 0, 0, 0, 0, 300, 300);
    EXPECT_NE(scan.IsScanning(), 0);
    scan.StopScanning();
}

TEST_F(ScanTest, APositionSizeIncrementOrCountOutsideItsFieldIsRefusedNamingValueAndRange)
{
    using StartFn = std::function<void(TAxScanForm&)>;
    const struct {
        const char* what;
        StartFn start;
        const char* message;
    } cases[] = {
        { "live fast, DAC start X past 16 bits",
            [](TAxScanForm& c) { c.StartFastScan(0, 65536, 0, 300, 300, 64, 64, 0, 0, 300, 300, 0, 0, 0, 0, 0); },
            "Scan DAC start X 65536 is outside its range 0 to 65535" },
        { "add, DAC start Y below 0",
            [](TAxScanForm& c) { c.StartAddScan(0, 0, -5, 300, 300, 0, 0, 64, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300); },
            "Scan DAC start Y -5 is outside its range 0 to 65535" },
        { "photo, no points a line",
            [](TAxScanForm& c) {
                c.StartPhotoAddScan(0, 0, 0, 0, 300, 0, 1, 64, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300, 2);
            },
            "Scan width 0 is outside its range 1 to 65536" },
        { "photo, no added frame",
            [](TAxScanForm& c) {
                c.StartPhotoAddScan(0, 0, 0, 300, 300, 0, 1, 64, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300, 0);
            },
            "Scan added frames 0 is outside its range 1 to" },
        { "processing fast, negative target",
            [](TAxScanForm& c) { c.StartFastScan(-1, 0, 0, 300, 300, 0, -1, 64, 64, 0, 0, 0, 0, 0, 0, 300, 300); },
            "Scan target count -1 is outside its range 0 to" },
        { "line accumulation, increment X past the DAC",
            [](TAxScanForm& c) {
                c.StartLineAccumScan(-1, 0, 0, 300, 300, 0, 1, 70000, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300, 5);
            },
            "Scan increment X 70000 is outside its range -65535 to 65535" },
        { "line accumulation past 50",
            [](TAxScanForm& c) {
                c.StartLineAccumScan(-1, 0, 0, 300, 300, 0, 1, 64, 64, 2, 0, 0, 0, 0, 0, 0, 300, 300, 51);
            },
            "Scan line accumulation 51 is outside its range 1 to 50" },
        { "area of a check, negative done count",
            [](TAxScanForm& c) { c.AddScanArea(1, 0, 0, 50, 50, -2, 1, 64, 64, 2, 0, 0, 0, 0, 0, 0, 50, 50); },
            "Scan done count -2 is outside its range 0 to" },
        { "method 3, DAC start past 16 bits",
            [](TAxScanForm& c) { c.StartMethod3Scan(0, 99999, 50, 50, 0, 1, 64, 64, 0, 0); },
            "Scan DAC start Y 99999 is outside its range 0 to 65535" },
        { "drift window, height past the DAC's codes",
            [](TAxScanForm& c) { c.StartWindowFastScan(0, 0, 0, 50, 70000, 64, 64, 0, 0, 50, 50, 0, 0, 0, 0, 0); },
            "Scan height 70000 is outside its range 1 to 65536" },
        { "spot, DAC X below 0", [](TAxScanForm& c) { c.StartSpotExposure(-1, 100, 10); },
            "Scan DAC start X -1 is outside its range 0 to 65535" },
    };
    scan.AddScanD_wait = 5;
    for (const auto& c : cases) {
        const int calls = scan.StartCalls;
        try {
            c.start(scan);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const EAxScanError& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.message))) << c.what << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(scan.IsScanning(), 0) << c.what;
        EXPECT_EQ(scan.StartCalls, calls) << c.what << ": a refused start is no start";
    }
    // The ends of the fields are the board's: a 16-bit frame scanned upwards
    // from the DAC's top code, a line of as many points as the DAC has codes.
    scan.StartAddScan(-1, 65535, 65535, 65536, 300, 0, 1, 1, -64, 24, 0, 0, 0, 0, 0, 0, 300, 300);
    EXPECT_NE(scan.IsScanning(), 0);
    scan.StopScanning();
}
