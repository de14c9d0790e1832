// The brightness chart's histogram: 65536 intensity counts made into the
// chart's 127 bars and painted, beside one plain sum over the same counts
// (the least any reading of the histogram costs). Target: under 10 ms.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include <QApplication>
#include <QImage>

#include "bench/RatioReporter.h"
#include "shell/toolwin/BrightnessChart.h"

namespace
{
std::vector<uint32_t> Counts()
{
    std::vector<uint32_t> c(65536);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<uint32_t>((i * 2654435761u) >> 20);
    return c;
}
} // namespace

static void BM_HistogramBars_Kyr(benchmark::State& state)
{
    const std::vector<uint32_t> counts = Counts();
    TBrightnessChartView chart;
    chart.resize(370, 156);
    QImage canvas(chart.size(), QImage::Format_RGB32);
    TBrightBars bars;
    for (auto _ : state) {
        MakeBrightBars(counts.data(), bars);
        chart.Bars = bars.bars;
        chart.LeftMax = bars.max * 1.1;
        chart.ColorBars(0, 65535, 0xFFFFFF);
        chart.ColorBars(0, 32767, 0x00FF00);
        chart.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_HistogramBars_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_HistogramBars_Lib(benchmark::State& state)
{
    const std::vector<uint32_t> counts = Counts();
    for (auto _ : state) {
        const uint64_t total = std::accumulate(counts.begin(), counts.end(), uint64_t { 0 });
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_HistogramBars_Lib)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
