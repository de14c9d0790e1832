#pragma once
// The reduced-area scan as the image windows hand it on.

class QWidget;

namespace reducescan
{
// A "Scan Area" drag on an image window (offsets from the image centre, Y
// upward): on the first of several monitors the window stands beside the
// side panel, whose screen takes the area; otherwise the main window's does.
void TakeDraggedArea(const QWidget* view, int StartDX, int StartDY, int EndDX, int EndDY);
} // namespace reducescan
