#pragma once
// What a released drag line does on any image window by the mouse action of
// the window's screen, where the windows all do the same.

#include <cstdint>

class QWidget;
class TKYRDragLine;

namespace dragactions
{
// A drag of six pixels or more turns the stage (Stage Rotation) or the scan
// (Scan Rotation) by the line's angle, or becomes the reduced scan area
// (Scan Area); a spot parks the beam at the press point in scan-DAC units,
// whatever the drag. False for the other actions, which the window serves.
bool RunShared(QWidget* window, const TKYRDragLine& line, uint8_t action);
} // namespace dragactions
