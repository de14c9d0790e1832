#pragma once
// The SEM column data the beam conditions and the screen manager work on,
// found the way the program finds them: the J-type data of the J-type
// adjustment window, the A-type data of the A-type window, the monitoring
// SEM's data of the SEM adjustment window. Each is nullptr while its window
// or its data do not exist.

#include <cstdint>

#include "foundation/windows/ColumnWindows.h"

class QString;

namespace semcolumns
{
inline constexpr uint8_t kJType = 1;
inline constexpr uint8_t kAType = 3;

[[nodiscard]] bool OptionInstalled(const QString& name);
// The SEM kind the instrument link reports (1 J-type, 3 A-type); 0 without a link.
[[nodiscard]] uint8_t SemType();
} // namespace semcolumns
