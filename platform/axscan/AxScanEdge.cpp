// The wafer-edge search of the shown image: the coarse wafer alignment
// turns the edge pixel it gives into a point of the wafer's outline.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"

namespace
{

// Half the band across the line whose grey is averaged (pixels each side).
constexpr int kEdgeBandHalf = 4;
// Pixels averaged on each side of a step.
constexpr int kEdgeSpan = 6;
constexpr double kEdgeDegToRad = 3.14159265358979323846 / 180.0;

// How far from p the line in direction d stays inside [0, limit] (a picture axis).
double ReachAlong(double p, double d, double limit)
{
    if (d > 1e-12)
        return (limit - p) / d;
    if (d < -1e-12)
        return -p / d;
    return std::numeric_limits<double>::infinity();
}

} // namespace

std::optional<cv::Point2d> TAxScanForm::EdgeAlongLine(const cv::Mat& grey, double directionDeg)
{
    if (grey.empty() || grey.type() != CV_8U)
        return std::nullopt;
    // Picture coordinates: pixel (i, j) covers [i, i + 1) x [j, j + 1), so the
    // centre is (width / 2, height / 2); samples are taken at pixel centres.
    const cv::Point2d c(grey.cols / 2.0, grey.rows / 2.0);
    const cv::Point2d ci = c - cv::Point2d(0.5, 0.5);
    const cv::Point2d d(std::cos(directionDeg * kEdgeDegToRad), -std::sin(directionDeg * kEdgeDegToRad));
    const cv::Point2d n(-d.y, d.x);
    const double right = grey.cols - 1.0;
    const double bottom = grey.rows - 1.0;
    const int ahead
        = static_cast<int>(std::floor(std::min(ReachAlong(ci.x, d.x, right), ReachAlong(ci.y, d.y, bottom))));
    const int behind
        = static_cast<int>(std::floor(std::min(ReachAlong(ci.x, -d.x, right), ReachAlong(ci.y, -d.y, bottom))));
    const int length = ahead + behind + 1;
    if (ahead < 0 || behind < 0 || length < 2 * kEdgeSpan + 1)
        return std::nullopt;
    // The band along the line as a picture of its own: column k is the
    // point k - behind pixels along the line, row j the offset j - half across it.
    const cv::Point2d start = ci - d * behind - n * kEdgeBandHalf;
    const cv::Matx23d toPicture(d.x, n.x, start.x, d.y, n.y, start.y);
    cv::Mat band;
    cv::warpAffine(grey, band, cv::Mat(toPicture), cv::Size(length, 2 * kEdgeBandHalf + 1),
        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::Mat profile;
    cv::reduce(band, profile, 0, cv::REDUCE_AVG, CV_32F);
    const float* p = profile.ptr<float>(0);
    // Step at i: the mean of the span from i on minus the mean of the span before i.
    std::vector<double> sums(static_cast<size_t>(length) + 1, 0.0);
    for (int i = 0; i < length; ++i)
        sums[static_cast<size_t>(i) + 1] = sums[static_cast<size_t>(i)] + p[i];
    const auto stepAt = [&](int i) {
        const auto u = static_cast<size_t>(i);
        return (sums[u + kEdgeSpan] - 2.0 * sums[u] + sums[u - kEdgeSpan]) / kEdgeSpan;
    };
    // The wafer is brighter than the holder: going outwards the grey falls,
    // whichever side of the centre the edge lies on. A rise is the far side
    // of the wafer or the holder's own rim.
    const auto fallAt = [&](int i) { return -stepAt(i); };
    int best = -1;
    double bestStep = 0.0;
    for (int i = kEdgeSpan; i + kEdgeSpan <= length; ++i) {
        const double s = fallAt(i);
        if (s > bestStep) {
            bestStep = s;
            best = i;
        }
    }
    if (best < 0 || bestStep < kAxEdgeMinStep)
        return std::nullopt;
    // The step lies between samples best - 1 and best; a parabola through the
    // neighbouring steps places it between pixels.
    double offset = 0.0;
    if (best > kEdgeSpan && best + kEdgeSpan < length) {
        const double a = fallAt(best - 1);
        const double b = bestStep;
        const double e = fallAt(best + 1);
        const double curve = a - 2.0 * b + e;
        if (curve < 0.0)
            offset = std::clamp(0.5 * (a - e) / curve, -0.5, 0.5);
    }
    const double t = best - 0.5 + offset - behind;
    return c + d * t;
}

int16_t TAxScanForm::SearchWaferEdge(int, int, int width, int height, double directionDeg, double& x, double& y)
{
    Advance(true);
    x = width / 2.0;
    y = height / 2.0;
    const QRect r = QRect(0, 0, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty() || image_.format() != QImage::Format_Grayscale8)
        return 0;
    // A view of the shown pixels, read only.
    const cv::Mat whole(image_.height(), image_.width(), CV_8U, const_cast<uchar*>(image_.constBits()),
        static_cast<size_t>(image_.bytesPerLine()));
    const std::optional<cv::Point2d> edge = EdgeAlongLine(whole(cv::Rect(0, 0, r.width(), r.height())), directionDeg);
    if (!edge)
        return 0;
    x = edge->x;
    y = edge->y;
    return 1;
}
