#include "platform/imaging/Convolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

// m = ⌈2ᵏ / d⌉ = 2ᵏ/d + e/d with 0 ≤ e < d; s·m / 2ᵏ = s/d + s·e / (d·2ᵏ),
// which leaves ⌊s/d⌋ unchanged while s·e < 2ᵏ.
bool MultiplierFor(uint32_t divisor, uint32_t maxNumerator, int shift, uint64_t& multiplier)
{
    const uint64_t power = uint64_t { 1 } << shift;
    multiplier = (power + divisor - 1) / divisor;
    const uint64_t excess = multiplier * divisor - power;
    return excess == 0 || static_cast<uint64_t>(maxNumerator) < power / excess
        || (static_cast<uint64_t>(maxNumerator) == power / excess && power % excess != 0);
}

} // namespace

TruncatingDivider::TruncatingDivider(uint32_t divisor, uint32_t maxNumerator)
{
    if (divisor == 0)
        return;
    exact = MultiplierFor(divisor, maxNumerator, 32, multiplier);
    for (int shift = 0; shift < 32; ++shift) {
        uint64_t m = 0;
        if (MultiplierFor(divisor, maxNumerator, shift, m) && m * maxNumerator <= UINT32_MAX) {
            narrowMultiplier = static_cast<uint32_t>(m);
            narrowShift = shift;
            break;
        }
    }
}

namespace
{

struct KernelSums {
    int64_t total = 0;
    int64_t positive = 0;
    int64_t negative = 0; // the sum of the negative weights' sizes
};

KernelSums SumsOf(const int32_t* kernel, int n)
{
    KernelSums k;
    for (int i = 0; i < n * n; ++i) {
        k.total += kernel[i];
        (kernel[i] > 0 ? k.positive : k.negative) += std::llabs(kernel[i]);
    }
    return k;
}

// The same loops compiled for the processor's wider vector instructions too,
// picked when the program starts. The loop bodies are inlined into each
// variant, or they would be compiled for the plainest processor only. Under
// the thread sanitizer the pick (a resolver run while the program is loaded)
// comes before the sanitizer's runtime is ready and stops every program at
// its start: that build keeps the plain loops.
#if defined(__SANITIZE_THREAD__)
#define KYR_NO_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KYR_NO_VECTOR_CLONES
#endif
#endif
#ifdef KYR_NO_VECTOR_CLONES
#undef KYR_NO_VECTOR_CLONES
#define KYR_VECTOR_CLONES
#else
#define KYR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#define KYR_VECTOR_BODY [[gnu::always_inline]] inline

// Quotients of a row of exact integer sums, held within 0 … 255 (a negative
// sum truncates to a quotient of at most zero). Fixed blocks of 16 let the
// compiler vectorise the loop.
template <typename Product, typename Sum>
KYR_VECTOR_BODY void ClampedQuotients(const Sum* sums, uint8_t* __restrict dest, int w, uint32_t m, int shift)
{
    constexpr int kBlock = 16;
    const auto quotient = [m, shift](Sum sum) {
        const auto v = static_cast<Product>(std::max(static_cast<int32_t>(sum), 0));
        const Product q = (v * m) >> shift;
        return static_cast<uint8_t>(q < 255 ? q : 255);
    };
    int c = 0;
    for (; c + kBlock <= w; c += kBlock)
        for (int j = 0; j < kBlock; ++j)
            dest[c + j] = quotient(sums[c + j]);
    for (; c < w; ++c)
        dest[c] = quotient(sums[c]);
}

KYR_VECTOR_CLONES void ClampedRow(const int16_t* sums, uint8_t* dest, int w, uint32_t m, int shift)
{
    ClampedQuotients<uint32_t>(sums, dest, w, m, shift);
}

KYR_VECTOR_CLONES void ClampedRow(const int32_t* sums, uint8_t* dest, int w, uint32_t m, int shift)
{
    ClampedQuotients<uint32_t>(sums, dest, w, m, shift);
}

KYR_VECTOR_CLONES void ClampedWideRow(const int16_t* sums, uint8_t* dest, int w, uint32_t m)
{
    ClampedQuotients<uint64_t>(sums, dest, w, m, 32);
}

KYR_VECTOR_CLONES void ClampedWideRow(const int32_t* sums, uint8_t* dest, int w, uint32_t m)
{
    ClampedQuotients<uint64_t>(sums, dest, w, m, 32);
}

// Truncating quotients (numerators within the divider's bound, so no clamp).
template <typename Product, typename Numerator>
KYR_VECTOR_BODY void Quotients(const Numerator* numerators, uint8_t* __restrict dest, int w, uint32_t m, int shift)
{
    constexpr int kBlock = 16;
    int c = 0;
    for (; c + kBlock <= w; c += kBlock)
        for (int j = 0; j < kBlock; ++j)
            dest[c + j]
                = static_cast<uint8_t>((static_cast<Product>(static_cast<uint32_t>(numerators[c + j])) * m) >> shift);
    for (; c < w; ++c)
        dest[c] = static_cast<uint8_t>((static_cast<Product>(static_cast<uint32_t>(numerators[c])) * m) >> shift);
}

KYR_VECTOR_CLONES void NarrowRow(const uint16_t* n, uint8_t* d, int w, uint32_t m, int shift)
{
    Quotients<uint32_t>(n, d, w, m, shift);
}

KYR_VECTOR_CLONES void NarrowRow(const int32_t* n, uint8_t* d, int w, uint32_t m, int shift)
{
    Quotients<uint32_t>(n, d, w, m, shift);
}

KYR_VECTOR_CLONES void WideRow(const uint16_t* n, uint8_t* d, int w, uint32_t m)
{
    Quotients<uint64_t>(n, d, w, m, 32);
}

KYR_VECTOR_CLONES void WideRow(const int32_t* n, uint8_t* d, int w, uint32_t m)
{
    Quotients<uint64_t>(n, d, w, m, 32);
}

template <typename Numerator>
void DivideAnyRow(const Numerator* numerators, uint8_t* dest, int w, const TruncatingDivider& divide)
{
    if (divide.Narrow()) {
        NarrowRow(numerators, dest, w, divide.NarrowMultiplier(), divide.NarrowShift());
    } else if (divide.Multiplier() <= UINT32_MAX) {
        WideRow(numerators, dest, w, static_cast<uint32_t>(divide.Multiplier()));
    } else {
        for (int c = 0; c < w; ++c)
            dest[c] = static_cast<uint8_t>(divide(static_cast<uint32_t>(numerators[c])));
    }
}

// ---------------------------------------------------------------- folded rows

int Fold(int k, int size, EdgeFold fold)
{
    if (fold == EdgeFold::Mirror) {
        if (k < 0)
            k = -k;
        else if (k >= size)
            k = 2 * size - k - 1;
    }
    // Windows wider than the picture would mirror beyond its far side.
    return std::clamp(k, 0, size - 1);
}

// The rows a window filter reads for a region: padded row p holds the picture
// row y0 - before + p, columns x0 - before … x0 + w - 1 + after, everything
// beyond the picture folded. A row wholly inside the picture is read in place;
// only rows with folded columns are copied, into the caller's buffer.
class PaddedRows
{
public:
    PaddedRows(const cv::Mat& picture, const cv::Rect& region, int before, int after, EdgeFold fold)
        : picture_(picture)
        , y0_(region.y - before)
        , x0_(region.x - before)
        , width_(region.width + before + after)
        , fold_(fold)
    {
        runStart_ = std::clamp(-x0_, 0, width_);
        runEnd_ = std::clamp(picture.cols - x0_, runStart_, width_);
        for (int c = 0; c < width_; ++c)
            if (c < runStart_ || c >= runEnd_)
                ends_.push_back({ c, Fold(x0_ + c, picture.cols, fold) });
    }

    [[nodiscard]] int Width() const { return width_; }

    // Row p, in place or in buffer (Width() bytes).
    const uint8_t* Row(int p, uint8_t* buffer) const
    {
        const uint8_t* s = picture_.ptr<uint8_t>(Fold(y0_ + p, picture_.rows, fold_));
        if (ends_.empty())
            return s + x0_;
        if (runEnd_ > runStart_)
            std::memcpy(buffer + runStart_, s + x0_ + runStart_, static_cast<size_t>(runEnd_ - runStart_));
        for (const auto& [c, from] : ends_)
            buffer[c] = s[from];
        return buffer;
    }

private:
    const cv::Mat& picture_;
    int y0_;
    int x0_;
    int width_;
    EdgeFold fold_;
    int runStart_ = 0;
    int runEnd_ = 0;
    std::vector<std::pair<int, int>> ends_; // padded column, picture column
};

// A ring of the last rows read, each with a buffer of its own.
class RowRing
{
public:
    RowRing(int slotCount, int width)
        : width_(width)
        , storage_(static_cast<size_t>(slotCount) * static_cast<size_t>(width))
        , rows_(static_cast<size_t>(slotCount))
    {
    }
    const uint8_t* Load(const PaddedRows& rows, int p)
    {
        const size_t slot = static_cast<size_t>(p) % rows_.size();
        rows_[slot] = rows.Row(p, storage_.data() + slot * static_cast<size_t>(width_));
        return rows_[slot];
    }
    [[nodiscard]] const uint8_t* operator[](int p) const { return rows_[static_cast<size_t>(p) % rows_.size()]; }

private:
    int width_;
    std::vector<uint8_t> storage_;
    std::vector<const uint8_t*> rows_;
};

// ---------------------------------------------------------------- window sums

// Column sums over the window's rows, kept up to date row by row (one row in,
// one row out), then summed along the row. Sums are exact in Sum: 16 bits
// while 255 × n² fits, 32 bits beyond.
// Loops over a row in fixed blocks, which the compiler vectorises, and the
// rest one by one.
template <int Block, typename Step> KYR_VECTOR_BODY void InBlocks(int w, Step step)
{
    int c = 0;
    for (; c + Block <= w; c += Block)
        for (int k = 0; k < Block; ++k)
            step(c + k);
    for (; c < w; ++c)
        step(c);
}

template <typename Sum> KYR_VECTOR_BODY void AddRowT(Sum* __restrict v, const uint8_t* __restrict in, int w)
{
    InBlocks<32>(w, [&](int c) { v[c] = static_cast<Sum>(v[c] + in[c]); });
}

template <typename Sum>
KYR_VECTOR_BODY void SlideRowT(Sum* __restrict v, const uint8_t* __restrict in, const uint8_t* __restrict out, int w)
{
    InBlocks<32>(w, [&](int c) { v[c] = static_cast<Sum>(v[c] + in[c] - out[c]); });
}

// 32-byte vectors of the sum types.
typedef uint16_t Uint16x16 __attribute__((vector_size(32)));
typedef int32_t Int32x8 __attribute__((vector_size(32)));
template <typename T> struct VectorOf;
template <> struct VectorOf<uint16_t> {
    using Type = Uint16x16;
};
template <> struct VectorOf<int32_t> {
    using Type = Int32x8;
};

// Sums of N neighbours as N shifted additions, a whole vector of sums at a
// time (the compiler's own vectoriser spills such blocks).
template <int N, typename Sum, typename Col>
KYR_VECTOR_BODY void ShortWindow(const Col* __restrict v, Sum* __restrict out, int w)
{
    int c = 0;
    if constexpr (std::is_same_v<Sum, Col>) {
        using Vector = typename VectorOf<Sum>::Type;
        constexpr int kLanes = 32 / sizeof(Sum);
        for (; c + kLanes <= w; c += kLanes) {
            Vector acc;
            __builtin_memcpy(&acc, v + c, sizeof acc);
            for (int j = 1; j < N; ++j) {
                Vector next;
                __builtin_memcpy(&next, v + c + j, sizeof next);
                acc += next;
            }
            __builtin_memcpy(out + c, &acc, sizeof acc);
        }
    }
    for (; c < w; ++c) {
        Sum s = 0;
        for (int j = 0; j < N; ++j)
            s = static_cast<Sum>(s + v[c + j]);
        out[c] = s;
    }
}

// Row sums of n neighbours: for short windows as n shifted additions over
// fixed blocks (vectorised). Long windows step by a whole vector at a time:
// with W the sums of L neighbours, out[c] = out[c - L] + W[c + n - L] - W[c - L].
template <typename Sum, typename Col>
KYR_VECTOR_BODY void RowWindowT(const Col* __restrict v, Sum* __restrict out, int w, int n, Col* __restrict scratch)
{
    constexpr int kLanes = 32 / sizeof(Sum);
    if (n < 2 * kLanes || w <= kLanes) {
        switch (n) {
        case 1:
            return ShortWindow<1>(v, out, w);
        case 3:
            return ShortWindow<3>(v, out, w);
        case 5:
            return ShortWindow<5>(v, out, w);
        case 7:
            return ShortWindow<7>(v, out, w);
        case 9:
            return ShortWindow<9>(v, out, w);
        case 11:
            return ShortWindow<11>(v, out, w);
        case 13:
            return ShortWindow<13>(v, out, w);
        case 15:
            return ShortWindow<15>(v, out, w);
        default:
            break;
        }
        for (int c = 0; c < w; ++c) {
            Sum s = 0;
            for (int j = 0; j < n; ++j)
                s = static_cast<Sum>(s + v[c + j]);
            out[c] = s;
        }
        return;
    }
    // W over the whole padded row (w + n - 1 values), by doubling, in the
    // column sums' type (which holds them).
    const int len = w + n - 1;
    Col* a = scratch;
    Col* b = scratch + len;
    for (int c = 0; c < len - 1; ++c)
        a[c] = static_cast<Col>(v[c] + v[c + 1]);
    int span = 2;
    for (; span < kLanes; span *= 2) {
        for (int c = 0; c + span < len - span + 1; ++c)
            b[c] = static_cast<Col>(a[c] + a[c + span]);
        std::swap(a, b);
    }
    const Col* sumsOfL = a; // valid for c ≤ len - kLanes
    for (int c = 0; c < kLanes; ++c) {
        Sum s = 0;
        for (int j = 0; j < n; ++j)
            s = static_cast<Sum>(s + v[c + j]);
        out[c] = s;
    }
    for (int c = kLanes; c < w; ++c)
        out[c] = static_cast<Sum>(out[c - kLanes] + static_cast<Sum>(sumsOfL[c + n - kLanes]) - sumsOfL[c - kLanes]);
}

KYR_VECTOR_CLONES void AddRow(uint16_t* v, const uint8_t* in, int w)
{
    AddRowT(v, in, w);
}
KYR_VECTOR_CLONES void AddRow(int32_t* v, const uint8_t* in, int w)
{
    AddRowT(v, in, w);
}
KYR_VECTOR_CLONES void SlideRow(uint16_t* v, const uint8_t* in, const uint8_t* out, int w)
{
    SlideRowT(v, in, out, w);
}
KYR_VECTOR_CLONES void SlideRow(int32_t* v, const uint8_t* in, const uint8_t* out, int w)
{
    SlideRowT(v, in, out, w);
}
KYR_VECTOR_CLONES void RowWindow(const uint16_t* v, uint16_t* out, int w, int n, uint16_t* scratch)
{
    RowWindowT(v, out, w, n, scratch);
}
KYR_VECTOR_CLONES void RowWindow(const uint16_t* v, int32_t* out, int w, int n, uint16_t* scratch)
{
    RowWindowT(v, out, w, n, scratch);
}
KYR_VECTOR_CLONES void RowWindow(const int32_t* v, int32_t* out, int w, int n, int32_t* scratch)
{
    RowWindowT(v, out, w, n, scratch);
}

template <typename Sum> KYR_VECTOR_BODY void SubtractRowT(Sum* __restrict a, const uint16_t* __restrict b, int w)
{
    InBlocks<32>(w, [&](int c) { a[c] = static_cast<Sum>(a[c] - b[c]); });
}
KYR_VECTOR_CLONES void SubtractRow(uint16_t* a, const uint16_t* b, int w)
{
    SubtractRowT(a, b, w);
}
KYR_VECTOR_CLONES void SubtractRow(int32_t* a, const uint16_t* b, int w)
{
    SubtractRowT(a, b, w);
}

// The n × n window sums of a region, one output row at a time; the column
// sums in Col, which must hold the sums of 255 × n × (32 / sizeof(Sum)).
template <typename Sum, typename Col = Sum> class WindowSums
{
public:
    WindowSums(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold)
        : rows_(picture, region, n / 2, n - 1 - n / 2, fold)
        , ring_(n + 1, rows_.Width())
        , n_(n)
        , w_(region.width)
        , columns_(static_cast<size_t>(rows_.Width()), 0)
        , sums_(static_cast<size_t>(region.width))
        , scratch_(2 * static_cast<size_t>(rows_.Width()))
    {
    }

    // The sums of output row r; rows come in order from 0.
    Sum* Next(int r)
    {
        const int width = rows_.Width();
        if (r == 0) {
            for (int p = 0; p < n_; ++p)
                AddRow(columns_.data(), ring_.Load(rows_, p), width);
        } else {
            const uint8_t* out = ring_[r - 1];
            SlideRow(columns_.data(), ring_.Load(rows_, r + n_ - 1), out, width);
        }
        RowWindow(columns_.data(), sums_.data(), w_, n_, scratch_.data());
        return sums_.data();
    }

private:
    PaddedRows rows_;
    RowRing ring_;
    int n_;
    int w_;
    std::vector<Col> columns_;
    std::vector<Sum> sums_;
    std::vector<Col> scratch_;
};

template <typename Sum>
void StoreQuotients(const Sum* sums, uint8_t* dest, int w, const TruncatingDivider& divide, uint32_t divisor)
{
    if (divide.Exact()) {
        DivideAnyRow(sums, dest, w, divide);
        return;
    }
    for (int c = 0; c < w; ++c)
        dest[c] = static_cast<uint8_t>(static_cast<uint32_t>(sums[c]) / divisor);
}

template <typename Sum, typename Col>
void BoxMeansIn(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold, cv::Mat& dest)
{
    const uint32_t area = static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
    const TruncatingDivider divide(area, 255 * area);
    WindowSums<Sum, Col> sums(picture, region, n, fold);
    for (int r = 0; r < region.height; ++r)
        StoreQuotients(sums.Next(r), dest.ptr<uint8_t>(r), region.width, divide, area);
}

template <typename Sum, typename Col>
void SurroundMeansIn(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold, cv::Mat& dest)
{
    const uint32_t area = static_cast<uint32_t>(n) * static_cast<uint32_t>(n) - 9;
    const TruncatingDivider divide(area, 255 * area);
    WindowSums<Sum, Col> outer(picture, region, n, fold);
    WindowSums<uint16_t, uint16_t> inner(picture, region, 3, fold);
    for (int r = 0; r < region.height; ++r) {
        Sum* s = outer.Next(r);
        SubtractRow(s, inner.Next(r), region.width);
        StoreQuotients(s, dest.ptr<uint8_t>(r), region.width, divide, area);
    }
}

bool FitsSixteenBits(int n)
{
    return 255 * static_cast<int64_t>(n) * n <= 65535;
}

// Whether 32-bit window sums can keep their column sums in 16 bits.
bool NarrowColumns(int n)
{
    return 255 * 8 * static_cast<int64_t>(n) <= 65535;
}

// ---------------------------------------------------------------- convolution

// Weighted sums of an n × n integer kernel over fixed blocks of a row, each
// block's sums held in registers while every weight is applied. Exact in Acc
// while 255 × the larger of the positive and negative weight sums fits it.
template <typename Acc>
KYR_VECTOR_BODY void WeightRowT(const uint8_t* const* rows, const Acc* weights, int n, Acc* __restrict out, int w)
{
    constexpr int kBlock = 32;
    int c = 0;
    for (; c + kBlock <= w; c += kBlock) {
        Acc acc[kBlock] = {};
        for (int i = 0; i < n; ++i) {
            const uint8_t* row = rows[i] + c;
            for (int j = 0; j < n; ++j) {
                const Acc weight = weights[i * n + j];
                if (weight == 0)
                    continue;
                for (int k = 0; k < kBlock; ++k)
                    acc[k] = static_cast<Acc>(acc[k] + weight * static_cast<Acc>(row[j + k]));
            }
        }
        for (int k = 0; k < kBlock; ++k)
            out[c + k] = acc[k];
    }
    for (; c < w; ++c) {
        Acc s = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s = static_cast<Acc>(s + weights[i * n + j] * static_cast<Acc>(rows[i][c + j]));
        out[c] = s;
    }
}

KYR_VECTOR_CLONES void WeightRow(const uint8_t* const* rows, const int16_t* weights, int n, int16_t* out, int w)
{
    WeightRowT(rows, weights, n, out, w);
}
KYR_VECTOR_CLONES void WeightRow(const uint8_t* const* rows, const int32_t* weights, int n, int32_t* out, int w)
{
    WeightRowT(rows, weights, n, out, w);
}

template <typename Acc>
void ConvolveIn(const cv::Mat& picture, const cv::Rect& region, const int32_t* kernel, int n,
    const TruncatingDivider& divide, cv::Mat& dest)
{
    const int half = n / 2;
    const PaddedRows rows(picture, region, half, n - 1 - half, EdgeFold::Replicate);
    RowRing ring(n, rows.Width());
    std::vector<Acc> weights(kernel, kernel + n * n);
    std::vector<const uint8_t*> window(static_cast<size_t>(n));
    std::vector<Acc> sums(static_cast<size_t>(region.width));
    for (int p = 0; p < n - 1; ++p)
        ring.Load(rows, p);
    for (int r = 0; r < region.height; ++r) {
        ring.Load(rows, r + n - 1);
        for (int i = 0; i < n; ++i)
            window[static_cast<size_t>(i)] = ring[r + i];
        WeightRow(window.data(), weights.data(), n, sums.data(), region.width);
        uint8_t* d = dest.ptr<uint8_t>(r);
        if (divide.Narrow())
            ClampedRow(sums.data(), d, region.width, divide.NarrowMultiplier(), divide.NarrowShift());
        else
            ClampedWideRow(sums.data(), d, region.width, static_cast<uint32_t>(divide.Multiplier()));
    }
}

// Sums of any kernel in 64-bit integers, one kernel entry at a time over a
// padded copy, for kernels whose sums 32 bits do not hold.
void IntegerSumsToBytes(
    const cv::Mat& picture, const cv::Rect& region, cv::Mat& dest, const int32_t* kernel, int n, int64_t kernelSum)
{
    const int half = n / 2;
    const PaddedRows rows(picture, region, half, n - 1 - half, EdgeFold::Replicate);
    std::vector<uint8_t> buffer(static_cast<size_t>(rows.Width()));
    std::vector<int64_t> acc(static_cast<size_t>(region.width));
    for (int r = 0; r < region.height; ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = rows.Row(r + i, buffer.data());
            for (int j = 0; j < n; ++j) {
                const int64_t weight = kernel[i * n + j];
                if (weight == 0)
                    continue;
                for (int c = 0; c < region.width; ++c)
                    acc[static_cast<size_t>(c)] += weight * p[c + j];
            }
        }
        uint8_t* d = dest.ptr<uint8_t>(r);
        for (int c = 0; c < region.width; ++c) {
            const int64_t s = acc[static_cast<size_t>(c)];
            d[c] = static_cast<uint8_t>(std::clamp<int64_t>(kernelSum > 0 ? s / kernelSum : s, 0, 255));
        }
    }
}

void Prepare(cv::Mat& dest, const cv::Rect& region)
{
    if (dest.rows != region.height || dest.cols != region.width || dest.type() != CV_8U)
        dest.create(region.height, region.width, CV_8U);
}

} // namespace

void BoxMeans(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold, cv::Mat& dest)
{
    if (picture.empty() || n <= 0 || region.width <= 0 || region.height <= 0)
        return;
    Prepare(dest, region);
    if (FitsSixteenBits(n))
        BoxMeansIn<uint16_t, uint16_t>(picture, region, n, fold, dest);
    else if (NarrowColumns(n))
        BoxMeansIn<int32_t, uint16_t>(picture, region, n, fold, dest);
    else
        BoxMeansIn<int32_t, int32_t>(picture, region, n, fold, dest);
}

void SurroundMeans(const cv::Mat& picture, const cv::Rect& region, int n, EdgeFold fold, cv::Mat& dest)
{
    if (picture.empty() || n < 5 || region.width <= 0 || region.height <= 0)
        return;
    Prepare(dest, region);
    if (FitsSixteenBits(n))
        SurroundMeansIn<uint16_t, uint16_t>(picture, region, n, fold, dest);
    else if (NarrowColumns(n))
        SurroundMeansIn<int32_t, uint16_t>(picture, region, n, fold, dest);
    else
        SurroundMeansIn<int32_t, int32_t>(picture, region, n, fold, dest);
}

void ConvolveRegionTruncated(
    const cv::Mat& picture, const cv::Rect& region, const int32_t* kernel, int n, cv::Mat& dest)
{
    if (picture.empty() || n <= 0 || region.width <= 0 || region.height <= 0)
        return;
    Prepare(dest, region);
    const KernelSums k = SumsOf(kernel, n);
    const int64_t largest = 255 * std::max(k.positive, k.negative);
    const TruncatingDivider divide(k.total > 0 ? static_cast<uint32_t>(std::min<int64_t>(k.total, UINT32_MAX)) : 1u,
        static_cast<uint32_t>(std::min<int64_t>(255 * k.positive, UINT32_MAX)));
    // Every partial sum lies between -largest and +largest, so the narrowest
    // type that holds largest sums exactly; the quotient is one
    // multiplication and shift when that is exact.
    const bool divides = k.total <= UINT32_MAX && 255 * k.positive <= UINT32_MAX && divide.Exact()
        && (divide.Narrow() || divide.Multiplier() <= UINT32_MAX);
    if (divides && largest <= INT16_MAX)
        ConvolveIn<int16_t>(picture, region, kernel, n, divide, dest);
    else if (divides && largest <= INT32_MAX)
        ConvolveIn<int32_t>(picture, region, kernel, n, divide, dest);
    else
        IntegerSumsToBytes(picture, region, dest, kernel, n, k.total);
}

void ConvolveTruncated(const cv::Mat& source, cv::Mat& dest, const int32_t* kernel, int n)
{
    // A region of a larger picture reads that picture beyond its edges.
    cv::Size whole;
    cv::Point at;
    source.locateROI(whole, at);
    cv::Mat picture = source;
    picture.adjustROI(at.y, whole.height - at.y - source.rows, at.x, whole.width - at.x - source.cols);
    ConvolveRegionTruncated(picture, cv::Rect(at, source.size()), kernel, n, dest);
}

void Hconvolv(const uint8_t* source, uint8_t* dest, int width, int height, const int32_t* kernel, int n)
{
    if (!source || !dest || !kernel || n <= 0 || width < n || height < n)
        return;
    const int h = n / 2;
    const cv::Mat src(height, width, CV_8U, const_cast<uint8_t*>(source));
    cv::Mat out;
    ConvolveTruncated(src, out, kernel, n);
    for (int r = h; r < height - h; ++r)
        std::copy(out.ptr<uint8_t>(r) + h, out.ptr<uint8_t>(r) + width - h,
            dest + static_cast<size_t>(r) * static_cast<size_t>(width) + h);
}

void DivideRow(const uint16_t* numerators, uint8_t* dest, int w, const TruncatingDivider& divide)
{
    DivideAnyRow(numerators, dest, w, divide);
}

void DivideRow(const int32_t* numerators, uint8_t* dest, int w, const TruncatingDivider& divide)
{
    DivideAnyRow(numerators, dest, w, divide);
}
