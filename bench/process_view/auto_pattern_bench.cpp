// The automatic pattern of a processing area on a 1000 x 1000 area: the
// area's part copied out of the picture, its histogram threshold and
// binarisation, the fringe clipping and the mask, beside the library calls
// the threshold stands on (cv::calcHist and cv::threshold on the same image).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "process_view/run/BitmapSteps.h"

namespace auto_pattern_bench
{
namespace
{

constexpr int kSide = 1000;

// Milled trenches on a grained surface, with a little noise: two peaks.
cv::Mat SurfacePicture()
{
    cv::Mat img(kSide + 40, kSide + 40, CV_8UC1);
    for (int y = 0; y < img.rows; ++y) {
        uint8_t* row = img.ptr<uint8_t>(y);
        for (int x = 0; x < img.cols; ++x) {
            const bool trench = (x / 80) % 3 == 0;
            row[x] = static_cast<uint8_t>((trench ? 50 : 170) + (x * 7 + y * 13) % 23);
        }
    }
    return img;
}

void BM_AutoPattern_Kyr(benchmark::State& state)
{
    const cv::Mat picture = SurfacePicture();
    const QRect part(20, 20, kSide, kSide);
    const QRect mask(400, 400, 100, 80);
    cv::Mat bitmap;
    for (auto _ : state) {
        bitmapsteps::CopyArea(picture, part, QSize(kSide, kSide), bitmap);
        const bitmapsteps::Histogram h = bitmapsteps::GreyHistogram(bitmap);
        bitmapsteps::Binarize(bitmap, bitmapsteps::AutoThreshold(h, int64_t(kSide) * kSide), false);
        bitmapsteps::ClipFringe(bitmap, 5);
        bitmapsteps::ApplyMask(bitmap, mask);
        benchmark::DoNotOptimize(bitmap.data);
    }
}
KYR_BENCHMARK(BM_AutoPattern_Kyr)->Unit(benchmark::kMicrosecond);

void BM_AutoPattern_Lib(benchmark::State& state)
{
    const cv::Mat image = SurfacePicture()(cv::Rect(20, 20, kSide, kSide)).clone();
    const int channels[] = { 0 };
    const int bins[] = { 256 };
    const float range[] = { 0.0f, 256.0f };
    const float* ranges[] = { range };
    cv::Mat hist;
    cv::Mat out;
    for (auto _ : state) {
        cv::calcHist(&image, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        cv::threshold(image, out, 120, 255, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_AutoPattern_Lib)->Unit(benchmark::kMicrosecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace auto_pattern_bench
