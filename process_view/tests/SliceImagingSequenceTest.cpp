/*
 * Runs the slice-imaging sequence on the simulated instrument, mostly through runSequence, which
 * starts it, advances the test clock in 100 ms steps and notes the step numbers until the sequence
 * timer's tag reads 100. A test first sets the parameters, the feed or a stuck scan, then judges
 * the run by the steps passed, the simulated time and SeqResult. Result 1 means the image was
 * taken, 2 that the conditions were not reached, 3 that the auto focus timed out and 4 that the
 * scan did not end. The auto focus timeout is the exception: it enters the sequence at step 5 and
 * calls the timer handler by hand.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Buttons.h"
#include "process_view/tests/SliceImagingFixture.h"
#include "screens/conditions/BeamCtrl.h"
#include "shell/strips/KyrMainFormSub.h"

using SliceImagingSequence = SliceImagingFixture;

TEST_F(SliceImagingSequence, WithTheSemReadyTheImageIsScannedOnScreenZeroAndTheResultIsOne)
{
    // Calls recorded while the fixture was set up are dropped, so the SetSignalInput call found
    // below belongs to this run.
    SimInstrument::instance().clearCalls();
    const std::vector<int> steps = runSequence();
    ASSERT_EQ(step(), 100);
    EXPECT_EQ(review().SeqResult, 1);
    EXPECT_EQ(steps.front(), 0);
    EXPECT_TRUE(passed(steps, 6));
    EXPECT_FALSE(passed(steps, 2)) << "no auto focus asked";
    EXPECT_GE(elapsedMs, 2000) << "the conditions settle at least 2 s";
    EXPECT_TRUE(callsOf("SetSignalInput").contains(QStringLiteral("1,12"))) << "the magnification code went to channel 1";
    EXPECT_EQ(sm().GetBeamKind(0), 1);
    EXPECT_GT(scan0.FrameCount(), 0) << "an image was scanned";
    EXPECT_FALSE(review().Timer_MSEMSeq->enabled());
}

TEST_F(SliceImagingSequence, AMagnificationThatNeverComesEndsAfterSixtySecondsWithoutAnImage)
{
    // The scan channel holds at most step 47: code 60 is never read back.
    review().Param.MagCode = 60;
    // runSequence gives up only after 600 s of simulated time, so an end near 60 s is the
    // sequence's own. The upper bound leaves one second for polling.
    const std::vector<int> steps = runSequence();
    EXPECT_EQ(review().SeqResult, 2);
    EXPECT_FALSE(passed(steps, 6));
    EXPECT_GE(elapsedMs, 60000);
    EXPECT_LT(elapsedMs, 61000);
}

TEST_F(SliceImagingSequence, AScreenThatKeepsScanningEndsTheSequenceWithFour)
{
    // IsScanning now returns 1 whatever the scan does, so step 6 waits for an end that does not
    // come. TearDown releases the flag before it stops the scan.
    scan0.held = true;
    const std::vector<int> steps = runSequence();
    EXPECT_EQ(review().SeqResult, 4);
    EXPECT_TRUE(passed(steps, 6));
    EXPECT_FALSE(passed(steps, 7));
    // The 180 s wait comes on top of the time the conditions take to settle, hence a window of
    // five seconds here.
    EXPECT_GE(elapsedMs, 180000);
    EXPECT_LT(elapsedMs, 185000);
}

TEST_F(SliceImagingSequence, AnAutoFocusThatNeverEndsIsStoppedAfterThreeMinutesAndTheImageStillTaken)
{
    // The panel's auto focus is running and never reports its end.
    scan0.AutoFocusNeverEnds = true;
    // With the panel's own focus timer off, the clock steps below cannot run its handler, and the
    // button is left to this test and the sequence.
    Form_KyrMainSub->TimerAFMonit->setEnabled(false);
    Form_KyrMainSub->SPB_AF->setDown(true);
    // The step is entered without StartSequence, so its start time has to be set as well for the
    // wait to count from now.
    SetTag(review().Timer_MSEMSeq, 5);
    review().SeqStepTime = TScreenManager::GetTickMSec();
    // 1799 passes of 100 ms make 179.9 s, just short of the limit; the 200 ms after the loop bring
    // it to 180.1 s.
    for (int i = 0; i < 1799; ++i) {
        testenv::clock().advance(100);
        review().Timer_MSEMSeqTimer();
        Form_KyrMainSub->SPB_AF->setDown(true);
    }
    EXPECT_EQ(step(), 5) << "still waiting just before three minutes";
    testenv::clock().advance(200);
    review().Timer_MSEMSeqTimer();
    // This 3 is provisional: the sequence goes on, and the end of the image scan replaces it with
    // 1.
    EXPECT_EQ(review().SeqResult, 3);
    EXPECT_TRUE(step() == 6 || step() == 7) << "on to the image";
    EXPECT_FALSE(Form_KyrMainSub->SPB_AF->Down());
    // The image is still taken: its scan's end reports the image.
    for (int i = 0; i < 600 && step() != 100; ++i) {
        testenv::clock().advance(100);
        review().Timer_MSEMSeqTimer();
    }
    EXPECT_EQ(step(), 100);
    EXPECT_EQ(review().SeqResult, 1);
}

TEST_F(SliceImagingSequence, AutoFocusRunsBeforeTheFirstImageOnlyOrEveryIntervalWithoutAcb)
{
    const struct {
        int interval;
        std::vector<bool> focus; // per image
        std::vector<bool> acb;
    } cases[] = {
        { 0, { true, false, false, false }, { true, false, false, false } },
        { 3, { true, false, false, true, false, false, true }, { false, false, false, false, false, false, false } },
    };
    // With interval 0 only image 0 is focused, with step 2 before it. With interval 3 images 0, 3
    // and 6 are focused and step 2 is left out. The count runs on between the images of a case, so
    // it is reset once per case.
    for (const auto& c : cases) {
        review().Param.UseAutoFocus = true;
        review().Param.IntervalAutoFocus = c.interval;
        review().ResetAutoFocusCount();
        for (size_t i = 0; i < c.focus.size(); ++i) {
            const std::vector<int> steps = runSequence();
            EXPECT_EQ(passed(steps, 4), c.focus[i]) << c.interval << " image " << i;
            EXPECT_EQ(passed(steps, 2), c.acb[i]) << c.interval << " image " << i;
            EXPECT_EQ(review().SeqResult, 1);
        }
    }
}

TEST_F(SliceImagingSequence, StayKeepsTheSemConditionAndAConditionNotTakenEndsWithTwo)
{
    TScanCtrl* eb = sm().GetEbScanCtrl();
    ASSERT_NE(eb, nullptr);
    const uint8_t before = eb->CurrentIndex;
    review().Param.ScanCondition = 16;
    (void)runSequence();
    EXPECT_EQ(eb->CurrentIndex, before);
    EXPECT_EQ(review().SeqResult, 1);
    // A condition the SEM column cannot take (no column data here) is asked
    // for again and again until the sequence gives up.
    review().Param.ScanCondition = before == 12 ? 13 : 12;
    (void)runSequence();
    // The same result as for a magnification that is never read back.
    EXPECT_EQ(review().SeqResult, 2);
    EXPECT_NE(eb->CurrentIndex, review().Param.ScanCondition);
}

TEST_F(SliceImagingSequence, TheSliceFeedCorrectionsAreAppliedBeforeTheImageAndTheFeedCleared)
{
    review().SliceFeed = 25.0;
    (void)runSequence();
    EXPECT_DOUBLE_EQ(review().SliceFeed, 0.0);
    // With the auto focus due by its interval the corrections wait for the next image.
    review().Param.UseAutoFocus = true;
    // After the reset the next image counts as the first, so its focus is due and the feed of 25
    // must still be there afterwards.
    review().Param.IntervalAutoFocus = 2;
    review().ResetAutoFocusCount();
    review().SliceFeed = 25.0;
    const std::vector<int> steps = runSequence();
    EXPECT_TRUE(passed(steps, 4));
    EXPECT_DOUBLE_EQ(review().SliceFeed, 25.0);
}

TEST_F(SliceImagingSequence, ARecordedSliceImageIsKeptAsFourFilesOnlyInLiveModeAndForTheSem)
{
    review().Param.ImagePath = KyrSysInfo->GetHomePath() + QStringLiteral("\\Rec");
    review().PrepareRecordFolder(-1);
    (void)runSequence();
    ASSERT_EQ(review().SeqResult, 1);
    review().CaptureMonitorImage(&host0);
    EXPECT_EQ(review().ImageCount, 1);
    EXPECT_EQ(review().CurrentIndex, 0);
    for (const char* ext : { ".bmp", ".iif", ".raw", ".sif" })
        EXPECT_TRUE(QFileInfo::exists(ResolvePath(review().ImageFileName(0, QLatin1String(ext))))) << ext;
    const IniFile ctrl(ResolvePath(review().Param.ImagePath + QStringLiteral("\\MONITOR_CTRL.INI")));
    EXPECT_EQ(ctrl.ReadInteger(QStringLiteral("MSEM_CONTROL"), QStringLiteral("TOTAL_IMAGES"), 0), 1);
    EXPECT_EQ(review().KyrLabel_CurrentNo->Caption(), QStringLiteral("No. 1 / 1"));

    // An ion image, or review mode, records nothing.
    info0.BeamSrc = 0;
    review().CaptureMonitorImage(&host0);
    info0.BeamSrc = 1;
    // BeamSrc is back at 1 here, so the released record button alone keeps the count at 1.
    review().KyrBtn_Rec->setDown(false);
    review().KyrBtn_RecClick(nullptr);
    review().CaptureMonitorImage(&host0);
    EXPECT_EQ(review().ImageCount, 1);
    EXPECT_TRUE(review().KyrBtn_Open->isEnabled());
}
