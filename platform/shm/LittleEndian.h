#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Block items are little-endian whatever the host; on a little-endian host
// each conversion is one plain copy.
namespace kyrshm
{

template <int N> void PutLE(uint8_t* out, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, N);
    } else {
        for (int i = 0; i < N; ++i)
            out[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

template <int N> uint64_t GetLE(const uint8_t* in)
{
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, in, N);
    } else {
        for (int i = 0; i < N; ++i)
            v |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return v;
}

} // namespace kyrshm
