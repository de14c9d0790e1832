// The screens' live pictures on the simulated instrument: a screen's
// magnification step changes the field of its own beam's picture by the
// ratio of the screen manager's field factors, and two screens scanning the
// two beams each show their own beam.

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/axscan/ScanChain.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{

constexpr int kSide = 400;

} // namespace

class ScreenPictures : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber: the screens have scan controls
        debugsettings::SetLive(v);
        ScanChain::instance().SetSource(nullptr);
        // The simulated VME controller works with the 24-step table, as the
        // start-up finds out from its version.
        Form_KyrMain->ModelTableB = false;
        sm().Screen1->ScanCtrl = &scan1;
        sm().Screen0->ScanCtrl = &scan0;
        sm().Screen1->BeamKind = beamkind::Eb;
        sm().Screen0->BeamKind = beamkind::Fib;
        const cv::Rect2d r = specimen::SpecimenModel::Feature("Square10").rect;
        sim().setAxisPosition(0, r.x + r.width / 2.0);
        sim().setAxisPosition(1, r.y + r.height / 2.0);
    }
    void TearDown() override
    {
        scan1.StopScanning();
        scan0.StopScanning();
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Starts the screen's live picture (if it is not running) and takes a frame scanned after now.
    cv::Mat live(int screen)
    {
        TAxScanForm* c = sm().GetScanControl(screen);
        if (c->IsScanning() == 0)
            c->StartFastScan(0, 0, 0, kSide, kSide, 64, 64, 0, 0, kSide, kSide, 0, 0, 0, 0, 0);
        c->NotifyEvent(1139);
        const int want = c->FrameCount() + 3;
        for (int i = 0; i < 2000 && c->FrameCount() < want; ++i)
            testenv::clock().advance(10);
        const intptr_t h = c->GetImageHandle(0, 0, c->ImageWidth(), c->ImageHeight());
        QImage img = c->ImageOfHandle(h);
        cv::Mat m
            = cv::Mat(img.height(), img.width(), CV_8U, img.bits(), static_cast<size_t>(img.bytesPerLine())).clone();
        c->ReleaseImageHandle(h);
        return m;
    }
    static double centreWidth(const cv::Mat& img)
    {
        const std::vector<double> row = picture::Profile(img, img.rows / 2, true, 4);
        const auto width = picture::RunWidth(row, img.cols / 2, row[4]);
        return width ? *width : -1.0;
    }
    TAxScanForm scan1;
    TAxScanForm scan0;
};

TEST_F(ScreenPictures, AScreensMagnificationStepChangesTheFieldOfItsOwnBeamByTheRatioOfTheFieldFactors)
{
    struct Case {
        bool tableB;
        int screen;
        int from;
        int to;
    };
    for (const Case& c : { Case { false, 0, 9, 11 }, Case { false, 1, 9, 11 }, Case { false, 1, 11, 8 },
             Case { true, 0, 18, 21 }, Case { true, 1, 20, 18 } }) {
        SimConfig config = sim().config();
        config.controllerVersion = c.tableB ? QStringLiteral("Ver1.00.09") : QStringLiteral("V4.2");
        sim().setConfig(config);
        Form_KyrMain->ModelTableB = c.tableB;
        const int other = 1 - c.screen;
        const uint8_t kind = sm().GetBeamKind(c.screen);
        sm().SetMagIndex(other, c.tableB ? 18 : 9);
        sm().SetMagIndex(c.screen, c.from);
        const double before = centreWidth(live(c.screen));
        const double otherBefore = centreWidth(live(other));
        sm().SetMagIndex(c.screen, c.to);
        const double after = centreWidth(live(c.screen));
        ASSERT_GT(before, 0.0) << c.screen << " " << c.from;
        ASSERT_GT(after, 0.0) << c.screen << " " << c.to;
        const double ratio = GetFovFactor(kind, c.from) / GetFovFactor(kind, c.to);
        EXPECT_NEAR(after / before, ratio, 0.05 * ratio) << "screen " << c.screen << ": " << c.from << " -> " << c.to;
        // The picture's pitch is the factor the screen manager converts with.
        EXPECT_NEAR(after * GetFovFactor(kind, c.to), 10.0, 0.5) << "screen " << c.screen;
        EXPECT_NEAR(centreWidth(live(other)), otherBefore, 1.0) << "the other screen keeps its field";
        EXPECT_EQ(sm().GetMagIndex(c.screen), c.to);
        scan1.StopScanning();
        scan0.StopScanning();
    }
}

TEST_F(ScreenPictures, TwoScreensScanningTheTwoBeamsEachShowTheirOwnBeam)
{
    sm().SetMagIndex(0, 9);
    sm().SetMagIndex(1, 9);
    // While the SEM scans, the scan and signal chain serves the SEM.
    KyrCom->SetBeamCtrlMode(1);
    const cv::Mat sem = live(1);
    const cv::Mat fib = live(0);
    ASSERT_EQ(scan1.ActiveBoardId(), 1);
    ASSERT_EQ(scan0.ActiveBoardId(), 0);
    EXPECT_NE(scan1.IsScanning(), 0);
    EXPECT_NE(scan0.IsScanning(), 0);
    // Each against a quiet picture of each beam taken straight from the
    // instrument, all smoothed beyond the fast scan's noise.
    const auto smooth = [](const cv::Mat& img) {
        cv::Mat out;
        cv::GaussianBlur(img, out, cv::Size(), 3.0);
        return out;
    };
    const auto reference = [&](specimen::Beam beam) {
        const auto source = sim().frameSource(beam);
        return smooth(source->Render(source->View(100.0, kSide), cv::Size(kSide, kSide), 3));
    };
    const cv::Mat ion = reference(specimen::Beam::Ion);
    const cv::Mat electron = reference(specimen::Beam::Electron);
    const double fibIon = picture::Correlation(smooth(fib), ion);
    const double semElectron = picture::Correlation(smooth(sem), electron);
    EXPECT_GT(fibIon, 0.95);
    EXPECT_GT(semElectron, 0.95);
    EXPECT_LT(picture::Correlation(smooth(fib), electron), fibIon - 0.1);
    EXPECT_LT(picture::Correlation(smooth(sem), ion), semElectron - 0.1);
}
