#pragma once
// The image overlays the maintenance and service windows lay over their image
// display: the information overlay with a green middle cross mark and a
// dark-green 10-pixel grid (nothing else shown), and the drag line for single
// points with its length shown, centring by the stage.

class QWidget;
class TKYRDispInfo;
class TKYRDragLine;

// Both made on the display, covering it.
[[nodiscard]] TKYRDispInfo* MakeOpticsDispInfo(QWidget* display);
[[nodiscard]] TKYRDragLine* MakeOpticsDragLine(QWidget* display);
