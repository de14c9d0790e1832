// The processing-area editor: a full redraw of 999 areas of every kind and
// status over an 800 x 800 control (target under 16 ms, one frame), and one
// step of a drag, the mouse move with its redraw (target under 2 ms); beside
// them the same drawing by plain painter calls. A redraw draws each area's
// outline in the pen of its status and kind and its eight handles, so its
// pairing draws as many outlines, each in its own pen, and as many handles.
// (The pairing once drew the outlines alone, in one pen: it left out the
// handles, eight of every nine shapes drawn.) A drag step draws the areas
// that rest from a layer drawn when the drag began and only the moving ones
// again, so its pairing does the same with plain calls: the resting
// rectangles' layer drawn once, then at each step that layer put on the
// cleared canvas and the moving rectangles drawn over it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "processing/KYRProcArea.h"

namespace proc_area_bench
{
namespace
{
// 999 small areas in a grid, kinds and statuses mixed, every tenth selected.
void Fill(TKYRProcArea& editor)
{
    editor.resize(800, 800);
    editor.SetImageScale(0.1);
    for (int i = 0; i < kMaxDrawnAreas; ++i) {
        editor.KYRProc()->Add();
        TProcParam p;
        p.Left = -38.0 + (i % 37) * 2.05;
        p.Top = 38.0 - (i / 37) * 2.8;
        p.Width = 1.5;
        p.Height = 2.0;
        p.Kind = static_cast<uint8_t>(i % 4);
        p.Enable = i % 7 != 0;
        editor.SetProcParam(i, p);
        TKYRProcData* d = editor.KYRProc()->GetItem(i);
        if (i % 11 == 0)
            d->SetStatus(procstatus::Finished);
        d->SetSelect(i % 10 == 0);
    }
}
} // namespace

static void BM_Redraw999_Kyr(benchmark::State& state)
{
    TKYRProcArea editor;
    Fill(editor);
    QImage canvas(800, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        editor.Paint(p);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
KYR_BENCHMARK(BM_Redraw999_Kyr)->Unit(benchmark::kMillisecond);

static void BM_Redraw999_Lib(benchmark::State& state)
{
    const QColor kinds[4] = { QColor(0, 0, 128), QColor(255, 0, 255), QColor(128, 0, 128), QColor(0, 255, 0) };
    QImage canvas(800, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        for (int i = 0; i < kMaxDrawnAreas; ++i) {
            const QColor colour
                = i % 7 == 0 ? QColor(255, 255, 255) : (i % 11 == 0 ? QColor(128, 0, 0) : kinds[i % 4]);
            const int l = 22 + (i % 37) * 20;
            const int t = 20 + (i / 37) * 28;
            const int r = l + 15;
            const int b = t + 20;
            p.setPen(QPen(colour, 3));
            const QPoint corners[5] = { QPoint(l, t), QPoint(l, b), QPoint(r, b), QPoint(r, t), QPoint(l, t) };
            p.drawPolyline(corners, 5);
            const QColor handle = i % 10 == 0 ? QColor(255, 255, 0) : colour;
            for (const int x : { l, (l + r) / 2, r })
                for (const int y : { t, (t + b) / 2, b })
                    if (x != (l + r) / 2 || y != (t + b) / 2)
                        p.fillRect(x - 1, y - 1, 3, 3, handle);
        }
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
KYR_BENCHMARK(BM_Redraw999_Lib)->Unit(benchmark::kMillisecond);

static void BM_DragStep_Kyr(benchmark::State& state)
{
    TKYRProcArea editor;
    Fill(editor);
    QImage canvas(800, 800, QImage::Format_ARGB32_Premultiplied);
    const TKYRProcData* first = editor.KYRProc()->GetItem(370);
    const int x = (first->Left + first->Right) / 2;
    const int y = (first->Top + first->Bottom) / 2;
    editor.MouseDown(Qt::LeftButton, {}, x, y);
    int step = 0;
    for (auto _ : state) {
        step = 1 - step;
        editor.MouseMove({}, x + step, y + step);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        editor.Paint(p);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    editor.MouseUp(Qt::LeftButton, {}, x, y);
}
KYR_BENCHMARK(BM_DragStep_Kyr)->Unit(benchmark::kMillisecond);

static void BM_DragStep_Lib(benchmark::State& state)
{
    QImage canvas(800, 800, QImage::Format_ARGB32_Premultiplied);
    QImage resting(800, 800, QImage::Format_ARGB32_Premultiplied);
    resting.fill(Qt::transparent);
    {
        QPainter layer(&resting);
        layer.setPen(QPen(QColor(0, 0, 128), 3));
        for (int i = 0; i < kMaxDrawnAreas; ++i)
            if (i % 10 != 0)
                layer.drawRect(22 + (i % 37) * 20, 20 + (i / 37) * 28, 15, 20);
    }
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.drawImage(0, 0, resting);
        p.setPen(QPen(QColor(255, 0, 0), 3));
        for (int i = 0; i < kMaxDrawnAreas; i += 10)
            p.drawRect(22 + (i % 37) * 20, 20 + (i / 37) * 28, 15, 20);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
KYR_BENCHMARK(BM_DragStep_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace proc_area_bench
