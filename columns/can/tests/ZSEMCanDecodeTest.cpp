/*
 * Exercises the receiving half of the column link: frames are posted into the simulated driver's
 * mailbox, a getter or poll call picks them up, and the tests compare the return value, the link's
 * fields and the dial block's cells. A table covers the plain decoding, one reply layout per
 * entry. The tests after it cover behaviour that depends on order or state: reading a frame once,
 * blanking, interlocks, register mirroring, a missing driver and several threads sending at once.
 * The order is post first, then poll, because a getter with no new frame falls back on what the
 * link has cached.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "columns/can/tests/ZSEMCanFixture.h"
#include "foundation/config/DebugSettings.h"
#include "platform/can/CanFrame.h"

namespace
{
// One row of the decoding table. The replies are posted in order before check runs, and check
// receives both the link and the dial block, since some getters write into both.
struct DecodeCase {
    const char* name;
    std::vector<TCanObject> replies;
    std::function<void(TCANCom&, TKyrCanDialData&)> check;
};

// Builds a gauge reply: six bytes long, with the four-byte float in bytes 2 to 5 and the first two
// bytes left as CanFrame made them.
TCanObject floatFrame(uint16_t id, float v)
{
    TCanObject f = CanFrame(id, 6);
    CanPutFloat(f, 2, v);
    return f;
}

std::vector<DecodeCase> decodeCases()
{
    using C = TCANCom;
    using D = TKyrCanDialData;
    // Multi-byte values arrive low byte first, so 0x40 0xE2 0x01 0x00 is 0x0001E240, or 123456.
    // Signed words are two's complement: 0xF0 0xFF is -16.
    return {
        { "GetMag", { CanFrame(0x191, 4, { 0x40, 0xE2, 0x01, 0x00 }) },
            [](C& c, D&) { EXPECT_EQ(c.GetMag(), 123456); } },
        { "GetWD", { CanFrame(0x180, 4, { 0xC0, 0x9A, 0x5E, 0x00 }) },
            [](C& c, D&) { EXPECT_EQ(c.GetWD(), 6200000); } },
        { "GetScanRotation is unsigned", { CanFrame(0x190, 2, { 0xFF, 0xFF }) },
            [](C& c, D&) { EXPECT_EQ(c.GetScanRotation(), 65535); } },
        { "GetOL caches OL and OL fine in the block", { CanFrame(0x18D, 6, { 0xA0, 0x86, 0x01, 0x00, 0xF0, 0xFF }) },
            [](C& c, D& d) {
                // One frame carries both lens values, so the GetOL call consumes it and GetOLFine
                // then answers from what that call stored. Cells 4 and 5 must follow as well,
                // because setters build their frames from the block.
                EXPECT_EQ(c.GetOL(), 100000);
                EXPECT_EQ(c.GetOLFine(), -16);
                EXPECT_EQ(d.GetDialValue(4), 100000);
                EXPECT_EQ(d.GetDialValue(5), -16);
            } },
        { "GetStigmaY caches both stigmators", { CanFrame(0x18E, 4, { 0x64, 0x00, 0xEC, 0xFF }) },
            [](C& c, D& d) {
                // Asking for Y also stores X, as both words come in the same frame.
                EXPECT_EQ(c.GetStigmaY(), -20);
                EXPECT_EQ(c.StigmaX, 100);
                EXPECT_EQ(d.GetDialValue(6), 100);
                EXPECT_EQ(d.GetDialValue(7), -20);
            } },
        { "GetApAlignX caches both coordinates", { CanFrame(0x192, 6, { 0x07, 0x00, 0xF9, 0xFF, 0x02, 0x00 }) },
            [](C& c, D& d) {
                // The getter returns the first word, 7, while cell 3 shows that the second word,
                // -7, was stored along the way.
                EXPECT_EQ(c.GetApAlignX(), 7);
                EXPECT_EQ(d.GetDialValue(3), -7);
            } },
        { "GetBeamShiftY", { CanFrame(0x18F, 4, { 0x01, 0x00, 0xFE, 0xFF }) },
            [](C& c, D&) {
                EXPECT_EQ(c.GetBeamShiftY(), -2);
                EXPECT_EQ(c.BeamShiftX, 1);
            } },
        { "GetGunAlignX comes back negated", { CanFrame(0x193, 4, { 0xF6, 0xFF, 0x14, 0x00 }) },
            [](C& c, D&) {
                // The wire carries the negated position: 0xFFF6 is -10 and is stored as 10, and
                // 0x0014 is 20 and is stored as -20. With the beam not blanked, the normal value
                // and the read-back value agree.
                EXPECT_EQ(c.GetGunAlignX(), 10);
                EXPECT_EQ(c.GunAlignY, -20);
                EXPECT_EQ(c.GetGunAlignOutY(), -20);
            } },
        { "PollAlpha gives radians", { CanFrame(0x195, 4, { 0x84, 0x03, 0x00, 0x00 }) },
            [](C& c, D&) {
                // The raw value is 0x0384, or 900, in tenths of a degree: 90 degrees, hence pi/2.
                c.PollAlpha();
                EXPECT_TRUE(c.AlphaNew);
                EXPECT_DOUBLE_EQ(c.GetAlphaXRad(), std::numbers::pi / 2);
            } },
        { "GetTemperature", { CanFrame(0x18B, 2, { 0xEB, 0x00 }) },
            [](C& c, D&) { EXPECT_DOUBLE_EQ(c.GetTemperature(), 23.5); } },
        { "EO hardware version", { CanFrame(0x19C, 6, { 2, 0, 1, 0, 12, 0 }) },
            [](C& c, D&) { EXPECT_EQ(c.GetEOHardVersion(), QStringLiteral("1.12")); } },
        { "EO firmware version", { CanFrame(0x19C, 8, { 1, 0, 3, 0, 1, 0, 4, 0 }) },
            [](C& c, D&) { EXPECT_EQ(c.GetEOFirmVersion(), QStringLiteral("3.1.4")); } },
        { "EHT status sets the supply flags and caps the states at 4",
            { CanFrame(0x142, 8, { 0x85, 7, 0, 1, 2, 3, 9, 4 }) },
            [](C& c, D&) {
                // Preset to true so that the EXPECT_FALSE below proves the poll cleared the flag,
                // rather than finding it false from the start.
                c.FilamentOn = true;
                EXPECT_EQ(c.PollEHTPowerStatus(), 0x85);
                EXPECT_TRUE(c.CollectorOn);
                EXPECT_TRUE(c.EHTOn);
                EXPECT_TRUE(c.ExtractorOn);
                EXPECT_FALSE(c.FilamentOn);
                EXPECT_EQ(c.EHTStatus, 7);
                // The last six data bytes are 0, 1, 2, 3, 9 and 4; the 9 is cut to 4 and the rest
                // pass unchanged.
                EXPECT_EQ(
                    std::vector<uint8_t>(c.SupplyState, c.SupplyState + 6), std::vector<uint8_t>({ 0, 1, 2, 3, 4, 4 }));
                // The first poll used up the frame, so a second one reports -1 and not the old
                // status byte.
                EXPECT_EQ(c.PollEHTPowerStatus(), -1);
            } },
        { "a read-back is stored by its letter whatever its identifier",
            { CanFrame(0x145, 8, { 'X', 0, 0xB8, 0x0B, 0x54, 0x0B, 0x4A, 0x0B }) },
            [](C& c, D&) {
                // The return value is the cached EHTStatus, so it is given a recognisable number
                // here. The data goes to the extractor fields because the first byte is 'X': the
                // words 0x0BB8, 0x0B54 and 0x0B4A are 3000, 2900 and 2890.
                c.EHTStatus = 5;
                EXPECT_EQ(c.PollHVReadback145(), 5);
                EXPECT_EQ(c.ExtVSet, 3000);
                EXPECT_EQ(c.ExtVActual, 2900);
                EXPECT_EQ(c.ExtVMonit, 2890);
            } },
        { "a read-back of an unknown letter is ignored", { CanFrame(0x143, 8, { 'Z', 0, 1, 0, 2, 0, 3, 0 }) },
            [](C& c, D&) {
                (void)c.PollHVReadback143();
                EXPECT_EQ(c.EHTSet, 0);
            } },
        { "an EHT version of length 1 is empty", { CanFrame(0x14A, 1, { 'G' }) },
            [](C& c, D&) { EXPECT_EQ(c.GetEHTHardVersion(), QString()); } },
        { "an EHT version of length 8 has seven characters",
            { CanFrame(0x14A, 8, { 'V', '1', '.', '2', '.', '3', '-', 'b' }) },
            [](C& c, D&) { EXPECT_EQ(c.GetEHTFirmVersion(), QStringLiteral("1.2.3-b")); } },
        { "an EHT version whose length field is over 8 stops at the frame's end",
            { CanFrame(0x14A, 12, { 'V', 'A', 'B', 'C', 'D', 'E', 'F', 'G' }) },
            [](C& c, D&) { EXPECT_EQ(c.GetEHTFirmVersion(), QStringLiteral("ABCDEFG")); } },
        { "a parameter reply is read once", { CanFrame(0x14C, 2, { 0xD2, 0x04 }) },
            [](C& c, D&) {
                // Unlike the cached getters, this one has no old value to fall back on: -1 means
                // that no new reply has come.
                EXPECT_EQ(c.GetParameterReply(), 1234);
                EXPECT_EQ(c.GetParameterReply(), -1);
            } },
        { "gauges are floats from data byte 2", { floatFrame(0x113, 2.5e-8f), floatFrame(0x116, 1.0e-9f) },
            [](C& c, D&) {
                // Compared as floats because the value crossed the bus in single precision; a
                // comparison with a double literal would fail on rounding.
                EXPECT_FLOAT_EQ(static_cast<float>(c.GetPVG()), 2.5e-8f);
                EXPECT_FLOAT_EQ(static_cast<float>(c.GetSCA()), 1.0e-9f);
            } },
        { "the VAC firmware counts 255 to the high byte", { CanFrame(0x127, 4, { 0, 0, 2, 1 }) },
            [](C& c, D&) { EXPECT_EQ(c.GetVACFirmVersion(), QStringLiteral("257")); } },
        { "the vacuum status", { CanFrame(0x112, 8, { 1, 5, 6, 1, 7, 4, 0, 8 }) },
            [](C& c, D&) {
                // Each field has its own data byte, and mostly different numbers are used so that
                // a swapped offset shows up. Byte 5 is the gun ion pump state, which has its own
                // test below.
                c.PollVacStatus();
                EXPECT_EQ(c.WaterFlow, 1);
                EXPECT_EQ(c.VacState1, 5);
                EXPECT_EQ(c.VacState2, 6);
                EXPECT_TRUE(c.V3Open);
                EXPECT_EQ(c.VacState4, 7);
                EXPECT_EQ(c.VacState7, 8);
            } },
        { "the bake state, and other kinds ignored", { CanFrame(0x122, 8, { 1, 0, 0, 0, 5 }) },
            [](C& c, D&) {
                c.PollLockStatus();
                EXPECT_EQ(c.BakeState, 5);
            } },
    };
}
} // namespace

TEST_F(ZSEMCanTest, EveryReplyIsDecodedIntoItsFields)
{
    // Nothing resets the dial block between the rows, so a row may rely only on cells that its own
    // replies write.
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        // A fresh link per row keeps cached fields of one row out of the next. Its constructor
        // sends requests that the simulated column answers, so the mailbox has to be emptied after
        // this line and before the row's replies are posted.
        can_ = std::make_unique<TCANCom>(&com());
        driver_->mailbox().clear();
        for (const TCanObject& r : c.replies)
            reply(r);
        c.check(can(), com().CanDialData());
    }
}

TEST(ZSEMCanText, BakeStatesHaveTheirTextsAndUnknownOnesOneText)
{
    EXPECT_EQ(TCANCom::BakeStatusText(0), QStringLiteral("OFF"));
    EXPECT_EQ(TCANCom::BakeStatusText(3), QStringLiteral("Ready"));
    EXPECT_EQ(TCANCom::BakeStatusText(14), QStringLiteral("Bake Delay"));
    // The first code past the last known one, a negative one and the largest byte value all share
    // the fallback text.
    for (int code : { 15, -1, 255 })
        EXPECT_EQ(TCANCom::BakeStatusText(code), QStringLiteral("Unkown Status"));
}

// Proves through the trace that a value is read from the bus once: two GetMag calls leave a single
// received line in the memo. That line shows 777 as 0x0309, low byte first.
TEST_F(ZSEMCanTest, AGetterCalledAgainBeforeANewFrameSendsAndReadsNothing)
{
    QPlainTextEdit memo;
    SetCanTraceMemo(&memo);
    CanTraceDisplay = true;
    CanTraceReceive = true;
    can().SetMag(777); // the column reports it back on 0x191
    // Drops the SetMag frame itself, so that the check for an empty list below concerns the
    // getters alone.
    column().clearReceived();
    EXPECT_EQ(can().GetMag(), 777);
    EXPECT_EQ(can().GetMag(), 777);
    CanTraceReceive = false;
    CanTraceDisplay = false;
    // The trace keeps a pointer to the local memo, so it must be detached before the test returns.
    // The checks above don't abort the test, which means this line is reached even when one of
    // them fails.
    SetCanTraceMemo(nullptr);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("ID:0x00000191 DLC:4 Data:  09 03 00 00"));
}

TEST_F(ZSEMCanTest, TheLinkTestSucceedsOnTheEchoAndFailsWithoutIt)
{
    // The echo is consumed by the first check, so success is reported once per test sent. With the
    // echo switched off, a new test must fail instead of finding the earlier echo again.
    can().SendLinkTest();
    EXPECT_TRUE(can().CheckLinkTest());
    EXPECT_FALSE(can().CheckLinkTest()); // nothing new
    column().setLinkTestEcho(false);
    can().SendLinkTest();
    EXPECT_FALSE(can().CheckLinkTest());
    // An echo of another number is not this test's.
    reply(CanFrame(0x111, 2, { static_cast<uint8_t>(can().LinkTestValue + 1), 0 }));
    EXPECT_FALSE(can().CheckLinkTest());
}

TEST_F(ZSEMCanTest, WithoutABackEndTheLinkAnswersThreeAndKeepsItsCachedValues)
{
    can().SetOL(4321);
    can().SetMag(99);
    // From here on column() and reply() must not be used: driver_ is a plain pointer to a driver
    // that was handed over to the binding.
    UnloadCanDriver();
    EXPECT_FALSE(LoadCanDriver(nullptr));
    EXPECT_FALSE(can().IsConnected());
    TCanStatus status;
    EXPECT_EQ(CanGetIDStatus(0x18D, status), kCanNotLoaded);
    EXPECT_EQ(can().GetOL(), 4321);
    EXPECT_EQ(can().GetMag(), 99);
    // A setter still stores its value with no driver loaded, and the getter returns that stored
    // value.
    can().SetWD(5000);
    EXPECT_EQ(can().WD, 5000);
    EXPECT_EQ(can().GetWD(), 5000);
}

// While the beam is blanked, the gun alignment output holds the blanking position. New alignment
// values are therefore stored and go out when blanking ends, and BlankLock keeps BeamBlankOff from
// ending it.
TEST_F(ZSEMCanTest, GunAlignmentWaitsBehindBlankingUnlessBlankingIsLocked)
{
    can().BlankX = 300;
    can().BlankY = 400;
    can().SetGunAlignXY(1, 2);
    can().BeamBlankOn();
    column().clearReceived();

    can().SetGunAlignX(11);
    EXPECT_TRUE(sent().empty());
    // A read-back while blanked is the blanking position: the normal values survive.
    reply(CanFrame(0x193, 4, { 0x9C, 0xFF, 0x38, 0xFF }));
    // The frame holds -100 and -200, which is 100 and 200 after negation. Those numbers differ
    // from the blanking position of 300 and 400, so the 100 can only come from the frame.
    EXPECT_EQ(can().GetGunAlignOutX(), 100);
    EXPECT_EQ(can().GunAlignX, 11);
    EXPECT_EQ(can().GunAlignY, 2);

    can().BlankLock = true;
    can().BeamBlankOff();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(can().Blanked);

    can().BlankLock = false;
    can().BeamBlankOff();
    // Leaving blanking sends one frame with the stored pair, negated: 11 and 2 go out as -11 and
    // -2.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(CanI16(sent()[0], 0), -11);
    EXPECT_EQ(CanI16(sent()[0], 2), -2);
    EXPECT_FALSE(can().Blanked);
}

// Four reports lead to two server calls, a withdrawal and then a raise. The repeated 4 changes
// nothing and must stay silent.
TEST_F(ZSEMCanTest, GunIonPumpStatesRaiseAndWithdrawErrorOneTwentyEightOnChange)
{
    for (uint8_t state : { 4, 4, 2, 4 }) {
        reply(CanFrame(0x112, 8, { 1, 0, 0, 0, 0, state, 0, 0 }));
        can().PollVacStatus();
    }
    EXPECT_EQ(systemCalls("ClearSystemError"), std::vector<int>({ 128 }));
    EXPECT_EQ(systemCalls("RaiseSystemError"), std::vector<int>({ 128 }));
    // systemCalls filters by method and so loses the order between methods; the raw list is needed
    // to see that the withdrawal came first.
    const auto calls = sim().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, QStringLiteral("ClearSystemError"));
}

// Touch is not filtered by change as the pump state is: two reports of the same touch raise the
// error twice.
TEST_F(ZSEMCanTest, EveryTouchReportRaisesErrorEightySeven)
{
    column().setTouch(true);
    for (int i = 0; i < 2; ++i) {
        column().sendStatusFrames();
        can().PollVacStatus();
    }
    EXPECT_EQ(systemCalls("RaiseSystemError"), std::vector<int>({ 87, 87 }));
    EXPECT_TRUE(can().Touch);
}

TEST_F(ZSEMCanTest, InterlocksRaiseTheirErrorsUntilReleased)
{
    column().setLockStates(3, 1, 3);
    column().sendStatusFrames(); // the first round reports the interlocks
    can().PollLockStatus();
    column().setLockStates(3, 3, 0);
    // Two rounds are sent before polling, so the result doesn't depend on which of them carries
    // the interlock frame.
    column().sendStatusFrames();
    column().sendStatusFrames();
    can().PollLockStatus();
    // Over both polls each error is raised once, and 126 alone is withdrawn.
    EXPECT_EQ(systemCalls("RaiseSystemError"), std::vector<int>({ 126, 127 }));
    EXPECT_EQ(systemCalls("ClearSystemError"), std::vector<int>({ 126 }));
    EXPECT_EQ(can().EHTLock, 0);
}

TEST_F(ZSEMCanTest, NewLensValuesAreMirroredIntoTheControllersRegisters)
{
    struct Case {
        bool tron;
        int address;
        int value;
    } cases[] = { { false, 0xA23, 2032 }, { true, 0xA04, 32512 } };
    // The live settings are shared by the whole process, so they are saved here and put back after
    // the loop.
    const debugsettings::Values saved = debugsettings::Live();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tron ? "Tron" : "OS9");
        debugsettings::Values v = saved;
        v.hard3Tron = c.tron;
        debugsettings::SetLive(v);
        reply(CanFrame(0x18D, 6, { 0xE8, 0x03, 0, 0, 0xF0, 0xFF }));
        // This call reads the frame and thereby triggers the mirroring. The second pass brings the
        // same values again, and they must still reach the other controller's register.
        EXPECT_EQ(can().GetOLFine(), -16);
        // The fine value -16 is written around a midpoint: 2048 - 16 is 2032 in one case, and
        // 32768 - 16 * 16 is 32512 in the other. StigmaX below uses 32768 + 100 in both.
        EXPECT_EQ(sim().analogOutput(c.address), c.value);
        can().SetStigmaX(100);
        EXPECT_EQ(sim().analogOutput(c.tron ? 0xA05 : 0xA1B), 32868);
    }
    debugsettings::SetLive(saved);
    // The coarse value 1000 ends up doubled in one register and unchanged in the other.
    EXPECT_EQ(sim().analogOutput(0xA03), 2000);
    EXPECT_EQ(sim().analogOutput(0xA18), 1000);
}

// Three workers toggle a valve while this thread sends beam shifts. Each frame must arrive whole,
// none may be lost, and the shifts must keep their order.
TEST_F(ZSEMCanTest, ValveCommandsFromWorkerThreadsNeverInterleaveWithTheGuiThreadsFrames)
{
    constexpr int kPerThread = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([this, w] {
            for (int i = 0; i < kPerThread; ++i)
                can().SetValveV3((i + w) % 2 == 0);
        });
    for (int i = 0; i < kPerThread; ++i)
        can().SetBeamShiftXY(static_cast<int16_t>(i), static_cast<int16_t>(-i));
    // The workers use the fixture, so they must have ended before the frames are counted and the
    // test returns.
    for (std::thread& t : workers)
        t.join();
    int valves = 0;
    int shifts = 0;
    for (const TCanObject& f : sent()) {
        if (f.Id == 0x404) {
            ++valves;
            EXPECT_EQ(f.Dlc, 6);
            EXPECT_EQ(f.Data[0], 10);
        } else if (f.Id == 0x50F) {
            // The running count doubles as the expected value, since shift number n was sent as n
            // and -n. A lost, mixed or reordered frame breaks the match.
            EXPECT_EQ(CanI16(f, 0), shifts);
            EXPECT_EQ(CanI16(f, 2), -shifts);
            ++shifts;
        }
    }
    EXPECT_EQ(valves, 3 * kPerThread);
    EXPECT_EQ(shifts, kPerThread);
}
