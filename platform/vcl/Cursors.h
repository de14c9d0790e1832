#pragma once
// The screen's cursor table: cursors the program registers under a number at
// its start (the main window loads them) and any window then takes by that
// number. A number nobody registered gives the arrow.

#include <QCursor>

namespace screencursors
{

// The numbers the program's own cursors are registered under.
inline constexpr int kDieReference = 1;
inline constexpr int kTargetCross = 2;
inline constexpr int kPen = 3;
inline constexpr int kHandNwse = 4;
inline constexpr int kUpIl = 5;

void Set(int number, const QCursor& cursor);
[[nodiscard]] QCursor Get(int number);
[[nodiscard]] bool Registered(int number);
// Forgets every registered cursor (a test's fresh start).
void Clear();

} // namespace screencursors
