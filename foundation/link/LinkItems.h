#pragma once
// Monitor-table groups and items that several areas of the link read.

#include <cstdint>

inline constexpr int32_t kFibGroup = 6;          // the ion column's monitor group
inline constexpr int32_t kFieldSizeXItem = 26;   // its field size, X and Y
inline constexpr int32_t kFieldSizeYItem = 27;
inline constexpr int32_t kIos2RevisionItem = 5; // the ion optics' revision
inline constexpr int32_t kBeamShiftXItem = 12;   // the ion beam shift, X and Y
inline constexpr int32_t kBeamShiftYItem = 13;
