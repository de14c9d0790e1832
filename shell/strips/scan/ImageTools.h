#pragma once
// The image-condition tools of both screens (photo scan, auto focus, ACB,
// charge neutraliser, moving average) are one implementation on the screens'
// shared tools; what sets the main window's screen 1 apart from the side
// panel's screen 0 is this table.

#include <QStringList>

class TAxScanForm;
class TScreenTools;

namespace imagetools
{

struct Traits {
    int screen;
    // Options with which the auto focus takes the auto-focus windows'
    // records (else the scan-condition dialog's).
    QStringList afWindowOptions;
    // The neutraliser also serves the monitoring SEM's neutralize files
    // (option "MSEM2 Neutralizer").
    bool msem2Neutralizer;
    // A photo on the electron beam unblanks it by the SEM's type (A-type
    // column, J-type, monitoring SEM 2); otherwise only the monitoring SEM's
    // blanking goes off, and only on a SEM that is not J-type.
    bool unblankBySemType;
};

[[nodiscard]] const Traits& TraitsOf(int screen);

// Set when a photo scan starts while the screen's live image runs: the
// live scan's restart stops it once, and that stop must not end the photo.
// Screen 1 keeps it in the main window's PhotoScanKeepOnce.
[[nodiscard]] bool& PhotoScanKeepOnceOf(int screen);

// The photo speed index of a beam kind: 6 the SEM photo speed, 5 the ion's.
[[nodiscard]] int PhotoSpeedOf(int beamKind);

// The magnification list mode of a photo by the scan control's width (250,
// 500, 800, 1000 give 0..3); -1 for any other width, which takes no photo.
[[nodiscard]] int PhotoListModeOfWidth(int width);

// The screen a strip's tools act on: the one their window shows its picture
// on (`ScreenOfStripWindow`, screens/manager/Monitors.h).
[[nodiscard]] int ScreenOfTools(const TScreenTools& tools);
// That screen's scan control; none without an application window.
[[nodiscard]] TAxScanForm* ControlOfTools(const TScreenTools& tools);

} // namespace imagetools
