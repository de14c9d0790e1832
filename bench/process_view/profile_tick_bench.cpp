// One tick of the processing view's profile monitor on a 4095-pixel-wide
// image: the scan control's column sums read, normalised by the row count
// and put on the chart's curve, beside the library calls the same work
// stands on: cv::reduce over the same rows and the points handed to the
// series. Target: under 5 ms a tick.
#include <benchmark/benchmark.h>

#include <array>

#include <QImage>
#include <QList>
#include <QPointF>
#include <QValueAxis>
#include <QXYSeries>

#include <opencv2/core.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/axscan/AxScanForm.h"
#include "process_view/monitor/ProfileChart.h"
#include "process_view/endpoint/MonitorChart.h"

namespace profile_tick_bench
{
namespace
{

constexpr int kWidth = 4095;
constexpr int kHeight = 256;

cv::Mat Scene()
{
    cv::Mat m(kHeight, kWidth, CV_8U);
    cv::RNG(7).fill(m, cv::RNG::UNIFORM, 20, 230);
    return m;
}

} // namespace

static void BM_ProfileTick_Kyr(benchmark::State& state)
{
    const cv::Mat scene = Scene();
    TAxScanForm scan;
    scan.SetImage(
        QImage(scene.data, scene.cols, scene.rows, static_cast<int>(scene.step), QImage::Format_Grayscale8).copy());
    QWidget host;
    const monitorchart::Chart chart = monitorchart::Make(&host, "ChartProjection", QRect(0, 0, 208, 165));
    QXYSeries* series = monitorchart::AddSeries(chart, "RealProjction", QStringLiteral("RealProjction"), Qt::yellow, 1);
    std::array<int32_t, profilechart::kMaxPoints + 1> values {};
    for (auto _ : state) {
        const int n = scan.GetProjectionProfile(0, values.data());
        benchmark::DoNotOptimize(profilechart::Show(series, chart.bottom, chart.left, values.data(), n));
    }
}
KYR_BENCHMARK(BM_ProfileTick_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ProfileTick_Lib(benchmark::State& state)
{
    const cv::Mat scene = Scene();
    QWidget host;
    const monitorchart::Chart chart = monitorchart::Make(&host, "ChartProjection", QRect(0, 0, 208, 165));
    QXYSeries* series = monitorchart::AddSeries(chart, "RealProjction", QStringLiteral("RealProjction"), Qt::yellow, 1);
    cv::Mat sums;
    for (auto _ : state) {
        cv::reduce(scene, sums, 0, cv::REDUCE_SUM, CV_32S);
        QList<QPointF> points;
        points.reserve(kWidth);
        for (int i = 0; i < kWidth; ++i)
            points.append(QPointF(i, sums.at<int32_t>(0, i) / double(kHeight)));
        series->replace(points);
        chart.bottom->setRange(0.0, kWidth);
        benchmark::DoNotOptimize(series);
    }
}
KYR_BENCHMARK(BM_ProfileTick_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);

} // namespace profile_tick_bench
