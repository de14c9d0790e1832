#include "platform/instrument/specimen/SpecimenRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/ParallelBands.h"
#include "platform/instrument/specimen/WarpPart.h"

namespace specimen
{

namespace
{

// Texture pitch against picture pitch, and the margin rasterised around the
// field once a view pans off a field of its pitch, so that further small pans
// and drift reuse the texture. A field of a new pitch (a magnification step)
// has a narrow one, for a live image's drift: most are looked at without a
// pan, and its first frame would otherwise rasterise twice the area it
// shows. (The blur works on the picture, never past the field, so it needs
// no margin.)
constexpr double kOversample = 1.25;
constexpr double kPanMargin = 0.2;
constexpr double kNewFieldMargin = 0.05;
constexpr int kMaxTextureSide = 4096;
// The side of the precomputed noise field and the range of offsets into it.
constexpr int kNoiseSide = 1536;
constexpr int kNoiseOffsets = 512;
// Side of the tiles in which slopes are looked for.
constexpr int kEdgeTile = 64;

// A tilted view sees the sample shortened across the tilt axis: a picture
// row spans 1 / cos(t) times the sample a level one does, so a texture of
// the level pitch would hold that many more rows for each picture row than
// a level one (its maps are drawn, shaded and projected in full, and the
// warp reads through them). A tilted view's texture pixels are 1 / cos(t)
// times the level pitch high, as many rows to a picture row as a level
// texture has, and the square root of that wide: about as many texture
// pixels as picture pixels (at the electron column's 55 degrees a texture
// pixel is 1.04 picture pixels wide and 0.77 of a picture row high). Both
// go in steps of an eighth of an octave: a tilt that moves a little keeps
// its field.
double TiltRowStretch(double tiltDeg)
{
    const double c = std::cos(std::clamp(std::fabs(tiltDeg), 0.0, 87.0) * kDegToRad);
    return std::exp2(std::round(8.0 * std::log2(1.0 / c)) / 8.0);
}
double TiltPitchFactor(double tiltDeg)
{
    const double c = std::cos(std::clamp(std::fabs(tiltDeg), 0.0, 87.0) * kDegToRad);
    return std::exp2(std::round(8.0 * std::log2(1.0 / std::sqrt(c))) / 8.0);
}

// Side of the picture tiles whose rays a tilted view marches together.
constexpr int kRayTile = 64;
// The tilted view's ray march: texture rows between its coarse levels, and
// the halvings of the last bracket (a sixteenth of that step at the end).
constexpr double kMarchRows = 4.0;
constexpr int kMarchHalvings = 4;
// A blur this wide (sigma, picture pixels) or wider is made on a shrunk picture.
constexpr double kWideBlurSigma = 3.0;
// Width of the probe itself, picture pixels (blur at best focus).
constexpr double kProbeSigmaPx = 0.35;
// Fewer secondary electrons leave the floor of a hole the deeper it lies:
// the signal there is divided by 1 + this times the depth in micrometres.
constexpr double kFloorShadePerUm = 0.35;

// Noise is kept in sixteen bits, in units of 1/kNoiseUnits of its standard
// deviation: half the memory of floats to read every frame (a frame reads
// megabytes of it), and steps far finer than a grey level at any dwell.
constexpr double kNoiseUnits = 4096.0;

// Normal noise of unit deviation in noise units (cut at eight deviations).
void FillNoise(cv::Mat& noise, cv::RNG& rng)
{
    cv::Mat normal(noise.size(), CV_32F);
    rng.fill(normal, cv::RNG::NORMAL, 0.0, 1.0);
    normal.convertTo(noise, CV_16S, kNoiseUnits);
}

const cv::Mat& NoiseField()
{
    static const cv::Mat field = [] {
        cv::Mat f(kNoiseSide, kNoiseSide, CV_16S);
        cv::RNG rng(0x5eed);
        FillNoise(f, rng);
        return f;
    }();
    return field;
}

// What a detector sees against the W detector: its share of the edge
// signal and the spread of the material signals.
struct DetectorLook {
    double edgeShare;
    double materialSpread;
};

DetectorLook LookOf(Detector detector)
{
    switch (detector) {
    case Detector::SedR:
        return { 0.3, 1.8 };
    case Detector::Add:
        return { 0.65, 1.4 };
    default:
        return { 1.0, 1.0 };
    }
}

double EdgeGain(Beam beam, Detector detector)
{
    switch (beam) {
    case Beam::Electron:
        return 0.2 * LookOf(detector).edgeShare;
    case Beam::Optical:
        return 0.0;
    default:
        return 0.08 * LookOf(detector).edgeShare;
    }
}

// A normalised one-dimensional Gaussian, or a single tap for a tiny sigma.
// It reaches three sigmas, but no farther than taps of a millionth of the
// middle one's weight (the probe's own sigma reaches just past 1: its taps
// at 2 would weigh 1e-7, change no grey level, and be filtered every frame).
cv::Mat GaussianTaps(double sigma)
{
    if (sigma < 0.3)
        return cv::Mat::ones(1, 1, CV_32F);
    const double weighty = sigma * std::sqrt(2.0 * std::log(1e6));
    const int radius = std::max(1, static_cast<int>(std::min(std::ceil(3.0 * sigma), std::floor(weighty))));
    return cv::getGaussianKernel(2 * radius + 1, sigma, CV_32F);
}

// The separable filter of src into dst (another matrix) in bands of rows on
// several cores: each band's filter reads the rows around it from the whole
// picture, so the result is the whole picture's filter.
void SepFilterInBands(const cv::Mat& src, cv::Mat& dst, const cv::Mat& tapsX, const cv::Mat& tapsY)
{
    dst.create(src.size(), CV_32F);
    constexpr int kBandRows = 64;
    // A pixel's work is a product and a sum a tap.
    const double taps = static_cast<double>(tapsX.total() + tapsY.total());
    ForBands((src.rows + kBandRows - 1) / kBandRows, taps * kBandRows * src.cols, [&](const cv::Range& range) {
        const int top = range.start * kBandRows;
        const int bottom = std::min(src.rows, range.end * kBandRows);
        cv::Mat band = dst.rowRange(top, bottom);
        cv::sepFilter2D(
            src.rowRange(top, bottom), band, CV_32F, tapsX, tapsY, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    });
}

// How a signal becomes grey: (signal + noise x noiseScale) x a + b, rounded
// and cut to 0..255 (noise in noise units).
struct GreyScale {
    float noiseScale = 0.0f;
    float a = 1.0f;
    float b = 0.0f;
};

// One row of the picture in grey (noise: that row's noise, or null). The
// vector and the single-pixel arithmetic are the same products and sums in
// the same order, so a pixel's grey does not depend on where in the row it
// lies (an area of a picture is exactly its crop).
void GreyRow(const float* signal, const short* noise, uchar* out, int n, const GreyScale& g)
{
    int c = 0;
#if CV_SIMD
    constexpr int kLanes = cv::v_float32::nlanes;
    const cv::v_float32 k = cv::vx_setall_f32(g.noiseScale);
    const cv::v_float32 a = cv::vx_setall_f32(g.a);
    const cv::v_float32 b = cv::vx_setall_f32(g.b);
    for (; c + 4 * kLanes <= n; c += 4 * kLanes) {
        cv::v_int32 q[4];
        cv::v_int32 z[4];
        if (noise) {
            cv::v_expand(cv::vx_load(noise + c), z[0], z[1]);
            cv::v_expand(cv::vx_load(noise + c + 2 * kLanes), z[2], z[3]);
        }
        for (int i = 0; i < 4; ++i) {
            cv::v_float32 v = cv::vx_load(signal + c + i * kLanes);
            if (noise)
                v = v + cv::v_cvt_f32(z[i]) * k;
            q[i] = cv::v_round(v * a + b);
        }
        cv::v_store(out + c, cv::v_pack_u(cv::v_pack(q[0], q[1]), cv::v_pack(q[2], q[3])));
    }
#endif
    for (; c < n; ++c) {
        float v = signal[c];
        if (noise)
            v = v + static_cast<float>(noise[c]) * g.noiseScale;
        out[c] = cv::saturate_cast<uchar>(v * g.a + g.b);
    }
}

// Rows of picture pixels to a thread at a time when the blur and the grey
// conversion go together: each band's filtered rows are turned to grey
// while they are in the cache.
constexpr int kGreyBandRows = 32;

// The blurred signal (area: the pixels of `signal` wanted) in grey, with
// its noise (the area's, or null): the filter of each band of the area's
// rows reads the rows around it from the whole signal, so a band, and an
// area, is exactly its part of the whole picture's.
void FilterToGrey(const cv::Mat& signal, const cv::Rect& area, const cv::Mat& tapsX, const cv::Mat& tapsY,
    const cv::Mat* noise, const GreyScale& g, cv::Mat& out)
{
    const int bands = (area.height + kGreyBandRows - 1) / kGreyBandRows;
    const double taps = static_cast<double>(tapsX.total() + tapsY.total());
    ForBands(bands, taps * kGreyBandRows * signal.cols, [&](const cv::Range& range) {
        const int top = range.start * kGreyBandRows;
        const int bottom = std::min(area.height, range.end * kGreyBandRows);
        // A buffer of the thread that keeps its capacity (the last band is
        // shorter): the same pages every band and every frame.
        thread_local cv::Mat filteredStore;
        cv::Mat filtered = ShapedIn(filteredStore, bottom - top, signal.cols, CV_32F);
        cv::sepFilter2D(signal.rowRange(area.y + top, area.y + bottom), filtered, CV_32F, tapsX, tapsY,
            cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        for (int r = top; r < bottom; ++r)
            GreyRow(filtered.ptr<float>(r - top) + area.x, noise ? noise->ptr<short>(r) : nullptr, out.ptr<uchar>(r),
                area.width, g);
    });
}

// The bilinear growth of `small` to a picture of `size`, of the area's
// pixels, in grey with the area's noise: grown, noised and converted band
// by band, so the full-size blurred signal is never written out. A picture
// pixel's position in the small one is as a bilinear resize puts it (pixel
// centres matched, the edge pixels repeated).
void GrowToGrey(const cv::Mat& small, cv::Size size, const cv::Rect& area, const cv::Mat* noise, const GreyScale& g,
    cv::Mat& out)
{
    const double scaleX = static_cast<double>(small.cols) / size.width;
    const double scaleY = static_cast<double>(small.rows) / size.height;
    // The two small pixels and their weights of each column and of each row.
    struct Tap {
        int at0, at1;
        float w0, w1;
    };
    const auto tapOf = [](int i, double scale, int n) {
        const double f = (i + 0.5) * scale - 0.5;
        int at = static_cast<int>(std::floor(f));
        float w = static_cast<float>(f - at);
        if (at < 0) {
            at = 0;
            w = 0.0f;
        }
        if (at >= n - 1) {
            at = n - 1;
            w = 0.0f;
        }
        return Tap { at, std::min(at + 1, n - 1), 1.0f - w, w };
    };
    std::vector<Tap> cols(static_cast<size_t>(area.width));
    for (int c = 0; c < area.width; ++c)
        cols[static_cast<size_t>(c)] = tapOf(area.x + c, scaleX, small.cols);
    const int bands = (area.height + kGreyBandRows - 1) / kGreyBandRows;
    ForBands(bands, 1.0 * kGreyBandRows * area.width, [&](const cv::Range& range) {
        // Small rows grown along x, two at a time (a band steps through
        // them in order), and the row between them.
        thread_local std::vector<float> grownStore;
        grownStore.resize(3 * static_cast<size_t>(area.width));
        float* grown[2] = { grownStore.data(), grownStore.data() + area.width };
        float* row = grownStore.data() + 2 * static_cast<size_t>(area.width);
        int held[2] = { -1, -1 };
        const auto grow = [&](int smallRow, int slot) {
            if (held[slot] == smallRow)
                return;
            const float* s = small.ptr<float>(smallRow);
            float* d = grown[slot];
            for (int c = 0; c < area.width; ++c) {
                const Tap& t = cols[static_cast<size_t>(c)];
                d[c] = s[t.at0] * t.w0 + s[t.at1] * t.w1;
            }
            held[slot] = smallRow;
        };
        for (int r = range.start * kGreyBandRows; r < std::min(area.height, range.end * kGreyBandRows); ++r) {
            const Tap t = tapOf(area.y + r, scaleY, small.rows);
            if (held[1] == t.at0) {
                // The next pair of rows starts where the last one ended.
                std::swap(grown[0], grown[1]);
                std::swap(held[0], held[1]);
            }
            grow(t.at0, 0);
            grow(t.at1, 1);
            const float* g0 = grown[0];
            const float* g1 = grown[1];
            int c = 0;
#if CV_SIMD
            const cv::v_float32 w0 = cv::vx_setall_f32(t.w0);
            const cv::v_float32 w1 = cv::vx_setall_f32(t.w1);
            for (; c + cv::v_float32::nlanes <= area.width; c += cv::v_float32::nlanes)
                cv::v_store(row + c, cv::vx_load(g0 + c) * w0 + cv::vx_load(g1 + c) * w1);
#endif
            for (; c < area.width; ++c)
                row[c] = g0[c] * t.w0 + g1[c] * t.w1;
            GreyRow(row, noise ? noise->ptr<short>(r) : nullptr, out.ptr<uchar>(r), area.width, g);
        }
    });
}

// The factor a wide blur's picture is shrunk by, or 0 for a blur made on
// the picture itself. A wide blur is done on a picture of a half or less,
// where its taps still span a pixel and a half or more a side: the result is
// smooth anyway, and a defocused live frame then costs a fraction of the
// full-size filter (31 taps a pass at a sigma of 5).
double WideBlurFactor(double sigmaX, double sigmaY)
{
    const double big = std::max(sigmaX, sigmaY);
    return big >= kWideBlurSigma ? std::max(2.0, std::floor(big / 2.0)) : 0.0;
}

// The small picture's size is the picture's over f, rounded, and its pixels
// span the whole picture (the growth maps them back so): a shrink by exactly
// f would leave out the last columns and rows when f does not divide the
// picture, and the grown picture would show everything up to f / 2 pixels
// towards its top left corner.
cv::Size SmallSizeOf(cv::Size size, double f)
{
    return { std::max(1, static_cast<int>(std::lround(size.width / f))),
        std::max(1, static_cast<int>(std::lround(size.height / f))) };
}

// The small picture of a wide blur (of the given size), in a buffer of the
// thread that keeps its capacity: a live image works in the same pages every
// frame, and a step of magnification, whose small picture has another size,
// touches no fresh ones (fresh megabytes cost a page fault each few
// kilobytes, and the pages freed go back to the system).
cv::Mat SmallPicture(cv::Size size)
{
    thread_local cv::Mat store;
    return ShapedIn(store, size.height, size.width, CV_32F);
}

// A wide blur (of factor f) of the picture of `size` whose small picture is
// `small`, the area's pixels of it in grey with their noise. The shrink's box
// and the bilinear growth add a spread of about half a small pixel, which
// the small blur leaves out. (The small pixels mix the whole picture.)
void WideBlurToGrey(const cv::Mat& small, cv::Size size, double f, const cv::Rect& area, double sigmaX, double sigmaY,
    const cv::Mat* noise, const GreyScale& g, cv::Mat& out)
{
    const auto smallSigma = [f](double sigma) { return std::sqrt(std::max(0.0, sigma * sigma - 0.25 * f * f)) / f; };
    thread_local cv::Mat blurredStore;
    cv::Mat blurred = ShapedIn(blurredStore, small.rows, small.cols, CV_32F);
    out.create(area.size(), CV_8U);
    SepFilterInBands(small, blurred, GaussianTaps(smallSigma(sigmaX)), GaussianTaps(smallSigma(sigmaY)));
    GrowToGrey(blurred, size, area, noise, g, out);
}

// The area's pixels (of `signal`, the picture pixels the area is made of)
// blurred by the probe and the defocus and turned to grey with their noise.
void BlurToGrey(cv::Mat& signal, const cv::Rect& area, double sigmaX, double sigmaY, const cv::Mat* noise,
    const GreyScale& g, cv::Mat& out)
{
    out.create(area.size(), CV_8U);
    if (sigmaX < 0.3 && sigmaY < 0.3) {
        for (int r = 0; r < area.height; ++r)
            GreyRow(signal.ptr<float>(area.y + r) + area.x, noise ? noise->ptr<short>(r) : nullptr,
                out.ptr<uchar>(r), area.width, g);
        return;
    }
    const double f = WideBlurFactor(sigmaX, sigmaY);
    if (f > 0.0) {
        // The signal is the whole picture.
        cv::Mat small = SmallPicture(SmallSizeOf(signal.size(), f));
        ShrinkByArea(signal, small);
        WideBlurToGrey(small, signal.size(), f, area, sigmaX, sigmaY, noise, g, out);
        return;
    }
    FilterToGrey(signal, area, GaussianTaps(sigmaX), GaussianTaps(sigmaY), noise, g, out);
}

// Rows of picture pixels to a thread at a time when the warp goes with the
// blur and the grey conversion: the blur's reach above and below a band is
// warped with it, a share of the band that falls with its height.
constexpr int kWarpBandRows = 64;

// The picture rows band b of the warp below warps: its own and the blur's
// reach (rows) above and below them.
cv::Range WarpBandRows(int b, int height, int reach)
{
    const int top = b * kWarpBandRows;
    const int bottom = std::min(height, top + kWarpBandRows);
    return { std::max(0, top - reach), std::min(height, bottom + reach) };
}

// Picture columns of a cell of that warp that may read another source.
constexpr int kSourceCellCols = 64;

// A second source of that warp: the cells marked (kSourceCellCols columns
// of a band, `cells` a band, band by band) read `source` through `m` instead
// (a tilted view's cells whose projection is the texture itself).
struct OtherSource {
    const cv::Mat* source = nullptr;
    cv::Matx23d m;
    const std::vector<uchar>* marked = nullptr;
    int cells = 0;
};

// The warp (m: picture pixel -> texture pixel) of the whole picture of
// `size`, blurred by the probe and the defocus and turned to grey with its
// noise, band by band of rows: each band's rows and the blur's reach around
// them are warped into a buffer of the thread, filtered and turned to grey
// while in the cache, so the full-size signal is never written out. The
// warp's rows are the whole warp's, and the filter of a band reads the rows
// around it (repeating the picture's edge rows beyond it), so the picture
// is the one the whole warp, filtered whole, gives. The cells `other`
// marks are warped from its source, each run of them alone.
void WarpBlurToGrey(const cv::Mat& texture, const cv::Matx23d& m, cv::Size size, double sigmaX, double sigmaY,
    const cv::Mat* noise, const GreyScale& g, cv::Mat& out, const OtherSource& other = {})
{
    out.create(size, CV_8U);
    // A sigma too small for a blur gives a single tap: the filter copies.
    const cv::Mat tapsX = GaussianTaps(sigmaX);
    const cv::Mat tapsY = GaussianTaps(sigmaY);
    const int reach = static_cast<int>(tapsY.total()) / 2;
    const int bands = (size.height + kWarpBandRows - 1) / kWarpBandRows;
    // A warped pixel costs about what four taps of the filter do.
    const double work = 4.0 + static_cast<double>(tapsX.total() + tapsY.total());
    ForBands(bands, work * kWarpBandRows * size.width, [&](const cv::Range& range) {
        thread_local cv::Mat warpedStore;
        thread_local cv::Mat filteredStore;
        for (int b = range.start; b < range.end; ++b) {
            const int top = b * kWarpBandRows;
            const int bottom = std::min(size.height, top + kWarpBandRows);
            const cv::Range rows = WarpBandRows(b, size.height, reach);
            const int from = rows.start;
            const int to = rows.end;
            // A header of exactly these rows: the filter takes the rows
            // beyond a band from its buffer, and must find the picture's
            // edge where the buffer ends, not what the thread's store holds
            // beyond it.
            cv::Mat warped(to - from, size.width, CV_32F, ShapedIn(warpedStore, to - from, size.width, CV_32F).data);
            // Each run of cells of one source warped alone (a part of a
            // warp is the whole warp's crop).
            for (int c = 0; c < std::max(1, other.cells);) {
                const auto otherAt = [&](int i) {
                    return other.marked && (*other.marked)[static_cast<std::size_t>(b * other.cells + i)] != 0;
                };
                const bool fromOther = otherAt(c);
                int e = c + 1;
                while (e < other.cells && otherAt(e) == fromOther)
                    ++e;
                const int u0 = other.marked ? c * kSourceCellCols : 0;
                const int u1 = other.marked ? std::min(size.width, e * kSourceCellCols) : size.width;
                cv::Mat cell = warped.colRange(u0, u1);
                WarpAffinePart(fromOther ? *other.source : texture, cell, fromOther ? other.m : m,
                    cv::Rect(u0, from, u1 - u0, to - from), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                c = other.marked ? e : 1;
            }
            cv::Mat filtered = ShapedIn(filteredStore, bottom - top, size.width, CV_32F);
            cv::sepFilter2D(warped.rowRange(top - from, bottom - from), filtered, CV_32F, tapsX, tapsY,
                cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
            for (int r = top; r < bottom; ++r)
                GreyRow(filtered.ptr<float>(r - top), noise ? noise->ptr<short>(r) : nullptr, out.ptr<uchar>(r),
                    size.width, g);
        }
    });
}

// The source pixels the linear warp (m: picture pixel -> source pixel) of
// the picture pixels `part` reads, with the map's edge repeated beyond it:
// the bilinear neighbours of its pixels' positions (the map is affine, so
// its corners bound them), each cut to the source as the edge's repetition
// cuts it.
// The least and greatest source positions the affine map `m` gives the
// pixels of `part` (the map is affine: its corners bound them).
struct SourceBounds {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
};
SourceBounds BoundsOfPart(const cv::Matx23d& m, const cv::Rect& part)
{
    SourceBounds b;
    const int u0 = part.x, u1 = part.x + part.width - 1, v0 = part.y, v1 = part.y + part.height - 1;
    for (const cv::Point2d c : { cv::Point2d(u0, v0), cv::Point2d(u1, v0), cv::Point2d(u0, v1), cv::Point2d(u1, v1) }) {
        const double x = m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2);
        const double y = m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2);
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

cv::Rect WarpReads(const cv::Matx23d& m, const cv::Rect& part, cv::Size source)
{
    const auto [x0, x1, y0, y1] = BoundsOfPart(m, part);
    const auto cut = [](double v, int n) {
        return static_cast<int>(std::clamp(std::floor(std::clamp(v, -1e6, 1e6)), 0.0, n - 1.0));
    };
    const int left = cut(x0 - 1.0, source.width), right = cut(x1 + 2.0, source.width);
    const int top = cut(y0 - 1.0, source.height), bottom = cut(y1 + 2.0, source.height);
    return { left, top, right - left + 1, bottom - top + 1 };
}

// Whether a tilted view's projection of the texture pixels `box` is the
// texture itself: every height the rays of its flat rows can meet (those
// within the field's heights' parallax of its rows, a row K h away for a
// height h, K the signed rows a micrometre moves a point; and the rows the
// projection reads beside them) lies at 0, as the texture's tiles tell.
// Then each of its flat rows meets the surface at its own row, without a
// fraction of a row to blend and without a wall: its signal is the texture's.
bool LevelUnder(const cv::Mat& tileLow, const cv::Mat& tileHigh, int rows, double lowest, double highest,
    double rowsPerUm, const cv::Rect& box)
{
    const double near = std::min({ 0.0, rowsPerUm * lowest, rowsPerUm * highest });
    const double far = std::max({ 0.0, rowsPerUm * lowest, rowsPerUm * highest });
    const int top = static_cast<int>(std::clamp(std::floor(box.y + near) - 3.0, 0.0, rows - 1.0));
    const int bottom = static_cast<int>(std::clamp(std::ceil(box.y + box.height - 1 + far) + 3.0, 0.0, rows - 1.0));
    const int c0 = std::clamp(box.x / kEdgeTile, 0, tileLow.cols - 1);
    const int c1 = std::clamp((box.x + box.width - 1) / kEdgeTile, 0, tileLow.cols - 1);
    for (int tr = top / kEdgeTile; tr <= std::min(bottom / kEdgeTile, tileLow.rows - 1); ++tr) {
        const float* low = tileLow.ptr<float>(tr);
        const float* high = tileHigh.ptr<float>(tr);
        for (int tc = c0; tc <= c1; ++tc)
            if (!(low[tc] == 0.0f && high[tc] == 0.0f))
                return false;
    }
    return true;
}

// A picture of one signal all over (size: the area's), in grey with its
// noise: what a uniform field's warp and blur leave of it, without the warp
// and the blur.
void UniformToGrey(float signal, cv::Size size, const cv::Mat* noise, const GreyScale& g, cv::Mat& out)
{
    out.create(size, CV_8U);
    const int bands = (size.height + kGreyBandRows - 1) / kGreyBandRows;
    ForBands(bands, 1.0 * kGreyBandRows * size.width, [&](const cv::Range& range) {
        thread_local std::vector<float> row;
        row.assign(static_cast<size_t>(size.width), signal);
        for (int r = range.start * kGreyBandRows; r < std::min(size.height, range.end * kGreyBandRows); ++r)
            GreyRow(row.data(), noise ? noise->ptr<short>(r) : nullptr, out.ptr<uchar>(r), size.width, g);
    });
}

// The picture pixels the blur of an area's pixels reads: the taps' reach
// around it, or the whole picture when a wide blur is made on a shrunk one
// (whose pixels mix the whole picture's).
cv::Rect BlurSource(const cv::Rect& area, cv::Size size, double sigmaX, double sigmaY)
{
    if (sigmaX < 0.3 && sigmaY < 0.3)
        return area;
    const cv::Rect whole(0, 0, size.width, size.height);
    if (WideBlurFactor(sigmaX, sigmaY) > 0.0)
        return whole;
    const int rx = GaussianTaps(sigmaX).rows / 2;
    const int ry = GaussianTaps(sigmaY).rows / 2;
    return cv::Rect(area.x - rx, area.y - ry, area.width + 2 * rx, area.height + 2 * ry) & whole;
}

// The index of a row or column beyond the map's edge, reflected about the
// edge pixel (as a filter's border reflects it).
inline int Reflect101(int i, int n)
{
    return i < 0 ? std::min(-i, n - 1) : i >= n ? std::max(0, 2 * n - 2 - i) : i;
}

// Brightens one tile's signal by its slopes, in one pass over the tile: the
// slope is the magnitude of the height's 3 x 3 Sobel gradient (times
// gradScale), at most 1, and only on the upper side of a step (a pixel lower
// than its highest neighbour gets none), times edge.
void AddEdges(const cv::Mat& height, cv::Mat& signal, const cv::Rect& tile, float edge, float gradScale,
    float gradScaleY)
{
    const int rows = height.rows;
    const int cols = height.cols;
    for (int r = tile.y; r < tile.y + tile.height; ++r) {
        const float* up = height.ptr<float>(Reflect101(r - 1, rows));
        const float* mid = height.ptr<float>(r);
        const float* down = height.ptr<float>(Reflect101(r + 1, rows));
        // The rim's surround stops at the map's edge.
        const float* upRim = r > 0 ? up : mid;
        const float* downRim = r + 1 < rows ? down : mid;
        float* sig = signal.ptr<float>(r);
        // A pixel with its neighbours to the left and right for the slope
        // (reflected at the map's edge) and for the rim (cut at it).
        const auto brighten = [&](int c, int l, int rt, int lr, int rr) {
            const float gx = ((up[rt] - up[l]) + 2.0f * (mid[rt] - mid[l]) + (down[rt] - down[l])) * gradScale;
            const float gy = ((down[l] - up[l]) + 2.0f * (down[c] - up[c]) + (down[rt] - up[rt])) * gradScaleY;
            const float slope = std::min(std::sqrt(gx * gx + gy * gy), 1.0f);
            const float highest = std::max(
                { upRim[lr], upRim[c], upRim[rr], mid[lr], mid[c], mid[rr], downRim[lr], downRim[c], downRim[rr] });
            sig[c] += mid[c] < highest - 1e-4f ? 0.0f : edge * slope;
        };
        const int first = std::max(tile.x, 1);
        const int last = std::min(tile.x + tile.width, cols - 1);
        if (tile.x == 0)
            brighten(0, Reflect101(-1, cols), Reflect101(1, cols), 0, std::min(1, cols - 1));
        int c = first;
#if CV_SIMD
        // The same arithmetic in the same order as one pixel's, several
        // pixels at a time (so a pixel comes out the same either way).
        constexpr int kLanes = cv::v_float32::nlanes;
        const cv::v_float32 two = cv::vx_setall_f32(2.0f);
        const cv::v_float32 one = cv::vx_setall_f32(1.0f);
        const cv::v_float32 scale = cv::vx_setall_f32(gradScale);
        const cv::v_float32 scaleY = cv::vx_setall_f32(gradScaleY);
        const cv::v_float32 gain = cv::vx_setall_f32(edge);
        const cv::v_float32 step = cv::vx_setall_f32(1e-4f);
        const cv::v_float32 none = cv::vx_setzero_f32();
        for (; c + kLanes <= last; c += kLanes) {
            const cv::v_float32 ul = cv::vx_load(up + c - 1), uc = cv::vx_load(up + c), ur = cv::vx_load(up + c + 1);
            const cv::v_float32 ml = cv::vx_load(mid + c - 1), mc = cv::vx_load(mid + c), mr = cv::vx_load(mid + c + 1);
            const cv::v_float32 dl = cv::vx_load(down + c - 1), dc = cv::vx_load(down + c),
                                dr = cv::vx_load(down + c + 1);
            const cv::v_float32 gx = ((ur - ul) + two * (mr - ml) + (dr - dl)) * scale;
            const cv::v_float32 gy = ((dl - ul) + two * (dc - uc) + (dr - ur)) * scaleY;
            const cv::v_float32 slope = cv::v_min(cv::v_sqrt(gx * gx + gy * gy), one);
            cv::v_float32 highest = cv::v_max(cv::v_max(ml, mc), mr);
            highest = cv::v_max(highest,
                cv::v_max(cv::v_max(cv::vx_load(upRim + c - 1), cv::vx_load(upRim + c)), cv::vx_load(upRim + c + 1)));
            highest = cv::v_max(highest,
                cv::v_max(
                    cv::v_max(cv::vx_load(downRim + c - 1), cv::vx_load(downRim + c)), cv::vx_load(downRim + c + 1)));
            const cv::v_float32 added = cv::v_select(mc < highest - step, none, gain * slope);
            cv::v_store(sig + c, cv::vx_load(sig + c) + added);
        }
#endif
        for (; c < last; ++c)
            brighten(c, c - 1, c + 1, c - 1, c + 1);
        if (tile.x + tile.width == cols && cols > 1)
            brighten(cols - 1, cols - 2, Reflect101(cols, cols), cols - 2, cols - 1);
    }
}

// The floor of a hole shaded by its depth over a tile, in one pass (the
// surface at or above 0 unshaded).
void ShadeFloor(const cv::Mat& height, cv::Mat& signal, const cv::Rect& tile)
{
    constexpr float kShade = static_cast<float>(kFloorShadePerUm);
    for (int r = tile.y; r < tile.y + tile.height; ++r) {
        const float* h = height.ptr<float>(r);
        float* sig = signal.ptr<float>(r);
        int c = tile.x;
#if CV_SIMD
        // The same product, difference and quotient several pixels at a
        // time (a zero height of either sign divides by one either way).
        const cv::v_float32 shade = cv::vx_setall_f32(kShade);
        const cv::v_float32 one = cv::vx_setall_f32(1.0f);
        const cv::v_float32 zero = cv::vx_setzero_f32();
        for (; c + cv::v_float32::nlanes <= tile.x + tile.width; c += cv::v_float32::nlanes)
            cv::v_store(sig + c, cv::vx_load(sig + c) / (one - shade * cv::v_min(cv::vx_load(h + c), zero)));
#endif
        for (; c < tile.x + tile.width; ++c)
            sig[c] /= 1.0f - kShade * std::min(h[c], 0.0f);
    }
}

// The spans of row r (from the row above the band from row ty) and tile column tx.
cv::Vec2i SpanOf(const cv::Vec2i* spans, int tiles, int ty, int r, int tx)
{
    return spans[static_cast<size_t>(r - (ty - 1)) * static_cast<size_t>(tiles) + static_cast<size_t>(tx)];
}

// The heights' least and greatest of each column over the rows top to
// bottom (not included), columns col0 to col1, into low0 and high0: one
// pass over the band, each row read once for both, after which a tile's
// range is a look over its columns. With onlySteps, over the spans of the
// band's tiles alone (a column in none keeps +inf and -inf).
void FoldBandColumns(const cv::Mat& height, int ty, int top, int bottom, int col0, int col1, const cv::Vec2i* spans,
    int tiles, bool onlySteps, float* low0, float* high0)
{
    // Folds one row's heights over columns [c, end) into the least and greatest.
    const auto foldRow = [low0, high0](const float* h, int c, int end) {
#if CV_SIMD
        for (; c + cv::v_float32::nlanes <= end; c += cv::v_float32::nlanes) {
            const cv::v_float32 v = cv::vx_load(h + c);
            cv::v_store(low0 + c, cv::v_min(cv::vx_load(low0 + c), v));
            cv::v_store(high0 + c, cv::v_max(cv::vx_load(high0 + c), v));
        }
#endif
        for (; c < end; ++c) {
            low0[c] = std::min(low0[c], h[c]);
            high0[c] = std::max(high0[c], h[c]);
        }
    };
    if (onlySteps && col1 > col0) {
        std::fill(low0 + col0, low0 + col1, std::numeric_limits<float>::infinity());
        std::fill(high0 + col0, high0 + col1, -std::numeric_limits<float>::infinity());
        for (int r = top; r < bottom; ++r) {
            const float* h = height.ptr<float>(r);
            for (int tx = 0; tx < tiles; ++tx) {
                const cv::Vec2i span = SpanOf(spans, tiles, ty, r, tx);
                const int c = std::max(span[0], col0);
                const int end = std::min(span[1], col1);
                if (c >= end)
                    continue; // no span here (its ends are the empty markers)
                foldRow(h, c, end);
            }
        }
    } else if (col1 > col0) {
        std::copy(height.ptr<float>(top) + col0, height.ptr<float>(top) + col1, low0 + col0);
        std::copy(height.ptr<float>(top) + col0, height.ptr<float>(top) + col1, high0 + col0);
    }
    // Two rows a pass over the columns' least and greatest (each taken
    // in row order, as one row a pass takes them).
    int pairsEnd = top + 1;
    for (int r = top + 1; r + 1 < bottom && col1 > col0 && !onlySteps; r += 2) {
        const float* __restrict h0 = height.ptr<float>(r);
        const float* __restrict h1 = height.ptr<float>(r + 1);
        int c = col0;
#if CV_SIMD
        for (; c + cv::v_float32::nlanes <= col1; c += cv::v_float32::nlanes) {
            const cv::v_float32 v0 = cv::vx_load(h0 + c);
            const cv::v_float32 v1 = cv::vx_load(h1 + c);
            cv::v_store(low0 + c, cv::v_min(cv::v_min(cv::vx_load(low0 + c), v0), v1));
            cv::v_store(high0 + c, cv::v_max(cv::v_max(cv::vx_load(high0 + c), v0), v1));
        }
#endif
        for (; c < col1; ++c) {
            low0[c] = std::min(std::min(low0[c], h0[c]), h1[c]);
            high0[c] = std::max(std::max(high0[c], h0[c]), h1[c]);
        }
        pairsEnd = r + 2;
    }
    for (int r = pairsEnd; r < bottom && col1 > col0 && !onlySteps; ++r) {
        foldRow(height.ptr<float>(r), col0, col1);
    }
}

// One band of edge tiles of a new field's texture, from row `ty` on: the
// floor of a hole shaded by its depth, slopes and the upper rims of steps
// brightened; low and high receive the band's least and greatest height,
// tileLow and tileHigh (one a tile of the band) each tile's, its one-pixel
// surround included. Tiles not marked in `drawn` (one a tile of the band)
// lie wholly at height 0: their heights are not read. Slopes are looked for
// only within `spans` (for each row of the band with the rows above and
// below it, and each column of tiles, the columns a drawing can have made a
// slope in, from first to last). With `onlySteps`, the spans hold every
// pixel within a pixel of a change of height: then each height a tile's
// surround holds is held by one of them (a region of one height meeting
// another in the surround meets it at such a pixel), or the surround is of
// one height, and only the spans are read for the tiles' ranges.
void ShadeAndEdgeBand(const cv::Mat& height, cv::Mat& signal, int ty, double edge, double texPixel, double texPixelY,
    double& low,
    double& high, float* tileLow, float* tileHigh, const uchar* drawn, const cv::Vec2i* spans, bool onlySteps)
{
    const int rows = height.rows;
    const int cols = height.cols;
    const cv::Rect whole(0, 0, cols, rows);
    const int tiles = (cols + kEdgeTile - 1) / kEdgeTile;
    int firstDrawn = tiles, lastDrawn = -1;
    for (int i = 0; i < tiles; ++i)
        if (drawn[i]) {
            firstDrawn = std::min(firstDrawn, i);
            lastDrawn = i;
        }
    // The heights' least and greatest of each column over the band of tile
    // rows (with the rows above and below), over the columns of its drawn
    // tiles.
    const int top = std::max(0, ty - 1);
    const int bottom = std::min(rows, ty + kEdgeTile + 1);
    const int col0 = std::max(0, firstDrawn * kEdgeTile - 1);
    const int col1 = std::min(cols, (lastDrawn + 1) * kEdgeTile + 1);
    thread_local std::vector<float> lowStore, highStore;
    lowStore.resize(static_cast<size_t>(cols));
    highStore.resize(static_cast<size_t>(cols));
    FoldBandColumns(height, ty, top, bottom, col0, col1, spans, tiles, onlySteps, lowStore.data(), highStore.data());
    const float* lowCol = lowStore.data();
    const float* highCol = highStore.data();
    for (int tx = 0; tx < cols; tx += kEdgeTile) {
        const cv::Rect tile = cv::Rect(tx, ty, kEdgeTile, kEdgeTile) & whole;
        if (!drawn[tx / kEdgeTile]) {
            low = std::min(low, 0.0);
            high = std::max(high, 0.0);
            tileLow[tx / kEdgeTile] = 0.0f;
            tileHigh[tx / kEdgeTile] = 0.0f;
            continue;
        }
        const int first = std::max(0, tile.x - 1);
        const int last = std::min(cols, tile.x + tile.width + 1);
        double lo = *std::min_element(lowCol + first, lowCol + last);
        double hi = *std::max_element(highCol + first, highCol + last);
        if (lo > hi) {
            // No change of height in the surround: it is all of one height.
            lo = height.at<float>(tile.y, tile.x);
            hi = lo;
        }
        low = std::min(low, lo);
        high = std::max(high, hi);
        tileLow[tx / kEdgeTile] = static_cast<float>(lo);
        tileHigh[tx / kEdgeTile] = static_cast<float>(hi);
        const bool shade = lo < -1e-4;
        const bool edges = !(edge <= 0.0 || hi - lo < 1e-6);
        // Secondary electrons escape more easily at edges and slopes. The
        // slope and the rim test read the surround from the whole map, as on
        // the whole map (a slope's taps reflected at the map's edge, a rim's
        // surround ending there). A pixel away from every drawn one has
        // its surround at one height: no slope. A row's slopes read only
        // heights: each row is shaded and then brightened while its signal
        // is in the cache.
        for (int r = tile.y; r < tile.y + tile.height && (shade || edges); ++r) {
            if (shade)
                ShadeFloor(height, signal, cv::Rect(tile.x, r, tile.width, 1));
            if (!edges)
                continue;
            const cv::Vec2i span = SpanOf(spans, tiles, ty, r, tx / kEdgeTile);
            if (span[0] < span[1])
                AddEdges(height, signal, cv::Rect(span[0], r, span[1] - span[0], 1), static_cast<float>(edge),
                    static_cast<float>(1.0 / (8.0 * texPixel)), static_cast<float>(1.0 / (8.0 * texPixelY)));
        }
    }
}

// Where in one band of edge tiles (from row `ty` on) a drawing can have made
// a slope: drawnTiles (one a tile of the band) marks the tiles the drawn
// pixels reach with their one-pixel surround, and spans (for each row of
// the band with the rows above and below it, kEdgeTile + 2 rows from row
// ty - 1, and each column of tiles) the columns from the first to the last
// such pixel. When the heights are known to change only across the edges of
// `steps` (else null), the spans hold only the pixels within a pixel of
// those edges: inside a large structure, and around it, every pixel's
// surround lies at one height (no slope, no rim), and the slope pass over a
// field at high magnification would otherwise go over most of it. Each
// band reads only the rects, so the bands go on several cores.
void MarkDrawnBand(const std::vector<cv::Rect>& drawn, const std::vector<cv::Rect>* steps, const cv::Rect& whole,
    int ty, uchar* drawnTiles, cv::Vec2i* spans)
{
    const int tilesX = (whole.width + kEdgeTile - 1) / kEdgeTile;
    const int bottom = std::min(whole.height, ty + kEdgeTile);
    // The rows of the spans: the band's and the one above and below it.
    const int spanTop = std::max(whole.y, ty - 1);
    const int spanBottom = std::min(whole.y + whole.height, bottom + 1);
    std::fill(drawnTiles, drawnTiles + tilesX, uchar { 0 });
    std::fill(spans, spans + static_cast<size_t>(kEdgeTile + 2) * static_cast<size_t>(tilesX),
        cv::Vec2i(std::numeric_limits<int>::max(), std::numeric_limits<int>::min()));
    // Columns c0..c1 (not included) of row y into the spans of their tiles.
    const auto widen = [&](int y, int c0, int c1) {
        c0 = std::max(c0, whole.x);
        c1 = std::min(c1, whole.x + whole.width);
        for (int tx = c0 / kEdgeTile; c0 < c1 && tx <= (c1 - 1) / kEdgeTile; ++tx) {
            if (y >= ty && y < bottom)
                drawnTiles[tx] = 1;
            cv::Vec2i& span = spans[static_cast<size_t>(y - (ty - 1)) * static_cast<size_t>(tilesX) + tx];
            span[0] = std::min(span[0], std::max(c0, tx * kEdgeTile));
            span[1] = std::max(span[1], std::min(c1, (tx + 1) * kEdgeTile));
        }
    };
    for (const cv::Rect& r : drawn) {
        const cv::Rect reach = cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) & whole;
        const int y0 = std::max(reach.y, ty);
        const int y1 = std::min(reach.y + reach.height, bottom);
        if (reach.empty() || y0 >= y1)
            continue;
        for (int tx = reach.x / kEdgeTile; tx <= (reach.x + reach.width - 1) / kEdgeTile; ++tx)
            drawnTiles[tx] = 1;
        if (steps)
            continue;
        for (int y = y0; y < y1; ++y)
            widen(y, reach.x, reach.x + reach.width);
    }
    if (!steps)
        return;
    for (const cv::Rect& r : *steps) {
        // The ring of pixels within one of the rect's edge: its rows above,
        // at and below the top and bottom edges whole, the rows between
        // only at the left and right edges.
        const int y0 = std::max(r.y - 1, spanTop);
        const int y1 = std::min(r.y + r.height + 1, spanBottom);
        for (int y = y0; y < y1; ++y) {
            if (y > r.y && y < r.y + r.height - 1) {
                widen(y, r.x - 1, r.x + 1);
                widen(y, r.x + r.width - 1, r.x + r.width + 1);
            } else {
                widen(y, r.x - 1, r.x + r.width + 1);
            }
        }
    }
}

// What a tilted view's projection needs besides the maps.
struct Tilt {
    // Texture rows a point moves along the ray per micrometre of its height
    // (the sign gives the direction).
    double rowsPerUm = 0.0;
    // A drop between neighbouring rows (towards the beam) steeper than this
    // is the side of a hole: below the surface it shows the layer it cuts.
    float wallDrop = 0.0f;
    float buriedWall = 0.0f;
    float substrateWall = 0.0f;
};

// Columns a block of the projection gathers at a time: a cache line of each
// row, so the column-wise work reads and writes whole lines.
constexpr int kProjectColumns = 16;

// The rows of a projection of map rows [r0, r1) of a map of n rows, counted
// the way a ray's level falls (from the bottom of the map up under a
// negative tilt): the flat rows wanted, lo to hi, and the rows their rays
// can meet between two heights.
struct RayFrame {
    RayFrame(int n, const Tilt& tilt, int r0, int r1)
        : n(n)
        , flip(tilt.rowsPerUm < 0.0)
        , k(std::fabs(tilt.rowsPerUm))
        , lo(flip ? n - r1 : r0)
        , hi(flip ? n - 1 - r0 : r1 - 1)
    {
    }
    // The map row of row i along the rays.
    [[nodiscard]] int RowOf(int i) const { return flip ? n - 1 - i : i; }
    // The highest and the lowest row the rays meet where the heights reach
    // up to `highest` and down to `lowest`.
    [[nodiscard]] int Top(double highest) const
    {
        return std::min(n - 1, static_cast<int>(std::ceil(hi + k * std::max(highest, 0.0))) + 2);
    }
    [[nodiscard]] int Bottom(double lowest) const
    {
        return std::max(0, static_cast<int>(std::floor(lo + k * std::min(lowest, 0.0))) - 2);
    }
    [[nodiscard]] int Wanted() const { return hi - lo + 1; }
    int n;
    bool flip;
    double k; // rows a micrometre of height moves a point along the rays
    int lo;
    int hi;
};

// What a flat row of a column shows: the blend of signal rows i0 and i1
// (counted along the rays from the lowest row read) by t, or the bright
// side of a hole.
struct RayHit {
    int i0 = 0;
    int i1 = 0;
    float t = 0.0f;
    enum class Wall : std::uint8_t { None, Buried, Substrate } wall = Wall::None;
};

// The signal of a hole's side that a ray meets.
float WallSignal(const Tilt& tilt, RayHit::Wall wall)
{
    return wall == RayHit::Wall::Buried ? tilt.buriedWall : tilt.substrateWall;
}

// The rays of one column, its heights h[0..m) counted along the rays from
// row `bottom`: each flat row f of [lo, hi] is given once to give(f, hit),
// from the highest down. Along the column a surface point at row y and
// height h shows in flat row s(y) = y - K h (K the rows a micrometre moves
// it), heights linear between rows. The ray of flat row f meets the surface
// where s(y) = f, and it shows the first point met: the highest such y.
// Going down the rows segment by segment, a segment shows the flat rows its
// s spans that no segment above it reached (those hide it), so every flat
// row is given once and each row is looked at once. A flat row met beyond
// the last row read shows that row, one met before the first the first.
// (The one walk of the projection, whether a column's pixels are made at
// once or a run of columns of the same heights shares its hits.)
template <typename Give>
void FollowRays(const float* h, int m, int bottom, int lo, int hi, double k, float wallDrop, const Give& give)
{
    constexpr float kBuriedTopF = static_cast<float>(kBuriedTop);
    constexpr float kBuriedBottomF = static_cast<float>(kBuriedBottom);
    int next = hi; // the highest flat row not yet given
    double s1 = (bottom + m - 1) - k * h[m - 1];
    for (; next >= lo && next >= s1; --next)
        give(next, RayHit { m - 1, m - 1, 0.0f, RayHit::Wall::None });
    for (int i = m - 2; i >= 0 && next >= lo; --i) {
        const double s0 = (bottom + i) - k * h[i];
        if (next >= s0) {
            // Every flat row from `next` down to s0 lies below s1 (the
            // rows above are given): its ray meets this segment.
            const double span = s1 - s0;
            const float dh = h[i + 1] - h[i];
            const bool wall = -dh > wallDrop;
            for (; next >= lo && next >= s0; --next) {
                const auto t = static_cast<float>((next - s0) / span);
                RayHit hit { i, i + 1, t, RayHit::Wall::None };
                if (wall) {
                    const float level = h[i] + t * dh;
                    if (level < -1e-3f)
                        hit.wall = level < kBuriedTopF && level >= kBuriedBottomF ? RayHit::Wall::Buried
                                                                                  : RayHit::Wall::Substrate;
                }
                give(next, hit);
            }
        }
        s1 = s0;
    }
    for (; next >= lo; --next)
        give(next, RayHit { 0, 0, 0.0f, RayHit::Wall::None });
}

// The projection of columns [c0, c1) and rows [r0, r1) of the maps into
// `out`, whose pixel (0, 0) is texture pixel `at` (see
// SpecimenRenderer::Projected), each column's rays followed down it (rows
// counted the way a ray's level falls, see FollowRays); only the rows within
// the heights' reach of the flat rows wanted are read. Beyond the maps the
// edge rows go on (as a remap repeats them).
void ProjectBlock(const cv::Mat& height, const cv::Mat& signal, const Tilt& tilt, double lowest, double highest,
    int c0, int c1, int r0, int r1, const cv::Point& at, cv::Mat& out)
{
    const RayFrame frame(height.rows, tilt, r0, r1);
    const int w = c1 - c0;
    const int lo = frame.lo;
    const int hi = frame.hi;
    const int top = frame.Top(highest);
    const int bottom = frame.Bottom(lowest);
    const int m = top - bottom + 1;
    const int wanted = frame.Wanted();
    if (m <= 0 || wanted <= 0)
        return;
    thread_local std::vector<float> store;
    store.resize((2 * static_cast<std::size_t>(m) + static_cast<std::size_t>(wanted)) * kProjectColumns);
    float* hb = store.data();
    float* sb = hb + static_cast<std::size_t>(m) * kProjectColumns;
    float* ob = sb + static_cast<std::size_t>(m) * kProjectColumns;
    for (int i = 0; i < m; ++i) {
        const float* h = height.ptr<float>(frame.RowOf(bottom + i)) + c0;
        const float* g = signal.ptr<float>(frame.RowOf(bottom + i)) + c0;
        for (int j = 0; j < w; ++j) {
            hb[static_cast<std::size_t>(j) * m + i] = h[j];
            sb[static_cast<std::size_t>(j) * m + i] = g[j];
        }
    }
    // Each column's pixels as its rays meet them.
    for (int j = 0; j < w; ++j) {
        const float* g = sb + static_cast<std::size_t>(j) * m;
        float* o = ob + static_cast<std::size_t>(j) * wanted - lo; // o[f] for f in [lo, hi]
        FollowRays(hb + static_cast<std::size_t>(j) * m, m, bottom, lo, hi, frame.k, tilt.wallDrop,
            [&](int f, const RayHit& hit) {
                if (hit.wall != RayHit::Wall::None)
                    o[f] = WallSignal(tilt, hit.wall);
                else if (hit.i0 == hit.i1)
                    o[f] = g[hit.i0];
                else
                    o[f] = g[hit.i0] + hit.t * (g[hit.i1] - g[hit.i0]);
            });
    }
    for (int f = lo; f <= hi; ++f) {
        float* d = out.ptr<float>(frame.RowOf(f) - at.y) + (c0 - at.x);
        for (int j = 0; j < w; ++j)
            d[j] = ob[static_cast<std::size_t>(j) * wanted + (f - lo)];
    }
}

// A rows x cols matrix in `store` as ShapedIn gives it, but a store too
// small is made afresh with room: a half more than asked, or `likely`
// elements when more. The fields of a magnification series grow a little
// with each step (a tilted view's by the parallax its heights reach, up to
// the cap on a texture's side as the pitch gets finer), and the two fields a
// beam keeps take turns in the stores: a store made to the last element
// would be made again, its megabytes fresh pages, at nearly every step.
// With `touched`, a store made afresh is written through at once, so that no
// later field meets a fresh page in it: on a virtual machine a fresh page
// costs a fault of microseconds each four kilobytes, many times the writing
// of it, and the room a field leaves untouched would otherwise fault in
// piece by piece in the first frames of the larger fields after it.
cv::Mat ShapedWithRoom(cv::Mat& store, int rows, int cols, int type, bool touched = false, std::size_t likely = 0)
{
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (store.empty() || store.type() != type || store.total() < n) {
        const std::size_t room = std::max(n + n / 2, likely);
        store.create(1, static_cast<int>(std::min<std::size_t>(room, std::numeric_limits<int>::max())), type);
        if (touched)
            std::memset(store.data, 0, store.total() * store.elemSize());
    }
    return ShapedIn(store, rows, cols, type);
}

// The elements a field's stores are likely to be asked for in the fields
// after one of `count` elements and `cols` columns: as many as the tallest
// field of this width (the cap on a texture's side), when that is at most
// twice as many, and always for a tilted view (whose fields at a high
// magnification reach the cap with the parallax of the structures near them).
std::size_t LikelyRoom(std::size_t count, int cols, bool tilted)
{
    const std::size_t tallest = static_cast<std::size_t>(cols) * static_cast<std::size_t>(kMaxTextureSide);
    return tilted ? tallest : std::min(2 * count, tallest);
}

// Columns of the projection one core takes at a time: a run of blocks
// whose rows it goes along.
constexpr int kProjectGroupColumns = 256;
// Its rows: at least this many, and at least this many times the rows the
// heights' parallax spans.
constexpr int kProjectBandRows = 32;
constexpr double kProjectBandReaches = 4.0;

// A block of the projection's columns (kProjectColumns or fewer) and the
// rows its rays can meet, counted along the rays (see ProjectGroup).
struct RayBlock {
    int c0, c1;
    double lowest, highest;
    int bottom, top;
    // Whether the rays are followed once for all its columns, and the
    // heights of its first column then (an offset in `columns`).
    bool same;
    std::size_t column;
    // Bit j: column j holds other heights than column j - 1.
    std::uint32_t steps;
    // The tile row last looked at, whether the block's tiles there hold
    // one and the same height, and that height.
    int tileRow;
    bool flat;
    float one;
};
static_assert(kProjectColumns <= 32);

// The blocks of columns [c0, c1) that have rows to read; first and last
// receive the least and greatest row any of them reads.
void LayOutBlocks(const RayFrame& frame, const cv::Mat& tileLow, const cv::Mat& tileHigh, int c0, int c1,
    std::vector<RayBlock>& blocks, int& first, int& last)
{
    const int n = frame.n;
    const int tileRows = tileLow.rows;
    blocks.clear();
    first = n;
    last = -1;
    for (int b0 = c0; b0 < c1; b0 += kProjectColumns) {
        RayBlock bl;
        bl.c0 = b0;
        bl.c1 = std::min(c1, b0 + kProjectColumns);
        // The heights of the block's columns bound the rows its rays can
        // meet; the heights within those rows alone bound them closer (a
        // row beyond the closer bound lies within the first, where its
        // height is within the closer bounds, or beyond it: either way its
        // rays meet no wanted flat row).
        const auto bound = [&](int tr0, int tr1) {
            bl.lowest = 1e300;
            bl.highest = -1e300;
            for (int tc = bl.c0 / kEdgeTile; tc <= (bl.c1 - 1) / kEdgeTile; ++tc)
                for (int tr = tr0; tr <= tr1; ++tr) {
                    bl.lowest = std::min(bl.lowest, static_cast<double>(tileLow.at<float>(tr, tc)));
                    bl.highest = std::max(bl.highest, static_cast<double>(tileHigh.at<float>(tr, tc)));
                }
            bl.top = frame.Top(bl.highest);
            bl.bottom = frame.Bottom(bl.lowest);
        };
        bound(0, tileRows - 1);
        if (bl.top >= bl.bottom)
            bound(std::min(frame.RowOf(bl.bottom), frame.RowOf(bl.top)) / kEdgeTile,
                std::max(frame.RowOf(bl.bottom), frame.RowOf(bl.top)) / kEdgeTile);
        // (A block without rows to read gives nothing, as ProjectBlock does.)
        if (bl.top < bl.bottom)
            continue;
        bl.same = true;
        bl.steps = 0;
        bl.tileRow = -1;
        bl.flat = false;
        bl.one = 0.0f;
        first = std::min(first, bl.bottom);
        last = std::max(last, bl.top);
        blocks.push_back(bl);
    }
}

// Each block's first column of heights, along the rays from its bottom
// row, and where its columns' heights change, found row by row over the
// rows first to last.
void ReadBlockColumns(const cv::Mat& height, const cv::Mat& tileLow, const cv::Mat& tileHigh, const RayFrame& frame,
    int first, int last, std::vector<RayBlock>& blocks, std::vector<float>& columns)
{
    const int count = static_cast<int>(blocks.size());
    const std::size_t most = static_cast<std::size_t>(std::max(0, last - first + 1));
    columns.resize(static_cast<std::size_t>(count) * most);
    for (int b = 0; b < count; ++b)
        blocks[static_cast<std::size_t>(b)].column = static_cast<std::size_t>(b) * most;
    for (int i = first; i <= last; ++i) {
        const int row = frame.RowOf(i);
        const int tr = row / kEdgeTile;
        const float* h = height.ptr<float>(row);
        for (RayBlock& bl : blocks) {
            if (i < bl.bottom || i > bl.top)
                continue;
            // A block within tiles of one and the same height holds it all
            // over (looked at once a tile row).
            if (bl.tileRow != tr) {
                const int tc0 = bl.c0 / kEdgeTile, tc1 = (bl.c1 - 1) / kEdgeTile;
                bl.tileRow = tr;
                bl.one = tileLow.at<float>(tr, tc0);
                bl.flat = true;
                for (int tc = tc0; tc <= tc1 && bl.flat; ++tc)
                    bl.flat = tileLow.at<float>(tr, tc) == bl.one && tileHigh.at<float>(tr, tc) == bl.one;
            }
            if (bl.flat) {
                columns[bl.column + static_cast<std::size_t>(i - bl.bottom)] = bl.one;
                continue;
            }
            const float* hb = h + bl.c0;
            columns[bl.column + static_cast<std::size_t>(i - bl.bottom)] = hb[0];
            int j = 1;
#if CV_SIMD
            // The same test several columns at a time (unequal, or not a
            // number, sets the column's bit).
            constexpr int kLanes = cv::v_float32::nlanes;
            for (; j + kLanes <= bl.c1 - bl.c0; j += kLanes) {
                const int differ
                    = cv::v_signmask(cv::v_reinterpret_as_s32(cv::vx_load(hb + j) != cv::vx_load(hb + j - 1)));
                bl.steps |= static_cast<std::uint32_t>(differ) << j;
            }
#endif
            for (; j < bl.c1 - bl.c0; ++j)
                if (!(hb[j] == hb[j - 1]))
                    bl.steps |= std::uint32_t { 1 } << j;
        }
    }
}

// A block that a few of a structure's sides run through is cut into
// runs of columns of the same heights (each followed once, the first
// column of each run after the first read in a second pass along the
// rows); one with many goes column by column.
void CutBlocksAtSteps(
    const cv::Mat& height, const RayFrame& frame, std::vector<RayBlock>& blocks, std::vector<float>& columns)
{
    constexpr int kMostRuns = 6;
    const int count = static_cast<int>(blocks.size());
    const std::size_t firstCut = blocks.size();
    for (int b = 0; b < count; ++b) {
        const RayBlock bl = blocks[static_cast<std::size_t>(b)];
        if (bl.steps == 0)
            continue;
        if (std::popcount(bl.steps) + 1 > kMostRuns) {
            blocks[static_cast<std::size_t>(b)].same = false;
            continue;
        }
        RayBlock& head = blocks[static_cast<std::size_t>(b)];
        head.c1 = head.c0 + std::countr_zero(bl.steps);
        for (std::uint32_t rest = bl.steps; rest != 0;) {
            const int j = std::countr_zero(rest);
            rest &= rest - 1;
            RayBlock run = bl;
            run.c0 = bl.c0 + j;
            run.c1 = rest != 0 ? bl.c0 + std::countr_zero(rest) : bl.c1;
            run.column = columns.size();
            columns.resize(columns.size() + static_cast<std::size_t>(run.top - run.bottom + 1));
            blocks.push_back(run);
        }
    }
    if (blocks.size() == firstCut)
        return;
    int cutFirst = frame.n, cutLast = -1;
    for (std::size_t r = firstCut; r < blocks.size(); ++r) {
        cutFirst = std::min(cutFirst, blocks[r].bottom);
        cutLast = std::max(cutLast, blocks[r].top);
    }
    for (int i = cutFirst; i <= cutLast; ++i) {
        const float* h = height.ptr<float>(frame.RowOf(i));
        for (std::size_t r = firstCut; r < blocks.size(); ++r) {
            const RayBlock& run = blocks[r];
            if (i >= run.bottom && i <= run.top)
                columns[run.column + static_cast<std::size_t>(i - run.bottom)] = h[run.c0];
        }
    }
    // Back in the order of their columns, so that neighbours blend together.
    std::sort(blocks.begin(), blocks.end(), [](const RayBlock& x, const RayBlock& y) { return x.c0 < y.c0; });
}

// The hits of the flat rows of each block, flat row by flat row (block b's
// hit of flat row f at (f - lo) * blocks + b, so that the blend reads each
// row's hits of neighbouring blocks together).
class BlockHits
{
public:
    BlockHits(std::vector<RayHit>& store, const RayFrame& frame, std::size_t blocks)
        : store_(store)
        , lo_(frame.lo)
        , blocks_(blocks)
    {
        store_.resize(blocks_ * static_cast<std::size_t>(frame.Wanted()));
    }
    [[nodiscard]] RayHit& At(std::size_t b, int f) const
    {
        return store_[static_cast<std::size_t>(f - lo_) * blocks_ + b];
    }

private:
    std::vector<RayHit>& store_;
    int lo_;
    std::size_t blocks_;
};

// The rays of each block of one height profile, followed once, in its
// first column, their hits kept; a block of many profiles is made column
// by column into `out` at once.
void FollowBlockRays(const cv::Mat& height, const cv::Mat& signal, const Tilt& tilt, const RayFrame& frame, int r0,
    int r1, const cv::Point& at, cv::Mat& out, const std::vector<RayBlock>& blocks, const std::vector<float>& columns,
    const BlockHits& hits)
{
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const RayBlock& bl = blocks[b];
        if (!bl.same) {
            ProjectBlock(height, signal, tilt, bl.lowest, bl.highest, bl.c0, bl.c1, r0, r1, at, out);
            continue;
        }
        const int m = bl.top - bl.bottom + 1;
        const float* h = columns.data() + bl.column;
        FollowRays(h, m, bl.bottom, frame.lo, frame.hi, frame.k, tilt.wallDrop,
            [&](int f, const RayHit& hit) { hits.At(b, f) = hit; });
    }
}

// The flat rows, along the rows: each run of neighbouring blocks whose rays
// meet the same rows at the same part between them (the ground, a pad's
// top) blended in one go, in ProjectBlock's arithmetic.
void BlendFlatRows(const cv::Mat& signal, const Tilt& tilt, const RayFrame& frame, const cv::Point& at, cv::Mat& out,
    const std::vector<RayBlock>& blocks, const BlockHits& hits)
{
    const int runs = static_cast<int>(blocks.size());
    const auto hitOf = [&](int b, int f) -> const RayHit& { return hits.At(static_cast<std::size_t>(b), f); };
    const auto sameHit = [&](int a, int b, int f) {
        const RayHit& x = hitOf(a, f);
        const RayHit& y = hitOf(b, f);
        const RayBlock& ba = blocks[static_cast<std::size_t>(a)];
        const RayBlock& bb = blocks[static_cast<std::size_t>(b)];
        return ba.bottom + x.i0 == bb.bottom + y.i0 && ba.bottom + x.i1 == bb.bottom + y.i1 && x.t == y.t
            && x.wall == y.wall;
    };
    for (int f = frame.lo; f <= frame.hi; ++f) {
        float* row = out.ptr<float>(frame.RowOf(f) - at.y) - at.x;
        for (int b = 0; b < runs;) {
            const RayBlock& bl = blocks[static_cast<std::size_t>(b)];
            if (!bl.same) {
                ++b;
                continue;
            }
            int e = b + 1;
            while (e < runs && blocks[static_cast<std::size_t>(e)].same
                && blocks[static_cast<std::size_t>(e)].c0 == blocks[static_cast<std::size_t>(e - 1)].c1
                && sameHit(b, e, f))
                ++e;
            const RayHit& hit = hitOf(b, f);
            float* d = row + bl.c0;
            const int w = blocks[static_cast<std::size_t>(e - 1)].c1 - bl.c0;
            b = e;
            if (hit.wall != RayHit::Wall::None) {
                std::fill(d, d + w, WallSignal(tilt, hit.wall));
                continue;
            }
            const float* g0 = signal.ptr<float>(frame.RowOf(bl.bottom + hit.i0)) + bl.c0;
            if (hit.i0 == hit.i1 || hit.t == 0.0f) {
                // Beyond the rows read the edge row goes on, as it is.
                std::copy(g0, g0 + w, d);
                continue;
            }
            const float* g1 = signal.ptr<float>(frame.RowOf(bl.bottom + hit.i1)) + bl.c0;
            const float t = hit.t;
            int j = 0;
#if CV_SIMD
            // The same product and sums as a single pixel's, several at a time.
            const cv::v_float32 tv = cv::vx_setall_f32(t);
            for (; j + cv::v_float32::nlanes <= w; j += cv::v_float32::nlanes) {
                const cv::v_float32 a = cv::vx_load(g0 + j);
                cv::v_store(d + j, a + tv * (cv::vx_load(g1 + j) - a));
            }
#endif
            for (; j < w; ++j)
                d[j] = g0[j] + t * (g1[j] - g0[j]);
        }
    }
}

// The projection of columns [c0, c1) and rows [r0, r1) of the maps into
// `out` as ProjectBlock gives it block by block, each block between the
// least and greatest height of its columns (from the texture's tiles). Most
// blocks have the same heights in each of their columns (the ground, a
// film, the top of a pad, a structure's edge across them): a ray then
// meets the same rows, and the same part between them, in every column. Such
// a block's rays are followed once, in its first column, by the walk
// ProjectBlock follows each column by, and each of its flat rows is then a
// blend of two rows of the signal, made along the rows in ProjectBlock's
// arithmetic, so every pixel is the one ProjectBlock gives. The heights are
// read along the rows too (the maps are megabytes, and a walk down a column
// meets a new page at every row), and not at all in a tile of one height.
// Only blocks a structure's side runs through (or a change, or a turned
// stage) go column by column.
void ProjectGroup(const cv::Mat& height, const cv::Mat& signal, const cv::Mat& tileLow, const cv::Mat& tileHigh,
    const Tilt& tilt, int c0, int c1, int r0, int r1, const cv::Point& at, cv::Mat& out)
{
    const RayFrame frame(height.rows, tilt, r0, r1);
    if (frame.Wanted() <= 0 || c1 <= c0)
        return;
    thread_local std::vector<RayBlock> blocks;
    thread_local std::vector<float> columns;
    thread_local std::vector<RayHit> hitStore;
    int first = 0, last = 0; // the rows read, along the rays
    LayOutBlocks(frame, tileLow, tileHigh, c0, c1, blocks, first, last);
    ReadBlockColumns(height, tileLow, tileHigh, frame, first, last, blocks, columns);
    CutBlocksAtSteps(height, frame, blocks, columns);
    const BlockHits hits(hitStore, frame, blocks.size());
    FollowBlockRays(height, signal, tilt, frame, r0, r1, at, out, blocks, columns, hits);
    BlendFlatRows(signal, tilt, frame, at, out, blocks, hits);
}

// The full-size maps a tilted view's ray march works in.
struct MarchMaps {
    cv::Mat x, y; // texture pixel each picture pixel shows
    cv::Mat flatY; // y as the flat surface would have it
    cv::Mat hit; // CV_8U: the ray met the surface
    cv::Mat hitLevel; // CV_32F: the height it met it at
    cv::Mat height; // CV_32F: the height each pixel shows
};

// A field's maps as a tilted view's projection and ray march read them.
struct FieldMaps {
    const cv::Mat& height;
    const cv::Mat& signal;
    const cv::Mat& tileLow;
    const cv::Mat& tileHigh;
    double minHeight;
    double maxHeight;
};

// What a field's projection under the tilt of tangent tanT needs besides
// the maps (texture pixels pixelUmY high).
Tilt TiltOf(double tanT, double pixelUmY, Beam beam, Detector detector)
{
    Tilt tilt;
    tilt.rowsPerUm = tanT / pixelUmY;
    // Steeper than about 63 degrees.
    tilt.wallDrop = static_cast<float>(2.0 * pixelUmY);
    const double bright = 2.0 * EdgeGain(beam, detector);
    tilt.buriedWall = static_cast<float>(MaterialSignal(beam, Material::Buried, detector) + bright);
    tilt.substrateWall = static_cast<float>(MaterialSignal(beam, Material::Substrate, detector) + bright);
    return tilt;
}

// The texture pixels `part` projected into `out`, whose pixel (0, 0) is
// texture pixel `at` (a pixel's projection does not depend on what else is
// projected with it); with `only`, just the blocks of columns of each band
// of rows that those rects reach.
void ProjectPart(const FieldMaps& f, const Tilt& tilt, const cv::Rect& part, const std::vector<cv::Rect>* only,
    const cv::Point& at, cv::Mat& out)
{
    if (part.width <= 0 || part.height <= 0)
        return;
    const int groups = (part.width + kProjectGroupColumns - 1) / kProjectGroupColumns;
    // In bands of rows a few times the rows the heights' parallax
    // spans (a band reads that much beyond its own rows): the runs of
    // columns of the same heights are those of the band's rows, and a
    // field of many small structures has long runs between them.
    const double reachRows
        = std::fabs(tilt.rowsPerUm) * (std::max(f.maxHeight, 0.0) - std::min(f.minHeight, 0.0)) + 4.0;
    const int bandRows = static_cast<int>(
        std::min<double>(part.height, std::max<double>(kProjectBandRows, kProjectBandReaches * reachRows)));
    const int rowBands = (part.height + bandRows - 1) / bandRows;
    // The blocks reached, band by band of rows.
    const int blocksX = (part.width + kProjectColumns - 1) / kProjectColumns;
    std::vector<uchar> reached;
    if (only) {
        reached.assign(static_cast<std::size_t>(rowBands) * static_cast<std::size_t>(blocksX), 0);
        for (const cv::Rect& o : *only) {
            const cv::Rect r = o & part;
            if (r.empty())
                continue;
            const int bx1 = (r.x + r.width - 1 - part.x) / kProjectColumns;
            const int by1 = (r.y + r.height - 1 - part.y) / bandRows;
            for (int by = (r.y - part.y) / bandRows; by <= by1; ++by)
                std::fill_n(reached.begin() + by * blocksX + (r.x - part.x) / kProjectColumns,
                    bx1 - (r.x - part.x) / kProjectColumns + 1, uchar { 1 });
        }
    }
    ForBands(groups * rowBands, 4.0 * kProjectGroupColumns * bandRows, [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const int b = i % groups;
            const int r0 = part.y + (i / groups) * bandRows;
            const int r1 = std::min(part.y + part.height, r0 + bandRows);
            const int c0 = part.x + b * kProjectGroupColumns;
            const int c1 = std::min(part.x + part.width, c0 + kProjectGroupColumns);
            if (!only) {
                ProjectGroup(f.height, f.signal, f.tileLow, f.tileHigh, tilt, c0, c1, r0, r1, at, out);
                continue;
            }
            // Each run of reached blocks of the group.
            const uchar* row = reached.data() + static_cast<std::size_t>(i / groups) * blocksX;
            for (int x = c0; x < c1;) {
                if (!row[(x - part.x) / kProjectColumns]) {
                    x += kProjectColumns;
                    continue;
                }
                int e = x;
                while (e < c1 && row[(e - part.x) / kProjectColumns])
                    e += kProjectColumns;
                ProjectGroup(f.height, f.signal, f.tileLow, f.tileHigh, tilt, x, std::min(e, c1), r0, r1, at, out);
                x = e;
            }
        }
    });
}

// The projection of all of `rect` at once, each column's rays followed
// down it (the measure the projection by runs is checked against).
void ProjectColumnByColumn(const FieldMaps& f, const Tilt& tilt, const cv::Rect& rect, cv::Mat& out)
{
    const int blocks = (rect.width + kProjectColumns - 1) / kProjectColumns;
    ForBands(blocks, 4.0 * kProjectColumns * rect.height, [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int c0 = rect.x + b * kProjectColumns;
            ProjectBlock(f.height, f.signal, tilt, f.minHeight, f.maxHeight, c0,
                std::min(rect.x + rect.width, c0 + kProjectColumns), rect.y, rect.y + rect.height, rect.tl(), out);
        }
    });
}

// The texture pixels the whole picture's warp reads (the bilinear
// neighbours of its pixels' positions).
cv::Rect WholeWarpReads(const cv::Matx23d& m, cv::Size size, cv::Size texSize)
{
    const auto [x0, x1, y0, y1] = BoundsOfPart(m, cv::Rect(0, 0, size.width, size.height));
    const auto cut = [](double v) { return std::clamp(v, -1e6, 1e6); };
    return cv::Rect(cv::Point(static_cast<int>(std::floor(cut(x0))) - 1, static_cast<int>(std::floor(cut(y0))) - 1),
               cv::Point(static_cast<int>(std::floor(cut(x1))) + 3, static_cast<int>(std::floor(cut(y1))) + 3))
        & cv::Rect(0, 0, texSize.width, texSize.height);
}

// The cells of a tilted picture's warp with its blur (kSourceCellCols
// wide, a warp band high) that read the level texture itself, and what the
// other cells read.
struct LevelCells {
    std::vector<uchar> level; // one a cell, band by band
    int perBand = 0;
    std::vector<cv::Rect> reads;
    cv::Rect wanted; // all they read
};

LevelCells LevelCellsOf(const FieldMaps& f, const cv::Matx23d& m, cv::Size size, double sigmaY, double rowsPerUm)
{
    LevelCells cells;
    const int reach = static_cast<int>(GaussianTaps(sigmaY).total()) / 2;
    const int bands = (size.height + kWarpBandRows - 1) / kWarpBandRows;
    const cv::Size texSize = f.signal.size();
    cells.perBand = (size.width + kSourceCellCols - 1) / kSourceCellCols;
    cells.level.assign(static_cast<std::size_t>(bands) * static_cast<std::size_t>(cells.perBand), 0);
    for (int b = 0; b < bands; ++b) {
        const cv::Range rows = WarpBandRows(b, size.height, reach);
        for (int c = 0; c < cells.perBand; ++c) {
            const int u0 = c * kSourceCellCols;
            const cv::Rect cell(u0, rows.start, std::min(size.width, u0 + kSourceCellCols) - u0, rows.size());
            const cv::Rect cellReads = WarpReads(m, cell, texSize);
            if (LevelUnder(f.tileLow, f.tileHigh, texSize.height, f.minHeight, f.maxHeight, rowsPerUm, cellReads))
                cells.level[static_cast<std::size_t>(b * cells.perBand + c)] = 1;
            else {
                cells.wanted = cells.wanted.empty() ? cellReads : (cells.wanted | cellReads);
                cells.reads.push_back(cellReads);
            }
        }
    }
    return cells;
}

// A tilted view's heights found by marching each picture pixel's ray down
// the height map. A raised point is seen where a flat point further along y
// would be: find, per pixel, the surface point whose height puts it there.
// The rays go in the whole picture's tiles (a part's, rounded out to them):
// a tile's march depends on the tile.
class RayMarch
{
public:
    RayMarch(const FieldMaps& f, const cv::Matx23d& m, const cv::Rect& shown, const cv::Rect& whole, double rowsPerUm)
        : f_(f)
        , m_(m)
        , whole_(whole)
        , grid_(cv::Rect(cv::Point(shown.x / kRayTile * kRayTile, shown.y / kRayTile * kRayTile),
                    cv::Point((shown.x + shown.width + kRayTile - 1) / kRayTile * kRayTile,
                        (shown.y + shown.height + kRayTile - 1) / kRayTile * kRayTile))
              & whole)
        , rowsPerUm_(rowsPerUm)
    {
    }

    // The signal the rays meet over the grid, and where they meet a hole's
    // side (below the original surface), the layer it cuts, bright.
    void SignalInto(cv::Mat& signal, Beam beam, Detector detector);

    [[nodiscard]] const cv::Rect& Grid() const { return grid_; }

private:
    // The texture pixel each grid pixel shows of a flat surface.
    void MapGrid();

    // The least and greatest height the rays of picture pixels `r` can reach.
    [[nodiscard]] std::pair<double, double> HeightsInReach(const cv::Rect& r) const;

    // One tile of the grid's pixels (counted along the grid's rows) marched.
    void MarchTile(int index);

    const FieldMaps& f_;
    const cv::Matx23d m_;
    const cv::Rect whole_;
    const cv::Rect grid_;
    const double rowsPerUm_;
    double reachLow_ = 0.0;
    double reachHigh_ = 0.0;
    int tilesX_ = 1;
    // The maps of the march stay with the thread between frames, as the
    // frame's signal does: five full-size maps made afresh every frame
    // were fresh pages every frame (the allocator hands maps this large
    // back to the system when they are freed), and faulting them in cost
    // a tilted live frame several times its march. (The calling thread's:
    // the tiles are marched on several cores into them.)
    static MarchMaps& ThreadMaps()
    {
        thread_local MarchMaps maps;
        return maps;
    }
    MarchMaps& maps_ = ThreadMaps();
};

void RayMarch::SignalInto(cv::Mat& signal, Beam beam, Detector detector)
{
    MapGrid();
    const double top = f_.maxHeight, bottom = f_.minHeight;
    const double rowsSpan = (top - bottom) * std::fabs(rowsPerUm_);
    const int steps = std::clamp(static_cast<int>(std::ceil(rowsSpan / kMarchRows)) + 1, 2, 96);
    const double coarseUm = (top - bottom) / steps;
    maps_.hit.create(grid_.size(), CV_8U);
    // The level each ray met the surface at.
    maps_.hitLevel.create(grid_.size(), CV_32F);
    reachLow_ = std::min(bottom * rowsPerUm_, top * rowsPerUm_);
    reachHigh_ = std::max(bottom * rowsPerUm_, top * rowsPerUm_);
    tilesX_ = (grid_.width + kRayTile - 1) / kRayTile;
    const int tiles = tilesX_ * ((grid_.height + kRayTile - 1) / kRayTile);
    ForBands(tiles, 1.0 * kRayTile * kRayTile, [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            MarchTile(i);
    });
    const cv::Mat& mapX = maps_.x;
    const cv::Mat& mapY = maps_.y;
    const cv::Mat& hit = maps_.hit;
    const cv::Mat& hitLevel = maps_.hitLevel;
    // Below the original surface a ray can meet the side of a hole
    // rather than a floor: the level it met it at tells the layer.
    const bool holes = bottom < -1e-3;
    cv::remap(f_.signal, signal, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (holes) {
        // A ray stopped by a surface well above its level met a wall: it
        // shows the layer cut at that depth, bright as a steep face is.
        cv::Mat& h = maps_.height;
        cv::remap(f_.height, h, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        const double stepUm = coarseUm / (1 << kMarchHalvings);
        cv::Mat wall = (h - hitLevel) > std::max(0.02, 1.5 * stepUm);
        wall &= hitLevel < -1e-3;
        wall &= hit;
        const double bright = 2.0 * EdgeGain(beam, detector);
        cv::Mat buried = wall & (hitLevel < kBuriedTop) & (hitLevel >= kBuriedBottom);
        cv::Mat substrate = wall & ~buried;
        signal.setTo(MaterialSignal(beam, Material::Buried, detector) + bright, buried);
        signal.setTo(MaterialSignal(beam, Material::Substrate, detector) + bright, substrate);
    }
}

void RayMarch::MapGrid()
{
    cv::Mat& mapX = maps_.x;
    cv::Mat& mapY = maps_.y;
    mapX.create(grid_.size(), CV_32F);
    mapY.create(grid_.size(), CV_32F);
    for (int v = grid_.y; v < grid_.y + grid_.height; ++v) {
        float* mx = mapX.ptr<float>(v - grid_.y) - grid_.x;
        float* my = mapY.ptr<float>(v - grid_.y) - grid_.x;
        for (int u = grid_.x; u < grid_.x + grid_.width; ++u) {
            mx[u] = static_cast<float>(m_(0, 0) * u + m_(0, 1) * v + m_(0, 2));
            my[u] = static_cast<float>(m_(1, 0) * u + m_(1, 1) * v + m_(1, 2));
        }
    }
    // March each pixel's ray down from the highest point within its
    // reach in coarse levels, then close in on the first height it meets
    // by halving the last level's bracket: that is the surface the pixel
    // shows. The rays go tile by tile of the picture, each tile between
    // the least and greatest height its rays can reach (read from the
    // texture's tiles): most of the sample is flat or a thin film, so
    // most tiles need no march or a few levels, and only the tiles
    // around a tall pad or a deep hole take many. A level a picture row
    // apart all the way down would take dozens of remaps of the frame.
    mapY.copyTo(maps_.flatY);
}

std::pair<double, double> RayMarch::HeightsInReach(const cv::Rect& r) const
{
    // The texture pixels the tile's rays can sample (the map is
    // affine, so its corners bound it; a pixel more for the
    // interpolation), as texture tiles; outside the texture the
    // remap repeats its edge, which the edge tiles hold.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const cv::Point& c : { r.tl(), cv::Point(r.x + r.width - 1, r.y), cv::Point(r.x, r.y + r.height - 1),
             cv::Point(r.x + r.width - 1, r.y + r.height - 1) }) {
        x0 = std::min(x0, m_(0, 0) * c.x + m_(0, 1) * c.y + m_(0, 2));
        x1 = std::max(x1, m_(0, 0) * c.x + m_(0, 1) * c.y + m_(0, 2));
        y0 = std::min(y0, m_(1, 0) * c.x + m_(1, 1) * c.y + m_(1, 2));
        y1 = std::max(y1, m_(1, 0) * c.x + m_(1, 1) * c.y + m_(1, 2));
    }
    const auto tileOf = [](double v, int count) {
        return static_cast<int>(std::clamp(std::floor(v / kEdgeTile), 0.0, count - 1.0));
    };
    const cv::Mat& tileLow = f_.tileLow;
    const cv::Mat& tileHigh = f_.tileHigh;
    const int c0 = tileOf(x0 - 2.0, tileLow.cols), c1 = tileOf(x1 + 2.0, tileLow.cols);
    const int r0 = tileOf(y0 + reachLow_ - 2.0, tileLow.rows), r1 = tileOf(y1 + reachHigh_ + 2.0, tileLow.rows);
    double lo = 1e300, hi = -1e300;
    for (int tr = r0; tr <= r1; ++tr)
        for (int tc = c0; tc <= c1; ++tc) {
            lo = std::min(lo, static_cast<double>(tileLow.at<float>(tr, tc)));
            hi = std::max(hi, static_cast<double>(tileHigh.at<float>(tr, tc)));
        }
    return { lo, hi };
}

void RayMarch::MarchTile(int index)
{
    const cv::Rect r = cv::Rect(grid_.x + (index % tilesX_) * kRayTile, grid_.y + (index / tilesX_) * kRayTile,
                           kRayTile, kRayTile)
        & whole_;
    // The tile in the maps of the grid.
    const cv::Rect inGrid = r - grid_.tl();
    const auto [lo, hi] = HeightsInReach(r);
    const double rowsPerUm = rowsPerUm_;
    const cv::Mat mx = maps_.x(inGrid);
    const cv::Mat fy = maps_.flatY(inGrid);
    cv::Mat my = maps_.y(inGrid);
    cv::Mat level = maps_.hitLevel(inGrid);
    cv::Mat met = maps_.hit(inGrid);
    met.setTo(255);
    level.setTo(lo);
    fy.convertTo(my, CV_32F, 1.0, lo * rowsPerUm);
    // Every ray meets a flat surface at its height.
    if (!(hi - lo > 1e-6))
        return;
    met.setTo(0);
    const int tileSteps
        = std::clamp(static_cast<int>(std::ceil((hi - lo) * std::fabs(rowsPerUm) / kMarchRows)) + 1, 2, 96);
    const double tileCoarseUm = (hi - lo) / tileSteps;
    cv::Mat y, h, reached;
    for (int k = 0; k <= tileSteps; ++k) {
        const double at = hi - tileCoarseUm * k;
        fy.convertTo(y, CV_32F, 1.0, at * rowsPerUm);
        cv::remap(f_.height, h, mx, y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::compare(h, at - 1e-4, reached, cv::CMP_GE);
        reached &= ~met;
        level.setTo(at, reached);
        cv::bitwise_or(met, reached, met);
    }
    // The surface lies between a ray's hit level and the level above it.
    cv::Mat above = level + tileCoarseUm;
    cv::Mat middle, missed;
    for (int i = 0; i < kMarchHalvings; ++i) {
        middle = (above + level) * 0.5;
        cv::scaleAdd(middle, rowsPerUm, fy, y);
        cv::remap(f_.height, h, mx, y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::compare(h, middle - 1e-4, reached, cv::CMP_GE);
        reached &= met;
        missed = met & ~reached;
        middle.copyTo(level, reached);
        middle.copyTo(above, missed);
    }
    cv::scaleAdd(level, rowsPerUm, fy, y);
    y.copyTo(my, met);
}

// The grey scale of a view's contrast and brightness.
GreyScale GreyScaleOf(const SpecimenView& view)
{
    const double gain = std::pow(2.0, (view.contrast - 50.0) / 15.0);
    GreyScale grey;
    grey.a = static_cast<float>(255.0 * gain);
    grey.b = static_cast<float>(128.0 - 127.5 * gain + 1.28 * view.brightness);
    return grey;
}

// The area's pixels of the whole picture's noise (none for the optical
// beam), and its scale in `grey`.
cv::Mat NoiseOf(const SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed, GreyScale& grey)
{
    cv::Mat noise;
    if (view.beam == Beam::Optical)
        return noise;
    // Shot noise of the detected electrons: fewer per pixel at short dwells.
    const double sigmaGrey = std::clamp(6.0 / std::sqrt(std::max(view.dwellUs, 1e-3)), 0.5, 40.0);
    const cv::Mat& field = NoiseField();
    const std::uint64_t mix = seed * 0x9E3779B97F4A7C15ull;
    if (size.width + kNoiseOffsets <= kNoiseSide && size.height + kNoiseOffsets <= kNoiseSide) {
        const int ox = static_cast<int>((mix >> 20) % kNoiseOffsets);
        const int oy = static_cast<int>((mix >> 40) % kNoiseOffsets);
        noise = field(cv::Rect(ox + area.x, oy + area.y, area.width, area.height));
    } else {
        noise.create(size, CV_16S);
        cv::RNG rng(mix | 1);
        FillNoise(noise, rng);
        noise = noise(area);
    }
    grey.noiseScale = static_cast<float>(sigmaGrey / 255.0 / kNoiseUnits);
    return noise;
}

} // namespace

double MaterialSignal(Beam beam, Material m, Detector detector)
{
    if (detector != Detector::SedW && beam != Beam::Optical) {
        // About the signal's middle, so that the mean grey stays where it was.
        constexpr double kMiddle = 0.45;
        const double w = MaterialSignal(beam, m, Detector::SedW);
        return std::clamp(kMiddle + (w - kMiddle) * LookOf(detector).materialSpread, 0.0, 1.0);
    }
    // The holder (last) is darker than the bare wafer in every beam, so a
    // wafer's edge shows as a clear step.
    static const double ion[kMaterialCount] = { 0.30, 0.12, 0.72, 0.55, 0.62, 0.08, 0.06 };
    static const double electron[kMaterialCount] = { 0.42, 0.25, 0.58, 0.66, 0.70, 0.20, 0.10 };
    static const double optical[kMaterialCount] = { 0.50, 0.30, 0.80, 0.60, 0.50, 0.20, 0.15 };
    const int i = std::clamp(static_cast<int>(m), 0, kMaterialCount - 1);
    switch (beam) {
    case Beam::Electron:
        return electron[i];
    case Beam::Optical:
        return optical[i];
    default:
        return ion[i];
    }
}

ViewGeometry::ViewGeometry(const SpecimenView& view, cv::Size size)
{
    pixelUm = view.fieldOfViewUm / std::max(1, size.width);
    rotationDeg = view.rotationDeg;
    const double cr = std::cos(view.scanRotationDeg * kDegToRad);
    const double sr = std::sin(view.scanRotationDeg * kDegToRad);
    // Keep away from a view along the surface, where nothing is seen.
    const double ct = std::max(0.05, std::cos(view.tiltDeg * kDegToRad));
    const double ox = -size.width / 2.0 + 0.5;
    const double oy = size.height / 2.0 - 0.5;
    // View plane (y up): px = p (u + ox), py = p (oy - v); scan rotation;
    // beam shift; the tilted surface is stretched back by 1 / cos(tilt).
    // A column step is p, a row step p times the aspect a.
    const double p = pixelUm;
    const double a = view.pixelAspect;
    const double q = p * a;
    const double x0 = view.stageX + view.driftXUm + view.beamShiftXUm;
    // A raised surface shows the point that lies further down y by its
    // height times tan(tilt) (as the ray march places a raised structure).
    const double parallax = view.surfaceHeightUm * std::tan(std::clamp(view.tiltDeg, -87.0, 87.0) * kDegToRad);
    const double y0 = view.stageY + view.driftYUm - parallax;
    toStageFrame = cv::Matx23d(cr * p, sr * q, x0 + p * (cr * ox - sr * a * oy), //
        sr * p / ct, -cr * q / ct, y0 + (view.beamShiftYUm + p * (sr * ox + cr * a * oy)) / ct);
}

cv::Point2d ViewGeometry::ToSpecimen(const cv::Point2d& pixel) const
{
    const cv::Point2d f(toStageFrame(0, 0) * pixel.x + toStageFrame(0, 1) * pixel.y + toStageFrame(0, 2),
        toStageFrame(1, 0) * pixel.x + toStageFrame(1, 1) * pixel.y + toStageFrame(1, 2));
    const double c = std::cos(rotationDeg * kDegToRad);
    const double s = std::sin(rotationDeg * kDegToRad);
    return { c * f.x - s * f.y, s * f.x + c * f.y };
}

cv::Point2d ViewGeometry::ToPixel(const cv::Point2d& specimenPoint) const
{
    const double c = std::cos(rotationDeg * kDegToRad);
    const double s = std::sin(rotationDeg * kDegToRad);
    const cv::Point2d f(c * specimenPoint.x + s * specimenPoint.y, -s * specimenPoint.x + c * specimenPoint.y);
    cv::Matx33d a(toStageFrame(0, 0), toStageFrame(0, 1), toStageFrame(0, 2), toStageFrame(1, 0), toStageFrame(1, 1),
        toStageFrame(1, 2), 0, 0, 1);
    const cv::Vec3d uv = a.inv() * cv::Vec3d(f.x, f.y, 1.0);
    return { uv[0], uv[1] };
}

SpecimenRenderer::SpecimenRenderer(std::shared_ptr<const SpecimenModel> model)
    : model_(std::move(model))
{
}

bool SpecimenRenderer::PrepareClear(MapStores& stores, int rows, int cols, float clearSignal)
{
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const auto holds = [n](const cv::Mat& m) { return !m.empty() && m.type() == CV_32F && m.total() >= n; };
    if (!holds(stores.height) || !holds(stores.signal) || stores.clean == 0 || stores.clearSignal != clearSignal) {
        stores.clean = 0;
        stores.dirty.clear();
        return false;
    }
    std::size_t area = 0;
    for (const cv::Rect& r : stores.dirty)
        area += static_cast<std::size_t>(r.area());
    // Much was drawn in many pieces (a field of dense structures, or a
    // change shown across it): the whole is cleared, else only the drawn
    // pixels (a few large structures, such as a pad across half a field at
    // a high magnification, are cleared as they lie: the rest is clear).
    constexpr std::size_t kFewPieces = 64;
    stores.clearAll = area >= stores.clean / 4 && stores.dirty.size() > kFewPieces;
    // What lies beyond this field in the buffers (a larger field's) is
    // cleared here, so that the buffers stay clear as far as they were.
    const std::size_t reach = std::max(n, stores.clean);
    if (reach > n) {
        constexpr std::size_t kChunk = std::size_t { 1 } << 16;
        const int chunks = static_cast<int>((reach - n + kChunk - 1) / kChunk);
        ForBands(chunks, static_cast<double>(kChunk), [&](const cv::Range& range) {
            ClearRange(stores, n + range.start * kChunk, std::min(reach, n + range.end * kChunk));
        });
    }
    return true;
}

void SpecimenRenderer::ClearRange(
    MapStores& stores, std::size_t from, std::size_t to, const std::vector<cv::Rect>* kept)
{
    float* height = stores.height.ptr<float>();
    float* signal = stores.signal.ptr<float>();
    const auto clearRun = [&](std::size_t a, std::size_t b) {
        std::fill(height + a, height + b, 0.0f);
        std::fill(signal + a, signal + b, stores.clearSignal);
    };
    const auto cols = static_cast<std::size_t>(std::max(1, stores.dirtyCols));
    const auto clear = [&](std::size_t a, std::size_t b) {
        a = std::max(a, from);
        b = std::min(b, to);
        if (a >= b)
            return;
        if (!kept || kept->empty()) {
            clearRun(a, b);
            return;
        }
        // Row by row, each row's kept columns left out.
        while (a < b) {
            const std::size_t y = a / cols;
            const std::size_t rowEnd = std::min(b, (y + 1) * cols);
            while (a < rowEnd) {
                // The kept columns at a, or the first beyond it in the row.
                std::size_t next = rowEnd;
                for (const cv::Rect& k : *kept) {
                    if (static_cast<std::size_t>(k.y) > y || static_cast<std::size_t>(k.y + k.height) <= y)
                        continue;
                    const std::size_t k0 = y * cols + static_cast<std::size_t>(k.x);
                    const std::size_t k1 = k0 + static_cast<std::size_t>(k.width);
                    if (k0 <= a && a < k1) {
                        next = a;
                        a = k1;
                        break;
                    }
                    if (k0 > a)
                        next = std::min(next, k0);
                }
                if (next > a) {
                    clearRun(a, next);
                    a = next;
                }
            }
            a = std::max(a, rowEnd);
        }
    };
    if (stores.clearAll) {
        clear(from, to);
        return;
    }
    // The drawn pixels of the last field (rects of a field dirtyCols wide)
    // that lie in the range, and what lies beyond the part that was clear.
    const auto cols0 = static_cast<long long>(stores.dirtyCols);
    for (const cv::Rect& r : stores.dirty) {
        if (r.empty() || cols0 <= 0)
            continue;
        // The rect's rows whose pixels can lie in the range (a row or two
        // more at each end does no harm: each is cut to the range).
        const long long y0 = std::max<long long>(r.y, (static_cast<long long>(from) - r.x - r.width) / cols0);
        const long long y1 = std::min<long long>(r.y + r.height, (static_cast<long long>(to) - r.x) / cols0 + 1);
        for (long long y = y0; y < y1; ++y) {
            const auto at = static_cast<std::size_t>(y * cols0 + r.x);
            clear(at, at + static_cast<std::size_t>(r.width));
        }
    }
    if (to > stores.clean)
        clear(stores.clean, to);
}

// What a view's texture is laid out for: its pitch and the stage-frame
// area it must hold, and which fields kept in the cache serve it.
struct SpecimenRenderer::FieldPlan {
    int slot = 0;
    double texPixel = 0.0;
    double texPixelY = 0.0;
    // Signed: the side a raised point's picture comes from.
    double tanT = 0.0;
    // The field's corners in the stage frame, widened by the blur and parallax reach.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    // The middle of the field itself: a texture the cap cuts is centred on
    // it, so that it holds the field whatever it holds beyond it.
    double fieldMidY = 0.0;
    bool part = false;
    std::uint64_t revision = 0;
    Detector detector = Detector::SedW;
    double rotationDeg = 0.0;

    [[nodiscard]] bool SamePitch(const Texture& t) const
    {
        return t.detector == detector && t.rotationDeg == rotationDeg
            && std::fabs(t.pixelUm - texPixel) <= 1e-9 * texPixel
            && std::fabs(t.pixelUmY - texPixelY) <= 1e-9 * texPixelY;
    }
    [[nodiscard]] bool HoldsField(const Texture& t) const
    {
        return minX >= t.origin.x && maxX <= t.origin.x + t.signal.cols * t.pixelUm && maxY <= t.origin.y
            && minY >= t.origin.y - t.signal.rows * t.pixelUmY;
    }
    [[nodiscard]] bool Fits(const Texture& t) const { return t.revision == revision && SamePitch(t) && HoldsField(t); }
};

SpecimenRenderer::FieldPlan SpecimenRenderer::PlanField(
    const SpecimenView& view, const ViewGeometry& g, const cv::Rect& shown, bool part) const
{
    FieldPlan plan;
    plan.slot = std::clamp(static_cast<int>(view.beam), 0, kBeamCount - 1);
    plan.texPixel = g.pixelUm / kOversample * TiltPitchFactor(view.tiltDeg);
    plan.texPixelY = g.pixelUm / kOversample * TiltRowStretch(view.tiltDeg);
    plan.tanT = std::tan(std::clamp(view.tiltDeg, -87.0, 87.0) * kDegToRad);
    plan.part = part;
    plan.detector = view.detector;
    plan.rotationDeg = view.rotationDeg;
    const double texPixel = plan.texPixel;
    const double texPixelY = plan.texPixelY;
    const double tanT = plan.tanT;
    double& minX = plan.minX;
    double& maxX = plan.maxX;
    double& minY = plan.minY;
    double& maxY = plan.maxY;
    for (const cv::Point2d& c : { cv::Point2d(shown.x, shown.y), cv::Point2d(shown.x + shown.width, shown.y),
             cv::Point2d(shown.x, shown.y + shown.height),
             cv::Point2d(shown.x + shown.width, shown.y + shown.height) }) {
        const double x = g.toStageFrame(0, 0) * c.x + g.toStageFrame(0, 1) * c.y + g.toStageFrame(0, 2);
        const double y = g.toStageFrame(1, 0) * c.x + g.toStageFrame(1, 1) * c.y + g.toStageFrame(1, 2);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // A part's texture also holds the sample a change's pixels depend on
    // around it (the holes on both sides of a thin wall), as the whole
    // field's does: its pixels are the whole field's.
    // A tilted view's rays run along the stage frame's y (the tilt axis is
    // its x): only that way does it need the heights beyond the field.
    const double reach = 8.0 * g.pixelUm + (part ? kWallFullUm + 2.0 * texPixel : 0.0);
    minX -= reach;
    maxX += reach;
    minY -= reach;
    maxY += reach;
    plan.fieldMidY = (minY + maxY) / 2.0;
    if (tanT != 0.0 && wholeParallaxReach_) {
        minY -= (kPadHeight + 1.0) * std::fabs(tanT);
        maxY += (kPadHeight + 1.0) * std::fabs(tanT);
    } else if (tanT != 0.0) {
        // A pixel shows the surface point its ray meets first: a point of
        // height h lies h tan(t) down the stage frame's y from where it is
        // seen (up for a negative tilt), so the field is laid out that far
        // beyond its edge on the side raised points come from, and as far as
        // the deepest point on the other, for the heights that can reach it
        // (those of the structures within the tallest one's reach); four
        // pixels more for the projection's interpolation.
        const double widest = (kPadHeight + 1.0) * std::fabs(tanT);
        const double c = std::cos(view.rotationDeg * kDegToRad);
        const double s = std::sin(view.rotationDeg * kDegToRad);
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const cv::Point2d& f : { cv::Point2d(minX, minY - widest), cv::Point2d(maxX, minY - widest),
                 cv::Point2d(minX, maxY + widest), cv::Point2d(maxX, maxY + widest) }) {
            const cv::Point2d p(c * f.x - s * f.y, s * f.x + c * f.y);
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        const SpecimenModel::HeightBounds b = model_->HeightBoundsIn(cv::Rect2d(x0, y0, x1 - x0, y1 - y0));
        const double raised = std::max(b.high, 0.0) * std::fabs(tanT) + 4.0 * texPixelY;
        const double sunk = std::max(-b.low, 0.0) * std::fabs(tanT) + 4.0 * texPixelY;
        minY -= tanT > 0.0 ? raised : sunk;
        maxY += tanT > 0.0 ? sunk : raised;
    }
    plan.revision = model_->Revision();
    return plan;
}

// A field of a sample changed since gives way first (it can never be
// shown again), then the one least recently used (mutex_ held).
SpecimenRenderer::Cached& SpecimenRenderer::Victim(int slot, std::uint64_t revision)
{
    auto& fields = cache_[static_cast<size_t>(slot)];
    Cached* v = &fields[0];
    for (Cached& c : fields) {
        if (!c.texture || c.texture->revision != revision)
            return c;
        if (c.used < v->used)
            v = &c;
    }
    return *v;
}

std::shared_ptr<const SpecimenRenderer::Texture> SpecimenRenderer::KeptOrReplaced(
    const FieldPlan& plan, double& margin, MapStores& stores, cv::Mat& materialStore)
{
    std::lock_guard lock(mutex_);
    bool panned = false;
    double heldMargin = -1.0;
    for (Cached& c : cache_[static_cast<size_t>(plan.slot)]) {
        if (c.texture && plan.Fits(*c.texture)) {
            c.used = ++useClock_;
            return c.texture;
        }
        if (c.texture && !c.texture->part && plan.SamePitch(*c.texture)) {
            if (plan.HoldsField(*c.texture))
                heldMargin = std::max(heldMargin, c.texture->margin);
            else
                panned = true;
        }
    }
    // The margin: a field of this pitch that the view left (a pan) gives the
    // wide one; one that holds the view (the sample changed) keeps its own.
    margin = plan.part ? kNewFieldMargin : heldMargin >= 0.0 ? heldMargin : panned ? kPanMargin : kNewFieldMargin;
    // The memory of the field given way to is reused when no frame holds it any more.
    Cached& old = Victim(plan.slot, plan.revision);
    if (old.texture && old.texture.use_count() == 1) {
        Texture& t = *old.texture;
        stores = std::move(t.stores);
        // The projection's buffer goes on with the maps' (no frame holds
        // it: they hold the field).
        if (t.projection && t.projection.use_count() == 1)
            stores.projection = std::move(t.projection->store);
        else if (!t.projectionSpare.empty())
            stores.projection = std::move(t.projectionSpare);
        old.texture.reset();
    }
    materialStore = std::move(spareMaterial_);
    return nullptr;
}

std::shared_ptr<SpecimenRenderer::Texture> SpecimenRenderer::LaidOut(
    const FieldPlan& plan, double margin, const SpecimenView& view, cv::Size& size)
{
    const double texPixel = plan.texPixel;
    const double texPixelY = plan.texPixelY;
    const double marginX = (plan.maxX - plan.minX) * margin;
    const double marginY = (plan.maxY - plan.minY) * margin;
    auto texture = std::make_shared<Texture>();
    texture->pixelUm = texPixel;
    texture->pixelUmY = texPixelY;
    texture->margin = margin;
    texture->part = plan.part;
    texture->rotationDeg = view.rotationDeg;
    texture->revision = plan.revision;
    texture->beam = view.beam;
    texture->detector = view.detector;
    // Centre the texture on the field, whatever the cap cut away. Its pixels
    // lie on the lattice of their pitch through the stage frame's origin
    // (a pixel more each way makes up for the shift onto it): a field gets
    // the same pixels whatever its margin and wherever the view was when it
    // was laid out, so a picture does not depend on what was seen before.
    const int cols
        = std::min(kMaxTextureSide, static_cast<int>(std::ceil((plan.maxX - plan.minX + 2 * marginX) / texPixel)) + 1);
    const int allRows = static_cast<int>(std::ceil((plan.maxY - plan.minY + 2 * marginY) / texPixelY)) + 1;
    const int rows = std::min(kMaxTextureSide, allRows);
    const double midY = allRows > rows ? plan.fieldMidY : (plan.minY + plan.maxY) / 2.0;
    texture->origin
        = cv::Point2d(std::floor(((plan.minX + plan.maxX) / 2.0 - (cols - 1) * texPixel / 2.0) / texPixel) * texPixel,
            std::ceil((midY + (rows - 1) * texPixelY / 2.0) / texPixelY) * texPixelY);
    size = cv::Size(cols, rows);
    return texture;
}

void SpecimenRenderer::DrawField(Texture& texture, cv::Size size, const FieldPlan& plan, const SpecimenView& view,
    MapStores& stores, cv::Mat& materialStore, SpecimenPatch& patch) const
{
    const int rows = size.height;
    const int cols = size.width;
    // The maps take the memory of the field they replace: no fresh pages.
    float signalOf[kMaterialCount];
    for (int m = 0; m < kMaterialCount; ++m)
        signalOf[m] = static_cast<float>(MaterialSignal(view.beam, static_cast<Material>(m), view.detector));
    const float clearSignal = signalOf[static_cast<int>(Material::Substrate)];
    // The buffers are brought to a clear field only when the drawing starts
    // from one (a field wholly inside a structure starts from that). Buffers
    // too small for the field are made afresh below: nothing of them is clear.
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const auto holds
        = [count](const cv::Mat& m) { return !m.empty() && m.type() == CV_32F && m.total() >= count; };
    if (!holds(stores.height) || !holds(stores.signal)) {
        stores.clean = 0;
        stores.dirty.clear();
        stores.uniform = 0;
    }
    bool cameClear = false;
    patch.clear = false;
    patch.makeClear = [&] { return cameClear = PrepareClear(stores, rows, cols, clearSignal); };
    patch.holds = [&](float height, float signal) {
        return stores.uniform >= count && stores.uniformHeight == height && stores.uniformSignal == signal;
    };
    patch.clearRows = [&](int top, int bottom) {
        ClearRange(stores, static_cast<std::size_t>(top) * static_cast<std::size_t>(cols),
            static_cast<std::size_t>(bottom) * static_cast<std::size_t>(cols), &patch.kept);
    };
    // What the last drawing left in the buffers, when of this width.
    if (stores.dirtyCols == cols)
        patch.held = stores.held;
    const bool tilted = plan.tanT != 0.0;
    patch.height = ShapedWithRoom(stores.height, rows, cols, CV_32F, true, LikelyRoom(count, cols, tilted));
    // (The material map is written only where a change reaches the field.)
    patch.material = ShapedWithRoom(materialStore, rows, cols, CV_8U);
    patch.signal = ShapedWithRoom(stores.signal, rows, cols, CV_32F, true, LikelyRoom(count, cols, tilted));
    model_->RasterizeInto(
        texture.origin, cv::Size(cols, rows), plan.texPixel, view.rotationDeg, patch, signalOf, plan.texPixelY);
    patch.makeClear = nullptr;
    patch.clearRows = nullptr;
    patch.holds = nullptr;
    texture.signal = std::move(patch.signal);
    // What this drawing leaves for the next field in the buffers: the drawn
    // pixels, widened by the slopes and rims brightened around them.
    stores.clean = cameClear ? std::max(stores.clean, count) : count;
    stores.clearSignal = clearSignal;
    stores.dirtyCols = cols;
    stores.dirty.clear();
    const cv::Rect wholeTexture(0, 0, cols, rows);
    for (const cv::Rect& r : patch.drawn)
        stores.dirty.push_back(cv::Rect(r.x - 2, r.y - 2, r.width + 4, r.height + 4) & wholeTexture);
    // The structures' fills as the next field finds them: their pixels a
    // pixel or more inside (two, to be sure), above the surface (a hole's
    // floor is shaded).
    stores.held.clear();
    for (const SpecimenPatch::Fill& f : patch.fills) {
        const cv::Rect inner = cv::Rect(f.rect.x + 2, f.rect.y + 2, f.rect.width - 4, f.rect.height - 4) & wholeTexture;
        if (!inner.empty() && f.rect.width > 4 && f.rect.height > 4 && f.height >= 0.0f)
            stores.held.push_back({ inner, f.height, f.signal });
    }
}

void SpecimenRenderer::ShadeField(Texture& texture, const FieldPlan& plan, const SpecimenView& view,
    MapStores& stores, SpecimenPatch& patch)
{
    const int rows = texture.signal.rows;
    const int cols = texture.signal.cols;
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const cv::Rect wholeTexture(0, 0, cols, rows);
    const double edge = EdgeGain(view.beam, view.detector);
    const int bands = (rows + kEdgeTile - 1) / kEdgeTile;
    std::vector<double> bandMin(static_cast<size_t>(bands), 1e300), bandMax(static_cast<size_t>(bands), -1e300);
    texture.tileLow.create(bands, (cols + kEdgeTile - 1) / kEdgeTile, CV_32F);
    texture.tileHigh.create(texture.tileLow.size(), CV_32F);
    stores.uniform = 0;
    if (patch.uniform && rows > 0 && cols > 0) {
        // A field wholly inside one structure is one height all over: no
        // slope, every tile between that height and itself, and the floor
        // shaded (as a tile of such heights is) when it lies below the surface.
        const float h = patch.height.at<float>(0, 0);
        if (!(h < -1e-4)) {
            // Left as drawn: what a field inside the same structure starts from.
            stores.uniform = count;
            stores.uniformHeight = h;
            stores.uniformSignal = texture.signal.at<float>(0, 0);
        }
        std::fill(bandMin.begin(), bandMin.end(), static_cast<double>(h));
        std::fill(bandMax.begin(), bandMax.end(), static_cast<double>(h));
        texture.tileLow.setTo(h);
        texture.tileHigh.setTo(h);
        if (h < -1e-4)
            ForBands(bands, 1.0 * kEdgeTile * cols, [&](const cv::Range& range) {
                ShadeFloor(patch.height, texture.signal,
                    cv::Rect(0, range.start * kEdgeTile, cols, range.end * kEdgeTile - range.start * kEdgeTile)
                        & wholeTexture);
            });
        texture.uniform = true;
        texture.uniformSignal = texture.signal.at<float>(0, 0);
    } else {
        // Most of the sample is flat: slopes and rims are looked for only in the
        // tiles the drawing reached, where the heights (with their one-pixel
        // surround) can differ; every other one lies at height 0.
        // Bands of tile rows are independent (each writes only its own tiles'
        // signal and reads the heights, which stay as they are): they run on
        // several cores, each with its least and greatest height, each
        // finding first where in it the drawing reached.
        const int tilesX = (cols + kEdgeTile - 1) / kEdgeTile;
        ForBands(bands, 1.0 * kEdgeTile * cols, [&](const cv::Range& range) {
            thread_local std::vector<uchar> drawnTiles;
            thread_local std::vector<cv::Vec2i> spans;
            drawnTiles.resize(static_cast<size_t>(tilesX));
            spans.resize(static_cast<size_t>(kEdgeTile + 2) * static_cast<size_t>(tilesX));
            for (int b = range.start; b < range.end; ++b) {
                MarkDrawnBand(patch.drawn, patch.stepsKnown ? &patch.steps : nullptr, wholeTexture, b * kEdgeTile,
                    drawnTiles.data(), spans.data());
                ShadeAndEdgeBand(patch.height, texture.signal, b * kEdgeTile, edge, plan.texPixel, plan.texPixelY,
                    bandMin[static_cast<size_t>(b)], bandMax[static_cast<size_t>(b)], texture.tileLow.ptr<float>(b),
                    texture.tileHigh.ptr<float>(b), drawnTiles.data(), spans.data(), patch.stepsKnown);
            }
        });
    }
    const double minH = bands > 0 ? *std::min_element(bandMin.begin(), bandMin.end()) : 1e300;
    const double maxH = bands > 0 ? *std::max_element(bandMax.begin(), bandMax.end()) : -1e300;
    texture.maxAbsHeight = static_cast<float>(std::max(std::fabs(minH), std::fabs(maxH)));
    texture.minHeight = minH;
    texture.maxHeight = maxH;
    texture.height = std::move(patch.height);
}

std::shared_ptr<const SpecimenRenderer::Texture> SpecimenRenderer::TextureFor(
    const SpecimenView& view, const ViewGeometry& g, const cv::Rect& shown, bool part)
{
    const FieldPlan plan = PlanField(view, g, shown, part);
    SpecimenPatch patch;
    MapStores stores;
    cv::Mat materialStore;
    double margin = 0.0;
    if (std::shared_ptr<const Texture> kept = KeptOrReplaced(plan, margin, stores, materialStore))
        return kept;
    cv::Size size;
    const std::shared_ptr<Texture> texture = LaidOut(plan, margin, view, size);
    const int rows = size.height;
    const int cols = size.width;
    DrawField(*texture, size, plan, view, stores, materialStore, patch);
    ShadeField(*texture, plan, view, stores, patch);
    // A tilted field's first frame projects into a buffer of at most the
    // maps' size: made with the maps' when the stores hold none, so that
    // its fresh pages fault in with theirs (on a virtual machine a fault a
    // page costs several times the writing of it) rather than in the
    // first frame of a later field.
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (plan.tanT != 0.0 && stores.projection.empty())
        (void)ShapedWithRoom(stores.projection, rows, cols, CV_32F, true, LikelyRoom(count, cols, plan.tanT != 0.0));
    texture->projectionSpare = std::move(stores.projection);
    texture->stores = std::move(stores);
    patch.material.release();
    std::lock_guard lock(mutex_);
    spareMaterial_ = std::move(materialStore);
    Cached& place = Victim(plan.slot, plan.revision);
    place.texture = texture;
    place.used = ++useClock_;
    return texture;
}

bool SpecimenRenderer::Projecting(const Texture& t, double tanT)
{
    std::lock_guard lock(t.projectionMutex);
    return t.projection && t.projection->tanT == tanT;
}

std::shared_ptr<const SpecimenRenderer::Projection> SpecimenRenderer::Projected(const Texture& t, double tanT,
    const cv::Rect& needed, bool columnByColumn, const std::vector<cv::Rect>* only)
{
    std::lock_guard lock(t.projectionMutex);
    const bool reusable = t.projection && t.projection->tanT == tanT && !t.projection->partial
        && (t.projection->rect & needed) == needed;
    // Most frames read what is projected already.
    if (reusable && (t.projection->done & needed) == needed)
        return t.projection;
    const Tilt tilt = TiltOf(tanT, t.pixelUmY, t.beam, t.detector);
    const FieldMaps maps { t.height, t.signal, t.tileLow, t.tileHigh, t.minHeight, t.maxHeight };
    if (reusable) {
        // A frame that reads beyond what was projected (a drifting or
        // panning view): only the pixels it adds are projected. The frames
        // that hold the projection read only what was projected before.
        Projection& p = *t.projection;
        const cv::Rect d = p.done;
        const cv::Rect grown = d | needed;
        const auto project
            = [&](const cv::Rect& part) { ProjectPart(maps, tilt, part, nullptr, p.rect.tl(), p.signal); };
        project(cv::Rect(grown.x, grown.y, grown.width, d.y - grown.y));
        project(cv::Rect(grown.x, d.y + d.height, grown.width, grown.y + grown.height - d.y - d.height));
        project(cv::Rect(grown.x, d.y, d.x - grown.x, d.height));
        project(cv::Rect(d.x + d.width, d.y, grown.x + grown.width - d.x - d.width, d.height));
        p.done = grown;
        return t.projection;
    }
    // Laid out for the pixels wanted and an eighth of them more on each side
    // (a drifting or panning live image reads on within it), of which the
    // first frame projects only what it reads; the buffer of the last
    // projection when no frame holds it any more.
    const cv::Rect whole(0, 0, t.signal.cols, t.signal.rows);
    const cv::Rect rect
        = cv::Rect(needed.x - needed.width / 8, needed.y - needed.height / 8, needed.width + needed.width / 4,
              needed.height + needed.height / 4)
        & whole;
    std::shared_ptr<Projection> out;
    if (t.projection && t.projection.use_count() == 1) {
        out = std::move(t.projection);
    } else {
        out = std::make_shared<Projection>();
        out->store = std::move(t.projectionSpare);
    }
    t.projection.reset();
    // (A projection is at most its field's size, and a later field's may be
    // wider than this one's.)
    out->signal = ShapedWithRoom(
        out->store, rect.height, rect.width, CV_32F, true, LikelyRoom(t.signal.total(), t.signal.cols, true));
    out->rect = rect;
    out->tanT = tanT;
    out->partial = false;
    if (columnByColumn) {
        ProjectColumnByColumn(maps, tilt, rect, out->signal);
        out->done = rect;
    } else {
        out->done = needed & rect;
        out->partial = only != nullptr;
        ProjectPart(maps, tilt, out->done, only, out->rect.tl(), out->signal);
    }
    t.projection = out;
    return t.projection;
}

cv::Mat SpecimenRenderer::Render(const SpecimenView& view, cv::Size size, std::uint64_t seed)
{
    return Render(view, size, cv::Rect(0, 0, size.width, size.height), seed);
}

cv::Mat SpecimenRenderer::Render(const SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed)
{
    if (size.width <= 0 || size.height <= 0)
        return {};
    const cv::Rect whole(0, 0, size.width, size.height);
    if (area.empty() || (area & whole) != area)
        return {};
    const ViewGeometry g(view, size);
    // Defocus and astigmatism: the two focal lines straddle the focal plane.
    const double blurPerUm = view.convergenceMrad * 1e-3 / g.pixelUm;
    const double sx = std::hypot(kProbeSigmaPx, (view.defocusUm + view.astigmatismUm / 2.0) * blurPerUm);
    const double sy = std::hypot(kProbeSigmaPx, (view.defocusUm - view.astigmatismUm / 2.0) * blurPerUm);
    // The picture pixels the area's pixels are made of: the area and the
    // blur's reach around it. An untilted view's pixels depend only on the
    // texture under them, so a part needs only its own; a tilted view's pixels
    // depend on the heights along their rays (its projection, or its march,
    // reads them from the whole field's texture), so a part of it is drawn
    // from the whole field's.
    const cv::Rect shown = BlurSource(area, size, sx, sy);
    const bool part = shown != whole;
    const double tanT = std::tan(std::clamp(view.tiltDeg, -87.0, 87.0) * kDegToRad);
    const bool ownTexture = part && tanT == 0.0;
    const std::shared_ptr<const Texture> t = TextureFor(view, g, ownTexture ? shown : whole, ownTexture);
    const FieldMaps maps { t->height, t->signal, t->tileLow, t->tileHigh, t->minHeight, t->maxHeight };

    // Picture pixel -> texture pixel (texture pixel centres at integers).
    const double tp = t->pixelUm;
    const double tpY = t->pixelUmY;
    const cv::Matx23d& a = g.toStageFrame;
    const cv::Matx23d m(a(0, 0) / tp, a(0, 1) / tp, (a(0, 2) - t->origin.x) / tp - 0.5, //
        -a(1, 0) / tpY, -a(1, 1) / tpY, (t->origin.y - a(1, 2)) / tpY - 0.5);
    // The frame's signal stays with the thread between frames: a live image
    // renders into the same pages every frame.
    thread_local cv::Mat frameSignal;
    cv::Mat& signal = frameSignal;
    const double parallaxPx = t->maxAbsHeight * std::fabs(tanT) / tpY;
    // A view whose heights shift what it shows: its signal projected along
    // the tilt, which the frame then warps as a level view's (or each ray
    // marched, below).
    const bool parallax = !t->uniform && parallaxPx >= 0.05;
    const bool marched = parallax && rayMarch_;
    // A wide blur's small picture: the warp is shrunk band by band as it is
    // made, so the full-size signal never leaves the cache (when the factor
    // does not divide the picture, the small pixels straddle the picture's:
    // each band's rows are summed along the row, and the small rows are
    // then summed from those sums).
    const double shrink = WideBlurFactor(sx, sy);
    const cv::Size smallSize = shrink > 0.0 ? SmallSizeOf(size, shrink) : cv::Size();
    const bool shrunkInBands = !marched && !part && shrink > 0.0;
    // A whole picture with a blur made on the picture itself is warped band
    // by band with its blur and grey conversion.
    const bool warpedWithBlur = !marched && !part && shrink == 0.0;
    std::shared_ptr<const Projection> projection;
    cv::Matx23d ms = m; // picture pixel -> pixel of the source
    // The cells of such a warp that read the texture itself, where its
    // projection is the texture (most of a field away from a structure's
    // parallax, and beside a structure along its rays, is flat ground): they
    // need no projection.
    LevelCells cells;
    if (parallax && !marched) {
        cv::Rect needed = WholeWarpReads(m, size, t->signal.size());
        const std::vector<cv::Rect>* only = nullptr;
        if (warpedWithBlur && !columnByColumn_ && !Projecting(*t, tanT)) {
            // The first frame of a field and tilt projects only what the
            // other cells read (nothing, when every cell is level: a
            // structure here and another there take the blocks their cells
            // read, not all between them); the next one projects all it
            // reads, so that the frames after it warp from the projection
            // alone, without a cell to look at.
            cells = LevelCellsOf(maps, m, size, sy, tanT / tpY);
            needed = cells.wanted;
            only = &cells.reads;
        }
        if (!needed.empty()) {
            projection = Projected(*t, tanT, needed, columnByColumn_, only);
            ms(0, 2) -= projection->rect.x;
            ms(1, 2) -= projection->rect.y;
        }
    }
    const cv::Mat& source = projection ? projection->signal : t->signal;
    if (t->uniform || warpedWithBlur) {
        // Nothing to warp here: the picture is the texture's one signal, or
        // the warp goes with the blur below.
    } else if (shrunkInBands) {
        cv::Mat small = SmallPicture(smallSize);
        WarpAffineShrunkByArea(source, small, ms, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    } else if (!marched) {
        if (part)
            WarpAffinePart(source, signal, ms, shown, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        else
            cv::warpAffine(
                source, signal, cv::Mat(ms), size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    } else {
        RayMarch march(maps, m, shown, whole, tanT / tpY);
        march.SignalInto(signal, view.beam, view.detector);
        // The grid's pixels beyond the part go (to a buffer of the part's
        // own, as the blur swaps its buffers with the picture's).
        if (march.Grid() != shown)
            signal = signal(shown - march.Grid().tl()).clone();
    }

    // The area in the picture pixels it is made of.
    const cv::Rect areaIn = area - shown.tl();
    GreyScale grey = GreyScaleOf(view);
    // The whole picture's noise: an area takes its own pixels of it.
    const cv::Mat noise = NoiseOf(view, size, area, seed, grey);
    const cv::Mat* noiseOf = noise.empty() ? nullptr : &noise;
    // The blur, the noise and the grey conversion in one pass over the picture.
    cv::Mat out;
    if (t->uniform)
        UniformToGrey(t->uniformSignal, area.size(), noiseOf, grey, out);
    else if (warpedWithBlur)
        WarpBlurToGrey(source, ms, size, sx, sy, noiseOf, grey, out,
            cells.level.empty() ? OtherSource {} : OtherSource { &t->signal, m, &cells.level, cells.perBand });
    else if (shrunkInBands)
        WideBlurToGrey(SmallPicture(smallSize), size, shrink, areaIn, sx, sy, noiseOf, grey, out);
    else
        BlurToGrey(signal, areaIn, sx, sy, noiseOf, grey, out);
    return out;
}

cv::Mat SpecimenRenderer::RenderCamera(double stageZUm, double tiltDeg, cv::Size size, std::uint64_t seed)
{
    cv::Mat img(size, CV_8U, cv::Scalar(40));
    if (size.width <= 0 || size.height <= 0)
        return img;
    const double sx = size.width / 480.0;
    const double sy = size.height / 480.0;
    // Pole pieces of the two columns at the top.
    cv::rectangle(img, cv::Rect2d(190 * sx, 0, 100 * sx, 120 * sy), cv::Scalar(150), cv::FILLED);
    cv::fillConvexPoly(img,
        std::vector<cv::Point> { cv::Point(static_cast<int>(300 * sx), static_cast<int>(40 * sy)),
            cv::Point(static_cast<int>(420 * sx), 0), cv::Point(static_cast<int>(460 * sx), static_cast<int>(40 * sy)),
            cv::Point(static_cast<int>(330 * sx), static_cast<int>(110 * sy)) },
        cv::Scalar(120));
    // The stage top: higher on screen as Z rises (one camera pixel per 50 um), turned by the tilt.
    const double top = (300.0 - stageZUm / 50.0) * sy;
    const cv::Point2f centre(static_cast<float>(240 * sx), static_cast<float>(top));
    const cv::RotatedRect stage(
        centre, cv::Size2f(static_cast<float>(260 * sx), static_cast<float>(30 * sy)), static_cast<float>(-tiltDeg));
    cv::Point2f corners[4];
    stage.points(corners);
    std::vector<cv::Point> poly;
    for (const cv::Point2f& p : corners)
        poly.emplace_back(cv::Point(static_cast<int>(p.x), static_cast<int>(p.y)));
    cv::fillConvexPoly(img, poly, cv::Scalar(200));
    cv::Mat noise(size, CV_8U);
    cv::RNG rng(seed | 1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 8);
    img += noise;
    return img;
}

} // namespace specimen
