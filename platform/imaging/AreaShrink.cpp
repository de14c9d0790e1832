#include "platform/imaging/AreaShrink.h"

#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace imaging
{

namespace
{

// Blocks of up to this many pixels take their averages from a table.
constexpr int kTabledBlockArea = 256;

} // namespace

bool AreaShrinkRows::Fits(int srcWidth, int srcHeight, const cv::Mat& dst)
{
    if (dst.type() != CV_8U || dst.empty())
        return false;
    const int fx = srcWidth / dst.cols;
    const int fy = srcHeight / dst.rows;
    // Column sums of up to 257 rows of bytes fit in 16 bits. Halving both
    // ways the library rounds halves up, in a path of its own.
    return fx >= 1 && fy >= 1 && fx * dst.cols == srcWidth && fy * dst.rows == srcHeight && fy <= 257
        && !(fx == 2 && fy == 2);
}

AreaShrinkRows::AreaShrinkRows(int srcWidth, int srcHeight, cv::Mat& dst)
    : dst_(dst)
    , width_(srcWidth)
    , fx_(srcWidth / dst.cols)
    , fy_(srcHeight / dst.rows)
    , sums_(static_cast<size_t>(srcWidth))
    // The library's own arithmetic: the block's integer sum times the float
    // reciprocal of its area, rounded to the nearest (half to even).
    , scale_(1.f / static_cast<float>(fx_ * fy_))
{
    CV_Assert(Fits(srcWidth, srcHeight, dst));
    if (fx_ * fy_ <= kTabledBlockArea) {
        average_.resize(static_cast<size_t>(255 * fx_ * fy_ + 1));
        for (size_t sum = 0; sum < average_.size(); ++sum)
            average_[sum] = cv::saturate_cast<uint8_t>(static_cast<float>(sum) * scale_);
    }
}

void AreaShrinkRows::Add(const uint8_t* row)
{
    const int k = row_ % fy_;
    const int dy = row_ / fy_;
    if (dy >= dst_.rows)
        return; // past the picture's end: nothing to add to
    ++row_;
    uint16_t* col = sums_.data();
    if (k == 0) {
        for (int x = 0; x < width_; ++x)
            col[x] = row[x];
    } else {
        for (int x = 0; x < width_; ++x)
            col[x] = static_cast<uint16_t>(col[x] + row[x]);
    }
    if (k != fy_ - 1)
        return;
    uint8_t* out = dst_.ptr<uint8_t>(dy);
    const int fx = fx_;
    for (int dx = 0; dx < dst_.cols; ++dx) {
        int sum = 0;
        for (int j = 0; j < fx; ++j)
            sum += col[dx * fx + j];
        out[dx] = average_.empty() ? cv::saturate_cast<uint8_t>(static_cast<float>(sum) * scale_)
                                   : average_[static_cast<size_t>(sum)];
    }
}

void ShrinkByArea(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8U && dst.type() == CV_8U && !dst.empty());
    if (!AreaShrinkRows::Fits(src.cols, src.rows, dst)) {
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        return;
    }
    AreaShrinkRows rows(src.cols, src.rows, dst);
    for (int y = 0; y < src.rows; ++y)
        rows.Add(src.ptr<uint8_t>(y));
}

} // namespace imaging
