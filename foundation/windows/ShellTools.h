#pragma once
// Jobs of the shell's tool units that units below the shell ask for: the
// scan area dragged on an image window, a step of a strip's zoom repeat, the
// beam preparation of a scan start, the strips' adjust popup on other
// windows' widgets, the magnification selection window, the login dialog as
// a password check and the holder selection of the multi-stage limit. The
// shell owns them; each is defined by its own unit (shell/strips/scan/,
// shell/strips/scan/, shell/menus/, shell/toolwin/, shell/login/,
// shell/toolwin/SelectHolderTypeII.cpp). A window that does not exist yet makes its
// job do nothing (or answer nothing).

#include <cstdint>
#include <functional>
#include <optional>

class QMenu;
class QWidget;
class TScreenTools;

namespace reducescan
{
// A "Scan Area" drag on an image window (offsets from the image centre, Y
// upward): on the first of several monitors the window stands beside the
// side panel, whose screen takes the area; otherwise the main window's does.
void TakeDraggedArea(const QWidget* view, int StartDX, int StartDY, int EndDX, int EndDY);
} // namespace reducescan

namespace magrepeat
{
inline constexpr int kRepeatNone = 0;
inline constexpr int kRepeatIn = 1;
inline constexpr int kRepeatOut = 2;
// One zoom step of the strip, as one tick of its repeat timer in the
// direction given (kRepeatIn or kRepeatOut); the box and the image
// information follow.
void StepOnce(TScreenTools& tools, int direction);
} // namespace magrepeat

namespace screenscan
{
// The beam preparation of a start on a screen: the SEM's blanking lifted
// for the electron beam, else the argon or the ion optics selected.
void UnblankForStart(int screen, uint8_t kind);
} // namespace screenscan

namespace optadj
{
// The menu opens on a right click over the widget, after the strip's popup
// handler ran with the widget as source.
void AttachPopup(QWidget* widget, QMenu* menu, std::function<void(QWidget*)> before);
} // namespace optadj

// The magnification selection window: shown for screen 1 (true) or screen 0
// (false); while it is visible, the scan controls' first and last
// magnification index it offers.
void ShowMagSelection(bool mainScreen);
void ShowMagSelectionFirstIndex(int index);
void ShowMagSelectionLastIndex(int index);

// The login dialog as a password check: the level of the user it accepted,
// nothing when it was cancelled.
[[nodiscard]] std::optional<uint8_t> AskLoginPassword();

// The holder selection of the multi-stage limit: true when a holder was
// chosen with OK, false when cancelled, nothing without the window.
[[nodiscard]] std::optional<bool> AskMultiStageHolder();
