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
// are their conjugates), kept as the column transforms take them: the lanes
// of frequencies 4g ... 4g + 3 of rows 0 ... n - 1 one after the other,
// then those of 4g + 4 ... 4g + 7. The columns are transformed where they
// lie, without gathering them from the rows, and the correlation's
// spectrum stays where its region's was.
struct RowSpectra {
    int n = 0; // rows of each column
    std::vector<Lane> re;
    std::vector<Lane> im;
    Lane* columnRe(int g) { return re.data() + static_cast<size_t>(g) * n; }
    Lane* columnIm(int g) { return im.data() + static_cast<size_t>(g) * n; }
    const Lane* columnRe(int g) const { return re.data() + static_cast<size_t>(g) * n; }
    const Lane* columnIm(int g) const { return im.data() + static_cast<size_t>(g) * n; }
};

// The working pictures of the search, kept from one search to the next: a
// search allocates some megabytes, which fresh from the system cost a page
// fault every few kilobytes, more than the search itself.
struct SearchBuffers {
    RowSpectra region; // the transforms of the region's rows, then the correlation's
    RowSpectra model; // those of a model's rows, while its transform is made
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

// Four lanes of four values turned about their diagonal: lane i's value j
// becomes lane j's value i. The values only move.
typedef int LaneMask __attribute__((vector_size(kLanes * sizeof(int))));
static_assert(kLanes == 4, "the turn takes four lanes");
inline void Transpose(Lane& a, Lane& b, Lane& c, Lane& d)
{
    const Lane t0 = __builtin_shuffle(a, b, LaneMask { 0, 4, 1, 5 });
    const Lane t1 = __builtin_shuffle(a, b, LaneMask { 2, 6, 3, 7 });
    const Lane t2 = __builtin_shuffle(c, d, LaneMask { 0, 4, 1, 5 });
    const Lane t3 = __builtin_shuffle(c, d, LaneMask { 2, 6, 3, 7 });
    a = __builtin_shuffle(t0, t2, LaneMask { 0, 1, 4, 5 });
    b = __builtin_shuffle(t0, t2, LaneMask { 2, 3, 6, 7 });
    c = __builtin_shuffle(t1, t3, LaneMask { 0, 1, 4, 5 });
    d = __builtin_shuffle(t1, t3, LaneMask { 2, 3, 6, 7 });
}

// Four pixels of a row as floats.
typedef unsigned char FourPixels __attribute__((vector_size(kLanes)));
inline Lane PixelsAt(const uchar* row)
{
    FourPixels p;
    std::memcpy(&p, row, sizeof(p));
    return __builtin_convertvector(p, Lane);
}

// The transforms of the rows of an 8-bit picture less an offset, padded
// with zeros to the transform's width, into columns of n rows (the rows
// below the picture zero). Two rows go into one complex transform, as its
// real and its imaginary part, and the lanes take four such pairs at once;
// the pair's transforms come apart by the symmetry of a real row's
// transform.
void TransformRows(const cv::Mat& picture, float offset, int n, SearchBuffers& b, RowSpectra& out)
{
    const ColumnFft& fft = b.rows;
    const int width = fft.size(), frequencies = Frequencies(width);
    const int groups = Groups(picture.rows, 2 * kLanes);
    const int columns = Groups(frequencies, kLanes);
    out.n = n;
    out.re.resize(static_cast<size_t>(columns) * n);
    out.im.resize(out.re.size());
    for (int g = 0; g < columns; ++g) {
        std::fill(out.columnRe(g) + picture.rows, out.columnRe(g) + n, Lane {});
        std::fill(out.columnIm(g) + picture.rows, out.columnIm(g) + n, Lane {});
    }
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
        // Four pixels of each of the eight rows at a time, turned into the
        // lanes of four places.
        int x = 0;
        for (; x + kLanes <= picture.cols; x += kLanes) {
            Lane a[kLanes], c[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                a[l] = PixelsAt(lines[l] + x);
                c[l] = PixelsAt(lines[kLanes + l] + x);
            }
            Transpose(a[0], a[1], a[2], a[3]);
            Transpose(c[0], c[1], c[2], c[3]);
            for (int j = 0; j < kLanes; ++j) {
                zr[x + j] = a[j] - offsetA;
                zi[x + j] = c[j] - offsetB;
            }
        }
        for (; x < picture.cols; ++x) {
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
        // B(k) = (Z(k) - conj Z(-k)) / 2i. The lanes of four frequencies
        // of a row go out together; past the last frequency they are zero.
        const int rows = std::min(2 * kLanes, picture.rows - y0);
        for (int c = 0; c < columns; ++c) {
            // Each lane of rows at four frequencies, then turned into each
            // row's lane of the four frequencies.
            Lane ar[kLanes] {}, ai[kLanes] {}, br[kLanes] {}, bi[kLanes] {};
            for (int j = 0; j < kLanes && c * kLanes + j < frequencies; ++j) {
                const int k = c * kLanes + j;
                const int mirror = k == 0 ? 0 : width - k;
                const Lane pr = zr[k], pi = zi[k], qr = zr[mirror], qi = zi[mirror];
                ar[j] = (pr + qr) * 0.5f;
                ai[j] = (pi - qi) * 0.5f;
                br[j] = (pi + qi) * 0.5f;
                bi[j] = (qr - pr) * 0.5f;
            }
            Transpose(ar[0], ar[1], ar[2], ar[3]);
            Transpose(ai[0], ai[1], ai[2], ai[3]);
            Transpose(br[0], br[1], br[2], br[3]);
            Transpose(bi[0], bi[1], bi[2], bi[3]);
            // All eight rows but at the picture's foot, where the compiler's
            // copy of a run of unknown length would be a call.
            Lane* outRe = out.columnRe(c) + y0;
            Lane* outIm = out.columnIm(c) + y0;
            if (rows == 2 * kLanes)
                for (int l = 0; l < kLanes; ++l) {
                    outRe[l] = ar[l];
                    outIm[l] = ai[l];
                    outRe[kLanes + l] = br[l];
                    outIm[kLanes + l] = bi[l];
                }
            else {
                for (int l = 0; l < std::min(rows, kLanes); ++l) {
                    outRe[l] = ar[l];
                    outIm[l] = ai[l];
                }
                for (int l = kLanes; l < rows; ++l) {
                    outRe[l] = br[l - kLanes];
                    outIm[l] = bi[l - kLanes];
                }
            }
        }
    }
}

// The real rows 0 ... rows - 1 whose transforms the spectra hold, their
// first keep values each, by the inverse transform (unscaled) of two rows
// at once; rows past the given ones go in as zeros.
void InverseRows(const RowSpectra& spectra, int rows, int keep, SearchBuffers& b, cv::Mat& out)
{
    const ColumnFft& fft = b.rows;
    const int width = fft.size(), frequencies = Frequencies(width);
    const int columns = Groups(frequencies, kLanes);
    out.create(rows, keep, CV_32F);
    Lane* zr = b.re.data();
    Lane* zi = b.im.data();
    for (int g = 0; g < Groups(rows, 2 * kLanes); ++g) {
        const int y0 = g * 2 * kLanes;
        const int inside = std::min(2 * kLanes, rows - y0);
        // Z = A + iB, and at -k conj A + i conj B; the frequencies 0 and, of
        // an even width, width / 2 of a real row are real.
        for (int c = 0; c < columns; ++c) {
            // Each row's lane of four frequencies, turned into each
            // frequency's lane of the rows.
            Lane ar[kLanes] {}, ai[kLanes] {}, br[kLanes] {}, bi[kLanes] {};
            const Lane* re = spectra.columnRe(c) + y0;
            const Lane* im = spectra.columnIm(c) + y0;
            if (inside == 2 * kLanes)
                for (int l = 0; l < kLanes; ++l) {
                    ar[l] = re[l];
                    ai[l] = im[l];
                    br[l] = re[kLanes + l];
                    bi[l] = im[kLanes + l];
                }
            else {
                for (int l = 0; l < std::min(inside, kLanes); ++l) {
                    ar[l] = re[l];
                    ai[l] = im[l];
                }
                for (int l = kLanes; l < inside; ++l) {
                    br[l - kLanes] = re[l];
                    bi[l - kLanes] = im[l];
                }
            }
            Transpose(ar[0], ar[1], ar[2], ar[3]);
            Transpose(ai[0], ai[1], ai[2], ai[3]);
            Transpose(br[0], br[1], br[2], br[3]);
            Transpose(bi[0], bi[1], bi[2], bi[3]);
            for (int j = 0; j < kLanes && c * kLanes + j < frequencies; ++j) {
                const int k = c * kLanes + j;
                const bool real = k == 0 || 2 * k == width;
                if (real) {
                    ai[j] = Lane {};
                    bi[j] = Lane {};
                }
                zr[k] = ar[j] - bi[j];
                zi[k] = ai[j] + br[j];
                if (!real) {
                    zr[width - k] = ar[j] + bi[j];
                    zi[width - k] = br[j] - ai[j];
                }
            }
        }
        fft.transform(zr, zi, b.work.data(), true);
        // Four places of the lanes' rows at a time, turned into four
        // places of each row.
        float* rowOut[2 * kLanes];
        for (int l = 0; l < 2 * kLanes; ++l)
            rowOut[l] = l < inside ? out.ptr<float>(y0 + l) : nullptr;
        int x = 0;
        for (; x + kLanes <= keep; x += kLanes) {
            Lane a[kLanes] = { zr[x], zr[x + 1], zr[x + 2], zr[x + 3] };
            Lane c[kLanes] = { zi[x], zi[x + 1], zi[x + 2], zi[x + 3] };
            Transpose(a[0], a[1], a[2], a[3]);
            Transpose(c[0], c[1], c[2], c[3]);
            if (inside == 2 * kLanes)
                for (int l = 0; l < kLanes; ++l) {
                    std::memcpy(rowOut[l] + x, &a[l], sizeof(Lane));
                    std::memcpy(rowOut[kLanes + l] + x, &c[l], sizeof(Lane));
                }
            else {
                for (int l = 0; l < std::min(inside, kLanes); ++l)
                    std::memcpy(rowOut[l] + x, &a[l], sizeof(Lane));
                for (int l = kLanes; l < inside; ++l)
                    std::memcpy(rowOut[l] + x, &c[l - kLanes], sizeof(Lane));
            }
        }
        // The last places one at a time, each lane's value read from its
        // own copy of the lanes: no choice between two vectors is indexed.
        for (; x < keep; ++x) {
            float a[kLanes], c[kLanes];
            std::memcpy(a, &zr[x], sizeof(a));
            std::memcpy(c, &zi[x], sizeof(c));
            for (int l = 0; l < std::min(inside, kLanes); ++l)
                rowOut[l][x] = a[l];
            for (int l = kLanes; l < inside; ++l)
                rowOut[l][x] = c[l - kLanes];
        }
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
    const int n = size.height;
    TransformRows(model, static_cast<float>(m.mean), n, b, b.model);
    m.re.swap(b.model.re);
    m.im.swap(b.model.im);
    const int groups = Groups(Frequencies(size.width), kLanes);
    const float scale = static_cast<float>(1.0 / (static_cast<double>(size.width) * size.height));
    for (int g = 0; g < groups; ++g) {
        Lane* re = m.re.data() + static_cast<size_t>(g) * n;
        Lane* im = m.im.data() + static_cast<size_t>(g) * n;
        b.columns.transform(re, im, b.work.data(), false);
        for (int y = 0; y < n; ++y) {
            re[y] *= scale;
            im[y] *= -scale;
        }
    }
    return m;
}

// The sums of an 8-bit picture's pixels and of their squares over a window
// of w x h pixels, a row of places at a time from the top: each column's
// sums over the window's rows, moved down a row at a time, then along the
// row the window's sums of them, moved a column at a time. Every sum is an
// integer, kept exact (a column's in Column, a window's in 64 bits), and
// turned to a double once: the value the integral's corners give exactly,
// as they are exact integers too.
template <typename Column> class SlidingSums
{
public:
    SlidingSums(const cv::Mat& picture, int w, int h)
        : picture_(picture)
        , w_(w)
        , h_(h)
    {
        const int cols = picture.cols;
        column_.assign(static_cast<size_t>(cols), 0);
        squares_.assign(static_cast<size_t>(cols), 0);
        Column* cs = column_.data();
        Column* cq = squares_.data();
        for (int r = 0; r < h; ++r) {
            const uchar* p = picture.ptr<uchar>(r);
            for (int x = 0; x < cols; ++x) {
                const Column v = p[x];
                cs[x] += v;
                cq[x] += v * v;
            }
        }
    }
    // The sums of the next row of places (picture.cols - w + 1 of them).
    void next(double* sums, double* squares)
    {
        const int cols = picture_.cols, w = w_;
        Column* cs = column_.data();
        Column* cq = squares_.data();
        if (y_ > 0) {
            const uchar* out = picture_.ptr<uchar>(y_ - 1);
            const uchar* in = picture_.ptr<uchar>(y_ + h_ - 1);
            for (int x = 0; x < cols; ++x) {
                const Column a = in[x], d = out[x];
                cs[x] += a - d;
                cq[x] += a * a - d * d;
            }
        }
        ++y_;
        std::int64_t s = 0, q = 0;
        for (int x = 0; x < w; ++x) {
            s += cs[x];
            q += cq[x];
        }
        sums[0] = static_cast<double>(s);
        squares[0] = static_cast<double>(q);
        for (int x = 1; x < cols - w + 1; ++x) {
            s += cs[x + w - 1] - cs[x - 1];
            q += cq[x + w - 1] - cq[x - 1];
            sums[x] = static_cast<double>(s);
            squares[x] = static_cast<double>(q);
        }
    }

private:
    const cv::Mat& picture_;
    int w_;
    int h_;
    int y_ = 0;
    std::vector<Column> column_;
    std::vector<Column> squares_;
};

// A column's sums fit 32 bits up to this many rows: 33025 x 255^2 < 2^31.
constexpr int kRowsIn32Bits = 33025;

// The window's sums at a place.
struct WindowAt {
    double sum = 0.0;
    double squares = 0.0;
};

// The best place with its score, and what its neighbours' scores are made
// of: the window's sums of the place and of the four next to it, kept as
// the rows of sums went by.
struct PlaceScores {
    float best = -FLT_MAX;
    cv::Point at;
    WindowAt self, left, right, up, down;
    const cv::Mat* correlation = nullptr;
    double area = 0.0;
    double norm = 0.0;
    // The score of the best place or of one next to it, as the full table
    // of scores would hold it.
    float operator()(int x, int y) const
    {
        const WindowAt& s = x < at.x ? left : x > at.x ? right : y < at.y ? up : y > at.y ? down : self;
        return Coefficient(s.sum, s.squares, correlation->at<float>(y, x), area, norm);
    }
};

// The best place by the correlation at every place and the region's window
// sums, which come a row at a time and are kept only where the best place's
// neighbours need them.
//
// With the best score s > 0 so far, a place of correlation c and window
// sums S, Q can score above s only when c > 0 and c^2 >= s^2 * norm^2 *
// (Q - S^2 / area), its score's square. area * Q - S^2 is exact in doubles
// while both products stay below 2^53 (models of up to some 370,000
// pixels); the margins take in the rounding of larger ones, of the root and
// quotient of the score and of its float.
template <typename Column>
PlaceScores BestPlace(const cv::Mat& region, int w, int h, double modelNorm, const cv::Mat& placeCorrelation)
{
    PlaceScores p;
    p.correlation = &placeCorrelation;
    p.area = static_cast<double>(w) * h;
    p.norm = std::sqrt(modelNorm) * std::sqrt(p.area);
    const double area = p.area, norm = p.norm;
    const int rows = placeCorrelation.rows, cols = placeCorrelation.cols;
    thread_local std::vector<double> buffers;
    buffers.resize(4 * static_cast<size_t>(cols));
    double* sums = buffers.data();
    double* squares = sums + cols;
    double* lastSums = squares + cols;
    double* lastSquares = lastSums + cols;
    SlidingSums<Column> sliding(region, w, h);
    constexpr double kMargin = 1e-6;
    constexpr int kRun = 16;
    const double norm2 = norm * norm;
    float& best = p.best;
    double limit = 0.0; // (s (1 - margin))^2 * norm^2 / area, once s > 0
    for (int y = 0; y < rows; ++y) {
        sliding.next(sums, squares);
        if (y > 0 && p.at.y == y - 1)
            p.down = { sums[p.at.x], squares[p.at.x] };
        const float* correlation = placeCorrelation.ptr<float>(y);
        for (int x = 0; x < cols; ++x) {
            // A run of places is passed over at once where none of them can
            // win by the best so far: the same test as below, without a
            // branch at each place (the sign of the correlation is all but
            // random). The best only grows along the run, which only
            // passes over more, so a place passed over here would be there.
            if (best > 0.0f && x % kRun == 0 && x + kRun <= cols) {
                bool any = false;
                for (int i = x; i < x + kRun; ++i) {
                    const double c = correlation[i];
                    const double spread = area * squares[i] - sums[i] * sums[i];
                    const double rounding = 1e-15 * area * squares[i];
                    any |= (c > 0.0) & !(c * c < limit * (spread - rounding));
                }
                if (!any) {
                    x += kRun - 1;
                    continue;
                }
            }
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
                p.at = cv::Point(x, y);
                p.self = { sums[x], squares[x] };
                if (x > 0)
                    p.left = { sums[x - 1], squares[x - 1] };
                if (x + 1 < cols)
                    p.right = { sums[x + 1], squares[x + 1] };
                if (y > 0)
                    p.up = { lastSums[x], lastSquares[x] };
                if (best > 0.0f) {
                    const double s = best * (1.0 - kMargin);
                    limit = s * s * norm2 / area;
                }
            }
        }
        std::swap(sums, lastSums);
        std::swap(squares, lastSquares);
    }
    return p;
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
    // the columns' transforms where they lie, their product with the
    // model's and the inverse along the columns; the inverse along the rows
    // of places gives the correlation.
    TransformRows(region, 0.0f, size.height, b, b.region);
    const int n = size.height;
    const int groups = Groups(Frequencies(size.width), kLanes);
    for (int g = 0; g < groups; ++g) {
        Lane* re = b.region.columnRe(g);
        Lane* im = b.region.columnIm(g);
        b.columns.transform(re, im, b.work.data(), false);
        const Lane* mr = m.re.data() + static_cast<size_t>(g) * n;
        const Lane* mi = m.im.data() + static_cast<size_t>(g) * n;
        for (int y = 0; y < n; ++y) {
            const Lane r = re[y], i = im[y];
            re[y] = r * mr[y] - i * mi[y];
            im[y] = r * mi[y] + i * mr[y];
        }
        b.columns.transform(re, im, b.work.data(), true);
    }
    InverseRows(b.region, places.height, places.width, b, b.placeCorrelation);
    const PlaceScores scores = h <= kRowsIn32Bits ? BestPlace<std::int32_t>(region, w, h, m.norm, b.placeCorrelation)
                                                  : BestPlace<std::int64_t>(region, w, h, m.norm, b.placeCorrelation);
    found.Score = scores.best;
    found.X += scores.at.x + PatternParabolaOffset(scores, places, scores.at, true);
    found.Y += scores.at.y + PatternParabolaOffset(scores, places, scores.at, false);
    return found;
}

} // namespace

void WindowSums(const cv::Mat& picture, int w, int h, cv::Mat& sums, cv::Mat& squares)
{
    CV_Assert(picture.type() == CV_8UC1 && w >= 1 && h >= 1 && w <= picture.cols && h <= picture.rows);
    sums.create(picture.rows - h + 1, picture.cols - w + 1, CV_64F);
    squares.create(sums.size(), CV_64F);
    const auto each = [&](auto sliding) {
        for (int y = 0; y < sums.rows; ++y)
            sliding.next(sums.ptr<double>(y), squares.ptr<double>(y));
    };
    if (h <= kRowsIn32Bits)
        each(SlidingSums<std::int32_t>(picture, w, h));
    else
        each(SlidingSums<std::int64_t>(picture, w, h));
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
