#pragma once
// The 80-bit extended-precision float of the shared blocks (x87 layout,
// little-endian: 64-bit significand with an explicit integer bit, then a
// 15-bit exponent biased by 16383 and the sign bit), converted to and from
// double by bit arithmetic, so the format does not depend on what the
// compiler's long double happens to be.

#include <array>
#include <cstdint>

namespace kyrshm {

using Extended80 = std::array<uint8_t, 10>;

// Every finite double is exact in the wider format; infinities and NaN keep their kind.
void EncodeExtended(double value, uint8_t* out10);
[[nodiscard]] Extended80 EncodeExtended(double value);
// Rounds the 64-bit significand to nearest (ties to even); values beyond the
// double range become infinities, tiny ones denormal doubles or zero.
[[nodiscard]] double DecodeExtended(const uint8_t* in10);

}  // namespace kyrshm
