#pragma once
// Synthetic measurement images of known geometry for the edge finder and the
// engine: blurred steps, ridges and trenches along straight lines.

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include <QStringList>

#include "foundation/numeric/KyrGeometry.h"
#include "measure/engine/MeasureSink.h"

namespace engineimages
{

// Smooth step 0 ... 1 across d = 0.
inline double Step(double d, double sigma)
{
    return 0.5 * (1.0 + std::erf(d / (sigma * std::sqrt(2.0))));
}

// An edge: the straight line through `at` at `angleDeg` (degrees from +x
// towards +y); the signed distance of a pixel centre from it, positive on the
// side (-sin, cos).
struct EdgeLine {
    TDoublePoint At;
    double AngleDeg = 0;
    [[nodiscard]] double Distance(double x, double y) const
    {
        const double a = AngleDeg * kDegToRad;
        return (x - At.X) * -std::sin(a) + (y - At.Y) * std::cos(a);
    }
};

// Keeps the guide's memo lines; rejection texts are asked for.
class MemoSink : public TMeasureSink
{
public:
    bool errorPrint = true;
    QStringList memo;
    [[nodiscard]] bool ErrorPrint() const override { return errorPrint; }
    void AddAnswer(const QString& text) override { memo << text; }
};

enum class Feature { Step, Ridge, Trench };

// 800 x 800 grey image: `low` away from the feature; a step rises to `high`
// across the edge, a ridge (trench) is a band of `width` pixels brighter
// (darker) than its surroundings whose first side is the edge. A ridge's
// (trench's) surroundings more than 10 pixels before the edge fall (rise) by
// `slope` per pixel away from it, so that no flat stretch there counts as an
// extremum.
inline cv::Mat MakeImage(
    const EdgeLine& e, Feature feature, double low, double high, double sigma, double width = 12, double slope = 1.0)
{
    cv::Mat img(800, 800, CV_8U);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x) {
            const double d = e.Distance(x, y);
            double v = 0;
            switch (feature) {
            case Feature::Step:
                v = low + (high - low) * Step(d, sigma);
                break;
            case Feature::Ridge:
                v = low + (high - low) * (Step(d, sigma) - Step(d - width, sigma)) + slope * std::min(d + 10, 0.0);
                break;
            case Feature::Trench:
                v = high - (high - low) * (Step(d, sigma) - Step(d - width, sigma)) - slope * std::min(d + 10, 0.0);
                break;
            }
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(v);
        }
    return img;
}

} // namespace engineimages
