/*
 * Turns a piece of a grey image into a two-valued pattern and places the rectangles used for slice
 * drift correction. Data runs from CopyArea, which makes the bitmap, through GreyHistogram and
 * AutoThreshold to Binarize, which rewrites that bitmap in place. The other pixel functions also
 * work in place or only measure. Nothing is kept between calls, so the caller sets the order and
 * must hand in one-byte pixels, since rows are read as raw bytes.
 */
#include "process_view/run/BitmapSteps.h"

#include <algorithm>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/base/SysUtils.h"

namespace bitmapsteps
{

namespace
{

// The slope of the 11 values up to T (h[T] - h[T - 11]); the differences stop
// at index 1, so no index below 0 is read.
int64_t slopeBelow(const Histogram& h, int t)
{
    // The sum of single differences collapses to two counts: T = 200 gives h[200] - h[189], T = 5
    // gives h[5] - h[0], and T = 0 has no difference and gives 0.
    const int low = std::max(1, t - 10);
    return t >= low ? h[static_cast<size_t>(t)] - h[static_cast<size_t>(low - 1)] : 0;
}

// The slope of the 11 values from T (h[T + 10] - h[T - 1]); the differences
// stop before index 255, and below index 0 the histogram counts nothing.
int64_t slopeAbove(const Histogram& h, int t)
{
    const int high = std::min(254, t + 10);
    if (high < t)
        return 0;
    return h[static_cast<size_t>(high)] - (t >= 1 ? h[static_cast<size_t>(t - 1)] : 0);
}

} // namespace

void CopyArea(const cv::Mat& image, const QRect& part, const QSize& size, cv::Mat& out)
{
    // Zeroing first gives a part wholly off the image a defined result, an all-black bitmap.
    out = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
    const cv::Rect inside = cv::Rect(part.x(), part.y(), part.width(), part.height()) & cv::Rect(0, 0, image.cols, image.rows);
    if (inside.empty() || out.empty())
        return;
    // The plain copy needs an unclipped part as well as equal sizes; it keeps the grey values
    // exact, whereas INTER_AREA averages them.
    if (inside.width == part.width() && inside.height == part.height() && part.size() == size)
        image(inside).copyTo(out);
    else
        cv::resize(image(inside), out, out.size(), 0, 0, cv::INTER_AREA);
}

Histogram GreyHistogram(const cv::Mat& grey)
{
    // Four partial counts let neighbouring equal pixels land in different
    // counters, so the additions do not wait on each other.
    std::array<Histogram, 4> part {};
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        int x = 0;
        for (; x + 4 <= grey.cols; x += 4) {
            ++part[0][row[x]];
            ++part[1][row[x + 1]];
            ++part[2][row[x + 2]];
            ++part[3][row[x + 3]];
        }
        // The last one to three pixels of a row whose width is no multiple of 4; a width of 10
        // leaves two.
        for (; x < grey.cols; ++x)
            ++part[0][row[x]];
    }
    Histogram h {};
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = part[0][i] + part[1][i] + part[2][i] + part[3][i];
    return h;
}

int AutoThreshold(const Histogram& h, int64_t pixels)
{
    if (pixels <= 0)
        return 0;
    double sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += static_cast<double>(i) * static_cast<double>(h[i]);
    int t = static_cast<int>(std::clamp<int64_t>(Round(sum / static_cast<double>(pixels)), 0, 255));
    // Both limits scale with the bitmap: 1,000,000 pixels give a = 100 to call a slope steep and b
    // = 10 to call it levelled off.
    const int64_t a = pixels / 10000;
    const int64_t b = pixels / 100000;
    const int64_t below = slopeBelow(h, t);
    const int64_t above = slopeAbove(h, t);
    // Rising then falling is a peak, falling then rising a valley; on either the mean itself is
    // the threshold.
    if ((below >= a && above <= -a) || (below <= -a && above >= a))
        return t;
    if (above >= a) {
        // Down the rising slope towards the valley below, never past 0.
        do {
            t = std::max(0, t - 2);
        } while (t > 0 && slopeBelow(h, t) > b);
    } else if (above <= -a) {
        // Mirror case: a falling slope is followed upwards until it flattens or 255 is reached. As
        // the test comes last, T moves at least once.
        do {
            t = std::min(255, t + 2);
        } while (t < 255 && slopeAbove(h, t) < -b);
    }
    return t;
}

// With T = 128, grey 127 becomes 255 and 128 becomes 0. T = 0 has no pixel below it, so the bitmap
// turns all 0, or all 255 when reversed.
void Binarize(cv::Mat& grey, int threshold, bool reverse)
{
    // Integer pixels below T are those not above T - 1.
    cv::threshold(grey, grey, threshold - 1, 255, reverse ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV);
}

double ZeroPixelPercent(const cv::Mat& grey)
{
    // Widened before multiplying, so a large bitmap can't overflow int.
    const int64_t n = static_cast<int64_t>(grey.rows) * grey.cols;
    if (n == 0)
        return 0.0;
    return 100.0 * static_cast<double>(n - cv::countNonZero(grey)) / static_cast<double>(n);
}

bool ClipFringe(cv::Mat& grey, int f)
{
    const int w = grey.cols;
    const int h = grey.rows;
    if (f < 1 || 2 * f >= w || 2 * f >= h)
        return false;
    const size_t bytes = static_cast<size_t>(w);
    // Since 2f < h, the source rows f and h - f - 1 lie outside the border and are not overwritten
    // while being copied.
    for (int y = 0; y < f; ++y) {
        std::memcpy(grey.ptr<uint8_t>(y), grey.ptr<uint8_t>(f), bytes);
        std::memcpy(grey.ptr<uint8_t>(h - 1 - y), grey.ptr<uint8_t>(h - f - 1), bytes);
    }
    // Columns come after rows, so the corners take the pixel diagonally inside them. For w = 10
    // and f = 2, columns 0 and 1 take column 2, and 8 and 9 take column 7.
    for (int y = 0; y < h; ++y) {
        uint8_t* row = grey.ptr<uint8_t>(y);
        std::memset(row, row[f], static_cast<size_t>(f));
        std::memset(row + w - f, row[w - f - 1], static_cast<size_t>(f));
    }
    return true;
}

bool ApplyMask(cv::Mat& grey, const QRect& mask)
{
    if (mask.width() <= 0 || mask.height() <= 0 || mask.left() < 0 || mask.top() < 0 || mask.left() >= grey.cols
        || mask.top() >= grey.rows || mask.left() + mask.width() > grey.cols
        || mask.top() + mask.height() > grey.rows)
        return false;
    grey(cv::Rect(mask.left(), mask.top(), mask.width(), mask.height())).setTo(255);
    return true;
}

void MarkOutside(cv::Mat& grey, const QRect& rect)
{
    const int x0 = std::clamp(rect.left(), 0, grey.cols);
    // The lower bound x0 turns a rectangle left of the bitmap, or one of negative width, into an
    // empty span.
    const int x1 = std::clamp(rect.left() + rect.width(), x0, grey.cols);
    for (int y = 0; y < grey.rows; ++y) {
        uint8_t* row = grey.ptr<uint8_t>(y);
        const bool inRows = y >= rect.top() && y < rect.top() + rect.height();
        for (int x = 0; x < grey.cols; ++x) {
            if (inRows && x >= x0 && x < x1)
                row[x] = 0;
            else if (row[x] == 0)
                row[x] = 2;
        }
    }
}

// A 1000 x 800 image with t = 0.5 gives left 250, top 200, size 500 x 400.
QRect SdcTemplateRect(const QSize& image, double t)
{
    const double w = image.width();
    const double h = image.height();
    return QRect(static_cast<int>(Round(w * (1.0 - t) / 2.0)), static_cast<int>(Round(h * (1.0 - t) / 2.0)),
        static_cast<int>(Round(w * t)), static_cast<int>(Round(h * t)));
}

QRect SdcMaskRect(const QSize& image, const QSize& area, const QRect& mark, double t, double r)
{
    // Only growth counts: an area smaller than the mark leaves the mark's own size. Mark 100 wide
    // at left 400, area 120, image 1000, t = 0.5, r = 1.2: dw = 20, bw = 120, left = 390 - 12 -
    // 250 = 128, width 144.
    const int dw = std::max(0, area.width() - mark.width());
    const int dh = std::max(0, area.height() - mark.height());
    const double bw = mark.width() + dw;
    const double bh = mark.height() + dh;
    const double left = (mark.left() - dw / 2.0) - bw * (r - 1.0) / 2.0 - image.width() * (1.0 - t) / 2.0;
    const double top = (mark.top() - dh / 2.0) - bh * (r - 1.0) / 2.0 - image.height() * (1.0 - t) / 2.0;
    return QRect(static_cast<int>(Round(left)), static_cast<int>(Round(top)), static_cast<int>(Round(bw * r)),
        static_cast<int>(Round(bh * r)));
}

} // namespace bitmapsteps
