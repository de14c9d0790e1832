#pragma once
// Pixel drawing of the defect map on a 32-bit image, with the platform's
// rectangle rules (right and bottom exclusive) and clipping to the image, so
// that tens of thousands of dies and defects cost memory writes rather than
// painter calls.

#include <QImage>
#include <QRgb>

#include "linkage/map/WaferData.h"
#include "platform/vcl/Graphics.h"

namespace map_raster
{

[[nodiscard]] inline QRgb ToRgb(TColor color)
{
    const TColor c = ColorToRGB(color);
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Fills [left, right) x [top, bottom), clipped to the image.
void FillRect(QImage& image, int left, int top, int right, int bottom, QRgb color);
// The platform's 3-D frame: `width` rings, each a top-left line in one
// colour and a bottom-right line in the other, the rectangle shrinking by one
// pixel per ring.
void Frame3D(QImage& image, TRect rect, QRgb topLeft, QRgb bottomRight, int width);

} // namespace map_raster
