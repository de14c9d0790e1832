#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimCanDriver.h"
#include "platform/testing/TestEnv.h"

namespace
{
// The frame waiting on an identifier, or an empty frame when none is unread.
TCanObject unread(SimCanDriver& driver, uint16_t id)
{
    TCanStatus status;
    driver.idStatus(id, status);
    TCanObject obj;
    if (status.Flag & 1)
        driver.receive(id, obj);
    return obj;
}
} // namespace

TEST(CanMailbox, AFrameIsUnreadUntilTakenAndTheLastOneWins)
{
    CanMailbox box;
    TCanStatus status;
    TCanObject obj;
    EXPECT_EQ(box.take(0x111, obj), kCanNoFrame);
    box.post(CanFrame(0x111, 1, { 1 }));
    box.post(CanFrame(0x111, 1, { 2 }));
    box.status(0x111, status);
    EXPECT_EQ(status.Flag, 1);
    EXPECT_EQ(status.Id, 0x111);
    EXPECT_EQ(box.take(0x111, obj), kCanOk);
    EXPECT_EQ(obj.Data[0], 2);
    box.status(0x111, status);
    EXPECT_EQ(status.Flag, 0);
}

TEST(SimACanColumn, EchoesTheLinkTestUnlessToldNotTo)
{
    SimCanDriver driver;
    driver.send(CanFrame(0x401, 2, { 0x39, 0x30 }));
    EXPECT_EQ(CanU16(unread(driver, 0x111), 0), 12345);
    driver.column().setLinkTestEcho(false);
    driver.send(CanFrame(0x401, 2, { 0x39, 0x30 }));
    EXPECT_EQ(unread(driver, 0x111).Dlc, 0);
}

TEST(SimACanColumn, ReportsWhatWasSetOnTheReplyIdentifiers)
{
    SimCanDriver driver;
    TCanObject ol = CanFrame(0x505, 6);
    CanPut32(ol, 0, 123456);
    CanPut16(ol, 4, -16);
    driver.send(ol);
    const TCanObject reply = unread(driver, 0x18D);
    EXPECT_EQ(CanI32(reply, 0), 123456);
    EXPECT_EQ(CanI16(reply, 4), -16);

    driver.send(CanFrame(0x609, 2, { 'E', 1 }));
    EXPECT_EQ(unread(driver, 0x142).Data[0], 0x04);
    driver.column().setV3OpeningDelay(0);
    driver.send(CanFrame(0x404, 6, { 10, 1 }));
    EXPECT_EQ(unread(driver, 0x112).Data[3], 1);
}

TEST(SimACanColumn, SupplyActualValuesFollowTheirSetValuesRoundByRound)
{
    SimCanDriver driver;
    driver.send(CanFrame(0x609, 2, { 'E', 1 }));
    TCanObject set = CanFrame(0x608, 4, { 'E', 3 });
    CanPut16(set, 2, 1500);
    driver.send(set);
    driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 1000);
    driver.column().sendStatusFrames();
    const TCanObject e = unread(driver, 0x143);
    EXPECT_EQ(e.Data[0], 'E');
    EXPECT_EQ(CanU16(e, 2), 1500);
    EXPECT_EQ(CanU16(e, 4), 1500);

    // Switched off from 30 kV, the acceleration falls 5 kV a round.
    CanPut16(set, 2, 30000);
    driver.send(set);
    for (int round = 0; round < 29; ++round)
        driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 30000);
    driver.send(CanFrame(0x609, 2, { 'E', 0 }));
    driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 25000);
    for (int round = 0; round < 5; ++round)
        driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 0);
}

TEST(SimACanColumn, StatusFramesComeOnTheClockAndCarryTheInjectedFaults)
{
    SimCanDriver driver(500);
    ASSERT_TRUE(driver.load(nullptr));
    driver.column().setTouch(true);
    driver.column().setIpsState(4);
    driver.column().setSupplyState(2, 9);
    driver.column().setLockStates(3, 1, 2);
    testenv::clock().advance(500);
    const TCanObject vac = unread(driver, 0x112);
    EXPECT_EQ(vac.Data[5], 4);
    EXPECT_EQ(vac.Data[6], 10);
    EXPECT_EQ(unread(driver, 0x142).Data[4], 9);
    const TCanObject locks = unread(driver, 0x122);
    EXPECT_EQ(locks.Data[0], 2);
    EXPECT_EQ(locks.Data[3], 1);
    EXPECT_EQ(locks.Data[4], 2);
    EXPECT_NE(CanFloat(unread(driver, 0x113), 2), 0.0f);
    driver.close();
}

TEST(SimACanColumn, ADeadBusTakesNothingAndAnswersNothing)
{
    SimCanDriver driver;
    driver.column().setBusDead(true);
    EXPECT_EQ(driver.send(CanFrame(0x401, 2, { 1, 0 })), kCanBusError);
    driver.column().sendStatusFrames();
    EXPECT_TRUE(driver.column().received().empty());
    EXPECT_EQ(unread(driver, 0x111).Dlc, 0);
    EXPECT_EQ(unread(driver, 0x112).Dlc, 0);
}

TEST(SimACanColumn, ASupplyReportsOffRampingAndOnTargetByItsActualValue)
{
    SimCanDriver driver;
    EXPECT_EQ(unread(driver, 0x142).Dlc, 0);
    driver.send(CanFrame(0x609, 2, { 'E', 1 }));
    EXPECT_EQ(unread(driver, 0x142).Data[2], 2) << "on at its set value";
    TCanObject set = CanFrame(0x608, 4, { 'E', 3 });
    CanPut16(set, 2, 1500);
    driver.send(set);
    EXPECT_EQ(unread(driver, 0x142).Data[2], 3) << "a new set value ramps";
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 3);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 2);
    // An injected state holds until released.
    driver.column().setSupplyState(0, 9);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 9);
    driver.column().releaseSupplyState(0);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 2);
    driver.send(CanFrame(0x609, 2, { 'E', 0 }));
    EXPECT_EQ(unread(driver, 0x142).Data[2], 0);
}

TEST(SimACanColumn, AStuckSeparationValveStaysClosedAndTheEHTStatusIsReported)
{
    SimCanDriver driver;
    driver.column().setV3Stuck(true);
    driver.column().setEhtStatus(4);
    driver.send(CanFrame(0x404, 6, { 10, 1 }));
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[1], 4);
    driver.column().setV3Stuck(false);
    driver.send(CanFrame(0x404, 6, { 10, 1 }));
    testenv::clock().advance(SimACanColumn::kV3OpeningDelayMs);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[3], 1);
}

TEST(SimACanColumn, TheSeparationValveOpensOnlyAfterItsDelayAndClosesAtOnce)
{
    SimCanDriver driver;
    driver.column().setV3OpeningDelay(1500);
    driver.send(CanFrame(0x404, 6, { 10, 1 }));
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
    testenv::clock().advance(1499);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
    testenv::clock().advance(1);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[3], 1);
    driver.send(CanFrame(0x404, 6, { 10, 0 }));
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
    // A close before the opening completed cancels it.
    driver.send(CanFrame(0x404, 6, { 10, 1 }));
    driver.send(CanFrame(0x404, 6, { 10, 0 }));
    testenv::clock().advance(2000);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
}

TEST(SimACanColumn, WithoutCoolingWaterAPoweredColumnHeatsAndCoolsBackOnceSwitchedOff)
{
    SimCanDriver driver;
    driver.send(CanFrame(0x53E, 1, { 1 }));
    driver.column().setWaterFlow(false);
    for (int round = 0; round < 10; ++round)
        driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[0], 0);
    const int hot = CanU16(unread(driver, 0x18B), 0);
    EXPECT_EQ(hot, SimACanColumn::kRoomTemperature + 10 * SimACanColumn::kHeatPerRound);
    driver.send(CanFrame(0x53E, 1, { 0 }));
    driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x18B), 0), hot - SimACanColumn::kCoolPerRound);
    for (int round = 0; round < 100; ++round)
        driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x18B), 0), SimACanColumn::kRoomTemperature) << "never below the room";
}

TEST(SimACanColumn, ABakeOutRunsInItsModeAndABreakSettlesToReady)
{
    struct Case {
        uint8_t mode;
        uint8_t state;
    };
    for (const Case c : { Case { 0, 5 }, Case { 1, 1 }, Case { 2, 2 } }) {
        SimCanDriver driver;
        driver.send(CanFrame(0x404, 6, { 4, c.mode }));
        EXPECT_EQ(unread(driver, 0x122).Data[4], c.state) << int(c.mode);
    }
    SimCanDriver driver;
    driver.send(CanFrame(0x404, 6, { 4, 4 }));
    EXPECT_EQ(unread(driver, 0x122).Data[4], 7);
    driver.column().sendStatusFrames();
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x122).Data[4], 3);
    driver.column().setBakeState(12);
    driver.column().sendStatusFrames();
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x122).Data[4], 12);
}
