// The A-type gun monitor's "Store Load" view of ten days of the gun log
// sampled every 10 s (86,400 rows in three archives and the present log):
// read, convert and hand each curve its points. Target: under 300 ms.
// Beside it, the least any loader does: reading the same files whole and
// handing six chart series the same number of points in one call each.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QPointF>

#include "bench/StartupWorld.h"
#include "bench/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/asem/ZTFEMonitorForm.h"
#include "columns/tfe/TfeLog.h"
#include "platform/base/Clock.h"

namespace asem_tfe_chart_bench
{
namespace
{
constexpr int kDays = 10;
constexpr int kRowsPerDay = 24 * 360;

QByteArray daysOfLog(const QDateTime& from, int days)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(days) * kRowsPerDay * 96);
    TTFELogSample s;
    for (int i = 0; i < days * kRowsPerDay; ++i) {
        s.RAccV = 5.0 + (i % 17) * 0.01;
        s.RFilA = 2.3 + (i % 5) * 0.001;
        s.RExtV = 3.2;
        s.REmiA = 40.0 + (i % 23) * 0.1;
        s.RVac = 20.0 + (i % 7);
        out += TTfeLog::FormatRow(from.addSecs(10LL * i), s);
        out += "\r\n";
    }
    return out;
}

struct ChartWorld : StartupWorld {
    QStringList files;
    ChartWorld()
    {
        CreateForm(FormZTFEMonitor);
        const QDateTime start = Now().addDays(-kDays);
        const QString archives = FormZTFEMonitor->Log().ArchiveFolderPath();
        QDir().mkpath(archives);
        // Three archives of three days each, then the present day.
        for (int a = 0; a < 3; ++a) {
            const QDateTime from = start.addDays(3LL * a);
            files << QDir(archives).filePath(from.toString(QStringLiteral("MMdd")) + QStringLiteral("TFELog.txt"));
            write(files.last(), daysOfLog(from, 3));
        }
        files << FormZTFEMonitor->Log().LogPath();
        write(files.last(), daysOfLog(start.addDays(9), 1));
        FormZTFEMonitor->SpanDays = kDays + 1;
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the benchmark's log");
    }
};
} // namespace

static void BM_ZTfeChart_Kyr(benchmark::State& state)
{
    ChartWorld world;
    for (auto _ : state) {
        FormZTFEMonitor->LoadStoredSpan();
        benchmark::DoNotOptimize(FormZTFEMonitor->SampleCount());
    }
    if (FormZTFEMonitor->SampleCount() < static_cast<size_t>(kDays * kRowsPerDay))
        state.SkipWithError("not every row reached the chart");
}
KYR_BENCHMARK(BM_ZTfeChart_Kyr)->Unit(benchmark::kMillisecond);

static void BM_ZTfeChart_Lib(benchmark::State& state)
{
    ChartWorld world;
    QList<QPointF> points;
    for (int i = 0; i < kDays * kRowsPerDay; ++i)
        points.append(QPointF(i * 10.0, (i % 97) * 0.5));
    QLineSeries series[6];
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString& path : world.files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                state.SkipWithError("cannot read the log");
            bytes += f.readAll().size();
        }
        for (QLineSeries& s : series)
            s.replace(points);
        benchmark::DoNotOptimize(bytes);
    }
}
KYR_BENCHMARK(BM_ZTfeChart_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace asem_tfe_chart_bench
