// The automatic functions: contrast and brightness after the target
// intensity (ACB) and auto focus. Both work through the chain's requests:
// get-external reads the present value, set-external changes it, and each
// step waits for a frame scanned after its change.
#include <algorithm>
#include <cmath>

#include <QLoggingCategory>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/AxScanState.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/imaging/CvImage.h"

Q_DECLARE_LOGGING_CATEGORY(lcAxScan)

namespace
{

// ACB: within this many grey levels the mean counts as on target; the
// spread of grey levels it keeps between the two limits.
constexpr double kAcbTolerance = 2.0;
constexpr double kAcbLowSpread = 12.0;
constexpr double kAcbClipped = 0.02;
// The board works in the host's units, which the main window answers its
// requests in: the detector channel's volts, contrast 0..10 V, brightness
// -10..10 V. Grey levels per volt of brightness and the share of an error
// corrected per step.
constexpr double kGreyPerBrightness = 12.8;
constexpr double kAcbDamping = 0.8;
constexpr double kContrastStep = 0.2;
constexpr double kContrastMax = 10.0;
constexpr double kBrightnessMax = 10.0;

// The vertex of a least-squares parabola through the points; nullopt when
// they do not bend downwards.
std::optional<double> PeakOf(const std::vector<double>& xs, const std::vector<double>& ys)
{
    if (xs.size() < 3)
        return std::nullopt;
    // Centre and scale x for a well-conditioned fit.
    const double x0 = xs[xs.size() / 2];
    const double scale = std::max(1e-12, std::fabs(xs.back() - xs.front()));
    cv::Mat a(static_cast<int>(xs.size()), 3, CV_64F), b(static_cast<int>(xs.size()), 1, CV_64F);
    for (size_t i = 0; i < xs.size(); ++i) {
        const double t = (xs[i] - x0) / scale;
        a.at<double>(static_cast<int>(i), 0) = t * t;
        a.at<double>(static_cast<int>(i), 1) = t;
        a.at<double>(static_cast<int>(i), 2) = 1.0;
        b.at<double>(static_cast<int>(i), 0) = ys[i];
    }
    cv::Mat c;
    if (!cv::solve(a, b, c, cv::DECOMP_SVD) || c.at<double>(0) >= 0.0)
        return std::nullopt;
    const double t = -c.at<double>(1) / (2.0 * c.at<double>(0));
    return std::clamp(x0 + t * scale, xs.front(), xs.back());
}

} // namespace

void TAxScanForm::SetACBTargetIntensity(int value)
{
    // A target outside the grey scale (a caller's "none stored", -1) would
    // drive the picture to black or white: it is refused, the target in use stays.
    if (value < 0 || value > 255) {
        qCWarning(lcAxScan) << "ACB target" << value << "refused: the target is a grey level of 0 to 255; board"
                            << activeBoardId_ << "keeps" << acbTarget_[static_cast<size_t>(activeBoardId_)];
        return;
    }
    acbTarget_[static_cast<size_t>(activeBoardId_)] = value;
}

int16_t TAxScanForm::StartAcb(int left, int top, int width, int height)
{
    const int board = d_->run_ ? d_->run_->board : activeBoardId_;
    double contrast = 0.0;
    double brightness = 0.0;
    ScanChain& chain = ScanChain::instance();
    if (!chain.RaiseGetExternal(board, kAxInfoContrast, 0, contrast)
        || !chain.RaiseGetExternal(board, kAxInfoBrightness, 0, brightness))
        return -1;
    d_->acb_ = Acb { cv::Rect(left, top, width, height), contrast, brightness, GetTickCount() };
    acbScore_ = 0;
    return 0;
}

void TAxScanForm::StopAcb()
{
    d_->acb_.reset();
}

void TAxScanForm::StepAcb(int64_t submitTick)
{
    Acb& a = *d_->acb_;
    if (submitTick < a.changedAt || image_.isNull())
        return;
    const cv::Rect r = a.rect & cv::Rect(0, 0, image_.width(), image_.height());
    if (r.empty())
        return;
    const cv::Mat area = imaging::GreyMatOf(image_)(r);
    cv::Scalar mean, spread;
    cv::meanStdDev(area, mean, spread);
    const int board = d_->run_ ? d_->run_->board : activeBoardId_;
    const double error = acbTarget_[static_cast<size_t>(board)] - mean[0];
    acbAverage_ = mean[0];
    acbScore_ = static_cast<int>(std::clamp(std::lround(100.0 - 2.0 * std::fabs(error)), 0L, 100L));
    if (AcbNeverEnds)
        acbScore_ = std::min(acbScore_, 50);
    const double clipped = static_cast<double>(cv::countNonZero(area == 255) + cv::countNonZero(area == 0))
        / static_cast<double>(r.area());
    bool changed = false;
    if (clipped > kAcbClipped && a.contrast > 0.0) {
        a.contrast = std::max(0.0, a.contrast - kContrastStep);
        changed = true;
    } else if (spread[0] < kAcbLowSpread && a.contrast < kContrastMax) {
        a.contrast = std::min(kContrastMax, a.contrast + kContrastStep);
        changed = true;
    }
    if (std::fabs(error) > kAcbTolerance) {
        a.brightness
            = std::clamp(a.brightness + kAcbDamping * error / kGreyPerBrightness, -kBrightnessMax, kBrightnessMax);
        changed = true;
    }
    if (!changed)
        return;
    ScanChain::instance().RaiseSetExternal(board, kAxInfoContrast, a.contrast);
    ScanChain::instance().RaiseSetExternal(board, kAxInfoBrightness, a.brightness);
    if (d_->acb_)
        d_->acb_->changedAt = GetTickCount() + 1;
}

int16_t TAxScanForm::StartAutoFocus(int, int, int calcType, int preSmooth, int dotAddSize, int shrink, int olDelay,
    double searchRange, double searchStep)
{
    if (!d_->run_ || !(searchStep > 0.0) || !(searchRange > 0.0))
        return -1;
    double lens = 0.0;
    if (!ScanChain::instance().RaiseGetExternal(d_->run_->board, kAxInfoObjectiveFine, 0, lens))
        return -1;
    AutoFocus a;
    a.olDelay = std::max(0, olDelay);
    a.calcType = calcType;
    a.preSmooth = preSmooth != 0;
    a.dotAdd = std::max(1, dotAddSize);
    a.shrink = std::clamp(shrink, 1, 8);
    a.step = searchStep;
    // The coarse pass: the whole range around the present value.
    const int n = std::clamp(static_cast<int>(std::lround(searchRange / searchStep)), 2, 200);
    for (int k = 0; k <= n; ++k)
        a.positions.push_back(lens - searchRange / 2.0 + searchRange * k / n);
    af_ = std::move(a);
    qCDebug(lcAxScan) << "auto focus board" << d_->run_->board << "from lens" << lens << "range" << searchRange
                      << "step" << searchStep << "settling" << af_->olDelay << "ms";
    MoveLens(af_->positions.front());
    return 0;
}

void TAxScanForm::StopAutoFocus()
{
    af_.reset();
}

bool TAxScanForm::IsAutoFocusBusy()
{
    Advance(true);
    return af_.has_value();
}

void TAxScanForm::SetMovingAverageWeight(double weight)
{
    if (!(weight > 0.0 && weight <= 1.0))
        throw EAxScanError(QStringLiteral("Moving average weight %1 out of range").arg(weight));
    movingAverageWeight_ = weight;
}

void TAxScanForm::MoveLens(double value)
{
    const int board = d_->run_ ? d_->run_->board : activeBoardId_;
    ScanChain::instance().RaiseSetExternal(board, kAxInfoObjectiveFine, value);
    if (af_)
        af_->settleUntil = GetTickCount() + af_->olDelay + 1;
}

double TAxScanForm::FocusScore() const
{
    cv::Mat img = d_->lastFrame_;
    if (img.empty())
        return 0.0;
    const AutoFocus& a = *af_;
    if (a.shrink > 1)
        cv::resize(img, img, cv::Size(), 1.0 / a.shrink, 1.0 / a.shrink, cv::INTER_AREA);
    cv::Mat f;
    img.convertTo(f, CV_32F);
    if (a.preSmooth)
        cv::GaussianBlur(f, f, cv::Size(0, 0), 1.0);
    if (a.calcType == 1) {
        cv::Mat lap;
        cv::Laplacian(f, lap, CV_32F);
        cv::Scalar mean, dev;
        cv::meanStdDev(lap, mean, dev);
        return dev[0] * dev[0];
    }
    // Differences between pixels a few apart, squared: large for sharp edges.
    const int d = std::min({ 1 + a.dotAdd / 4, f.cols - 1, f.rows - 1 });
    if (d < 1)
        return 0.0;
    cv::Mat dx = f(cv::Rect(d, 0, f.cols - d, f.rows)) - f(cv::Rect(0, 0, f.cols - d, f.rows));
    cv::Mat dy = f(cv::Rect(0, d, f.cols, f.rows - d)) - f(cv::Rect(0, 0, f.cols, f.rows - d));
    return cv::mean(dx.mul(dx))[0] + cv::mean(dy.mul(dy))[0];
}

void TAxScanForm::StepAutoFocus(int64_t submitTick)
{
    AutoFocus& a = *af_;
    if (submitTick < a.settleUntil)
        return;
    a.scores.push_back(FocusScore());
    if (++a.next < a.positions.size()) {
        MoveLens(a.positions[a.next]);
        return;
    }
    // The pass is done: fit the best score and its neighbours.
    const size_t best = static_cast<size_t>(std::max_element(a.scores.begin(), a.scores.end()) - a.scores.begin());
    const size_t from = best >= 2 ? best - 2 : 0;
    const size_t to = std::min(a.scores.size(), best + 3);
    const std::vector<double> xs(
        a.positions.begin() + static_cast<std::ptrdiff_t>(from), a.positions.begin() + static_cast<std::ptrdiff_t>(to));
    const std::vector<double> ys(
        a.scores.begin() + static_cast<std::ptrdiff_t>(from), a.scores.begin() + static_cast<std::ptrdiff_t>(to));
    const double peak = PeakOf(xs, ys).value_or(a.positions[best]);
    if (AutoFocusNeverEnds) {
        // The same coarse pass again, without end.
        a.scores.clear();
        a.next = 0;
        MoveLens(a.positions.front());
        return;
    }
    if (a.pass == 0) {
        // A finer pass of half steps over two steps either side.
        a.pass = 1;
        a.positions.clear();
        a.scores.clear();
        a.next = 0;
        for (int k = -4; k <= 4; ++k)
            a.positions.push_back(peak + k * a.step / 2.0);
        MoveLens(a.positions.front());
        return;
    }
    qCDebug(lcAxScan) << "auto focus ends at lens" << peak;
    af_.reset();
    MoveLens(peak);
}
