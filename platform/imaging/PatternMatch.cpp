#include "platform/imaging/PatternMatch.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace imaging
{

namespace
{

// Offset of the vertex of the parabola through a, b, c from b's place, or 0
// at the edge of the scores or where b is no maximum.
double PatternParabolaOffset(const cv::Mat& res, cv::Point at, bool alongX)
{
    const int i = alongX ? at.x : at.y;
    const int n = alongX ? res.cols : res.rows;
    if (i <= 0 || i >= n - 1)
        return 0.0;
    const auto value = [&](int k) {
        return static_cast<double>(alongX ? res.at<float>(at.y, k) : res.at<float>(k, at.x));
    };
    const double a = value(i - 1), b = value(i), c = value(i + 1);
    const double d = a - 2 * b + c;
    return d < 0.0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
}

} // namespace

TemplateMatch FindTemplate(const cv::Mat& region, const cv::Mat& model, const cv::Mat& mask)
{
    TemplateMatch m;
    if (region.empty() || model.empty() || region.cols < model.cols || region.rows < model.rows)
        return m;
    cv::Mat res;
    if (!mask.empty()) {
        cv::matchTemplate(region, model, res, cv::TM_CCOEFF_NORMED, mask);
        // A flat stretch of the image gives no score rather than a wild one.
        cv::patchNaNs(res, 0.0);
        cv::threshold(res, res, 1.0, 1.0, cv::THRESH_TRUNC);
        res.setTo(0.0f, res < -1.0f);
    } else {
        cv::matchTemplate(region, model, res, cv::TM_CCOEFF_NORMED);
    }
    double best = 0.0;
    cv::Point at;
    cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
    m.Valid = true;
    m.Score = best;
    m.X = at.x + PatternParabolaOffset(res, at, true) + (model.cols - 1) / 2.0;
    m.Y = at.y + PatternParabolaOffset(res, at, false) + (model.rows - 1) / 2.0;
    return m;
}

} // namespace imaging
