#pragma once
// The equipment codes of the linkage window's data sources that change how
// it drives the stage or shows its data.

namespace linkequip
{
constexpr int kCadNavigation = 97;
constexpr int kOmFile = 98;
constexpr int kMicroscope = 99;
// No data: "None Information".
constexpr int kNone = 100;
// A stored defect height below this (mm) counts as none.
constexpr double kNoHeight = 0.001;
} // namespace linkequip
