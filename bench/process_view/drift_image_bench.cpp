// The image operations of the drift measurement on its 100 x 100 reference
// window of an 800 x 800 picture, each beside the library call it stands
// on (histogram, threshold, 3 x 3 median, 5 x 5 mean, pattern search of the mark), and
// one whole spot measurement (threshold, blob analysis, centroid).
#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/MatchTemplateLoop.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/axscan/AxScanForm.h"
#include "process_view/drift/DriftAnalysis.h"

namespace drift_image_bench
{
namespace
{

constexpr int kLeft = 350;
constexpr int kTop = 350;
constexpr int kSide = 100;
constexpr int kCalc = 80;

// A bright film with a dark burnt spot of 10 pixels radius in the middle
// of the reference window, and some grain.
QImage SpotPicture()
{
    QImage img(800, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < 800; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < 800; ++x) {
            const double r = std::hypot(x - 402.3, y - 398.6);
            const double spot = 0.5 * (1.0 - std::tanh((r - 10.0) / 1.2));
            row[x] = static_cast<uchar>(std::lround(190 - 150 * spot + (x * 7 + y * 13) % 9));
        }
    }
    return img;
}

cv::Mat MatOf(const QImage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8U, const_cast<uchar*>(image.constBits()),
        static_cast<size_t>(image.bytesPerLine()))
        .clone();
}

void BM_DriftHistogram_Kyr(benchmark::State& state)
{
    TAxScanForm scan;
    scan.SetImage(SpotPicture());
    int32_t counts[256];
    for (auto _ : state) {
        scan.GetWindowHistogram(kLeft + 10, kTop + 10, kCalc, kCalc, counts);
        benchmark::DoNotOptimize(counts[0]);
    }
}
KYR_BENCHMARK(BM_DriftHistogram_Kyr)->Unit(benchmark::kMicrosecond);

void BM_DriftHistogram_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(SpotPicture());
    const cv::Mat roi = img(cv::Rect(kLeft + 10, kTop + 10, kCalc, kCalc));
    const int channels[] = { 0 };
    const int bins[] = { 256 };
    const float range[] = { 0, 256 };
    const float* ranges[] = { range };
    cv::Mat hist;
    for (auto _ : state) {
        cv::calcHist(&roi, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
}
KYR_BENCHMARK(BM_DriftHistogram_Lib)->Unit(benchmark::kMicrosecond);

void BM_DriftThreshold_Kyr(benchmark::State& state)
{
    TAxScanForm scan;
    scan.SetImage(SpotPicture());
    driftanalysis::BinImage bin {};
    for (auto _ : state) {
        scan.BinarizeWindow(bin.data(), kLeft + 10, kTop + 10, kSide, kSide, 7, 100, 0);
        benchmark::DoNotOptimize(bin[0]);
    }
}
KYR_BENCHMARK(BM_DriftThreshold_Kyr)->Unit(benchmark::kMicrosecond);

void BM_DriftThreshold_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(SpotPicture());
    driftanalysis::BinImage bin {};
    cv::Mat out(kSide, kSide, CV_8U, bin.data(), driftanalysis::kBinStride);
    for (auto _ : state) {
        cv::threshold(img(cv::Rect(kLeft + 10, kTop + 10, kSide, kSide)), out, 99, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(bin[0]);
    }
}
KYR_BENCHMARK(BM_DriftThreshold_Lib)->Unit(benchmark::kMicrosecond);

void BM_DriftMedian_Kyr(benchmark::State& state)
{
    TAxScanForm scan;
    scan.SetImage(SpotPicture());
    // In place, again and again, as the library's side does: a 3 x 3 median
    // costs the same whatever the pixels are.
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.MedianFilter(1, kLeft, kTop, kSide, kSide, 3));
}
KYR_BENCHMARK(BM_DriftMedian_Kyr)->Unit(benchmark::kMicrosecond);

void BM_DriftMedian_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(SpotPicture());
    cv::Mat out;
    for (auto _ : state) {
        // The window with the one-pixel rim the filter reads around it.
        cv::medianBlur(img(cv::Rect(kLeft - 1, kTop - 1, kSide + 2, kSide + 2)), out, 3);
        out(cv::Rect(1, 1, kSide, kSide)).copyTo(img(cv::Rect(kLeft, kTop, kSide, kSide)));
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_DriftMedian_Lib)->Unit(benchmark::kMicrosecond);

// The 5 x 5 mean of the reference window before the pattern search.
void BM_DriftSmooth_Kyr(benchmark::State& state)
{
    TAxScanForm scan;
    scan.SetImage(SpotPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.SmoothImageWindow(kLeft, kTop, kSide, kSide, 5));
}
KYR_BENCHMARK(BM_DriftSmooth_Kyr)->Unit(benchmark::kMicrosecond);

void BM_DriftSmooth_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(SpotPicture());
    cv::Mat out;
    for (auto _ : state) {
        cv::blur(img(cv::Rect(kLeft - 2, kTop - 2, kSide + 4, kSide + 4)), out, cv::Size(5, 5));
        out(cv::Rect(2, 2, kSide, kSide)).copyTo(img(cv::Rect(kLeft, kTop, kSide, kSide)));
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_DriftSmooth_Lib)->Unit(benchmark::kMicrosecond);

void BM_DriftMatch_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    TAxScanForm scan;
    scan.SetImage(SpotPicture());
    const QString model = dir.path() + QStringLiteral("/mark.bmp");
    if (!scan.SaveAreaImage(model, kLeft + 20, kTop + 20, 60, 60) || !scan.LoadSearchModel(1, model)) {
        state.SkipWithError("no model");
        return;
    }
    double x = 0;
    double y = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.SearchModel(kLeft, kTop, kSide, kSide, 1, x, y));
}
KYR_BENCHMARK(BM_DriftMatch_Kyr)->Unit(benchmark::kMicrosecond);

void BM_DriftMatch_Lib(benchmark::State& state)
{
    const cv::Mat img = MatOf(SpotPicture());
    kyrbench::MatchTemplateLoop(
        state, img(cv::Rect(kLeft, kTop, kSide, kSide)), img(cv::Rect(kLeft + 20, kTop + 20, 60, 60)).clone());
}
KYR_BENCHMARK(BM_DriftMatch_Lib)->Unit(benchmark::kMicrosecond);

// One measurement of the spot as the engine makes it after its histogram:
// the adaptive threshold, the blob analysis and the weighted centroid.
void BM_DriftSpotMeasurement(benchmark::State& state)
{
    const cv::Mat img = MatOf(SpotPicture());
    const cv::Mat window = img(cv::Rect(kLeft, kTop, kSide, kSide));
    const int margin = (kSide - kCalc) / 2;
    driftanalysis::Histogram h {};
    for (int y = margin; y < margin + kCalc; ++y)
        for (int x = margin; x < margin + kCalc; ++x)
            ++h[window.at<uint8_t>(y, x)];
    driftanalysis::Histogram a {};
    driftanalysis::Accumulate(h, a);
    const double ratio = a[100] / double(kCalc * kCalc);
    driftanalysis::BinImage bin {};
    double cx = 0.0;
    for (auto _ : state) {
        const int t = driftanalysis::AdaptiveThreshold(a, kCalc, ratio);
        driftanalysis::Binarize(window(cv::Rect(margin, margin, kCalc, kCalc)), t, bin);
        if (driftanalysis::AnalyseBlobs(bin, kCalc, false))
            cx = driftanalysis::CalcCentroid(bin, window, margin, t, kCalc, ratio, true).x;
        benchmark::DoNotOptimize(cx);
    }
}
KYR_BENCHMARK(BM_DriftSpotMeasurement)->Unit(benchmark::kMicrosecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace drift_image_bench
