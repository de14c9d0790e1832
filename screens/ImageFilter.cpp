#include "screens/ImageFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QImage>
#include <QString>
#include <opencv2/imgproc.hpp>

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

int Replicate(int k, int size)
{
    return std::clamp(k, 0, size - 1);
}

int Mirror(int k, int size)
{
    if (k < 0)
        k = -k;
    else if (k >= size)
        k = 2 * size - k - 1;
    // Windows wider than the picture would mirror beyond its far side.
    return std::clamp(k, 0, size - 1);
}

// The padded buffer: pixel (c, r) is the source pixel (x0 - h + c, y0 - h + r).
template <typename Fold> cv::Mat Padded(const cv::Mat& src, int x0, int y0, int w, int h, int half, Fold fold)
{
    const int pw = w + 2 * half;
    const int ph = h + 2 * half;
    std::vector<int> cols(static_cast<size_t>(pw));
    for (int c = 0; c < pw; ++c)
        cols[static_cast<size_t>(c)] = fold(x0 - half + c, src.cols);
    cv::Mat out(ph, pw, CV_8U);
    for (int r = 0; r < ph; ++r) {
        const uint8_t* s = src.ptr<uint8_t>(fold(y0 - half + r, src.rows));
        uint8_t* d = out.ptr<uint8_t>(r);
        for (int c = 0; c < pw; ++c)
            d[c] = s[cols[static_cast<size_t>(c)]];
    }
    return out;
}

// Dest becomes a w × h bitmap holding the inner part of the result buffer.
void StoreInner(const cv::Mat& result, int half, int w, int h, const QImage& source, QImage& dest)
{
    QImage out(w, h, source.format() == QImage::Format_Indexed8 ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
    if (out.format() == QImage::Format_Indexed8)
        out.setColorTable(source.colorTable());
    for (int r = 0; r < h; ++r)
        std::copy_n(result.ptr<uint8_t>(r + half) + half, w, out.scanLine(r));
    dest = out;
}

bool Usable(const QImage& source, int n, int w, int h)
{
    return !source.isNull() && n > 0 && w > 0 && h > 0;
}

// Window sums of size n over the padded buffer, exact in 32 bits for the
// windows the filters use (255 × 1001² fits).
cv::Mat WindowSums(const cv::Mat& padded, int n)
{
    cv::Mat sums;
    cv::boxFilter(padded, sums, CV_32S, cv::Size(n, n), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    return sums;
}

} // namespace

void BoxMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t*, int n, int w, int h)
{
    if (!Usable(source, n, w, h))
        return;
    QImage keep;
    const cv::Mat src = Bytes(source, keep);
    const int half = n / 2;
    const cv::Mat padded = Padded(src, x0, y0, w, h, half, Replicate);
    const cv::Mat sums = WindowSums(padded, n);
    cv::Mat result(padded.size(), CV_8U, cv::Scalar(0));
    const int area = n * n;
    for (int r = half; r < h + half; ++r) {
        const int32_t* s = sums.ptr<int32_t>(r);
        uint8_t* d = result.ptr<uint8_t>(r);
        for (int c = half; c < w + half; ++c)
            d[c] = static_cast<uint8_t>(s[c] / area);
    }
    StoreInner(result, half, w, h, keep, dest);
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
    const int half = n / 2;
    const cv::Mat padded = Padded(src, x0, y0, w, h, half, Replicate);
    cv::Mat result(padded.size(), CV_8U, cv::Scalar(0));
    Hconvolv(padded.ptr<uint8_t>(), result.ptr<uint8_t>(), padded.cols, padded.rows, kernel, n);
    StoreInner(result, half, w, h, keep, dest);
}

void SurroundMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t*, int n, int w, int h)
{
    if (!Usable(source, n, w, h))
        return;
    // Below 5 the window has no surround and the divisor n² − 9 is not positive.
    n = std::max(n, 5);
    QImage keep;
    const cv::Mat src = Bytes(source, keep);
    const int half = n / 2;
    const cv::Mat padded = Padded(src, x0, y0, w, h, half, Mirror);
    const cv::Mat outer = WindowSums(padded, n);
    const cv::Mat inner = WindowSums(padded, 3);
    cv::Mat result(padded.size(), CV_8U, cv::Scalar(0));
    const int area = n * n - 9;
    for (int r = half; r < h + half; ++r) {
        const int32_t* so = outer.ptr<int32_t>(r);
        const int32_t* si = inner.ptr<int32_t>(r);
        uint8_t* d = result.ptr<uint8_t>(r);
        for (int c = half; c < w + half; ++c)
            d[c] = static_cast<uint8_t>((so[c] - si[c]) / area);
    }
    StoreInner(result, half, w, h, keep, dest);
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
