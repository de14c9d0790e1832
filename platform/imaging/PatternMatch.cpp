#include "platform/imaging/PatternMatch.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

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

// A model's transform at one transform size, with its mean and spread.
struct ModelSpectrum {
    cv::Mat pixels;
    cv::Size size;
    cv::Mat spectrum;
    double mean = 0.0;
    double norm = 0.0; // variance
};

bool SamePixels(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    const size_t bytes = static_cast<size_t>(a.cols) * a.elemSize();
    for (int y = 0; y < a.rows; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), bytes) != 0)
            return false;
    return true;
}

// The working pictures of the search, kept from one search to the next: a
// search allocates some megabytes, which fresh from the system cost a page
// fault every few kilobytes, more than the search itself.
struct SearchBuffers {
    cv::Mat image; // the region, padded to the transform's size
    cv::Mat imageSpectrum;
    // The transforms of the last models searched, latest first: a recipe's
    // points search one model after another again and again (the dies of a
    // step-and-repeat are one pattern; coarse and fine take turns).
    std::list<ModelSpectrum> models;
    cv::Mat product;
    cv::Mat correlation;
    cv::Mat sum;
    cv::Mat squares;
};

// One row of coefficients from the correlation and the region's window sums.
void coefficientRow(const SearchBuffers& b, int y, int places, double area, double norm, float* out)
{
    const double* sums = b.sum.ptr<double>(y);
    const double* squares = b.squares.ptr<double>(y);
    const float* c = b.correlation.ptr<float>(y);
    for (int x = 0; x < places; ++x) {
        const double wndSum = sums[x];
        const double wndSum2 = squares[x];
        const double diff2 = std::max(wndSum2 - wndSum * wndSum / area, 0.0);
        // A flat stretch of the region: its rounding is no score.
        const double t = diff2 <= std::min(0.5, 10 * FLT_EPSILON * wndSum2) ? 0.0 : std::sqrt(diff2) * norm;
        double num = c[x];
        if (std::fabs(num) < t)
            num /= t;
        else if (std::fabs(num) < t * 1.125)
            num = num > 0 ? 1.0 : -1.0;
        else
            num = 0.0;
        out[x] = static_cast<float>(num);
    }
}

// The model's transform at the size, made once for the last few models.
const ModelSpectrum& spectrumOf(SearchBuffers& b, const cv::Mat& model, cv::Size size)
{
    constexpr size_t kKept = 4;
    for (auto it = b.models.begin(); it != b.models.end(); ++it)
        if (it->size == size && SamePixels(it->pixels, model)) {
            b.models.splice(b.models.begin(), b.models, it);
            return b.models.front();
        }
    if (b.models.size() >= kKept)
        b.models.pop_back();
    ModelSpectrum& m = b.models.emplace_front();
    m.pixels = model.clone();
    m.size = size;
    cv::Scalar mean, sdv;
    cv::meanStdDev(model, mean, sdv);
    m.mean = mean[0];
    m.norm = sdv[0] * sdv[0];
    cv::Mat padded(size, CV_32F, cv::Scalar(0.0));
    model.convertTo(padded(cv::Rect(0, 0, model.cols, model.rows)), CV_32F, 1.0, -m.mean);
    cv::dft(padded, m.spectrum, 0, model.rows);
    return m;
}

// The normalised correlation coefficient of an 8-bit model at every place in
// an 8-bit region, as cv::matchTemplate's TM_CCOEFF_NORMED gives it (its
// treatment of flat models and flat stretches included). The correlation is
// the product of the transforms of the region and of the model less its
// mean: the model's transform is kept for the searches to come, where the
// library makes it again at every search, and a model of mean zero needs no
// correction by the window's sum, which also keeps its rounding small.
void CorrelationCoefficients(const cv::Mat& region, const cv::Mat& model, cv::Mat& res)
{
    thread_local SearchBuffers b;
    const int W = region.cols, H = region.rows, w = model.cols, h = model.rows;
    const int rw = W - w + 1, rh = H - h + 1;
    res.create(rh, rw, CV_32F);
    // A correlation taken round the picture's edge never reaches the places
    // kept: every one of them has the whole model inside the region.
    const cv::Size size(cv::getOptimalDFTSize(W), cv::getOptimalDFTSize(H));
    const ModelSpectrum& m = spectrumOf(b, model, size);
    const double area = static_cast<double>(w) * h;
    if (m.norm < DBL_EPSILON) {
        res.setTo(1.0f);
        return;
    }
    b.image.create(size, CV_32F);
    b.image(cv::Rect(W, 0, size.width - W, size.height)).setTo(0.0f);
    b.image(cv::Rect(0, H, W, size.height - H)).setTo(0.0f);
    region.convertTo(b.image(cv::Rect(0, 0, W, H)), CV_32F);
    cv::dft(b.image, b.imageSpectrum, 0, H);
    cv::mulSpectrums(b.imageSpectrum, m.spectrum, b.product, 0, true);
    cv::dft(b.product, b.correlation, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, rh);
    WindowSums(region, w, h, b.sum, b.squares);
    const double norm = std::sqrt(m.norm) * std::sqrt(area);
    for (int y = 0; y < rh; ++y)
        coefficientRow(b, y, rw, area, norm, res.ptr<float>(y));
}

} // namespace

void WindowSums(const cv::Mat& picture, int w, int h, cv::Mat& sums, cv::Mat& squares)
{
    CV_Assert(picture.type() == CV_8UC1 && w >= 1 && h >= 1 && w <= picture.cols && h <= picture.rows);
    const int cols = picture.cols;
    const int rw = cols - w + 1, rh = picture.rows - h + 1;
    sums.create(rh, rw, CV_64F);
    squares.create(rh, rw, CV_64F);
    // Each column's sums over the window's rows, moved down a row at a time;
    // then along each row the window's sums of them, moved a column at a
    // time. Every sum is an integer, kept exact in 64 bits (a column holds
    // at most a few thousand pixels of at most 255 squared), and turned to
    // a double once: the value the integral's corners give exactly, as
    // they are exact integers too.
    thread_local std::vector<std::int64_t> column, columnSquares;
    column.assign(static_cast<size_t>(cols), 0);
    columnSquares.assign(static_cast<size_t>(cols), 0);
    std::int64_t* cs = column.data();
    std::int64_t* cq = columnSquares.data();
    for (int r = 0; r < h; ++r) {
        const uchar* p = picture.ptr<uchar>(r);
        for (int x = 0; x < cols; ++x) {
            const std::int64_t v = p[x];
            cs[x] += v;
            cq[x] += v * v;
        }
    }
    for (int y = 0; y < rh; ++y) {
        if (y > 0) {
            const uchar* out = picture.ptr<uchar>(y - 1);
            const uchar* in = picture.ptr<uchar>(y + h - 1);
            for (int x = 0; x < cols; ++x) {
                const std::int64_t a = in[x], d = out[x];
                cs[x] += a - d;
                cq[x] += a * a - d * d;
            }
        }
        std::int64_t s = 0, q = 0;
        for (int x = 0; x < w; ++x) {
            s += cs[x];
            q += cq[x];
        }
        double* ps = sums.ptr<double>(y);
        double* pq = squares.ptr<double>(y);
        ps[0] = static_cast<double>(s);
        pq[0] = static_cast<double>(q);
        for (int x = 1; x < rw; ++x) {
            s += cs[x + w - 1] - cs[x - 1];
            q += cq[x + w - 1] - cq[x - 1];
            ps[x] = static_cast<double>(s);
            pq[x] = static_cast<double>(q);
        }
    }
}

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
    } else if (region.type() == CV_8UC1 && model.type() == CV_8UC1) {
        CorrelationCoefficients(region, model, res);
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
