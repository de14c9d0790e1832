/*
 * Builds history file bytes in memory: a test starts with a four-byte record count from put32 and
 * appends whole records. The put helpers append the most significant byte first whatever the
 * host's own order, and the record builders are made of them. Start and sample records are both 18
 * bytes, so an offset follows from the record number.
 */
#pragma once
// Builders of the ion-gun controller's binary history files, big-endian as
// the controller writes them.

#include <cstdint>
#include <cstring>

#include <QByteArray>

namespace iongunlogfixture
{

inline void put32(QByteArray& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.append(static_cast<char>((v >> s) & 0xFF));
}
inline void put16(QByteArray& b, uint16_t v)
{
    b.append(static_cast<char>(v >> 8));
    b.append(static_cast<char>(v & 0xFF));
}
inline void putDouble(QByteArray& b, double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int s = 56; s >= 0; s -= 8)
        b.append(static_cast<char>((bits >> s) & 0xFF));
}
inline QByteArray eventRecord(const char* code, uint32_t date, uint32_t time, double pa)
{
    QByteArray r(8, '\0');
    // The code fills the front of an eight-byte field and the rest stays zero, so it must be at
    // most eight characters.
    std::memcpy(r.data(), code, std::strlen(code));
    put32(r, date);
    put32(r, time);
    putDouble(r, 0.0);
    putDouble(r, pa);
    r.append(QByteArray(32, '\0'));
    return r;
}
inline QByteArray startRecord(uint32_t date, uint32_t time, double value)
{
    QByteArray r("S ");
    put32(r, date);
    put32(r, time);
    putDouble(r, value);
    return r;
}
inline QByteArray sampleRecord(uint16_t acc, uint16_t others)
{
    QByteArray r("C ");
    put32(r, 0);
    put16(r, acc);
    for (int i = 0; i < 5; ++i)
        put16(r, others);
    return r;
}
constexpr uint32_t packed(int a, int b, int c) { return uint32_t(a) * 65536 + uint32_t(b) * 256 + uint32_t(c); }

} // namespace iongunlogfixture
