#pragma once
// What the zoom repeat of both strips reads besides its own timer: the
// middle button held over a scanning image (set and cleared by the
// application's mouse filter, with the Y of the press) and where the cursor
// stands now.

#include <functional>

#include "foundation/windows/ShellTools.h"

// MiddleButtonHeld and MiddleButtonY: the application filter's.
#include "shell/menus/AppMessageFilter.h"

// The cursor's Y now (desktop pixels).
[[nodiscard]] int CursorY();
// Tests place the cursor; an empty function returns to the real cursor.
void SetCursorYProvider(std::function<int()> provider);

class QObject;
class TScreenTools;

// The repeat of both strips' zoom buttons: a press steps once and starts the
// window's Timer_MagCtrl with the direction in its tag, each tick steps again,
// the release ends it.
namespace magrepeat
{
// kRepeatNone, kRepeatIn, kRepeatOut and StepOnce: foundation/windows/ShellTools.h.
// The box shows the screen's index; the image information follows while live.
void ShowIndex(TScreenTools& tools);
void Start(TScreenTools& tools, bool zoomIn);
// Live: the strip's window scans on its screen.
void Stop(TScreenTools& tools, int screen, bool live);
// One tick of the window's timer: while the middle button is held over the
// screen, out when the cursor is below the press point and in otherwise;
// else by the timer's tag, any other tag changing nothing. Then the index
// is shown.
void Tick(TScreenTools& tools);
} // namespace magrepeat

// What both strips' magnification list, speed buttons and scan-size menu do
// alike; the screen is the strip's own (0 the side strip, 1 the main strip).
namespace stripzoom
{
// The list's choice goes to the beam the screen shows, unless the
// field-of-view table chooses instead; the image information follows while
// the strip is live.
void TakeListChoice(TScreenTools& tools, int screen, bool fovTable);
// The speed (0..4) of the strip's speed button that sent a click; -1 for any
// other sender.
[[nodiscard]] int SpeedOf(const TScreenTools& tools, const QObject* sender);
// The centred square scan area of the size item that sent a click: 800, 500
// or 250 pixels; any other sender changes nothing.
void SetScanAreaOf(int screen, const QObject* sender, const QObject* item800, const QObject* item500,
    const QObject* item250);
} // namespace stripzoom
