/*
 * Runs the multi-gas workers on real threads against the simulated instrument and clock. A test
 * builds a worker from a context, hands it to the handle and waits for its body to end; the step
 * texts, the valve states and the recorded calls then tell what it did. Dialogs, memo lines and
 * the freeing of the worker come later, when the test pumps messages on its own thread. A step
 * hook lets a test stop the worker or change the instrument at an exact point of the sequence.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/PowerLabel.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "maintenance/mainte/MainteApp.h"
#include "transfer/TransferPaths.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

// Counted in real time, while the workers' waits follow the test clock; the 300 s stall fits well
// inside it.
constexpr int kJoinMs = 30000;

class MGSThreadsTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        ctx.MGS3 = true;
        ctx.Memo = &memo;
        sim().clearCalls();
    }
    void TearDown() override
    {
        // Joined before the base fixture takes down the simulator that a running worker may still
        // be using. A handle already emptied by a completion is fine here.
        handle.StopAndJoin(kJoinMs);
        TransferTest::TearDown();
    }
    // Starts the worker and waits, bounded, until its body has returned;
    // its completion has not run yet.
    template <class T> T* run(std::unique_ptr<T> thread)
    {
        // Taken before the move. It stays good while the handle owns the worker, that is until the
        // test pumps messages and the completion frees it.
        T* t = thread.get();
        handle.Start(std::move(thread), &receiver);
        EXPECT_TRUE(t->wait(QDeadlineTimer(kJoinMs))) << "the worker did not end";
        return t;
    }
    // The last SetValveWork argument the system server got.
    static QVariant lastValveWork()
    {
        // Stays invalid if the call was never made. An invalid QVariant also gives false from
        // toBool(), so a test that must tell the two apart uses isValid() or compares with
        // QVariant(false).
        QVariant last;
        for (const SimCall& c : sim().calls()) {
            if (c.method == QLatin1String("SetValveWork"))
                last = c.args.value(0);
        }
        return last;
    }
    static int countOf(const QStringList& steps, const QString& text) { return static_cast<int>(steps.count(text)); }

    TMGSThreadContext ctx;
    TMemo memo;
    QObject receiver;
    // Declared last and so destroyed first, before the receiver and the memo its worker refers to.
    TMGSThreadHandle handle;
};

TEST_F(MGSThreadsTest, AStopDuringTheWaitEndsWithinAHundredMillisecondsAndClosesTheChannelsValves)
{
    auto thread = std::make_unique<TMGSEvacThread>(ctx, 1000, 2);
    // Atomic because the hook writes it while the worker runs and the test reads it afterwards; -1
    // shows that the wait was never reached.
    std::atomic<int64_t> stopAt { -1 };
    TMGSEvacThread* raw = thread.get();
    thread->RecoverPower = true;
    thread->StepHook = [raw, &stopAt](const QString& text) {
        if (text == QLatin1String("1000 sec Wait")) {
            stopAt = testenv::clock().tickCount();
            // Terminates from inside the hook, just as the 1000 s wait is announced, so the time
            // measured is the reaction of the wait itself.
            raw->Terminate();
        }
    };
    run(std::move(thread));
    ASSERT_GE(stopAt.load(), 0);
    EXPECT_LE(ticks() - stopAt.load(), 100);
    // Recovery was requested, but a stop asked for by the owner must leave the power off, unlike a
    // stall.
    EXPECT_FALSE(raw->Steps().contains(QStringLiteral("Power Recover")));
    EXPECT_FALSE(raw->Done);
    // Gas valve n has status 64 + n and evacuation valve n has 60 + n, so channel 2 is seen at 66
    // and 62.
    EXPECT_EQ(sim().vacuumStatus(66), 0) << "four-channel gas valve 2 closed";
    EXPECT_EQ(sim().vacuumStatus(62), 0) << "four-channel evacuation valve 2 closed";
    EXPECT_EQ(lastValveWork().toBool(), false);
}

TEST_F(MGSThreadsTest, AFinishedRunPowersOnlyTheAutoSuppliesWhenThePowerWasOnBefore)
{
    // One exact AUTO for the ion gun and the electron gun each, and two settings that must not
    // switch anything on.
    IniFile ini(QDir(TransferHomePath()).filePath(QStringLiteral("KYRInitData.INI")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("POWER"), QStringLiteral("ION_GUN_CONTROLLER"), QStringLiteral("AUTO")));
    // Only an exact "AUTO" counts, as on the service window: "auto" is NONE.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("POWER"), QStringLiteral("SED"), QStringLiteral("auto")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("POWER"), QStringLiteral("CL"), QStringLiteral("MANUAL")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("POWER"), QStringLiteral("E-GUN"), QStringLiteral("AUTO")));
    // What those supplies' switching sends, from the GUI thread's link.
    sim().clearCalls();
    // The expected calls are recorded from the link itself instead of being written out here. The
    // lists are compared in order, so the ion gun has to come before the electron gun in the
    // worker too.
    link_->IonGunPowerOn();
    link_->EGunPowerOn();
    std::vector<QVariantList> expected;
    for (const SimCall& c : sim().calls()) {
        if (c.method == QLatin1String("SetSupply"))
            expected.push_back(c.args);
    }
    // With an empty list the comparison below would pass without proving anything.
    ASSERT_FALSE(expected.empty());

    for (bool recover : { true, false }) {
        sim().clearCalls();
        // Captured after the settings have been written, on this thread, in place of the fixture's
        // own context.
        TMGSThreadContext c = TMGSThreadContext::Capture(false);
        c.Memo = &memo;
        c.MGS3 = true;
        auto thread = std::make_unique<TMGSEvacThread>(c, 1, 1);
        thread->RecoverPower = recover;
        TMGSEvacThread* t = run(std::move(thread));
        EXPECT_TRUE(t->Done);
        EXPECT_EQ(t->Steps().contains(QStringLiteral("Power Recover")), recover);
        std::vector<QVariantList> sent;
        for (const SimCall& call : sim().calls()) {
            if (call.method == QLatin1String("SetSupply"))
                sent.push_back(call.args);
        }
        EXPECT_EQ(sent, recover ? expected : std::vector<QVariantList> {});
        EXPECT_EQ(lastValveWork().toBool(), false);
        // Lets the completion run, so the handle is free for the second pass; t must not be used
        // after this.
        ProcessMessages();
        EXPECT_FALSE(handle) << "the completion frees the worker and clears the handle";
    }
}

TEST_F(MGSThreadsTest, AVacuumThatStopsImprovingEndsTheEvacuationWithAMessageClosedValvesAndThePowerRecovered)
{
    // The main chamber holds at rough vacuum: never ready, its pressure
    // no longer falling.
    sim().setVacuumStatus(0, 2);
    auto thread = std::make_unique<TMGSEvacThread>(ctx, 1, 1);
    thread->RecoverPower = true;
    std::atomic<int64_t> waitFrom { -1 };
    std::atomic<int64_t> stalledAt { -1 };
    thread->StepHook = [&](const QString& text) {
        // An exact match, because the stall message starts with the same words and would otherwise
        // move the start time.
        if (text == QLatin1String("Wait Vacuume Ready"))
            waitFrom = testenv::clock().tickCount();
        if (text.contains(QLatin1String("Stalled")))
            stalledAt = testenv::clock().tickCount();
    };
    TMGSEvacThread* t = run(std::move(thread));
    const QStringList steps = t->Steps();
    ASSERT_GE(waitFrom.load(), 0);
    ASSERT_GE(stalledAt.load(), 0) << qPrintable(steps.join(QLatin1Char('|')));
    // The stall has to be noticed no sooner than the limit and less than one second after it.
    EXPECT_GE(stalledAt - waitFrom, TMGSEvacThread::kVacuumStallLimitMs);
    EXPECT_LT(stalledAt - waitFrom, TMGSEvacThread::kVacuumStallLimitMs + 1000);
    EXPECT_TRUE(steps.contains(QStringLiteral("Wait Vacuume Ready Stalled: no progress for 300 sec")));
    EXPECT_FALSE(steps.contains(QStringLiteral("Evac Normal Finish")));
    // An ending the owner did not ask for still gives the column its power
    // back, after the valves are closed.
    EXPECT_EQ(steps.last(), QStringLiteral("Power Recover"));
    // Recovering the power doesn't make the run a success.
    EXPECT_FALSE(t->Done);
    EXPECT_EQ(sim().vacuumStatus(65), 0) << "four-channel gas valve 1 closed";
    EXPECT_EQ(sim().vacuumStatus(61), 0) << "four-channel evacuation valve 1 closed";
    EXPECT_EQ(lastValveWork().toBool(), false);
    ProcessMessages();
    bool told = false;
    // The dialog is searched for the name of the step that stalled, not for its full wording.
    for (const QString& text : testenv::dialogs().texts())
        told = told || text.contains(QLatin1String("Wait Vacuume Ready"));
    EXPECT_TRUE(told) << "the operator is told why the sequence stopped";
}

TEST_F(MGSThreadsTest, AStuckVGValveGivesUpAfterTwentyRoundsAndTheLineEvacuationGoesOn)
{
    // The 5 is the evacuation time, the 7 the wait after the VG valve, and channel 2 appears as
    // line B with evacuation valve status 62.
    auto thread = std::make_unique<TMGSLineEvacThread>(ctx, 5, 7, 2);
    // The valve falls shut again before each look at it.
    thread->StepHook = [](const QString& text) {
        // Status 53 is the VG valve. Clearing it at each opening step makes the following check
        // fail, which uses up all 20 rounds.
        if (text == QLatin1String("VG Valve Open"))
            SimInstrument::instance().setVacuumStatus(53, 0);
    };
    TMGSLineEvacThread* t = run(std::move(thread));
    const QStringList steps = t->Steps();
    EXPECT_EQ(countOf(steps, QStringLiteral("VG Valve Open")), 20);
    EXPECT_TRUE(steps.contains(QStringLiteral("7 sec Wait")));
    EXPECT_TRUE(steps.contains(QStringLiteral("Line B Evac Open")));
    EXPECT_TRUE(steps.contains(QStringLiteral("5 sec Wait")));
    // Giving up on the VG valve is not a failure of the run: both waits still happen and it counts
    // as done.
    EXPECT_TRUE(t->Done);
    EXPECT_EQ(sim().vacuumStatus(62), 0) << "the line's evacuation valve is closed again";
    EXPECT_EQ(lastValveWork().toBool(), false);
}

TEST_F(MGSThreadsTest, AStoppedLineEvacuationClosesTheVGValveAndEveryLineAndClearsStatus102)
{
    auto thread = std::make_unique<TMGSLineEvacThread>(ctx, 100, 0, 1);
    TMGSLineEvacThread* raw = thread.get();
    thread->StepHook = [raw](const QString& text) {
        if (text == QLatin1String("100 sec Wait")) {
            // Set from the hook, so the clean-up has to deal with a line and a status that this
            // run did not switch on itself.
            SimInstrument::instance().setVacuumStatus(48, 1); // line 2 open
            SimInstrument::instance().setVacuumStatus(102, 1);
            raw->Terminate();
        }
    };
    run(std::move(thread));
    EXPECT_EQ(sim().vacuumStatus(53), 0);
    EXPECT_EQ(sim().vacuumStatus(48), 0);
    EXPECT_EQ(sim().vacuumStatus(102), 0);
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("MGS_CLOSE_LINE6")));
    EXPECT_FALSE(raw->Done);
}

TEST_F(MGSThreadsTest, TheReservoirDegasHoldsTheWGasValveOpenForTenSeconds)
{
    TMGSDegasThread* t = run(std::make_unique<TMGSDegasThread>(ctx, 30, 99, 6, 0));
    const QStringList steps = t->Steps();
    EXPECT_EQ(steps.value(0), QStringLiteral("W Degas Start"));
    EXPECT_TRUE(steps.contains(QStringLiteral("10 sec Wait")));
    EXPECT_FALSE(steps.contains(QStringLiteral("99 sec Wait")));
    EXPECT_TRUE(steps.contains(QStringLiteral("Reservoir Degas Normal Finish")));
    const QStringList sent = vacuumCommands();
    EXPECT_TRUE(sent.contains(QStringLiteral("MGS_OPEN_WGAS")));
    EXPECT_TRUE(sent.contains(QStringLiteral("MGS_CLOSE_WGAS")));
    // The ordinary gas valve must stay out of this sequence; only the W gas valve is used.
    EXPECT_FALSE(sent.contains(QStringLiteral("MGS_OPEN_GAS")));
    EXPECT_TRUE(t->Done);
    EXPECT_EQ(lastValveWork().toBool(), false);
}

TEST_F(MGSThreadsTest, AGasFlowDegasRaisesTheFlowByItsRateAndReturnsIt)
{
    // 12.5 times the rate of 2.0 gives the raised flow of 25.00, held for 8 s before the set point
    // goes back to 12.50.
    ctx.LineFlow[2] = 12.5;
    TMGSGasFlowDegasThread* t = run(std::make_unique<TMGSGasFlowDegasThread>(ctx, 0, 5, 8, 2.0, 2, 1));
    const QStringList steps = t->Steps();
    // The number is padded to a fixed width, so the extra spaces belong to the text compared.
    EXPECT_TRUE(steps.contains(QStringLiteral("Gas Flow Set   25.00")));
    EXPECT_TRUE(steps.contains(QStringLiteral("Gas Flow Reset   12.50")));
    EXPECT_TRUE(steps.contains(QStringLiteral("8 sec Wait")));
    EXPECT_TRUE(steps.contains(QStringLiteral("Degas Normal Finish")));
    // The set point codes of 25 % and 12.5 % of full scale.
    QList<int> codes;
    for (const SimCall& c : sim().calls()) {
        if (c.method == QLatin1String("WriteAnalogOutput"))
            codes << c.args.value(1).toInt();
    }
    // Full scale is 4096 codes: 0.25 * 4096 = 1024 and 0.125 * 4096 = 512. Exactly two writes are
    // allowed, raise and return.
    EXPECT_EQ(codes, (QList<int> { 1024, 512 }));
    EXPECT_EQ(sim().vacuumStatus(48), 0) << "the degas closes the line the flow opened";
    EXPECT_EQ(lastValveWork().toBool(), false);
}

TEST_F(MGSThreadsTest, AGasFlowDegasForALineWithoutAGasIsRefusedWithAMemoLine)
{
    TMGSGasFlowDegasThread* t = run(std::make_unique<TMGSGasFlowDegasThread>(ctx, 10, 5, 8, 2.0, 3, 1));
    ASSERT_EQ(t->Steps().size(), 1);
    EXPECT_TRUE(t->Steps()[0].startsWith(QStringLiteral("No Gas On Line 3")));
    EXPECT_TRUE(sim().calls().empty()) << "nothing is sent";
    // Memo lines are queued for this thread, so the memo shows the refusal only after pumping.
    ProcessMessages();
    EXPECT_TRUE(memo.Lines().value(0).startsWith(QStringLiteral("No Gas On Line 3")));
}

TEST_F(MGSThreadsTest, ASeparationValveThatStaysOpenEndsTheDegasBeforeAnyHardwareWork)
{
    // The CAN object reports the valve open throughout, because nothing in this test closes it.
    // The context shares ownership, so the object lives as long as a worker needs it.
    auto can = std::make_shared<TCANCom>(link_.get());
    can->V3Open = true;
    can->EHTOn = true;
    ctx.ASEM = true;
    ctx.Can = can;
    const int64_t before = ticks();
    TMGSDegasThread* t = run(std::make_unique<TMGSDegasThread>(ctx, 10, 5, 1, 1));
    EXPECT_GT(ticks() - before, 10000);
    // The 10 s limit is checked by polling, so the end may come up to two poll intervals late.
    EXPECT_LE(ticks() - before, 10000 + 2 * TMGSDegasThread::kV3PollMs);
    EXPECT_TRUE(t->Steps().isEmpty());
    // Tests for a missing call, which toBool() could not tell from a false one.
    EXPECT_FALSE(lastValveWork().isValid()) << "the valve work is never announced";
    ProcessMessages();
    // A stopping check, since the next line reads the first dialog.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_EQ(testenv::dialogs().texts()[0], QStringLiteral("Separation Valve Close Failure !!"));
}

TEST_F(MGSThreadsTest, EveryRunEndsByEndingTheValveWork)
{
    ctx.LineFlow[1] = 10.0;
    std::vector<std::unique_ptr<TMGSThread>> threads;
    threads.push_back(std::make_unique<TMGSEvacThread>(ctx, 1, 0));
    threads.push_back(std::make_unique<TMGSLineEvacThread>(ctx, 1, 1, 1));
    threads.push_back(std::make_unique<TMGSDegasThread>(ctx, 1, 1, 1, 1));
    threads.push_back(std::make_unique<TMGSDegasThread>(ctx, 1, 1, 6, 0));
    threads.push_back(std::make_unique<TMGSGasFlowDegasThread>(ctx, 1, 1, 1, 2.0, 1, 1));
    for (auto& t : threads) {
        // Cleared for each worker, so that the false found below cannot come from the one before.
        sim().clearCalls();
        run(std::move(t));
        // Compared with QVariant(false), so a worker that never made the call fails here.
        EXPECT_EQ(lastValveWork(), QVariant(false));
        // Frees the finished worker and empties the handle before the next one starts.
        ProcessMessages();
    }
}

// A window with the targets the panel's monitor keeps.
class MonitorWindow : public QWidget
{
public:
    MonitorWindow()
    {
        // The monitor looks its targets up by object name, so these names must match the ones it
        // knows. The error label is a child of the window and not of the base panel, so locking
        // the panel leaves it enabled; the Qt parents delete them all.
        base = new TPanel(this);
        base->setObjectName(QStringLiteral("Panel_MGSBase"));
        error = new TLabel(this);
        error->setObjectName(QStringLiteral("KyrLabel_MGSTempError"));
        error->setVisible(false);
        lineA = new TLabel(base);
        lineA->setObjectName(QStringLiteral("KyrLabel_LineAStatus"));
        flowA = new TLabel(base);
        flowA->setObjectName(QStringLiteral("KyrLabel_MGSFlowA"));
    }
    TPanel* base;
    TLabel* error;
    TLabel* lineA;
    TLabel* flowA;
};

TEST_F(MGSThreadsTest, TheTemperatureLockEngagesOnlyWithRealHardware)
{
    sim().setVacuumStatus(47, 1); // line A open
    for (bool real : { false, true }) {
        // A new window for each pass, so the lock of one pass cannot show in the other.
        MonitorWindow window;
        ctx.RealHardware = real;
        auto monitor = std::make_unique<TMGSMonitorNewThread>(ctx, &window, 60);
        TMGSMonitorNewThread* m = monitor.get();
        handle.Start(std::move(monitor), &receiver);
        // Two whole rounds, each carried out on this thread.
        QDeadlineTimer deadline(kJoinMs);
        // The monitor has its label updates carried out on this thread, so the loop must keep
        // handling events; a plain wait would hold up the rounds it is waiting for.
        while (m->Rounds.load() < 2 && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        ASSERT_GE(m->Rounds.load(), 2);
        // The monitor works on the window's labels, so it has to be joined before the window goes
        // out of scope at the end of the pass.
        ASSERT_TRUE(handle.StopAndJoin(kJoinMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.lineA->Caption(), QStringLiteral("A Open"));
        EXPECT_TRUE(window.flowA->Caption().startsWith(QStringLiteral("Flow ")));
        // The same readings are given in both passes; only the hardware flag decides whether the
        // error shows and the panel is locked.
        EXPECT_EQ(window.error->isVisibleTo(&window), real) << "real hardware " << real;
        EXPECT_EQ(window.base->isEnabled(), !real);
    }
}

} // namespace

TEST_F(MGSThreadsTest, WithoutTheMultiGasPanelTheStepsGoToTheMaintenanceWindowsMemo)
{
    TMainteForm mainte;
    MainteForm = &mainte;
    const TMGSThreadContext c = TMGSThreadContext::Capture(false);
    // The global can be cleared at once, because the context has already taken its own pointer to
    // the memo. The local window must outlive the check below.
    MainteForm = nullptr;
    EXPECT_FALSE(c.MGS3);
    EXPECT_EQ(c.Memo.data(), mainte.Memo_MGS);
}

TEST_F(MGSThreadsTest, TheMonitorFindsTheMaintenancePagesLabels)
{
    // Makes the monitor's target table public for this test; the other declaration takes over its
    // constructors.
    struct Probe : TMGSMonitorThread {
        using TMGSMonitorThread::TMGSMonitorThread;
        using TMGSMonitorThread::Targets;
    };
    TMainteForm mainte;
    // Never started, so the targets have to be found while the monitor is being constructed.
    Probe monitor(ctx, &mainte, 500);
    for (const char* name : { "KyrLabel_LineAStatus", "KyrLabel_LineEStatus", "KyrLabel_MGSFlowC", "PowerLabel_MGS_MainVac",
             "KyrLabel_MGSTempError", "KyrBtn_SelectGIS", "KyrLabel_GasValve_CH4", "KyrLabel_EvacValve_CH1",
             "Panel_MGSBase" })
        EXPECT_TRUE(monitor.Targets.contains(QLatin1String(name))) << name;
}
