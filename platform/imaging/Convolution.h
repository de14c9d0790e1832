#pragma once
// Convolution of an 8-bit picture with a square integer kernel.
//
// The kernel (n × n, row-major, n odd) is laid over each pixel's
// neighbourhood as written: entry (i, j) weighs the pixel i - n/2 rows and
// j - n/2 columns away. Normalisation: the weighted sum is divided by the sum
// of the kernel when that sum is positive, otherwise taken as it is; the
// quotient is truncated toward zero and then held within 0 … 255. Truncation
// makes any constant kernel give exactly the truncated box mean.
//
// Only pixels at least n/2 from every edge are written (the caller pads the
// picture); the border rows and columns of dest are left as they were.

#include <cstdint>

#include <opencv2/core.hpp>

// How a region filter reads beyond the picture's edges: the border pixel
// repeated, or the picture mirrored (before the first pixel without repeating
// it, -1 reading 1; after the last pixel repeating it, size reading size - 1).
enum class EdgeFold { Replicate, Mirror };

// The n × n window means, truncated, of the region of picture (CV_8U) into
// dest (CV_8U, sized here unless it already has the region's size). The
// window of an even n reaches n/2 before a pixel and n/2 - 1 after it. The
// region may reach beyond the picture; it reads the picture's own pixels
// beyond its edges, folded beyond the picture's.
void BoxMeans(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold, cv::Mat& dest);
// The same for the mean of the n × n window (n odd, at least 5) without its
// central 3 × 3.
void SurroundMeans(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold, cv::Mat& dest);
// The convolution below of a region of picture, its border replicated.
void ConvolveRegionTruncated(
    const cv::Mat& picture, const cv::Rect& region, const int32_t* kernel, int n, cv::Mat& dest);

void Hconvolv(const uint8_t* source, uint8_t* dest, int width, int height, const int32_t* kernel, int n);

// The same convolution for every pixel of source into dest (CV_8U, sized
// here unless it already has source's size). A source that is a region of a
// larger picture reads that picture's pixels beyond the region's edges, and
// the picture's border pixel beyond its own edges.
void ConvolveTruncated(const cv::Mat& source, cv::Mat& dest, const int32_t* kernel, int n);

// Truncating division of non-negative integers up to a known bound by a fixed
// positive divisor, as one multiplication and one shift: exact for every
// numerator from 0 to the bound. Loops copy the multiplier and shift into
// locals (Narrow: the product fits 32 bits), so that they vectorise.
class TruncatingDivider
{
public:
    TruncatingDivider(uint32_t divisor, uint32_t maxNumerator);
    // False when no 32-bit multiplier is exact over the whole range.
    [[nodiscard]] bool Exact() const { return exact; }
    [[nodiscard]] uint32_t operator()(uint32_t numerator) const
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(numerator) * multiplier) >> 32);
    }
    // A multiplier and shift whose product with any numerator up to the bound
    // fits 32 bits; false when there is none.
    [[nodiscard]] bool Narrow() const { return narrowShift >= 0; }
    [[nodiscard]] uint32_t NarrowMultiplier() const { return narrowMultiplier; }
    [[nodiscard]] int NarrowShift() const { return narrowShift; }
    [[nodiscard]] uint64_t Multiplier() const { return multiplier; }

private:
    uint64_t multiplier = 0;
    bool exact = false;
    uint32_t narrowMultiplier = 0;
    int narrowShift = -1;
};

// dest[c] = ⌊numerators[c] / divisor⌋ for w values within the divider's bound.
void DivideRow(const uint16_t* numerators, uint8_t* dest, int w, const TruncatingDivider& divide);
void DivideRow(const int32_t* numerators, uint8_t* dest, int w, const TruncatingDivider& divide);
