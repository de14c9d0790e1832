// Analysis of the shown image for processing and measurement: projection
// profile, window histogram and binary copy, median filter, the changed
// area between two pictures, the image-library buffer of the shown image,
// and the overlay with the viewer's display mode.
#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QLoggingCategory>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/tiffbmp/TiffBmp.h"

Q_DECLARE_LOGGING_CATEGORY(lcAxScan)

namespace
{

constexpr int kProfileMax = 4095;
constexpr int kBinarySide = 100;
// A changed area must differ from the rest of the picture by this many grey
// levels on average to count as found.
constexpr double kMinContrast = 6.0;

cv::Mat MatOf(const QImage& img)
{
    return cv::Mat(img.height(), img.width(), CV_8U, const_cast<uchar*>(img.constBits()),
        static_cast<size_t>(img.bytesPerLine()));
}

bool LoadGrey(const QString& file, cv::Mat& out)
{
    QImage img;
    if (!img.load(file))
        return false;
    img = img.convertToFormat(QImage::Format_Grayscale8);
    out = MatOf(img).clone();
    return true;
}

} // namespace

int TAxScanForm::GetProjectionProfile(int cropHeight, int32_t* values)
{
    Advance(true);
    if (image_.isNull() || !values)
        return 0;
    const int n = std::min(image_.width(), kProfileMax);
    const int rows = cropHeight <= 0 || cropHeight > image_.height() ? image_.height() : cropHeight;
    const int top = (image_.height() - rows) / 2;
    const cv::Mat band = MatOf(image_)(cv::Rect(0, top, n, rows));
    cv::Mat sums;
    cv::reduce(band, sums, 0, cv::REDUCE_SUM, CV_32S);
    std::copy(sums.ptr<int32_t>(0), sums.ptr<int32_t>(0) + n, values);
    values[n] = rows;
    return n;
}

void TAxScanForm::GetWindowHistogram(int left, int top, int width, int height, int32_t* counts)
{
    Advance(true);
    std::fill(counts, counts + 256, 0);
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uint8_t* p = image_.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[p[x]];
    }
}

void TAxScanForm::BinarizeWindow(uint8_t* image, int left, int top, int width, int height, int, int threshold, int)
{
    Advance(true);
    // The buffer is the callers' fixed 100 x 100: nothing beyond it is written.
    const QRect r = QRect(left, top, std::min(width, kBinarySide), std::min(height, kBinarySide))
                        .intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return;
    const cv::Mat src(image_.height(), image_.width(), CV_8U, const_cast<uchar*>(image_.constBits()),
        static_cast<size_t>(image_.bytesPerLine()));
    cv::Mat out(r.height(), r.width(), CV_8U, image, kBinarySide);
    // Grey below the threshold is dark: threshold - 1 is the last dark level.
    cv::threshold(src(cv::Rect(r.x(), r.y(), r.width(), r.height())), out, threshold - 1, 255, cv::THRESH_BINARY);
}

int16_t TAxScanForm::MedianFilter(int, int left, int top, int width, int height, int size)
{
    Advance(true);
    if (size < 3 || size > 7 || size % 2 == 0)
        throw EAxScanError(QStringLiteral("Median of size %1 refused").arg(size));
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return 0;
    cv::Mat m(image_.height(), image_.width(), CV_8U, image_.bits(), static_cast<size_t>(image_.bytesPerLine()));
    cv::Mat roi = m(cv::Rect(r.x(), r.y(), r.width(), r.height()));
    // The median sees the pixels around the window too, as a filter of the whole image would.
    const int pad = size / 2;
    const cv::Rect outer = cv::Rect(r.x() - pad, r.y() - pad, r.width() + 2 * pad, r.height() + 2 * pad)
        & cv::Rect(0, 0, m.cols, m.rows);
    cv::Mat filtered;
    cv::medianBlur(m(outer), filtered, size);
    filtered(cv::Rect(r.x() - outer.x, r.y() - outer.y, r.width(), r.height())).copyTo(roi);
    update();
    return 0;
}

int TAxScanForm::FindDifferenceArea(const QString& referenceFile, const QString& progressFile, bool debug, int width,
    int height, double ratio, QPoint corners[4])
{
    for (int i = 0; i < 4; ++i)
        corners[i] = QPoint();
    cv::Mat before, after;
    if (!LoadGrey(referenceFile, before) || !LoadGrey(progressFile, after) || before.size() != after.size()) {
        qCWarning(lcAxScan) << "difference area: pictures" << referenceFile << progressFile << "cannot be compared";
        return -1;
    }
    // Noise and small shifts aside: compare smoothed pictures.
    cv::Mat a, b, diff;
    cv::GaussianBlur(before, a, cv::Size(0, 0), 2.0);
    cv::GaussianBlur(after, b, cv::Size(0, 0), 2.0);
    cv::absdiff(a, b, diff);
    if (debug) {
        const QFileInfo info(progressFile);
        const QString out = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_diff.bmp");
        QImage(diff.data, diff.cols, diff.rows, static_cast<int>(diff.step), QImage::Format_Grayscale8).save(out);
    }
    const int w = std::clamp(width, 1, diff.cols);
    const int h = std::clamp(height, 1, diff.rows);
    // The window of the expected size whose changed share is largest: a box
    // sum over the difference, searched at every position.
    cv::Mat integral;
    cv::integral(diff, integral, CV_64F);
    double best = -1.0;
    cv::Point at;
    for (int y = 0; y + h <= diff.rows; ++y) {
        const double* top = integral.ptr<double>(y);
        const double* bottom = integral.ptr<double>(y + h);
        for (int x = 0; x + w <= diff.cols; ++x) {
            const double sum = bottom[x + w] - bottom[x] - top[x + w] + top[x];
            if (sum > best) {
                best = sum;
                at = { x, y };
            }
        }
    }
    const double total = integral.at<double>(diff.rows, diff.cols);
    const double inside = best / (static_cast<double>(w) * h);
    const double rest = diff.total() > static_cast<size_t>(w) * h
        ? (total - best) / (static_cast<double>(diff.total()) - static_cast<double>(w) * h)
        : 0.0;
    // Only part of the area may have changed (ratio percent of it).
    const double share = std::clamp(ratio, 1.0, 100.0) / 100.0;
    if ((inside - rest) < kMinContrast * share)
        return 0;
    corners[0] = QPoint(at.x, at.y);
    corners[1] = QPoint(at.x + w - 1, at.y);
    corners[2] = QPoint(at.x + w - 1, at.y + h - 1);
    corners[3] = QPoint(at.x, at.y + h - 1);
    return 1;
}

int32_t TAxScanForm::ImageBufferId()
{
    Advance(true);
    ImageLibrary& lib = ImageLibrary::instance();
    if (image_.isNull())
        return 0;
    const cv::Mat buffer = bufferId_ != 0 ? lib.mat(bufferId_) : cv::Mat();
    if (buffer.empty() || buffer.cols != image_.width() || buffer.rows != image_.height()) {
        if (bufferId_ != 0)
            lib.freeBuffer(bufferId_);
        bufferId_ = lib.allocBuffer(0, image_.width(), image_.height(), ImageLibrary::kType8, 0);
    }
    MatOf(image_).copyTo(lib.mat(bufferId_));
    return bufferId_;
}

bool TAxScanForm::LoadOverlayImage(const QString& file)
{
    // CAD navigation programs send TIFF, which Qt reads only with an extra plug-in.
    const QImage img = file.isEmpty() ? QImage() : tiffbmp::ReadPicture(file);
    if (img.isNull()) {
        overlay_ = QImage();
        update();
        return false;
    }
    overlay_ = img.convertToFormat(QImage::Format_ARGB32);
    // The colour key is transparent: what lies under it shows the live image.
    const QRgb key = colorKey_ & 0x00FFFFFF;
    for (int y = 0; y < overlay_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(overlay_.scanLine(y));
        for (int x = 0; x < overlay_.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
    }
    update();
    return true;
}

void TAxScanForm::ClearOverlayImage()
{
    overlay_ = QImage();
    update();
}

void TAxScanForm::SetDisplayMode(int directDraw, int colorKey, int overlayOpacity)
{
    DdrawMode = directDraw != 0;
    if (colorKey >= 0)
        colorKey_ = 0xFF000000u | (static_cast<QRgb>(colorKey) & 0x00FFFFFFu);
    if (overlayOpacity >= 0)
        overlayOpacity_ = std::min(overlayOpacity, 100);
    update();
}

void TAxScanForm::SetDdrawColorKey(int red, int green, int blue)
{
    colorKey_ = qRgb(red & 0xFF, green & 0xFF, blue & 0xFF);
    update();
}
