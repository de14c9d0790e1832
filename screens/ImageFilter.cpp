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
    // Columns inside the picture are copied as a run; only the folded ends are looked up.
    const int runStart = std::clamp(half - x0, 0, pw);
    const int runEnd = std::clamp(src.cols - x0 + half, runStart, pw);
    cv::Mat out(ph, pw, CV_8U);
    for (int r = 0; r < ph; ++r) {
        const uint8_t* s = src.ptr<uint8_t>(fold(y0 - half + r, src.rows));
        uint8_t* d = out.ptr<uint8_t>(r);
        for (int c = 0; c < runStart; ++c)
            d[c] = s[cols[static_cast<size_t>(c)]];
        if (runEnd > runStart)
            std::copy(s + (x0 - half + runStart), s + (x0 - half + runEnd), d + runStart);
        for (int c = runEnd; c < pw; ++c)
            d[c] = s[cols[static_cast<size_t>(c)]];
    }
    return out;
}

// A w × h bitmap of the source's kind (grey, or indexed with its colours).
QImage Blank(int w, int h, const QImage& source)
{
    QImage out(w, h, source.format() == QImage::Format_Indexed8 ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
    if (out.format() == QImage::Format_Indexed8)
        out.setColorTable(source.colorTable());
    return out;
}

cv::Mat MatOf(QImage& img)
{
    return cv::Mat(img.height(), img.width(), CV_8U, img.bits(), static_cast<size_t>(img.bytesPerLine()));
}

bool Usable(const QImage& source, int n, int w, int h)
{
    return !source.isNull() && n > 0 && w > 0 && h > 0;
}

bool Inside(const cv::Mat& src, int x0, int y0, int w, int h)
{
    return x0 >= 0 && y0 >= 0 && w <= src.cols - x0 && h <= src.rows - y0;
}

// The smallest sum depth that holds 255 × area exactly.
int SumDepth(int64_t area)
{
    return 255 * area <= 65535 ? CV_16U : CV_32S;
}

// Window sums of size n, exact in 16 or 32 bits for the windows the filters
// use (255 × 1001² fits). A region of a larger picture reads that picture's
// pixels beyond the region's edges, and replicates the picture's border.
cv::Mat WindowSums(const cv::Mat& pixels, int n, int depth)
{
    cv::Mat sums;
    cv::boxFilter(pixels, sums, depth, cv::Size(n, n), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    return sums;
}

// dest := the truncated window means of sums (offset rows and columns in).
void StoreMeans(const cv::Mat& sums, int offset, int64_t area, int w, int h, const QImage& source, QImage& dest)
{
    QImage out = Blank(w, h, source);
    const TruncatingDivider divide(static_cast<uint32_t>(area), static_cast<uint32_t>(255 * area));
    if (!divide.Exact()) {
        for (int r = 0; r < h; ++r) {
            const int32_t* s = sums.ptr<int32_t>(r + offset) + offset;
            uint8_t* d = out.scanLine(r);
            for (int c = 0; c < w; ++c)
                d[c] = static_cast<uint8_t>(s[c] / area);
        }
    } else {
        for (int r = 0; r < h; ++r) {
            if (sums.depth() == CV_16U)
                DivideRow(sums.ptr<uint16_t>(r + offset) + offset, out.scanLine(r), w, divide);
            else
                DivideRow(sums.ptr<int32_t>(r + offset) + offset, out.scanLine(r), w, divide);
        }
    }
    dest = out;
}

} // namespace

void BoxMeanRegion(const QImage& source, int x0, int y0, QImage& dest, const int32_t*, int n, int w, int h)
{
    if (!Usable(source, n, w, h))
        return;
    QImage keep;
    const cv::Mat src = Bytes(source, keep);
    const int64_t area = static_cast<int64_t>(n) * n;
    // A region inside the picture is filtered in place: its neighbours are the
    // picture's own pixels, and beyond the picture its border is replicated.
    if (Inside(src, x0, y0, w, h)) {
        StoreMeans(WindowSums(src(cv::Rect(x0, y0, w, h)), n, SumDepth(area)), 0, area, w, h, keep, dest);
        return;
    }
    const int half = n / 2;
    const cv::Mat padded = Padded(src, x0, y0, w, h, half, Replicate);
    StoreMeans(WindowSums(padded, n, SumDepth(area)), half, area, w, h, keep, dest);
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
    cv::Mat result = MatOf(out);
    if (Inside(src, x0, y0, w, h)) {
        ConvolveTruncated(src(cv::Rect(x0, y0, w, h)), result, kernel, n);
    } else {
        const int half = n / 2;
        const cv::Mat padded = Padded(src, x0, y0, w, h, half, Replicate);
        cv::Mat all;
        ConvolveTruncated(padded, all, kernel, n);
        all(cv::Rect(half, half, w, h)).copyTo(result);
    }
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
    const int half = n / 2;
    const cv::Mat padded = Padded(src, x0, y0, w, h, half, Mirror);
    const int64_t area = static_cast<int64_t>(n) * n - 9;
    const cv::Mat outer = WindowSums(padded, n, SumDepth(static_cast<int64_t>(n) * n));
    // Only the inner part of the padded buffer is needed for the central 3 × 3.
    const cv::Mat inner = WindowSums(padded(cv::Rect(half, half, w, h)), 3, CV_16U);
    QImage out = Blank(w, h, keep);
    const TruncatingDivider divide(static_cast<uint32_t>(area), static_cast<uint32_t>(255 * area));
    std::vector<int32_t> surround(static_cast<size_t>(w));
    for (int r = 0; r < h; ++r) {
        const uint16_t* si = inner.ptr<uint16_t>(r);
        if (outer.depth() == CV_32S) {
            const int32_t* so = outer.ptr<int32_t>(r + half) + half;
            for (int c = 0; c < w; ++c)
                surround[static_cast<size_t>(c)] = so[c] - si[c];
        } else {
            const uint16_t* so = outer.ptr<uint16_t>(r + half) + half;
            for (int c = 0; c < w; ++c)
                surround[static_cast<size_t>(c)] = so[c] - si[c];
        }
        uint8_t* d = out.scanLine(r);
        if (divide.Exact()) {
            DivideRow(surround.data(), d, w, divide);
        } else {
            for (int c = 0; c < w; ++c)
                d[c] = static_cast<uint8_t>(surround[static_cast<size_t>(c)] / area);
        }
    }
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
