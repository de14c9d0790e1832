#include "platform/instrument/specimen/WarpPart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/ParallelBands.h"

namespace specimen
{

namespace
{

// The taps of an area shrink along one axis of `big` pixels to `small`
// ones: for each small pixel (its taps from first[i] to first[i + 1]) the
// big pixels it covers and their weights, a part of a pixel at each end,
// each weight the share of the small pixel's cell (cut at the big
// picture's end) as cv::resize's INTER_AREA weighs it.
struct AreaTaps {
    std::vector<int> first;
    std::vector<int> source;
    std::vector<float> weight;
};

AreaTaps AreaTapsOf(int big, int small, double scale)
{
    AreaTaps t;
    t.first.reserve(static_cast<size_t>(small) + 1);
    const auto add = [&t](int at, float w) {
        t.source.push_back(at);
        t.weight.push_back(w);
    };
    for (int i = 0; i < small; ++i) {
        t.first.push_back(static_cast<int>(t.source.size()));
        const double start = i * scale;
        const double end = start + scale;
        const double cell = std::min(scale, big - start);
        const int last = std::min(static_cast<int>(std::floor(end)), big - 1);
        const int whole = std::min(static_cast<int>(std::ceil(start)), last);
        if (whole - start > 1e-3)
            add(whole - 1, static_cast<float>((whole - start) / cell));
        for (int at = whole; at < last; ++at)
            add(at, static_cast<float>(1.0 / cell));
        if (end - last > 1e-3)
            add(last, static_cast<float>(std::min(std::min(end - last, 1.0), cell) / cell));
    }
    t.first.push_back(static_cast<int>(t.source.size()));
    return t;
}

#if CV_SIMD
// The taps of an area shrink along the row laid out for several small
// pixels at once: for each group of kLanes neighbouring small pixels, tap t
// of every pixel side by side (its big pixel and weight), as deep as the
// group's longest run of taps, and each pixel's count of taps. A group's
// pixels are summed tap by tap in the lanes of one vector, each pixel's
// taps in their own order, so each sum is the one-pixel loop's; but the
// sums of the group no longer wait on one another.
struct LaneTaps {
    static constexpr int kLanes = cv::v_float32::nlanes;
    int groups = 0;
    std::vector<int> start; // of each group in source and weight, then the end
    std::vector<int> source;
    std::vector<float> weight;
    std::vector<int> count;
};

LaneTaps LaneTapsOf(const AreaTaps& t, int small)
{
    LaneTaps l;
    constexpr int kLanes = LaneTaps::kLanes;
    l.groups = small / kLanes;
    l.count.resize(static_cast<size_t>(l.groups) * kLanes);
    for (int g = 0; g < l.groups; ++g) {
        l.start.push_back(static_cast<int>(l.source.size()));
        int depth = 0;
        for (int i = 0; i < kLanes; ++i) {
            const size_t x = static_cast<size_t>(g) * kLanes + i;
            l.count[x] = t.first[x + 1] - t.first[x];
            depth = std::max(depth, l.count[x]);
        }
        for (int k = 0; k < depth; ++k)
            for (int i = 0; i < kLanes; ++i) {
                const size_t x = static_cast<size_t>(g) * kLanes + i;
                // Beyond a pixel's taps: a source that exists, left out of its sum.
                const bool in = k < l.count[x];
                l.source.push_back(in ? t.source[static_cast<size_t>(t.first[x] + k)] : 0);
                l.weight.push_back(in ? t.weight[static_cast<size_t>(t.first[x] + k)] : 0.0f);
            }
    }
    l.start.push_back(static_cast<int>(l.source.size()));
    return l;
}
#endif

} // namespace

namespace
{

// The warp's arithmetic: a source position in 1/1024 pixel, the pixel's x
// and y terms rounded apart, then cut to 1/32 pixel for the interpolation
// table (or to the nearest pixel).
constexpr int kAbBits = std::max(10, static_cast<int>(cv::INTER_BITS));
constexpr int kAbScale = 1 << kAbBits;
constexpr int kTab = cv::INTER_TAB_SIZE;

// How the edge of a map of n pixels cuts a sample's two neighbours along
// one axis (the left or upper one at p, the other at p + 1): bit 0 set when
// the first lies in the map, bit 1 when the second does.
inline int EdgeCut(int p, int n)
{
    return (static_cast<unsigned>(p) < static_cast<unsigned>(n) ? 1 : 0)
        | (static_cast<unsigned>(p + 1) < static_cast<unsigned>(n) ? 2 : 0);
}

// The sample positions of a part's pixels as the warp places them: each
// pixel's x terms, then row by row its source pixel (xy, CV_16SC2) and, for
// a linear warp, its place in the interpolation table (alpha, CV_16UC1).
class WarpPositions
{
public:
    WarpPositions(const cv::Matx23d& m, const cv::Rect& part, bool linear)
        : m_(m)
        , part_(part)
        , linear_(linear)
        , roundDelta_(linear ? kAbScale / kTab / 2 : kAbScale / 2)
        , adelta_(static_cast<size_t>(part.width))
        , bdelta_(static_cast<size_t>(part.width))
    {
        for (int c = 0; c < part.width; ++c) {
            const int x = part.x + c;
            adelta_[static_cast<size_t>(c)] = cv::saturate_cast<int>(m(0, 0) * x * kAbScale);
            bdelta_[static_cast<size_t>(c)] = cv::saturate_cast<int>(m(1, 0) * x * kAbScale);
        }
    }

    // Whether the map has no term across (a picture seen unturned): every
    // row's pixels then lie across as row 0's do, and all of a row's down
    // as its first's.
    bool alongAxes() const { return m_(0, 1) == 0.0 && m_(1, 0) == 0.0; }

    // Row r's place down (1/kTab pixel) when the map is along the axes.
    int rowDown(int r) const { return (rowStart(r).second + bdelta_[0]) >> (kAbBits - cv::INTER_BITS); }

    // Where row r of the part (from 0) starts in the map, in fixed point.
    std::pair<int, int> rowStart(int r) const
    {
        const int y = part_.y + r;
        return { cv::saturate_cast<int>((m_(0, 1) * y + m_(0, 2)) * kAbScale) + roundDelta_,
            cv::saturate_cast<int>((m_(1, 1) * y + m_(1, 2)) * kAbScale) + roundDelta_ };
    }

    // Row r of the part (from 0) as codes of a linear warp from a map of
    // `source` pixels: each pixel's place in the interpolation table and
    // which of its four neighbours lie in the map (see UniformWarp).
    void CodeRow(int r, cv::Size source, ushort* code) const
    {
        const auto [x0, y0] = rowStart(r);
        const int width = part_.width;
        int c = 0;
#if CV_SIMD
        // The positions as Row takes them; the map is far narrower than a
        // position that saturates, which lies beyond it either way.
        constexpr int kLanes = cv::v_int32::nlanes;
        const cv::v_int32 vx0 = cv::vx_setall_s32(x0);
        const cv::v_int32 vy0 = cv::vx_setall_s32(y0);
        const cv::v_int32 mask = cv::vx_setall_s32(kTab - 1);
        const cv::v_uint32 w = cv::vx_setall_u32(static_cast<unsigned>(source.width));
        const cv::v_uint32 h = cv::vx_setall_u32(static_cast<unsigned>(source.height));
        const cv::v_uint32 one = cv::vx_setall_u32(1u);
        const auto codes = [&](int at) {
            const cv::v_int32 sx = cv::v_shr<kAbBits - cv::INTER_BITS>(vx0 + cv::vx_load(adelta_.data() + at));
            const cv::v_int32 sy = cv::v_shr<kAbBits - cv::INTER_BITS>(vy0 + cv::vx_load(bdelta_.data() + at));
            const cv::v_uint32 px = cv::v_reinterpret_as_u32(cv::v_shr<cv::INTER_BITS>(sx));
            const cv::v_uint32 py = cv::v_reinterpret_as_u32(cv::v_shr<cv::INTER_BITS>(sy));
            const cv::v_uint32 cut = (cv::v_reinterpret_as_u32(px < w) & cv::vx_setall_u32(1u))
                | (cv::v_reinterpret_as_u32((px + one) < w) & cv::vx_setall_u32(2u))
                | (cv::v_reinterpret_as_u32(py < h) & cv::vx_setall_u32(4u))
                | (cv::v_reinterpret_as_u32((py + one) < h) & cv::vx_setall_u32(8u));
            const cv::v_int32 a = cv::v_shl<cv::INTER_BITS>(sy & mask) + (sx & mask);
            return cv::v_reinterpret_as_u32(a) | cv::v_shl<2 * cv::INTER_BITS>(cut);
        };
        for (; c + 2 * kLanes <= width; c += 2 * kLanes)
            cv::v_store(code + c, cv::v_pack(codes(c), codes(c + kLanes)));
#endif
        for (; c < width; ++c) {
            const int sx = (x0 + adelta_[static_cast<size_t>(c)]) >> (kAbBits - cv::INTER_BITS);
            const int sy = (y0 + bdelta_[static_cast<size_t>(c)]) >> (kAbBits - cv::INTER_BITS);
            const int cut = EdgeCut(cv::saturate_cast<short>(sx >> cv::INTER_BITS), source.width)
                | EdgeCut(cv::saturate_cast<short>(sy >> cv::INTER_BITS), source.height) << 2;
            code[c] = static_cast<ushort>(cut << (2 * cv::INTER_BITS) | ((sy & (kTab - 1)) * kTab + (sx & (kTab - 1))));
        }
    }

    // Row r of the part (from 0) into one row of xy and of alpha.
    void Row(int r, short* pos, ushort* a) const
    {
        const auto [x0, y0] = rowStart(r);
        const int width = part_.width;
        if (linear_) {
            int c = 0;
#if CV_SIMD
            // The same integer steps several pixels at a time (the
            // packs saturate as the casts do).
            constexpr int kLanes = cv::v_int32::nlanes;
            const cv::v_int32 vx0 = cv::vx_setall_s32(x0);
            const cv::v_int32 vy0 = cv::vx_setall_s32(y0);
            const cv::v_int32 mask = cv::vx_setall_s32(kTab - 1);
            for (; c + 2 * kLanes <= width; c += 2 * kLanes) {
                const cv::v_int32 sx0 = cv::v_shr<kAbBits - cv::INTER_BITS>(vx0 + cv::vx_load(adelta_.data() + c));
                const cv::v_int32 sx1
                    = cv::v_shr<kAbBits - cv::INTER_BITS>(vx0 + cv::vx_load(adelta_.data() + c + kLanes));
                const cv::v_int32 sy0 = cv::v_shr<kAbBits - cv::INTER_BITS>(vy0 + cv::vx_load(bdelta_.data() + c));
                const cv::v_int32 sy1
                    = cv::v_shr<kAbBits - cv::INTER_BITS>(vy0 + cv::vx_load(bdelta_.data() + c + kLanes));
                cv::v_store_interleave(pos + 2 * c,
                    cv::v_pack(cv::v_shr<cv::INTER_BITS>(sx0), cv::v_shr<cv::INTER_BITS>(sx1)),
                    cv::v_pack(cv::v_shr<cv::INTER_BITS>(sy0), cv::v_shr<cv::INTER_BITS>(sy1)));
                const cv::v_int32 a0 = cv::v_shl<cv::INTER_BITS>(sy0 & mask) + (sx0 & mask);
                const cv::v_int32 a1 = cv::v_shl<cv::INTER_BITS>(sy1 & mask) + (sx1 & mask);
                cv::v_store(a + c, cv::v_pack_u(a0, a1));
            }
#endif
            for (; c < width; ++c) {
                const int sx = (x0 + adelta_[static_cast<size_t>(c)]) >> (kAbBits - cv::INTER_BITS);
                const int sy = (y0 + bdelta_[static_cast<size_t>(c)]) >> (kAbBits - cv::INTER_BITS);
                pos[2 * c] = cv::saturate_cast<short>(sx >> cv::INTER_BITS);
                pos[2 * c + 1] = cv::saturate_cast<short>(sy >> cv::INTER_BITS);
                a[c] = static_cast<ushort>((sy & (kTab - 1)) * kTab + (sx & (kTab - 1)));
            }
        } else {
            for (int c = 0; c < width; ++c) {
                pos[2 * c] = cv::saturate_cast<short>((x0 + adelta_[static_cast<size_t>(c)]) >> kAbBits);
                pos[2 * c + 1] = cv::saturate_cast<short>((y0 + bdelta_[static_cast<size_t>(c)]) >> kAbBits);
            }
        }
    }

private:
    cv::Matx23d m_;
    cv::Rect part_;
    bool linear_;
    int roundDelta_;
    std::vector<int> adelta_;
    std::vector<int> bdelta_;
};

} // namespace

namespace
{

// The four weights of each place of the interpolation table (top left, top
// right, bottom left, bottom right) as the library's linear remap of floats
// takes them: read back from its own remap of a two by two map holding a
// single 1, so that a sum of the same products in the same order is its sum.
const std::vector<float>& LinearFloatWeights()
{
    static const std::vector<float> weights = [] {
        constexpr int kPlaces = kTab * kTab;
        cv::Mat xy(1, kPlaces, CV_16SC2, cv::Scalar(0, 0));
        cv::Mat alpha(1, kPlaces, CV_16UC1);
        for (int place = 0; place < kPlaces; ++place)
            alpha.at<ushort>(0, place) = static_cast<ushort>(place);
        std::vector<float> w(static_cast<size_t>(kPlaces) * 4);
        for (int k = 0; k < 4; ++k) {
            cv::Mat one = cv::Mat::zeros(2, 2, CV_32F);
            one.at<float>(k / 2, k % 2) = 1.0f;
            cv::Mat out;
            cv::remap(one, out, xy, alpha, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
            for (int place = 0; place < kPlaces; ++place)
                w[static_cast<size_t>(place) * 4 + k] = out.at<float>(0, place);
        }
        return w;
    }();
    return weights;
}

// One row of the linear warp of a float map along the axes: the row's top
// neighbours start at `top` and its weights at `weights` (its place down
// in the table), each pixel's top left neighbour `at` columns on and its
// weights `wt` floats on (its place across): the library's products,
// added in its order. Four pixels at a time: each pixel's two pairs of
// neighbours and its four weights are two loads, and its four products,
// turned across the lanes, are added term by term in the lanes of one
// vector, so each pixel's sum is the single pixel's.
void LinearFloatRowAlongAxes(const float* __restrict top, std::size_t step, const float* __restrict weights,
    const int* __restrict at, const int* __restrict wt, int width, float* __restrict out)
{
    int c = 0;
#if CV_SIMD128
    const auto products = [&](int i) {
        const float* p = top + at[i];
        return cv::v_load_halves(p, p + step) * cv::v_load(weights + wt[i]);
    };
    for (; c + 4 <= width; c += 4) {
        cv::v_float32x4 q0, q1, q2, q3;
        cv::v_transpose4x4(products(c), products(c + 1), products(c + 2), products(c + 3), q0, q1, q2, q3);
        cv::v_store(out + c, ((q0 + q1) + q2) + q3);
    }
#endif
    for (; c < width; ++c) {
        const float* p = top + at[c];
        const float* w = weights + wt[c];
        out[c] = p[0] * w[0] + p[1] * w[1] + p[step] * w[2] + p[step + 1] * w[3];
    }
}

// The pixels of a row whose neighbours leave the map (positions in the
// first row of xy and alpha), taken from the library's remap, whose border
// rule they need.
void RemapEdgePixels(const cv::Mat& src, const cv::Mat& xy, const cv::Mat& alpha, int width, int borderType,
    const cv::Scalar& borderValue, float* out)
{
    const auto cols1 = static_cast<unsigned>(std::max(src.cols - 1, 0));
    const auto rows1 = static_cast<unsigned>(std::max(src.rows - 1, 0));
    thread_local cv::Mat edge;
    cv::remap(src, edge, xy.row(0).colRange(0, width), alpha.row(0).colRange(0, width), cv::INTER_LINEAR, borderType,
        borderValue);
    const float* e = edge.ptr<float>();
    const short* pos = xy.ptr<short>(0);
    for (int c = 0; c < width; ++c) {
        const int sx = pos[2 * c], sy = pos[2 * c + 1];
        if (!(static_cast<unsigned>(sx) < cols1 && static_cast<unsigned>(sy) < rows1))
            out[c] = e[c];
    }
}

// The linear warp of a float map row by row: a pixel whose four neighbours
// lie in the map is the weighted sum the library's remap makes of them
// (its products added in its order: the same float), read straight from the
// map without the library's pass over the positions; a row with pixels
// whose neighbours leave the map has those taken by the library's remap,
// whose border rule they need (a pixel's value depends on its own position
// alone, so a pixel remapped alone is the one remapped with its row).
void LinearFloatRows(const cv::Mat& src, cv::Mat& dst, const WarpPositions& positions, int width, int height,
    cv::Mat& xy, cv::Mat& alpha, int borderType, const cv::Scalar& borderValue)
{
    const float* table = LinearFloatWeights().data();
    const auto cols1 = static_cast<unsigned>(std::max(src.cols - 1, 0));
    const auto rows1 = static_cast<unsigned>(std::max(src.rows - 1, 0));
    const std::size_t step = src.step1();
    const float* s0 = src.ptr<float>();
    short* pos = xy.ptr<short>(0);
    ushort* a = alpha.ptr<ushort>(0);
    for (int r = 0; r < height; ++r) {
        positions.Row(r, pos, a);
        float* out = dst.ptr<float>(r);
        bool outliers = false;
        const auto one = [&](int c) {
            const int sx = pos[2 * c], sy = pos[2 * c + 1];
            if (static_cast<unsigned>(sx) < cols1 && static_cast<unsigned>(sy) < rows1) {
                const float* w = table + static_cast<std::size_t>(a[c]) * 4;
                const float* p = s0 + static_cast<std::size_t>(sy) * step + sx;
                out[c] = p[0] * w[0] + p[1] * w[1] + p[step] * w[2] + p[step + 1] * w[3];
            } else {
                outliers = true;
            }
        };
        int c = 0;
#if CV_SIMD128
        // Four pixels at a time whose neighbours all lie in the map: each
        // pixel's two pairs of neighbours and its four weights two loads,
        // its four products turned across the lanes and added term by term,
        // so each pixel's sum is the single pixel's (see
        // LinearFloatRowAlongAxes).
        const auto inMap = [&](int i) {
            return static_cast<unsigned>(pos[2 * i]) < cols1 && static_cast<unsigned>(pos[2 * i + 1]) < rows1;
        };
        const auto products = [&](int i) {
            const float* p = s0 + static_cast<std::size_t>(pos[2 * i + 1]) * step + pos[2 * i];
            return cv::v_load_halves(p, p + step) * cv::v_load(table + static_cast<std::size_t>(a[i]) * 4);
        };
        for (; c + 4 <= width; c += 4) {
            if (!(inMap(c) && inMap(c + 1) && inMap(c + 2) && inMap(c + 3))) {
                for (int i = c; i < c + 4; ++i)
                    one(i);
                continue;
            }
            cv::v_float32x4 q0, q1, q2, q3;
            cv::v_transpose4x4(products(c), products(c + 1), products(c + 2), products(c + 3), q0, q1, q2, q3);
            cv::v_store(out + c, ((q0 + q1) + q2) + q3);
        }
#endif
        for (; c < width; ++c)
            one(c);
        if (outliers)
            RemapEdgePixels(src, xy, alpha, width, borderType, borderValue, out);
    }
}

// The linear warp of a float map along the axes (see LinearFloatRows),
// its columns placed once for every row and each row by its first pixel,
// four pixels at a time (its columns outside the map first read the row's
// first pixel, then the library's remap). The map is two by two or more
// and small enough for int offsets.
void LinearFloatRowsAlongAxes(const cv::Mat& src, cv::Mat& dst, const WarpPositions& positions, int width,
    int height, cv::Mat& xy, cv::Mat& alpha, int borderType, const cv::Scalar& borderValue)
{
    const float* table = LinearFloatWeights().data();
    const auto cols1 = static_cast<unsigned>(std::max(src.cols - 1, 0));
    const auto rows1 = static_cast<unsigned>(std::max(src.rows - 1, 0));
    const std::size_t step = src.step1();
    const float* s0 = src.ptr<float>();
    short* pos = xy.ptr<short>(0);
    ushort* a = alpha.ptr<ushort>(0);
    const auto edgePixels = [&](float* out) { RemapEdgePixels(src, xy, alpha, width, borderType, borderValue, out); };
    // The columns' offsets stay with the thread (grown only: the parts of
    // a tilted frame's bands differ in width, and each growth fills).
    thread_local std::vector<int> colAtStore, colWtStore;
    if (colAtStore.size() < static_cast<std::size_t>(width)) {
        colAtStore.resize(static_cast<std::size_t>(width));
        colWtStore.resize(static_cast<std::size_t>(width));
    }
    bool columnsOut = false;
    positions.Row(0, pos, a);
    for (int c = 0; c < width; ++c) {
        const int sx = pos[2 * c];
        const bool in = static_cast<unsigned>(sx) < cols1;
        colAtStore[static_cast<std::size_t>(c)] = in ? sx : 0;
        colWtStore[static_cast<std::size_t>(c)] = (a[c] & (kTab - 1)) * 4;
        columnsOut |= !in;
    }
    const int* colAt = colAtStore.data();
    const int* colWt = colWtStore.data();
    for (int r = 0; r < height; ++r) {
        float* out = dst.ptr<float>(r);
        const int sy = positions.rowDown(r);
        const int row = cv::saturate_cast<short>(sy >> cv::INTER_BITS);
        if (static_cast<unsigned>(row) < rows1) {
            LinearFloatRowAlongAxes(s0 + static_cast<std::size_t>(row) * step, step,
                table + static_cast<std::size_t>(sy & (kTab - 1)) * kTab * 4, colAt, colWt, width, out);
            if (columnsOut) {
                positions.Row(r, pos, a);
                edgePixels(out);
            }
            continue;
        }
        // A row beyond the map: every pixel the library's.
        positions.Row(r, pos, a);
        edgePixels(out);
    }
}

} // namespace

void WarpAffinePart(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, const cv::Rect& part, int interpolation,
    int borderType, const cv::Scalar& borderValue)
{
    if (interpolation != cv::INTER_LINEAR && interpolation != cv::INTER_NEAREST)
        throw std::invalid_argument("WarpAffinePart: linear or nearest interpolation only");
    if (part.empty()) {
        dst.release();
        return;
    }
    const bool linear = interpolation == cv::INTER_LINEAR;
    const WarpPositions positions(m, part, linear);
    dst.create(part.size(), src.type());
    if (linear && src.type() == CV_32FC1) {
        // One row of positions at a time, in buffers that stay with the
        // thread (a tilted frame warps its cells part by part).
        thread_local cv::Mat xyStore, alphaStore;
        if (xyStore.cols < part.width) {
            xyStore.create(1, part.width, CV_16SC2);
            alphaStore.create(1, part.width, CV_16UC1);
        }
        cv::Mat xy = xyStore.colRange(0, part.width);
        cv::Mat alpha = alphaStore.colRange(0, part.width);
        const auto cols1 = static_cast<std::size_t>(std::max(src.cols - 1, 0));
        const auto rows1 = static_cast<std::size_t>(std::max(src.rows - 1, 0));
        if (positions.alongAxes() && cols1 > 0 && rows1 > 0
            && src.step1() * static_cast<std::size_t>(src.rows) < (std::size_t { 1 } << 30))
            LinearFloatRowsAlongAxes(
                src, dst, positions, part.width, part.height, xy, alpha, borderType, borderValue);
        else
            LinearFloatRows(src, dst, positions, part.width, part.height, xy, alpha, borderType, borderValue);
        return;
    }
    // The sample positions go block by block of rows through buffers that
    // stay in the cache, as the warp's own do.
    constexpr int kBlockPixels = 1 << 14;
    const int blockRows = std::clamp(kBlockPixels / part.width, 1, part.height);
    cv::Mat xy(blockRows, part.width, CV_16SC2);
    cv::Mat alpha;
    if (linear)
        alpha.create(blockRows, part.width, CV_16UC1);
    for (int top = 0; top < part.height; top += blockRows) {
        const int rows = std::min(blockRows, part.height - top);
        for (int r = 0; r < rows; ++r)
            positions.Row(top + r, xy.ptr<short>(r), linear ? alpha.ptr<ushort>(r) : nullptr);
        cv::Mat out = dst.rowRange(top, top + rows);
        cv::remap(src, out, xy.rowRange(0, rows), linear ? alpha.rowRange(0, rows) : cv::Mat(), interpolation,
            borderType, borderValue);
    }
}

UniformWarp::UniformWarp(cv::Size source, const cv::Matx23d& m, const cv::Rect& part, cv::Mat store)
{
    if (source.width <= 0 || source.height <= 0)
        throw std::invalid_argument("UniformWarp: empty source");
    if (part.empty()) {
        codes_.create(part.size(), CV_16UC1);
        return;
    }
    if (m(0, 1) == 0.0 && m(1, 0) == 0.0) {
        // The row's term of a position across is 0 for every row, and the
        // column's term of a position down is 0 for every column: the x
        // half of a code (its place across and its cut across) follows
        // from the column alone, the y half from the row alone. Each half
        // is taken from the codes of one row and one column.
        constexpr ushort kAcross = (3 << (2 * cv::INTER_BITS)) | (kTab - 1);
        constexpr ushort kDown = (12 << (2 * cv::INTER_BITS)) | ((kTab - 1) << cv::INTER_BITS);
        columnCodes_.resize(static_cast<size_t>(part.width));
        rowCodes_.resize(static_cast<size_t>(part.height));
        WarpPositions(m, cv::Rect(part.x, part.y, part.width, 1), true).CodeRow(0, source, columnCodes_.data());
        for (ushort& code : columnCodes_)
            code &= kAcross;
        const WarpPositions column(m, cv::Rect(part.x, part.y, 1, part.height), true);
        for (int r = 0; r < part.height; ++r) {
            ushort code = 0;
            column.CodeRow(r, source, &code);
            rowCodes_[static_cast<size_t>(r)] = code & kDown;
        }
        return;
    }
    const std::size_t n = static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height);
    if (store.isContinuous() && store.type() == CV_16UC1 && store.total() >= n)
        codes_ = store.reshape(1, 1).colRange(0, static_cast<int>(n)).reshape(1, part.height);
    else
        codes_.create(part.size(), CV_16UC1);
    const WarpPositions positions(m, part, true);
    ForBands(part.height, 1.0 * part.width, [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r)
            positions.CodeRow(r, source, codes_.ptr<ushort>(r));
    });
}

std::vector<float> UniformWarp::Values(float value)
{
    // Each code's sample as the library's remap of a map holding the value
    // takes it (the same products, added in its order, with its weights):
    // a neighbour the map's edge leaves out counts as the border's 0, and
    // a sample whose two neighbours along either axis both lie beyond the
    // map is the border's 0 itself.
    constexpr int kCuts = 16;
    constexpr int kPlaces = kTab * kTab;
    const float* table = LinearFloatWeights().data();
    std::vector<float> values(static_cast<size_t>(kCuts) * kPlaces, 0.0f);
    for (int cut = 0; cut < kCuts; ++cut) {
        const bool left = (cut & 1) != 0, right = (cut & 2) != 0, top = (cut & 4) != 0, bottom = (cut & 8) != 0;
        if (!(left || right) || !(top || bottom))
            continue;
        const float v0 = left && top ? value : 0.0f;
        const float v1 = right && top ? value : 0.0f;
        const float v2 = left && bottom ? value : 0.0f;
        const float v3 = right && bottom ? value : 0.0f;
        float* out = values.data() + static_cast<size_t>(cut) * kPlaces;
        for (int place = 0; place < kPlaces; ++place) {
            const float* w = table + static_cast<size_t>(place) * 4;
            out[place] = v0 * w[0] + v1 * w[1] + v2 * w[2] + v3 * w[3];
        }
    }
    return values;
}

void UniformWarp::Warp(float value, cv::Mat& dst) const
{
    const std::vector<float> values = Values(value);
    const int rows = codes_.empty() ? static_cast<int>(rowCodes_.size()) : codes_.rows;
    const int cols = codes_.empty() ? static_cast<int>(columnCodes_.size()) : codes_.cols;
    dst.create(rows, cols, CV_32F);
    for (int r = 0; r < rows; ++r) {
        const auto [first, code] = Row(r);
        const float* value = values.data() + first;
        float* out = dst.ptr<float>(r);
        for (int c = 0; c < cols; ++c)
            out[c] = value[code[c]];
    }
}

void WarpAffineShrunk(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, cv::Size size, int factor,
    int interpolation, int borderType, const cv::Scalar& borderValue)
{
    if (factor < 1 || size.width <= 0 || size.height <= 0 || size.width % factor != 0 || size.height % factor != 0)
        throw std::invalid_argument("WarpAffineShrunk: the factor must divide the picture's width and height");
    dst.create(size.height / factor, size.width / factor, src.type());
    // About 32 picture rows a band (a whole number of small rows): the
    // band's warp stays in the cache until it is shrunk. A large factor
    // leaves a few bands of many picture rows each, too few for the cores
    // (a 1000-row picture shrunk by 200 is five): the bands are then cut
    // across too, into pieces of whole small columns, so that there are at
    // least kPieces. A piece's shrink averages its small pixels' own
    // squares, as the whole's does, whatever the cut; but the library
    // shrinks by two several pixels at a time, with sums in another order
    // than at the row's end, so that a pixel depends on where in the row it
    // lies: such bands stay whole (they are many anyway).
    constexpr int kPieces = 32;
    const int smallRows = std::max(1, 32 / factor);
    const int bands = (dst.rows + smallRows - 1) / smallRows;
    const int across = factor == 2 ? 1 : std::clamp((kPieces + bands - 1) / bands, 1, dst.cols);
    const int pieceCols = (dst.cols + across - 1) / across;
    const int pieces = (dst.cols + pieceCols - 1) / pieceCols;
    ForBands(bands * pieces, 1.0 * smallRows * pieceCols * factor * factor, [&](const cv::Range& range) {
        thread_local cv::Mat warped;
        for (int i = range.start; i < range.end; ++i) {
            const int top = i / pieces * smallRows;
            const int rows = std::min(smallRows, dst.rows - top);
            const int left = i % pieces * pieceCols;
            const int cols = std::min(pieceCols, dst.cols - left);
            WarpAffinePart(src, warped, m, cv::Rect(left * factor, top * factor, cols * factor, rows * factor),
                interpolation, borderType, borderValue);
            // A shrink by a whole factor averages each small pixel's own
            // square of pixels: a piece's shrink is its pixels of the whole's.
            cv::Mat out = dst(cv::Rect(left, top, cols, rows));
            cv::resize(warped, out, out.size(), 0.0, 0.0, cv::INTER_AREA);
        }
    });
}

namespace
{

// Whether cv::resize takes a shrink of `big` pixels to `small` ones as a
// whole-number factor (its fast average of each small pixel's own square),
// and that factor; the scale computed as the library computes it.
int WholeFactor(int big, int small)
{
    const double scale = 1.0 / (static_cast<double>(small) / big);
    return std::fabs(scale - cv::saturate_cast<int>(scale)) < DBL_EPSILON ? cv::saturate_cast<int>(scale) : 0;
}

// The area shrink of a CV_32F picture whose rows come from `rowsOf` (it
// fills the band of big rows it is given), in two passes on several cores:
// each big row's weighted sums along the row, band by band of big rows;
// then each small row, the weighted sum of its big rows' sums in order.
// These are the library's sums in its order, so the bands can go to any
// core. The big rows' sums are far fewer than the big picture's pixels.
template <typename RowsOf>
void ShrinkRowsByArea(cv::Size big, cv::Mat& dst, RowsOf rowsOf)
{
    const AreaTaps across = AreaTapsOf(big.width, dst.cols, 1.0 / (static_cast<double>(dst.cols) / big.width));
    const AreaTaps down = AreaTapsOf(big.height, dst.rows, 1.0 / (static_cast<double>(dst.rows) / big.height));
#if CV_SIMD
    const LaneTaps lanes = LaneTapsOf(across, dst.cols);
#endif
    // The row sums stay with the calling thread between calls: a picture's
    // shrink every frame writes the same pages.
    thread_local cv::Mat sumsStore;
    const int count = big.height * dst.cols;
    if (sumsStore.empty() || static_cast<int>(sumsStore.total()) < count)
        sumsStore.create(1, count, CV_32F);
    cv::Mat sums = sumsStore.colRange(0, count).reshape(1, big.height);
    constexpr int kBandRows = 32;
    const int bands = (big.height + kBandRows - 1) / kBandRows;
    ForBands(bands, 1.0 * kBandRows * big.width, [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int top = b * kBandRows;
            const int bottom = std::min(big.height, top + kBandRows);
            const cv::Mat band = rowsOf(top, bottom);
            for (int y = top; y < bottom; ++y) {
                const float* s = band.ptr<float>(y - top);
                float* row = sums.ptr<float>(y);
                std::fill(row, row + dst.cols, 0.0f);
                int x = 0;
#if CV_SIMD
                constexpr int kLanes = LaneTaps::kLanes;
                for (int g = 0; g < lanes.groups; ++g, x += kLanes) {
                    const int* source = lanes.source.data() + lanes.start[static_cast<size_t>(g)];
                    const float* weight = lanes.weight.data() + lanes.start[static_cast<size_t>(g)];
                    const int depth
                        = (lanes.start[static_cast<size_t>(g) + 1] - lanes.start[static_cast<size_t>(g)]) / kLanes;
                    const cv::v_int32 count = cv::vx_load(lanes.count.data() + x);
                    cv::v_float32 sum = cv::vx_setzero_f32();
                    for (int k = 0; k < depth; ++k) {
                        const cv::v_float32 term
                            = cv::v_lut(s, cv::vx_load(source + k * kLanes)) * cv::vx_load(weight + k * kLanes);
                        const cv::v_float32 in = cv::v_reinterpret_as_f32(cv::vx_setall_s32(k) < count);
                        sum = cv::v_select(in, sum + term, sum);
                    }
                    cv::v_store(row + x, sum);
                }
#endif
                for (; x < dst.cols; ++x)
                    for (int j = across.first[static_cast<size_t>(x)]; j < across.first[static_cast<size_t>(x) + 1];
                         ++j)
                        row[x] += s[across.source[static_cast<size_t>(j)]] * across.weight[static_cast<size_t>(j)];
            }
        }
    });
    // A small row sums the row sums of its big rows.
    ForBands(dst.rows, 1.0 * dst.cols * big.height / dst.rows, [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            float* sum = dst.ptr<float>(y);
            std::fill(sum, sum + dst.cols, 0.0f);
            for (int k = down.first[static_cast<size_t>(y)]; k < down.first[static_cast<size_t>(y) + 1]; ++k) {
                const float* row = sums.ptr<float>(down.source[static_cast<size_t>(k)]);
                const float beta = down.weight[static_cast<size_t>(k)];
                for (int x = 0; x < dst.cols; ++x)
                    sum[x] += beta * row[x];
            }
        }
    });
}

} // namespace

void ShrinkByArea(const cv::Mat& src, cv::Mat& dst)
{
    if (src.type() != CV_32F || dst.type() != CV_32F || dst.cols > src.cols || dst.rows > src.rows
        || (WholeFactor(src.cols, dst.cols) && WholeFactor(src.rows, dst.rows))) {
        // Whole factors take the library's own fast shrink.
        cv::resize(src, dst, dst.size(), 0.0, 0.0, cv::INTER_AREA);
        return;
    }
    ShrinkRowsByArea(src.size(), dst, [&src](int top, int bottom) { return src.rowRange(top, bottom); });
}

void WarpAffineShrunkByArea(const cv::Mat& src, cv::Mat& dst, const cv::Matx23d& m, cv::Size size, int interpolation,
    int borderType, const cv::Scalar& borderValue)
{
    if (dst.empty() || size.width <= 0 || size.height <= 0)
        throw std::invalid_argument("WarpAffineShrunkByArea: an empty picture");
    const int factorX = WholeFactor(size.width, dst.cols);
    const int factorY = WholeFactor(size.height, dst.rows);
    if (factorX && factorX == factorY && dst.cols * factorX == size.width && dst.rows * factorY == size.height) {
        WarpAffineShrunk(src, dst, m, size, factorX, interpolation, borderType, borderValue);
        return;
    }
    if (src.type() != CV_32F || dst.type() != CV_32F || dst.cols > size.width || dst.rows > size.height
        || (factorX && factorY)) {
        // Shrinks the library makes its own way: of the whole warp.
        cv::Mat full;
        cv::warpAffine(src, full, cv::Mat(m), size, interpolation | cv::WARP_INVERSE_MAP, borderType, borderValue);
        ShrinkByArea(full, dst);
        return;
    }
    ShrinkRowsByArea(size, dst, [&](int top, int bottom) {
        // The band's warp in a buffer of the thread that keeps its capacity.
        thread_local cv::Mat store;
        const int n = (bottom - top) * size.width;
        if (store.empty() || store.type() != src.type() || static_cast<int>(store.total()) < n)
            store.create(1, n, src.type());
        cv::Mat band = store.colRange(0, n).reshape(1, bottom - top);
        WarpAffinePart(src, band, m, cv::Rect(0, top, size.width, bottom - top), interpolation, borderType, borderValue);
        return band;
    });
}

} // namespace specimen
