#include <cmath>
#include <memory>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

namespace
{

constexpr int kSide = 200;
// The milled box in image pixels: 40 x 30 from (80, 85), centred on the field.
const cv::Rect kBox(80, 85, 40, 30);
constexpr double kSputterUm3PerNc = 0.27;

} // namespace

class MillingTest : public ScanTest
{
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        scan.DAC16bit = true;
        // The 30 um film square fills the middle of a 60 um field.
        const cv::Rect2d square = specimen::SpecimenModel::Feature("Square30").rect;
        sim().setAxisPosition(0, square.x + square.width / 2);
        sim().setAxisPosition(1, square.y + square.height / 2);
        ASSERT_EQ(CoSockOptics::Create()->SetMagIndex(6), S_OK);
        sim().setIonProbeCurrent(10000.0);
        StartFast(scan, kSide);
        WaitFrames(scan, 2);
    }
    void RunOut()
    {
        for (int i = 0; i < 20000 && scan.IsScanning() != 0; ++i)
            testenv::clock().advance(10);
    }
    // A processing raster of the box in the accumulating mode, passes times.
    void MillBox(int passes)
    {
        scan.StartAddScan(-1, DacX(), DacY(), kBox.width, kBox.height, 0, passes, 64, 64, 13, 0, 0, 0, 0, kBox.x,
            kBox.y, kBox.width, kBox.height);
        RunOut();
    }
    // The DAC start of the box: the beam mills where the DAC sends it.
    int DacX() const { return scan.DacCentre() + (kBox.x - kSide / 2) * scan.DacStep(); }
    int DacY() const { return scan.DacCentre() + (kBox.y - kSide / 2) * scan.DacStep(); }
    double HeightAtBoxCentre()
    {
        const specimen::ViewGeometry g(sim().specimenView(specimen::Beam::Ion, 1.0, kSide), cv::Size(kSide, kSide));
        return sim().specimen()->HeightAt(
            g.ToSpecimen({ kBox.x + (kBox.width - 1) / 2.0, kBox.y + (kBox.height - 1) / 2.0 }));
    }
    cv::Mat LiveImage()
    {
        StartFast(scan, kSide, true);
        WaitFrames(scan, 8);
        return Grab(scan);
    }
};

TEST_F(MillingTest, AProcessingScanOfABoxMillsAHoleOfItsSizeThatDeepensWithTheDose)
{
    const std::uint64_t before = sim().specimen()->Revision();
    (void)LiveImage();
    EXPECT_EQ(sim().specimen()->Revision(), before) << "imaging leaves the sample as it is";
    EXPECT_NEAR(HeightAtBoxCentre(), specimen::kFilmThickness, 1e-4);

    // Depth per pass: sputter yield x charge per pixel / pixel area.
    const double pixelUm = sim().pixelPitchUm(specimen::Beam::Ion);
    const double nanocoulombs = 10000.0 * TAxScanForm::DwellOfCode(13, scan.AddScanD_wait) * 1e-9;
    const double perPass = kSputterUm3PerNc * nanocoulombs / (pixelUm * pixelUm);
    MillBox(20);
    EXPECT_NEAR(specimen::kFilmThickness - HeightAtBoxCentre(), 20 * perPass, 0.01 * 20 * perPass);

    // The hole shows dark in the ion image, the size of the scanned box.
    const cv::Mat img = LiveImage();
    const auto darkRun = [&](bool alongRow, int line, int inside, int outside) {
        std::vector<double> p = picture::Profile(img, line, alongRow, 4);
        for (double& v : p)
            v = 255.0 - v;
        return picture::RunWidth(p, inside, p[static_cast<size_t>(outside)]);
    };
    const auto width = darkRun(true, 100, 100, 65);
    const auto height = darkRun(false, 100, 100, 65);
    ASSERT_TRUE(width && height);
    EXPECT_NEAR(*width, kBox.width, 1.0);
    EXPECT_NEAR(*height, kBox.height, 1.0);

    MillBox(20);
    EXPECT_NEAR(specimen::kFilmThickness - HeightAtBoxCentre(), 40 * perPass, 0.01 * 40 * perPass)
        << "twice the dose, twice the depth";
}

TEST_F(MillingTest, PassesShorterThanTheExposureIntervalReachTheSampleOnItsTickBetweenFrames)
{
    // Passes reach the sample at most every 500 ms, on the scan timer's
    // tick: also when no frame is taken on that tick.
    constexpr int kRange = 10;
    const double passMs = TAxScanForm::ProcessFrameUs(false, kBox.width, kBox.height,
                              TAxScanForm::DwellOfCode(kRange, scan.AddScanD_wait), scan.AddScanS_wait,
                              scan.AddScanF_wait)
        / 1000.0;
    ASSERT_GT(passMs, 40.0);
    ASSERT_LT(passMs, 250.0);
    const int before = static_cast<int>(500.0 / passMs);
    // No frame is taken on the 500 ms tick.
    ASSERT_LT(std::ceil(before * passMs / 20.0) * 20.0, 500.0);
    ASSERT_GT(std::ceil((before + 1) * passMs / 20.0) * 20.0, 500.0);
    const double pixelUm = sim().pixelPitchUm(specimen::Beam::Ion);
    const double perPass = kSputterUm3PerNc * 10000.0 * TAxScanForm::DwellOfCode(kRange, scan.AddScanD_wait) * 1e-9
        / (pixelUm * pixelUm);
    scan.StartAddScan(-1, DacX(), DacY(), kBox.width, kBox.height, 0, 100, 64, 64, kRange, 0, 0, 0, 0, kBox.x,
        kBox.y, kBox.width, kBox.height);
    testenv::clock().advance(499);
    EXPECT_NEAR(HeightAtBoxCentre(), specimen::kFilmThickness, 1e-6);
    testenv::clock().advance(1);
    EXPECT_NEAR(specimen::kFilmThickness - HeightAtBoxCentre(), before * perPass, 0.01 * before * perPass);
}

TEST_F(MillingTest, TheElectronBeamAndImagingScansLeaveTheSampleAsItIs)
{
    const std::uint64_t before = sim().specimen()->Revision();
    scan.AddScanArea(
        -1, 0, 0, kBox.width, kBox.height, 0, 5, 64, 64, 13, 0, 0, 0, 0, kBox.x, kBox.y, kBox.width, kBox.height);
    RunOut();
    scan.SetActiveBoardId(1);
    MillBox(5);
    EXPECT_EQ(sim().specimen()->Revision(), before);
    EXPECT_NEAR(HeightAtBoxCentre(), specimen::kFilmThickness, 1e-4);
}

TEST_F(MillingTest, AStoppedProcessingScanKeepsWhatItMilledSoFar)
{
    scan.StartAddScan(-1, DacX(), DacY(), kBox.width, kBox.height, 0, 100, 64, 64, 13, 0, 0, 0, 0, kBox.x, kBox.y,
        kBox.width, kBox.height);
    // A pass takes the board's frame time: the dwell of every point and the waits.
    const double passMs = TAxScanForm::ProcessFrameUs(false, kBox.width, kBox.height,
                              TAxScanForm::DwellOfCode(13, scan.AddScanD_wait), scan.AddScanS_wait, scan.AddScanF_wait)
        / 1000.0;
    testenv::clock().advance(static_cast<int>(std::ceil(10 * passMs)));
    scan.StopScanning();
    const double pixelUm = sim().pixelPitchUm(specimen::Beam::Ion);
    const double perPass
        = kSputterUm3PerNc * 10000.0 * TAxScanForm::DwellOfCode(13, scan.AddScanD_wait) * 1e-9 / (pixelUm * pixelUm);
    EXPECT_NEAR(specimen::kFilmThickness - HeightAtBoxCentre(), 10 * perPass, 0.01 * 10 * perPass);
}
