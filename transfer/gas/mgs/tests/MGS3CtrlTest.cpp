/*
 * Runs the three-line gas controller without its panel, on the calling thread. A test assigns
 * gases to lines, selects one with SetGas and calls OpenLine, Evac or WaitValveTime, which return
 * only when their waits are over. What they did is judged by the commands the simulator recorded,
 * in order, and by how far the tick count moved. The order matters as much as the content, since a
 * wrong one could let two gases share a path.
 */
#include <gtest/gtest.h>

#include "foundation/controls/MessageWindows.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/mgs/MGS3Ctrl.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class MGS3CtrlTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        CreateForm(Form_TimeWaitMessage);
        CreateForm(FormVacuumLog);
        // A rate of 2.0 doubles the flow during a flush. Calls are cleared last, so that a test
        // sees nothing of the set-up.
        ctrl.FlowRate = 2.0;
        sim().clearCalls();
    }
    void TearDown() override
    {
        FreeForms();
        TransferTest::TearDown();
    }
    TGasGunData* gas(const char* name, int line, int valve, double flow)
    {
        TGasGunData* g = list.AddGas();
        g->GasName = QLatin1String(name);
        g->GunPort = 5;
        g->MGSLine = static_cast<uint8_t>(line);
        g->MGSValveNo = valve;
        g->FlowValue = flow;
        g->SEMEnable = true;
        if (line >= 1 && line <= 5)
            ctrl.AssignLineGas(static_cast<uint8_t>(line), g, &list);
        return g;
    }
    // The multi-gas commands, in the order sent.
    static QStringList record()
    {
        QStringList out;
        for (const QString& c : vacuumCommands()) {
            if (c.startsWith(QLatin1String("MGS_")))
                out << c;
        }
        return out;
    }
    // Declared before the controller, so the gases outlive the controller that points to them.
    TGasGunCtrl list;
    TMGS3Ctrl ctrl;
};

TEST_F(MGS3CtrlTest, TheValvePauseWaitsTheGuardAndThenTheRestInTwoHundredMillisecondSteps)
{
    TGasGunData* g = gas("G", 1, 1, 10.0);
    struct Case {
        double seconds;
        bool withGas;
        int64_t expected;
    };
    // With a gas the 3 s guard always runs in full, and a rest of 0.1 s adds no step. For 10 s the
    // rest of 7 s is expected to take 36 steps, not 35: 3000 + 7200 = 10200 ms. Without a gas the
    // guard falls away and 7200 ms remain.
    const Case cases[] = {
        { 3.0, true, 3000 },
        { 3.1, true, 3000 },
        { 10.0, true, 3000 + 36 * 200 },
        { 10.0, false, 36 * 200 },
    };
    for (const Case& c : cases) {
        ctrl.SetGas(c.withGas ? g : nullptr);
        // Stamped anew for each case, otherwise the time spent in the case before would count
        // towards the guard.
        list.LastCommandTime = Now();
        const int64_t before = ticks();
        ctrl.WaitValveTime(c.seconds);
        EXPECT_EQ(ticks() - before, c.expected) << c.seconds << " with gas " << c.withGas;
    }
}

TEST_F(MGS3CtrlTest, ANewGasEvacuatesAndFlushesItsLineWhileTheSameGasOpensAtOnce)
{
    ctrl.EvacTime = 10;
    ctrl.FlowTime1 = 10;
    TGasGunData* g = gas("WF6", 2, 1, 12.5);
    ctrl.SetGas(g);
    int64_t before = ticks();
    ctrl.OpenLine();
    const int64_t changeTime = ticks() - before;
    // Neither evacuation flag is set on this gas, so one VEVAC0 command closes both gun evacuation
    // valves.
    EXPECT_EQ(record(),
        (QStringList { "MGS_GUN_CLOSE_VEVAC0", "MGS_4CH_OPEN_GAS1", "MGS_OPEN_LINE2" }));
    EXPECT_NEAR(link_->GetMgsGasFlow2(), 12.5, 0.05) << "the raised flow returns to the gas's own";
    EXPECT_EQ(ctrl.OpenedLine, 2);
    EXPECT_EQ(ctrl.OpenedWValve, 1);

    sim().clearCalls();
    before = ticks();
    ctrl.OpenLine();
    EXPECT_EQ(record(), (QStringList { "MGS_GUN_CLOSE_VEVAC0" })) << "the open line and valve are left as they are";
    // The second opening must save at least the 10 s evacuation.
    EXPECT_LT(ticks() - before, changeTime - 10000) << "no evacuation wait and no raised flow";
    EXPECT_NEAR(link_->GetMgsGasFlow2(), 12.5, 0.05);
}

TEST_F(MGS3CtrlTest, ChangingTheGasClosesTheLineOfTheGasBefore)
{
    ctrl.SetGas(gas("A", 1, 1, 10.0));
    ctrl.OpenLine();
    TGasGunData* b = gas("B", 3, 2, 20.0);
    b->WithEvac1 = true;
    sim().clearCalls();
    ctrl.SetGas(b);
    ctrl.OpenLine();
    // The old line closes first and the new one opens last; in between, gas valve 1 closes before
    // gas valve 2 opens. With only the first flag set, the two evacuation valves need a command
    // each.
    EXPECT_EQ(record(),
        (QStringList { "MGS_CLOSE_LINE1", "MGS_GUN_OPEN_VEVAC1", "MGS_GUN_CLOSE_VEVAC2", "MGS_4CH_CLOSE_GAS1",
            "MGS_4CH_OPEN_GAS2", "MGS_OPEN_LINE3" }));
    EXPECT_NEAR(link_->GetMgsGasFlow3(), 20.0, 0.05);
}

TEST_F(MGS3CtrlTest, AWGasOpensOnlyItsEvacuationAndGasValves)
{
    TGasGunData* w = gas("W", 6, 3, 50.0);
    w->WithEvac1 = true;
    w->WithEvac2 = true;
    ctrl.SetGas(w);
    ctrl.OpenLine();
    EXPECT_EQ(record(), (QStringList { "MGS_GUN_OPEN_VEVAC0", "MGS_4CH_OPEN_GAS3" }));
    for (const SimCall& c : sim().calls())
        EXPECT_NE(c.method, QStringLiteral("WriteAnalogOutput")) << "no flow set point is touched";
    EXPECT_EQ(ctrl.OpenedLine, 6);
}

TEST_F(MGS3CtrlTest, ALineWhoseRecordHoldsNoGasKeepsItsSetPoint)
{
    // A value unlike the gas's own 5.0, so that the check shows which one is used: the flow comes
    // from the line's record, not from the selected gas.
    link_->SetMgsGasFlow4(33.0);
    TGasGunData* g = list.AddGas(); // selected, but never put on the line's record
    g->GunPort = 5;
    g->MGSLine = 4;
    g->MGSValveNo = 1;
    g->FlowValue = 5.0;
    ctrl.SetGas(g);
    ctrl.OpenLine();
    EXPECT_TRUE(record().contains(QStringLiteral("MGS_OPEN_LINE4")));
    EXPECT_NEAR(link_->GetMgsGasFlow4(), 33.0, 0.05);
}

TEST_F(MGS3CtrlTest, TheEvacuationsVacuumWaitGivesUpAfterSixtySecondsWithoutResettingTheInterlock)
{
    ctrl.EvacTime = 3;
    link_->EvacMainChamber(false); // vented: never ready
    sim().clearCalls();
    const int64_t before = ticks();
    ctrl.Evac();
    // The upper bound leaves room for the 3 s evacuation time and the valve pauses on top of the
    // 60 s limit.
    EXPECT_GE(ticks() - before, 60000);
    EXPECT_LT(ticks() - before, 70000);
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("MGS_GUN_CLOSE_VEVAC0")));
    for (const SimCall& c : sim().calls())
        EXPECT_NE(c.method, QStringLiteral("SetPortBits")) << "no interlock reset";
}

TEST_F(MGS3CtrlTest, GetLineGasGivesNothingOutsideTheFiveLines)
{
    TGasGunData* g = gas("G", 5, 1, 1.0);
    EXPECT_EQ(ctrl.GetLineGas(5), g);
    // 0 and 6 are the nearest numbers outside the range on either side.
    EXPECT_EQ(ctrl.GetLineGas(0), nullptr);
    EXPECT_EQ(ctrl.GetLineGas(6), nullptr);
}

} // namespace
