#pragma once
// The one place that decides whether a loop over bands of a picture goes to
// several cores. Waking the library's thread pool costs tens of microseconds
// and its idle workers spin in sched_yield: for a few rows, a small patch or
// a small picture that costs more than the work, so such loops run in the
// calling thread, and a middling one on only as many cores as it has work for.
// Every loop handed here computes each band alone (per-thread buffers, no
// sums across bands), so the result is the same however the bands are split.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <opencv2/core/utility.hpp>

namespace specimen
{

// Work (pixels) below which a loop runs in the calling thread: the size the
// library gives its own warps and remaps a stripe. Above it, a stripe gets
// at least a quarter of that, so that a middling loop has as many stripes
// as its work pays for, and a large one is cut as finely as its bands allow
// (the stripes go to the cores as they come free, and the last to finish
// sets the time).
inline constexpr double kSerialPixels = 65536.0;
inline constexpr double kPixelsPerStripe = kSerialPixels / 4.0;

// The stripes `count` bands of about `pixelsEach` pixels each are cut into:
// 1 when the whole is too small to share, at most one a band.
inline int StripesFor(int count, double pixelsEach)
{
    const double work = static_cast<double>(count) * std::max(0.0, pixelsEach);
    if (count <= 1 || work < kSerialPixels)
        return 1;
    return static_cast<int>(std::min(static_cast<double>(count), std::ceil(work / kPixelsPerStripe)));
}

// body(cv::Range) over the bands [0, count), each of about `pixelsEach`
// pixels of work (a pixel being a few products and sums: a filter counts a
// pixel a tap): in the calling thread when the whole is small, else on
// several cores.
template <typename Body> void ForBands(int count, double pixelsEach, const Body& body)
{
    if (count <= 0)
        return;
    const int stripes = StripesFor(count, pixelsEach);
    if (stripes <= 1) {
        body(cv::Range(0, count));
        return;
    }
    cv::parallel_for_(cv::Range(0, count), body, stripes);
}

} // namespace specimen
