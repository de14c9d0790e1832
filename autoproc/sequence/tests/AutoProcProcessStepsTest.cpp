// The hand-off steps of the automatic sequence: stopping screen 1's scan,
// the processing of a point by the process view (its start button replaced
// by a double that ends the processing when the test says), the Z and tilt
// of the alignment on the simulated stage, and the wafer alignment through
// the linkage window's own buttons with its steps replaced by doubles.
#include <memory>

#include <QDir>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcParam.h"
#include "shell/strips/AppSelect.h"
#include "autoproc/sequence/tests/ScreenStepsFixture.h"

namespace autoprocprocessstepstest
{
// A scan control whose scan never stops.
class StuckScan : public TAxScanForm
{
public:
    // Answers 1 whatever was asked of the control before, so a step waiting for the scan to end
    // can only run into its time limit.
    int16_t IsScanning() override { return 1; }
};

// Common ground for the tests below: a point with a planned processing time, the drift window, and
// helpers to write the point, read the log, set the debug mode and fill the process areas.
class HandOff : public ScreenStepsTest
{
protected:
    void SetUp() override
    {
        ScreenStepsTest::SetUp();
        // The field counts in microseconds: 60.0e6 is a planned time of 60 s.
        setPoint("ProcTime", 60.0e6);
        CreateForm(FormDriftCorrect);
        (void)ionControl();
        // Drops messages left from the set-up, so that a test sees only its own.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The debug mode is a program-wide setting; the defaults must be back before another test
        // starts.
        debugsettings::SetLive({});
        ScreenStepsTest::TearDown();
    }
    static void setPoint(const char* field, const QVariant& value)
    {
        // A field can be written only between Edit and Post, and the change goes to the table's
        // current record.
        points().Edit();
        points().FieldByName(QLatin1String(field)).SetValue(value);
        points().Post();
    }
    // The log's lines as kind text and message.
    static QStringList logLines()
    {
        QStringList out;
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        // Before anything was logged the table may not exist, which counts as an empty log.
        // Otherwise columns 1 and 4 are joined, giving for example "Action Stop Scan".
        if (log.Exists())
            for (const QStringList& l : log.ReadRecords())
                out << l[1] + l[4];
        return out;
    }
    static void setDebugMode(int32_t mode)
    {
        debugsettings::Values v = debugsettings::Live();
        v.debugMode = mode;
        debugsettings::SetLive(v);
    }
    TActiveIonCtrlX& ion() { return ionControl(); }
    // The process view's areas, enabled or not.
    static void setAreas(std::initializer_list<bool> enabled)
    {
        TKYRProc& areas = *FactoryForm->ProcArea->KYRProc();
        // Starts from nothing, so an empty list leaves the view without any area at all.
        areas.Clear();
        for (bool on : enabled)
            areas.Add()->SetStatus(on ? procstatus::Enable : procstatus::Disable);
    }
};

// The process view's start button as a double: each press is counted by the
// state it was pressed in (down: start, up: stop); a started processing ends
// after the given clock time with the end state and error code (never when
// the time is negative), releasing the button as the view does.
class Processing : public HandOff
{
protected:
    void SetUp() override
    {
        HandOff::SetUp();
        // The button has already changed its state when the handler runs, so down means a start
        // and up a stop. The end tick is worked out from runMs at the press, which is why tests
        // set runMs before they start the processing.
        FactoryForm->SPB_Start->OnClick = [this](QObject*) {
            if (FactoryForm->SPB_Start->Down()) {
                ++starts;
                endAt = runMs < 0 ? -1 : GetTickCount() + runMs;
            } else {
                ++stops;
                endAt = -1;
            }
        };
        FactoryForm->SPB_Start->setDown(false);
    }
    // Polls the real wait step while playing the view's part. The lambda is passed as a plain
    // function pointer and cannot capture the fixture, so a test must set current before calling
    // this.
    int32_t waitProcessing()
    {
        return runStep([] {
            auto* self = current;
            // Stands for visible progress: the done time grows by 100 at each poll until the tick
            // in stillAfter, or without end when that is negative.
            if (self->advancing && (self->stillAfter < 0 || GetTickCount() < self->stillAfter))
                FactoryForm->DoneTime += 100.0;
            // State and code are in place before the step is polled with the button released, and
            // resetting endAt makes the end happen only once.
            if (self->endAt >= 0 && GetTickCount() >= self->endAt) {
                FactoryForm->FProcState = self->endState;
                FactoryForm->FAbortCode = self->errorCode;
                FactoryForm->SPB_Start->setDown(false);
                self->endAt = -1;
            }
            return FormAutoProc->AutoProcSeq->StepWaitSampleProcessing();
        });
    }
    // Repeats a step until it returns a positive value, the sequence aborts or the polls run out.
    // At 0.1 s a poll, 200000 polls cover 20000 s, well beyond the 7200 s of the longest
    // processing here. A result of 0 therefore means an abort or a used-up budget.
    static int32_t runStep(int32_t (*step)(), int polls = 200000)
    {
        int32_t r = step();
        for (int i = 0; r <= 0 && !seq().IsAborted() && i < polls; ++i) {
            seq().Wait(0.1);
            r = step();
        }
        return r;
    }
    int starts = 0;
    int stops = 0;
    int64_t runMs = 30000;
    // The tick at which the running processing ends; -1 while none is running or when it is never
    // to end.
    int64_t endAt = -1;
    // While set, the view's done time grows at every poll (until stillAfter, when not -1).
    bool advancing = false;
    int64_t stillAfter = -1;
    // The defaults describe a processing that completed; a test sets both for a failure.
    uint8_t endState = 3;
    uint8_t errorCode = 0;
    // Static, so it outlives the fixture object; each test that sets it clears it again at its
    // end.
    static inline Processing* current = nullptr;
};
} // namespace autoprocprocessstepstest

using autoprocprocessstepstest::HandOff;
using autoprocprocessstepstest::Processing;
using autoprocprocessstepstest::StuckScan;

// ---------------------------------------------------------------- stopping the scan

TEST_F(HandOff, TheStopScanStepsStopTheScanAndReleaseTheFlushLockExceptInDebugModesTenAndUp)
{
    using Step = int32_t (TAutoProcSequence::*)();
    const struct Case {
        const char* name;
        Step step;
        int32_t debugMode;
        // Also tells whether the lock is expected to be free after the step; modes 10 and 11 leave
        // it held.
        bool lockReleased;
    } cases[] = {
        { "StepStopScan", &TAutoProcSequence::StepStopScan, 0, true },
        { "StepStopScanAndWait", &TAutoProcSequence::StepStopScanAndWait, 0, true },
        { "StepStopScan", &TAutoProcSequence::StepStopScan, 10, false },
        { "StepStopScanAndWait", &TAutoProcSequence::StepStopScanAndWait, 11, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " debug " + std::to_string(c.debugMode));
        clearLog();
        setDebugMode(c.debugMode);
        // The eye button has to be down before the click, and the click then starts the scan the
        // step is to stop.
        sm().SetEyeDown(1, true);
        sm().ClickEye(1);
        ASSERT_TRUE(scan1.IsScanning());
        // The argument works the other way round from what the name suggests: false takes the lock
        // and true gives it back, as the checks on autoFlushLocked show.
        ASSERT_EQ(ion().LockAutoFlush(false), 0);
        EXPECT_EQ((seq().*c.step)(), 1);
        EXPECT_FALSE(sm().IsEyeDown(1));
        // In the debug modes only the eye button, the lock and the log are checked, not the scan
        // itself.
        if (c.debugMode == 0) {
            EXPECT_FALSE(scan1.IsScanning());
        }
        EXPECT_EQ(ion().Source().autoFlushLocked(), !c.lockReleased);
        EXPECT_EQ(logLines(), QStringList { QStringLiteral("Action Stop Scan") });
        EXPECT_FALSE(seq().IsAborted());
        // A debug case leaves the lock held and may leave the scan running; both are put right
        // before the next case.
        scan1.StopScanning();
        (void)ion().LockAutoFlush(true);
    }
    // With the eye up only the lock is released.
    setDebugMode(0);
    // The earlier cases left the eye button up, so the step finds no scan to stop and must log
    // nothing, yet still free the lock.
    clearLog();
    ASSERT_EQ(ion().LockAutoFlush(false), 0);
    EXPECT_EQ(seq().StepStopScan(), 1);
    EXPECT_FALSE(ion().Source().autoFlushLocked());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(HandOff, AScanStillRunningAfterThirtySecondsEndsTheRunAfterTwentySecondsOfFailureLines)
{
    StuckScan stuck;
    // Takes the place of the normal control on screen 1. The normal one is attached again at the
    // end, before this local is destroyed.
    attachScreen(*Form_KyrMain, 1, host1, stuck);
    using Step = int32_t (TAutoProcSequence::*)();
    const std::pair<const char*, Step> steps[] = { { "StepStopScan", &TAutoProcSequence::StepStopScan },
        { "StepStopScanAndWait", &TAutoProcSequence::StepStopScanAndWait } };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The step before ended in an abort, which would carry over into this one.
        seq().ClearAbort();
        clearLog();
        sm().SetEyeDown(1, true);
        const int64_t start = GetTickCount();
        EXPECT_EQ((seq().*step)(), 0);
        EXPECT_TRUE(seq().IsAborted());
        EXPECT_GE(GetTickCount() - start, 30000);
        // The wait must last the full 30 s and may overrun it by at most 1.5 s.
        EXPECT_LE(GetTickCount() - start, 31500);
        const QStringList lines = logLines();
        // The count is exact, so a change in the interval between failure lines, or in the time
        // before the first one, shows up here.
        EXPECT_EQ(lines.count(QStringLiteral("Error  Stop Scan Failure")), 200);
        EXPECT_TRUE(lines.contains(QStringLiteral("Error  ") + QLatin1String(name)
            + QStringLiteral(": Scan not stopped in 30 s")));
    }
    attachScreen(*Form_KyrMain, 1, host1, scan1);
}

// ---------------------------------------------------------------- processing

TEST_F(HandOff, AProcessViewWithoutAnEnabledAreaAbortsThePointBeforeProcessing)
{
    const struct Case {
        std::initializer_list<bool> areas;
        int32_t result;
    } cases[] = { { {}, 0 }, { { false, false }, 0 }, { { false, true }, 1 } };
    // No area at all and areas that are all disabled count the same; one enabled area among others
    // is enough to go on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.areas.size());
        seq().ClearAbort();
        clearLog();
        setAreas(c.areas);
        EXPECT_EQ(seq().StepCheckEnabledProcData(), c.result);
        EXPECT_EQ(seq().IsAborted(), c.result == 0);
        EXPECT_EQ(logLines().contains(QStringLiteral("Status Enabled Process Data is Nothing")), c.result == 0);
    }
}

TEST_F(Processing, TheEndOfProcessingGivesThePointItsStatusAndTextAndAFailureEndsTheRun)
{
    current = this;
    FormDriftCorrect->FRefExists = true;
    const struct Case {
        uint8_t endState;
        uint8_t errorCode;
        int status;
        // End state 3 with code 0 gives point status 1. End state 2 with code 1 gives status 2, an
        // error line that names the cause, and an abort.
        const char* line;
    } cases[] = {
        { 3, 0, 1, "Status Completed Sample Processing" },
        { 2, 1, 2, "Error  Sample Processing Failure --- Gas Gun Time Out Error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        seq().ClearAbort();
        clearLog();
        endState = c.endState;
        errorCode = c.errorCode;
        starts = stops = 0;
        EXPECT_EQ(seq().StepStartSampleProcessing(), 1);
        EXPECT_EQ(starts, 1);
        EXPECT_TRUE(FactoryForm->SPB_Start->Down());
        const int64_t begun = GetTickCount();
        // The wait step returns 1 for a failed processing too; the abort flag checked below tells
        // the two apart.
        EXPECT_EQ(waitProcessing(), 1);
        EXPECT_GE(GetTickCount() - begun, 30000) << "polled until the view released its button";
        EXPECT_EQ(points().FieldByName(QStringLiteral("Status")).AsInteger(), c.status);
        EXPECT_TRUE(logLines().contains(QLatin1String(c.line)));
        EXPECT_EQ(seq().IsAborted(), c.status != 1);
        // The processing ended by itself, so the wait step had no reason to press the button.
        EXPECT_EQ(stops, 0);
    }
    // A processing still running is stopped before the next one starts.
    seq().ClearAbort();
    starts = stops = 0;
    // Sets the state without a click, so the handler has counted nothing yet. The step must then
    // press twice, first up to stop and then down to start.
    FactoryForm->SPB_Start->setDown(true);
    EXPECT_EQ(seq().StepStartSampleProcessing(), 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    current = nullptr;
}

TEST_F(Processing, TheDriftOfTheProcessingIsAddedToTheTotalAdjustOnlyWithAMarkYReversed)
{
    current = this;
    for (bool mark : { false, true }) {
        SCOPED_TRACE(mark);
        clearLog();
        FormDriftCorrect->FRefExists = mark;
        seq().TotalAdjustX = 1.0;
        seq().TotalAdjustY = 1.0;
        ASSERT_EQ(seq().StepStartSampleProcessing(), 1);
        // The view's drift correction is switched on by the start step only when there is a mark
        // to follow.
        EXPECT_EQ(FactoryForm->CkBox_Drift->isChecked(), mark);
        FactoryForm->FDriftX = 0.25;
        FactoryForm->FDriftY = 0.5;
        EXPECT_EQ(waitProcessing(), 1);
        // With a mark X becomes 1.0 + 0.25 = 1.25 and Y becomes 1.0 - 0.5 = 0.5; without one both
        // totals stay at 1.0 although the view reports a drift.
        EXPECT_DOUBLE_EQ(seq().TotalAdjustX, mark ? 1.25 : 1.0);
        EXPECT_DOUBLE_EQ(seq().TotalAdjustY, mark ? 0.5 : 1.0);
        const QStringList lines = logLines();
        // The logged Y already carries the reversed sign, and each number is padded to eight
        // characters.
        EXPECT_EQ(lines.contains(QStringLiteral("Action Current Adjust Value XY = (   0.250,  -0.500)")), mark);
        EXPECT_EQ(lines.contains(QStringLiteral("Action Total   Adjust Value XY = (   1.250,   0.500)")), mark);
        FactoryForm->CkBox_Drift->setChecked(false);
    }
    current = nullptr;
}

TEST_F(Processing, DebugModeTwelveSkipsProcessing)
{
    current = this;
    setDebugMode(12);
    EXPECT_EQ(seq().StepStartSampleProcessing(), 1);
    EXPECT_EQ(starts, 0);
    // Nothing was started and the button is up, so the wait step has to finish by itself instead
    // of waiting for an end.
    EXPECT_EQ(waitProcessing(), 1);
    EXPECT_TRUE(logLines().isEmpty());
    current = nullptr;
}

// A processing is waited for as long as it advances, however short its time
// was planned; one that stands still for ten minutes is stopped through the
// start button and ends the run.
TEST_F(Processing, AProcessingIsWaitedForWhileItAdvancesAndStoppedAfterTenMinutesWithoutProgress)
{
    current = this;
    // Planned at 60 s, it mills for two hours, its done time growing.
    runMs = 2LL * 60 * 60 * 1000;
    advancing = true;
    EXPECT_EQ(seq().StepStartSampleProcessing(), 1);
    int64_t begun = GetTickCount();
    EXPECT_EQ(waitProcessing(), 1);
    EXPECT_FALSE(seq().IsAborted());
    // Two hours against a plan of one minute: neither the planned time nor a fixed limit may end
    // the wait while the done time grows.
    EXPECT_GE(GetTickCount() - begun, runMs);
    EXPECT_EQ(stops, 0);

    // It advances for five minutes, then stands still.
    seq().ClearAbort();
    clearLog();
    // This processing never ends by itself, so only the stall limit can finish the wait.
    runMs = -1;
    advancing = true;
    // An absolute tick, 300000 ms from now, after which the done time stays as it is.
    stillAfter = GetTickCount() + 5 * 60 * 1000;
    EXPECT_EQ(seq().StepStartSampleProcessing(), 1);
    begun = GetTickCount();
    EXPECT_EQ(waitProcessing(), 0);
    EXPECT_TRUE(seq().IsAborted());
    // Counted from the moment the progress stopped, not from the start, because each advance must
    // begin the ten minutes anew.
    const int64_t stalled = GetTickCount() - stillAfter;
    // The last growth is seen at a poll shortly before stillAfter, so the stall may end slightly
    // early by this count; the upper margin covers the polling.
    EXPECT_GE(stalled, TAutoProcSequence::kProcessingStallMs - 200);
    EXPECT_LE(stalled, TAutoProcSequence::kProcessingStallMs + 300);
    // The step stops the processing through the view's own button, so the handler counts one press
    // in the up state.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(FactoryForm->SPB_Start->Down());
    EXPECT_TRUE(logLines().contains(QStringLiteral(
        "Error  StepWaitSampleProcessing: No progress in 10 min")))
        << logLines().join(QLatin1Char('\n')).toStdString();
    current = nullptr;
}

// ---------------------------------------------------------------- alignment

TEST_F(HandOff, TheAlignmentTiltAndHeightAreReachedOnTheStageWithTheScanRotationOff)
{
    // Height and tilt are given in thousands of stage units: 2.5 must arrive as 2500 on axis 2 and
    // 5.0 as 5000 on axis 3.
    setRecipe("RefPosiZ", 2.5);
    seq().Tilt = 5.0;
    // Both rotations start away from zero, so the zeros checked below must come from the step.
    sm().SetScanRotAngle(0, 30.0);
    sm().SetScanRotAngle(1, 30.0);
    EXPECT_EQ(seq().StepMoveAlignTiltAngle(), 1);
    EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitAlignTiltAngle), 1);
    EXPECT_FALSE(seq().IsAborted());
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(2), 2500.0, 1.0);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(3), 5000.0, 1.0);
    EXPECT_DOUBLE_EQ(sm().GetScanRotAngleOfKind(0), 0.0);
    EXPECT_DOUBLE_EQ(sm().GetScanRotAngleOfKind(1), 0.0);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Action Move Align Tilt Angle =    5.000")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Status Completed Moving to Align Tilt Angle")));
}

namespace autoprocprocessstepstest
{
// The linkage window and the wafer information, the alignment's steps
// replaced by doubles that complete or fail.
class WaferAlignment : public HandOff
{
protected:
    void SetUp() override
    {
        HandOff::SetUp();
        // The tables and the sequence both belong to the window, so it is made first, and the
        // sequence is handed a pointer to it.
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
        FormLinkageApp->AlignSeq = std::make_unique<TAlignSequence>(FormLinkageApp);
        ASSERT_TRUE(relayfixtures::OpenWaferInfoWithPatternB());
        setRecipe("WaferInfoID", 0);
        // Each step that the alignment queues passes through here and is swapped for a double,
        // while the sequence still queues and runs them itself. The real step is dropped and only
        // its name is kept.
        FormLinkageApp->AlignSeq->WrapStep = [this](const QString& name, TSequencer::TStep step) -> TSequencer::TStep {
            (void)step;
            // failAt is read when the double runs, not when it is made, so a test can choose
            // another failing step for each run.
            return [this, name] {
                ++alignSteps;
                if (failAt == name) {
                    // Mimics a failing step: it aborts the alignment's own sequence, not the
                    // automatic one, and returns 0.
                    FormLinkageApp->AlignSeq->Abort();
                    return 0;
                }
                return 1;
            };
        };
    }
    void TearDown() override
    {
        // These windows are globals that the base fixture does not know of, so they go first and
        // their pointers are cleared for the next test.
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        HandOff::TearDown();
    }
    int alignSteps = 0;
    QString failAt;
};
} // namespace autoprocprocessstepstest

using autoprocprocessstepstest::WaferAlignment;

TEST_F(WaferAlignment, TheAlignmentRunsThroughTheLinkageButtonsAndOneThatDidNotCompleteEndsTheRun)
{
    for (bool fails : { false, true }) {
        SCOPED_TRACE(fails);
        seq().ClearAbort();
        clearLog();
        alignSteps = 0;
        failAt = fails ? QStringLiteral("StepStart") : QString();
        // Starting returns 1 even when the alignment then fails; the failure comes out only in the
        // wait step.
        EXPECT_EQ(seq().StepStartWaferAlignment(), 1);
        EXPECT_GT(alignSteps, 0) << "the fine start button ran the alignment";
        EXPECT_EQ(FormLinkageApp->PageCtrlLinkageApp->ActivePage(), FormLinkageApp->SheetFineAlign);
        EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitWaferAlignment), fails ? 0 : 1);
        EXPECT_EQ(seq().IsAborted(), fails);
        EXPECT_EQ(logLines().contains(QStringLiteral("Error  Wafer Alignment Failure")), fails);
        // The way back to the process view and the released button are required after a failure as
        // well.
        EXPECT_EQ(Form_KyrMain->AppIndex, appsel::kProcessView) << "back to the process view";
        EXPECT_FALSE(FormLinkageApp->BtnFineStartAuto->Down());
    }
    // A press that ran no alignment (the wait sees no new run) counts as failed.
    seq().ClearAbort();
    failAt.clear();
    // The wait above has already used up the last run, and no start came in between.
    EXPECT_EQ(seq().StepWaitWaferAlignment(), 0);
    EXPECT_TRUE(seq().IsAborted());
}

TEST_F(WaferAlignment, AMissingWaferInformationEndsTheRunWithTheMessageAndAlignsNothing)
{
    // No wafer information has this number, so the step must give up before it reaches the
    // alignment.
    setRecipe("WaferInfoID", 5);
    EXPECT_EQ(seq().StepStartWaferAlignment(), 0);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_EQ(alignSteps, 0);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Cannot Find Wafer Info.ID.") });
    EXPECT_TRUE(logLines().contains(QStringLiteral("Error  Cannot Find Wafer Info.ID.")));
    // With errors skipped nothing waits for the operator.
    testenv::dialogs().clear();
    seq().ClearAbort();
    // Skipping errors removes only the message box; the step still returns 0, so the alignment is
    // not taken as done.
    ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(true));
    EXPECT_EQ(seq().StepStartWaferAlignment(), 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(WaferAlignment, TheAlignmentPresetSelectsTheRecipesConditionAndSpeedUnlessTheElectronBeamShows)
{
    setRecipe("ChgAlignCondEnabled", true);
    setRecipe("AlignScanSpeed", 4);
    TScanCtrl& fib = *sm().GetFibScanCtrl();
    // The index is negative when the instrument has no condition of that name; the selection is
    // then not checked.
    const int target = fib.IndexOfConditionName(recipes().FieldByName(QStringLiteral("AlignCond")).AsString());
    EXPECT_EQ(seq().StepPresetWaferAlignment(), 1);
    if (target >= 0) {
        EXPECT_EQ(fib.CurrentIndex, target);
    }
    // The recipe's speed 4 is the control's index 3.
    EXPECT_EQ(sm().GetScanSpeed(1), 3) << "speed numbers count from one";
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Action Set Beam Condition for Alignment.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Action Change Scan Speed for Alignment")));
}
