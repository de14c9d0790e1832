/*
 * Packs numbers into a frame and unpacks them again. The wider helpers are built from the
 * single-byte ones, which alone check the offset: a number that runs over the end is cut when
 * written, and its absent bytes read as 0. The length field plays no part in these checks and is
 * not updated by a write.
 */
#pragma once
// Building and reading the data bytes of a CAN frame: little-endian numbers
// at byte offsets, never outside the eight data bytes.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/can/CanTypes.h"

// A frame of the given identifier and length with the bytes listed (the rest 0).
[[nodiscard]] inline TCanObject CanFrame(uint16_t id, uint8_t dlc, std::initializer_list<uint8_t> bytes = {})
{
    // The length is stored as given, not counted from the list; bytes after the eighth are
    // ignored.
    TCanObject obj;
    obj.Id = id;
    obj.Dlc = dlc;
    int i = 0;
    for (const uint8_t b : bytes) {
        if (i >= kCanMaxData)
            break;
        obj.Data[i++] = b;
    }
    return obj;
}

inline void CanPutU8(TCanObject& obj, int at, uint32_t v)
{
    if (at >= 0 && at < kCanMaxData)
        obj.Data[at] = static_cast<uint8_t>(v & 0xFF);
}
inline void CanPut16(TCanObject& obj, int at, int32_t v)
{
    // 1000 is 0x03E8 and is stored as E8 03. At offset 7 the low byte alone is kept.
    CanPutU8(obj, at, static_cast<uint32_t>(v));
    CanPutU8(obj, at + 1, static_cast<uint32_t>(v) >> 8);
}
inline void CanPut32(TCanObject& obj, int at, int32_t v)
{
    CanPut16(obj, at, v);
    CanPut16(obj, at + 2, static_cast<int32_t>(static_cast<uint32_t>(v) >> 16));
}
inline void CanPutFloat(TCanObject& obj, int at, float v)
{
    uint32_t bits = 0;
    // Copies the bit pattern, not the rounded number: 1.0f is 0x3F800000 and is stored as 00 00 80
    // 3F.
    std::memcpy(&bits, &v, sizeof(bits));
    CanPut32(obj, at, static_cast<int32_t>(bits));
}

[[nodiscard]] inline uint8_t CanU8(const TCanObject& obj, int at)
{
    return at >= 0 && at < kCanMaxData ? obj.Data[at] : 0;
}
[[nodiscard]] inline uint16_t CanU16(const TCanObject& obj, int at)
{
    return static_cast<uint16_t>(CanU8(obj, at) | (CanU8(obj, at + 1) << 8));
}
[[nodiscard]] inline int16_t CanI16(const TCanObject& obj, int at)
{
    // Reads the 16 bits as signed: FE FF is 65534 unsigned and -2 here.
    return static_cast<int16_t>(CanU16(obj, at));
}
[[nodiscard]] inline int32_t CanI32(const TCanObject& obj, int at)
{
    // The upper half is widened to unsigned 32 bits first, so the shift cannot run into an int's
    // sign bit.
    return static_cast<int32_t>(uint32_t(CanU16(obj, at)) | (uint32_t(CanU16(obj, at + 2)) << 16));
}
[[nodiscard]] inline float CanFloat(const TCanObject& obj, int at)
{
    const uint32_t bits = static_cast<uint32_t>(CanI32(obj, at));
    float v = 0;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}
