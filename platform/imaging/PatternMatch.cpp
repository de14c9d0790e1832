#include "platform/imaging/PatternMatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/ColumnFft.h"

namespace imaging
{

namespace
{

// Offset of the vertex of the parabola through a, b, c from b's place, or 0
// at the edge of the scores or where b is no maximum; score(x, y) gives the
// score of a place.
template <typename Score> double PatternParabolaOffset(const Score& score, cv::Size places, cv::Point at, bool alongX)
{
    const int i = alongX ? at.x : at.y;
    const int n = alongX ? places.width : places.height;
    if (i <= 0 || i >= n - 1)
        return 0.0;
    const auto value = [&](int k) { return static_cast<double>(alongX ? score(k, at.y) : score(at.x, k)); };
    const double a = value(i - 1), b = value(i), c = value(i + 1);
    const double d = a - 2 * b + c;
    return d < 0.0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
}

using Lane = ColumnFft::Lane;
constexpr int kLanes = ColumnFft::kLanes;

// A model's transform at one transform size (laid out as spectrumOf makes
// it), with its mean and spread.
struct ModelSpectrum {
    cv::Mat pixels;
    cv::Size size;
    std::vector<Lane> re;
    std::vector<Lane> im;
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

// The transforms of a picture's rows at a transform width: the real and
// the imaginary parts of each row's frequencies 0 ... width / 2 (the others
// are their conjugates), as two planes of floats, each row padded to a
// multiple of the lanes; the rows come in groups of twice the lanes.
struct RowSpectra {
    cv::Mat re;
    cv::Mat im;
};

// The working pictures of the search, kept from one search to the next: a
// search allocates some megabytes, which fresh from the system cost a page
// fault every few kilobytes, more than the search itself.
struct SearchBuffers {
    RowSpectra region; // the transforms of the region's rows
    RowSpectra correlation; // and those of the correlation, by its columns' inverse
    ColumnFft rows; // transforms along the rows
    ColumnFft columns; // and along the columns
    std::vector<Lane> re; // the lanes being transformed
    std::vector<Lane> im;
    std::vector<Lane> work;
    std::vector<uchar> zeros; // a row of zeros, for the rows below a picture
    // The transforms of the last models searched, latest first: a recipe's
    // points search one model after another again and again (the dies of a
    // step-and-repeat are one pattern; coarse and fine take turns).
    std::list<ModelSpectrum> models;
    cv::Mat placeCorrelation; // the correlation at every place
    cv::Mat sum;
    cv::Mat squares;
};

// The coefficient of one place from its correlation and its window's sums,
// as the library scores it: a flat stretch of the region scores nothing
// (its rounding is no score), and a correlation just past the window's
// spread counts as a full match.
inline float Coefficient(double wndSum, double wndSum2, double correlation, double area, double norm)
{
    const double diff2 = std::max(wndSum2 - wndSum * wndSum / area, 0.0);
    const double t = diff2 <= std::min(0.5, 10 * FLT_EPSILON * wndSum2) ? 0.0 : std::sqrt(diff2) * norm;
    double num = correlation;
    if (std::fabs(num) < t)
        num /= t;
    else if (std::fabs(num) < t * 1.125)
        num = num > 0 ? 1.0 : -1.0;
    else
        num = 0.0;
    return static_cast<float>(num);
}

// The frequencies of a real row that its transform holds apart from their
// conjugates.
int Frequencies(int width)
{
    return width / 2 + 1;
}

int Groups(int count, int size)
{
    return (count + size - 1) / size;
}

// The transforms of the rows of an 8-bit picture less an offset, padded
// with zeros to the transform's width. Two rows go into one complex
// transform, as its real and its imaginary part, and the lanes take four
// such pairs at once; the pair's transforms come apart by the symmetry of
// a real row's transform.
void TransformRows(const cv::Mat& picture, float offset, SearchBuffers& b, RowSpectra& out)
{
    const ColumnFft& fft = b.rows;
    const int width = fft.size(), frequencies = Frequencies(width);
    const int groups = Groups(picture.rows, 2 * kLanes);
    out.re.create(groups * 2 * kLanes, Groups(frequencies, kLanes) * kLanes, CV_32F);
    out.im.create(out.re.size(), CV_32F);
    if (b.zeros.size() < static_cast<size_t>(picture.cols))
        b.zeros.assign(static_cast<size_t>(picture.cols), 0);
    Lane* zr = b.re.data();
    Lane* zi = b.im.data();
    for (int g = 0; g < groups; ++g) {
        const int y0 = g * 2 * kLanes;
        // Rows below the picture are zeros, not zeros less the offset. Each
        // lane of the offsets is set by its own name: GCC 12 with the
        // undefined-behaviour sanitizer's integer checks stores through
        // (c ? a : b)[i] of two vectors into a copy, and the offsets of
        // three rows in every eight stayed zero.
        const uchar* lines[2 * kLanes];
        Lane offsetA {}, offsetB {};
        for (int l = 0; l < 2 * kLanes; ++l) {
            const bool inside = y0 + l < picture.rows;
            lines[l] = inside ? picture.ptr<uchar>(y0 + l) : b.zeros.data();
            const float o = inside ? offset : 0.0f;
            if (l < kLanes)
                offsetA[l] = o;
            else
                offsetB[l - kLanes] = o;
        }
        for (int x = 0; x < picture.cols; ++x) {
            Lane a, c;
            for (int l = 0; l < kLanes; ++l) {
                a[l] = static_cast<float>(lines[l][x]);
                c[l] = static_cast<float>(lines[kLanes + l][x]);
            }
            zr[x] = a - offsetA;
            zi[x] = c - offsetB;
        }
        for (int x = picture.cols; x < width; ++x) {
            zr[x] = Lane {};
            zi[x] = Lane {};
        }
        fft.transform(zr, zi, b.work.data(), false);
        // Z = A + iB of the real rows a and b: A(k) = (Z(k) + conj Z(-k)) / 2,
        // B(k) = (Z(k) - conj Z(-k)) / 2i.
        float* re[2 * kLanes];
        float* im[2 * kLanes];
        for (int l = 0; l < 2 * kLanes; ++l) {
            re[l] = out.re.ptr<float>(y0 + l);
            im[l] = out.im.ptr<float>(y0 + l);
        }
        for (int k = 0; k < frequencies; ++k) {
            const int mirror = k == 0 ? 0 : width - k;
            const Lane pr = zr[k], pi = zi[k], qr = zr[mirror], qi = zi[mirror];
            const Lane ar = (pr + qr) * 0.5f, ai = (pi - qi) * 0.5f;
            const Lane br = (pi + qi) * 0.5f, bi = (qr - pr) * 0.5f;
            for (int l = 0; l < kLanes; ++l) {
                re[l][k] = ar[l];
                im[l][k] = ai[l];
                re[kLanes + l][k] = br[l];
                im[kLanes + l][k] = bi[l];
            }
        }
    }
}

// The real rows 0 ... rows - 1 whose transforms the spectra hold, their
// first keep values each, by the inverse transform (unscaled) of two rows
// at once.
void InverseRows(const RowSpectra& spectra, int rows, int keep, SearchBuffers& b, cv::Mat& out)
{
    const ColumnFft& fft = b.rows;
    const int width = fft.size(), frequencies = Frequencies(width);
    out.create(rows, keep, CV_32F);
    Lane* zr = b.re.data();
    Lane* zi = b.im.data();
    for (int g = 0; g < Groups(rows, 2 * kLanes); ++g) {
        const int y0 = g * 2 * kLanes;
        // Z = A + iB, and at -k conj A + i conj B; the frequencies 0 and, of
        // an even width, width / 2 of a real row are real.
        const float* re[2 * kLanes];
        const float* im[2 * kLanes];
        for (int l = 0; l < 2 * kLanes; ++l) {
            re[l] = spectra.re.ptr<float>(y0 + l);
            im[l] = spectra.im.ptr<float>(y0 + l);
        }
        for (int k = 0; k < frequencies; ++k) {
            Lane ar, ai, br, bi;
            for (int l = 0; l < kLanes; ++l) {
                ar[l] = re[l][k];
                ai[l] = im[l][k];
                br[l] = re[kLanes + l][k];
                bi[l] = im[kLanes + l][k];
            }
            const bool real = k == 0 || 2 * k == width;
            if (real) {
                ai = Lane {};
                bi = Lane {};
            }
            zr[k] = ar - bi;
            zi[k] = ai + br;
            if (!real) {
                zr[width - k] = ar + bi;
                zi[width - k] = br - ai;
            }
        }
        fft.transform(zr, zi, b.work.data(), true);
        for (int l = 0; l < 2 * kLanes && y0 + l < rows; ++l) {
            float* row = out.ptr<float>(y0 + l);
            const Lane* z = l < kLanes ? zr : zi;
            for (int x = 0; x < keep; ++x)
                row[x] = z[x][l % kLanes];
        }
    }
}

// The columns of the lanes' frequencies k0 ... k0 + kLanes - 1 of the rows'
// transforms, zero below the given rows.
void GatherColumns(const RowSpectra& spectra, int rows, int k0, Lane* re, Lane* im, int n)
{
    for (int y = 0; y < rows; ++y) {
        std::memcpy(&re[y], spectra.re.ptr<float>(y) + k0, sizeof(Lane));
        std::memcpy(&im[y], spectra.im.ptr<float>(y) + k0, sizeof(Lane));
    }
    for (int y = rows; y < n; ++y) {
        re[y] = Lane {};
        im[y] = Lane {};
    }
}

void ScatterColumns(const Lane* re, const Lane* im, int rows, int k0, RowSpectra& spectra)
{
    for (int y = 0; y < rows; ++y) {
        std::memcpy(spectra.re.ptr<float>(y) + k0, &re[y], sizeof(Lane));
        std::memcpy(spectra.im.ptr<float>(y) + k0, &im[y], sizeof(Lane));
    }
}

// Room for the lanes of transforms along the rows and the columns.
void MakeRoom(SearchBuffers& b)
{
    const size_t n = static_cast<size_t>(std::max(b.rows.size(), b.columns.size()));
    b.re.resize(n);
    b.im.resize(n);
    b.work.resize(2 * n);
}

// The model's transform at the size, made once for the last few models:
// the model less its mean, padded to the size, its rows transformed, then
// its columns, conjugated and divided by the size's area (which the inverse
// leaves out), a column of each lane's frequencies after the other.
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
    RowSpectra rows;
    TransformRows(model, static_cast<float>(m.mean), b, rows);
    const int n = size.height;
    const int groups = Groups(Frequencies(size.width), kLanes);
    m.re.resize(static_cast<size_t>(groups) * n);
    m.im.resize(m.re.size());
    const float scale = static_cast<float>(1.0 / (static_cast<double>(size.width) * size.height));
    for (int g = 0; g < groups; ++g) {
        Lane* re = m.re.data() + static_cast<size_t>(g) * n;
        Lane* im = m.im.data() + static_cast<size_t>(g) * n;
        GatherColumns(rows, model.rows, g * kLanes, re, im, n);
        b.columns.transform(re, im, b.work.data(), false);
        for (int y = 0; y < n; ++y) {
            re[y] *= scale;
            im[y] *= -scale;
        }
    }
    return m;
}

// The best place of an 8-bit model in an 8-bit region by the normalised
// correlation coefficient, as cv::matchTemplate's TM_CCOEFF_NORMED scores
// every place and cv::minMaxLoc picks the first of the highest scores (its
// treatment of flat models and flat stretches included). The correlation is
// the product of the transforms of the region and of the model less its
// mean: the model's transform is kept for the searches to come, where the
// library makes it again at every search, and a model of mean zero needs no
// correction by the window's sum, which also keeps its rounding small.
//
// Only the places that can beat the best so far are scored in full: a place
// scores at most the best when its correlation is not positive or when its
// square is below the best's square times the window's spread, which its
// exact sums give without a root or a division. The places scored, the best
// one and its neighbours among them, get the very value the full table of
// scores would hold, so the place and the score are those of the table.
TemplateMatch BestCorrelation(const cv::Mat& region, const cv::Mat& model)
{
    thread_local SearchBuffers b;
    const int W = region.cols, H = region.rows, w = model.cols, h = model.rows;
    const cv::Size places(W - w + 1, H - h + 1);
    // A correlation taken round the picture's edge never reaches the places
    // kept: every one of them has the whole model inside the region.
    const cv::Size size(cv::getOptimalDFTSize(W), cv::getOptimalDFTSize(H));
    // The optimal sizes are products of 2, 3 and 5, all of which the column
    // transforms take.
    CV_Assert(b.rows.plan(size.width) && b.columns.plan(size.height));
    MakeRoom(b);
    const ModelSpectrum& m = spectrumOf(b, model, size);
    TemplateMatch found;
    found.Valid = true;
    found.X = (w - 1) / 2.0;
    found.Y = (h - 1) / 2.0;
    if (m.norm < DBL_EPSILON) {
        // A flat model matches every place alike: the first wins.
        found.Score = 1.0;
        return found;
    }
    // The rows' transforms of the region, then for each lane's frequencies
    // the columns' transforms, their product with the model's, and the
    // inverse along the columns, written back only for the rows of places;
    // the inverse along those rows gives the correlation.
    TransformRows(region, 0.0f, b, b.region);
    const int n = size.height;
    b.correlation.re.create(Groups(places.height, 2 * kLanes) * 2 * kLanes, b.region.re.cols, CV_32F);
    b.correlation.im.create(b.correlation.re.size(), CV_32F);
    // The rows past the places only fill the last group of the inverse.
    const cv::Rect past(0, places.height, b.correlation.re.cols, b.correlation.re.rows - places.height);
    b.correlation.re(past).setTo(0.0f);
    b.correlation.im(past).setTo(0.0f);
    const int groups = Groups(Frequencies(size.width), kLanes);
    Lane* re = b.re.data();
    Lane* im = b.im.data();
    for (int g = 0; g < groups; ++g) {
        GatherColumns(b.region, H, g * kLanes, re, im, n);
        b.columns.transform(re, im, b.work.data(), false);
        const Lane* mr = m.re.data() + static_cast<size_t>(g) * n;
        const Lane* mi = m.im.data() + static_cast<size_t>(g) * n;
        for (int y = 0; y < n; ++y) {
            const Lane r = re[y], i = im[y];
            re[y] = r * mr[y] - i * mi[y];
            im[y] = r * mi[y] + i * mr[y];
        }
        b.columns.transform(re, im, b.work.data(), true);
        ScatterColumns(re, im, places.height, g * kLanes, b.correlation);
    }
    InverseRows(b.correlation, places.height, places.width, b, b.placeCorrelation);
    WindowSums(region, w, h, b.sum, b.squares);
    const double area = static_cast<double>(w) * h;
    const double norm = std::sqrt(m.norm) * std::sqrt(area);
    const auto score = [&](int x, int y) {
        return Coefficient(b.sum.at<double>(y, x), b.squares.at<double>(y, x), b.placeCorrelation.at<float>(y, x), area, norm);
    };
    // With the best score s > 0 so far, a place of correlation c and window
    // sums S, Q can score above s only when c > 0 and c^2 >= s^2 * norm^2 *
    // (Q - S^2 / area), its score's square. area * Q - S^2 is exact in
    // doubles while both products stay below 2^53 (models of up to some
    // 370,000 pixels); the margins take in the rounding of larger ones, of
    // the root and quotient of the score and of its float.
    constexpr double kMargin = 1e-6;
    const double norm2 = norm * norm;
    float best = -FLT_MAX;
    cv::Point at(0, 0);
    double limit = 0.0; // (s (1 - margin))^2 * norm^2 / area, once s > 0
    for (int y = 0; y < places.height; ++y) {
        const double* sums = b.sum.ptr<double>(y);
        const double* squares = b.squares.ptr<double>(y);
        const float* correlation = b.placeCorrelation.ptr<float>(y);
        for (int x = 0; x < places.width; ++x) {
            const double c = correlation[x];
            if (best > 0.0f) {
                if (c <= 0.0)
                    continue;
                const double spread = area * squares[x] - sums[x] * sums[x];
                const double rounding = 1e-15 * area * squares[x];
                if (c * c < limit * (spread - rounding))
                    continue;
            }
            const float v = Coefficient(sums[x], squares[x], c, area, norm);
            if (v > best) {
                best = v;
                at = cv::Point(x, y);
                if (best > 0.0f) {
                    const double s = best * (1.0 - kMargin);
                    limit = s * s * norm2 / area;
                }
            }
        }
    }
    found.Score = best;
    found.X += at.x + PatternParabolaOffset(score, places, at, true);
    found.Y += at.y + PatternParabolaOffset(score, places, at, false);
    return found;
}

} // namespace

namespace
{
// The window sums with each column's sums kept in Column, which must hold a
// column of h pixels' squares.
template <typename Column> void WindowSumsBy(const cv::Mat& picture, int w, int h, cv::Mat& sums, cv::Mat& squares)
{
    const int cols = picture.cols;
    const int rw = cols - w + 1, rh = picture.rows - h + 1;
    thread_local std::vector<Column> column, columnSquares;
    column.assign(static_cast<size_t>(cols), 0);
    columnSquares.assign(static_cast<size_t>(cols), 0);
    Column* cs = column.data();
    Column* cq = columnSquares.data();
    for (int r = 0; r < h; ++r) {
        const uchar* p = picture.ptr<uchar>(r);
        for (int x = 0; x < cols; ++x) {
            const Column v = p[x];
            cs[x] += v;
            cq[x] += v * v;
        }
    }
    for (int y = 0; y < rh; ++y) {
        if (y > 0) {
            const uchar* out = picture.ptr<uchar>(y - 1);
            const uchar* in = picture.ptr<uchar>(y + h - 1);
            for (int x = 0; x < cols; ++x) {
                const Column a = in[x], d = out[x];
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
} // namespace

void WindowSums(const cv::Mat& picture, int w, int h, cv::Mat& sums, cv::Mat& squares)
{
    CV_Assert(picture.type() == CV_8UC1 && w >= 1 && h >= 1 && w <= picture.cols && h <= picture.rows);
    sums.create(picture.rows - h + 1, picture.cols - w + 1, CV_64F);
    squares.create(sums.size(), CV_64F);
    // Each column's sums over the window's rows, moved down a row at a time;
    // then along each row the window's sums of them, moved a column at a
    // time. Every sum is an integer, kept exact (a column's in 32 bits,
    // which vectorise, while its squares fit, a window's in 64), and turned
    // to a double once: the value the integral's corners give exactly, as
    // they are exact integers too.
    constexpr int kRowsIn32Bits = 33025; // 33025 x 255^2 < 2^31
    if (h <= kRowsIn32Bits)
        WindowSumsBy<std::int32_t>(picture, w, h, sums, squares);
    else
        WindowSumsBy<std::int64_t>(picture, w, h, sums, squares);
}

TemplateMatch FindTemplate(const cv::Mat& region, const cv::Mat& model, const cv::Mat& mask)
{
    TemplateMatch m;
    if (region.empty() || model.empty() || region.cols < model.cols || region.rows < model.rows)
        return m;
    if (mask.empty() && region.type() == CV_8UC1 && model.type() == CV_8UC1)
        return BestCorrelation(region, model);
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
    const auto score = [&res](int x, int y) { return res.at<float>(y, x); };
    m.Valid = true;
    m.Score = best;
    m.X = at.x + PatternParabolaOffset(score, res.size(), at, true) + (model.cols - 1) / 2.0;
    m.Y = at.y + PatternParabolaOffset(score, res.size(), at, false) + (model.rows - 1) / 2.0;
    return m;
}

} // namespace imaging
