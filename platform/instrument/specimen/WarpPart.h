#pragma once
// A part of an affine warp's picture, computed alone and pixel for pixel as
// the warp of the whole picture computes it: a processing frame shows only
// its area of the field, and a change of the sample reaches only a part of a
// field's maps, yet both must come out as the whole would.

#include <utility>
#include <vector>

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

// The linear warp (cv::INTER_LINEAR, cv::BORDER_CONSTANT with 0) of a map of
// `source` pixels that holds one value everywhere, such as an even dose over
// a raster, over a part of the whole picture as WarpAffinePart takes it.
// Each pixel's sample depends on the value only through the place of its
// position in the interpolation table and on which of its four neighbours
// the map's edge leaves out: the codes of the part's pixels hold both, so a
// change drawn again with another value (a dose that grew) needs no warp,
// only a look-up of each code's sample, which the library's own remap of a
// small map of that value gives, so the pixels are the warp's.
// A warp along the map's rows and columns (no term across: a raster seen
// unturned) places a pixel across by its column alone and down by its row
// alone: its code is then a column's part plus a row's part, and no code
// per pixel is kept.
class UniformWarp
{
public:
    // The codes go to the memory of `store` when it is large enough (a
    // field's codes are megabytes, fresh pages each).
    UniformWarp(cv::Size source, const cv::Matx23d& m, const cv::Rect& part, cv::Mat store = {});
    // The sample of each code for a map that holds `value`.
    [[nodiscard]] static std::vector<float> Values(float value);
    // Per pixel of the part (CV_16UC1): an index into Values; empty when
    // the codes are kept by row and column.
    [[nodiscard]] const cv::Mat& Codes() const { return codes_; }
    // Row r of the part (from 0): pixel c's code is first + second[c].
    [[nodiscard]] std::pair<int, const ushort*> Row(int r) const
    {
        if (codes_.empty())
            return { rowCodes_[static_cast<size_t>(r)], columnCodes_.data() };
        return { 0, codes_.ptr<ushort>(r) };
    }
    // dst receives the part's warp of a map that holds `value`.
    void Warp(float value, cv::Mat& dst) const;

private:
    cv::Mat codes_;
    std::vector<ushort> rowCodes_;
    std::vector<ushort> columnCodes_;
};

// dst receives the whole warp's picture of `size` shrunk by `factor` with
// cv::INTER_AREA (factor divides both sides of size), pixel for pixel, with
// the full-size picture never written out: the warp goes band by band of
// rows (a whole number of the factor each), each band shrunk while it is
// in the cache, on several cores. A factor that does not divide the size
// throws std::invalid_argument.
void WarpAffineShrunk(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, cv::Size size, int factor,
    int interpolation, int borderType, const cv::Scalar& borderValue = cv::Scalar());

// dst (allocated at the smaller size wanted) receives
// cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA) of the CV_32F
// picture src, pixel for pixel, on several cores. For a factor that is not
// a whole number the library runs its shrink on as many cores as the small
// picture has blocks of 65536 pixels: on one for a wide blur's small
// picture, a millisecond or two of one core every frame. Each small row is
// summed here as the library sums it (each big row's weighted sums along
// the row, then those rows weighted and added in order), so the bands of
// small rows can go to any core. Whole factors, and other types, take the
// library's own shrink.
void ShrinkByArea(const cv::Mat& src, cv::Mat& dst);

// dst (allocated at the smaller size wanted) receives ShrinkByArea of the
// whole warp's picture of `size` (as cv::warpAffine with WARP_INVERSE_MAP
// makes it), pixel for pixel, with the full-size picture never written
// out: a wide blur's small picture when its factor is not a whole number.
// The warp goes band by band of rows on several cores, each band's rows
// summed along the row while in the cache; a whole factor that divides the
// picture takes WarpAffineShrunk. Shrinks the library makes another way
// (whole factors that differ across and down, other types) are made of the
// whole warp.
void WarpAffineShrunkByArea(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, cv::Size size, int interpolation,
    int borderType, const cv::Scalar& borderValue = cv::Scalar());

} // namespace specimen
