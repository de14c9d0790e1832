/*
 * Drives the simulated column by sending command frames through SimCanDriver and reading the reply
 * frames from its mailboxes. Simulated time moves in two ways: sendStatusFrames plays one status
 * round by hand, and the test clock runs valve delays and, once the driver is loaded, the periodic
 * rounds. Setters on the column inject faults that the replies must then show. The last two tests
 * follow the scan calibration from its frames to the stretch of the scan and the field of view of
 * the specimen picture.
 */
#include <gtest/gtest.h>

#include <array>

#include <opencv2/core.hpp>

#include "platform/base/Clock.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimCanDriver.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/TestEnv.h"

namespace
{
// The frame waiting on an identifier, or an empty frame when none is unread.
TCanObject unread(SimCanDriver& driver, uint16_t id)
{
    TCanStatus status;
    driver.idStatus(id, status);
    TCanObject obj;
    // Receiving takes the frame out, so a second call for the same identifier gives an empty frame
    // until the column posts a new one.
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
    // The mailbox keeps one frame per identifier and no queue: the second post replaces the first,
    // and the take below yields 2.
    box.post(CanFrame(0x111, 1, { 2 }));
    box.status(0x111, status);
    EXPECT_EQ(status.Flag, 1);
    EXPECT_EQ(status.Id, 0x111);
    EXPECT_EQ(box.take(0x111, obj), kCanOk);
    EXPECT_EQ(obj.Data[0], 2);
    // Taking the frame cleared its unread flag.
    box.status(0x111, status);
    EXPECT_EQ(status.Flag, 0);
}

TEST(SimACanColumn, EchoesTheLinkTestUnlessToldNotTo)
{
    SimCanDriver driver;
    driver.send(CanFrame(0x401, 2, { 0x39, 0x30 }));
    // Words travel low byte first: 0x39, 0x30 is 0x3039, which is 12345.
    EXPECT_EQ(CanU16(unread(driver, 0x111), 0), 12345);
    driver.column().setLinkTestEcho(false);
    driver.send(CanFrame(0x401, 2, { 0x39, 0x30 }));
    // The first echo was taken above, so a DLC of 0 means that no new one came.
    EXPECT_EQ(unread(driver, 0x111).Dlc, 0);
}

TEST(SimACanColumn, ReportsWhatWasSetOnTheReplyIdentifiers)
{
    SimCanDriver driver;
    // The frame holds a 32-bit value at byte 0 and a 16-bit one at byte 4; the reply on 0x18D has
    // the same layout. The negative value checks that the sign survives.
    TCanObject ol = CanFrame(0x505, 6);
    CanPut32(ol, 0, 123456);
    CanPut16(ol, 4, -16);
    driver.send(ol);
    const TCanObject reply = unread(driver, 0x18D);
    EXPECT_EQ(CanI32(reply, 0), 123456);
    EXPECT_EQ(CanI16(reply, 4), -16);

    driver.send(CanFrame(0x609, 2, { 'E', 1 }));
    EXPECT_EQ(unread(driver, 0x142).Data[0], 0x04);
    // Without a delay the valve opens during the send itself, so the reply is there with no status
    // round and no step of the clock.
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
    // The actual value climbs by at most 1000 a round: 1000 after the first round, then 1500,
    // where it stops at the set value.
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 1000);
    driver.column().sendStatusFrames();
    const TCanObject e = unread(driver, 0x143);
    EXPECT_EQ(e.Data[0], 'E');
    EXPECT_EQ(CanU16(e, 2), 1500);
    EXPECT_EQ(CanU16(e, 4), 1500);

    // Switched off from 30 kV, the acceleration falls 5 kV a round.
    CanPut16(set, 2, 30000);
    driver.send(set);
    // From 1500, 28 rounds of 1000 reach 29500 and the 29th is cut off at 30000.
    for (int round = 0; round < 29; ++round)
        driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 30000);
    driver.send(CanFrame(0x609, 2, { 'E', 0 }));
    driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 25000);
    // The 25000 left after the first round fall to 0 in five rounds of 5000.
    for (int round = 0; round < 5; ++round)
        driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x143), 4), 0);
}

TEST(SimACanColumn, StatusFramesComeOnTheClockAndCarryTheInjectedFaults)
{
    // The argument is the period of the status rounds in milliseconds. Loading the driver starts
    // them, so advancing the clock by 500 brings one round without a call to sendStatusFrames.
    SimCanDriver driver(500);
    ASSERT_TRUE(driver.load(nullptr));
    driver.column().setTouch(true);
    driver.column().setIpsState(4);
    driver.column().setSupplyState(2, 9);
    driver.column().setLockStates(3, 1, 2);
    testenv::clock().advance(500);
    // The frame is kept in a variable because unread takes it; asking again for the second byte
    // would find nothing.
    const TCanObject vac = unread(driver, 0x112);
    EXPECT_EQ(vac.Data[5], 4);
    EXPECT_EQ(vac.Data[6], 10);
    // Supply states start at byte 2 of this frame, so supply 2 shows in byte 4.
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
    // The refused send is not recorded as received either, so a test can tell a dead bus from a
    // column that ignores a command.
    EXPECT_TRUE(driver.column().received().empty());
    EXPECT_EQ(unread(driver, 0x111).Dlc, 0);
    EXPECT_EQ(unread(driver, 0x112).Dlc, 0);
}

TEST(SimACanColumn, ASupplyReportsOffRampingAndOnTargetByItsActualValue)
{
    SimCanDriver driver;
    // Nothing is posted before the first command or status round.
    EXPECT_EQ(unread(driver, 0x142).Dlc, 0);
    driver.send(CanFrame(0x609, 2, { 'E', 1 }));
    EXPECT_EQ(unread(driver, 0x142).Data[2], 2) << "on at its set value";
    TCanObject set = CanFrame(0x608, 4, { 'E', 3 });
    CanPut16(set, 2, 1500);
    driver.send(set);
    EXPECT_EQ(unread(driver, 0x142).Data[2], 3) << "a new set value ramps";
    // This round brings the actual value to 1000 of 1500, so the supply still ramps; the next one
    // reaches 1500 and the state goes back to 2.
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 3);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 2);
    // An injected state holds until released.
    driver.column().setSupplyState(0, 9);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 9);
    // Once released, the state follows from the values again, and those still agree at 1500.
    driver.column().releaseSupplyState(0);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x142).Data[2], 2);
    driver.send(CanFrame(0x609, 2, { 'E', 0 }));
    // Switching off is reported by the send itself, without waiting for a status round.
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
    // The open command is sent again once the valve is free, and the valve then needs its full
    // default delay before a round reports it open.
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
    // A round is played one millisecond before the delay ends, which shows that the valve follows
    // the clock and not the number of rounds.
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
    testenv::clock().advance(1);
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x112).Data[3], 1);
    driver.send(CanFrame(0x404, 6, { 10, 0 }));
    // Closing has no delay: the reply to the command already shows the valve closed.
    EXPECT_EQ(unread(driver, 0x112).Data[3], 0);
    // A close before the opening completed cancels it.
    driver.send(CanFrame(0x404, 6, { 10, 1 }));
    driver.send(CanFrame(0x404, 6, { 10, 0 }));
    // 2000 ms is well past the 1500 ms delay, so an opening that was still pending would show
    // here.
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
    // Each of the ten rounds adds the same amount of heat to the room temperature.
    EXPECT_EQ(hot, SimACanColumn::kRoomTemperature + 10 * SimACanColumn::kHeatPerRound);
    // The water stays off, so the cooling that follows comes from switching the power off alone.
    driver.send(CanFrame(0x53E, 1, { 0 }));
    driver.column().sendStatusFrames();
    EXPECT_EQ(CanU16(unread(driver, 0x18B), 0), hot - SimACanColumn::kCoolPerRound);
    // These rounds have to outlast the heat that is left, nine or ten rounds' worth of warming
    // less one of cooling, so that the lower limit is reached.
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
        // A new driver for each mode keeps the state of one bake-out from reaching the next case.
        SimCanDriver driver;
        driver.send(CanFrame(0x404, 6, { 4, c.mode }));
        EXPECT_EQ(unread(driver, 0x122).Data[4], c.state) << int(c.mode);
    }
    SimCanDriver driver;
    driver.send(CanFrame(0x404, 6, { 4, 4 }));
    // The break command shows as state 7 at first and has settled to 3 two rounds later.
    EXPECT_EQ(unread(driver, 0x122).Data[4], 7);
    driver.column().sendStatusFrames();
    driver.column().sendStatusFrames();
    EXPECT_EQ(unread(driver, 0x122).Data[4], 3);
    driver.column().setBakeState(12);
    driver.column().sendStatusFrames();
    driver.column().sendStatusFrames();
    // An injected state does not settle: after the same two rounds it is still there.
    EXPECT_EQ(unread(driver, 0x122).Data[4], 12);
}

TEST(SimACanColumn, KeepsEveryScanCalibrationValueAndAnswersTheWorkingDistance)
{
    SimCanDriver driver;
    // Packs two signed words into a four-byte frame, the x value at byte 0 and the y value at byte
    // 2.
    const auto pair = [&](uint16_t id, int16_t x, int16_t y) {
        TCanObject f = CanFrame(id, 4);
        CanPut16(f, 0, x);
        CanPut16(f, 2, y);
        driver.send(f);
    };
    pair(0x517, 3500, 120);
    pair(0x518, 1010, 0);
    // For the three mag adjust frames the identifiers run down as the index runs up: 0x534 fills
    // elements 0 and 1, 0x533 elements 2 and 3, 0x532 elements 4 and 5. The offset and gain frames
    // below follow the same pattern.
    pair(0x534, 1100, 1090);
    pair(0x533, 1020, 980);
    pair(0x532, 930, 940);
    pair(0x51E, -5, 6);
    pair(0x51D, -7, 8);
    pair(0x51C, 9, -10);
    pair(0x521, 700, 710);
    pair(0x520, 720, 730);
    pair(0x51F, 990, 1000);
    driver.send(CanFrame(0x539, 1, { 2 }));
    TCanObject set = CanFrame(0x544, 8);
    // The four words 1000 to 1003 fill the eight data bytes, so a swapped or shifted word would
    // show in the comparison.
    for (int i = 0; i < 4; ++i)
        CanPut16(set, i * 2, 1000 + i);
    driver.send(set);
    TCanObject word = CanFrame(0x530, 2);
    CanPut16(word, 0, 7);
    driver.send(word);
    TCanObject wd = CanFrame(0x554, 4);
    CanPut32(wd, 0, 5500000);
    driver.send(wd);

    const SimACanColumn::State s = driver.column().state();
    EXPECT_EQ(s.orthogonal, 3500);
    EXPECT_EQ(s.stageAngle, 120);
    EXPECT_EQ(s.xyRatio, 1010);
    EXPECT_EQ(s.magAdjust, (std::array<int16_t, 6> { 1100, 1090, 1020, 980, 930, 940 }));
    EXPECT_EQ(s.magOffset, (std::array<int16_t, 6> { -5, 6, -7, 8, 9, -10 }));
    EXPECT_EQ(s.magGain, (std::array<int16_t, 6> { 700, 710, 720, 730, 990, 1000 }));
    EXPECT_EQ(s.orthogonalSet, (std::array<int16_t, 4> { 1000, 1001, 1002, 1003 }));
    EXPECT_EQ(s.rotateMode, 2);
    EXPECT_EQ(s.scanCalibWord, 7);
    // The 32-bit value sent on 0x554 comes back unchanged on 0x180.
    EXPECT_EQ(CanI32(unread(driver, 0x180), 0), 5500000);

    // The scan stretches by the mag adjust of the range the step lies in.
    struct Case {
        int index;
        double x, y;
    };
    // The cases sit on the edges of the ranges: steps 0 to 5 use the first pair, 6 to 14 the
    // second and 15 to 23 the third. The stretch is the adjust value divided by 1000, so 1100
    // gives 1.1.
    for (const Case c : { Case { 0, 1.1, 1.09 }, Case { 5, 1.1, 1.09 }, Case { 6, 1.02, 0.98 }, Case { 14, 1.02, 0.98 },
             Case { 15, 0.93, 0.94 }, Case { 23, 0.93, 0.94 } }) {
        const SimACanColumn::ScanStretch k = SimACanColumn::LiveScanStretch(c.index);
        EXPECT_DOUBLE_EQ(k.x, c.x) << c.index;
        EXPECT_DOUBLE_EQ(k.y, c.y) << c.index;
    }
}

TEST(SimACanColumn, TheSemPictureSpansTheFieldTheMagAdjustGivesIt)
{
    SimInstrument& sim = SimInstrument::instance();
    // Both views are taken before this test creates a driver, to serve as the unstretched
    // reference.
    const specimen::SpecimenView plain = sim.specimenView(specimen::Beam::Electron, 1.0, 1000);
    const specimen::SpecimenView ion = sim.specimenView(specimen::Beam::Ion, 1.0, 1000);
    EXPECT_DOUBLE_EQ(plain.pixelAspect, 1.0);
    {
        // The driver lives in a block of its own so that the view can be checked again after it is
        // gone.
        SimCanDriver driver;
        // Every range alike: whichever step the SEM channel holds.
        for (const uint16_t id : { 0x532, 0x533, 0x534 }) {
            TCanObject f = CanFrame(id, 4);
            CanPut16(f, 0, 1200);
            CanPut16(f, 2, 900);
            driver.send(f);
        }
        const specimen::SpecimenView v = sim.specimenView(specimen::Beam::Electron, 1.0, 1000);
        // An x adjust of 1200 widens the field by 1.2. The pixel aspect is y over x, 900 / 1200 =
        // 0.75.
        EXPECT_DOUBLE_EQ(v.fieldOfViewUm, plain.fieldOfViewUm * 1.2);
        EXPECT_DOUBLE_EQ(v.pixelAspect, 0.75);
        // The adjust values belong to the electron beam's scan; the field of the ion beam stays as
        // it was.
        EXPECT_DOUBLE_EQ(sim.specimenView(specimen::Beam::Ion, 1.0, 1000).fieldOfViewUm, ion.fieldOfViewUm);

        // A row step covers pixelAspect times a column step on the specimen.
        specimen::SpecimenView flat = v;
        // Without tilt, the pixel aspect is what makes a row step differ from a column step.
        flat.tiltDeg = 0.0;
        const specimen::ViewGeometry g(flat, cv::Size(1000, 1000));
        const cv::Point2d o = g.ToSpecimen({ 500, 500 });
        EXPECT_NEAR(cv::norm(g.ToSpecimen({ 501, 500 }) - o), g.pixelUm, 1e-9);
        EXPECT_NEAR(cv::norm(g.ToSpecimen({ 500, 501 }) - o), g.pixelUm * 0.75, 1e-9);
        // Going to the specimen and back must return to the same pixel, so both directions have to
        // apply the aspect.
        EXPECT_NEAR(cv::norm(g.ToPixel(g.ToSpecimen({ 120, 730 })) - cv::Point2d(120, 730)), 0.0, 1e-6);
    }
    // With the driver gone the stretch is gone too, and the field is back at its reference.
    EXPECT_DOUBLE_EQ(sim.specimenView(specimen::Beam::Electron, 1.0, 1000).fieldOfViewUm, plain.fieldOfViewUm);
}
