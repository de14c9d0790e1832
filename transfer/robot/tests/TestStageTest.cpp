/*
 * Runs the endurance test window on the simulated clock, without the robot loader. The start
 * button is put down and clicked, then either the clock is advanced until the button comes up
 * again or the monitor timer's handler is called once on prepared fields. The results are read
 * from the error and process memos, the captions and the saved log files.
 */
#include <QDir>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/tests/RobotFixture.h"

using EnduranceTest = RobotTest;

namespace
{
// One button starts and stops the test: clicked while down it starts, clicked while up it stops,
// so its state must be set before the click.
void pressStart()
{
    FormTestStage->BtnStart->setDown(true);
    FormTestStage->BtnStart->Click();
}
QStringList savedLogs(const QString& prefix)
{
    return QDir(KyrSysInfo->GetHomePath()).entryList({ prefix + QStringLiteral("*.txt") }, QDir::Files);
}
} // namespace

// No holder is placed in the sub chamber, so the run must end by itself within two steps of 100 ms
// and save one error log and one process log.
TEST_F(EnduranceTest, NoCassetteInTheSubChamberStopsOnTheNextTickWithOneErrorLine)
{
    pressStart();
    testenv::clock().advance(100);
    testenv::clock().advance(100);
    EXPECT_FALSE(FormTestStage->BtnStart->Down());
    const QStringList err = FormTestStage->MemoErr->Lines();
    ASSERT_EQ(err.size(), 1);
    // Only the end of the line is compared; what stands before the colon is not fixed by this
    // test.
    EXPECT_TRUE(err[0].endsWith(QStringLiteral(": (  1-1) TimeOut Holder not exist in Sub-Chamber...")))
        << err[0].toStdString();
    EXPECT_EQ(savedLogs(QStringLiteral("LoadingErrorLog")).size(), 1);
    EXPECT_EQ(savedLogs(QStringLiteral("LoadingProcessLog")).size(), 1);
}

TEST_F(EnduranceTest, OneCassetteCycleLoadsMovesUnloadsAndStops)
{
    // Position 1 is the sub chamber, where the cycle expects the holder and where it must be again
    // at the end.
    sim().setVacuumStatus(3, 1);
    FormTestStage->EditCycle->setText(QStringLiteral("1"));
    FormTestStage->KyrBtnReadDefaultPositionClick();
    pressStart();
    // The bound is an hour of simulated time, passed in steps of 100 ms, not an hour of waiting.
    ASSERT_TRUE(runUntil([] { return !FormTestStage->BtnStart->Down(); }, 60LL * 60 * 1000));
    EXPECT_TRUE(FormTestStage->MemoErr->Lines().join(QString()).isEmpty()) << FormTestStage->MemoErr->Text().toStdString();
    EXPECT_EQ(GetCaption(FormTestStage->LblNow1), QStringLiteral("Stop "));
    EXPECT_EQ(FormTestStage->FCyclesDone, 1);
    const QString procs = FormTestStage->MemoProcs->Text();
    EXPECT_TRUE(procs.contains(QStringLiteral("(  1-2) Move Stage = (")));
    EXPECT_TRUE(procs.contains(QStringLiteral("-0) End Sequence...")));
    EXPECT_TRUE(procs.contains(QStringLiteral("Load Complete.")));  // the cassette sequence's step texts
    EXPECT_EQ(KyrCom->GetHolderPosition(), 1);
}

TEST_F(EnduranceTest, TheRemainingTimeIsTheMeanCycleTimeForEachCycleLeftInWholeHoursAndMinutes)
{
    const struct {
        const char* cycles;
        int done;        // cycles done with the one ending now
        int elapsedSecs; // since the start
        const char* remain;
        const char* cycle;
    } cases[] = {
        { "10", 3, 30 * 60, "  1H:10M ", "3/10 " },
        // 10 min 40 s left: whole minutes, not rounded ones.
        { "2", 1, 10 * 60 + 40, "  0H:10M ", "1/2 " },
        { "5", 1, 59 * 60 + 59, "  3H:59M ", "1/5 " },
    };
    FormTestStage->RdoTest->setItemIndex(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remain);
        FormTestStage->EditCycle->setText(QLatin1String(c.cycles));
        pressStart();
        // The fields are set after the start, so that they replace what the start put there. The
        // tick below ends one more cycle, hence done - 1, and the deadline 10 seconds ahead keeps
        // the step from timing out.
        FormTestStage->FTestStart = Now().addSecs(-c.elapsedSecs);
        FormTestStage->FCyclesDone = c.done - 1;
        FormTestStage->FTestState = 4;
        FormTestStage->FStepDeadline = Now().addSecs(10);
        FormTestStage->TimerMonitTimer();
        EXPECT_EQ(GetCaption(FormTestStage->LblRemain2), QLatin1String(c.remain));
        EXPECT_EQ(GetCaption(FormTestStage->LblCycle2), QLatin1String(c.cycle));
        EXPECT_TRUE(FormTestStage->BtnStart->Down());
        // Cycles are still left and the test is running, so it is stopped before the next row
        // starts it again.
        FormTestStage->BtnStart->setDown(false);
        FormTestStage->BtnStart->Click();
    }
}

TEST_F(EnduranceTest, EditsThatAreNotNumbersAreRefusedAtStartByName)
{
    const struct {
        TEdit* edit;
        const char* typed;
        const char* message;
    } cases[] = {
        { FormTestStage->EditCycle, "1O.5x", "Cycle: '1O.5x' is not a whole number from 1 to 2147483647." },
        { FormTestStage->EditCycle, "0", "Cycle: '0' is not a whole number from 1 to 2147483647." },
        { FormTestStage->EditTarget[2], "1O.5x", "Z(mm): '1O.5x' is not a number." },
        { FormTestStage->EditTarget[0], "1e38", "X(mm): '1e38' is not a number." }, // not finite as thousandths
        { FormTestStage->EditTarget[4], "nan", "R(deg): 'nan' is not a number." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString old = c.edit->text();
        c.edit->setText(QLatin1String(c.typed));
        testenv::dialogs().clear();
        pressStart();
        EXPECT_FALSE(FormTestStage->BtnStart->Down());
        EXPECT_FALSE(FormTestStage->TimerMonit->enabled());
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        // The old text is put back, so that each case has just one bad edit and its message names
        // that one.
        c.edit->setText(old);
    }
}

// An accepted number is rewritten with three decimals, padded to seven characters; a text that is
// no number stays as typed.
TEST_F(EnduranceTest, EnterInATargetEditRewritesItsNumber)
{
    TEdit* x = FormTestStage->EditTarget[0];
    x->setText(QStringLiteral("12.5"));
    typeEnter(x);
    EXPECT_EQ(x->text(), QStringLiteral(" 12.500"));
    x->setText(QStringLiteral("abc"));
    typeEnter(x);
    EXPECT_EQ(x->text(), QStringLiteral("abc"));
}
