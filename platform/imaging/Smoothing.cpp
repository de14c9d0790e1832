#include "platform/imaging/Smoothing.h"

#include <algorithm>
#include <vector>

#include <QImage>

#include "platform/imaging/Convolution.h"

bool SmoothInterior(QImage& picture, const int32_t* kernel, int n)
{
    if (!kernel || n <= 0 || n % 2 == 0 || picture.isNull() || picture.depth() != 8)
        return false;
    const int r = n / 2;
    const int w = picture.width();
    const int h = picture.height();
    // The height limit is the one the callers have always relied on: a
    // picture 2r + 1 high stays as it is. The width only has to leave a column.
    if (w <= 2 * r || h <= 2 * r + 1)
        return false;
    const size_t stride = static_cast<size_t>(w);
    std::vector<uint8_t> src(stride * static_cast<size_t>(h));
    std::vector<uint8_t> dst(src.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(picture.constScanLine(y), w, src.data() + stride * static_cast<size_t>(y));
    Hconvolv(src.data(), dst.data(), w, h, kernel, n);
    QImage out(w - 2 * r, h - 2 * r, picture.format());
    if (out.isNull())
        return false;
    out.setColorTable(picture.colorTable());
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    for (int y = 0; y < out.height(); ++y)
        std::copy_n(dst.data() + stride * static_cast<size_t>(y + r) + r, out.width(), out.scanLine(y));
    picture = std::move(out);
    return true;
}
