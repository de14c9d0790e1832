// The wafer map on a 300 mm wafer with 1 mm dies (304 x 304 = 92,416 dies)
// and 100,000 defects coloured by size, on an 800 x 800 map:
// - a full repaint (the wafer picture rebuilt and the defects drawn), beside
//   the same picture drawn with painter calls, one batch of defects per colour;
// - the defects over the cached picture, beside the painter's batches;
// - the grid rebuild, beside the same die list made by a plain loop: each
//   die's edges in millimetres, turned to map pixels, and whether its four
//   corners lie inside the wafer's circle (the pairing was once the list's
//   allocation alone, which left every die's work unpaired);
// - a hover look-up among the defects, beside the plain walk over the list.
// Targets: full repaint under 50 ms, hover look-up under 10 µs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>

#include <QApplication>
#include <QPainter>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/map/DefectMap.h"
#include "linkage/map/MapRaster.h"

namespace defect_map_bench
{
namespace
{
constexpr int kDefects = 100000;
constexpr int kSide = 800;

struct World {
    TDefectMap map;
    std::vector<QPoint> probes;
    World()
    {
        map.resize(kSide, kSide);
        map.BeginUpdate();
        map.SetWaferSize(300.0);
        map.SetDiePitchX(1.0);
        map.SetDiePitchY(1.0);
        map.EndUpdate();
        map.SetPaletteType(TPaletteType::pltSize);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
        std::uniform_real_distribution<double> radius(0.0, 1.0);
        std::uniform_real_distribution<double> size(0.0, 6.0);
        TDefectData& d = map.DefectData();
        d.SetCount(kDefects);
        for (int i = 0; i < kDefects; ++i) {
            const double r = 148.0 * std::sqrt(radius(random));
            const double a = angle(random);
            d.SetDefect(
                i, i + 1, r * std::cos(a), r * std::sin(a), size(random), size(random), QStringLiteral("3"), QString());
        }
        std::uniform_int_distribution<int> pixel(0, kSide - 1);
        for (int k = 0; k < 4096; ++k)
            probes.emplace_back(pixel(random), pixel(random));
        // The index is made by the first search, as on the first hover tick.
        (void)map.FindDefectAt(kSide / 2, kSide / 2);
    }
};

World* g_world = nullptr;

World& world()
{
    if (!g_world)
        g_world = new World();
    return *g_world;
}

// The library's way: one painter call per die cell and frame line, the
// defects gathered into one batch of rectangles per colour.
void PaintWithPainter(QImage& image, const TDefectMap& map, bool picture)
{
    QPainter p(&image);
    const TWaferData& w = map.WaferData();
    if (picture) {
        p.fillRect(image.rect(), Qt::black);
        p.setPen(QColor(128, 128, 128));
        p.setBrush(QColor(128, 128, 128));
        p.drawEllipse(
            QRect(QPoint(w.DrawRect.Left, w.DrawRect.Top), QPoint(w.DrawRect.Right - 1, w.DrawRect.Bottom - 1)));
        TRect r;
        for (int j = 0; j < w.CountY; ++j) {
            for (int i = 0; i < w.CountX; ++i) {
                if (!w.GetDieRect(i, j, r))
                    continue;
                p.fillRect(QRect(QPoint(r.Left, r.Top + 1), QPoint(r.Right - 2, r.Bottom - 1)), QColor(192, 192, 192));
                p.setPen(Qt::white);
                p.drawLine(r.Left, r.Top + 1, r.Right - 2, r.Top + 1);
                p.drawLine(r.Left, r.Top + 1, r.Left, r.Bottom - 1);
                p.setPen(Qt::black);
                p.drawLine(r.Right - 2, r.Top + 1, r.Right - 2, r.Bottom - 1);
                p.drawLine(r.Left, r.Bottom - 1, r.Right - 2, r.Bottom - 1);
            }
        }
    }
    std::map<TColor, std::vector<QRect>> batches;
    const TDefectData& d = map.DefectData();
    for (int i = 0; i < d.Count(); ++i) {
        int px = 0, py = 0;
        w.WaferToPixel(d.Items(i).PosX, d.Items(i).PosY, px, py);
        batches[map.DefectColorOf(i)].emplace_back(px - 2, py - 2, 4, 4);
    }
    p.setPen(Qt::NoPen);
    for (const auto& [colour, rects] : batches) {
        p.setBrush(ColorToQColor(colour));
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
}
} // namespace

static void BM_FullRepaint_Kyr(benchmark::State& state)
{
    World& w = world();
    QImage image;
    for (auto _ : state) {
        w.map.InvalidatePicture();
        w.map.RenderMap(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
KYR_BENCHMARK(BM_FullRepaint_Kyr)->Unit(benchmark::kMillisecond);

static void BM_FullRepaint_Lib(benchmark::State& state)
{
    World& w = world();
    QImage image(kSide, kSide, QImage::Format_RGB32);
    for (auto _ : state) {
        PaintWithPainter(image, w.map, true);
        benchmark::DoNotOptimize(image.constBits());
    }
}
KYR_BENCHMARK(BM_FullRepaint_Lib)->Unit(benchmark::kMillisecond);

static void BM_DefectRepaint_Kyr(benchmark::State& state)
{
    World& w = world();
    QImage image;
    w.map.RenderMap(image);
    for (auto _ : state) {
        w.map.RenderMap(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
KYR_BENCHMARK(BM_DefectRepaint_Kyr)->Unit(benchmark::kMillisecond);

static void BM_DefectRepaint_Lib(benchmark::State& state)
{
    World& w = world();
    QImage image(kSide, kSide, QImage::Format_RGB32);
    for (auto _ : state) {
        PaintWithPainter(image, w.map, false);
        benchmark::DoNotOptimize(image.constBits());
    }
}
KYR_BENCHMARK(BM_DefectRepaint_Lib)->Unit(benchmark::kMillisecond);

static void BM_GridRebuild_Kyr(benchmark::State& state)
{
    TWaferData grid;
    for (auto _ : state) {
        grid.Build(TWaferType::wtCircle, TRect { 1, 1, kSide - 1, kSide - 1 }, 300.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
        benchmark::DoNotOptimize(grid.Count());
    }
    state.counters["dies"] = grid.Count();
}
KYR_BENCHMARK(BM_GridRebuild_Kyr)->Unit(benchmark::kMillisecond);

static void BM_GridRebuild_Lib(benchmark::State& state)
{
    constexpr int kDies = 304;
    constexpr double kPitch = 1.0;
    // Millimetres to map pixels: the wafer's 300 mm over the map's side.
    const double scale = (kSide - 2) / 300.0;
    const double centre = kSide / 2.0;
    const double r = (kSide - 2) / 2 * 0.98;
    std::vector<TDieData> dies;
    const auto inside = [&](double x, double y) {
        const double dx = std::round(centre + x * scale) - centre;
        const double dy = std::round(centre - y * scale) - centre;
        return dx * dx + dy * dy < r * r;
    };
    for (auto _ : state) {
        dies.clear();
        dies.resize(kDies * kDies);
        for (int j = 0; j < kDies; ++j)
            for (int i = 0; i < kDies; ++i) {
                TDieData& d = dies[static_cast<size_t>(j * kDies + i)];
                d.X1 = (i - kDies / 2) * kPitch;
                d.Y1 = (j - kDies / 2 + 1) * kPitch;
                d.X2 = d.X1 + kPitch;
                d.Y2 = d.Y1 - kPitch;
                d.EnableFlag = inside(d.X1, d.Y1) && inside(d.X1, d.Y2) && inside(d.X2, d.Y1) && inside(d.X2, d.Y2);
            }
        benchmark::DoNotOptimize(dies.data());
    }
}
KYR_BENCHMARK(BM_GridRebuild_Lib)->Unit(benchmark::kMillisecond);

static void BM_HoverLookup_Kyr(benchmark::State& state)
{
    World& w = world();
    size_t k = 0;
    for (auto _ : state) {
        const QPoint& at = w.probes[k++ & 4095];
        benchmark::DoNotOptimize(w.map.FindDefectAt(at.x(), at.y()));
    }
}
KYR_BENCHMARK(BM_HoverLookup_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_HoverLookup_Lib(benchmark::State& state)
{
    World& w = world();
    const TDefectData& d = w.map.DefectData();
    const double tx = w.map.WaferData().ScaleX;
    const double ty = w.map.WaferData().ScaleY;
    size_t k = 0;
    for (auto _ : state) {
        const QPoint& at = w.probes[k++ & 4095];
        double x = 0, y = 0;
        w.map.PixelToWafer(at.x(), at.y(), x, y);
        int found = -1;
        for (int i = 0; i < d.Count() && found < 0; ++i) {
            const TDefect& t = d.Items(i);
            if (t.PosX - 3 * tx <= x && x <= t.PosX + 3 * tx && t.PosY - 3 * ty <= y && y <= t.PosY + 3 * ty)
                found = i;
        }
        benchmark::DoNotOptimize(found);
    }
}
KYR_BENCHMARK(BM_HoverLookup_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    const int result = RunBenchmarksWithRatios(argc, argv);
    delete g_world;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace defect_map_bench
