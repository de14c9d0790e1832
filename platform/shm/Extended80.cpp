/*
 * Splits a double with frexp and rebuilds it with ldexp, storing bytes by shifts so that the
 * host's byte order plays no part. Both directions pass through a 64-bit significand and a 16-bit
 * word of exponent and sign. The pointer forms need ten accessible bytes.
 */
#include "platform/shm/Extended80.h"

#include <cmath>
#include <limits>

namespace kyrshm {

namespace {
constexpr int kBias = 16383;
constexpr uint16_t kMaxExponent = 0x7FFF;
constexpr uint64_t kIntegerBit = 0x8000000000000000ULL;
}  // namespace

void EncodeExtended(double value, uint8_t* out10)
{
    uint64_t significand = 0;
    uint16_t exponent = 0;
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        exponent = kMaxExponent;
        significand = kIntegerBit | (kIntegerBit >> 1);  // quiet NaN
    } else if (std::isinf(value)) {
        exponent = kMaxExponent;
        significand = kIntegerBit;
    } else if (value != 0.0) {
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e);  // m in [0.5, 1)
        // m holds at most 53 significant bits, so scaling by 2^64 is exact.
        significand = static_cast<uint64_t>(std::ldexp(m, 64));
        // The stored significand counts from 1, not 0.5, hence e - 1: 1.0 gives m = 0.5, e = 1,
        // significand 2^63 and exponent 16383.
        exponent = static_cast<uint16_t>(e - 1 + kBias);
    }
    for (int i = 0; i < 8; ++i)
        out10[i] = static_cast<uint8_t>(significand >> (8 * i));
    // The sign comes from signbit, so -0.0 keeps it: top is 0x8000 over a zero significand.
    const uint16_t top = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
    out10[8] = static_cast<uint8_t>(top & 0xFF);
    out10[9] = static_cast<uint8_t>(top >> 8);
}

Extended80 EncodeExtended(double value)
{
    Extended80 bytes{};
    EncodeExtended(value, bytes.data());
    return bytes;
}

double DecodeExtended(const uint8_t* in10)
{
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i)
        significand |= static_cast<uint64_t>(in10[i]) << (8 * i);
    const uint16_t top = static_cast<uint16_t>(in10[8] | (in10[9] << 8));
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & kMaxExponent;
    double result;
    if (exponent == kMaxExponent) {
        // The shift drops the integer bit, so the fraction alone tells infinity from NaN.
        result = (significand << 1) == 0 ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
    } else if (significand == 0) {
        result = 0.0;
    } else {
        // Converting the 64-bit integer rounds to nearest even once; the
        // scaling that follows is exact unless the result leaves the double range.
        const int e = (exponent == 0 ? 1 : exponent) - kBias - 63;
        // The significand is taken as an integer, hence the extra 63 in e: 1.0 is 2^63 scaled by
        // 2^-63.
        result = std::ldexp(static_cast<double>(significand), e);
    }
    return negative ? -result : result;
}

}  // namespace kyrshm
