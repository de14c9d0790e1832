// The image filters on a 1024 × 1024 picture, each beside the nearest
// operation done directly in OpenCV (same window, no padding or truncation),
// both on one thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <QImage>
#include <opencv2/imgproc.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "screens/ImageFilter.h"

namespace image_filter_bench
{
namespace
{

// Measures neighbourhood filters on random grey pictures. Each case builds its own picture before
// the timed loop, so neither the random fill nor the kernel setup is counted, and the output image
// is declared outside the loop and reused from pass to pass. Cases that take a window size read it
// from the benchmark argument, and both sides of a pair register the same sizes. The background
// flattening has no OpenCV partner and runs in place.
constexpr int kSize = 1024;

QImage Picture()
{
    QImage img(kSize, kSize, QImage::Format_Grayscale8);
    // The matrix is only a header over the image's own pixels, so filling it fills the image. The
    // row step comes from Qt because QImage aligns rows to 4 bytes.
    cv::Mat m(kSize, kSize, CV_8U, img.bits(), static_cast<size_t>(img.bytesPerLine()));
    // The upper bound is exclusive, giving 0 to 255.
    cv::randu(m, 0, 256);
    return img;
}

cv::Mat MatOf(QImage& img)
{
    // Nothing is copied: the image must outlive the matrix. The reference is non-const because
    // bits() gives writable memory and detaches shared data.
    return cv::Mat(img.height(), img.width(), CV_8U, img.bits(), static_cast<size_t>(img.bytesPerLine()));
}

// The weights sum to 16.
const std::vector<int32_t> kSmooth = { 1, 2, 1, 2, 4, 2, 1, 2, 1 };

} // namespace

static void BM_Convolve3x3_Kyr(benchmark::State& state)
{
    const QImage src = Picture();
    QImage dest;
    for (auto _ : state) {
        ConvolveRegion(src, 0, 0, dest, kSmooth.data(), 3, kSize, kSize);
        benchmark::DoNotOptimize(dest.constBits());
    }
}
KYR_BENCHMARK(BM_Convolve3x3_Kyr)->Unit(benchmark::kMillisecond);

static void BM_Convolve3x3_Lib(benchmark::State& state)
{
    QImage src = Picture();
    const cv::Mat m = MatOf(src);
    cv::Mat k(3, 3, CV_32F);
    // filter2D does not normalise, so the weights are scaled here; i = 5 lands in row 1, column 2
    // as 2 / 16 = 0.125.
    for (int i = 0; i < 9; ++i)
        k.at<float>(i / 3, i % 3) = static_cast<float>(kSmooth[static_cast<size_t>(i)]) / 16.0f;
    cv::Mat out;
    for (auto _ : state) {
        cv::filter2D(m, out, CV_8U, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_Convolve3x3_Lib)->Unit(benchmark::kMillisecond);

static void BM_BoxMean_Kyr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QImage src = Picture();
    QImage dest;
    for (auto _ : state) {
        BoxMeanRegion(src, 0, 0, dest, nullptr, n, kSize, kSize);
        benchmark::DoNotOptimize(dest.constBits());
    }
}
KYR_BENCHMARK(BM_BoxMean_Kyr)->Arg(3)->Arg(9)->Arg(31)->Unit(benchmark::kMillisecond);

static void BM_BoxMean_Lib(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QImage src = Picture();
    const cv::Mat m = MatOf(src);
    cv::Mat out;
    for (auto _ : state) {
        cv::blur(m, out, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_BoxMean_Lib)->Arg(3)->Arg(9)->Arg(31)->Unit(benchmark::kMillisecond);

static void BM_SurroundMean_Kyr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QImage src = Picture();
    QImage dest;
    for (auto _ : state) {
        SurroundMeanRegion(src, 0, 0, dest, nullptr, n, kSize, kSize);
        benchmark::DoNotOptimize(dest.constBits());
    }
}
KYR_BENCHMARK(BM_SurroundMean_Kyr)->Arg(9)->Arg(31)->Unit(benchmark::kMillisecond);

// The same surround mean as two unnormalised box filters and one division.
static void BM_SurroundMean_Lib(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QImage src = Picture();
    const cv::Mat m = MatOf(src);
    cv::Mat outer, inner, out;
    for (auto _ : state) {
        // Raw sums need 32 bits: a 31 x 31 window of 255 reaches 245055.
        cv::boxFilter(m, outer, CV_32S, cv::Size(n, n), cv::Point(-1, -1), false, cv::BORDER_REFLECT_101);
        cv::boxFilter(m, inner, CV_32S, cv::Size(3, 3), cv::Point(-1, -1), false, cv::BORDER_REFLECT_101);
        cv::subtract(outer, inner, outer);
        // Leaves the mean of the ring outside the central 3 x 3: n = 9 divides by 81 - 9 = 72. A
        // window of 3 would divide by zero.
        outer.convertTo(out, CV_8U, 1.0 / (n * n - 9));
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_SurroundMean_Lib)->Arg(9)->Arg(31)->Unit(benchmark::kMillisecond);

static void BM_FlattenBackground(benchmark::State& state)
{
    QImage img = Picture();
    for (auto _ : state) {
        // Source and destination are the same image, so each pass filters the previous pass's
        // result.
        FlattenBackground(img, img, kSize, 0.01);
        benchmark::DoNotOptimize(img.constBits());
    }
}
KYR_BENCHMARK(BM_FlattenBackground)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    // Our filters run on one thread; the library's calls do too, so the
    // ratio compares like with like on a busy machine.
    std::printf("OpenCV threads: %d, set to 1 for both sides\n", cv::getNumThreads());
    // Must come before the benchmarks run.
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace image_filter_bench
