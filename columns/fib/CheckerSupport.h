#pragma once
// What the aperture position check and the focus and stigma checker share:
// the grid offsets, the scan frame of the active screen in DAC units, the
// refusals of a start, the spot that burns one grid cell, and the picking
// mode of the image windows while a pick is awaited.

#include <cstdint>
#include <functional>

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include "screens/KYRDispInfo.h"

class QObject;
class QWidget;
class TAxScanForm;
class TComboBox;
class TTimer;
class TScreenTools;

namespace fibcheckers
{

// The dialogs' parts: a fixed list with an item selected (-1 none), a
// timer that starts stopped, the spot times offered, and Enter in a list,
// which moves on to the next control while the window is the active one.
[[nodiscard]] TComboBox* List(QWidget* parent, const char* name, QRect r, const QStringList& items, int selected);
[[nodiscard]] TTimer* StoppedTimer(QObject* parent, int ms);
[[nodiscard]] const QStringList& SpotTimeItems();
void EnterMovesOn(QWidget* window, QWidget* from, char& key);
// The number a list shows; the fallback when it shows none.
[[nodiscard]] int ListInt(const TComboBox* list, int fallback);
// The condition index a condition list has selected; the fallback with none.
[[nodiscard]] uint8_t ListCondition(const TComboBox* list, uint8_t fallback);

// Cell i (0..n-1) of a row of n lies i - n div 2 cells from the centre.
[[nodiscard]] constexpr int Offset(int i, int n)
{
    return i - n / 2;
}

// The active scan control's picture in the 1000-pixel DAC frame: its size,
// the DAC units per pixel and the DAC position of its first pixel.
struct ScanFrame {
    int W = 0;
    int H = 0;
    int Sx = 4;
    int Sy = 4;
    int MarginX = 0;
    int MarginY = 0;
};
// False without an active scan control or with one of no size.
[[nodiscard]] bool ActiveFrame(ScanFrame& frame);
// The DAC centre of cell k of an n x n grid over the picture.
[[nodiscard]] QPoint GridSpot(const ScanFrame& f, int k, int n);

// The window of the active screen: the main window (1) or the side panel
// (0), as a window and as the tools it carries.
[[nodiscard]] QWidget* ActiveScreenWindow();
[[nodiscard]] TScreenTools* ActiveScreenTools();

// A start is refused when the active window has no scan control (silently)
// or while the ion beam is in its wide view (after the warning). True when
// the start may go on.
[[nodiscard]] bool MayStart();
// The warning of the wide view when the ion beam is in it; true when shown.
bool WarnWideView();

// Burns a spot at a DAC position on the active screen for the time (ms):
// the ion control prepares the active window's beam; with a virtual frame
// grabber nothing more; otherwise the screen's window is disabled while the
// spot is set, and without a scan control on the active screen the operator
// is told to select another application.
void SpotAtDac(const std::function<QPoint(const ScanFrame&)>& place, int32_t spotTimeMs);

// The state of the image windows a checker changes while it waits for a pick.
struct PickMode {
    uint8_t SavedMouseAction = 7;
    QCursor SavedFactoryCursor;
    QCursor SavedMeasureCursor;
    bool SavedGridShown = false;
    TGridSizeType SavedGridSize = TGridSizeType::G10Pixel;
};
// Remembers and sets the image-area cursors of the processing view and the
// measurement window, the active window's mouse action (7) and its drag line
// (one point, up arrow), and disables the mouse-action controls and the spot
// select of the active screen's window.
void BeginPick(PickMode& mode);
// Restores the mouse action (a saved 7 gives 0) and the cursors. False
// while the processing view or the measurement window edits its areas: the
// caller then leaves the controls as they are. Otherwise the mouse-action
// controls are enabled again and the result is true.
[[nodiscard]] bool EndPick(PickMode& mode);

} // namespace fibcheckers
