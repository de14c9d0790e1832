/*
 * Checks what the scan control does with its picture: lending, saving and loading it, display
 * levels and filters, covers, copies and thumbnails, model search, and the averaging of frames.
 * Most tests first get a picture, either from a fast scan on the simulated instrument or through
 * SetImage, and then compare what the control returns with that picture or with values worked out
 * by hand. Tests that compare stored data stop the scan first, so that no new frame replaces the
 * picture between two readings. The last test swaps the simulated scene for EvenFrames, whose
 * greys are known, to follow the average exactly.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <QFile>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/imaging/CvImage.h"
#include "platform/instrument/SockServers.h"

TEST_F(ScanTest, ALentImageIsACopyOfTheRectangleUntilGivenBack)
{
    StartFast(scan, 200);
    WaitFrames(scan, 3);
    const intptr_t h = scan.GetImageHandle(10, 20, 50, 40);
    ASSERT_NE(h, 0);
    EXPECT_EQ(scan.ImageOfHandle(h).size(), QSize(50, 40));
    // The lent picture has its own origin: its pixel (0, 0) is pixel (10, 20) of the whole image.
    EXPECT_EQ(scan.ImageOfHandle(h).pixel(0, 0), scan.Image().pixel(10, 20));
    EXPECT_EQ(scan.LentHandles(), 1);
    // Both release calls work on the same set of handles, so the second one finds the handle
    // already given back and returns false.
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
    // The two 32-bit values at offsets 32 and 36 hold the image's dimensions.
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.data() + 32), 120);
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.data() + 36), 120);
    const QString file = testenv::root() + QStringLiteral("/TempRawImageData.raw");
    ASSERT_TRUE(scan.SaveImageData(file));
    // The file holds 16 bits a pixel and nothing else, 28800 bytes here. It does not tell its own
    // dimensions, which is why the record has to be set before the data are loaded.
    EXPECT_EQ(QFile(file).size(), 120 * 120 * 2);

    TAxScanForm other;
    // Clears bytes 24 to 31, just before the dimensions, to show that loading does not depend on
    // them.
    std::fill(record.begin() + 24, record.begin() + 32, 0); // what the thickness monitor clears
    other.SetImageRecord(record.data());
    ASSERT_TRUE(other.LoadImageData(file));
    EXPECT_EQ(other.Image(), shown);
}

TEST_F(ScanTest, ABadDescriptionOrAFileOfAnotherSizeChangesNothing)
{
    std::array<uint8_t, kAxImageRecordSize> record {};
    // A dimension of zero makes the record invalid, and it is refused by an exception, whereas the
    // unusable data files below give a plain false.
    qToLittleEndian<int32_t>(0, record.data() + 32);
    qToLittleEndian<int32_t>(100, record.data() + 36);
    EXPECT_THROW(scan.SetImageRecord(record.data()), EAxScanError);

    StartFast(scan, 100);
    WaitFrames(scan, 2);
    scan.StopScanning();
    const QImage shown = scan.Image();
    // A 100 x 100 image needs 20000 bytes, so a file of 100 bytes cannot belong to it.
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
    // The stage moves under the cover so that later frames differ from the covered one. Without a
    // change of scene, the last check could not tell a lifted cover from one still in place.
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
    // GetHistogram is given no size, so the buffer needs one entry for each of the 65536 raw
    // values.
    std::vector<uint32_t> counts(65536);
    scan.GetHistogram(counts.data());
    uint64_t total = 0;
    for (uint32_t c : counts)
        total += c;
    EXPECT_EQ(total, 100u * 100u);
    EXPECT_EQ(std::count_if(counts.begin() + 32768, counts.end(), [](uint32_t c) { return c != 0; }), 0)
        << "frames fill the lower half of the 16-bit range";

    // The scan has stopped, so the brightness changes below come from the display levels alone,
    // applied again to the same stored data.
    const double plain = scan.GetAreaBrightness(0, 0, 100, 100);
    scan.SetDisplayLevel(100.0, 0.0, 1.0); // half the default gain
    scan.ApplyDisplayLevel();
    EXPECT_NEAR(scan.GetAreaBrightness(0, 0, 100, 100), plain / 2.0, 1.0);
    scan.SetDisplayLevel(200.0, 10.0, 1.0);
    scan.ApplyDisplayLevel();
    // The offset of 10 is a percentage of the grey range: 10 % of 255 is 25.5. The gain is back at
    // its default of 200, so the reading is compared with the plain one.
    EXPECT_NEAR(scan.GetAreaBrightness(0, 0, 100, 100), plain + 25.5, 1.0);
}

TEST_F(ScanTest, TheDisplayFilterSmoothsEveryShownFrameUntilTakenAway)
{
    StartFast(scan, 200);
    WaitFrames(scan, 2);
    // Measures noise as the norm of the Laplacian, which grows with differences between
    // neighbouring pixels and falls when they are averaged. The float output keeps the negative
    // values that an 8-bit result would cut to zero.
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
    // Read before the clock moves on, so this checks that the filter is applied to the picture
    // already shown, not just to later frames.
    EXPECT_LT(roughness(), 0.5 * raw);
    WaitFrames(scan, scan.FrameCount() + 2);
    EXPECT_LT(roughness(), 0.5 * raw) << "new frames are filtered too";
    scan.DisplayFilter(0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_GT(roughness(), 0.5 * raw);
    // A kernel size of 4 is refused by an exception.
    EXPECT_THROW(scan.DisplayFilter(1, 0, 0, 10, 10, 4, box.data()), EAxScanError);
}

TEST_F(ScanTest, AParkedIonSpotBurnsAMarkTheNextScanShows)
{
    sim().setAxisPosition(0, -120.0); // bare substrate
    StartFast(scan, 200);
    WaitFrames(scan, 2);
    // The reference brightness is taken before the spot is parked, so the mark shows as a drop
    // against the untouched substrate.
    const double before = scan.GetAreaBrightness(95, 95, 10, 10);
    scan.StopScanning();
    std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
    EXPECT_EQ(optics->SetMagIndex(18), S_OK); // 7.8 um across: the mark is a few pixels wide
    EXPECT_EQ(scan.SetSpot(100, 100, 0), 0);
    EXPECT_TRUE(scan.IsSpotOn());
    testenv::clock().advance(60000);
    StartFast(scan, 200);
    // Starting a scan ends the parked spot without a separate call.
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
    // The 20 x 10 bitmap placed at (30, 40) covers columns 30 to 49 and rows 40 to 49, so this
    // pixel lies inside it.
    EXPECT_EQ(qGray(scan.Image().pixel(35, 45)), 200);
    EXPECT_FALSE(scan.LoadImageFile(testenv::root() + QStringLiteral("/none.bmp")));
    // A 30-40-50 triangle: 50 pixels at 0.5 a pixel give 25.
    EXPECT_DOUBLE_EQ(scan.MeasureLine(0, 0, 30, 40, 0.5), 25.0);
}

TEST_F(ScanTest, ARegionCopiedIntoAWindowIsTheImageEnlargedAndARegionPastTheImageCopiesNothing)
{
    StartFast(scan, 200);
    WaitFrames(scan, 3);
    scan.StopScanning();
    QImage target(60, 40, QImage::Format_Grayscale8);
    target.fill(7);
    // A region of 30 x 20 enlarged twice fills the 60 x 40 target exactly. Each source pixel
    // becomes a 2 x 2 block without blending, so target pixel (31, 17) must equal image pixel (65,
    // 68).
    EXPECT_EQ(scan.CopyRegion(50, 60, 30, 20, 2, &target), 0);
    for (const QPoint p : { QPoint(0, 0), QPoint(59, 39), QPoint(31, 17) }) {
        EXPECT_EQ(qGray(target.pixel(p)), qGray(scan.Image().pixel(50 + p.x() / 2, 60 + p.y() / 2))) << p.x();
    }
    // The first copy overwrote the marker grey, so it is filled in again to show that the refused
    // calls draw nothing. They are a region ending at column 210 of 200, an enlargement of zero
    // and a null target.
    target.fill(7);
    EXPECT_EQ(scan.CopyRegion(190, 0, 20, 20, 2, &target), 1);
    EXPECT_EQ(scan.CopyRegion(0, 0, 20, 20, 0, &target), 1);
    EXPECT_EQ(scan.CopyRegion(0, 0, 20, 20, 2, nullptr), 1);
    EXPECT_EQ(qGray(target.pixel(0, 0)), 7) << "nothing was drawn";
}

TEST_F(ScanTest, AThumbnailIsTheImageScaledToItsSizeAndAFailedSaveLeavesNothing)
{
    StartFast(scan, 400);
    WaitFrames(scan, 3);
    scan.StopScanning();
    const QString file = testenv::root() + QStringLiteral("/thumb.bmp");
    ASSERT_TRUE(scan.SaveThumbnail(file, 0, 0, 400, 400, 200, 200));
    QImage thumb;
    ASSERT_TRUE(thumb.load(file));
    EXPECT_EQ(thumb.size(), QSize(200, 200));
    const QImage shown = scan.Image();
    // Scaling down changes single pixels but should hardly move the average grey, so the means are
    // compared instead of the pixels.
    const auto mean = [](const QImage& img) {
        double sum = 0.0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qGray(img.pixel(x, y));
        return sum / (img.width() * img.height());
    };
    EXPECT_NEAR(mean(thumb), mean(shown), 1.0);
    const QString missing = testenv::root() + QStringLiteral("/no/such/folder/thumb.bmp");
    EXPECT_FALSE(scan.SaveThumbnail(missing, 0, 0, 400, 400, 200, 200));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ScanTest, ABaseAndMaskModelIgnoresWhatChangedOutsideTheMask)
{
    // A scene of two marks; the base region holds mark A and a part that
    // processing will change afterwards, blanked in the mask image.
    QImage scene(300, 300, QImage::Format_Grayscale8);
    scene.fill(60);
    // QRect's right and bottom are the last pixels inside, hence the <= in both loops. In an 8-bit
    // grey image setPixel takes a colour, so the grey is passed through qRgb.
    const auto fillRect = [](QImage& img, const QRect& r, int grey) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                img.setPixel(x, y, qRgb(grey, grey, grey));
    };
    fillRect(scene, QRect(100, 100, 20, 8), 200); // mark A
    fillRect(scene, QRect(106, 92, 8, 24), 200);
    fillRect(scene, QRect(130, 95, 15, 20), 160); // what processing will mill away
    scan.SetImage(scene);
    const QRect base(90, 85, 60, 40);
    const QString baseFile = testenv::root() + QStringLiteral("/BaseImageSDC.bmp");
    const QString maskFile = testenv::root() + QStringLiteral("/MaskImageSDC.bmp");
    ASSERT_TRUE(scan.SaveAreaImage(baseFile, base.x(), base.y(), base.width(), base.height()));
    QImage masked = scene.copy(base);
    // In the base region's own coordinates the part to be milled starts at column 40 and ends at
    // column 54. The painted strip, columns 35 to 59 over the full height, covers it with a margin
    // and leaves the mark at columns 10 to 29 untouched.
    fillRect(masked, QRect(35, 0, 25, 40), 255);
    ASSERT_TRUE(masked.save(maskFile, "BMP"));
    ASSERT_TRUE(scan.LoadSearchModel(1, baseFile, maskFile));
    ASSERT_TRUE(scan.LoadSearchModel(2, baseFile));

    // After processing the milled part is dark and the scene moved by (7, -5).
    QImage after(300, 300, QImage::Format_Grayscale8);
    after.fill(60);
    fillRect(after, QRect(107, 95, 20, 8), 200);
    fillRect(after, QRect(113, 87, 8, 24), 200);
    fillRect(after, QRect(137, 90, 15, 20), 20);
    scan.SetImage(after);
    scan.MatchingPassLevel = 80.0;
    double x = 0.0, y = 0.0;
    ASSERT_EQ(scan.SearchModel(0, 0, 300, 300, 1, x, y), 1);
    // The search reports the centre of the match, not its corner. The base corner (90, 85) moved
    // by (7, -5) is (97, 80), and half of 59 and of 39 pixels more gives (126.5, 99.5).
    EXPECT_NEAR(x, base.x() + 7 + (base.width() - 1) / 2.0, 0.5);
    EXPECT_NEAR(y, base.y() - 5 + (base.height() - 1) / 2.0, 0.5);
    EXPECT_EQ(scan.SearchModel(0, 0, 300, 300, 2, x, y), 0) << "the plain model is thrown off by the change";

    // Writing an empty file first yields the path, and the save then replaces it with a 10 x 10
    // picture, which does not match the 60 x 40 base.
    const QString other = testenv::writeFile(QStringLiteral("small.bmp"), QByteArray());
    QImage(10, 10, QImage::Format_Grayscale8).save(other, "BMP");
    EXPECT_FALSE(scan.LoadSearchModel(3, baseFile, other)) << "sizes differ";
    EXPECT_FALSE(scan.LoadSearchModel(3, baseFile, testenv::root() + QStringLiteral("/none.bmp")));
}

TEST_F(ScanTest, ASearchPassesFromItsLevelUpAndReportsScoreAndLevelEitherWay)
{
    QImage scene(200, 200, QImage::Format_Grayscale8);
    const auto grey = [](int v) { return qRgb(v, v, v); };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            scene.setPixel(x, y, grey((x * 7 + y * 3) % 97 + 60));
    for (int y = 80; y < 110; ++y)
        for (int x = 60; x < 100; ++x)
            scene.setPixel(x, y, grey((x / 5 + y / 5) % 2 ? 220 : 30));
    scan.SetImage(scene);
    const QString model = testenv::root() + QStringLiteral("/model.bmp");
    ASSERT_TRUE(scan.SaveAreaImage(model, 55, 75, 50, 40));
    ASSERT_TRUE(scan.LoadSearchModel(1, model));
    // Half the scene changes, so the best score lies below 100.
    for (int y = 95; y < 115; ++y)
        for (int x = 55; x < 105; ++x)
            scene.setPixel(x, y, grey(128));
    scan.SetImage(scene);
    // This local list hides the fixture's events member and collects score and level pairs
    // instead.
    std::vector<std::pair<double, double>> events;
    scan.OnSearchComplete = [&](double score, double level) { events.emplace_back(score, level); };
    double x = 0, y = 0;
    // With a pass level of 0 the search succeeds and reveals the real score, from which the two
    // levels at the limit are made below.
    scan.MatchingPassLevel = 0;
    ASSERT_EQ(scan.SearchModel(0, 0, 200, 200, 1, x, y), 1);
    const double score = events.back().first;
    ASSERT_GT(score, 10);
    ASSERT_LT(score, 99);
    EXPECT_NEAR(x, 55 + 24.5, 0.5);
    EXPECT_NEAR(y, 75 + 19.5, 0.5);
    struct Case {
        double level;
        int found;
    };
    // The pass level is inclusive: a level equal to the score finds the model, and one just 0.01
    // above it does not. The callback reports the same score and the level in both cases, while a
    // failed search sets the position to (0, 0).
    for (const Case c : { Case { score, 1 }, Case { score + 0.01, 0 } }) {
        scan.MatchingPassLevel = c.level;
        EXPECT_EQ(scan.SearchModel(0, 0, 200, 200, 1, x, y), c.found) << c.level;
        EXPECT_EQ(events.back(), std::make_pair(score, c.level));
        if (c.found == 0) {
            EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.0, 0.0));
        }
    }
}

TEST_F(ScanTest, AnAreaScanPaintsTheDacRectangleAtItsPlaceAndLeavesTheRestOfThePicture)
{
    // 60 um across: the die's cross with its bars 30 um apart.
    sim().setAxisPosition(0, -20.0);
    EXPECT_EQ(CoSockOptics::Create()->SetMagIndex(6), S_OK);
    const auto runOut = [&] {
        for (int i = 0; i < 2000 && scan.IsScanning() != 0; ++i)
            testenv::clock().advance(10);
    };
    ASSERT_EQ(scan.StartAddScan(0, 1648, 1648, 200, 200, 0, 1, 4, 4, 3, 0, 0, 0, 0, 0, 0, 200, 200), 0);
    runOut();
    const cv::Mat before = Grab(scan).clone();
    // The picture's middle stripe (rows 80 to 119) scanned into its top rows.
    const int dacX = 2048 - 100 * 4;
    // This scan uses 12-bit DAC values with the centre at 2048 and 4 steps a pixel. Row 80 lies 20
    // rows above the middle, so the stripe begins at 2048 - 80 = 1968.
    const int dacY = 2048 + (80 - 100) * 4;
    ASSERT_EQ(scan.AddScanArea(1, dacX, dacY, 200, 40, 0, 1, 4, 4, 3, 0, 0, 0, 0, 0, 0, 200, 40), 0);
    runOut();
    EXPECT_EQ(scan.FrameCount(), 1) << "one frame, then the scan ends";
    const cv::Mat after = Grab(scan);
    ASSERT_EQ(after.size(), before.size()) << "the picture keeps its size";
    // The maximum norm of the difference must be exactly zero, so not one pixel below the painted
    // rows may change.
    EXPECT_EQ(cv::norm(after(cv::Rect(0, 40, 200, 160)), before(cv::Rect(0, 40, 200, 160)), cv::NORM_INF), 0.0);
    const auto diff = [&](int fromRow) {
        return cv::norm(after(cv::Rect(0, 0, 200, 40)), before(cv::Rect(0, fromRow, 200, 40)), cv::NORM_L1)
            / (200.0 * 40.0);
    };
    // The stripe is scanned anew, so an exact match with the old rows is not asked for. It only
    // has to be clearly closer to the middle stripe than to what the top rows showed before.
    EXPECT_LT(diff(80), 0.5 * diff(0)) << "the top rows show the middle stripe";
    // An image rectangle outside the picture scans nothing.
    const int starts = scan.StartCalls;
    // Rows 180 to 219 would run past the picture's 200 rows. The refused call still counts as a
    // start call, as the last check shows.
    EXPECT_EQ(scan.AddScanArea(1, dacX, dacY, 200, 40, 0, 1, 4, 4, 3, 0, 0, 0, 0, 0, 180, 200, 40), -1);
    EXPECT_EQ(scan.IsScanning(), 0);
    EXPECT_EQ(scan.StartCalls, starts + 1);
}

TEST_F(ScanTest, ATiltedModelIsShortenedAcrossTheTiltAxisWhicheverSideFacesTheDetector)
{
    // A 40 x 60 pattern of 4-pixel blocks, seen on a surface inclined by
    // 50 degrees: its height shrinks by cos 50, its width stays.
    cv::Mat pattern(60, 40, CV_8U);
    // The fixed seed makes the pattern and the noise around it the same on each run.
    cv::RNG rng(3);
    for (int y = 0; y < 60; y += 4)
        for (int x = 0; x < 40; x += 4)
            pattern(cv::Rect(x, y, 4, 4)).setTo(rng.uniform(0, 256));
    const QString model = testenv::root() + QStringLiteral("/tilted.bmp");
    ASSERT_TRUE(imaging::PictureOfGrey(pattern).save(model, "BMP"));
    cv::Mat seen;
    // 60 x cos 50 is 38.57, which rounds to 39 rows.
    const int rows = static_cast<int>(std::lround(60 * std::cos(50.0 * 3.14159265358979323846 / 180.0)));
    cv::resize(pattern, seen, cv::Size(40, rows), 0, 0, cv::INTER_AREA);
    cv::Mat scene(200, 200, CV_8U);
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    seen.copyTo(scene(cv::Rect(120, 50, 40, rows)));
    scan.SetImage(imaging::PictureOfGrey(scene));
    scan.MatchingPassLevel = 90.0;
    double x = 0, y = 0;
    for (const bool detectorSide : { true, false }) {
        SCOPED_TRACE(detectorSide);
        ASSERT_TRUE(scan.LoadModelTilted(1, model, 50.0, detectorSide, true));
        ASSERT_EQ(scan.SearchModel(0, 0, 200, 200, 1, x, y), 1);
        EXPECT_NEAR(x, 120 + 19.5, 0.5);
        // The centre of 39 rows starting at row 50 is 50 + 19 = 69, and it must be the same
        // whichever side faces the detector.
        EXPECT_NEAR(y, 50 + (rows - 1) / 2.0, 0.5);
    }
    // The model as it is does not fit the inclined view.
    ASSERT_TRUE(scan.LoadModel(1, model));
    EXPECT_EQ(scan.SearchModel(0, 0, 200, 200, 1, x, y), 0);
}

TEST_F(ScanTest, AFrameShownStraightIsItsRawDataThroughTheDisplayLevels)
{
    // Single frames, each the whole average, shown through levels that are
    // not the default: the raw data hold each grey times the raw scale
    // (rounded as the average's conversion rounds), and the image is that
    // raw data through the levels, as shown again from it.
    scan.SetDisplayLevel(170.0, -5.0, 0.8);
    scan.ApplyDisplayLevel();
    StartFast(scan, 120);
    WaitFrames(scan, 3);
    scan.StopScanning();
    const QImage shown = scan.Image();
    std::vector<uint32_t> counts(65536);
    scan.GetHistogram(counts.data());
    // Marks the raw values that a whole grey from 0 to 255 can produce. nearbyint rounds halves to
    // even, as OpenCV's conversion does, since another rounding could mark a neighbouring value
    // instead.
    std::vector<bool> raws(65536, false);
    for (int g = 0; g < 256; ++g)
        raws[static_cast<size_t>(std::nearbyint(g * kAxRawPerGrey))] = true;
    for (size_t v = 0; v < counts.size(); ++v)
        EXPECT_TRUE(counts[v] == 0 || raws[v]) << "raw value " << v << " is no grey's";
    // The levels are unchanged, so building the picture again from the stored raw data must
    // reproduce the one the scan showed.
    scan.ApplyDisplayLevel();
    EXPECT_EQ(scan.Image(), shown);
}

namespace
{

// Frames of one grey all over, the k-th (from 0) of greys[k], the last one
// again after them.
class EvenFrames : public specimen::IFrameSource
{
public:
    // The list must not be empty, because Render takes size() - 1 as its last index and that would
    // wrap round.
    explicit EvenFrames(std::vector<int> greys)
        : greys_(std::move(greys))
    {
    }
    specimen::SpecimenView View(double, int) override { return {}; }
    cv::Mat Render(const specimen::SpecimenView&, cv::Size size, std::uint64_t) override
    {
        // With five greys, the frames from index 4 on all get the fifth one. The counter still
        // goes up for each of them, so Drawn tells how many were made.
        const int grey = greys_[std::min<std::size_t>(next_++, greys_.size() - 1)];
        return cv::Mat(size, CV_8U, cv::Scalar(grey));
    }
    // Goes through the whole-frame version, so a partial frame also uses up one grey. The clone
    // gives the result its own pixels instead of a view into the full frame.
    cv::Mat Render(const specimen::SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed) override
    {
        return Render(view, size, seed)(area).clone();
    }
    cv::Mat RenderCamera(const specimen::SpecimenView&, cv::Size size, std::uint64_t) override
    {
        return cv::Mat(size, CV_8U, cv::Scalar(0));
    }
    // Parking and exposing do nothing, so no burn mark can alter the known greys.
    void Park(const specimen::SpecimenView&, cv::Size, const cv::Point2d&, double) override { }
    void Expose(const specimen::SpecimenView&, cv::Size, const cv::Rect&, const cv::Mat&, double, double) override { }

    [[nodiscard]] std::size_t Drawn() const { return next_; }

private:
    std::vector<int> greys_;
    std::atomic<std::size_t> next_ = 0; // drawn on the scan chain's thread
};

} // namespace

TEST_F(ScanTest, AMovingAverageWeighsEachFrameIntoTheFramesBefore)
{
    // Frames of known greys: the first alone is the average, each later
    // one weighed into it. The raw data hold the average of the frames
    // taken (some may be drawn and not taken when the scan stops) times
    // the raw scale, as the library's conversions make them: one value
    // all over, the average after the second frame or a later one.
    const std::vector<int> greys { 200, 40, 120, 10, 90 };
    // The test keeps its own share of the source, so the number of frames drawn can still be read
    // after the chain has let go of it.
    const auto frames = std::make_shared<EvenFrames>(greys);
    ScanChain::instance().SetSource(frames);
    scan.SetMovingAverageWeight(0.25);
    StartFast(scan, 64, true);
    WaitFrames(scan, 4);
    scan.StopScanning();
    ScanChain::instance().SetSource(nullptr);
    std::vector<uint32_t> counts(65536);
    scan.GetHistogram(counts.data());
    // With even frames all 4096 pixels fall on one raw value, so one entry of the histogram must
    // hold the full count.
    const auto value = std::find(counts.begin(), counts.end(), 64u * 64u);
    ASSERT_NE(value, counts.end()) << "the raw data hold one value";
    cv::Mat average(1, 1, CV_32F, cv::Scalar(greys[0]));
    std::vector<int> raws;
    // Starts at 1, since the first frame alone is the starting average. With a weight of 0.25 the
    // averages run 200, then 0.25 x 40 + 0.75 x 200 = 160, then 150, 115 and 108.75. Using
    // OpenCV's own float arithmetic and conversion gives the same rounding as the control, so the
    // values can be compared exactly.
    for (std::size_t k = 1; k < frames->Drawn(); ++k) {
        const cv::Mat frame(1, 1, CV_32F, cv::Scalar(greys[std::min(k, greys.size() - 1)]));
        cv::addWeighted(frame, 0.25, average, 0.75, 0.0, average);
        cv::Mat raw;
        average.convertTo(raw, CV_16U, kAxRawPerGrey);
        raws.push_back(raw.at<uint16_t>(0, 0));
    }
    EXPECT_NE(std::find(raws.begin(), raws.end(), static_cast<int>(value - counts.begin())), raws.end())
        << "raw value " << value - counts.begin() << " after " << frames->Drawn() << " frames drawn";
}
