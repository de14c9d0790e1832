// Column register access and the channel code conversions.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"

namespace {

// Bipolar rows scale by 2^bits, round ties to even and cap at 2^bits - 1. The two tie rows are
// exact in binary: 1.5 steps of 5/4096 gives code 2, whereas a scale of 4095 would give 1.4996 and
// so 1. The unipolar 0.5 reads 2048 under either scale, since 2047.5 also goes to the even
// neighbour.
TEST(ChannelCodes, ValueToCodeCoversBipolarAndUnipolarRangesWithHalvesToEven)
{
    struct Case {
        int bits;
        double value, min, max;
        int code;
    };
    const Case cases[] = {
        {12, 0.0, -2.5, 2.5, 2048},
        {12, 3.0, -2.5, 2.5, 4095},
        {12, -3.0, -2.5, 2.5, 0},
        {12, -2.5, -2.5, 2.5, 0},
        {12, 2.5, -2.5, 2.5, 4095},   // 4096 capped
        {12, 0.25, -0.25, 0.25, 4095},
        {12, -2.5 + 1.5 * 5.0 / 4096.0, -2.5, 2.5, 2},  // 1.5 rounds to 2
        {12, -2.5 + 2.5 * 5.0 / 4096.0, -2.5, 2.5, 2},  // 2.5 rounds to 2
        {12, 0.5, 0.0, 1.0, 2048},
        {12, 1.0, 0.0, 1.0, 4095},
        {12, -0.5, 0.0, 1.0, 0},
        {8, 1.0e9, -1.0, 1.0, 255},
        {8, 1.0, 0.0, 1.0, 255},
        {16, 10.0, -10.0, 10.0, 65535},
        {14, 0.0, -10.0, 10.0, 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueToCode(c.bits, c.value, c.min, c.max), c.code)
            << c.bits << " bits, " << c.value << " over " << c.min << ".." << c.max;
}

// Three inputs have no usable quotient: equal bounds, reversed bounds and NaN. They must be caught
// before the conversion to int, because converting NaN or infinity to int is undefined in C++.
TEST(ChannelCodes, ValueToCodeOfAnEmptyRangeOrNoValueIsTheBottomCode)
{
    EXPECT_EQ(ValueToCode(12, 1.0, 0.0, 0.0), 0);
    EXPECT_EQ(ValueToCode(12, 1.0, 2.0, -2.0), 0);
    EXPECT_EQ(ValueToCode(12, std::nan(""), -1.0, 1.0), 0);
}

// The two kinds of range use different divisors. A bipolar code is code * span / 4096 + min, so
// 2048 is exactly 0.0, while a unipolar code is divided by 4095. Codes at or above full scale give
// the upper bound itself, as 5000 shows.
TEST(ChannelCodes, CodeToValueGivesTheExactUpperBoundAtFullScale)
{
    struct Case {
        int code, bits;
        double min, max, value;
    };
    const Case cases[] = {
        {4095, 12, 0.0, 1.0, 1.0},      {4095, 12, -2.5, 2.5, 2.5},  {0, 12, 0.0, 1.0, 0.0},
        {0, 12, -2.5, 2.5, -2.5},       {2048, 12, -2.5, 2.5, 0.0},  {4094, 12, -2.5, 2.5, 4094 * 5.0 / 4096 - 2.5},
        {5000, 12, -2.5, 2.5, 2.5},     {2048, 12, 0.0, 1.0, 2048.0 / 4095.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CodeToValue(c.code, c.bits, c.min, c.max), c.value) << c.code << " on " << c.bits;
    // 4094 * 5 / 4096 - 2.5 = 2.49756. The next code would come to 2.49878 on the same line, but
    // full scale is lifted to 2.5.
    EXPECT_NEAR(CodeToValue(4094, 12, -2.5, 2.5), 2.49756, 1e-5);
}

// The index grows as the field narrows and ends at 23, which a width of 0 also gets. The midpoint
// of 1500/800 and 1200/800 is 1.6875: exactly there the wider step 1 is chosen, and 1e-9 below it
// step 2.
TEST(ChannelCodes, FovToMagIndexGivesTheWiderStepOnAMidpoint)
{
    const std::pair<double, int> cases[] = {
        {5.0, 0},  {2.4375, 0}, {2.43, 1},   {0.15, 8},   {0.0005, 23}, {0.0, 23},
        {(1500.0 + 1200.0) / 1600.0, 1},     {(1500.0 + 1200.0) / 1600.0 - 1e-9, 2},
        {(0.6 + 0.4) / 1600.0, 22},          {(0.6 + 0.4) / 1600.0 - 1e-12, 23},
    };
    for (auto [width, index] : cases)
        EXPECT_EQ(FovToMagIndex(width), index) << width;
}

// The first three calls pass the upper bound first. std::clamp is undefined for reversed bounds,
// so it cannot simply replace this function.
TEST(ChannelCodes, ClampValueTakesTheBoundsInEitherOrder)
{
    EXPECT_EQ(TKyrCom::ClampValue(5.0, 0.0, -15.0), 0.0);
    EXPECT_EQ(TKyrCom::ClampValue(-20.0, 0.0, -15.0), -15.0);
    EXPECT_EQ(TKyrCom::ClampValue(-7.0, 0.0, -15.0), -7.0);
    EXPECT_EQ(TKyrCom::ClampValue(7.0, -1.0, 1.0), 1.0);
}

// The comparison is strict: a deadline equal to the current time has not passed. 2.5 s still holds
// after 2500 ms and is over at 2501 ms. This works only when a wait moves the clock by exactly the
// milliseconds asked for.
TEST(ChannelCodes, ADeadlineOfNoSecondsPassesOnceTheClockMoves)
{
    const QDateTime now = DeadlineAfter(0.0);
    EXPECT_FALSE(DeadlinePassed(now));
    WaitWithMessages(1);
    EXPECT_TRUE(DeadlinePassed(now));
    const QDateTime later = DeadlineAfter(2.5);
    WaitWithMessages(2500);
    EXPECT_FALSE(DeadlinePassed(later));
    WaitWithMessages(1);
    EXPECT_TRUE(DeadlinePassed(later));
}

TEST(ChannelCodes, SwapBytesReversesInPlaceAndTwiceRestores)
{
    unsigned char four[4] = {1, 2, 3, 4};
    SwapBytes4(four);
    EXPECT_EQ(std::memcmp(four, "\x04\x03\x02\x01", 4), 0);
    SwapBytes4(four);
    EXPECT_EQ(std::memcmp(four, "\x01\x02\x03\x04", 4), 0);
    // A byte swap turns 0x1234 into 0x3412 on hosts of either byte order, so the number can be
    // compared directly.
    uint16_t two = 0x1234;
    SwapBytes2(&two);
    EXPECT_EQ(two, 0x3412);
    unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes8(eight);
    EXPECT_EQ(std::memcmp(eight, "\x08\x07\x06\x05\x04\x03\x02\x01", 8), 0);
}

using KyrComRegisters = KyrComTest;

// Comparing the whole record with a one-entry list also catches an extra call. Addresses are
// recorded in decimal, for example 0x601 as 1537. In the WritePortBits row the value 0x801 has a
// bit outside the mask 0x800 and still reaches the server unchanged.
TEST_F(KyrComRegisters, EachGenericOperationIsOneCallOfItsSlot)
{
    struct Case {
        const char* name;
        std::function<void(TKyrCom&)> call;
        QString expected;
    };
    const Case cases[] = {
        {"ReadInputReg", [](TKyrCom& c) { (void)c.ReadInputReg(0x601); }, "ISockHard3.7(1537)"},
        {"WriteReg", [](TKyrCom& c) { c.WriteReg(0x70B, 4095); }, "ISockHard3.8(1803,4095)"},
        {"ReadOutputReg", [](TKyrCom& c) { (void)c.ReadOutputReg(0x70B); }, "ISockHard3.9(1803)"},
        {"SetPortBits", [](TKyrCom& c) { c.SetPortBits(0x302, 0x1); }, "ISockHard3.13(770,1)"},
        {"ClearPortBits", [](TKyrCom& c) { c.ClearPortBits(0x302, 0x1); }, "ISockHard3.14(770,1)"},
        {"WritePortBits", [](TKyrCom& c) { c.WritePortBits(0x304, 0x800, 0x801); }, "ISockHard3.15(772,2048,2049)"},
        {"ReadPortBits", [](TKyrCom& c) { (void)c.ReadPortBits(0x304); }, "ISockHard3.16(772)"},
        {"TestPortBits", [](TKyrCom& c) { (void)c.TestPortBits(0x304, 0x801); }, "ISockHard3.17(772,2049)"},
    };
    for (const Case& k : cases) {
        sim().clearCalls();
        k.call(com());
        EXPECT_EQ(record(), QStringList{k.expected}) << k.name;
    }
}

TEST_F(KyrComRegisters, OutputsEchoAndPortsKeepTheirBitsSeparateFromTheAnalogChannels)
{
    com().WriteReg(0x700, 1234);
    EXPECT_EQ(com().ReadOutputReg(0x700), 1234);
    EXPECT_EQ(sim().analogOutput(0x700), 1234);
    EXPECT_EQ(com().ReadPortBits(0x700), 0) << "the bit port at the same number is another register";

    com().SetPortBits(0x700, 0x5);
    com().ClearPortBits(0x700, 0x1);
    // The second argument is the mask and the third the new bits. The port holds 0x4 after the set
    // and clear above; bits 0x0F0 are replaced by 0x030, which leaves 0x34.
    com().WritePortBits(0x700, 0x0F0, 0x030);
    EXPECT_EQ(com().ReadPortBits(0x700), 0x34);
    // One matching bit is enough: 0x34 & 0x5 is 0x4, so the test is true although bit 0x1 is
    // clear. 0x34 & 0x9 is 0.
    EXPECT_TRUE(com().TestPortBits(0x700, 0x1 | 0x4));
    EXPECT_FALSE(com().TestPortBits(0x700, 0x1 | 0x8));

    sim().setAnalogInput(0x70B, 3000);
    EXPECT_EQ(com().ReadInputReg(0x70B), 3000);
}

}  // namespace
