#pragma once
// A part of an affine warp's picture, computed alone and pixel for pixel as
// the warp of the whole picture computes it: a processing frame shows only
// its area of the field, and a change of the sample reaches only a part of a
// field's maps, yet both must come out as the whole would.

#include <opencv2/core.hpp>

namespace specimen
{

// dst receives the part (in the whole picture's pixels) of
// cv::warpAffine(src, whole, m, wholeSize, interpolation | WARP_INVERSE_MAP,
// borderType, borderValue): m maps a pixel of the whole picture to src. The
// sample positions are the warp's own fixed-point ones, taken from the whole
// picture's pixel numbers, so the part equals the whole's crop exactly.
// interpolation is cv::INTER_LINEAR or cv::INTER_NEAREST.
void WarpAffinePart(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, const cv::Rect& part, int interpolation,
    int borderType, const cv::Scalar& borderValue = cv::Scalar());

// dst receives the whole warp's picture of `size` shrunk by `factor` with
// cv::INTER_AREA (factor divides both sides of size), pixel for pixel, with
// the full-size picture never written out: the warp goes band by band of
// rows (a whole number of the factor each), each band shrunk while it is
// in the cache, on several cores. A factor that does not divide the size
// throws std::invalid_argument.
void WarpAffineShrunk(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, cv::Size size, int factor,
    int interpolation, int borderType, const cv::Scalar& borderValue = cv::Scalar());

} // namespace specimen
