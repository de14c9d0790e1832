#pragma once
// The image analysis of the drift mark: the working threshold range of a
// reference image, the adaptive threshold of later images, the blob analysis
// that accepts exactly one bright region holding one dark hole (the milled
// spot), and the darkness-weighted centroid of that hole.
//
// The binary image lives in one fixed 100 x 100 byte buffer (row stride 100)
// that the analysis relabels in place: 0 dark, 1 bright, 100 the filled
// mark. Only its top-left size x size square is analysed.

#include <array>
#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

namespace driftanalysis
{

constexpr int kBinStride = 100;
constexpr uint8_t kDark = 0;
constexpr uint8_t kBright = 1;
constexpr uint8_t kMark = 100;
// An outer boundary shorter than this is a speck of noise, not a region.
constexpr int kSpeckSteps = 50;

using BinImage = std::array<uint8_t, kBinStride * kBinStride>;
using Histogram = std::array<int32_t, 256>;

// accum[i] = counts[0] + ... + counts[i].
void Accumulate(const Histogram& counts, Histogram& accum);

struct ThresholdRange {
    bool found = false;
    int low = 0;
    int high = 0;
};

// The range of thresholds for which works(t) holds, searched outwards from
// 25 in widening steps and walked in by single grey levels at each end.
// Thresholds outside 1..254 never work.
[[nodiscard]] ThresholdRange FindThresholdRange(const std::function<bool(int)>& works);

// The working threshold at ratioPercent of the range.
[[nodiscard]] int MidThreshold(int low, int high, double ratioPercent);

// The threshold that leaves the reference's share of the window dark:
// the first grey level whose cumulative count passes size^2 x bestRatio,
// one lower when it overshoots twice, 0 when it overshoots three times;
// at most 244.
[[nodiscard]] int AdaptiveThreshold(const Histogram& accum, int size, double bestRatio);

// Thresholded window into the buffer: grey < t gives 0, else 255. The
// window is the top-left min(100, rows) x min(100, cols) of the image.
void Binarize(const cv::Mat& grey, int t, BinImage& bin);

// True when, after forcing the border dark, the optional dilate/erode
// filter and the removal of specks, the square holds exactly one bright
// region with exactly one dark hole; the hole is then filled with kMark.
[[nodiscard]] bool AnalyseBlobs(BinImage& bin, int size, bool expReduceFilter);

struct Centroid {
    bool ok = false;
    double x = 0.0;
    double y = 0.0;
    int count = 0;
    double target = 0.0;
};

// Centre of the kMark pixels from the square's centre, each weighted by how
// much darker than t its grey is (at least 1); grey is the reference window,
// the square sitting at (margin, margin) in it. With the count check a mark
// far smaller or larger than the reference's dark share is refused.
[[nodiscard]] Centroid CalcCentroid(
    const BinImage& bin, const cv::Mat& grey, int margin, int t, int size, double bestRatio, bool check);

// The thresholds the spot measurement tries after the first, t, fails the
// blob analysis: t + 2, t - 2, t + 4, ... never below 1. step is the attempt
// number (1..), delta the last change (0 at the start); both are updated.
[[nodiscard]] int NextSpotThreshold(int t, int attempt, int& delta);

} // namespace driftanalysis
