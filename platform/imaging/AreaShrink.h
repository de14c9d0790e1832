#pragma once
// Shrinking an 8-bit grey picture by averaging the source pixels each target
// pixel covers (OpenCV's INTER_AREA), pixel for pixel the same as cv::resize.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace imaging
{

// Shrinks src (CV_8U) into dst, whose size and type are already set (CV_8U,
// no larger than src either way). A whole-number factor each way is averaged
// here, on the calling thread: a picture's thumbnail is a fraction of a
// millisecond of work that the library's worker threads would only delay on
// a busy machine. Any other factor is left to cv::resize.
void ShrinkByArea(const cv::Mat& src, cv::Mat& dst);

// The same shrink fed one source row at a time, top to bottom, for a caller
// that passes over the rows anyway (an encoder): each row is averaged while
// it is still in the cache instead of the whole picture being read again.
class AreaShrinkRows
{
public:
    // Whether a srcWidth x srcHeight picture shrinks into dst here (a
    // whole-number factor each way that ShrinkByArea averages itself).
    [[nodiscard]] static bool Fits(int srcWidth, int srcHeight, const cv::Mat& dst);
    // dst must fit (see Fits) and outlive the rows handed over.
    AreaShrinkRows(int srcWidth, int srcHeight, cv::Mat& dst);
    // The next source row (srcWidth pixels).
    void Add(const uint8_t* row);

private:
    cv::Mat& dst_;
    int width_;
    int fx_;
    int fy_;
    int row_ = 0;
    std::vector<uint16_t> sums_;
    // The rounded average of every block sum, when the block is small enough
    // for a table: the same float arithmetic, once per sum instead of per pixel.
    std::vector<uint8_t> average_;
    float scale_;
};

} // namespace imaging
