#pragma once
// The applications a strip's selection puts on its screen, and the move lock
// that keeps an application window where the selection placed it. The two
// strips' selection owns both (shell/strips/AppSelect.h, which defines the
// lock's functions); the application windows and the units that ask which
// application a screen shows read them here, below the windows.

#include <cstdint>
#include <optional>

class QRect;
class QWidget;

namespace appsel
{

// Application indexes: 0 start-up, 1 linkage (wafer map), 2 process view,
// 3 large view, 4 maintenance, 5 service, 6 measure.
inline constexpr uint8_t kStartup = 0;
inline constexpr uint8_t kLinkage = 1;
inline constexpr uint8_t kProcessView = 2;
inline constexpr uint8_t kImage = 3;
inline constexpr uint8_t kMainte = 4;
inline constexpr uint8_t kService = 5;
inline constexpr uint8_t kMeasure = 6;

// The move lock of an application window: the lock is released, the window
// moved (when a left edge is given), and locked again; while locked, every
// move or resize is put back to the stored geometry.
void PlaceAndLock(QWidget* window, std::optional<int> left);
// The same for a window that keeps the two flags itself (the main window and
// the side panel, whose position-change handlers read them): the window takes
// the geometry, then a set flag puts back every move (moveLocked) or resize
// (sizeLocked).
void PlaceAndLock(QWidget* window, const QRect& geometry, bool& moveLocked, bool& sizeLocked);
void ReleaseMoveLock(QWidget* window);
[[nodiscard]] bool IsMoveLocked(const QWidget* window);
// On one monitor too narrow for both strips, an application window other
// than the large views is kept to one strip's room (the width of a picture
// window, the monitor's height) so that it never covers the other strip's
// picture: what does not fit is reached through a scroll area
// (platform/vcl/RoomFit.h). Elsewhere nothing changes. A locked window stays
// locked, at its new size.
void FitToStripRoom(QWidget* window);

// The position-change flags a window that keeps the two lock flags itself
// adds when it is asked to move or resize: no move while moveLocked, no
// resize while sizeLocked.
inline constexpr unsigned kSwpNoSize = 1;
inline constexpr unsigned kSwpNoMove = 2;
inline void AddPositionLockFlags(unsigned& flags, bool moveLocked, bool sizeLocked)
{
    if (moveLocked)
        flags |= kSwpNoMove;
    if (sizeLocked)
        flags |= kSwpNoSize;
}

} // namespace appsel
