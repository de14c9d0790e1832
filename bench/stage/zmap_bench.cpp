// The Z map's spline height over an 81 x 81 grid of stage positions with 999
// registered points, beside the same inverse-distance blend written directly
// over plain arrays. Target: the map's grid under 100 ms on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <QApplication>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "stage/MapTable.h"
#include "stage/StageZMapDlg.h"

namespace zmap_bench
{
namespace
{

constexpr int kPoints = TFormZmap::kMaxPoints;
constexpr int kGrid = 81;

TFormZmap* g_map = nullptr;

// The map is made once, after the application, and freed before it.
TFormZmap& SplineMap()
{
    if (!g_map) {
        g_map = new TFormZmap();
        TFormZmap* m = g_map;
        m->Loaded = true;
        m->Table->setRowCount(kPoints + 1);
        for (int i = 0; i < kPoints; ++i) {
            const double x = 300.0 * ((i * 37) % kPoints) / kPoints;
            const double y = 300.0 * ((i * 101) % kPoints) / kPoints;
            m->Table->setCells(1, i + 1, MapCellText(x));
            m->Table->setCells(2, i + 1, MapCellText(y));
            m->Table->setCells(3, i + 1, MapCellText(2.0 + 0.001 * x + 0.3 * std::sin(y / 40.0)));
        }
        (void)m->Recalculate();
        m->SetSurfaceType(1);
    }
    return *g_map;
}

// The blend as a direct loop: plane plus weighted residuals, no map around it.
double DirectSpline(const TFormZmap& m, double x, double y)
{
    const auto& c = m.Coef;
    double sum = 0, weights = 0;
    for (int i = 0; i < m.PointCount; ++i) {
        const double dx = std::max(std::fabs(x - m.X[i]), 1e-20);
        const double dy = std::max(std::fabs(y - m.Y[i]), 1e-20);
        const double w = 1.0 / (dx * dx + dy * dy);
        weights += w;
        sum += w * (m.Z[i] - (c[0] * m.X[i] + c[1] * m.Y[i] + c[2]));
    }
    return c[0] * x + c[1] * y + c[2] + (weights >= 1e-8 ? sum / weights : 0.0);
}

} // namespace

template <class Height> double GridSeconds(Height height)
{
    const auto start = std::chrono::steady_clock::now();
    double total = 0;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            total += height(100.0 + 1.25 * i, 100.0 + 1.25 * j);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void BM_ZMapSplineGrid(benchmark::State& state)
{
    TFormZmap& map = SplineMap();
    double mapSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        mapSeconds += GridSeconds([&](double x, double y) { return map.ZAt(x, y, 0.0); });
        state.PauseTiming();
        directSeconds += GridSeconds([&](double x, double y) { return DirectSpline(map, x, y); });
        state.ResumeTiming();
    }
    // How many times the direct loop's time the map takes.
    state.counters["ratio_to_direct"] = directSeconds > 0 ? mapSeconds / directSeconds : 0.0;
}
KYR_BENCHMARK(BM_ZMapSplineGrid)->Unit(benchmark::kMillisecond);

static void BM_DirectSplineGrid(benchmark::State& state)
{
    TFormZmap& map = SplineMap();
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j)
                total += DirectSpline(map, 100.0 + 1.25 * i, 100.0 + 1.25 * j);
        benchmark::DoNotOptimize(total);
    }
}
KYR_BENCHMARK(BM_DirectSplineGrid)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    const int result = RunPlainBenchmarks(argc, argv);
    delete g_map;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace zmap_bench
