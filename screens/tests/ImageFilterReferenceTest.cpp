// The region filters against a plain per-pixel reading of their rules, over
// regions inside, across and beyond the picture's edges and kernels of every
// kind of sum (small, wide, with negative weights, with a non-positive sum).
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "platform/imaging/Convolution.h"
#include "screens/ImageFilter.h"

namespace
{

// The same seed gives the same picture on each run. Unsigned arithmetic wraps by definition, and
// the shift puts bits 23 to 30 into the byte, since the low bits of such a generator repeat after
// short cycles.
QImage Noise(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            img.scanLine(y)[x] = static_cast<uchar>(seed >> 23);
        }
    return img;
}

// Outside the picture the nearest edge pixel counts: with a width of 40, column -3 reads 0 and
// column 45 reads 39.
int Replicated(const QImage& img, int x, int y)
{
    return img.constScanLine(std::clamp(y, 0, img.height() - 1))[std::clamp(x, 0, img.width() - 1)];
}

// The two ends mirror differently. Below zero the edge is not repeated, so -1 reads 1; past the
// far end it is, so with size 40 the index 40 reads 39 and 41 reads 38. The clamp catches an index
// so far out that its mirror image is outside too.
int MirrorIndex(int k, int size)
{
    if (k < 0)
        k = -k;
    else if (k >= size)
        k = 2 * size - k - 1;
    return std::clamp(k, 0, size - 1);
}

int Mirrored(const QImage& img, int x, int y)
{
    return img.constScanLine(MirrorIndex(y, img.height()))[MirrorIndex(x, img.width())];
}

// Each weight goes to the pixel at its own offset, without turning the kernel round. For an even n
// the window leans up and to the left: n = 4 covers offsets -2 to 1. x0 and y0 place the region in
// src, while the output counts from 0.
QImage ReferenceConvolution(const QImage& src, int x0, int y0, const std::vector<int32_t>& k, int n, int w, int h)
{
    int64_t sum = 0;
    for (int32_t v : k)
        sum += v;
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s += int64_t { k[static_cast<size_t>(i * n + j)] }
                        * Replicated(src, x0 + x + j - n / 2, y0 + y + i - n / 2);
            // A weight sum of zero or below is not used as a divisor and the weighted sum stands
            // as it is: weights -2 and 1 on pixels 20 and 100 give 60.
            const int64_t q = sum > 0 ? s / sum : s; // truncated toward zero
            out.scanLine(y)[x] = static_cast<uchar>(std::clamp<int64_t>(q, 0, 255));
        }
    return out;
}

// The mean of the n × n window without its inner 3 × 3 block, which for n = 5 leaves 25 - 9 = 16
// pixels. At n = 3 the divisor would be 0, so callers keep to 5 and above.
QImage ReferenceSurround(const QImage& src, int x0, int y0, int n, int w, int h)
{
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0;
            for (int i = -n / 2; i <= n / 2; ++i)
                for (int j = -n / 2; j <= n / 2; ++j)
                    if (std::abs(i) > 1 || std::abs(j) > 1)
                        s += Mirrored(src, x0 + x + j, y0 + y + i);
            out.scanLine(y)[x] = static_cast<uchar>(s / (n * n - 9));
        }
    return out;
}

::testing::AssertionResult SamePixels(const QImage& a, const QImage& b)
{
    // Comparing the sizes first keeps the loops below within both images.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.constScanLine(y)[x] != b.constScanLine(y)[x])
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << "): " << int(a.constScanLine(y)[x]) << " instead of "
                    << int(b.constScanLine(y)[x]);
    return ::testing::AssertionSuccess();
}

// The corner is in source pixels and may be negative or past the edge; w and h are the size of the
// output, which is not cut down where the region leaves the picture.
struct Region {
    int x0, y0, w, h;
};
// Inside, touching each edge, reaching beyond, wholly beyond, and the whole picture.
const Region kRegions[] = { { 5, 4, 20, 14 }, { 0, 0, 12, 9 }, { 30, 20, 10, 8 }, { -3, -2, 15, 11 }, { 33, 25, 12, 9 },
    { 45, 2, 4, 4 }, { 0, 0, 40, 28 } };

} // namespace

TEST(RegionFilters, ConvolutionMatchesTheTruncatedWeightedSumOfEveryKind)
{
    const QImage src = Noise(40, 28, 7);
    struct Kernel {
        int n;
        std::vector<int32_t> k;
    };
    std::vector<Kernel> kernels = {
        { 3, { 1, 2, 1, 2, 4, 2, 1, 2, 1 } }, // small sums
        { 3, { -1, -1, -1, -1, 9, -1, -1, -1, -1 } }, // negative weights, held within 0 … 255
        { 3, { 0, -1, 0, -1, 4, -1, 0, -1, 0 } }, // zero sum: taken as it is
        { 3, { -2, 0, 0, 0, 0, 0, 0, 0, 1 } }, // negative sum
        { 3, { 1000, 3, 7, 5, 2000, 9, 11, 13, 999 } }, // sums beyond 16 bits
        { 1, { 3 } },
    };
    // The generated 7 × 7 weights run from -3 to 7 with a sum of 91, the 9 × 9 weights from 1 to 7
    // with a sum of 327, so both are divided.
    Kernel seven { 7, {} }, nine { 9, {} };
    for (int i = 0; i < 49; ++i)
        seven.k.push_back((i * 37) % 11 - 3);
    for (int i = 0; i < 81; ++i)
        nine.k.push_back((i * 13) % 7 + 1);
    kernels.push_back(seven);
    kernels.push_back(nine);
    for (const Kernel& k : kernels)
        for (const Region& r : kRegions) {
            // Starts as a null image, so the filter has to give it its size, which SamePixels
            // checks along with the pixels.
            QImage dest;
            ConvolveRegion(src, r.x0, r.y0, dest, k.k.data(), k.n, r.w, r.h);
            EXPECT_TRUE(SamePixels(dest, ReferenceConvolution(src, r.x0, r.y0, k.k, k.n, r.w, r.h)))
                << "kernel " << k.n << "x" << k.n << " first " << k.k[0] << " region " << r.x0 << "," << r.y0;
        }
}

TEST(RegionFilters, BoxAndSurroundMeansMatchTheirTruncatedMeans)
{
    const QImage src = Noise(40, 28, 11);
    // Sizes 15 and 17 lie on either side of what 16 bits hold: 225 × 255 = 57375 fits, 289 × 255 =
    // 73695 does not. The even 4 covers the window that leans to one side.
    for (const int n : { 1, 3, 4, 5, 9, 15, 17, 31, 33, 41 })
        for (const Region& r : kRegions) {
            // A box mean equals a convolution with n × n weights of 1, whose sum is the divisor.
            const std::vector<int32_t> ones(static_cast<size_t>(n * n), 1);
            QImage box;
            BoxMeanRegion(src, r.x0, r.y0, box, nullptr, n, r.w, r.h);
            EXPECT_TRUE(SamePixels(box, ReferenceConvolution(src, r.x0, r.y0, ones, n, r.w, r.h)))
                << "box " << n << " region " << r.x0 << "," << r.y0;
            if (n < 5)
                continue;
            QImage surround;
            SurroundMeanRegion(src, r.x0, r.y0, surround, nullptr, n, r.w, r.h);
            EXPECT_TRUE(SamePixels(surround, ReferenceSurround(src, r.x0, r.y0, n, r.w, r.h)))
                << "surround " << n << " region " << r.x0 << "," << r.y0;
        }
}

TEST(TruncatingDivider, GivesTheTruncatedQuotientForEveryNumeratorUpToItsBound)
{
    // Among these, 25, 81, 225 and 961 are pixel counts of square boxes, and 16, 72 and 952 are
    // such counts less the 9 that the surround leaves out.
    for (const uint32_t d : { 1u, 2u, 3u, 7u, 9u, 16u, 25u, 72u, 81u, 225u, 952u, 961u, 1000u }) {
        // The greatest sum that d pixels of 8 bits can reach, so a quotient does not pass 255 and
        // fits a byte.
        const uint32_t bound = 255 * d;
        const TruncatingDivider divide(d, bound);
        ASSERT_TRUE(divide.Exact()) << d;
        std::vector<uint16_t> narrow;
        std::vector<int32_t> wide;
        for (uint32_t s = 0; s <= bound; ++s) {
            ASSERT_EQ(divide(s), s / d) << s << " / " << d;
            wide.push_back(static_cast<int32_t>(s));
            // The 16-bit row is filled only when its largest sum fits, which holds up to d = 257;
            // 952 gives 242760 and is checked with 32 bits alone.
            if (bound <= 65535)
                narrow.push_back(static_cast<uint16_t>(s));
        }
        std::vector<uint8_t> out(wide.size());
        // In both rows a numerator stands at the index equal to itself, so out[s] has to be s / d.
        DivideRow(wide.data(), out.data(), static_cast<int>(wide.size()), divide);
        for (uint32_t s = 0; s <= bound; ++s)
            ASSERT_EQ(out[s], s / d) << s << " / " << d;
        if (!narrow.empty()) {
            DivideRow(narrow.data(), out.data(), static_cast<int>(narrow.size()), divide);
            for (uint32_t s = 0; s <= bound; ++s)
                ASSERT_EQ(out[s], s / d) << s << " / " << d;
        }
    }
    // A zero divisor can be constructed but is reported by Exact, which is why Exact is asked
    // before dividing.
    EXPECT_FALSE(TruncatingDivider(0, 10).Exact());
}
