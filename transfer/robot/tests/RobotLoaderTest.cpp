/*
 * Drives the robot loader window against a simulated device and instrument and checks what a load
 * or unload leaves in the slots, the holder position, the log and the dialogs. A run goes on in a
 * worker thread, so a test starts it and then keeps the GUI thread serving it through serveUntil
 * until the run's button comes up again. Only then is the thread's State compared: 3 for a run
 * that reached its end, 4 for one that stopped early. Runs started from the cassette window also
 * have its timer handler called before FResult is read as the outcome.
 */
#include <QElapsedTimer>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/base/IniFile.h"
#include "platform/robotloader/RobotLoaderLink.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/tests/RobotFixture.h"

namespace
{
// Serves the worker's calls and lets the instrument catch up with the time
// the worker's waits moved on, until the condition holds (real-time bound).
bool serveUntil(const std::function<bool()>& done, int64_t realBoundMs = 60000)
{
    // The bound is real time: the worker's waits move the simulated clock on by themselves, so
    // that clock could not tell a hung run from a long one.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < realBoundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        SimInstrument::instance().refresh();
    }
    // Asked once more, so a condition met in the last pass before the bound still counts.
    return done();
}
} // namespace

using RobotLoader = RobotTest;

// Slots are named from 1 but indexed from 0: slot 2 is index 1 in SelectSlot, SamplePresent, the
// device and GetLoadedSlotNo alike. Holder position 3 is the main chamber.
TEST_F(RobotLoader, ALoadFromASlotReachesTheMainChamberAndTheUnloadReturnsIt)
{
    startRobot(1, 3);
    TRobotLoaderControl* r = RobotLoaderControl;
    r->BtnSlotScan->setDown(true);
    r->BtnSlotScan->Click();
    EXPECT_TRUE(r->SamplePresent[1]);
    r->SelectSlot(1);  // slot 2
    r->StartLoad();
    ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }));
    EXPECT_EQ(r->LoadThread->State, 3);
    EXPECT_EQ(KyrCom->GetHolderPosition(), 3);
    EXPECT_FALSE(device_->Sample(1));
    EXPECT_FALSE(device_->Hand());
    EXPECT_FALSE(KyrCom->IsSubValveOpen());
    QStringList log = robotLog();
    EXPECT_EQ(log.last(), QStringLiteral("Stage Lock OFF"));
    EXPECT_TRUE(log.contains(QStringLiteral("Putting the Sample to Main Chamber")));
    // StartUnload is given no slot, yet the sample has to come back to index 1, the slot recorded
    // here.
    EXPECT_EQ(r->RobotPara->GetLoadedSlotNo(), 1);
    // The finished load thread is joined before the unload is started.
    EXPECT_TRUE(r->LoadThread->JoinThread());

    r->StartUnload();
    ASSERT_TRUE(serveUntil([r] { return !r->BtnUnload->Down(); }));
    // State alone does not tell which step ended the unload, so a failure prints the last eight
    // log lines and the dialog texts.
    EXPECT_EQ(r->UnloadThread->State, 3) << robotLog().mid(robotLog().size() - 8).join(QStringLiteral(" | ")).toStdString()
                                         << testenv::dialogs().texts().join(QStringLiteral("|")).toStdString();
    EXPECT_NE(KyrCom->GetHolderPosition(), 3);
    EXPECT_TRUE(device_->Sample(1));
    EXPECT_EQ(robotLog().last(), QStringLiteral("Stage Lock OFF"));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

// In step mode the worker waits before each step until BtnNextStepClick sets it going, and a stop
// must end that wait too, or the load button would stay down.
TEST_F(RobotLoader, StepModeWaitsForNextStepAndStopEndsTheWait)
{
    startRobot();
    TRobotLoaderControl* r = RobotLoaderControl;
    r->ChkStepExec->setChecked(true);
    r->ChkStepExecClick();
    r->SelectSlot(0);
    r->StartLoad();
    // Nothing is expected to happen here, so there is no condition to wait for: 50 passes give a
    // run that ignores step mode the chance to change the caption.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(GetCaption(r->LblStatus), QStringLiteral("Moving... Loading Thread"));
    EXPECT_TRUE(r->BtnLoad->Down());
    r->BtnNextStepClick();
    ASSERT_TRUE(serveUntil(
        [r] { return GetCaption(r->LblStatus) == QLatin1String("Checking... Sample Position for Loading"); }, 5000))
        << GetCaption(r->LblStatus).toStdString() << robotLog().join(QStringLiteral(" | ")).toStdString();
    // The request has to be taken back by the worker before the stop is pressed, so that the stop
    // meets a run waiting for its next step.
    ASSERT_TRUE(serveUntil([r] { return r->LoadThread->NextStepRequest == false; }));
    r->BtnStop->setDown(true);
    r->BtnStop->Click();
    ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }));
    EXPECT_EQ(r->LoadThread->State, 4);
    // The run was stopped while waiting, so the log must hold no line about stopping the stage
    // axes.
    EXPECT_EQ(robotLog().filter(QStringLiteral("Stopping... Stage All Axis")).size(), 0);
}

// Step mode holds the unload at its beginning, so it is certain to be running, with State 1, when
// the load is asked for.
TEST_F(RobotLoader, LoadIsRefusedWhileUnloadRuns)
{
    startRobot();
    TRobotLoaderControl* r = RobotLoaderControl;
    r->ChkStepExec->setChecked(true);
    r->ChkStepExecClick();
    r->StartUnload();
    ASSERT_EQ(r->UnloadThread->State, 1);
    r->StartLoad();
    EXPECT_FALSE(r->BtnLoad->Down());
    EXPECT_FALSE(r->LoadThread->isRunning());
    // The held unload is stopped and waited for, so that TearDown does not delete the window under
    // a running worker.
    r->StopUnload();
    ASSERT_TRUE(serveUntil([r] { return !r->BtnUnload->Down(); }));
}

TEST_F(RobotLoader, AGateThatDoesNotOpenIsCommandedAgainEveryTwentyRetriesAndTimesOutAt600)
{
    startRobot();
    TRobotLoaderControl* r = RobotLoaderControl;
    TLoadSequence* q = r->LoadSequence.get();
    // The whole load sequence is replaced by the one step under test, so the run does nothing but
    // wait for the gate. The step keeps a plain pointer to LoadSequence, which must outlive the
    // run.
    r->LoadThread->Sequencer->Clear();
    r->LoadThread->Sequencer->AddStep([q] { return q->WaitGateOpen(); });
    sim().failCall(SockServer::Vacuum, 7, E_FAIL);  // the gate's commands fail
    r->StartLoad();
    // The wait gets 120 seconds of real time, twice the usual bound, because the step goes through
    // all 600 retries.
    ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }, 120000));
    EXPECT_EQ(r->LoadThread->State, 4);
    // 600 / 20 would give 30 commands, but at retry 600 the step times out instead of commanding
    // again, which leaves 29.
    EXPECT_EQ(robotLog().filter(QStringLiteral("Retry Open Gate Valve")).size(), 29);  // 20, 40, ... 580
    ASSERT_FALSE(testenv::dialogs().requests.empty());
    EXPECT_EQ(testenv::dialogs().requests.back().text, QStringLiteral("TIME OUT!  *** Please Check Vacuum System. ***"));
    sim().clearFailures();
}

// The error number given to the device, 9, must come back as the window's error state, and the
// failed pick must leave the sample in its slot.
TEST_F(RobotLoader, ARobotErrorAtAStationStopsTheRunningSequence)
{
    startRobot();
    TRobotLoaderControl* r = RobotLoaderControl;
    device_->Fault(QStringLiteral("PICK"), 9);
    r->BtnSlotScan->setDown(true);
    r->BtnSlotScan->Click();
    r->SelectSlot(0);
    r->StartLoad();
    ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }));
    EXPECT_EQ(r->LoadThread->State, 4);
    EXPECT_EQ(r->RobotErrorState(), 9);
    EXPECT_TRUE(device_->Sample(0));
}

// This test does not call startRobot, which would write a RobotPara.ini of its own and set
// KyrDataPath; the values read below must come from the defaults.
TEST_F(RobotLoader, RobotParametersGoToTheDataFolderWithTheirDefaults)
{
    qunsetenv("KyrDataPath");
    const QString path = TRobotPara::FilePath();
    EXPECT_TRUE(path.startsWith(MapWindowsPath(KyrSysInfo->GetDataPath())) || path.contains(QStringLiteral("/Data/")))
        << path.toStdString();
    TRobotPara para;
    IniFile ini(path);
    // The fallback of 0 matches neither expected value, so a key absent from the file fails the
    // check: 3 and -1 must really have been written.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ROBOT_PARA"), QStringLiteral("COM_ID"), 0), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ROBOT_PARA"), QStringLiteral("LOADED_SLOT_NO"), 0), -1);
}

// The cassette window hands its load to the robot loader: FResult is 1 while the loader runs and 0
// once it has ended well.
TEST_F(RobotLoader, OnTheKyrCeTheCassetteWindowLoadsThroughTheRobotLoader)
{
    startRobot(1, 1);
    TRobotLoaderControl* r = RobotLoaderControl;
    r->FirstShowInit();
    r->BtnSlotScan->setDown(true);
    r->BtnSlotScan->Click();
    r->SelectSlot(0);
    FormCassetteMainte->StartLoad();
    EXPECT_TRUE(r->BtnLoad->Down());
    EXPECT_EQ(FormCassetteMainte->FResult, 1);
    ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }));
    // The loader's end reaches FResult through this timer handler; calling it directly saves
    // waiting for a tick.
    FormCassetteMainte->TimerRobotLoadingTimer();
    EXPECT_EQ(FormCassetteMainte->FResult, 0);
    EXPECT_EQ(KyrCom->GetHolderPosition(), 3);
}

TEST_F(RobotLoader, ALoopCountIsTakenAsAWholeNumberOrRefusedByNameAndTheLastCountStays)
{
    startRobot();
    RobotLoaderControl->show();
    ASSERT_TRUE(userinput::ClickTab(RobotLoaderControl->PageControl1, QStringLiteral("Sequence Move")));
    // The order of the rows matters: 7 is accepted first, so each refused entry after it must put
    // back 7. The limits are tried from both sides, with 0 and 10000 refused and 9999 taken. A
    // null message means no dialog.
    const struct {
        const char* typed;
        const char* shown;
        const char* message;
    } cases[] = {
        { "7", "   7", nullptr },
        { "x", "   7", "Loop Count: 'x' is not a whole number from 1 to 9999." },
        { "0", "   7", "Loop Count: '0' is not a whole number from 1 to 9999." },
        { "2.5", "   7", "Loop Count: '2.5' is not a whole number from 1 to 9999." },
        { "10000", "   7", "Loop Count: '10000' is not a whole number from 1 to 9999." },
        { "9999", "9999", nullptr },
    };
    for (const char* name : { "EditAlignerLoop", "EditLoadingLoop" }) {
        QWidget* edit = userinput::Get(RobotLoaderControl, QLatin1String(name));
        ASSERT_NE(edit, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.typed);
            testenv::dialogs().clear();
            ASSERT_TRUE(userinput::Retype(edit, QLatin1String(c.typed), true));
            EXPECT_EQ(static_cast<TEdit*>(edit)->text(), QLatin1String(c.shown));
            EXPECT_EQ(testenv::dialogs().texts(),
                c.message ? QStringList { QLatin1String(c.message) } : QStringList {});
        }
    }
}

// The count is typed and the run button clicked straight away, so the refusal must come with
// exactly one message and the button must not stay down.
TEST_F(RobotLoader, ARunWithALoopCountThatIsNoNumberDoesNotStart)
{
    startRobot();
    RobotLoaderControl->show();
    ASSERT_TRUE(userinput::ClickTab(RobotLoaderControl->PageControl1, QStringLiteral("Sequence Move")));
    const struct {
        const char *edit, *exec;
    } runs[] = {
        { "EditAlignerLoop", "BtnExecAligner" },
        { "EditLoadingLoop", "BtnExecLoading" },
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.edit);
        testenv::dialogs().clear();
        QWidget* edit = userinput::Get(RobotLoaderControl, QLatin1String(r.edit));
        ASSERT_TRUE(userinput::Retype(edit, QStringLiteral("-3")));
        auto* exec = static_cast<TKyrBtn*>(userinput::Get(RobotLoaderControl, QLatin1String(r.exec)));
        ASSERT_TRUE(userinput::Click(exec));
        EXPECT_EQ(testenv::dialogs().texts(),
            QStringList { QStringLiteral("Loop Count: '-3' is not a whole number from 1 to 9999.") });
        EXPECT_FALSE(exec->Down());
        // No count was accepted before in this test, so the edit goes back to its initial 1.
        EXPECT_EQ(static_cast<TEdit*>(edit)->text(), QStringLiteral("   1"));
    }
}

// Two ways out of a link error are tried: the first is cleared by initializing the communication,
// the second by good replies alone.
TEST_F(RobotLoader, OneGarbledReplyStopsOnlyItsExchangeAndLoadWorksAfterGoodReplies)
{
    startRobot(1, 1, true);
    TRobotLoaderControl* r = RobotLoaderControl;
    r->FirstShowInit();
    peer_->Next(QStringLiteral("HAND?"), ScriptedPeer::Mangle::Replace, "OK HAND? %#\n");
    // False is also the answer for an empty hand, so only the error state on the next line tells
    // that the reply could not be read.
    EXPECT_FALSE(r->IsHandHolding());
    EXPECT_EQ(r->RobotErrorState(), RobotLoaderLink::kLinkError);
    EXPECT_FALSE(robotLog().filter(QStringLiteral("garbled")).isEmpty());
    // "Initialize Robot Communication" always clears it.
    r->BtnInitRobot->Click();
    EXPECT_EQ(r->RobotErrorState(), 0);

    peer_->Next(QStringLiteral("ALIGNER?"), ScriptedPeer::Mangle::Replace, "OK ALIGNER? \x02\n");
    EXPECT_FALSE(r->IsAlignerHolding());
    EXPECT_EQ(r->RobotErrorState(), RobotLoaderLink::kLinkError);
    r->BtnSlotScan->setDown(true);
    r->BtnSlotScan->Click();  // good replies from here on
    EXPECT_EQ(r->RobotErrorState(), 0);
    EXPECT_TRUE(r->SamplePresent[0]);
    r->SelectSlot(0);
    FormCassetteMainte->StartLoad();
    ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }));
    FormCassetteMainte->TimerRobotLoadingTimer();
    EXPECT_EQ(r->LoadThread->State, 3);
    EXPECT_EQ(FormCassetteMainte->FResult, 0);
    EXPECT_EQ(KyrCom->GetHolderPosition(), 3);
}

// Each case ends a load early without a robot error, and the cassette window must still report
// failure, FResult 2, rather than take the ended run for a success.
TEST_F(RobotLoader, ARunThatDidNotReachItsEndIsAFailureForWhoeverWaitsOnTheCassetteWindow)
{
    struct Case {
        const char* name;
        std::function<void(RobotTest&)> arrange;
        const char* dialog;  // the stop's message, nullptr: none
    };
    const Case cases[] = {
        { "sample position check", [](RobotTest&) { SimInstrument::instance().setVacuumStatus(3, 3); }, nullptr },
        { "600 retries",
          [](RobotTest&) {
              TLoadSequence* q = RobotLoaderControl->LoadSequence.get();
              RobotLoaderControl->LoadThread->Sequencer->Clear();
              RobotLoaderControl->LoadThread->Sequencer->AddStep([q] { return q->WaitGateOpen(); });
              SimInstrument::instance().failCall(SockServer::Vacuum, 7, E_FAIL);
          },
          "TIME OUT!  *** Please Check Vacuum System. ***" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRobot(1, 1);
        TRobotLoaderControl* r = RobotLoaderControl;
        r->FirstShowInit();
        // Arranged after FirstShowInit, so the window is initialized before the gate's commands
        // begin to fail.
        c.arrange(*this);
        FormCassetteMainte->StartLoad();
        ASSERT_TRUE(serveUntil([r] { return !r->BtnLoad->Down(); }, 120000));
        FormCassetteMainte->TimerRobotLoadingTimer();
        EXPECT_EQ(r->LoadThread->State, 4);
        EXPECT_EQ(r->RobotErrorState(), 0);  // no robot error: the stop alone is the failure
        EXPECT_EQ(FormCassetteMainte->FResult, 2);
        if (c.dialog) {
            EXPECT_EQ(testenv::dialogs().texts().value(0), QLatin1String(c.dialog));
        }
        sim().clearFailures();
        testenv::dialogs().clear();
        // startRobot builds a new world, device and windows, so the old ones are taken down
        // between the cases. The SetUp after the last case leaves the fixture whole for the
        // framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(RobotLoader, TheEnduranceTestReportsALoadStoppedByTheSamplePositionCheck)
{
    startRobot(1, 1);
    RobotLoaderControl->FirstShowInit();
    // The holder is still in the sub chamber: the loader's position check refuses the load.
    world_->PeerSetHolder(1);
    // The holder was moved in the world only; the refresh lets the instrument take it over before
    // the test starts.
    sim().refresh();
    FormTestStage->EditCycle->setText(QStringLiteral("1"));
    FormTestStage->BtnStart->setDown(true);
    FormTestStage->BtnStart->Click();
    // The endurance test runs on the simulated clock while the loader needs the GUI thread, so the
    // condition itself advances the clock by 100 ms each time it is asked.
    ASSERT_TRUE(serveUntil([] {
        testenv::clock().advance(100);
        return !FormTestStage->BtnStart->Down();
    }));
    EXPECT_EQ(FormCassetteMainte->FResult, 2);
    EXPECT_EQ(RobotLoaderControl->LoadThread->State, 4);
    EXPECT_TRUE(FormTestStage->MemoErr->Text().contains(QStringLiteral("TimeOut Load Error...")))
        << FormTestStage->MemoErr->Text().toStdString();
}
