#pragma once
// Monitor-table groups and items that several areas of the link read.

#include <cstdint>

inline constexpr int32_t kFibGroup = 6;          // the ion column's monitor group
inline constexpr int32_t kFieldSizeXItem = 26;   // its field size, X and Y
inline constexpr int32_t kFieldSizeYItem = 27;
