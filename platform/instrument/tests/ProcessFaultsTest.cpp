/*
 * Puts faults into the simulated instrument and checks how they show and how they clear: gas
 * drives that arrive late or stick, and a lens reading cut loose from its set values. Commands go
 * in through the vacuum server, the test clock is moved by hand, and the outcome is read from the
 * simulator's status.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/tests/SimFixture.h"
#include "platform/testing/TestEnv.h"

namespace processfaultstest
{

using SimProcessFaults = SimInstrumentTest;

constexpr int kGasGunWord = 4;   // 6.4: 0 up, 2 travelling, 1 down
constexpr int kGasValveWord = 31; // 7.31: 0 closed, 1 travelling, 2 open

// Checks only that the command is accepted; the drive's arrival shows after passMs.
void send(const char* command)
{
    auto vacuum = CoSockVacuum::Create();
    ASSERT_EQ(vacuum->SendCommand(QString::fromLatin1(command)), S_OK);
}

void passMs(int64_t ms)
{
    // The clock moves before the refresh, so that the refresh works out the drives for the new
    // time.
    testenv::clock().advance(ms);
    SimInstrument::instance().refresh();
}

} // namespace processfaultstest

using processfaultstest::SimProcessFaults;

TEST_F(SimProcessFaults, ASlowInjectorAndValveArriveLateAStuckOneOnlyWhenFreed)
{
    using namespace processfaultstest;
    sim().setGasDriveDelay(5000);
    send("DOWN_GAS");
    // The delay adds to the normal travel: this stops 100 ms short of arrival, and the next 200 ms
    // pass it.
    passMs(SimInstrument::kGasGunTravelMs + 4900);
    EXPECT_EQ(sim().vacuumStatus(kGasGunWord), 2);
    passMs(200);
    EXPECT_EQ(sim().vacuumStatus(kGasGunWord), 1);
    send("OPEN_GAS");
    EXPECT_EQ(sim().valveState(kGasValveWord), 1) << "a slow valve travels";
    passMs(5100);
    EXPECT_EQ(sim().valveState(kGasValveWord), 2);

    // A delay of -1 keeps the drive travelling for good, here for ten minutes.
    sim().setGasDriveDelay(-1);
    send("CLOSE_GAS");
    passMs(600000);
    EXPECT_EQ(sim().valveState(kGasValveWord), 1) << "stuck";
    sim().setGasDriveDelay(0);
    passMs(100);
    EXPECT_EQ(sim().valveState(kGasValveWord), 0) << "freed, it arrives";
    send("UP_GAS");
    passMs(SimInstrument::kGasGunTravelMs + 100);
    EXPECT_EQ(sim().vacuumStatus(kGasGunWord), 0) << "no delay left";
}

TEST_F(SimProcessFaults, TheObjectiveLensReadingDropsAndFollowsTheSetValuesAgain)
{
    auto optics = CoSockOptics::Create();
    ASSERT_EQ(optics->SetOLCoarse(2.0), S_OK);
    ASSERT_EQ(optics->SetOLSuperFine(0.0), S_OK);
    sim().setObjectiveLensReading(0.3);
    EXPECT_DOUBLE_EQ(item(9, 15, BlockItemKind::Extended).toDouble(), 0.3);
    ASSERT_EQ(optics->SetOLFine(0.5), S_OK);
    EXPECT_DOUBLE_EQ(item(9, 15, BlockItemKind::Extended).toDouble(), 0.3) << "the set values no longer count";
    sim().setObjectiveLensReading(std::nullopt);
    // The fine value sent during the fault counts now: (1.8 + 0.045) * -3.5 = -6.4575.
    EXPECT_DOUBLE_EQ(item(9, 15, BlockItemKind::Extended).toDouble(), (0.9 * 2.0 + 0.09 * 0.5) * -3.5);
}
