#pragma once
// Which keys are held down at this moment, as the windows' close queries ask
// it (Alt+F4 is refused). The program follows the key presses and releases
// that reach any of its windows; a close request the window system makes
// while Alt is held counts as Alt+F4, since the window system takes that key
// for itself. Tests press and release keys through SetKeyHeld.

#include <Qt>

// Starts following the keys (idempotent; needs the application object).
void FollowKeyState();
[[nodiscard]] bool IsKeyHeld(int key);
void SetKeyHeld(int key, bool held);
// Both Alt and F4 are held down.
[[nodiscard]] bool AltF4Held();
// A close the window system asks for while Alt is held (its Alt+F4).
[[nodiscard]] bool IsAltF4Close(bool spontaneous);
