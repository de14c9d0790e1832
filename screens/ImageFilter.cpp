#include "screens/ImageFilter.h"
#include "platform/imaging/CvImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QImage>
#include <QString>

#include "platform/imaging/Convolution.h"
#include "platform/imaging/ImageLibrary.h"
#include "screens/MilManage.h"

namespace
{

// The bytes of a bitmap as an 8-bit matrix (a copy for pictures that are
// not one byte per pixel).
cv::Mat Bytes(const QImage& img, QImage& keep)
{
    if (img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Indexed8)
        keep = img;
    else
        keep = img.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(keep.height(), keep.width(), CV_8U, const_cast<uchar*>(keep.constBits()),
        static_cast<size_t>(keep.bytesPerLine()));
}

// A w × h bitmap of the source's kind (grey, or indexed with its colours),
// every byte zero: the filters write only the w pixels of a line, and a
// picture file takes the line's padding too, which would otherwise carry
// whatever the memory held before.
QImage Blank(int w, int h, const QImage& source)
{
    QImage out(w, h, source.format() == QImage::Format_Indexed8 ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    std::memset(out.bits(), 0, static_cast<size_t>(out.sizeInBytes()));
    if (out.format() == QImage::Format_Indexed8)
        out.setColorTable(source.colorTable());
    return out;
}

bool Usable(const QImage& source, int n, int w, int h)
{
    return !source.isNull() && n > 0 && w > 0 && h > 0;
}

} // namespace

void BoxMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t*, int n, int w, int h)
{
    if (!Usable(source, n, w, h))
        return;
    QImage keep;
    const cv::Mat src = Bytes(source, keep);
    QImage out = Blank(w, h, keep);
    cv::Mat result = imaging::GreyMatOf(out);
    // Beyond the region the picture's own pixels are read, beyond the picture its border replicated.
    BoxMeans(src, cv::Rect(x0, y0, w, h), n, EdgeFold::Replicate, result);
    dest = out;
}

void ConvolveRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t* kernel, int n, int w, int h)
{
    if (!Usable(source, n, w, h) || !kernel)
        return;
    if (std::all_of(kernel, kernel + n * n, [](int32_t k) { return k == 1; })) {
        BoxMeanRegion(source, x0, y0, dest, kernel, n, w, h);
        return;
    }
    QImage keep;
    const cv::Mat src = Bytes(source, keep);
    QImage out = Blank(w, h, keep);
    cv::Mat result = imaging::GreyMatOf(out);
    ConvolveRegionTruncated(src, cv::Rect(x0, y0, w, h), kernel, n, result);
    dest = out;
}

void SurroundMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t*, int n, int w, int h)
{
    if (!Usable(source, n, w, h))
        return;
    // Below 5 the window has no surround and the divisor n² − 9 is not positive.
    n = std::max(n, 5);
    QImage keep;
    const cv::Mat src = Bytes(source, keep);
    QImage out = Blank(w, h, keep);
    cv::Mat result = imaging::GreyMatOf(out);
    SurroundMeans(src, cv::Rect(x0, y0, w, h), n, EdgeFold::Mirror, result);
    dest = out;
}

int FlattenWindow(int width, double ratio)
{
    int n = static_cast<int>(std::trunc(width * ratio + 0.5));
    if (n % 2 == 0)
        n -= 1;
    return n;
}

void FlattenBackground(const QImage& source, QImage& dest, int size, double ratio)
{
    if (source.isNull() || size <= 0)
        return;
    // The caller usually passes the same bitmap twice: work from a copy.
    const QImage original = source.copy();
    QImage background = original;
    SurroundMeanRegion(original, 0, 0, background, nullptr, FlattenWindow(original.width(), ratio), size, size);

    QImage keep;
    const cv::Mat src = Bytes(original, keep);
    QImage out = keep.copy();
    const int rows = std::min({ size, out.height(), background.height() });
    const int cols = std::min({ size, out.width(), background.width() });
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src.ptr<uint8_t>(y);
        const uint8_t* b = background.constScanLine(y);
        uint8_t* d = out.scanLine(y);
        for (int x = 0; x < cols; ++x)
            d[x] = static_cast<uint8_t>(std::clamp(200 + s[x] - b[x], 0, 255));
    }
    dest = out;
}

namespace
{

bool MorphologyOnFile(const QString& fileName, int iterations, int procMode, bool opening)
{
    MilAppAlloc();
    bool ok = false;
    {
        TMilManage manage(nullptr, 1, QStringLiteral("Smooth"));
        auto& lib = ImageLibrary::instance();
        const MIL_ID buffer = lib.importFile(fileName, ImageLibrary::kFormatBmp, manage.SystemId());
        if (buffer != 0) {
            ok = opening ? lib.open(buffer, buffer, iterations, procMode)
                         : lib.erode(buffer, buffer, iterations, procMode);
            ok = ok && lib.exportFile(fileName, ImageLibrary::kFormatBmp, buffer);
            lib.freeBuffer(buffer);
        }
    }
    MilAppRelease();
    return ok;
}

} // namespace

bool OpenImageFile(const QString& fileName, int iterations, int procMode)
{
    return MorphologyOnFile(fileName, iterations, procMode, true);
}

bool ErodeImageFile(const QString& fileName, int iterations, int procMode)
{
    return MorphologyOnFile(fileName, iterations, procMode, false);
}
