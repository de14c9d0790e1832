/*
 * Drives the steps a processing run takes beside the milling itself: monitoring image, drift
 * reference, position check, SEM steps and pattern refresh. Most tests hand a step number to
 * SideSequenceTick and compare the number it returns, which is the step to run next; a returned
 * number equal to the given one means the step is still waiting. State passes between ticks
 * through the view, the areas, the helper forms and the pictures set on the shared scan, so paired
 * steps such as 34 and 38 must run in that order. Operator answers are queued on the test dialogs
 * before the tick that asks.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QPoint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/tests/MainteParameters.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"

namespace sidesequencetest
{

constexpr int kImage = 400;

// A picture with texture everywhere, so that any part of it is found again.
QImage Textured(int shiftX, int shiftY)
{
    // The margin of 20 pixels on each side leaves room for the shift: with shiftX 6 the cut starts
    // at column 14 and ends before 414, inside the 440. A shift beyond 20 either way would put the
    // cut outside the matrix and OpenCV would throw.
    cv::Mat big(kImage + 40, kImage + 40, CV_8U);
    // The fixed seed gives the same texture on every call, so two pictures differ by their shift
    // alone.
    cv::RNG(3).fill(big, cv::RNG::UNIFORM, 0, 255);
    cv::Mat blurred;
    cv::blur(big, blurred, cv::Size(5, 5));
    // Cutting further left moves the content right in the picture, so a positive shift means right
    // and down.
    const cv::Mat part = blurred(cv::Rect(20 - shiftX, 20 - shiftY, kImage, kImage)).clone();
    // This QImage constructor borrows the matrix's memory, which is freed on return; copy() gives
    // the result pixels of its own.
    return QImage(part.data, part.cols, part.rows, static_cast<int>(part.step), QImage::Format_Grayscale8).copy();
}

} // namespace sidesequencetest

// Adds to the factory view a row of four areas, the second being the current one, and a scan form
// that serves both screens. Area 0 thus stands for the areas already done and areas 2 and 3 for
// those still to come, which is what the position tests compare.
class SideSequenceTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormDriftCorrect);
        CreateForm(FormMSEMImage);
        CreateForm(FormCutSeeUtility);
        setGenesis(0);
        ScanChain::instance().SetSource(nullptr);
        scan.resize(sidesequencetest::kImage, sidesequencetest::kImage);
        // Both screens share the fixture's own scan, so a picture set on it is seen whichever
        // screen the step asks.
        sm().Screen0->ScanCtrl = &scan;
        sm().Screen1->ScanCtrl = &scan;
        for (int i = 0; i < 4; ++i) {
            TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
            a.Left = 100 + 40 * i;
            a.Top = 150;
            a.Right = a.Left + 30;
            a.Bottom = 180;
            // Param.Left runs 0, 10, 20, 30, apart from the pixel positions 100, 140, 180, 220. A
            // shift of area 3 can therefore be read as its Param.Left minus 30.
            a.Param.Left = i * 10.0;
            a.Param.Top = -5.0;
            a.Param.Width = 3.0;
            a.Param.Height = 3.0;
        }
        // The current area in the middle of the image, where the position check takes its model.
        const int cx = view().ProcArea->width() / 2;
        const int cy = view().ProcArea->height() / 2;
        area(1).Left = cx - 15;
        area(1).Right = cx + 15;
        area(1).Top = cy - 15;
        area(1).Bottom = cy + 15;
        view().FCurAreaIndex = 1;
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        scan.StopScanning();
        // The screens hold plain pointers to a member of this fixture, so they are cleared before
        // the base class takes the screens down and before the member goes.
        sm().Screen0->ScanCtrl = nullptr;
        sm().Screen1->ScanCtrl = nullptr;
        FactoryViewFixture::TearDown();
    }
    TKYRProcData& area(int i) { return *view().ProcArea->KYRProc()->GetItem(i); }
    TAxScanForm scan;
};

TEST_F(SideSequenceTest, WithTheVirtualFrameGrabberTheMonitoringImageReturnsToTheScanAtOnce)
{
    setGenesis(1);
    view().RdButton_SIMSelect->setChecked(true);
    EXPECT_EQ(view().SideSequenceTick(18), 19);
    EXPECT_EQ(view().SideSequenceTick(19), 16);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(SideSequenceTest, APausedMonitoringAsksToContinueAndNoStopsTheRun)
{
    setGenesis(0);
    view().CkBox_PauseSEM->setChecked(true);
    // The scans are already complete, 5 of 5, yet Yes leads to 16 and not to 17: while the pause
    // is on, the operator's answer decides and the count does not.
    view().ScanCount = 5;
    view().ScanTarget = 5;
    for (const auto& [answer, next] : { std::pair { mrYes, 16 }, std::pair { mrNo, 41 } }) {
        testenv::dialogs().clear();
        testenv::dialogs().answer(answer);
        EXPECT_EQ(view().SideSequenceTick(19), next);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Continue Processing?") });
    }
    // Without the pause: an area whose scans are done goes on to its end.
    view().CkBox_PauseSEM->setChecked(false);
    EXPECT_EQ(view().SideSequenceTick(19), 17);
    // With 2 of 5 scans done the area goes back to scanning at 16.
    view().ScanCount = 2;
    EXPECT_EQ(view().SideSequenceTick(19), 16);
}

TEST_F(SideSequenceTest, TheSemMonitoringImageWaitsForTheSliceImagingSequenceToEnd)
{
    setGenesis(0);
    view().RdButton_SEMSelect->setChecked(true);
    EXPECT_EQ(view().SideSequenceTick(18), 19);
    // Step 18 starts the slice imaging timer, and step 19 then polls it.
    EXPECT_TRUE(FormMSEMImage->Timer_MSEMSeq->enabled());
    EXPECT_EQ(view().SideSequenceTick(19), 19) << "the sequence is still running";
    FormMSEMImage->Timer_MSEMSeq->setEnabled(false);
    // The end of the sequence is played by hand: timer off and its tag at 100. The check below
    // asks just that step 19 is left, since the step after it depends on the scan counts.
    SetTag(FormMSEMImage->Timer_MSEMSeq, 100);
    EXPECT_NE(view().SideSequenceTick(19), 19);
}

TEST_F(SideSequenceTest, ADriftReferenceAfterTheAreaIsTakenAtTheAreaAndItsOutcomeChoosesTheWay)
{
    view().FDriftRefCondition = 16;
    TTimer* t = FormDriftCorrect->Timer_DriftCorrect;
    t->OnTimer = {}; // the drift window's own steps are not what is tested here
    for (uint8_t mode : { 0, 1 }) {
        area(1).Param.ReferenceMode = mode;
        // Set beforehand so that the check below proves step 32 drops the old reference; a
        // leftover true could pass for the new one in step 33.
        FormDriftCorrect->FRefExists = true;
        EXPECT_EQ(view().SideSequenceTick(32), 33);
        // The reference mode picks where the drift window's sequence starts: 109 for mode 1, 10
        // for mode 0. With the handler removed above, the tag stays there and step 33 keeps
        // waiting.
        EXPECT_EQ(GetTag(t), mode == 1 ? 109 : 10);
        EXPECT_EQ(FormDriftCorrect->FMarkKind, mode);
        EXPECT_TRUE(t->enabled());
        EXPECT_FALSE(FormDriftCorrect->FRefExists);
        EXPECT_EQ(view().SideSequenceTick(33), 33) << "the reference is still being made";
    }
    // Made: on to the next area, or to the position check when it is asked for.
    SetTag(t, 16);
    FormDriftCorrect->FRefExists = true;
    EXPECT_EQ(view().SideSequenceTick(33), 29);
    area(1).Param.ConfirmPosiEnabled = true;
    EXPECT_EQ(view().SideSequenceTick(33), 34);
    // Failed, whether the window still shows 30 or already -1: the operator decides.
    for (int failed : { 30, -1 }) {
        SetTag(t, failed);
        testenv::dialogs().clear();
        testenv::dialogs().answer(mrYes);
        // The position check is still asked for from above, but after a failed reference Yes goes
        // to 29, not 34. FRefExists is also still true, so the tag alone marks the failure.
        EXPECT_EQ(view().SideSequenceTick(33), 29) << failed;
        testenv::dialogs().answer(mrNo);
        EXPECT_EQ(view().SideSequenceTick(33), 41) << failed;
        EXPECT_EQ(view().FAbortCode, 2);
        EXPECT_EQ(testenv::dialogs().texts().value(0), QStringLiteral("Reference Point Not Found. Continue?"));
    }
}

TEST_F(SideSequenceTest, APositionMatchMovesOnlyTheLaterAreas)
{
    using namespace sidesequencetest;
    scan.SetImage(Textured(0, 0));
    // Step 34 takes the model from the picture present at that moment, so the shifted picture must
    // be set after it and before step 38.
    EXPECT_EQ(view().SideSequenceTick(34), 35);
    // The specimen moved by 6 pixels right and 4 down.
    scan.SetImage(Textured(6, 4));
    // Size of one image pixel in the units of Param, used to turn the expected pixel shift into
    // area coordinates.
    const double f = GetFovFactor(sm().GetBeamKind(sm().GetScreenNo(&view())), sm().GetMagIndex(sm().GetScreenNo(&view())));
    const double before0 = area(0).Param.Left;
    const double before1 = area(1).Param.Left;
    const double laterX = area(2).Param.Left;
    const double laterY = area(3).Param.Top;
    EXPECT_EQ(view().SideSequenceTick(38), 29);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(area(0).Param.Left, before0);
    EXPECT_EQ(area(1).Param.Left, before1);
    const double dx = area(2).Param.Left - laterX;
    const double dy = area(3).Param.Top - laterY;
    EXPECT_NEAR(dx, 6.0 * f, 0.6 * f);
    // Image rows count downwards while Param.Top grows upwards, so 4 pixels down becomes -4 times
    // the factor.
    EXPECT_NEAR(dy, -4.0 * f, 0.6 * f);
    // Area 3 began at 30, so this shows that both later areas moved by the same amount.
    EXPECT_DOUBLE_EQ(area(3).Param.Left - 30.0, dx);
    // A yellow cross marks the match on the overlay, which shows the 400-pixel image at 800.
    auto* overlay = view().findChild<TKYRDispInfo*>();
    ASSERT_NE(overlay, nullptr);
    const QImage drawn = overlay->grab().toImage();
    // The overlay is at twice the image's scale, so the shift of 6 and 4 pixels appears as 12 and
    // 8.
    const QPoint centre(overlay->width() / 2 + 12, overlay->height() / 2 + 8);
    // Looks up to 3 pixels to either side of a point, at right angles to the arm, which covers the
    // match's tolerance of two overlay pixels.
    const auto yellowNear = [&drawn](QPoint at, QPoint across) {
        for (int k = -3; k <= 3; ++k) {
            const QColor c = drawn.pixelColor(at + k * across);
            if (c.red() > 200 && c.green() > 200 && c.blue() < 60)
                return true;
        }
        return false;
    };
    // The match is found within a pixel of the image, two of the overlay.
    for (const QPoint& arm : { QPoint(40, 0), QPoint(-40, 0), QPoint(0, 40), QPoint(0, -40) })
        EXPECT_TRUE(yellowNear(centre + arm, arm.x() != 0 ? QPoint(0, 1) : QPoint(1, 0))) << arm.x() << "," << arm.y();
    // A point 80 from the centre lies past the arm's end; lines drawn across the whole overlay
    // would fail here.
    EXPECT_FALSE(yellowNear(centre + QPoint(80, 0), QPoint(0, 1))) << "arms of 60";
}

TEST_F(SideSequenceTest, APositionCheckAtAnOffCentreAreaMovesTheLaterAreasOnlyByTheDrift)
{
    using namespace sidesequencetest;
    // The processed area near the top left, its reference mark on it; the
    // model is the image's centre part without the area and its mark.
    area(1).Left = 100;
    area(1).Right = 130;
    area(1).Top = 150;
    area(1).Bottom = 180;
    const double sx = double(kImage) / view().ProcArea->width();
    const double sy = double(kImage) / view().ProcArea->height();
    // Converts the area from editor pixels to image pixels. The 31 counts both edges, 100 to 130.
    // For an editor 800 wide the factor is 0.5, giving a start of 50 and a width of 15 after
    // truncation.
    const QRect milled(int(100 * sx), int(150 * sy), int(31 * sx), int(31 * sy));
    FormDriftCorrect->FRefLeft = milled.left() - 2;
    FormDriftCorrect->FRefTop = milled.top() - 2;
    FormDriftCorrect->FRefImageSize = 20;
    const double f = GetFovFactor(sm().GetBeamKind(sm().GetScreenNo(&view())), sm().GetMagIndex(sm().GetScreenNo(&view())));
    struct Case {
        int driftX, driftY;
    };
    // The case without drift comes first: any movement there would come from the area's distance
    // from the centre and not from the specimen. The areas keep their shift between cases, so the
    // starting values are read again inside the loop.
    for (const Case& c : { Case { 0, 0 }, Case { 6, 4 } }) {
        scan.SetImage(Textured(0, 0));
        EXPECT_EQ(view().SideSequenceTick(34), 35);
        // The processing milled the area dark; the specimen drifted.
        QImage after = Textured(c.driftX, c.driftY);
        // The dark patch is placed with the drift added, since a milled box moves with the
        // specimen. QRect's bottom and right are inside the rectangle, hence <=.
        for (int y = milled.top(); y <= milled.bottom(); ++y)
            for (int x = milled.left(); x <= milled.right(); ++x)
                after.setPixel(x + c.driftX, y + c.driftY, qRgb(0, 0, 0));
        scan.SetImage(after);
        const double laterX = area(2).Param.Left;
        const double laterY = area(2).Param.Top;
        const double earlier = area(0).Param.Left;
        EXPECT_EQ(view().SideSequenceTick(38), 29);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
        // Within a fraction of a pixel (the match's own sub-pixel estimate).
        EXPECT_NEAR(area(2).Param.Left - laterX, c.driftX * f, 0.25 * f) << c.driftX;
        EXPECT_NEAR(area(2).Param.Top - laterY, -c.driftY * f, 0.25 * f) << c.driftY;
        EXPECT_EQ(area(0).Param.Left, earlier);
    }
}

TEST_F(SideSequenceTest, APositionThatIsNotFoundIsReportedAndTheRunGoesOn)
{
    using namespace sidesequencetest;
    scan.SetImage(Textured(0, 0));
    EXPECT_EQ(view().SideSequenceTick(34), 35);
    // An even grey has no texture to match, so the search must fail.
    QImage flat(kImage, kImage, QImage::Format_Grayscale8);
    flat.fill(128);
    scan.SetImage(flat);
    const double later = area(2).Param.Left;
    // A failed match leads to the same step as a good one; the message and the unmoved later area
    // tell them apart.
    EXPECT_EQ(view().SideSequenceTick(38), 29);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Matching Error! for SDC") });
    EXPECT_EQ(area(2).Param.Left, later);
}

TEST_F(SideSequenceTest, TheMaintenanceWindowsSkipErrorLetsAPositionNotFoundPassWithoutAMessage)
{
    using namespace sidesequencetest;
    MainteParameters mainte;
    QImage flat(kImage, kImage, QImage::Format_Grayscale8);
    flat.fill(128);
    for (bool skip : { true, false }) {
        mainte.para().SetSkipError(skip);
        testenv::dialogs().clear();
        // A new model is taken in each pass, since the flat picture of the previous pass is still
        // on the scan.
        scan.SetImage(Textured(0, 0));
        EXPECT_EQ(view().SideSequenceTick(34), 35);
        scan.SetImage(flat);
        EXPECT_EQ(view().SideSequenceTick(38), 29) << "the run goes on either way";
        EXPECT_EQ(testenv::dialogs().texts().isEmpty(), skip) << skip;
    }
}

TEST_F(SideSequenceTest, TheSemStepsWaitForTheUtilityAndStopWithCodeEightAfterFiveMinutes)
{
    EXPECT_EQ(view().SideSequenceTick(30), 29) << "an idle utility lets the run go on";
    FormCutSeeUtility->Busy = true;
    view().SemRefTime = Now();
    EXPECT_EQ(view().SideSequenceTick(31), 31);
    // 301 seconds is just past the five-minute limit; the tick before, with a fresh time, kept
    // waiting at 31.
    view().SemRefTime = Now().addSecs(-301);
    EXPECT_EQ(view().SideSequenceTick(31), 41);
    EXPECT_EQ(view().FAbortCode, 8);
    EXPECT_FALSE(FormCutSeeUtility->IsBusy()) << "the utility is not left busy";
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("SEM Reference Time out")));
}

TEST_F(SideSequenceTest, APatternRefreshWhoseEndTestHoldsEndsTheArea)
{
    setGenesis(0);
    CreateForm(FormSkeletonProcManager);
    FormSkeletonProcManager->CheckBoxSelfEndEnable->setChecked(true);
    scan.SetImage(sidesequencetest::Textured(0, 0));
    // The area's count and the view's kept total are equal, and the refresh must leave the count
    // at 40 although it takes an image.
    area(1).SetTotalCount(40);
    view().RefreshKeptTotal = 40;
    for (const auto& [selfEnd, next] : { std::pair { false, TFactoryForm::kSideReselectGas }, std::pair { true, 17 } }) {
        FormSkeletonProcManager->CheckBoxSelfEndEnable->setChecked(selfEnd);
        // An end target above any share of pattern pixels: the test holds whenever it is asked.
        FormSkeletonProcManager->EditSelfProcEndTarget->setText(QStringLiteral("100"));
        EXPECT_EQ(view().SideSequenceTick(23), next) << selfEnd;
        EXPECT_EQ(area(1).TotalCount(), 40);
        EXPECT_TRUE(QFileInfo::exists(TFactoryForm::DataFile(QStringLiteral("2ContrastImage.bmp"))));
    }
    EXPECT_EQ(view().ScanTarget, view().ReadScanCount());
    // With the virtual frame grabber no image is taken.
    setGenesis(1);
    // The self end is still switched on from the last pass, yet the step goes to 16 and not to 17,
    // as there is no image to test.
    EXPECT_EQ(view().SideSequenceTick(23), 16);
}

// With the gas closed, the pattern refresh takes the high-current lens
// shift back before it captures its image.
TEST_F(SideSequenceTest, APatternRefreshTakesTheHighCurrentLensShiftBackOnceTheGasIsClosed)
{
    MainteParameters mainte;
    TScanCtrl& fib = *sm().GetFibScanCtrl();
    fib.CurrentIndex = 2;
    ASSERT_NE(fib.GetCurrentCondition(), nullptr);
    TScanData& condition = *fib.GetCurrentCondition();
    // The table of the condition's own voltage has to be selected first, or the row edited below
    // would belong to another table.
    MainteForm->SelectApTable(condition.GetAccIndex());
    Table& t = *MainteForm->Table_ApData;
    // Locate moves to the condition's row if there is one, which is then edited; otherwise a row
    // is added, so the test does not depend on the table's contents.
    if (t.Locate(QStringLiteral("AP-No"), condition.GetApTableNo()))
        t.Edit();
    else
        t.Append();
    t.FieldByName(QStringLiteral("AP-No")).SetValue(condition.GetApTableNo());
    t.FieldByName(QStringLiteral("ProbeCurrent")).SetValue(20000.0);
    t.Post();
    // Confirms that the condition reads the posted 20000 back through the table and so counts as
    // high current.
    ASSERT_GE(condition.GetProbeCurrent(), 10000.0);
    fib.DefocusProc = true;
    fib.ApplyHighCurrentOLShift();
    // Without a shift in place beforehand, the final check would pass with nothing taken back.
    ASSERT_TRUE(condition.OLShifted);
    view().FCurGas = nullptr;
    SetTag(view().Timer_ProcessMonit, 20);
    // Calls the monitor timer's handler directly, so one step runs at once; the next step is read
    // from the timer's tag rather than from a return value.
    view().Timer_ProcessMonitTimer(view().Timer_ProcessMonit);
    EXPECT_EQ(GetTag(view().Timer_ProcessMonit), 21);
    EXPECT_FALSE(condition.OLShifted);
}
