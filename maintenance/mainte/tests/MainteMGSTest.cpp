// The maintenance window's multi-gas page on the simulated instrument: its
// buttons start the evacuation and degassing workers, its line buttons open
// one line at a time with its gas, and its counters and degas times follow
// the multi-gas state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/StartupScreen.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/login/tests/LoginFixture.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGSThreads.h"

namespace
{

// Runs the program with the multi-gas option on and the simulated instrument behind it. The worker
// threads are globals and the lines are given raw gas pointers, so the teardown has to end the
// workers, release the lines and free the gases in that order.
class MainteMGSPage : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        // The option goes to disk before start() brings the program up; the assertion on MGSCtrl
        // below stops the test if the multi-gas part was not created.
        testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\nMGS=1\r\n");
        start("HardState=1\r\n", true);
        testenv::dialogs().clear();
        ASSERT_NE(MainteForm->MGSCtrl, nullptr);
        // Startup talks to the instrument too, so its calls are dropped and mgsCommands() reports
        // what the test itself caused.
        SimInstrument::instance().clearCalls();
    }
    void TearDown() override
    {
        // The workers are joined before anything they may use goes away. A test that failed
        // halfway can leave one running, and it would carry on into the next test.
        MGSEvacThread.StopAndJoin(30000);
        MGSDegasThread.StopAndJoin(30000);
        MGSMonitorThread.StopAndJoin(30000);
        // MainteForm can still be null here when SetUp stopped early. The lines are cleared first
        // because lineGas() gave them raw pointers to the objects that gases_ frees next.
        if (MainteForm && MainteForm->MGSCtrl)
            MainteForm->MGSCtrl->ClearLineGases();
        gases_.clear();
        LoginTest::TearDown();
    }
    static TKyrBtn* button(const char* name) { return MainteForm->ControlAs<TKyrBtn>(name); }
    // One entry per memo line, so contains() matches a whole line rather than a part of one, and
    // indexOf() gives the order in which the steps were reported.
    static QStringList memo() { return MainteForm->Memo_MGS->toPlainText().split(QLatin1Char('\n')); }
    // Lets the program's time pass (its timers run) until `done`, bounded in
    // wall time; the workers sleep on the same simulated clock.
    static bool until(const std::function<bool()>& done)
    {
        QElapsedTimer wall;
        wall.start();
        // The condition is tested before any waiting, so one that already holds returns at once
        // and passes no simulated time.
        while (!done()) {
            // This is real time: after 30 seconds the wait gives up and returns false, so a worker
            // that hangs fails the test instead of blocking the run.
            if (wall.elapsed() > 30000)
                return false;
            WaitWithMessages(100);
            // A real pause of one millisecond lets the worker threads get the processor between
            // two steps of the simulated time.
            QThread::msleep(1);
        }
        return true;
    }
    // The vacuum-server tokens the sequence sent, of the multi-gas system.
    static QStringList mgsCommands()
    {
        QStringList out;
        // All arguments of a call are searched, so the position of the token does not matter. The
        // tokens keep the order in which they were sent, which the order checks rely on.
        for (const SimCall& c : SimInstrument::instance().calls())
            for (const QVariant& a : c.args)
                if (a.toString().startsWith(QLatin1String("MGS_")))
                    out << a.toString();
        return out;
    }
    // A gas of the multi-gas system on a line.
    TGasGunData* lineGas(int line, int valve, double flow = 10.0)
    {
        auto gas = std::make_unique<TGasGunData>();
        gas->GasName = QStringLiteral("Gas%1").arg(line);
        gas->SetGunPort(3);
        gas->SetMGSLine(static_cast<uint8_t>(line));
        gas->SetValveNo(valve);
        gas->FlowValue = flow;
        MainteForm->MGSCtrl->AssignLineGas(line, gas.get(), nullptr);
        // Moving the unique_ptr leaves the gas at its address, so the pointer given to the line
        // stays valid even when the vector grows. A gas replaced on its line also lives on until
        // TearDown.
        gases_.push_back(std::move(gas));
        return gases_.back().get();
    }
    std::vector<std::unique_ptr<TGasGunData>> gases_;
};

TEST_F(MainteMGSPage, TheEvacButtonEvacuatesTheInjectorOnChannelZeroToItsNormalFinish)
{
    TKyrBtn* evac = button("KyrBtn_MGSEvac");
    ASSERT_NE(evac, nullptr);
    ASSERT_TRUE(evac->isEnabled());
    EXPECT_TRUE(evac->toolTip().isEmpty());
    // The value comes back in the worker's report: 30 here gives the memo line "30 sec Wait"
    // checked below.
    MainteForm->ControlAs<TSpinEdit>("SpinEdit_EvacTime")->setValue(30);
    // The column power is on: the page switches it off for the sequence.
    SwitchStartupPower(true);
    ASSERT_TRUE(StartupPowerOn());
    userinput::SendClick(evac);
    // Checked with no waiting in between, so the click itself must switch the power off and not
    // leave it to a later step.
    EXPECT_FALSE(StartupPowerOn());
    EXPECT_TRUE(evac->Down());
    ASSERT_TRUE(until([&] { return !evac->Down(); })) << "the evacuation did not end";
    const QStringList steps = memo();
    EXPECT_TRUE(steps.contains(QStringLiteral("30 sec Wait")));
    EXPECT_TRUE(steps.contains(QStringLiteral("Evac Normal Finish"))) << qPrintable(steps.join(QLatin1Char('|')));
    // The power was on: the worker recovers it at the end.
    EXPECT_TRUE(steps.contains(QStringLiteral("Power Recover")));
    // Channel 0: the injector's own gas and evacuation valves, opened onto
    // the raised nozzle and closed again.
    const QStringList sent = mgsCommands();
    // indexOf() finds the first sending of a token, so these two comparisons fix the order: gas
    // valve open, evacuation valve open, gas valve closed.
    EXPECT_LT(sent.indexOf(QStringLiteral("MGS_OPEN_GAS")), sent.indexOf(QStringLiteral("MGS_OPEN_VEVAC")));
    EXPECT_LT(sent.indexOf(QStringLiteral("MGS_OPEN_VEVAC")), sent.indexOf(QStringLiteral("MGS_CLOSE_GAS")));
    EXPECT_TRUE(sent.contains(QStringLiteral("MGS_CLOSE_VEVAC")));
    // The tokens show what was sent; these show the state the instrument ended in, with both
    // valves closed, the nozzle up and no vacuum error.
    EXPECT_FALSE(KyrCom->IsMGSGasOpen());
    EXPECT_FALSE(KyrCom->IsMGSVEvacOpen());
    EXPECT_FALSE(KyrCom->IsMGSNozzleDown());
    EXPECT_EQ(KyrCom->GetVacuumErrorCode(), 0);
}

TEST_F(MainteMGSPage, TheDegasButtonsStartTheirDegassingOnTheirLine)
{
    struct Case {
        const char* name;
        const char* press;
        int activeLine;
        bool newDegasType;
        const char* finish;
        const char* command; // what only this kind of degassing sends
    };
    const Case cases[] = {
        { "line degas", "KyrBtn_MGSDegas", 2, false, "Degas Normal Finish", "MGS_OPEN_LINE2" },
        { "gas-flow degas", "KyrBtn_MGSDegas", 2, true, "Degas Normal Finish", "MGS_OPEN_LINE2" },
        // The degas timer starts the reservoir's once the Start is down.
        { "reservoir degas by the timer", "KyrBtn_StartDegas", 0, false, "Reservoir Degas Normal Finish",
            "MGS_OPEN_WGAS" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the memo and the recorded calls are emptied; otherwise
        // the finish line of the first case would also satisfy the second.
        MainteForm->Memo_MGS->clear();
        SimInstrument::instance().clearCalls();
        TGasGunData* gas = lineGas(2, 0, 10.0);
        gas->NewDegasType = c.newDegasType;
        MainteForm->MGSCtrl->SetActiveLine(static_cast<uint8_t>(c.activeLine));
        // The durations are all set to 5 so that whichever kind of degassing runs ends soon.
        for (const char* spin : { "SpinEdit_EvacTime", "SpinEdit_DegasTime", "SpinEdit_NewDegasEvacTime",
                 "SpinEdit_NewDegasFlow1", "SpinEdit_NewDegasFlow2" })
            MainteForm->ControlAs<TSpinEdit>(spin)->setValue(5);
        TKyrBtn* b = button(c.press);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        userinput::SendClick(b);
        EXPECT_TRUE(b->Down());
        ASSERT_TRUE(until([&] { return !b->Down(); })) << "the degassing did not end";
        const QStringList steps = memo();
        EXPECT_TRUE(steps.contains(QLatin1String(c.finish))) << qPrintable(steps.join(QLatin1Char('|')));
        // Compares two truth values: the gas-flow line has to be there for the new type and has to
        // be missing for the others.
        EXPECT_EQ(steps.contains(QStringLiteral("Gas Flow Normal Finish")), c.newDegasType);
        EXPECT_TRUE(mgsCommands().contains(QLatin1String(c.command)));
        // The worker must be gone by the time the button is up, because the next case starts
        // another one through the same global.
        EXPECT_FALSE(MGSDegasThread);
    }
}

TEST_F(MainteMGSPage, TheDegasTimerWaitsForARunningEvacuationBeforeTheReservoirDegas)
{
    MainteForm->ControlAs<TSpinEdit>("SpinEdit_EvacTime")->setValue(20);
    TKyrBtn* evac = button("KyrBtn_MGSEvac");
    TKyrBtn* start = button("KyrBtn_StartDegas");
    // The evacuation's worker counts as running until its end has been
    // handled on this thread, which no message processing has done yet.
    userinput::SendClick(evac);
    ASSERT_TRUE(MGSEvacThread);
    userinput::SendClick(start);
    ASSERT_TRUE(start->Down());
    // Fired by hand to get a tick while the evacuation is certain to count as running. The timer
    // has to stay enabled, since a later tick is what starts the degassing.
    MainteForm->Timer_Degas->fire();
    EXPECT_FALSE(MGSDegasThread) << "no degassing while the evacuation holds the valves";
    EXPECT_TRUE(MainteForm->Timer_Degas->enabled());
    ASSERT_TRUE(until([&] { return !evac->Down(); }));
    ASSERT_TRUE(until([&] { return !start->Down(); })) << "the reservoir degassing did not run";
    const QStringList steps = memo();
    // The memo keeps both reports in order, so a smaller index means that the evacuation finished
    // first.
    EXPECT_LT(steps.indexOf(QStringLiteral("Evac Normal Finish")),
        steps.indexOf(QStringLiteral("Reservoir Degas Normal Finish")));
    EXPECT_GE(steps.indexOf(QStringLiteral("Reservoir Degas Normal Finish")), 0);
    // Once it has started the degassing the timer is off, so it does not start a second one.
    EXPECT_FALSE(MainteForm->Timer_Degas->enabled());
}

TEST_F(MainteMGSPage, ALineButtonOpensItsLineWithItsGasAndClosesTheOneOpenBefore)
{
    lineGas(1, 0);
    lineGas(3, 0);
    struct Step {
        const char* press;
        QStringList sent;
        int activeLine;
        const char* down; // the line button down afterwards, or nullptr
    };
    const Step steps[] = {
        { "KyrBtn_MGSC_LineOn", { "MGS_OPEN_GAS", "MGS_OPEN_LINE3" }, 3, "KyrBtn_MGSC_LineOn" },
        { "KyrBtn_MGSA_LineOn", { "MGS_CLOSE_LINE3", "MGS_OPEN_LINE1" }, 1, "KyrBtn_MGSA_LineOn" },
        { "KyrBtn_MGSA_LineOn", { "MGS_CLOSE_LINE1" }, 1, nullptr },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        // Emptied for each press, so a token from an earlier step cannot stand in for one that
        // this step has to send.
        SimInstrument::instance().clearCalls();
        userinput::SendClick(button(s.press));
        const QStringList sent = mgsCommands();
        for (const QString& want : s.sent)
            EXPECT_TRUE(sent.contains(want)) << qPrintable(want) << " in " << qPrintable(sent.join(QLatin1Char(' ')));
        EXPECT_EQ(MainteForm->MGSCtrl->GetActiveLine(), s.activeLine);
        // Both buttons are checked, not just the pressed one, so the button of the line closed
        // before has to come up. A null `down` makes the expected value false before strcmp could
        // read it.
        for (const char* name : { "KyrBtn_MGSA_LineOn", "KyrBtn_MGSC_LineOn" })
            EXPECT_EQ(button(name)->Down(), s.down && std::strcmp(name, s.down) == 0) << name;
    }
    EXPECT_FALSE(KyrCom->IsMGSLine1Open());
    EXPECT_FALSE(KyrCom->IsMGSLine3Open());
}

TEST_F(MainteMGSPage, TheCounterResetsStartTheirCountAgainAndSaveWritesTheDegasTimes)
{
    TMGSCtrl& state = *MainteForm->MGSCtrl;
    // The counters get different values, 12 for the nozzle and 21 to 24 for the valves, so a label
    // tied to the wrong valve would show: valve 2 must read 22.
    state.SetNozzleCounter(12);
    for (int v = 1; v <= 4; ++v)
        state.setValveCounter(v, 20 + v);
    EXPECT_EQ(MainteForm->ControlAs<TLabel>("KyrLabel_MGSV2Count")->Caption(), QStringLiteral("Count: 22"));
    struct Reset {
        const char* press;
        const char* label;
    };
    const Reset resets[] = { { "KyrBtn_NozzleCountReset", "KyrLabel_NozzleCount" },
        { "KyrBtn_V1CountReset", "KyrLabel_MGSV1Count" }, { "KyrBtn_V2CountReset", "KyrLabel_MGSV2Count" },
        { "KyrBtn_V3CountReset", "KyrLabel_MGSV3Count" }, { "KyrBtn_V4CountReset", "KyrLabel_MGSV4Count" } };
    for (const Reset& r : resets) {
        ASSERT_TRUE(button(r.press)->isEnabled()) << r.press;
        userinput::SendClick(button(r.press));
        EXPECT_EQ(MainteForm->ControlAs<TLabel>(r.label)->Caption(), QStringLiteral("Count: 0")) << r.press;
    }
    // The labels alone could be reset while the state kept its counts, so the state is checked as
    // well.
    EXPECT_EQ(state.NozzleCount, 0);
    EXPECT_EQ(state.ValveCount, (std::array<int32_t, 4> { 0, 0, 0, 0 }));

    MainteForm->ControlAs<TSpinEdit>("SpinEdit_DegasTime")->setValue(75);
    MainteForm->ControlAs<TSpinEdit>("SpinEdit_NewDegasFlow2")->setValue(33);
    MainteForm->ControlAs<TEdit>("Edit_NewDegasFlowRate")->setText(QStringLiteral("2.5"));
    userinput::SendClick(button("KyrBtn_DegasTimeSave"));
    // Opened after the save to read what is on disk. The defaults, 0 and an empty text, differ
    // from the expected values, so a missing key fails the test. The plain degas time and the
    // new-type values go to separate sections.
    const IniFile ini(TMGSCtrl::FilePath());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MGS_DEGAS0"), QStringLiteral("DEGAS_TIME"), 0), 75);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MGS_DEGAS1"), QStringLiteral("FLOW_TIME2"), 0), 33);
    EXPECT_EQ(ini.ReadString(QStringLiteral("MGS_DEGAS1"), QStringLiteral("FLOW_RATE"), QString()), QStringLiteral("2.5"));
}

} // namespace

// While the page is on screen its monitor keeps the line labels current; a
// line opened from the page shows open; leaving the page ends the monitor.
TEST_F(MainteMGSPage, WhileThePageIsOnScreenItsMonitorShowsTheLinesAndLeavingThePageEndsIt)
{
    lineGas(1, 0);
    MainteForm->Show();
    ASSERT_FALSE(MGSMonitorThread) << "no monitor before the page is shown";
    ASSERT_TRUE(userinput::ClickTab(MainteForm->PageMainte, QStringLiteral("M.G.S.")));
    ASSERT_TRUE(MGSMonitorThread);
    auto* lineA = MainteForm->findChild<QLabel*>(QStringLiteral("KyrLabel_LineAStatus"));
    ASSERT_NE(lineA, nullptr);
    // The label is written by the monitor in its own time, so the test polls for the text instead
    // of reading it once.
    ASSERT_TRUE(until([&] { return lineA->text() == QStringLiteral("A Close"); })) << qPrintable(lineA->text());
    userinput::SendClick(button("KyrBtn_MGSA_LineOn"));
    ASSERT_TRUE(until([&] { return lineA->text() == QStringLiteral("A Open"); })) << qPrintable(lineA->text());
    ASSERT_TRUE(userinput::ClickTab(MainteForm->PageMainte, QStringLiteral("Vacuum/Cas. Trans.")));
    // No waiting here: the monitor has to be finished by the time the tab change returns.
    EXPECT_FALSE(MGSMonitorThread) << "the monitor ends with the page";
}
