#pragma once
// The view tables: the field-of-view factor of each magnification step, the
// field-of-view texts of the magnification boxes and the reverse lookups.
// Set A has 24 steps, set B 48; set B is in use while the main window's
// ModelTableB is set (every routine asks at each call). List modes 0..3
// choose the scale of the texts.

#include <cstdint>

#include <QStringList>

// Set B is in use (the main window's ModelTableB; set A without a main window).
[[nodiscard]] bool UseMagTableB();

[[nodiscard]] double GetFovFactorA(uint8_t kind, int index);
[[nodiscard]] double GetFovFactorB(uint8_t kind, int index);
[[nodiscard]] double GetFovFactor(uint8_t kind, int index);

// The index whose factor equals the given one; 10 when none does.
[[nodiscard]] int GetMagIndexOfFactorA(uint8_t kind, double factor);
[[nodiscard]] int GetMagIndexOfFactorB(uint8_t kind, double factor);
[[nodiscard]] int GetMagIndexOfFactor(uint8_t kind, double factor);

// The first index whose text of the list mode is within 10 % of the width
// (micrometres) or not above it; 10 when none is. Set B has two texts more
// than factors: an index past the factors gives the last factor's index.
[[nodiscard]] int GetMagIndexFromFovA(int mode, double width);
[[nodiscard]] int GetMagIndexFromFovB(int mode, double width);
[[nodiscard]] int GetMagIndexFromFov(int mode, double width);

// Append the texts of a list mode; a mode outside 0..3 appends nothing.
void MakeMagListA(QStringList& list, int mode);
void MakeMagListB(QStringList& list, int mode);
void MakeMagList(QStringList& list, int mode);
void ReloadMagList(QStringList& list, int mode);

[[nodiscard]] QStringList MakeMouseActionItems();
[[nodiscard]] QStringList MakeDirectionItems();
[[nodiscard]] QStringList MakeOrientationItems();
