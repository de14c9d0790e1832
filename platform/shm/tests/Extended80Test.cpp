/*
 * These tests check that doubles pass through the 80-bit x87 format and back unchanged, and that
 * the bytes match the x87 layout. Most cases go through EncodeExtended and DecodeExtended
 * together; those for rounding and range build the ten bytes by hand, since no double could
 * produce them.
 */
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/shm/Extended80.h"

using kyrshm::DecodeExtended;
using kyrshm::EncodeExtended;
using kyrshm::Extended80;

TEST(Extended80, OrdinaryValuesSurviveTheRoundTripExactly)
{
    const double values[] = {1.0,     -1.0,    0.1,      12.3456,  -273.15,      1e-300,  -1e300,
                             DBL_MAX, DBL_MIN, -DBL_MIN, 3.14159265358979, 65535.0, 1.0 / 3.0, 4.35};
    // A double's 53-bit significand and 11-bit exponent fit whole into the 64 and 15 bits here, so
    // the comparison is exact.
    for (double v : values) {
        const Extended80 bytes = EncodeExtended(v);
        EXPECT_EQ(DecodeExtended(bytes.data()), v) << v;
    }
}

TEST(Extended80, KnownValuesHaveTheX87ByteLayout)
{
    struct Case {
        double value;
        Extended80 bytes;
    };
    // Bytes 0 to 7 hold the significand, lowest first, with its leading 1 stored; bytes 8 and 9
    // hold sign and exponent, biased by 16383. 3.0 is 1.5 x 2^1: top byte 0xC0, exponent 0x4000.
    const Case cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.5, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
        {3.0, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeExtended(c.value), c.bytes) << c.value;
        EXPECT_EQ(DecodeExtended(c.bytes.data()), c.value) << c.value;
    }
}

TEST(Extended80, ZeroKeepsItsSign)
{
    const double negativeZero = DecodeExtended(EncodeExtended(-0.0).data());
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_FALSE(std::signbit(DecodeExtended(EncodeExtended(0.0).data())));
}

TEST(Extended80, AWiderSignificandRoundsToTheNearestDouble)
{
    // 1 + 2^-63 is beyond double precision and rounds down to 1; 1 + 2^-52 + 2^-53
    // is a tie that goes to the even neighbour 1 + 2^-51.
    Extended80 justAboveOne{1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(DecodeExtended(justAboveOne.data()), 1.0);
    // Bit 11 weighs 2^-52 and bit 10 weighs 2^-53.
    const uint64_t tie = 0x8000000000000000ULL | (1ULL << 11) | (1ULL << 10);
    Extended80 bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(tie >> (8 * i));
    bytes[8] = 0xFF;
    bytes[9] = 0x3F;
    EXPECT_EQ(DecodeExtended(bytes.data()), 1.0 + std::ldexp(1.0, -51));
}

TEST(Extended80, ValuesBeyondTheDoubleRangeBecomeInfinityOrZero)
{
    const Extended80 huge{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F - 1};  // 2^16383 - ish
    EXPECT_TRUE(std::isinf(DecodeExtended(huge.data())));
    // The smallest double above zero is 2^-1074, so this becomes zero.
    const Extended80 tiny{0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};  // 2^-16382
    EXPECT_EQ(DecodeExtended(tiny.data()), 0.0);
    const Extended80 nan{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F};
    EXPECT_TRUE(std::isnan(DecodeExtended(nan.data())));
    EXPECT_TRUE(std::isnan(DecodeExtended(EncodeExtended(std::nan("")).data())));
}
