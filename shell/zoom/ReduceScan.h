#pragma once
// The reduced-area scan of both strips: each strip's button switches it for
// its own screen.

class TScreenTools;
class TSpeedButton;

namespace reducescan
{
// With the start-up finished and a scan control: the screen's reduced scan
// follows the button. Switched on while the image is still, the mouse drags
// the scan area; switched off, the box shows the screen's magnification again.
void Click(TScreenTools& tools, TSpeedButton* button);
// A dragged area (image coordinates, Y upward, any two corners) becomes the
// screen's scan area and the reduced scan comes on.
void SetArea(TScreenTools& tools, TSpeedButton* button, int X1, int Y1, int X2, int Y2);
} // namespace reducescan
