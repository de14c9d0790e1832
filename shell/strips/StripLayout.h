// The layout both operator strips share: the main window for screen 1 and
// the side panel for screen 0 carry the same scan, zoom, speed and
// beam-condition tools and the same Image page, so they are placed by one
// routine and look alike.
#pragma once

#include <QRect>

class QWidget;
class TScreenTools;

namespace striplayout
{
// Width of a strip's panels.
inline constexpr int kStripWidth = 249;

// Puts an existing control into a new parent at the given place, keeping
// whether it was hidden.
void MoveInto(QWidget* control, QWidget* parent, const QRect& bounds);

inline constexpr int kScanControlHeight = 330;

// The beam buttons and the beam-condition groups above, the scan, zoom and
// speed tools below, in the tools' Panel_ScanCotrol made on the window at
// `top`.
void LayOutScanControl(TScreenTools& tools, QWidget* window, int top);

// The Image page: the on/off tools in two rows, the mouse action and the
// scan rotation; the reduced-scan button and the detector group go to the
// places below.
void LayOutImagePage(TScreenTools& tools, QWidget* page);
inline constexpr QRect kReduceScanBounds { 120, 42, 114, 36 };
inline constexpr QRect kDetectorBounds { 4, 300, 236, 52 };

// Gives the panel of a strip's 60-pixel application buttons their caption
// font: the strips' bold Arial at 7 points, in which the one-word captions
// that cannot break ("Maintenance", "Measurement") are drawn whole; in the
// window's 16 pixels they are half again as wide as their buttons.
void UseApplicationButtonFont(QWidget* panel);
} // namespace striplayout
