#pragma once
// What the zoom repeat of both strips reads besides its own timer: the
// middle button held over a scanning image (set and cleared by the
// application's mouse filter, with the Y of the press) and where the cursor
// stands now.

#include <functional>

// MiddleButtonHeld and MiddleButtonY: the application filter's.
#include "shell/keys/AppMessageFilter.h"

// The cursor's Y now (desktop pixels).
[[nodiscard]] int CursorY();
// Tests place the cursor; an empty function returns to the real cursor.
void SetCursorYProvider(std::function<int()> provider);
