// The profile filters on a 1500-sample profile beside OpenCV's filter2D on the
// same row with the same kernel, and the cross points of 130 measurement
// lines drawn in one paint of the measure area.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "measure/MeasureArea.h"
#include "measure/engine/ProfileFilter.h"

namespace measure_profile_bench
{
namespace
{

constexpr int kSamples = 1500;

// Five spans of 300 samples. In each the tanh climbs from about 20 to 140, centred on offset 150,
// then the level falls back in a single step where k % 300 wraps to 0. The last term adds a
// repeating texture of 0 to 12.
std::vector<double> Profile()
{
    std::vector<double> p(kSamples);
    for (int k = 0; k < kSamples; ++k)
        p[static_cast<size_t>(k)] = 80 + 60 * std::tanh((k % 300 - 150) / 6.0) + (k * 7919 % 13);
    return p;
}

// Takes the bank row chosen for 0.1, the same argument the Kyr benchmarks pass, so both sides
// filter with the same 19 weights.
cv::Mat SmoothKernel()
{
    const auto& c = ProfileFilterBank()[static_cast<size_t>(ProfileFilterRowFor(0.1))].Coefficients;
    cv::Mat k(1, 19, CV_64F);
    for (int j = 0; j < 19; ++j)
        k.at<double>(0, j) = c[static_cast<size_t>(j)];
    return k;
}

cv::Mat DerivativeKernel()
{
    const cv::Mat c = SmoothKernel();
    cv::Mat g(1, 21, CV_64F, cv::Scalar(0));
    for (int j = 0; j < 21; ++j) {
        // filter2D correlates without flipping the kernel, so g[j] = c[j-2] - c[j] yields the
        // smoothed value at i+1 minus the one at i-1, not halved, in one pass. The shift by two is
        // why 19 weights become 21: g[0] is -c[0] and g[20] is c[18].
        const double ahead = j >= 2 ? c.at<double>(0, j - 2) : 0.0;
        const double here = j < 19 ? c.at<double>(0, j) : 0.0;
        g.at<double>(0, j) = ahead - here;
    }
    return g;
}

void BM_ProfileSmooth_Kyr(benchmark::State& state)
{
    const std::vector<double> in = Profile();
    std::vector<double> out(kSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProfileSmooth(kSamples, in.data(), out.data(), 0.1));
        // DoNotOptimize covers just the returned value; this makes the compiler treat the samples
        // written to out as used too.
        benchmark::ClobberMemory();
    }
}
KYR_BENCHMARK(BM_ProfileSmooth_Kyr);

void BM_ProfileSmooth_Lib(benchmark::State& state)
{
    // Not const because cv::Mat takes a writable pointer. The row header shares this memory
    // without copying it, so the vector must outlive the row.
    std::vector<double> in = Profile();
    const cv::Mat row(1, kSamples, CV_64F, in.data());
    const cv::Mat kernel = SmoothKernel();
    cv::Mat out;
    for (auto _ : state) {
        // The anchor (-1, -1) centres the kernel, and the border mode repeats the end samples
        // beyond both ends. After the first pass out already has the right size and type, so its
        // memory is reused.
        cv::filter2D(row, out, CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_ProfileSmooth_Lib);

void BM_ProfileDerivative_Kyr(benchmark::State& state)
{
    const std::vector<double> in = Profile();
    std::vector<double> out(kSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProfileDerivative(kSamples, in.data(), out.data(), 0.1));
        benchmark::ClobberMemory();
    }
}
KYR_BENCHMARK(BM_ProfileDerivative_Kyr);

void BM_ProfileDerivative_Lib(benchmark::State& state)
{
    std::vector<double> in = Profile();
    const cv::Mat row(1, kSamples, CV_64F, in.data());
    const cv::Mat kernel = DerivativeKernel();
    cv::Mat out;
    for (auto _ : state) {
        cv::filter2D(row, out, CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
KYR_BENCHMARK(BM_ProfileDerivative_Lib);

// 130 lines at assorted angles over an 800 x 800 area.
void PlaceLines(TMeasureArea& area)
{
    area.resize(800, 800);
    for (int i = 0; i < 130; ++i) {
        TMLineData* line = area.LineCtrl->Add();
        const double a = i * 0.37;
        line->SetStartPoint({ static_cast<int>(300 * std::cos(a)), static_cast<int>(300 * std::sin(a * 1.3)) });
        line->SetEndPoint(line->GetStartPoint()
            + QPoint(static_cast<int>(60 * std::cos(a * 2.1)) + 1, static_cast<int>(60 * std::sin(a * 2.1))));
    }
}

// Every pair's crossing, as one paint computes them.
void BM_CrossPointsOf130Lines(benchmark::State& state)
{
    TMeasureArea area;
    PlaceLines(area);
    size_t marks = 0;
    for (auto _ : state) {
        const std::vector<TMeasureCrossPoint> points = area.CrossPoints();
        marks = points.size();
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["marks"] = static_cast<double>(marks);
}
KYR_BENCHMARK(BM_CrossPointsOf130Lines)->Unit(benchmark::kMicrosecond);

// The same crossings marked, without and with their pairs' numbers.
void BM_CrossPointMarksOf130Lines(benchmark::State& state)
{
    TMeasureArea area;
    PlaceLines(area);
    area.SetShowNumber(state.range(0) != 0);
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    size_t marks = 0;
    for (auto _ : state) {
        // Built inside the loop, so starting and ending the painter is part of each timed pass.
        QPainter painter(&image);
        area.DrawCrossPoints(painter);
        marks = area.CrossPoints().size();
    }
    state.counters["marks"] = static_cast<double>(marks);
}
KYR_BENCHMARK(BM_CrossPointMarksOf130Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    // Holds OpenCV to one thread, so filter2D gains nothing from its thread pool in the
    // comparison.
    cv::setNumThreads(1);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace measure_profile_bench
