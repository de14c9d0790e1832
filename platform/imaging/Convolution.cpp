#include "platform/imaging/Convolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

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

// Window sums in single precision are exact integers while every partial sum
// stays below 2²⁴. Larger kernels would take OpenCV's Fourier path, which is
// not exact, so they keep the double-precision sums.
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

// Quotients of a row of exact integer sums, held within 0 … 255 (a negative
// sum truncates to a quotient of at most zero). Fixed blocks of 16 let the
// compiler vectorise the loop.
template <typename Product, typename Sum>
void ClampedQuotients(const Sum* sums, uint8_t* __restrict dest, int w, uint32_t m, int shift)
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

// The same loops compiled for the processor's wider vector instructions too,
// picked when the program starts.
#define KYR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

KYR_VECTOR_CLONES void ClampedRow(const int16_t* sums, uint8_t* dest, int w, uint32_t m, int shift)
{
    ClampedQuotients<uint32_t>(sums, dest, w, m, shift);
}

KYR_VECTOR_CLONES void ClampedRow(const float* sums, uint8_t* dest, int w, uint32_t m, int shift)
{
    ClampedQuotients<uint32_t>(sums, dest, w, m, shift);
}

// Truncating quotients (numerators within the divider's bound, so no clamp).
template <typename Product, typename Numerator>
void Quotients(const Numerator* numerators, uint8_t* __restrict dest, int w, uint32_t m, int shift)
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

template <typename Sum> void SumsToBytes(const cv::Mat& sums, cv::Mat& dest, const TruncatingDivider& divide)
{
    for (int r = 0; r < sums.rows; ++r) {
        if (divide.Narrow())
            ClampedRow(
                sums.ptr<Sum>(r), dest.ptr<uint8_t>(r), sums.cols, divide.NarrowMultiplier(), divide.NarrowShift());
        else
            ClampedQuotients<uint64_t>(
                sums.ptr<Sum>(r), dest.ptr<uint8_t>(r), sums.cols, static_cast<uint32_t>(divide.Multiplier()), 32);
    }
}

// Sums of any kernel in 64-bit integers, one kernel entry at a time over a
// padded copy: exact where the library's own filter would go through a Fourier
// transform and miss a truncation by one.
void IntegerSumsToBytes(const cv::Mat& source, cv::Mat& dest, const int32_t* kernel, int n, int64_t kernelSum)
{
    const int half = n / 2;
    cv::Mat padded;
    cv::copyMakeBorder(source, padded, half, half, half, half, cv::BORDER_REPLICATE);
    std::vector<int64_t> acc(static_cast<size_t>(source.cols));
    for (int r = 0; r < source.rows; ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = padded.ptr<uint8_t>(r + i);
            for (int j = 0; j < n; ++j) {
                const int64_t weight = kernel[i * n + j];
                if (weight == 0)
                    continue;
                for (int c = 0; c < source.cols; ++c)
                    acc[static_cast<size_t>(c)] += weight * p[c + j];
            }
        }
        uint8_t* d = dest.ptr<uint8_t>(r);
        for (int c = 0; c < source.cols; ++c) {
            const int64_t s = acc[static_cast<size_t>(c)];
            d[c] = static_cast<uint8_t>(std::clamp<int64_t>(kernelSum > 0 ? s / kernelSum : s, 0, 255));
        }
    }
}

cv::Mat KernelOf(const int32_t* kernel, int n)
{
    cv::Mat k(n, n, CV_32F);
    for (int i = 0; i < n * n; ++i)
        k.at<float>(i / n, i % n) = static_cast<float>(kernel[i]);
    return k;
}

} // namespace

void ConvolveTruncated(const cv::Mat& source, cv::Mat& dest, const int32_t* kernel, int n)
{
    dest.create(source.size(), CV_8U);
    const KernelSums k = SumsOf(kernel, n);
    const int64_t largest = 255 * std::max(k.positive, k.negative);
    const TruncatingDivider divide(k.total > 0 ? static_cast<uint32_t>(k.total) : 1u,
        static_cast<uint32_t>(std::min<int64_t>(255 * k.positive, UINT32_MAX)));
    // Small kernels are summed by the library (larger ones would take its
    // Fourier path, which is not exact); every partial sum is an integer that
    // the sum type holds exactly, so the truncation is exact. Other kernels
    // are summed in integers here.
    const bool direct = n * n < 50 && divide.Exact() && (divide.Narrow() || divide.Multiplier() <= UINT32_MAX);
    cv::Mat sums;
    if (direct && largest <= INT16_MAX) {
        cv::filter2D(source, sums, CV_16S, KernelOf(kernel, n), cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        SumsToBytes<int16_t>(sums, dest, divide);
    } else if (direct && largest < (int64_t { 1 } << 24)) {
        cv::filter2D(source, sums, CV_32F, KernelOf(kernel, n), cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        SumsToBytes<float>(sums, dest, divide);
    } else {
        IntegerSumsToBytes(source, dest, kernel, n, k.total);
    }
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
