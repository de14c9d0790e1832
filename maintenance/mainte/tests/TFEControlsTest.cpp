// The maintenance window's field-emission source controls on the simulated
// gun: the start choice, Emission Start and its release, Quit Sequence, the
// one-worker-at-a-time refusals and the parameter grid.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "columns/sem/JSEMData.h"
#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEThreads.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/mgs/MGSThreads.h"

namespace mainte_tfecontrols
{
// The simulated clock with a gate for the workers: while it is shut, a sleep
// on any thread but the GUI thread waits until it opens, so a test can act
// on a worker that is surely still running.
class GatedClock : public Clock
{
public:
    // The inner clock is referred to, not owned, so it has to outlive this object.
    explicit GatedClock(SimClock& inner)
        : inner_(inner)
    {
    }
    // Holds only the sleeps that begin from now on: a worker already inside the inner sleep runs
    // on until its next one.
    void shut()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open()
    {
        {
            // The flag changes under the mutex, so a worker between its test of the flag and its
            // wait cannot miss the change. The notice goes out after the lock is dropped, so a
            // woken worker can take it at once.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    int64_t tickCount() override { return inner_.tickCount(); }
    QDateTime now() override { return inner_.now(); }
    // Only sleep is gated; the other calls go straight to the inner clock. The GUI thread is let
    // through because the tests call open() from it: held here, it could never get there.
    void sleep(int64_t ms) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            std::unique_lock lock(mutex_);
            // The flag is tested before the first wait and after each wake, so an open gate costs
            // no wait and a spurious wake lets no worker through. The lock ends with this block,
            // before the inner sleep, and so does not hold up other workers or shut().
            changed_.wait(lock, [this] { return open_; });
        }
        inner_.sleep(ms);
    }
    void processMessages() override { inner_.processMessages(); }
    void waitWithMessages(int64_t ms) override { inner_.waitWithMessages(ms); }
    bool drivesTimers() const override { return inner_.drivesTimers(); }
    void registerTimer(TTimer* timer) override { inner_.registerTimer(timer); }
    void unregisterTimer(TTimer* timer) override { inner_.unregisterTimer(timer); }
    void timerChanged(TTimer* timer) override { inner_.timerChanged(timer); }

private:
    SimClock& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

// Real milliseconds, as QThread::wait counts them, not simulated ones.
constexpr int kWorkerEndMs = 60000;

class MainteTFETest : public KyrComTest
{
protected:
    // The order matters: the source file has to be on the disk before the form is created, because
    // the form loads it then, and the dialog and call records are emptied last, so that a test
    // sees only what it caused itself.
    void SetUp() override
    {
        KyrComTest::SetUp();
        InstallClock(&gate);
        KyrCom = link_.get();
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nMonitoring SEM=1\r\n");
        testenv::writeFile("Data/KYRTFEData.INI", "[__PARAMETER]\r\nTARGET_ACC_V=15\r\n");
        KyrSysInfo = new TKyrSysInfo();
        debugsettings::Values v;
        v.hardState = kHardReal;
        debugsettings::SetLive(v);
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
        CreateForm(MainteForm);
        testenv::dialogs().clear();
        sim().clearCalls();
    }
    // The gate opens first: a worker still held in a sleep could never end, and a wait for it
    // while the form is freed would hang. The form goes before the system info, the link and the
    // clock it was created with.
    void TearDown() override
    {
        gate.open();
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        debugsettings::SetLive({});
        KyrCom = nullptr;
        // The gate is a member and dies with the fixture, so the installed clock must no longer
        // point at it.
        InstallClock(&testenv::clock());
        KyrComTest::TearDown();
    }
    static TMainteForm& form() { return *MainteForm; }
    // Down changes before the click, so the handler finds the new state: a press on a raised
    // button asks for a start, a press on a lowered one for a release. Where a test finds the
    // button up again after a refusal, the handler has put it back.
    static void press(TKyrBtn* button)
    {
        button->setDown(!button->Down());
        button->Click();
    }
    // Waits, bounded, until a worker's body has returned, then lets its
    // completion run.
    static void finish(TMGSThreadHandle& handle)
    {
        // An empty handle is no error; only the messages run then. The gate must be open here, or
        // a held worker uses up the whole wait and the check fails.
        if (TMGSThread* t = handle.get()) {
            EXPECT_TRUE(t->wait(QDeadlineTimer(kWorkerEndMs))) << "the worker did not end";
        }
        WaitWithMessages(10);
    }
    // The gun's supplies settled.
    void settle() { WaitWithMessages(30000); }
    // Reads the file afresh on each call, so a test sees what reached the disk and not the form's
    // own state. A missing key gives an empty string, which equals neither "0" nor "1".
    static QString timeKey(const char* key)
    {
        return IniFile(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("KYRTFETime.INI")))
            .ReadString(QStringLiteral("__TIME_INFOMATION"), QLatin1String(key), QString());
    }

    GatedClock gate { testenv::clock() };
};
} // namespace mainte_tfecontrols

using mainte_tfecontrols::MainteTFETest;

TEST_F(MainteTFETest, TheSourceDataAreLoadedAtCreationAndShownInTheGrid)
{
    ASSERT_TRUE(form().TFEData);
    EXPECT_DOUBLE_EQ(form().TFEData->TargetAccV, 15.0);
    const TStringGrid& grid = *form().StringGrid_TFESet;
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("Acc V(kV)"));
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("Target"));
    // The 15 comes from the file SetUp wrote, padded to eight characters with three decimals.
    EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("  15.000"));
    // The file gives only TARGET_ACC_V, so this cell and the ones below show the defaults.
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("   2.400"));
    // The suppressor's 300 V in its column's kilovolts.
    EXPECT_EQ(grid.Cells(3, 2), QStringLiteral("   0.300"));
    EXPECT_EQ(grid.Cells(3, 1), QStringLiteral("   0.300"));
    EXPECT_EQ(form().KyrBtn_TFEStart->Caption(), QStringLiteral("Emission Start"));
}

TEST_F(MainteTFETest, ARefusedSourceFileIsNamedWithItsKeyAndTheDefaultsStayInUse)
{
    // The form from SetUp has already loaded the good file, so it has to go before a new one can
    // meet the bad file.
    FreeForms();
    testenv::writeFile("Data/KYRTFEData.INI", "[__PARAMETER]\r\nTARGET_FIL_A=2.3\r\nMAKER_EXT_V=3,2kV\r\n");
    // The aperture data are there, so the only message is the source file's.
    testenv::writeFile("Data/KYRApInitial.INI", "[__PARAMETER]\r\nTOTAL_NO=13\r\n");
    testenv::dialogs().clear();
    CreateForm(MainteForm);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1u);
    EXPECT_TRUE(testenv::dialogs().texts().front().contains(QLatin1String("KYRTFEData.INI")));
    EXPECT_TRUE(testenv::dialogs().texts().front().contains(QLatin1String("MAKER_EXT_V")));
    // The file's 2.3 was well formed and still is not taken: the one bad value, "3,2kV", refuses
    // the whole file.
    EXPECT_DOUBLE_EQ(form().TFEData->TargetFilA, 2.4);
    EXPECT_EQ(form().StringGrid_TFESet->Cells(2, 2), QStringLiteral("   2.400"));
}

TEST_F(MainteTFETest, EmissionStartRunsTheChosenStartMarksTheSourceStartedAndItsEndEnablesAccOn)
{
    form().RadioGroup_TFEStartMode->setItemIndex(0);
    // Set apart from the target of 2.4, so that the read-back at the end tells the two values
    // apart.
    form().TFEData->MakerFilA = 2.0;
    sim().clearCalls();
    press(form().KyrBtn_TFEStart);
    // The gun's server hears of the start before any output of the sequence.
    const auto gun = sim().callsTo(SockServer::MonitoringSEM);
    // Gives the index of the first call to one of the slots, or gun.size() if there was none. So
    // the check below fails when 21 was never called, and holds when the worker has not yet
    // reached an output.
    const auto firstOf = [&gun](std::initializer_list<int> wanted) {
        return std::find_if(gun.begin(), gun.end(), [wanted](const SimCall& c) {
            return std::find(wanted.begin(), wanted.end(), c.slot) != wanted.end();
        }) - gun.begin();
    };
    EXPECT_LT(firstOf({ 21 }), firstOf({ 8, 9, 10 }));
    EXPECT_EQ(sim().callsTo(SockServer::MonitoringSEM, 21).size(), 1u);
    EXPECT_TRUE(form().TFEStarting());
    EXPECT_TRUE(form().TFEData->Started);
    EXPECT_EQ(timeKey("TFE_STARTED"), QStringLiteral("1"));
    EXPECT_FALSE(form().KyrBtn_TFEAccOn->isEnabled());
    finish(*form().TFEStartThread);
    EXPECT_FALSE(form().TFEStarting());
    EXPECT_EQ(form().KyrLabel_TFEStatus->Caption(), QStringLiteral("Quick End"));
    EXPECT_TRUE(form().KyrBtn_TFEStart->Down());
    EXPECT_FALSE(form().KyrBtn_TFEStart->Blinking());
    EXPECT_TRUE(form().KyrBtn_TFEAccOn->isEnabled());
    EXPECT_TRUE(form().TFEData->Started);
    // The read-back follows the set value with a delay, so it is compared only after the supplies
    // had time to get there.
    settle();
    EXPECT_NEAR(KyrCom->GetMSemFilA(), 2.4, 1e-9);
}

TEST_F(MainteTFETest, TheChoiceMakesTheStartAndAStartThatGivesUpMarksTheSourceStoppedAndReleasesTheButton)
{
    // With the gun vacuum stuck every start gives up; its first text tells
    // which one ran.
    sim().setGunVacuumStuck(5.0e-6);
    const char* firstTexts[] = { "Quick Start ", "Normal Start ", "Initial Start " };
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        form().RadioGroup_TFEStartMode->setItemIndex(mode);
        // Each round relies on the one before having left the button up; otherwise this press
        // would be a release.
        press(form().KyrBtn_TFEStart);
        auto* worker = static_cast<TThreadTFEStart*>(form().TFEStartThread->get());
        ASSERT_NE(worker, nullptr);
        // Not finish(), because that would also run the completion: the steps are read between the
        // end of the body, when the worker no longer writes them, and the messages, after which
        // the pointer may be stale.
        ASSERT_TRUE(worker->wait(QDeadlineTimer(mainte_tfecontrols::kWorkerEndMs)));
        EXPECT_EQ(worker->Steps().front(), QLatin1String(firstTexts[mode]));
        WaitWithMessages(10);
        EXPECT_FALSE(form().TFEStarting());
        EXPECT_EQ(form().KyrLabel_TFEStatus->Caption(), QStringLiteral("Time Out (30 min). Vacuum Error"));
        EXPECT_FALSE(form().KyrBtn_TFEStart->Down());
        EXPECT_FALSE(form().TFEData->Started);
        EXPECT_EQ(timeKey("TFE_STARTED"), QStringLiteral("0"));
        EXPECT_FALSE(form().KyrBtn_TFEAccOn->isEnabled()) << "no acceleration for a source that did not start";
    }
}

TEST_F(MainteTFETest, QuitSequenceEndsAStartWithItsOutputsAtZeroAndTheSourceMarkedStopped)
{
    // Shut before the press, so the start is held at its first sleep and is surely running during
    // the checks below.
    gate.shut();
    press(form().KyrBtn_TFEStart);
    ASSERT_TRUE(form().TFEStarting());
    // While the start runs, the acceleration is refused.
    press(form().KyrBtn_TFEAccOn);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Can not Acc On ,(TFE Starting)") });
    EXPECT_FALSE(form().KyrBtn_TFEAccOn->Down());
    EXPECT_FALSE(form().TFEAccRunning);

    // The order matters: the end is asked for while the worker is held, so it cannot run its
    // sequence through once the gate opens. The gate opens before the click, since a wait for the
    // worker inside the click could not end while it is shut.
    form().TFEStartThread->get()->Terminate();
    gate.open();
    form().KyrBtn_TFEQuitSequence->Click();
    WaitWithMessages(10);
    EXPECT_FALSE(form().TFEStarting());
    EXPECT_EQ(form().KyrLabel_TFEStatus->Caption(), QStringLiteral("Abort End"));
    EXPECT_FALSE(form().KyrBtn_TFEStart->Down());
    EXPECT_FALSE(form().TFEData->Started);
    settle();
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemFilA(), 0.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemExtV(), 0.0);
}

TEST_F(MainteTFETest, ReleasingEmissionStartZeroesTheOutputsAndShutsTheFilamentDownFromWhereItIs)
{
    KyrCom->SetMSemFilA(2.1);
    KyrCom->SetMSemExtV(3.2);
    KyrCom->SetMSemSupV(-300.0);
    KyrCom->SetMSemAccV(-5.0);
    settle();
    form().TFEData->SetStarted(true);
    // Puts the button in its pressed state without a click, so no start runs; the press below then
    // counts as the release.
    form().KyrBtn_TFEStart->setDown(true);
    sim().clearCalls();

    press(form().KyrBtn_TFEStart);
    ASSERT_TRUE(form().TFEShuttingDown());
    EXPECT_FALSE(form().TFEData->Started);
    finish(*form().TFEShutDownThread);
    EXPECT_EQ(form().KyrLabel_TFEStatus->Caption(), QStringLiteral("Shutdown End"));
    settle();
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemFilA(), 0.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemExtV(), 0.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemSupV(), 0.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemAccV(), 0.0);
    const auto filament = sim().callsTo(SockServer::MonitoringSEM, 10);
    ASSERT_FALSE(filament.empty());
    // The first step is 2.1 - 0.0025 = 2.0975. A ramp begun from the target would have started
    // near 2.4 and so raised the filament before lowering it.
    EXPECT_NEAR(filament.front().args.value(0).toDouble(), 2.0975, 1e-9) << "from the read-back, not the target";
}

TEST_F(MainteTFETest, WhileTheShutdownRunsNoStartOrAccelerationBeginsAndQuitTakesTheFilamentToZero)
{
    KyrCom->SetMSemFilA(2.4);
    settle();
    form().KyrBtn_TFEStart->setDown(true);
    gate.shut();
    press(form().KyrBtn_TFEStart);
    ASSERT_TRUE(form().TFEShuttingDown());

    // The release left the button up, so this press asks for a new start. It is refused with a
    // message, as is the acceleration below, which makes the two counted there.
    press(form().KyrBtn_TFEStart);
    EXPECT_FALSE(form().KyrBtn_TFEStart->Down());
    EXPECT_FALSE(form().TFEStarting());
    press(form().KyrBtn_TFEAccOn);
    EXPECT_FALSE(form().KyrBtn_TFEAccOn->Down());
    EXPECT_FALSE(form().TFEAccRunning);
    EXPECT_EQ(testenv::dialogs().texts().size(), 2u);

    // Asked for before the gate opens, so the ramp is cut short and the zero checked below is the
    // work of Quit Sequence.
    form().TFEShutDownThread->get()->Terminate();
    gate.open();
    form().KyrBtn_TFEQuitSequence->Click();
    WaitWithMessages(10);
    EXPECT_FALSE(form().TFEShuttingDown());
    EXPECT_EQ(form().KyrLabel_TFEStatus->Caption(), QStringLiteral("Quit Shutdown Sequence."));
    settle();
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemFilA(), 0.0);
}

TEST_F(MainteTFETest, AStartReleasesARunningAcceleration)
{
    gate.shut();
    press(form().KyrBtn_TFEAccOn);
    ASSERT_TRUE(form().TFEAccRunning);
    // Opened before the start is pressed: that press has to end the acceleration worker, which
    // could not end while held in its sleep.
    gate.open();
    form().RadioGroup_TFEStartMode->setItemIndex(0);
    press(form().KyrBtn_TFEStart);
    EXPECT_FALSE(form().KyrBtn_TFEAccOn->Down());
    EXPECT_FALSE(form().TFEAccRunning);
    EXPECT_FALSE(*form().TFEAccThread);
    EXPECT_TRUE(form().TFEStarting());
    finish(*form().TFEStartThread);
}

// A SEM condition change ends a running acceleration worker first.
TEST_F(MainteTFETest, TheSemWorkerIsEndedOnRequest)
{
    gate.shut();
    press(form().KyrBtn_TFEAccOn);
    ASSERT_TRUE(form().TFEAccRunning);
    gate.open();
    // No messages are run before the checks, so the call itself has to end the worker, clear the
    // flag and empty the handle before it returns.
    form().TerminateSemWorker();
    EXPECT_FALSE(form().TFEAccRunning);
    EXPECT_FALSE(*form().TFEAccThread);
    form().TerminateSemWorker();
    EXPECT_FALSE(form().TFEAccRunning) << "nothing to end is no fault";
}

TEST_F(MainteTFETest, AJTypeAccelerationChangeShowsItsTargetInTheGrid)
{
    // This object is never handed to the form, yet its new voltage has to replace the 15 loaded
    // from the file, both in the form's data and in its grid.
    TJSEMData jsem;
    jsem.SetAccAndCL1(7.0, 6.5);
    EXPECT_DOUBLE_EQ(form().TFEData->TargetAccV, 7.0);
    EXPECT_EQ(form().StringGrid_TFESet->Cells(1, 2), QStringLiteral("   7.000"));
}

TEST_F(MainteTFETest, TheElectronBeamPageShowsTheSourceInItsRowsUnitsAndFollowsItWhileItIsShown)
{
    KyrCom->SetMSemFilA(2.4);
    KyrCom->SetMSemSupV(-300.0);
    KyrCom->SetMSemExtV(3.2);
    settle();
    form().Show();
    ASSERT_TRUE(userinput::ClickTab(form().PageMainte, QStringLiteral("Electron Beam")));
    const TStringGrid& monitor = *form().ControlAs<TStringGrid>("StringGrid_TFEMonitor");
    EXPECT_EQ(monitor.Cells(0, 2), QStringLiteral("Voltage (kV)"));
    // The grid shows sizes without sign: the -300 V set above appears as 0.300 in the kilovolt
    // row, while the filament's 2.4 stands in row 1.
    const struct {
        int col, row;
        const char* text;
    } shown[] = { { 3, 2, "   0.300" }, { 4, 2, "   3.200" }, { 2, 1, "   2.400" } };
    for (const auto& c : shown)
        EXPECT_EQ(monitor.Cells(c.col, c.row), QLatin1String(c.text)) << c.col << "," << c.row;

    // The acceleration the start-up screen's SEM Start brings up shows while
    // the page stays.
    EXPECT_EQ(monitor.Cells(1, 2), Format(QStringLiteral("%8.3f"), { std::abs(KyrCom->GetMSemAccV()) }));
    KyrCom->SetMSemAccV(-3.0);
    // Simulated time, long enough for the page to refresh itself; nothing else in the test asks it
    // to.
    WaitWithMessages(5500);
    EXPECT_EQ(monitor.Cells(1, 2), QStringLiteral("   3.000"));
    ASSERT_TRUE(userinput::ClickTab(form().PageMainte, QStringLiteral("Security")));
    WaitWithMessages(5500);
    EXPECT_FALSE(form().TimerMainte->enabled());
    form().hide();
}

TEST_F(MainteTFETest, EmissionStartOnASourceThatEmitsAsksBeforeTheRampAndNoLeavesItAsItIs)
{
    const QString question = QLatin1String(TMainteForm::kTFERestartQuestion);
    // Either sign is enough for the question: the second case has the mark with its outputs at
    // zero, the third has outputs without the mark. Only a source with neither starts unasked.
    const struct {
        const char* what;
        bool marked, emitting;
        int answer; // 0: no question expected
        bool starts;
    } cases[] = { { "cold", false, false, 0, true }, { "marked started", true, false, mrNo, false },
        { "emitting", false, true, mrNo, false }, { "emitting, Yes", false, true, mrYes, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KyrCom->SetMSemFilA(c.emitting ? 2.4 : 0.0);
        KyrCom->SetMSemSupV(c.emitting ? -300.0 : 0.0);
        KyrCom->SetMSemExtV(c.emitting ? 3.2 : 0.0);
        settle();
        form().TFEData->SetStarted(c.marked);
        testenv::dialogs().clear();
        if (c.answer)
            testenv::dialogs().answer(c.answer);
        sim().clearCalls();
        // Keeps a start that was let through from ending before the checks; where the answer is No
        // there is no worker to hold.
        gate.shut();
        press(form().KyrBtn_TFEStart);
        EXPECT_EQ(testenv::dialogs().texts(), c.answer ? QStringList { question } : QStringList {});
        EXPECT_EQ(form().TFEStarting(), c.starts);
        EXPECT_EQ(form().KyrBtn_TFEStart->Down(), c.starts);
        if (c.starts) {
            form().TFEStartThread->get()->Terminate();
            gate.open();
            form().KyrBtn_TFEQuitSequence->Click();
            WaitWithMessages(10);
        } else {
            gate.open();
            EXPECT_TRUE(sim().callsTo(SockServer::MonitoringSEM, 10).empty()) << "the filament was left alone";
            EXPECT_EQ(form().TFEData->Started, c.marked);
        }
    }
}
