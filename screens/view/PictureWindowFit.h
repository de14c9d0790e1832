#pragma once
// A picture window (either screen's large view) shown smaller than its
// design, on a screen too narrow for two of them side by side: the whole
// window scaled, so that it shows its whole picture rather than its middle.

class QWidget;

namespace picturefit
{

// The design width of a picture window.
inline constexpr int kDesignWidth = 1024;

// Lays the window out `width` pixels wide and as much less high as its design
// is square: every control in it goes to its design geometry scaled, and each
// picture layer (the scan control and the overlays that cover it whole) is
// told the picture's size at the design, so that every mouse position on it
// is mapped to the picture's pixels and everything drawn at a picture
// position lands where that pixel is shown (platform/vcl/PictureScale.h).
// At the design width every control is back at its design geometry and each
// layer shows its picture pixel for pixel.
void ScaleTo(QWidget* window, int width);

} // namespace picturefit
