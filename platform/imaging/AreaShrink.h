#pragma once
// Shrinking an 8-bit grey picture by averaging the source pixels each target
// pixel covers (OpenCV's INTER_AREA), pixel for pixel the same as cv::resize.

#include <opencv2/core.hpp>

namespace imaging
{

// Shrinks src (CV_8U) into dst, whose size and type are already set (CV_8U,
// no larger than src either way). A whole-number factor each way is averaged
// here, on the calling thread: a picture's thumbnail is a fraction of a
// millisecond of work that the library's worker threads would only delay on
// a busy machine. Any other factor is left to cv::resize.
void ShrinkByArea(const cv::Mat& src, cv::Mat& dst);

} // namespace imaging
