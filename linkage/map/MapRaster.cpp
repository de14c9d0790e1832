#include "linkage/map/MapRaster.h"

#include <algorithm>
#include <cstdint>

namespace map_raster
{

void FillRect(QImage& image, int left, int top, int right, int bottom, QRgb color)
{
    const int l = std::max(left, 0);
    const int t = std::max(top, 0);
    const int r = std::min(right, image.width());
    const int b = std::min(bottom, image.height());
    if (l >= r || t >= b)
        return;
    // One access to the pixels (a write access may detach the image), then plain rows.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = t; y < b; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(line + l, line + r, color);
    }
}

// Lines as the platform's polyline draws them: the last point of the
// line is not drawn. Top-left: up the left column from the bottom, then along
// the top row; bottom-right: down the right column, then back along the bottom row.
void Frame3D(QImage& image, TRect rect, QRgb topLeft, QRgb bottomRight, int width)
{
    for (int ring = 0; ring < width; ++ring) {
        const int right = rect.Right - 1;
        const int bottom = rect.Bottom - 1;
        if (right < rect.Left || bottom < rect.Top)
            return;
        // Left column (rows Top .. bottom) and top row (columns Left .. right - 1).
        FillRect(image, rect.Left, rect.Top, rect.Left + 1, bottom + 1, topLeft);
        FillRect(image, rect.Left, rect.Top, right, rect.Top + 1, topLeft);
        // Right column (rows Top .. bottom - 1) and bottom row (columns Left .. right).
        FillRect(image, right, rect.Top, right + 1, bottom, bottomRight);
        FillRect(image, rect.Left, bottom, right + 1, bottom + 1, bottomRight);
        ++rect.Left;
        ++rect.Top;
        --rect.Right;
        --rect.Bottom;
    }
}

} // namespace map_raster
