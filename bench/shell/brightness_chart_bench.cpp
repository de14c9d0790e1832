// The brightness chart's histogram: 65536 intensity counts made into the
// chart's 127 bars and painted, beside the library calls the same work
// stands on: the counts summed into 127 bars by std::accumulate and the same
// picture (frame, three axis numbers, 127 filled bars) painted by QPainter
// on an image of the chart's size. (The pairing was once a single sum over
// the counts, which left the painting unpaired.) Target: under 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "shell/toolwin/BrightnessChart.h"

namespace brightness_chart_bench
{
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
KYR_BENCHMARK(BM_HistogramBars_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_HistogramBars_Lib(benchmark::State& state)
{
    const std::vector<uint32_t> counts = Counts();
    QImage canvas(370, 156, QImage::Format_RGB32);
    const QRect plot(44, 8, 314, 128);
    std::vector<double> bars(127);
    for (auto _ : state) {
        for (size_t b = 0; b < bars.size(); ++b) {
            const auto from = counts.begin() + static_cast<std::ptrdiff_t>(b * 512);
            bars[b] = static_cast<double>(std::accumulate(from, from + 511, uint64_t { 0 }));
        }
        const double top = *std::max_element(bars.begin(), bars.end()) * 1.1;
        QPainter p(&canvas);
        p.fillRect(canvas.rect(), Qt::black);
        p.setPen(Qt::gray);
        p.drawRect(plot.adjusted(0, 0, -1, -1));
        p.drawText(QRect(0, plot.bottom() + 2, 370, 18), Qt::AlignLeft, QString::number(0.0, 'f', 0));
        p.drawText(QRect(0, plot.bottom() + 2, 362, 18), Qt::AlignRight, QString::number(65535.0, 'f', 0));
        p.drawText(QRect(0, plot.top(), plot.left() - 2, 18), Qt::AlignRight, QString::number(top, 'f', 0));
        for (size_t b = 0; b < bars.size(); ++b) {
            const double h = bars[b] / top * plot.height();
            p.fillRect(QRectF(plot.left() + b * 2.47, plot.bottom() - h, 1.47, h), b < 64 ? Qt::green : Qt::white);
        }
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
KYR_BENCHMARK(BM_HistogramBars_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace brightness_chart_bench
