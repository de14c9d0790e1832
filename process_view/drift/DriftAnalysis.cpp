/*
 * Finds the centre of a dark spot enclosed by a bright ring in a grey image. A threshold comes
 * from the accumulated histogram or from a search over working levels, and Binarize uses it to
 * make a two-level image. AnalyseBlobs cleans that image and marks the ring's hole, and
 * CalcCentroid weighs the marked pixels by their grey values. The caller's BinImage carries the
 * result from step to step, so these three must run in that order on the same one.
 */
#include "process_view/drift/DriftAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace driftanalysis
{

// Makes accum[i] the number of pixels at level i or darker: counts 2, 0, 3 give 2, 2, 5.
void Accumulate(const Histogram& counts, Histogram& accum)
{
    int32_t sum = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        sum += counts[i];
        accum[i] = sum;
    }
}

// Finds the first and last working threshold, given that the working levels form one unbroken run.
// With 40 to 60 working, the probes 30, 20, 35 and 15 fail and 40 is met, so low is 40; going up
// from there, 65 fails and walking back gives high 60.
ThresholdRange FindThresholdRange(const std::function<bool(int)>& works)
{
    // Levels outside 1 to 254 count as failing without asking works. This also ends the second
    // loop, since a growing s leaves the range on both sides.
    const auto ok = [&works](int t) { return t >= 1 && t <= 254 && works(t); };
    ThresholdRange r;
    bool lowKnown = false;
    bool highKnown = false;
    int c = 25;
    int s = 5;
    // Outwards from 25 until one working threshold is met; the side it was
    // met from is walked back to its first working level.
    bool met = ok(c);
    while (!met) {
        if (ok(c + s)) {
            int b = 1;
            while (b <= 5 && ok(c + s - b))
                ++b;
            r.low = c + s - b + 1;
            lowKnown = true;
            c = r.low;
            met = true;
        } else if (ok(c - s)) {
            int b = 1;
            while (b <= 5 && ok(c - s + b))
                ++b;
            r.high = c - s + b - 1;
            highKnown = true;
            c = r.high;
            met = true;
        } else {
            s += 5;
            // Both sides have left the range, so no probe worked and the result is returned
            // without found set.
            if (c - s < 1 && c + s > 254)
                return {};
        }
    }
    // From the working level outwards to the first failing step on each
    // side, then back in to the last working level.
    s = 5;
    while (!(lowKnown && highKnown)) {
        if (!lowKnown && !ok(c - s)) {
            int b = 1;
            while (b <= 5 && !ok(c - s + b))
                ++b;
            r.low = std::max(c - s + b, 1);
            lowKnown = true;
        }
        if (!highKnown && !ok(c + s)) {
            int b = 1;
            while (b <= 5 && !ok(c + s - b))
                ++b;
            r.high = std::min(c + s - b, 254);
            highKnown = true;
        }
        s += 5;
    }
    r.found = true;
    return r;
}

int MidThreshold(int low, int high, double ratioPercent)
{
    // The fraction is cut off: 40 and 61 at 50 percent give 40 + 10 = 50.
    return low + static_cast<int>(std::trunc((high - low) * ratioPercent / 100.0));
}

// Picks the level at which the dark pixels first exceed the wanted area. For size 100 and ratio
// 0.1 the target is 1000: a count up to 2000 there gives that level, up to 3000 the level below,
// and a larger jump gives 0.
int AdaptiveThreshold(const Histogram& accum, int size, double bestRatio)
{
    const auto target = static_cast<int64_t>(std::nearbyint(static_cast<double>(size) * size * bestRatio));
    int t = 0;
    for (int i = 0; i < 256; ++i) {
        const int64_t a = accum[static_cast<size_t>(i)];
        if (a > target) {
            if (a > 3 * target)
                t = 0;
            else if (a > 2 * target)
                t = i - 1;
            else
                t = i;
            break;
        }
    }
    // The lower limit also catches i - 1 at level 0; the result is 0 too when no count exceeds the
    // target.
    return std::clamp(t, 0, 244);
}

void Binarize(const cv::Mat& grey, int t, BinImage& bin)
{
    // A grey image smaller than the bin leaves the rest dark instead of holding old pixels.
    bin.fill(kDark);
    const int rows = std::min(kBinStride, grey.rows);
    const int cols = std::min(kBinStride, grey.cols);
    // Wraps the bin's own memory, so the threshold call writes straight into it.
    cv::Mat out(rows, cols, CV_8U, bin.data(), kBinStride);
    // Grey below t is dark: t - 1 is the last dark level.
    cv::threshold(grey(cv::Rect(0, 0, cols, rows)), out, t - 1, 255, cv::THRESH_BINARY);
}

namespace
{

// One pass of the two-level filter: every pair of horizontal, then of
// vertical neighbours that differ becomes bright (dilate) or dark (erode);
// the border stays dark.
void driftPairPass(cv::Mat& m, bool dilate)
{
    // The image must be square, as n serves for rows and columns alike.
    const int n = m.rows;
    const uint8_t to = dilate ? kBright : kDark;
    // Comparisons use the line as it was before the pass, so an edge moves by one pixel and does
    // not run on. Inside the image, dark dark bright bright dilates to dark bright bright bright.
    std::vector<uint8_t> before(static_cast<size_t>(n));
    for (int y = 1; y < n - 1; ++y) {
        uint8_t* row = m.ptr<uint8_t>(y);
        std::copy(row, row + n, before.begin());
        for (int x = 1; x < n - 1; ++x) {
            if (before[static_cast<size_t>(x - 1)] != before[static_cast<size_t>(x)]) {
                if (x - 1 >= 1)
                    row[x - 1] = to;
                row[x] = to;
            }
        }
    }
    for (int x = 1; x < n - 1; ++x) {
        for (int y = 0; y < n; ++y)
            before[static_cast<size_t>(y)] = m.at<uint8_t>(y, x);
        for (int y = 1; y < n - 1; ++y) {
            if (before[static_cast<size_t>(y - 1)] != before[static_cast<size_t>(y)]) {
                if (y - 1 >= 1)
                    m.at<uint8_t>(y - 1, x) = to;
                m.at<uint8_t>(y, x) = to;
            }
        }
    }
}

struct DriftContourCount {
    int outer = 0;
    int inner = 0;
};

// Counts bright regions and their holes. With removeSpecks, outer contours shorter than
// kSpeckSteps are painted dark in target, which must then not be null.
DriftContourCount driftCountContours(const cv::Mat& m, bool removeSpecks, cv::Mat* target)
{
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(m.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    DriftContourCount n;
    for (size_t i = 0; i < contours.size(); ++i) {
        // In this two-level hierarchy an outer contour has no parent (-1), while a hole names the
        // region around it.
        const bool outer = hierarchy[i][3] < 0;
        if (outer && removeSpecks && static_cast<int>(contours[i].size()) < kSpeckSteps) {
            cv::drawContours(*target, contours, static_cast<int>(i), cv::Scalar(kDark), cv::FILLED);
            continue;
        }
        ++(outer ? n.outer : n.inner);
    }
    return n;
}

} // namespace

// Accepts the image only if one bright region with exactly one hole remains, and marks that hole
// with kMark. The bin is changed in place even when the result is false.
bool AnalyseBlobs(BinImage& bin, int size, bool expReduceFilter)
{
    size = std::clamp(size, 3, kBinStride);
    cv::Mat m(size, size, CV_8U, bin.data(), kBinStride);
    for (int y = 0; y < size; ++y) {
        uint8_t* row = m.ptr<uint8_t>(y);
        for (int x = 0; x < size; ++x) {
            // The dark border closes off every bright region and makes pixel (0, 0) part of the
            // outside.
            const bool border = y == 0 || x == 0 || y == size - 1 || x == size - 1;
            row[x] = (!border && row[x] != 0) ? kBright : kDark;
        }
    }
    if (expReduceFilter) {
        // Dilate then erode closes small gaps in the ring; erode then dilate removes thin bright
        // bits.
        driftPairPass(m, true);
        driftPairPass(m, false);
        driftPairPass(m, false);
        driftPairPass(m, true);
    }
    (void)driftCountContours(m, true, &m);
    // Counted afresh, because the first pass still counted holes inside the specks it painted
    // over.
    const DriftContourCount n = driftCountContours(m, false, nullptr);
    if (n.outer != 1 || n.inner != 1)
        return false;
    // The hole is the dark part that the forced-dark border cannot reach.
    cv::Mat labels;
    const cv::Mat dark = m == kDark;
    // Four neighbours for dark match the eight that findContours uses for bright, so a ring closed
    // only diagonally still separates its hole.
    cv::connectedComponents(dark, labels, 4, CV_32S);
    const int outside = labels.at<int32_t>(0, 0);
    for (int y = 0; y < size; ++y) {
        uint8_t* row = m.ptr<uint8_t>(y);
        const int32_t* l = labels.ptr<int32_t>(y);
        for (int x = 0; x < size; ++x)
            if (row[x] == kDark && l[x] != outside)
                row[x] = kMark;
    }
    return true;
}

// Gives the weighted centre of the kMark pixels as an offset from the image centre, positive to
// the right and down. Bin pixel (0, 0) lies at (margin, margin) in grey.
Centroid CalcCentroid(
    const BinImage& bin, const cv::Mat& grey, int margin, int t, int size, double bestRatio, bool check)
{
    Centroid c;
    size = std::clamp(size, 1, kBinStride);
    const double centre = (size - 1) / 2.0;
    c.target = static_cast<double>(size) * size * bestRatio;
    double sw = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (bin[static_cast<size_t>(y * kBinStride + x)] != kMark)
                continue;
            ++c.count;
            const int gy = y + margin;
            const int gx = x + margin;
            const int g = (gy >= 0 && gx >= 0 && gy < grey.rows && gx < grey.cols) ? grey.at<uint8_t>(gy, gx) : 255;
            // Darker pixels weigh more: with t 100, grey 60 weighs 40. The minimum of 1 keeps
            // marked pixels at or above t in the sum.
            const double w = std::max(1, t - g);
            sw += w;
            sx += w * (x - centre);
            sy += w * (y - centre);
        }
    }
    // No pixel was marked, so there is nothing to divide by.
    if (sw < 1e-10)
        return c;
    c.x = sx / sw;
    c.y = sy / sw;
    // With check, a target of 1000 accepts 100 to 2000 pixels. The position is filled in even when
    // ok is false.
    c.ok = !(check && (c.count < 0.1 * c.target || c.count > 2.0 * c.target));
    return c;
}

// Steps to alternate sides with growing width. From t 100 and delta 0, attempts 1 to 4 give 102,
// 98, 104 and 96 if each result and delta are passed back in.
int NextSpotThreshold(int t, int attempt, int& delta)
{
    delta = delta > 0 ? -2 * attempt : 2 * attempt;
    return std::max(t + delta, 1);
}

} // namespace driftanalysis
