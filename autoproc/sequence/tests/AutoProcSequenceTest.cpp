/*
 * Checks how the sequence builds its step queues from recipe flags, runs them over the points of a
 * recipe and writes its log. The queue tests set flags, build a queue and compare step names,
 * while the run tests hang their own steps into FillQueue, call Run and look at which steps ran at
 * which point. The log tests call WriteLog directly and read the table or the raw file. The tests
 * share global windows and live debug settings, which the fixtures put back, and Run needs the
 * Start button down beforehand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/numeric/Sequencer.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/StdCtrls.h"

using autoprocfixture::AutoProcWindow;

namespace autoprocsequencetest
{
// The step names of a queue without the repeats of a pattern: the number of
// times each name appears.
int countOf(const QStringList& names, const char* name)
{
    // Whole names are compared, so counting StepGasGunUp does not include StepGasGunUpForChange.
    return static_cast<int>(names.count(QLatin1String(name)));
}

// Adds one recipe named Run to the window fixture and gives access to its queues and tables.
// TearDown undoes the global changes a test may have made, so a test can leave early through an
// ASSERT without cleaning up the settings, KyrSysInfo or Form_Service itself.
class Sequence : public AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        // Taken before the test body can change anything; TearDown writes exactly this copy back.
        saved_ = debugsettings::Live();
        newRecipe(QStringLiteral("Run"));
    }
    void TearDown() override
    {
        debugsettings::SetLive(saved_);
        // Few tests create these objects; for the others the pointer is null and delete does
        // nothing. They go before the base fixture takes the window down.
        delete Form_Service;
        Form_Service = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        AutoProcWindow::TearDown();
    }
    static TAutoProcSequence& seq() { return *FormAutoProc->AutoProcSeq; }
    static void setFlags(const QStringList& names, bool on)
    {
        // One Edit and Post pair encloses all the names, so the flags reach the record together.
        recipes().Edit();
        for (const QString& n : names)
            recipes().FieldByName(n).SetAsBoolean(on);
        recipes().Post();
    }
    static void setField(const char* name, const QVariant& v)
    {
        recipes().Edit();
        recipes().FieldByName(QLatin1String(name)).SetValue(v);
        recipes().Post();
    }
    // Every flag the processing queue looks at.
    static QStringList allFlags()
    {
        // A flag left out here would keep the value a new recipe gives it, and the exact step
        // lists and queue sizes expected below would then depend on that value. A new flag that
        // adds steps has to be listed too.
        return { "RelayMovingEnabled", "CoarseMatchEnabled", "CoarseAcbEnabled", "CoarseAfEnabled", "FineMatchEnabled",
            "FineAcbEnabled", "FineAfEnabled", "SuperFineMatchEnabled", "ThickCtrlEnabled", "ThickCtrlAcbEnabled",
            "ThickCtrlAfEnabled", "ThickCtrlCoarseMatch", "ThickCtrlFineMatch", "ThickCtrlSuperMatch",
            "CaptImgEnabled", "AutoMeasureEnabled" };
    }
    static QStringList procQueue()
    {
        // Tests call this several times after changing the recipe; without clearing, the steps of
        // the earlier build would be counted again.
        w().ProcSeq->Clear();
        seq().BuildProcQueue();
        // The names are compared with the sequencer's own count, so a step queued without its
        // name, or the reverse, shows up in every queue test.
        EXPECT_EQ(w().ProcSeq->Count(), static_cast<uint32_t>(seq().StepNames(*w().ProcSeq).size()));
        return seq().StepNames(*w().ProcSeq);
    }
    // A point of the current recipe with its status.
    static void addPoint(int procID, const QString& name, int status)
    {
        // The record is filled by position, so these indexes have to follow the order in
        // PointFields(). The fields not set here stay empty. Index 1 ties the point to the current
        // recipe, and a status of 3 at index 25 makes the run pass over it.
        QVariantList v(autoproclayout::PointFields().size());
        v[0] = procID;
        v[1] = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
        v[2] = name;
        v[25] = status;
        points().AppendRecord(v);
    }
    debugsettings::Values saved_;
};
} // namespace autoprocsequencetest

using autoprocsequencetest::Sequence;

TEST_F(Sequence, WithEveryFlagOffTheProcessingQueueHoldsOnlyTheRowsThatAlwaysRun)
{
    setFlags(allFlags(), false);
    // These 21 steps are the base to which the relay test adds its blocks. The order matters as
    // much as the names, since the lists are compared element by element.
    const QStringList expected = { "StepCheckEnabledProcData", "StepWaitStageStop", "StepStopScanAndWait",
        "StepGasGunUp", "StepWaitGasGunUp", // 1
        "StepMoveStageToTarget", "StepWaitStageAtTarget", "StepWaitStageStop", // 3
        "StepSetBeamType", "StepAdjustMagForFine", "StepStopScan", "StepSetMatchBeamCondition", // 5
        "StepGasGunUpForChange", "StepWaitGasGunUp", "StepGasGunDown", "StepWaitGasGunDown", // 7
        "StepAdjustMagForFine", "StepStopScan", // 9
        "StepStartSampleProcessing", "StepWaitSampleProcessing", // 13
        "StepRegisterReviewPosition" }; // 15
    EXPECT_EQ(procQueue(), expected);

    // Without measurement the measurement queue does nothing; the align queue is fixed.
    w().MeasureSeq->Clear();
    seq().BuildMeasureQueue();
    // A queue with nothing to do still gets one placeholder step instead of staying empty.
    EXPECT_EQ(seq().StepNames(*w().MeasureSeq), QStringList { "StepNothing" });
    w().AlignSeq->Clear();
    seq().BuildAlignQueue();
    EXPECT_EQ(seq().StepNames(*w().AlignSeq).size(), 12);
}

TEST_F(Sequence, AWaferMapRecipeWithMultiPointRelayGetsFourRelayBlocksBeforeTheTarget)
{
    setFlags(allFlags(), false);
    setFlags({ "RelayMovingEnabled" }, true);
    setField("RecipeType", 2);
    struct Case {
        bool multi;
        int blocks;
    } cases[] = { { true, 4 }, { false, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multi);
        ASSERT_TRUE(w().AutoProcPara->SetMultiPointRelay(c.multi));
        const QStringList q = procQueue();
        for (int n = 1; n <= 4; ++n) {
            const QByteArray move = QByteArray("StepMoveRelayPoint") + QByteArray::number(n);
            const QByteArray wait = QByteArray("StepWaitRelayPoint") + QByteArray::number(n);
            // With multi-point relay off only point 1 may appear: n = 1 is expected once, n = 2 to
            // 4 not at all.
            EXPECT_EQ(autoprocsequencetest::countOf(q, move.constData()), n <= c.blocks ? 1 : 0);
            EXPECT_EQ(autoprocsequencetest::countOf(q, wait.constData()), n <= c.blocks ? 1 : 0);
        }
        EXPECT_EQ(autoprocsequencetest::countOf(q, "StepCalcAdjustHeight"), c.blocks);
        // A missing target move would give index -1 and fail here, as the count above has already
        // shown that the calculation is present.
        EXPECT_LT(q.lastIndexOf(QStringLiteral("StepCalcAdjustHeight")), q.indexOf(QStringLiteral("StepMoveStageToTarget")));
        // The 21 fixed steps plus 29 for each relay block: 137 with four blocks, 50 with one.
        EXPECT_EQ(q.size(), 21 + 29 * c.blocks);
    }
}

TEST_F(Sequence, EveryOptionOnGivesTwoHundredFortySevenStepsAndOnePointSearchReplacesSuperFineMatching)
{
    // TearDown frees this object and Form_Service and restores the settings. The user level, the
    // machine type and the checkbox are all set before the queue is built, because building reads
    // the state of that moment.
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->UserLevel = 3;
    // Starts from a copy of the live settings so that only the machine type changes.
    debugsettings::Values v = debugsettings::Live();
    v.machineType = 5;
    debugsettings::SetLive(v);
    Form_Service = new TForm_Service();
    ASSERT_NE(Form_Service->CheckBox_RRecoverAfterTilt, nullptr);
    Form_Service->CheckBox_RRecoverAfterTilt->setChecked(true);
    setFlags(allFlags(), true);
    // Measurement takes the review image itself: the capture block is for runs without it.
    setFlags({ "AutoMeasureEnabled" }, false);
    setField("RecipeType", 2);
    setField("MatchingType", QStringLiteral("One Point"));
    ASSERT_TRUE(w().AutoProcPara->SetMultiPointRelay(true));
    QStringList q = procQueue();
    EXPECT_EQ(q.size(), 247);
    EXPECT_EQ(autoprocsequencetest::countOf(q, "StepMatchSuperFine"), 0);
    EXPECT_EQ(autoprocsequencetest::countOf(q, "StepOnePointSearchFine"), 2);
    EXPECT_EQ(autoprocsequencetest::countOf(q, "StepTiltTo20"), 1);

    // Only the matching type changes between the two builds, so the different counts come from it
    // alone.
    setField("MatchingType", QStringLiteral("Pattern"));
    q = procQueue();
    EXPECT_EQ(autoprocsequencetest::countOf(q, "StepMatchSuperFine"), 1);
    EXPECT_EQ(autoprocsequencetest::countOf(q, "StepOnePointSearchFine"), 0);
}

TEST_F(Sequence, AQueueThatCannotHoldEveryStepStopsTheRunInsteadOfDroppingSteps)
{
    seq().FillQueue = [](TSequencer& q, TAutoProcSequence::Queue kind) {
        if (kind != TAutoProcSequence::kProcQueue)
            return;
        // The limit is included, which makes kMaxSteps + 1 steps: exactly one more than fits.
        for (uint32_t i = 0; i <= TSequencer::kMaxSteps; ++i)
            FormAutoProc->AutoProcSeq->AddStep(q, QStringLiteral("StepNothing"), [] { return 1; });
    };
    addPoint(0, QStringLiteral("p"), 0);
    int ran = 0;
    w().KyrBtnStart->setDown(true);
    // The earlier hook is copied into the capture before the assignment replaces it, so fill calls
    // the old function and not itself.
    seq().FillQueue = [&ran, fill = seq().FillQueue](TSequencer& q, TAutoProcSequence::Queue kind) {
        fill(q, kind);
        if (kind == TAutoProcSequence::kProcQueue)
            ++ran;
    };
    seq().Run();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(seq().IsAborted());
    // The step that did not fit leaves no name behind either.
    EXPECT_EQ(seq().StepNames(*w().ProcSeq).size(), static_cast<int>(TSequencer::kMaxSteps));
    w().KyrBtnStart->setDown(false);
}

namespace autoprocsequencetest
{
// A run over three points whose processing queue is made of test steps.
class RunLoop : public Sequence
{
protected:
    void SetUp() override
    {
        Sequence::SetUp();
        addPoint(0, QStringLiteral("A"), 0);
        addPoint(1, QStringLiteral("B"), 3);
        addPoint(2, QStringLiteral("C"), 0);
        // The list is read whenever the queue is filled, not now, so steps added after SetUp still
        // count. The align and measurement queues stay empty.
        seq().FillQueue = [this](TSequencer& q, TAutoProcSequence::Queue kind) {
            if (kind != TAutoProcSequence::kProcQueue)
                return;
            for (const auto& [name, step] : steps)
                seq().AddStep(q, name, step);
        };
        w().KyrBtnStart->setDown(true);
        // Without a processing view every point fails; skip error goes on with the next.
        MainteForm = new TMainteForm();
        // Skip error is set on the maintenance window's own parameters, a different object from
        // the w().AutoProcPara used in the queue tests.
        MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
        ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(true));
    }
    void TearDown() override
    {
        w().KyrBtnStart->setDown(false);
        delete MainteForm;
        MainteForm = nullptr;
        Sequence::TearDown();
    }
    // The point names each step ran at.
    void record(const QString& name)
    {
        // The name is looked up when the step runs, so it tells which point the run has made
        // current. Returning 1 ends the step at its first call.
        steps.emplace_back(name, [this, name] {
            ran.append(name + QLatin1Char('@') + points().FieldByName(QStringLiteral("Name")).AsString());
            return 1;
        });
    }
    static std::vector<QStringList> logLines()
    {
        // The file is made only by the first written line, so a run without lines gives an empty
        // list. In a record, index 1 is the type text, 3 the point name and 4 the message.
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        return log.Exists() ? log.ReadRecords() : std::vector<QStringList> {};
    }
    std::vector<std::pair<QString, std::function<int32_t()>>> steps;
    QStringList ran;
};
} // namespace autoprocsequencetest

using autoprocsequencetest::RunLoop;

TEST_F(RunLoop, ADisabledPointRunsNoStepAndWritesNoLine)
{
    record(QStringLiteral("one"));
    seq().Run();
    EXPECT_EQ(ran, (QStringList { "one@A", "one@C" }));
    int banners = 0;
    for (const QStringList& l : logLines()) {
        EXPECT_NE(l[3], QStringLiteral("B")) << l.join(QLatin1Char('|')).toStdString();
        // The comparison adds 1 or 0, so this counts the start banners.
        banners += l[4] == QLatin1String("******  Start Proc Sequence  ******");
    }
    EXPECT_EQ(banners, 2);
    EXPECT_EQ(w().RunningQueue, TAutoProcSequence::kNoQueue);
}

TEST_F(RunLoop, AStepThatAbortsRunsOnceAndItsPointEnds)
{
    int calls = 0;
    steps.emplace_back(QStringLiteral("fails"), [&calls] {
        ++calls;
        // Returning 0 alone would mean not finished and the step would be called again; the abort
        // is what ends it.
        FormAutoProc->AutoProcSeq->Abort();
        return 0;
    });
    record(QStringLiteral("after"));
    seq().Run();
    EXPECT_EQ(calls, 2) << "once at each point: a failure is final, no second try";
    EXPECT_TRUE(ran.isEmpty()) << "the failed point's later steps do not run";
}

TEST_F(RunLoop, AStepPollsUntilDoneAndReleasingStartEndsTheRunAtTheNextCheck)
{
    int polls = 0;
    // Answers 0 three times and 1 at the fourth call. The total of 4 checked below also shows that
    // point C was not started after the release, since it would have added a fifth call.
    steps.emplace_back(QStringLiteral("waits"), [&polls] { return ++polls < 4 ? 0 : 1; });
    steps.emplace_back(QStringLiteral("release"), [] {
        FormAutoProc->KyrBtnStart->setDown(false);
        return 1;
    });
    record(QStringLiteral("never"));
    seq().Run();
    EXPECT_EQ(polls, 4);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(seq().IsAborted());
}

TEST_F(RunLoop, PauseHoldsTheRunBeforeTheNextStepUntilItIsReleased)
{
    int pausedPolls = 0;
    steps.emplace_back(QStringLiteral("pause"), [] {
        FormAutoProc->PressPause();
        return 1;
    });
    // While paused the clock keeps running; this timer lifts the pause later.
    TTimer lift;
    lift.setInterval(2000);
    lift.OnTimer = [&] {
        if (!FormAutoProc->KyrBtnPause->Down())
            return;
        ++pausedPolls;
        // At the first pause nothing has run yet, at the second only the step of point A, hence
        // one less than the number of pauses.
        EXPECT_EQ(ran.size(), pausedPolls - 1) << "nothing ran while paused";
        // The button goes up before its handler is called, so that the handler finds the released
        // state.
        FormAutoProc->KyrBtnPause->setDown(false);
        FormAutoProc->KyrBtnPauseClick(FormAutoProc->KyrBtnPause);
    };
    lift.setEnabled(true);
    record(QStringLiteral("next"));
    seq().Run();
    lift.setEnabled(false);
    EXPECT_EQ(pausedPolls, 2) << "each point paused once";
    EXPECT_EQ(ran, (QStringList { "next@A", "next@C" }));
    bool on = false, off = false;
    for (const QStringList& l : logLines()) {
        on |= l[4] == QLatin1String("*** Pause ON  Sequence ***");
        off |= l[4] == QLatin1String("*** Pause OFF Sequence ***");
    }
    EXPECT_TRUE(on && off);
}

TEST_F(RunLoop, TheBuiltQueueStopsEachPointAtItsFirstFailingStep)
{
    // Without a process view no point has an area to process.
    seq().FillQueue = nullptr;
    setFlags(allFlags(), false);
    seq().Run();
    int named = 0;
    // The type texts are padded to seven characters, so the trailing blank is part of the
    // comparison.
    for (const QStringList& l : logLines())
        named += l[1] == QLatin1String("Status ") && l[4] == QLatin1String("Enabled Process Data is Nothing");
    EXPECT_EQ(named, 2) << "the first step of each point, once";
}

TEST_F(RunLoop, AnAlignmentThatDidNotCompleteEndsTheRecipeBeforeAnyPointEvenWithErrorsSkipped)
{
    setFlags({ QStringLiteral("AutoAlignEnabled") }, true);
    record(QStringLiteral("point"));
    // The fixture's hook is copied first and still fills the processing queue. The point step is
    // therefore really there, and its absence from the results comes from the failed alignment and
    // not from an empty queue.
    const auto fill = seq().FillQueue;
    seq().FillQueue = [fill](TSequencer& q, TAutoProcSequence::Queue kind) {
        fill(q, kind);
        // No linkage window ran an alignment: the wait finds none completed.
        if (kind == TAutoProcSequence::kAlignQueue)
            FormAutoProc->AutoProcSeq->AddStep(
                q, QStringLiteral("StepWaitWaferAlignment"), [] { return FormAutoProc->AutoProcSeq->StepWaitWaferAlignment(); });
    };
    seq().Run();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(seq().IsAborted()) << "the window then goes on with its next recipe";
    EXPECT_EQ(w().RunningQueue, TAutoProcSequence::kNoQueue);
    bool failure = false;
    for (const QStringList& l : logLines()) {
        failure |= l[1] == QLatin1String("Error  ") && l[4] == QLatin1String("Wafer Alignment Failure");
        EXPECT_NE(l[4], QLatin1String("******  Start Proc Sequence  ******"));
    }
    EXPECT_TRUE(failure);
}

TEST_F(Sequence, LogLinesCarryTheTypeTextTheRecipeAndThePointAndAreQuotedCommaSeparatedCrlfLines)
{
    addPoint(4, QStringLiteral("P, \"4\""), 0);
    for (uint8_t kind : { 0, 1, 2, 3, 9 })
        seq().WriteLog(kind, QStringLiteral("text %1").arg(kind));
    TextTable& log = *w().TableAutoProcLog;
    const auto lines = log.ReadRecords();
    ASSERT_EQ(lines.size(), 5u);
    // Only 0, 1 and 2 have a text of their own. Other values become UnKnown, but the last column
    // keeps the number, so 3 and 9 can still be told apart.
    const char* types[] = { "Action ", "Error  ", "Status ", "UnKnown", "UnKnown" };
    const int ids[] = { 0, 1, 2, 3, 9 };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i][1], QLatin1String(types[i]));
        EXPECT_EQ(lines[i][2], QStringLiteral("Run"));
        // The comma and the quotes in the name come back unchanged, which shows that reading
        // undoes the quoting.
        EXPECT_EQ(lines[i][3], QStringLiteral("P, \"4\""));
        EXPECT_EQ(lines[i][5].toInt(), 0);
        EXPECT_EQ(lines[i][6].toInt(), 4);
        EXPECT_EQ(lines[i][7].toInt(), ids[i]);
    }
    QFile f(log.FilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_TRUE(raw.startsWith("\"")) << raw.left(60).toStdString();
    EXPECT_EQ(raw.count("\r\n"), 5);
    EXPECT_TRUE(raw.contains("\"P, \"\"4\"\"\"")) << "quotes inside are doubled";

    // Without open tables nothing is written.
    points().Close();
    seq().WriteLog(0, QStringLiteral("dropped"));
    EXPECT_EQ(log.ReadRecords().size(), 5u);
}

TEST_F(Sequence, ALogOfMoreThanTenThousandRecordsRollsOverOncePerProgramRun)
{
    addPoint(0, QStringLiteral("p"), 0);
    TextTable& log = *w().TableAutoProcLog;
    const QString back = JoinPath(QFileInfo(log.FilePath()).absolutePath(), QStringLiteral("BackAutoProcLog.txt"));
    // Writes the records straight into the file, past WriteLog, so that preparing the file does
    // not itself set off the size check. An ASSERT in here leaves only the lambda, not the test.
    // The file is closed when the lambda ends, before WriteLog opens it.
    const auto fill = [&](int records) {
        if (!log.Exists())
            log.CreateTable();
        QFile f(log.FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray line = log.FormatRecord({ "2026/12/14 10:00:00", "Action ", "r", "p", "m", 0, 0, 0 }) + "\r\n";
        QByteArray all;
        all.reserve(line.size() * records);
        for (int i = 0; i < records; ++i)
            all += line;
        ASSERT_EQ(f.write(all), all.size());
    };
    // The size is looked at before the new line is added, and only more than 10000 counts: 10000
    // grows to 10001, while 10001 is moved away and the new line starts a fresh log. The third
    // case depends on the second, which leaves the check marked as done, so even 20000 records
    // just grow to 20001.
    struct Case {
        int records;
        bool freshRun;
        int after; // records after one more line
        bool rolled;
    } cases[] = { { 10000, true, 10001, false }, { 10001, true, 1, true }, { 20000, false, 20001, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // A backup from the round before would make the existence check below meaningless.
        QFile::remove(back);
        fill(c.records);
        // Clearing the mark stands for a newly started program.
        if (c.freshRun)
            w().LogTableChecked = false;
        seq().WriteLog(0, QStringLiteral("line"));
        EXPECT_EQ(static_cast<int>(log.ReadRecords().size()), c.after);
        EXPECT_EQ(QFileInfo::exists(back), c.rolled);
        if (c.rolled) {
            TextTable old(back, log.Fields());
            // The backup holds the old records only; the new line went into the fresh log.
            EXPECT_EQ(old.ReadRecords().size(), 10001u);
        }
    }
}

TEST_F(Sequence, ALineThatCannotBeWrittenIsDroppedAndReportedOnceInTheOperationLog)
{
    addPoint(0, QStringLiteral("p"), 0);
    // The process number in the folder name keeps test programs running at the same time apart.
    SetOperationLogFolder(QDir::temp().filePath(QStringLiteral("kyr-ap2-oplog-%1").arg(QCoreApplication::applicationPid())));
    QDir().mkpath(OperationLogFolder());
    QFile::remove(OperationLogPath());
    // A log whose folder is a plain file: it can be neither opened nor made.
    const QString blocker = JoinPath(OperationLogFolder(), QStringLiteral("blocker"));
    QFile b(blocker);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    // The field list is copied because the assignment below destroys the table it comes from.
    const std::vector<TextField> fields = w().TableAutoProcLog->Fields();
    w().TableAutoProcLog = std::make_unique<TextTable>(JoinPath(blocker, QStringLiteral("AutoProcLog.txt")), fields);
    for (int i = 0; i < 3; ++i)
        seq().WriteLog(0, QStringLiteral("lost"));
    QFile op(OperationLogPath());
    ASSERT_TRUE(op.open(QIODevice::ReadOnly));
    // Three lines are lost but only the first failure is reported, so a broken log cannot flood
    // the operation log.
    EXPECT_EQ(op.readAll().count("Automatic processing log cannot be written"), 1);
    EXPECT_FALSE(w().TableAutoProcLog->Active());
    QDir(OperationLogFolder()).removeRecursively();
    SetOperationLogFolder({});
}
