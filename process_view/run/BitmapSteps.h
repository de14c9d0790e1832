#pragma once
// The pixel work of the automatic pattern: an 8-bit grey bitmap (cv::Mat of
// CV_8UC1, one byte a pixel, row by row) turned into the area's pattern by a
// histogram threshold, with its clean-up steps, and the rectangles of the
// slice drift correction (SDC). Plain inputs only, so that the processing
// view, its tests and the benchmark share one implementation.

#include <array>
#include <cstdint>

#include <QRect>
#include <QSize>

namespace cv
{
class Mat;
}

namespace bitmapsteps
{

using Histogram = std::array<int64_t, 256>;

// The part of a grey image at the given size: copied as it is when the sizes
// agree, else resampled; the part is clipped to the image (the rest stays 0).
void CopyArea(const cv::Mat& image, const QRect& part, const QSize& size, cv::Mat& out);

// Counts of every grey value of the bitmap.
[[nodiscard]] Histogram GreyHistogram(const cv::Mat& grey);

// The threshold the histogram's mean gives, walked off a slope towards the
// nearest peak or valley (steps of 2); always within 0..255.
[[nodiscard]] int AutoThreshold(const Histogram& h, int64_t pixels);

// Every pixel below the threshold becomes 255 and every other 0; reversed the
// other way round.
void Binarize(cv::Mat& grey, int threshold, bool reverse);

// Percentage of pixels whose value is 0 (0 for an empty bitmap).
[[nodiscard]] double ZeroPixelPercent(const cv::Mat& grey);

// The border of width f replaced by the rows and columns just inside it;
// nothing unless f >= 1 and 2f is smaller than both sides.
bool ClipFringe(cv::Mat& grey, int f);

// The rectangle filled with 255 when it lies wholly inside the bitmap and is
// not empty; otherwise nothing.
bool ApplyMask(cv::Mat& grey, const QRect& mask);

// Inside the rectangle's rows its pixels become 0 and zero pixels outside it
// 2; in every other row zero pixels become 2.
void MarkOutside(cv::Mat& grey, const QRect& rect);

// The SDC template: the middle t of the scan image.
[[nodiscard]] QRect SdcTemplateRect(const QSize& image, double t);
// The SDC mask: the reference mark's box widened to the area's size, enlarged
// by r about its centre, in the coordinates of the template rectangle.
[[nodiscard]] QRect SdcMaskRect(const QSize& image, const QSize& area, const QRect& mark, double t, double r);

} // namespace bitmapsteps
