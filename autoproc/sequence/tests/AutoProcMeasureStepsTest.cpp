#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/sequence/tests/AutoProcStepsFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "screens/ImageInfo.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"

using autoprocstepsfixture::StepsWorld;

namespace autoprocmeasurestepstest
{
// A point and a measure view whose buttons the tests replace with doubles.
class MeasureSteps : public StepsWorld
{
protected:
    void SetUp() override
    {
        StepsWorld::SetUp();
        addPoint(1, 5.0, 6.0, 2.0, 0.0, 0.0);
        // The steps reach the view through this global pointer, so it has to exist before a test
        // calls any of them.
        MeasureForm = new TMeasureForm();
    }
    void TearDown() override
    {
        // A step may have opened the recipe dialog. Both globals are cleared after the delete so
        // that the next test cannot reach a dead object, and deleting a null pointer does nothing.
        delete KYRPropertyDlg_MeasureFile;
        KYRPropertyDlg_MeasureFile = nullptr;
        delete MeasureForm;
        MeasureForm = nullptr;
        StepsWorld::TearDown();
    }
    // Reads the table's current record, so a test with several points must locate the one it means
    // first.
    static int pointValue(const char* field) { return points().FieldByName(QLatin1String(field)).AsInteger(); }
    // The measurement double: the press starts it; it ends with the status
    // after the given seconds of clock time (never when negative).
    static void measurementEndsAfter(double seconds, uint8_t status)
    {
        // The end is an absolute tick counted from this call, not from the press: 30.0 seconds
        // gives now + 30000. The value -1 marks an end that never comes, which the poll recognises
        // by its sign.
        const int64_t end = seconds < 0 ? -1 : GetTickCount() + static_cast<int64_t>(seconds * 1000);
        // The empty handler keeps a press from starting a real measurement, while the button
        // itself still goes down.
        MeasureForm->KyrBtn_MeasureStart->OnClick = [](QObject*) { };
        MeasureForm->KyrBtn_MeasureStart->setDown(false);
        measureEnd_ = end;
        measureStatus_ = status;
    }
    // Polls the wait step as the queue does, the double ending the
    // measurement when its time has come.
    static int32_t waitMeasurement()
    {
        // The measurement is ended before the step is called, so the step sees the new status and
        // the released button within the same poll.
        return runStep([] {
            if (measureEnd_ >= 0 && GetTickCount() >= measureEnd_) {
                MeasureForm->Status = measureStatus_;
                MeasureForm->KyrBtn_MeasureStart->setDown(false);
            }
            return seq().StepWaitAutoMeasure();
        });
    }
    // Static, so that the lambda in waitMeasurement can use them without capturing anything.
    // measurementEndsAfter sets both anew for a test.
    static inline int64_t measureEnd_ = -1;
    static inline uint8_t measureStatus_ = 0;
};
} // namespace autoprocmeasurestepstest

using autoprocmeasurestepstest::MeasureSteps;

// The view's status code decides what the point gets: code 0 becomes point status 1 and code 3
// becomes 4 with an error line. The wait step returns 1 and leaves the abort flag clear in both
// cases, which is what lets a run go on.
TEST_F(MeasureSteps, AFinishedMeasurementIsRecordedByItsStatusAndAFailureLetsTheRunGoOn)
{
    struct Case {
        uint8_t code;
        int status;
        const char* line;
    } cases[] = {
        { 0, 1, "Status Completed Auto Measurement" },
        { 3, 4, "Error  Measurement Failure (MatchingError)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        measurementEndsAfter(30.0, c.code);
        EXPECT_EQ(seq().StepStartAutoMeasure(), 1);
        EXPECT_TRUE(MeasureForm->KyrBtn_MeasureStart->Down());
        const int64_t start = GetTickCount();
        EXPECT_EQ(waitMeasurement(), 1);
        // Shows that the wait held until the button was released. The end tick was fixed before
        // the start step ran, so a start step that used clock time would eat into this span.
        EXPECT_GE(GetTickCount() - start, 30000);
        EXPECT_EQ(pointValue("Status"), c.status);
        EXPECT_EQ(logLines().last(), QLatin1String(c.line));
        EXPECT_FALSE(seq().IsAborted());
    }
}

TEST_F(MeasureSteps, AMeasurementStillRunningAfterTenMinutesIsStoppedWithAnErrorAndAnAbort)
{
    // The measurement never ends by itself, so only the time limit can finish the wait.
    measurementEndsAfter(-1, 0);
    EXPECT_EQ(seq().StepStartAutoMeasure(), 1);
    const int64_t start = GetTickCount();
    EXPECT_EQ(waitMeasurement(), 0);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_GT(GetTickCount() - start, TAutoProcSequence::kMaxMeasureMs);
    // The limit must be passed but by no more than 200 ms, which leaves room for the polling
    // interval.
    EXPECT_LE(GetTickCount() - start, TAutoProcSequence::kMaxMeasureMs + 200);
    EXPECT_FALSE(MeasureForm->KyrBtn_MeasureStart->Down());
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("Error  StepWaitAutoMeasure: Measurement not finished after 10 minutes")));
}

TEST_F(MeasureSteps, TheMatchingButtonIsRunWithTheStatusClearedAndItsOutcomeRecorded)
{
    // A leftover failure code, so that the handler below can tell whether the step cleared it
    // before pressing.
    MeasureForm->Status = 3;
    int clicks = 0;
    // The handler checks the status at the moment of the press and then reports code 2, which the
    // step must record as point status 4. The click count proves that the check inside was
    // reached.
    MeasureForm->KyrBtn_Matching->OnClick = [&clicks](QObject*) {
        ++clicks;
        EXPECT_EQ(MeasureForm->Status, 0);
        MeasureForm->Status = 2;
    };
    EXPECT_EQ(seq().StepMatchMeasureImage(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pointValue("Status"), 4);
    EXPECT_EQ(logLines().last(), QStringLiteral("Error  Measurement Failure (MagDifferent)"));
}

TEST_F(MeasureSteps, TheMeasurementRecipeIsLoadedOnlyInTheMeasurementPassOfAMeasuringRecipe)
{
    measureRecipeGateB();
    struct Case {
        uint8_t pass;
        bool enabled;
        // Pass 2 and the enabled flag are both needed; each of the first two cases lacks one of
        // them.
        bool loads;
    } cases[] = { { 1, true, false }, { 2, false, false }, { 2, true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass * 10 + c.enabled);
        MeasureForm->MeasureRecipe.RecipeName.clear();
        setRecipe("AutoMeasureEnabled", c.enabled);
        seq().Pass = c.pass;
        const qsizetype lines = logLines().size();
        // A skipped load also returns 1, so the queue goes on; only the recipe name and the log
        // tell the cases apart.
        EXPECT_EQ(seq().StepSelectMeasureRecipe(), 1);
        EXPECT_EQ(MeasureForm->MeasureRecipe.RecipeName, c.loads ? QStringLiteral("Gate B") : QString());
        EXPECT_EQ(logLines().size(), lines + (c.loads ? 1 : 0));
    }
    // The loading case is the last one, so this looks at the state left by that load.
    EXPECT_EQ(MeasureForm->MeasureArea->LineCtrl->Count(), 1);
}

TEST_F(MeasureSteps, TheReviewPositionSubtractsTheBeamShiftFromXAndAddsItToY)
{
    // The two shifts differ and are not zero, so swapped axes or a wrong sign would change the
    // result.
    KyrCom->SetBeamShift(2.0, 3.0);
    // The expected shift is worked out from the value read back, not from the 2.0 and 3.0 that
    // were set.
    const double bX = KyrCom->GetBeamShiftX() * KyrCom->GetMaxBeamShift() / 20.0;
    const double bY = KyrCom->GetBeamShiftY() * KyrCom->GetMaxBeamShift() / 20.0;
    ASSERT_NE(bX, 0.0);
    ASSERT_NE(bY, 0.0);
    const std::array<double, 5> at = stage();
    EXPECT_EQ(seq().StepRegisterReviewPosition(), 1);
    Table& p = points();
    // With a stage X of 5000 and a shift of 10 the point gets (5000 - 10) / 1000 = 4.99; a stage Y
    // of 6000 with a shift of 15 gives 6.015. The other three axes are only divided by 1000.
    EXPECT_DOUBLE_EQ(p.FieldByName(QStringLiteral("RevPosiX")).AsFloat(), (at[0] - bX) / 1000.0);
    EXPECT_DOUBLE_EQ(p.FieldByName(QStringLiteral("RevPosiY")).AsFloat(), (at[1] + bY) / 1000.0);
    EXPECT_DOUBLE_EQ(p.FieldByName(QStringLiteral("RevPosiZ")).AsFloat(), at[2] / 1000.0);
    EXPECT_DOUBLE_EQ(p.FieldByName(QStringLiteral("RevPosiT")).AsFloat(), at[3] / 1000.0);
    EXPECT_DOUBLE_EQ(p.FieldByName(QStringLiteral("RevPosiR")).AsFloat(), at[4] / 1000.0);
}

TEST_F(MeasureSteps, TheBeamOfTheMeasurementImageIsPressedUnlessDownOrDisabled)
{
    autoprocstepsfixture::Screens screens;
    TKyrBtn* eb = Form_KyrMain->KyrBtn_EB;
    TKyrBtn* fib = Form_KyrMain->KyrBtn_FIB;
    ASSERT_NE(eb, nullptr);
    ASSERT_NE(fib, nullptr);
    int ebClicks = 0;
    int fibClicks = 0;
    // The handlers only count, so a press switches no beam and the button states of each case stay
    // under the test's control.
    eb->OnClick = [&ebClicks](QObject*) { ++ebClicks; };
    fib->OnClick = [&fibClicks](QObject*) { ++fibClicks; };
    seq().Pass = 2;
    struct Case {
        uint8_t beam; // of the measurement image: 0 ion, 1 electron
        bool ebEnabled;
        bool ebDown;
        bool fibDown;
        int ebPressed;
        int fibPressed;
    } cases[] = {
        { 1, true, false, true, 1, 0 },
        { 1, false, false, true, 0, 0 },
        { 1, true, true, false, 0, 0 },
        { 0, true, true, false, 0, 1 },
        { 0, true, false, true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.beam) << c.ebEnabled << c.ebDown << c.fibDown);
        ebClicks = fibClicks = 0;
        MeasureForm->ImageInfo->BeamSrc = c.beam;
        eb->setEnabled(c.ebEnabled);
        eb->setDown(c.ebDown);
        fib->setDown(c.fibDown);
        EXPECT_EQ(seq().StepSetBeamType(), 1);
        EXPECT_EQ(ebClicks, c.ebPressed);
        EXPECT_EQ(fibClicks, c.fibPressed);
    }
    // The capture step below is checked with the electron beam button enabled, whichever case ran
    // last above.
    eb->setEnabled(true);

    // Capture: type 1 the electron beam, any other the ion beam; nothing
    // without the change switched on.
    struct Capture {
        bool change;
        int type;
        int ebPressed;
        int fibPressed;
    } captures[] = { { true, 1, 1, 0 }, { true, 0, 0, 1 }, { true, 2, 0, 1 }, { false, 1, 0, 0 } };
    for (const Capture& c : captures) {
        SCOPED_TRACE(testing::Message() << c.change << c.type);
        ebClicks = fibClicks = 0;
        setRecipe("ChgCaptCondEnabled", c.change);
        setRecipe("CaptCondBeamType", c.type);
        EXPECT_EQ(seq().StepSetCaptureBeamType(), 1);
        EXPECT_EQ(ebClicks, c.ebPressed);
        EXPECT_EQ(fibClicks, c.fibPressed);
    }
}

TEST_F(MeasureSteps, TheReviewImageIsScreenOnesPictureStoredInThePointOnlyWithARealGrabber)
{
    autoprocstepsfixture::Screens screens;
    const debugsettings::Values was = debugsettings::Live();
    // Changes the one field in a copy of the saved settings, so the others keep their values.
    const auto grabber = [&was](uint8_t genesis) {
        debugsettings::Values v = was;
        v.genesis = genesis;
        debugsettings::SetLive(v);
    };
    grabber(0);
    TAxScanForm scan;
    ScreenManager->Screen1->ScanCtrl = &scan;
    TAxScanForm* ctrl = ScreenManager->GetScanControl(1);
    ASSERT_EQ(ctrl, &scan);
    ctrl->resize(64, 48);
    QImage picture(64, 48, QImage::Format_Grayscale8);
    picture.fill(90);
    ctrl->SetImage(picture);
    // The value that stores nothing comes first; after a stored picture the point would no longer
    // be empty.
    for (const uint8_t genesis : { 1, 0 }) {
        SCOPED_TRACE(int(genesis));
        grabber(genesis);
        EXPECT_EQ(seq().StepCaptureReviewImage(), 1);
        QImage stored;
        (void)stored.loadFromData(points().FieldByName(QStringLiteral("RevImg")).AsBytes());
        // Loading from empty bytes leaves a null image of size 0 x 0, so the load's own result is
        // not needed.
        EXPECT_EQ(stored.size(), genesis == 0 ? QSize(64, 48) : QSize(0, 0));
        // A null image has no pixels to read, hence the -1 in its place.
        EXPECT_EQ(stored.isNull() ? -1 : qGray(stored.pixel(10, 10)), genesis == 0 ? 90 : -1);
        // A picture handle borrowed from the control must be given back, whether or not an image
        // was stored.
        EXPECT_EQ(ctrl->LentHandles(), 0);
    }
    debugsettings::SetLive(was);
    // The control is a local of this test, so the screen must let go of it before it is destroyed.
    ScreenManager->Screen1->ScanCtrl = nullptr;
    EXPECT_EQ(logLines().last(), QStringLiteral("Action Capturing Review Image"));
}

TEST_F(MeasureSteps, TheMeasureMagnificationIsThatOfTheImageLoweredForCoarseByTheRoundedStepsDownToZero)
{
    autoprocstepsfixture::Screens screens;
    const debugsettings::Values was = debugsettings::Live();
    debugsettings::Values real = was;
    real.genesis = 0;
    debugsettings::SetLive(real);
    TAxScanForm scan;
    scan.resize(800, 600);
    ScreenManager->Screen1->ScanCtrl = &scan;
    TAxScanForm measureImage;
    MeasureForm->AxGen_Measure = &measureImage;
    MeasureForm->ImageInfo->Pitch = 0.5;
    MeasureForm->ImageInfo->ZoomRatio = 1.0;

    // Finds the image's own magnification index first; the cases are measured against it.
    EXPECT_EQ(seq().StepRestoreMeasureMag(), 1);
    const int fine = ScreenManager->GetMagIndex(1);
    // With fewer than three steps below it, the first case would end at the floor and say nothing
    // about rounding.
    ASSERT_GE(fine, 3);
    ASSERT_LE(fine, 23);
    struct Case {
        double down;
        // 2.6 steps round to 3, where cutting off would give fine - 2; 0.0 changes nothing; 99.0
        // stops at index 0 and does not go negative.
        int index;
    } cases[] = { { 2.6, fine - 3 }, { 0.0, fine }, { 99.0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down);
        setRecipe("MeasureMagDownStep", c.down);
        EXPECT_EQ(seq().StepAdjustMeasureMagForCoarse(), 1);
        EXPECT_EQ(ScreenManager->GetMagIndex(1), c.index);
        // Brings the index back up, so that each case starts from the same place.
        EXPECT_EQ(seq().StepRestoreMeasureMag(), 1);
        EXPECT_EQ(ScreenManager->GetMagIndex(1), fine);
    }
    // A loaded recipe's picture decides, not the coarser one scanned last.
    MeasureForm->ImageInfo->Pitch = 2.0;
    // With the last scan at 2.0 and the recipe at 0.5, getting the fine index again shows that the
    // recipe's pitch was used.
    MeasureForm->MeasureRecipe.Pitch = 0.5;
    EXPECT_EQ(seq().StepRestoreMeasureMag(), 1);
    EXPECT_EQ(ScreenManager->GetMagIndex(1), fine);
    // Without the view's image control nothing changes and nothing is logged.
    MeasureForm->AxGen_Measure = nullptr;
    // Two steps would show as fine - 2 if the step still acted.
    setRecipe("MeasureMagDownStep", 2.0);
    const qsizetype lines = logLines().size();
    EXPECT_EQ(seq().StepAdjustMeasureMagForCoarse(), 1);
    EXPECT_EQ(ScreenManager->GetMagIndex(1), fine);
    EXPECT_EQ(logLines().size(), lines);
    ScreenManager->Screen1->ScanCtrl = nullptr;
    debugsettings::SetLive(was);
}

TEST_F(MeasureSteps, InARunAMatchingFailureOfTheMeasurementMarksThePointAndTheNextPointIsMeasured)
{
    addPoint(2, 7.0, 6.0, 2.0, 0.0, 0.0);
    setRecipe("AutoMeasureEnabled", true);
    // The measurement double ends at once with a matching failure.
    MeasureForm->KyrBtn_MeasureStart->OnClick = [](QObject*) {
        MeasureForm->Status = 3;
        MeasureForm->KyrBtn_MeasureStart->setDown(false);
    };
    QStringList measured;
    // Fills only the measurement queue; the other kinds stay empty. Three steps are enough: start,
    // wait, and one that notes the point.
    seq().FillQueue = [&measured](TSequencer& q, TAutoProcSequence::Queue kind) {
        if (kind != TAutoProcSequence::kMeasureQueue)
            return;
        seq().AddStep(q, QStringLiteral("StepStartAutoMeasure"), [] { return seq().StepStartAutoMeasure(); });
        seq().AddStep(q, QStringLiteral("StepWaitAutoMeasure"), [] { return seq().StepWaitAutoMeasure(); });
        // Reached only when the wait step lets the queue go on, so the names collected are the
        // points whose failed measurement did not end the run.
        seq().AddStep(q, QStringLiteral("after"), [&measured] {
            measured << points().FieldByName(QStringLiteral("Name")).AsString();
            return 1;
        });
    };
    w().KyrBtnStart->setDown(true);
    seq().Run();
    w().KyrBtnStart->setDown(false);
    EXPECT_EQ(measured, (QStringList { "P1", "P2" }));
    for (const int id : { 1, 2 }) {
        ASSERT_TRUE(points().Locate(QStringLiteral("ProcID"), id));
        EXPECT_EQ(pointValue("Status"), 4) << id;
    }
    // Two measurements leave four of these lines, so the count covers every place that logs the
    // failure, not the number of points.
    EXPECT_EQ(logLines().count(QStringLiteral("Error  Measurement Failure (MatchingError)")), 4);
    // Only the processing pass (no processing view here) aborted.
    EXPECT_FALSE(seq().IsAborted());
    // The abort lines remain in the log although the flag reads clear by the time the run returns.
    EXPECT_EQ(logLines().count(QStringLiteral("Action *** Abort Sequence ***")), 2);
}
