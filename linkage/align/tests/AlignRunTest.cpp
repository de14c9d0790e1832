/*
 * Runs alignment sequences on a simulated instrument and checks the stage moves, dialogs, status
 * texts, log lines and run results they leave. Whole-run tests press a start button and read the
 * result as soon as the click returns, so the click lasts as long as the run. Single-step tests
 * call a step directly: 1 means done, 0 means call again, and 0 with Aborted set means the run has
 * to end. Stage positions are commanded in um, while the tables, the link and the wafer data are
 * in mm. Many steps read the button states to tell an automatic run from a manual one, so the
 * tests set those buttons before calling them.
 */
#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace alignrun_test
{
// Adds to the base fixture a replaceable edge step and the helper that presses a start button. A
// test that runs past the scan steps calls stubLeaves() first and may then swap edgeStep to
// control how each edge wait ends.
class AlignRun : public taughtwafer::WindowOnStage
{
protected:
    static Table& coarse() { return *FormLinkageApp->TableCoarseAlignData; }
    static QString dbFile(const QString& name) { return QDir(KyrDataBaseFolder()).filePath(name); }

    // The lambda looks up edgeStep at every call instead of copying it, so a test may assign a new
    // edgeStep after this call and still have it used.
    void stubLeaves()
    {
        taughtwafer::StubLeafSteps(seq(), [this](int k) { return edgeStep(k); });
    }
    static void pressStart(TKyrBtn* button)
    {
        // The state has to be set before the click, because the handler tells a start from a stop
        // by it: a click on a raised button ends the run, as the released-button case below relies
        // on.
        button->setDown(true);
        button->Click();
    }
    // The return value becomes the result of the edge step, so a replacement that returns 0 keeps
    // the run waiting at that edge. The argument is the index of the edge.
    std::function<int(int)> edgeStep = [](int k) { return taughtwafer::RecordEdge(k); };
};
} // namespace alignrun_test

using alignrun_test::AlignRun;
using taughtwafer::TaughtWafer;

// Checks the length of each queue and the names at chosen positions, so a step added, dropped or
// swapped between two of those positions shows up as a shift.
TEST_F(AlignRun, EachQueueHoldsItsStepsInOrder)
{
    seq().BuildCoarseSequence();
    seq().BuildFineSequence();
    seq().BuildBareFineSequence();
    seq().BuildOmSequence();
    const struct {
        TSequencer* queue;
        int count;
        // Numbers here count from 1 while the name list counts from 0, hence names[n - 1] below:
        // step 62 of the coarse queue is names[61].
        std::vector<std::pair<int, const char*>> at; // step number from 1, name
    } cases[] = {
        { app().CoarseSeq, 62,
            { { 1, "StepStart" }, { 4, "StepRotateWafer" }, { 5, "StepMoveToEdge1" }, { 12, "StepSingleScan" },
                { 13, "StepGetWaferEdge1" }, { 35, "StepMoveToOrientation1" }, { 53, "StepGetWaferEdge5" },
                { 54, "StepMoveToDieRefOffsetX" }, { 59, "StepFinishCoarseAlign" }, { 60, "StepApplyDieRefOffset" },
                { 62, "StepFinish" } } },
        { app().FineSeq, 75,
            { { 5, "StepFinishCoarseAlign" }, { 25, "StepFinishFineAlign" }, { 26, "StepMoveToDieReference2" },
                { 31, "StepRescanAfterContrast" }, { 48, "StepShiftAlignDiePlus" },
                { 53, "StepRetryMoveToDieReference3B" }, { 58, "StepReportMatchFailure" }, { 69, "StepMatchFine" },
                { 75, "StepFinish" } } },
        { app().BareFineSeq, 34,
            { { 7, "StepPromptAlignTarget1" }, { 14, "StepStartScan" }, { 15, "StepGetAlignPosition1" },
                { 28, "StepPromptAlignTarget4" }, { 34, "StepFinish" } } },
        { app().OmSeq, 45,
            { { 6, "StepMoveToOmPosition1" }, { 14, "StepAdjustFocus" }, { 17, "StepFinishOmAlign" },
                { 18, "StepFinishCoarseAlign" }, { 20, "StepMoveToOmPosition2" }, { 45, "StepFinish" } } },
    };
    for (const auto& c : cases) {
        const QStringList names = seq().StepNames(*c.queue);
        // The expected count also serves as the label in failure messages, which works because the
        // four counts 62, 75, 34 and 45 differ.
        EXPECT_EQ(static_cast<int>(c.queue->Count()), c.count) << c.count;
        // This has to be an ASSERT: with a shorter list the indexing below would run past its end.
        ASSERT_EQ(names.size(), c.count);
        for (const auto& [n, name] : c.at)
            EXPECT_EQ(names[n - 1], QString::fromLatin1(name)) << c.count << " step " << n;
    }
}

// The queue is put together differently when the automatic process window exists and its start
// button is down at build time, so both are set up before BuildFineSequence().
TEST_F(AlignRun, AFineQueueBuiltWhileTheAutomaticRunIsOnGainsTheRelayBlocks)
{
    FormAutoProc = new TFormAutoProc();
    FormAutoProc->KyrBtnStart->setDown(true);
    seq().BuildFineSequence();
    const QStringList names = seq().StepNames(*app().FineSeq);
    // The window is deleted and the global cleared before the first ASSERT. A failing ASSERT
    // leaves the test at once, and a window left behind would change the fine queues built by
    // later tests.
    delete FormAutoProc;
    FormAutoProc = nullptr;
    // The plain queue has 75 steps, and 143 - 75 = 68 fits four blocks of 17. The first block
    // fills indexes 25 to 41, which pushes StepMoveToDieReference2 from step 26 to step 43, index
    // 42.
    ASSERT_EQ(names.size(), 143);
    EXPECT_EQ(names.count(QStringLiteral("StepMatchHeightFirst")), 4);
    EXPECT_EQ(names[25], QStringLiteral("StepMatchHeightFirst"));
    EXPECT_EQ(names[41], QStringLiteral("StepSetAlignScanSpeed"));
    EXPECT_EQ(names[42], QStringLiteral("StepMoveToDieReference2"));
    // The fourth block ends here, two places before the closing StepFinish at index 142.
    EXPECT_EQ(names[140], QStringLiteral("StepSetAlignScanSpeed"));
    EXPECT_EQ(names[142], QStringLiteral("StepFinish"));
}

// Follows one run from the taught points to the fitted circle. The edge stub records the edges, so
// the fit should give back the centre, radius and angle of the wafer w that was taught.
TEST_F(AlignRun, AnAutomaticCoarseRunVisitsTheTaughtPointsAndFitsTheWafer)
{
    const TaughtWafer w;
    // Teaching has to come before the start: a point without a record would raise a dialog and
    // turn the run to manual.
    taughtwafer::Teach(w, 5);
    stubLeaves();
    const int64_t start = GetTickCount();
    pressStart(app().BtnCoarseStartAuto);
    EXPECT_EQ(seq().Result(TAlignRun::Coarse).Outcome, TAlignOutcome::Completed)
        << seq().Result(TAlignRun::Coarse).Step.toStdString();
    // All three buttons have to be up. BtnCoarseManu is among them because a step that finds no
    // taught point presses it, so a raised button also shows that the run stayed automatic.
    EXPECT_FALSE(app().BtnCoarseStartAuto->Down());
    EXPECT_FALSE(app().BtnCoarseStartManu->Down());
    EXPECT_FALSE(app().BtnCoarseManu->Down());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(app().StatusCoarseLinkage->SimpleText(),
        QStringLiteral("Coarse Linkage Status:  Completed Coarse Alignment"));
    // The stage went to each taught point in turn (um).
    const QStringList moves = linkagestagefixture::StageMoves();
    for (int k = 0; k < 5; ++k) {
        const auto [x, y] = w.point(k);
        // A point counts as visited when some commanded move lies within 1 um of it in both X and
        // Y. The taught point is in mm, hence the factor 1000.
        bool visited = false;
        for (const QString& m : moves) {
            // Each recorded move reads "x,y,z"; Z is left out of the comparison.
            const QStringList v = m.split(QLatin1Char(','));
            visited = visited || (std::fabs(v[0].toDouble() - x * 1000.0) < 1.0 && std::fabs(v[1].toDouble() - y * 1000.0) < 1.0);
        }
        EXPECT_TRUE(visited) << k;
    }
    const TStageLinkNew& link = app().StageLink;
    EXPECT_NEAR(link.CentreX, w.cx, 0.01);
    EXPECT_NEAR(link.CentreY, w.cy, 0.01);
    EXPECT_NEAR(link.Radius, 100.0, 0.01);
    // The remainder folds the angle into -pi to pi, so that a value close to a full turn compares
    // as a small one: 359.7 degrees becomes -0.3. With the absolute value taken, either direction
    // of the 0.3 degree tilt is accepted.
    EXPECT_NEAR(std::fabs(std::remainder(link.Angle, 2.0 * std::numbers::pi)) * 180.0 / std::numbers::pi, 0.3, 0.05);
    // Zero means that the orientation points were found on the side the wafer data name, so no
    // quarter turn was applied to the measured points.
    EXPECT_EQ(seq().WaferAngle, 0.0);
    // Moves of about 100 mm at 50 mm/s and the pauses between steps.
    EXPECT_LT(GetTickCount() - start, 120000);
    const QString log = QString::fromUtf8(testenv::readFile(OperationLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("Coarse Alignment Completed"))) << log.toStdString();
}

// Nobody presses Set here, so the edge step never finishes and the retry limit has to end the run.
// The result must be OutOfRetries, which is distinct from a failure and from a stop by the user.
TEST_F(AlignRun, AManualRunWithoutSetEndsAfterItsRetriesWithTheButtonsUp)
{
    stubLeaves();
    int waits = 0;
    // The comma expression counts the call and then yields 0, so the step stays unfinished however
    // often it is tried.
    edgeStep = [&](int) { return ++waits, 0; };
    app().BtnCoarseManu->setDown(true);
    const int64_t start = GetTickCount();
    pressStart(app().BtnCoarseStartManu);
    const int64_t elapsed = GetTickCount() - start;
    // One first call plus kRetryLimit repeats; the limit counts the repeats, not the calls.
    EXPECT_EQ(waits, 1 + TAlignSequence::kRetryLimit);
    // About ten minutes of one-second pauses, without a message about it.
    EXPECT_GE(elapsed, 600000);
    EXPECT_LT(elapsed, 700000);
    // The single message comes from the move step, which found no registered first edge. Running
    // out of retries adds no dialog of its own, so the list has exactly one entry.
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Registered data is nothing. Please move stage to the 1st edge position.") });
    // The move step appended the record that was missing for edge 1, and the repeated waits added
    // no more.
    EXPECT_EQ(coarse().RecordCount(), 1);
    const TAlignRunResult& r = seq().Result(TAlignRun::Coarse);
    EXPECT_EQ(r.Outcome, TAlignOutcome::OutOfRetries);
    EXPECT_EQ(r.Step, QStringLiteral("StepGetWaferEdge1"));
    EXPECT_FALSE(app().BtnCoarseStartAuto->Down());
    EXPECT_FALSE(app().BtnCoarseStartManu->Down());
    // The simple text is what the user sees in this mode, so the outcome has to switch the bar to
    // it as well as set it.
    EXPECT_TRUE(app().StatusCoarseLinkage->SimplePanel());
    EXPECT_EQ(app().StatusCoarseLinkage->SimpleText(),
        QStringLiteral("Coarse Linkage Status:    Coarse Alignment Timed Out at StepGetWaferEdge1"));
}

// Both interruptions come from inside a running step, so the run being stopped is still on the
// call stack while the click is handled. When control returns to it, it must notice the stop and
// not go on.
TEST_F(AlignRun, AFineStartOrAReleasedStartButtonStopsACoarseRunForGood)
{
    stubLeaves();
    const struct {
        const char* name;
        std::function<void()> interrupt;
    } cases[] = {
        { "a fine start", [] { pressStart(app().BtnFineStartAuto); } },
        { "the start button released",
            [] {
                app().BtnCoarseStartManu->setDown(false);
                app().BtnCoarseStartManu->Click();
            } },
    };
    for (const auto& c : cases) {
        int waits = 0;
        // The hook holds references to waits and c, which live for one pass of the loop. Each pass
        // therefore assigns a new hook before it starts a run.
        edgeStep = [&](int) {
            // The first two waits show that the run was really repeating the step; the third one
            // interrupts it.
            if (++waits == 3)
                c.interrupt();
            // Returning 0 asks for another try, so a run that missed the stop would call the hook
            // again and push waits beyond 3.
            return 0;
        };
        app().BtnCoarseManu->setDown(true);
        pressStart(app().BtnCoarseStartManu);
        // The coarse run never runs another step, also when a fine run started
        // in between has cleared its own abort.
        EXPECT_EQ(waits, 3) << c.name;
        const TAlignRunResult& r = seq().Result(TAlignRun::Coarse);
        // Stopped, not Failed: the run was ended from outside and no step of its own gave up.
        EXPECT_EQ(r.Outcome, TAlignOutcome::Stopped) << c.name;
        EXPECT_EQ(r.Step, QStringLiteral("StepGetWaferEdge1")) << c.name;
        // The fine buttons are checked too, since the first case pressed one of them from within
        // the coarse run.
        for (TKyrBtn* b : { app().BtnCoarseStartAuto, app().BtnCoarseStartManu, app().BtnFineStartAuto,
                 app().BtnFineStartManu })
            EXPECT_FALSE(b->Down()) << c.name << " " << b->objectName().toStdString();
    }
    // The first case started this fine run and the second starts none, so its result is still
    // there after the loop.
    EXPECT_EQ(seq().Result(TAlignRun::Fine).Outcome, TAlignOutcome::Failed);
}

// Lets one step give up and checks that its name reaches the result, the status bar and the
// operation log alike.
TEST_F(AlignRun, AStepThatFailsEndsTheRunAndTheOutcomeIsShownAndLogged)
{
    // The first scan step refuses, as it does when the scan cannot stop.
    seq().WrapStep = [this](const QString& name, TSequencer::TStep step) -> TSequencer::TStep {
        // Every other step is handed back unchanged, so the run gets to StepStopScan in the normal
        // way.
        if (name != QLatin1String("StepStopScan"))
            return step;
        return [this] {
            // The 0 alone would only ask for a retry. Together with Abort() it ends the run, and
            // it does so as Failed because the abort came from the step itself.
            seq().Abort();
            return 0;
        };
    };
    pressStart(app().BtnCoarseStartAuto);
    const TAlignRunResult& r = seq().Result(TAlignRun::Coarse);
    EXPECT_EQ(r.Outcome, TAlignOutcome::Failed);
    EXPECT_EQ(r.Step, QStringLiteral("StepStopScan"));
    // A failed step is reported through the status bar and the log; it must not hold up the
    // program with a dialog.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(app().StatusCoarseLinkage->SimpleText(),
        QStringLiteral("Coarse Linkage Status:    Coarse Alignment Failed at StepStopScan"));
    const QString log = QString::fromUtf8(testenv::readFile(OperationLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("Coarse Alignment Failed at StepStopScan"))) << log.toStdString();
}

TEST_F(AlignRun, ACoarseTableShortOfThePointGainsOneRecordPerCallAndTheRunGoesManual)
{
    // The move step works on the table the open step left active, so this call has to come first.
    ASSERT_EQ(seq().StepOpenCoarseTable(), 1);
    // Edge 3 needs three records. From an empty table the calls bring it to one and then two, so
    // both calls find the point missing and each appends a single record.
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(seq().StepMoveToEdge3(), 1);
        ASSERT_EQ(coarse().RecordCount(), call);
        // The appended record is only a place for the measurement. It must not look like a taught
        // point, or a later automatic run would drive to it.
        EXPECT_FALSE(coarse().FieldByName(QStringLiteral("RegistFlag")).AsBoolean());
    }
    EXPECT_TRUE(app().BtnCoarseManu->Down());
    // value(0) gives an empty string for an empty list, so a missing dialog fails the comparison
    // and does not index past the end.
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        QStringLiteral("Registered data is nothing. Please move stage to the 3rd edge position."));
    // With no taught point there is no target, so the stage stays put and is left to the user.
    EXPECT_TRUE(linkagestagefixture::StageMoves().isEmpty());
}

TEST_F(AlignRun, ANotchWaferAsksBeforeDrivingToATaughtOrientationPoint)
{
    // The type is part of the table's file name, so it has to match the file written below before
    // StepOpenCoarseTable() looks for it.
    app().DefectMap->SetOrientType(TOrientType::otNotch);
    Table t(dbFile(QStringLiteral("CoarseAlignData200Notch.db")));
    TAlignSequence::DefineCoarseTable(t);
    t.CreateTable();
    t.Open();
    // Five points marked as registered but not yet measured, at X = 0, 10, 20, 30 and 40 mm and Y
    // = 5 mm. The measured stage columns stay empty.
    for (int k = 0; k < 5; ++k)
        t.AppendRecord({ true, false, 10.0 * k, 5.0, QVariant(), QVariant() });
    t.Close();
    ASSERT_EQ(seq().StepOpenCoarseTable(), 1);
    testenv::dialogs().answer(mrCancel);
    // Cancel does not fail the step. It returns 1, turns the run to manual and leaves the
    // positioning to the user.
    EXPECT_EQ(seq().StepMoveToOrientation2(), 1);
    EXPECT_TRUE(app().BtnCoarseManu->Down());
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Would you like to move stage to the registered position ?") });
    EXPECT_TRUE(linkagestagefixture::StageMoves().isEmpty());
    // OK drives there; the step is done once the stage stands on the point.
    int r = 0;
    // The first call commands the move and later ones wait for arrival. The limit of 20 keeps a
    // stage that never arrives from hanging the test.
    for (int call = 0; call < 20 && r == 0; ++call)
        r = seq().StepMoveToOrientation2();
    EXPECT_EQ(r, 1);
    // The second orientation point is the fifth record, after the three edges and the first
    // orientation point: k = 4 gives 40 mm and 5 mm, or 40000 and 5000 um.
    EXPECT_EQ(linkagestagefixture::StageMoves().value(0), QStringLiteral("40000,5000,0"));
}

TEST_F(AlignRun, TheRotationStepTurnsTheStageOrInAManualRunMayKeepItsAngle)
{
    // A wafer whose flat is on the right wants the stage at 0 degrees.
    app().DefectMap->SetOrientDirec(TOrientDirec::odRight);
    // It takes the manual start button as well to make this a manual run; that is why raising that
    // one button further down is enough to make the step turn the stage.
    app().BtnCoarseManu->setDown(true);
    app().BtnCoarseStartManu->setDown(true);
    testenv::dialogs().answer(mrCancel);
    EXPECT_EQ(seq().StepRotateWafer(), 1);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Move rotation stage to the specified orient direction. OK ?") });
    // After Cancel the step still counts as done, and the align angle reads 90 degrees although
    // the stage received no move.
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), 90.0);
    EXPECT_TRUE(linkagestagefixture::StageMoves().isEmpty());
    // In an automatic run it turns, and is done once the stage stands there.
    app().BtnCoarseStartManu->setDown(false);
    int r = 0;
    int calls = 0;
    // The count goes up after each call, including the one that returns 1, so it tells how many
    // calls were made.
    for (; calls < 20 && r == 0; ++calls)
        r = seq().StepRotateWafer();
    EXPECT_EQ(r, 1);
    // More than one call proves that the step did not report completion straight after commanding
    // the turn.
    EXPECT_GT(calls, 1);
    // Axis 4 is the rotation axis of the simulated stage; 0 and 2 are X and Z elsewhere in these
    // tests.
    EXPECT_NEAR(SimInstrument::instance().axisPosition(4), 0.0, 10.0);
}

// Steps are queued whether or not they apply, so those that do not apply must return 1 on their
// first call, or the queue would stall on them.
TEST_F(AlignRun, StepsWithNothingToDoPassAtOnceWithoutAMove)
{
    app().SetEquipment(5);
    app().BtnCoarseManu->setDown(true);
    app().BtnCoarseStartManu->setDown(true);
    seq().MatchFailed = false;
    // The offset is made nonzero so that the steps cannot pass merely because there is no distance
    // to correct.
    seq().MatchOffsetX = 50.0;
    const struct {
        const char* name;
        int (TAlignSequence::*step)();
    } cases[] = {
        { "die-reference offset X, equipment 5", &TAlignSequence::StepMoveToDieRefOffsetX },
        { "die-reference offset Y, equipment 5", &TAlignSequence::StepMoveToDieRefOffsetY },
        { "retry A after a match that succeeded", &TAlignSequence::StepRetryMoveToDieReference3A },
        { "retry B after a match that succeeded", &TAlignSequence::StepRetryMoveToDieReference3B },
        { "position adjustment in a manual run", &TAlignSequence::StepAdjustPosition },
    };
    // Each step gets a single call here, without a polling loop, since passing at once is the
    // point.
    for (const auto& c : cases)
        EXPECT_EQ((seq().*c.step)(), 1) << c.name;
    // Looks at the method names of all recorded instrument calls, so a move of any kind is caught,
    // not only an XY move of the stage.
    for (const SimCall& c : SimInstrument::instance().calls())
        EXPECT_FALSE(c.method.contains(QLatin1String("Move"))) << c.method.toStdString();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(AlignRun, ADieReferenceOffsetWithoutAnOrientationIsTaughtWhereTheStageStands)
{
    app().SetEquipment(7);
    // With a free orientation there is no flat to lay the offset point against, so the step cannot
    // work out a target and has to ask the user.
    app().DefectMap->SetOrientDirec(TOrientDirec::odFree);
    // A position away from zero makes the two outcomes distinct: a move to the current place reads
    // 12000, one to the origin would read 0.
    SimInstrument::instance().setAxisPosition(0, 12000.0);
    EXPECT_EQ(seq().StepMoveToDieRefOffsetY(), 1);
    EXPECT_TRUE(app().BtnCoarseManu->Down());
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Please Adjust the Stage to the Die Reference for OffsetY") });
    EXPECT_EQ(linkagestagefixture::StageMoves().value(0), QStringLiteral("12000,0,0"));
}

// ConfirmTargetZ() answers in mm while the axis position and ZBase are in um, so the 3000 um set
// here comes back as 3.0.
TEST_F(AlignRun, AMicroscopePointTakesItsHeightAboveTheStoredZBase)
{
    app().SetEquipment(99);
    TOmCvt& om = *app().OmCvt;
    om.Count = 3;
    om.Z = { 0.25, 0.5, 0.75 };
    SimInstrument::instance().setAxisPosition(2, 3000.0);
    // Before an alignment stored its base the stage Z stays.
    EXPECT_DOUBLE_EQ(app().ConfirmTargetZ(2), 3.0);
    om.ZBase = 2000.0;
    // 2000 um is 2.0 mm, and the second entry of Z adds 0.5 mm, which gives 2.5 in place of the
    // stage's own 3.0.
    EXPECT_DOUBLE_EQ(app().ConfirmTargetZ(2), 2.5);
    // The last point has no entry after it: its Z stays the stage's.
    EXPECT_DOUBLE_EQ(app().ConfirmTargetZ(3), 3.0);
}

// The size is padded with blanks to three characters, so 75 mm gives "CoarseAlignData 75Flat.db"
// with a space. An unknown orientation type uses the Flat table.
TEST_F(AlignRun, TheCoarseTableOpenedForARunIsTheOneOfTheWafersSizeAndOrientation)
{
    const struct {
        double size;
        TOrientType type;
        const char* table;
    } cases[] = { { 75.0, TOrientType::otFlat, "CoarseAlignData 75Flat.db" },
        { 300.0, TOrientType::otNotch, "CoarseAlignData300Notch.db" },
        { 200.0, TOrientType::otUnKnown, "CoarseAlignData200Flat.db" } };
    // The table is not closed between the cases, so the open step also has to change from one
    // active file to another.
    for (const auto& c : cases) {
        app().DefectMap->SetWaferSize(c.size);
        app().DefectMap->SetOrientType(c.type);
        EXPECT_EQ(seq().StepOpenCoarseTable(), 1);
        EXPECT_EQ(coarse().TableName(), QString::fromLatin1(c.table));
        EXPECT_TRUE(coarse().Active()) << c.table;
        // The test writes no table itself, so the file has to be on disk by the time the step
        // returns.
        EXPECT_TRUE(QFile::exists(dbFile(QString::fromLatin1(c.table)))) << c.table;
    }
}

TEST_F(AlignRun, MicroscopePointsAreDrivenToAtTheirHeightAboveTheZReadOncePerRun)
{
    app().SetEquipment(99);
    Table& d = *app().TableDefectData;
    // The two defects are the targets of microscope positions 2 and 3; position 1 is the wafer
    // origin. They lie 5 mm out on X and on Y so that a mix-up shows in the moves.
    d.AppendRecord({ 1, 5.0, 0.0, 0.0, 1.0, 1.0, QStringLiteral("    1") });
    d.AppendRecord({ 2, 0.0, 5.0, 0.0, 1.0, 1.0, QStringLiteral("    1") });
    app().DefectMap->LoadDefects();
    linkagestagefixture::FitWaferLink(app().StageLink);
    TOmCvt& om = *app().OmCvt;
    om.Count = 2;
    om.Z = { 0.5, 0.25 };
    SimInstrument::instance().setAxisPosition(2, 3000.0);
    // Repeats a step until it reports done, at most 20 times; a result of 0 means the stage never
    // arrived.
    const auto runTo = [&](int (TAlignSequence::*step)()) {
        int r = 0;
        for (int call = 0; call < 20 && r == 0; ++call)
            r = (seq().*step)();
        return r;
    };
    EXPECT_EQ(runTo(&TAlignSequence::StepMoveToOmPosition1), 1);
    EXPECT_EQ(runTo(&TAlignSequence::StepMoveToOmPosition2), 1);
    EXPECT_DOUBLE_EQ(om.ZBase, 3000.0);
    // Commanded again from the raised Z, the base is not read a second time.
    EXPECT_EQ(seq().StepMoveToOmPosition2(), 1);
    EXPECT_EQ(runTo(&TAlignSequence::StepMoveToOmPosition3), 1);
    // The link adds 10 mm in X and 20 mm in Y. The heights are the base 3000 alone, then 3000 +
    // 500 from Z[0], the same once more for the repeated call, and 3000 + 250 from Z[1].
    EXPECT_EQ(linkagestagefixture::StageMoves(),
        (QStringList { QStringLiteral("10000,20000,3000"), QStringLiteral("15000,20000,3500"),
            QStringLiteral("15000,20000,3500"), QStringLiteral("10000,25000,3250") }));
    EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Move to the 3rd OM Alignment Position."));
}

TEST_F(AlignRun, ADieReferenceIsReachedThroughTheLinkWithTheReferenceOffset)
{
    FormWaferInfo = new TFormWaferInfo();
    TDefectMap& info = *FormWaferInfo->DefectMap;
    info.BeginUpdate();
    info.SetWaferSize(200.0);
    info.SetDiePitchX(10.0);
    info.SetDiePitchY(10.0);
    info.EndUpdate();
    double px = 0.0;
    double py = 0.0;
    // The result is kept and not asserted yet, because leaving the test here would skip the
    // deletion of the window. px and py are read back since the map decides where the marker
    // really lies.
    const bool placed = info.SetAlignDiePosition(0, 23.0, 34.0) && info.GetAlignDiePosition(0, px, py);
    linkagestagefixture::FitWaferLink(app().StageLink);
    app().EditRefOffsetX->setText(QStringLiteral("0.5"));
    app().EditRefOffsetY->setText(QStringLiteral("-0.25"));
    // Set so that the check at the end can see the move step clear it.
    app().PointedPlace = true;
    int r = 0;
    // With the marker not placed the loop is skipped and r stays 0.
    for (int call = 0; placed && call < 20 && r == 0; ++call)
        r = seq().StepMoveToDieReference1();
    // Without a failed match the retries pass; without a marker the run stops.
    seq().MatchFailed = false;
    const int retry = seq().StepRetryMoveToDieReference3A();
    // Cleared first, so that a set flag afterwards can only come from the third reference, which
    // has no marker.
    seq().Aborted = false;
    const int missing = seq().StepMoveToDieReference3();
    const bool abortedAtMissing = seq().Aborted;
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
    ASSERT_TRUE(placed);
    EXPECT_EQ(r, 1);
    // Stage target in um: the marker, plus the offset typed into the form (0.5 and -0.25 mm), plus
    // the link's shift of 10 and 20 mm.
    EXPECT_EQ(linkagestagefixture::StageMoves().value(0),
        QStringLiteral("%1,%2,0").arg((px + 0.5 + 10.0) * 1000.0).arg((py - 0.25 + 20.0) * 1000.0));
    EXPECT_FALSE(app().PointedPlace);
    // The step writes its progress text before it finds the marker missing, so the text names the
    // third reference although the stage did not go there.
    EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Move Stage to the 3rd Die Reference."));
    EXPECT_EQ(retry, 1);
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(abortedAtMissing);
}

TEST_F(AlignRun, DieReferenceOffsetPointsLieNineTenthsOfTheRadiusOutOnTheFlatsAxes)
{
    app().SetEquipment(7);
    // Without the stage window the stage centre is (0, 0); 0.45 x 200 mm = 90 mm.
    const struct {
        TOrientDirec direc;
        // Picks the step to call: true for the Y offset step, false for the X one.
        bool yMember;
        const char* move;
    } cases[] = {
        { TOrientDirec::odBottom, false, "-90000,0,0" }, { TOrientDirec::odBottom, true, "0,-90000,0" },
        { TOrientDirec::odRight, false, "90000,0,0" }, { TOrientDirec::odRight, true, "0,-90000,0" },
        { TOrientDirec::odTop, false, "90000,0,0" }, { TOrientDirec::odTop, true, "0,90000,0" },
        { TOrientDirec::odLeft, false, "-90000,0,0" }, { TOrientDirec::odLeft, true, "0,90000,0" },
    };
    // The X point lies on the negative side for a flat at the bottom or left, the Y point for one
    // at the bottom or right; the other axis stays at the centre.
    for (const auto& c : cases) {
        app().DefectMap->SetOrientDirec(c.direc);
        // Calls and dialogs pile up over the cases. Without clearing both, value(0) and the dialog
        // count would still describe the first case.
        SimInstrument::instance().clearCalls();
        testenv::dialogs().clear();
        int r = 0;
        for (int call = 0; call < 20 && r == 0; ++call)
            r = c.yMember ? seq().StepMoveToDieRefOffsetY() : seq().StepMoveToDieRefOffsetX();
        EXPECT_EQ(r, 1) << c.move;
        EXPECT_EQ(linkagestagefixture::StageMoves().value(0), QString::fromLatin1(c.move));
        // The step is called several times until the stage arrives, but the user must be asked
        // just once.
        EXPECT_EQ(testenv::dialogs().texts().size(), 1) << c.move;
    }
}

// Leaves the marks of an earlier run in place (a set flag, pressed Set buttons, a completed
// status) and checks that StepStart() clears them.
TEST_F(AlignRun, TheStartStepPreparesTheRunOfTheStartButtonThatIsDown)
{
    app().BtnCoarseStartAuto->setDown(true);
    app().BtnCoarsePosiSet->setDown(true);
    app().BtnFinePosiSet->setDown(true);
    app().StatusFineLinkage->setSimpleText(QStringLiteral("Fine Linkage Status:  Completed Fine Alignment"));
    seq().MatchFailed = true;
    EXPECT_EQ(seq().StepStart(), 1);
    // The holder's direction (right, 0 degrees) less the wafer's (bottom, 270).
    EXPECT_DOUBLE_EQ(appvalues::AlignAngle(), -270.0);
    EXPECT_EQ(app().StatusCoarseLinkage->Panels()[5].Text, QStringLiteral("Starting..."));
    EXPECT_EQ(app().StatusCoarseLinkage->SimpleText(), QStringLiteral("Coarse Linkage Status:    Non Alignment Data"));
    // A coarse start resets the fine status as well, because the fine result was built on the
    // alignment now being replaced.
    EXPECT_EQ(app().StatusFineLinkage->SimpleText(), QStringLiteral("Fine Linkage Status:    Non Alignment Data"));
    EXPECT_FALSE(app().BtnCoarsePosiSet->Down());
    EXPECT_FALSE(app().BtnFinePosiSet->Down());
    EXPECT_FALSE(seq().MatchFailed);
}
