/*
 * Drives valves, nozzles and degassing against the simulated instrument and compares the commands
 * that reached the vacuum server, in their order. The gases of a test share one list, which holds
 * the time of the last command and so spaces the commands of different gases. TGasService supplies
 * the multi-gas control whose counters and labels are checked. Time is the simulated clock, so
 * waits of seconds can be measured.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/db/TextTable.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

// Notes when each vacuum command went out, polling as simulated time passes.
class CommandTimes
{
public:
    CommandTimes()
    {
        // This step is the resolution of the recorded times: a command is noticed up to 50 ms
        // after it went out, which the tolerances in the tests allow for.
        timer.setInterval(50);
        timer.OnTimer = [this] { poll(); };
        timer.setEnabled(true);
    }
    void poll()
    {
        const QStringList now = TransferTest_vacuumCommands();
        // Only commands past the ones already noted are added. This relies on the recorded calls
        // growing at the end, so they must not be cleared while this object is in use.
        for (int i = static_cast<int>(seen.size()); i < now.size(); ++i)
            seen.emplace_back(now[i], testenv::clock().tickCount());
    }
    [[nodiscard]] int64_t at(const QString& command)
    {
        // Picks up what was sent since the last tick, so a command can be looked up right after
        // the call that sent it.
        poll();
        for (const auto& [c, t] : seen) {
            if (c == command)
                return t;
        }
        // A command that was never sent has no time; one sent more than once gives its first.
        return -1;
    }
    static QStringList TransferTest_vacuumCommands()
    {
        QStringList out;
        for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Vacuum)) {
            if (c.method == QLatin1String("SendCommand"))
                out << c.args.value(0).toString();
        }
        return out;
    }
    TTimer timer;
    std::vector<std::pair<QString, int64_t>> seen;
};

class GasDriveTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        CreateForm(FormVacuumLog);
        CreateForm(FormMGSCtrl);
        // The service is not started here, so its multi-gas control is made by hand, without any
        // option installed.
        service = std::make_unique<TGasService>(nullptr);
        service->MGSCtrl = std::make_unique<TMGSCtrl>(service->Mainte);
        list.SetEtch(false);
        // Comes last, so that nothing recorded during the set-up counts as a command of the test.
        sim().clearCalls();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the service, the forms, then the base fixture.
        service.reset();
        FreeForms();
        TransferTest::TearDown();
    }
    TGasGunData* gas(int port, int valve = 0, int line = 0)
    {
        TGasGunData* g = list.AddGas();
        g->GunPort = port;
        g->MGSValveNo = valve;
        g->MGSLine = static_cast<uint8_t>(line);
        return g;
    }
    static QStringList gasCommands()
    {
        QStringList out;
        for (const QString& c : vacuumCommands()) {
            // Drops the SEM gun valve commands, so the tests can compare the injector commands
            // alone.
            if (!c.startsWith(QLatin1String("SE_V")))
                out << c;
        }
        return out;
    }

    TGasGunCtrl list;
    std::unique_ptr<TGasService> service;
};

TEST_F(GasDriveTest, CommandsOfOneListAskedOneSecondApartGoOutThreeSecondsApart)
{
    TGasGunData* first = gas(1);
    TGasGunData* second = gas(2);
    CommandTimes times;
    first->SetValveOpen(true);
    const QDateTime firstSent = list.LastCommandTime;
    // One of the three seconds has now passed, so the second call still has to wait about two.
    testenv::clock().advance(1000);
    second->SetValveOpen(true);
    const int64_t gap = firstSent.msecsTo(list.LastCommandTime);
    EXPECT_GE(gap, 3000);
    EXPECT_LE(gap, 3200);
    // As the instrument saw them (noticed within 50 ms).
    EXPECT_NEAR(times.at(QStringLiteral("OPEN_GAS2")) - times.at(QStringLiteral("OPEN_GAS")), 3000, 250);
    EXPECT_EQ(gasCommands(), (QStringList { "OPEN_GAS", "OPEN_GAS2" }));
    // Looks in the unfiltered list, since gasCommands leaves this command out.
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("SE_VCLOSE_FE"))) << "the SEM gun valve shuts against the gas";
}

TEST_F(GasDriveTest, APortOneNozzleRefusedByTheOtherInjectorSendsNothingAndKeepsTheBeamShift)
{
    sim().setVacuumStatus(42, 1); // injector 2's nozzle is down
    TGasGunData* g = gas(1);
    // A shift other than zero, so that moving the beam by mistake would show.
    g->DeltaX = 2.0;
    const double x = link_->GetBeamShiftX();
    g->SetGunDown(true);
    EXPECT_FALSE(g->GunDown);
    EXPECT_TRUE(gasCommands().isEmpty());
    EXPECT_DOUBLE_EQ(link_->GetBeamShiftX(), x);
}

TEST_F(GasDriveTest, APortFourNozzleShiftsTheBeamByMinusDeltaDownAndBackUpAndCountsTheStroke)
{
    TGasGunData* g = gas(4, 1);
    g->DeltaX = 2.0;
    g->DeltaY = -1.0;
    const double m = link_->GetMaxBeamShift();
    const double x = link_->GetBeamShiftX();
    const double y = link_->GetBeamShiftY();
    g->SetGunDown(true);
    // The shift is the delta divided by the maximum shift, times 20, with its sign turned. With a
    // maximum of 40, a DeltaX of 2.0 moves X by -1.0 and a DeltaY of -1.0 moves Y by +0.5.
    EXPECT_NEAR(link_->GetBeamShiftX(), x - 2.0 / m * 20.0, 1e-9);
    EXPECT_NEAR(link_->GetBeamShiftY(), y + 1.0 / m * 20.0, 1e-9);
    EXPECT_EQ(service->MGSCtrl->NozzleCount, 1);
    EXPECT_EQ(service->Mainte.KyrLabel_NozzleCount, QStringLiteral("Count: 1"));
    // Longer than the three seconds kept between commands of one list.
    testenv::clock().advance(5000);
    g->SetGunDown(false);
    // Raising the nozzle adds back what lowering it took away.
    EXPECT_NEAR(link_->GetBeamShiftX(), x, 1e-9);
    EXPECT_NEAR(link_->GetBeamShiftY(), y, 1e-9);
    EXPECT_EQ(gasCommands(), (QStringList { "MGS_DOWN_NOZZLE", "MGS_UP_NOZZLE" }));
}

TEST_F(GasDriveTest, APortThreeNozzleAlreadyDownIsTakenAsDownAndRaisedOnRequest)
{
    TGasGunData* g = gas(3);
    g->WaitValveInterval();
    sim().setVacuumStatus(46, 1);
    // Cleared by hand, so the true expected below can come only from the instrument's status.
    g->GunDown = false;
    // The query already answers down: nothing to do.
    g->SetGunDown(true);
    EXPECT_TRUE(g->GunDown);
    EXPECT_TRUE(gasCommands().isEmpty());
    g->SetGunDown(false);
    EXPECT_EQ(gasCommands(), QStringList { "MGS_UP_NOZZLE" });
}

TEST_F(GasDriveTest, OpeningAFourChannelValveClosesTheOtherOpenValveFirstAndCountsIt)
{
    sim().setVacuumStatus(67, 1); // V3 open
    TGasGunData* g = gas(4, 2, 1);
    g->SetValveOpen(true);
    // The order matters: valve 3 is closed before valve 2 opens.
    EXPECT_EQ(gasCommands(), (QStringList { "MGS_4CH_CLOSE_GAS3", "MGS_4CH_OPEN_GAS2" }));
    // Valves count from 1 and the counters from 0, so valve 2 is at index 1.
    EXPECT_EQ(service->MGSCtrl->ValveCount[1], 1);
    EXPECT_EQ(service->Mainte.KyrLabel_MGSCount[1], QStringLiteral("Count: 1"));
    EXPECT_EQ(list.ActiveValveNo, 2);
    const auto log = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName())->ReadRecords();
    // Closing valve 3 on the way leaves no record of its own.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].mid(1, 3), (QStringList { "Event", "Gas Valve", "Open" }));
}

TEST_F(GasDriveTest, ClosingAPortFiveValveOpensGunEvacuationTwoThenOneSixSecondsLater)
{
    sim().setVacuumStatus(65, 1); // V1 open
    TGasGunData* g = gas(5, 1, 2);
    // Set directly, so no opening command is sent and the list below starts with the closing.
    g->ValveOpen = true;
    CommandTimes times;
    g->SetValveOpen(false);
    EXPECT_EQ(gasCommands(), (QStringList { "MGS_4CH_CLOSE_GAS1", "MGS_GUN_OPEN_VEVAC2", "MGS_GUN_OPEN_VEVAC1" }));
    const int64_t evac2 = times.at(QStringLiteral("MGS_GUN_OPEN_VEVAC2"));
    const int64_t evac1 = times.at(QStringLiteral("MGS_GUN_OPEN_VEVAC1"));
    EXPECT_NEAR(evac1 - evac2, 6000, 250);
    EXPECT_EQ(FormMGSCtrl->Memo_MGS->Lines(), (QStringList { "Valve OpenClose V1", "Evac2 Open", "Evac1 Open" }));
}

TEST_F(GasDriveTest, AManualGasSendsNoInjectorCommandYetLogsCountsAndAddsItsOpenTime)
{
    testenv::clock().setNow(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    TGasGunData* g = gas(-1, 3);
    g->GasName = QStringLiteral("Manual Gas");
    g->SetValveOpen(true);
    testenv::clock().setNow(QDateTime(QDate(2026, 5, 1), QTime(10, 30, 0)));
    g->SetValveOpen(false);
    // The open time is kept in days: 30 minutes are 1/48.
    EXPECT_NEAR(g->ElapseTime, 1.0 / 48.0, 1e-9);
    EXPECT_TRUE(gasCommands().isEmpty());
    // Valve 3 is counted at index 2, although port -1 sends nothing to the instrument.
    EXPECT_EQ(service->MGSCtrl->ValveCount[2], 1);
    // One record for the opening and one for the closing.
    EXPECT_EQ(TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName())->ReadRecords().size(), 2u);

    g->LifeTime = 100.0;
    // The life time is in hours and the elapsed time in days, so the limit is 100 / 24. This is a
    // thousandth of a day short of it and must stay silent; the exact limit below gives the
    // message.
    g->ElapseTime = 100.0 / 24.0 - 0.001;
    g->StartDegas();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    g->ElapseTime = 100.0 / 24.0;
    g->StartDegas();
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { "Manual Gas DEPO/GAE time elapsed 100 hours. Please contact maintenance staff" });
}

TEST_F(GasDriveTest, DegasStartsTheInjectorOfThePortAfterShuttingTheSemGunValve)
{
    // The unfiltered commands are compared, because the valve command before each degassing is
    // part of the check. It is sent again for the second gas.
    gas(2)->StartDegas();
    gas(1)->StartDegas();
    EXPECT_EQ(vacuumCommands(), (QStringList { "SE_VCLOSE_FE", "DEGAS_GAS2", "SE_VCLOSE_FE", "DEGAS_GAS" }));
}

} // namespace
