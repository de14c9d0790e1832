#pragma once
// Tolerant conversion of typed text: "12.5mm" reads as 12.5, "42 pcs" as 42.

#include <cstdint>

#include <QString>

// What LenientStrToInt gives when nothing usable was typed.
constexpr int32_t kNoInteger = 2147483647;

// Keeps, from the first 32 characters, digits and '.', and a sign only before
// anything else was kept (a later sign is skipped); stops at any other
// character. Nothing kept gives 0. Kept text that is no number ("1.2.3", "-")
// also gives 0 and sets *ok to false.
[[nodiscard]] double LenientStrToFloat(const QString& text, bool* ok = nullptr);

// Keeps digits, hexadecimal letters and '$', and '-' only before anything else
// was kept; stops at any other character, '+' included. Nothing kept, or a lone
// '-', gives kNoInteger; kept text that is no number ("1A" without '$') also
// gives kNoInteger and sets *ok to false.
[[nodiscard]] int32_t LenientStrToInt(const QString& text, bool* ok = nullptr);
