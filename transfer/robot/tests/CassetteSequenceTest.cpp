/*
 * Runs the cassette load and unload sequences of FormCassetteMainte against a simulated
 * instrument. A test sets valve, vacuum and axis states through sim(), starts a sequence, and lets
 * runUntil or the test clock carry it on until FResult leaves 1 or a given state is reached. It
 * then checks the result, the holder position, the log records and the dialogs. Other tests cover
 * the position check, the buttons of the arm page, and how the log file is rotated or set aside.
 */
#include <QElapsedTimer>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "transfer/robot/tests/RobotFixture.h"

namespace
{
// Thirty minutes in milliseconds, 1800000. A sequence that never ends fails its ASSERT_TRUE at
// this limit instead of looping for ever.
constexpr int64_t kBound = 30LL * 60 * 1000;
}

using CassetteSequence = RobotTest;

// The unload starts from the state the load has left behind, so the load must have succeeded
// before the second half means anything.
TEST_F(CassetteSequence, MainSequenceLoadsAndUnloadsTheCassette)
{
    sim().setVacuumStatus(3, 1);  // cassette in the sub chamber
    FormCassetteMainte->StartLoad();
    // The result has to be 1 as soon as StartLoad returns; otherwise the wait below would end at
    // once on an old value.
    EXPECT_EQ(FormCassetteMainte->FResult, 1);
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FResult != 1; }, kBound));
    EXPECT_EQ(FormCassetteMainte->FResult, 0);
    EXPECT_EQ(KyrCom->GetHolderPosition(), 3);
    EXPECT_FALSE(KyrCom->IsSubValveOpen());
    // -1 means that no sequence is running.
    EXPECT_EQ(FormCassetteMainte->FSeqState, -1);
    QString text;
    FormCassetteMainte->GetSequenceText(text);
    EXPECT_EQ(text, QStringLiteral("Load Sequence : Load Complete."));
    EXPECT_TRUE(cassetteLog().last().endsWith(QStringLiteral("******  End Load/Unload Sequence  ******")));

    FormCassetteMainte->StartUnload();
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FResult != 1; }, kBound));
    EXPECT_EQ(FormCassetteMainte->FResult, 0);
    EXPECT_EQ(KyrCom->GetHolderPosition(), 1);
    // An unload ends with the sub chamber vented.
    EXPECT_NE(KyrCom->GetSubChamberState(), 3);
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("VENT_SUB")));
    // A run without trouble must not ask or tell the operator anything.
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

TEST_F(CassetteSequence, V5OpenAtTheStartEndsInErrorWithRecordOne)
{
    // Valve 9 in state 2 is what the sequence reports as V5 open.
    sim().setValveState(9, 2);
    FormCassetteMainte->StartLoad();
    // Five seconds are enough, since the refusal comes at the first step and not after a long
    // wait.
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FResult != 1; }, 5000));
    EXPECT_EQ(FormCassetteMainte->FResult, 2);
    const QStringList log = cassetteLog();
    // Guards the access to log[1]; the record of the error follows the opening one.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[1], QStringLiteral(" 1: V5 is Open, Dont Start Load/Unload"));
    EXPECT_EQ(FormCassetteMainte->FStepText, QStringLiteral("1:Time Out Error"));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("******  Error END Load/Unload Sequence  ******")));
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_TRUE(testenv::dialogs().requests[0].text.startsWith(QStringLiteral("Load Trouble !!!\r\n")));
}

TEST_F(CassetteSequence, AnOwnedStageRestartsFiveTimesThenReportsTheEvacuationError)
{
    sim().setVacuumStatus(3, 1);
    putItem(4, 23, SimValue::int32(7));  // a process owns the stage
    FormCassetteMainte->StartLoad();
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FResult != 1; }, 4LL * 60 * 60 * 1000, 1000));
    EXPECT_EQ(FormCassetteMainte->FResult, 2);
    const QStringList log = cassetteLog();
    // Each run logs one StageUnlock, so the count gives the number of attempts: 1 + 5 = 6.
    EXPECT_EQ(log.filter(QStringLiteral("StageUnlock")).size(), 6);  // the first run and five restarts
    EXPECT_TRUE(log.contains(QStringLiteral(" 4: Sub Chamber Evac Error")));
    EXPECT_EQ(FormCassetteMainte->FErrorState, 4);
}

TEST_F(CassetteSequence, ClosingTheWindowEndsARunningSequenceAsAnError)
{
    sim().setVacuumStatus(3, 1);
    FormCassetteMainte->StartLoad();
    // Waits for a known state in mid-sequence, so that FErrorState can be checked against the same
    // number, 6, after the close.
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FSeqState == 6; }, kBound));
    FormCassetteMainte->Show();
    FormCassetteMainte->Close();
    EXPECT_EQ(FormCassetteMainte->FResult, 2);
    EXPECT_EQ(FormCassetteMainte->FSeqState, -1);
    EXPECT_EQ(FormCassetteMainte->FErrorState, 6);
    EXPECT_TRUE(cassetteLog().last().endsWith(QStringLiteral("******  Error END Load/Unload Sequence  ******")));
    // With the timer off, no further step can run behind the closed window.
    EXPECT_FALSE(FormCassetteMainte->TimerSeq->enabled());
}

// In run mode 0 the sequence stops its own timer after a step that shows a text, and BtnNext
// starts it again.
TEST_F(CassetteSequence, StepModePausesAfterTheFirstShownStep)
{
    sim().setVacuumStatus(3, 1);
    FormCassetteMainte->SetRunMode(0);
    FormCassetteMainte->BeginSequence(1);
    testenv::clock().advance(1000);
    EXPECT_EQ(GetCaption(FormCassetteMainte->TxtSeq), QStringLiteral("Sub Chamber EVAC. & Stage Initialize."));
    EXPECT_FALSE(FormCassetteMainte->TimerSeq->enabled());
    EXPECT_TRUE(FormCassetteMainte->BtnNext->isEnabled());
    // Twenty more seconds must change nothing: the state is still 3 because the sequence waits for
    // the button, not for the time.
    testenv::clock().advance(20000);
    EXPECT_EQ(FormCassetteMainte->FSeqState, 3);
    FormCassetteMainte->BtnNextClick();
    EXPECT_TRUE(FormCassetteMainte->TimerSeq->enabled());
    // Ends the sequence that the button has just set going again.
    FormCassetteMainte->Close();
}

// Machine type 3 takes another path to the same end: the holder still arrives at position 3, but
// the log and the vacuum commands must show the elevator going up and down.
TEST_F(CassetteSequence, KyrDSequenceLoadsWithTheElevator)
{
    setMachineType(3, kHardReal);
    sim().setVacuumStatus(3, 1);
    FormCassetteMainte->StartLoad();
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FResult != 1; }, kBound));
    EXPECT_EQ(FormCassetteMainte->FResult, 0);
    EXPECT_EQ(KyrCom->GetHolderPosition(), 3);
    const QStringList log = cassetteLog();
    EXPECT_TRUE(log.contains(QStringLiteral(" 4: Elevator Upper Command")));
    EXPECT_TRUE(log.contains(QStringLiteral(" 6: Elevator Lower Command")));
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("LIFT_UP")));
}

TEST_F(CassetteSequence, KyrDStartIsRefusedWhileASequenceRunsAndTheDoorWaitIsBounded)
{
    setMachineType(3, kHardReal);
    sim().setVacuumStatus(3, 1);
    sim().setVacuumStatus(11, 1);  // the sub-chamber door stands open
    FormCassetteMainte->StartLoad();
    testenv::clock().advance(2000);
    EXPECT_EQ(FormCassetteMainte->FSeqState, 1);
    // A second start during a run must be ignored: the direction stays 1, the load, and the first
    // sequence goes on.
    FormCassetteMainte->StartUnload();
    EXPECT_EQ(FormCassetteMainte->FDirection, 1);
    ASSERT_TRUE(runUntil([] { return FormCassetteMainte->FResult != 1; }, 400000, 500));
    EXPECT_EQ(FormCassetteMainte->FResult, 2);
    // The many door records show that the step kept polling the open door before it gave up.
    EXPECT_GE(cassetteLog().filter(QStringLiteral("Door Status : Open")).size(), 500);
    // The bound ends with a message, never a silent stop.
    EXPECT_FALSE(cassetteLog().filter(QStringLiteral("Sub Chamber Door Open Time Out Error")).isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().join(QLatin1Char('|')).contains(QStringLiteral("Load Trouble !!!")))
        << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
}

// Axis 4 at -10 thousandths is -0.01 degrees, the same angle as 359.99, so the position must count
// as B although the plain numbers lie almost 360 apart. The second half, with 180 degrees, proves
// that a real difference in R is still noticed.
TEST_F(CassetteSequence, RFoldsAroundTheTurnInThePositionTest)
{
    KyrCom->SetBPositionR(359.99);
    sim().setAxisPosition(0, 1000);
    sim().setAxisPosition(1, 2000);
    sim().setAxisPosition(2, 3000);
    sim().setAxisPosition(3, 0);
    sim().setAxisPosition(4, -10);
    sim().refresh();
    EXPECT_TRUE(FormCassetteMainte->IsAtPositionB());
    KyrCom->SetBPositionR(180.0);
    EXPECT_FALSE(FormCassetteMainte->IsAtPositionB());
}

// The arm page's rules: the last matching rule enables its one button.
TEST_F(CassetteSequence, ArmButtonsFollowTheRuleTable)
{
    // One row of the table: the manual step, whether the stage stands at B, the arm status, and
    // the one button that must be enabled.
    struct Case {
        int step;
        bool atB;
        int arm;
        const char* enabled;
    };
    // Step 6 mirrors step 3: the same four buttons follow the same arm values, with atB reversed.
    const Case cases[] = {
        { 3, true, 1, "BtnLoad1" }, { 3, true, 3, "BtnLoad2" }, { 3, false, 3, "BtnLoad3" }, { 3, false, 1, "BtnLoad4" },
        { 6, false, 1, "BtnLoad1" }, { 6, false, 3, "BtnLoad2" }, { 6, true, 3, "BtnLoad3" }, { 6, true, 1, "BtnLoad4" },
    };
    // A is 2 mm lower in Z than B.
    for (const Case& c : cases) {
        // The valve must be open in every case, as a closed V5 disables all the arm buttons
        // whatever the other values are.
        sim().setValveState(9, 2);
        sim().setVacuumStatus(7, c.arm);
        sim().setAxisPosition(0, 1000);
        sim().setAxisPosition(1, 2000);
        sim().setAxisPosition(2, c.atB ? 3000 : 1000);
        sim().setAxisPosition(3, 0);
        sim().setAxisPosition(4, 0);
        sim().refresh();
        FormCassetteMainte->UpDownSeq->setPosition(c.step);
        FormCassetteMainte->ShowManualStep(c.step);
        // Called directly, so the buttons are worked out from the new state without waiting for
        // the timer.
        FormCassetteMainte->TimerLoopTimer();
        for (TKyrBtn* b : { FormCassetteMainte->BtnLoad1, FormCassetteMainte->BtnLoad2, FormCassetteMainte->BtnLoad3,
                            FormCassetteMainte->BtnLoad4 })
            EXPECT_EQ(b->isEnabled(), b->objectName() == QLatin1String(c.enabled))
                << "step " << c.step << " atB " << c.atB << " arm " << c.arm << " " << b->objectName().toStdString();
    }
    // With V5 closed every arm button is off.
    sim().setValveState(9, 0);
    sim().refresh();
    FormCassetteMainte->TimerLoopTimer();
    EXPECT_FALSE(FormCassetteMainte->BtnLoad1->isEnabled());
    EXPECT_FALSE(FormCassetteMainte->BtnLoad4->isEnabled());
}

TEST_F(CassetteSequence, ALogOfMoreThan10000RecordsIsRotatedAtTheFirstEntry)
{
    // The table is built with the log's own fields; one of another shape would be set aside as
    // .bad instead of being rotated.
    TextTable t(TFormCassetteMainte::LogTablePath(), { TextField::Text("DateTime", 20), TextField::Text("Type", 10),
                                                       TextField::Text("Message", 50) });
    t.CreateTable();
    t.Open();
    // 10001 records are one more than the limit, the smallest number that must be rotated.
    for (int i = 0; i < 10001; ++i)
        t.AppendRecord({ QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z") });
    t.Close();
    FormCassetteMainte->WriteLoadUnloadLog(2, 0, QString(70, QLatin1Char('L')));
    const QStringList log = cassetteLog();
    // The old records have moved to the backup file, so the new entry stands alone.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].size(), 50);  // cut to the field
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(TFormCassetteMainte::LogTablePath()).absolutePath()
                                  + QStringLiteral("/BackLoadUnloadLog.txt")));
}

TEST_F(CassetteSequence, ALogThatCannotBeOpenedIsKeptAsBadAndANewOneTakesTheEntry)
{
    // A table of another shape stands where the log belongs: its records are
    // kept aside, never written over.
    const QString path = TFormCassetteMainte::LogTablePath();
    {
        // The inner block closes and destroys this table before the log is opened on the same
        // path.
        TextTable other(path, { TextField::Text("Other", 10) });
        other.CreateTable();
        other.Open();
        other.AppendRecord({ QStringLiteral("kept") });
        other.Close();
    }
    FormCassetteMainte->WriteLoadUnloadLog(2, 0, QStringLiteral("first"));
    const QStringList log = cassetteLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], QStringLiteral(" 0: first"));
    QFile aside(path + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the old log is kept beside";
    EXPECT_TRUE(aside.readAll().contains("kept"));
}
