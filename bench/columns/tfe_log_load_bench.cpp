// The gun log shown in the monitor with the "24 Hour" range: a log of
// 10,000, 100,000 and 1,000,000 rows sampled every second (a gun's log after
// hours, days and weeks), read from its end as far as the day shown,
// converted, thinned to the chart's pixel width and handed to the curves.
// Its pair: the plainest reading of the same bytes, the end of the file as
// far back as the day's rows reach (at least the megabyte the window reads
// first) split into lines and items. What either reads must not grow with
// the log. Each side loads once before it is timed and then a fixed number
// of times: the first load of a run (the file's pages, the heap grown to
// hold it, the chart's first curves) made a side's figure swing by twice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/tfe/TFEMonitorForm.h"
#include "columns/tfe/TfeLog.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"

namespace tfe_log_load_bench
{
namespace
{
constexpr int kDayRows = 24 * 3600;
constexpr int kRangeDay = 5;

// One log file of `rows` rows for every benchmark of the run, written once:
// a file of tens of megabytes written anew for each case was still being
// written back to the disk while the next case ran. Times in UTC: the rows
// only need their text.
const QString& logPath(int rows)
{
    static QTemporaryDir folder;
    static std::map<int, QString> paths;
    QString& path = paths[rows];
    if (!path.isEmpty())
        return path;
    const QString file = folder.filePath(QStringLiteral("%1TFELog.txt").arg(rows));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark's log");
    const QDateTime from(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    TTFELogSample s;
    QByteArray out;
    for (int i = 0; i < rows; ++i) {
        s.RAccV = 5.0 + (i % 17) * 0.01;
        s.RFilA = 2.4 + (i % 5) * 0.001;
        s.RExtV = 3.2;
        s.RSupV = 300.0;
        s.REmiA = 40.0 + (i % 23) * 0.1;
        s.RVac = 25.0 + (i % 7);
        out += TTfeLog::FormatRow(from.addSecs(i), s);
        out += "\r\n";
        if (out.size() > (1 << 22) || i + 1 == rows) {
            if (f.write(out) != out.size())
                qFatal("cannot write the benchmark's log");
            out.clear();
        }
    }
    if (!f.flush())
        qFatal("cannot write the benchmark's log");
    path = file;
    return path;
}

int logRows(const benchmark::State& state)
{
    return kyrbench::SmokeRun() ? 2000 : static_cast<int>(state.range(0));
}

struct TfeLogWorld {
    QTemporaryDir root;
    SimClock clock;
    DialogAnswerer dialogs;
    QString path;
    explicit TfeLogWorld(int rows)
    {
        qputenv("KYR_ROOT", root.path().toUtf8());
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        QDir(root.path()).mkpath(QStringLiteral("KYR/Data/TFE"));
        path = logPath(rows);
        CreateForm(FormTFEMonitor);
    }
    ~TfeLogWorld()
    {
        FreeForms();
        InstallDialogService(nullptr);
        InstallClock(nullptr);
    }
};
// Loads timed per case: several, so that no one load stands for the case.
constexpr int kLoads = 5;

// The paired work: the end of the file, as far back as a day of rows
// reaches and at least a megabyte, read and split into lines and items.
size_t SplitLogEnd(const QString& path, benchmark::State& state)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        state.SkipWithError("cannot read the log");
    constexpr qint64 kRowBytes = 90;
    const qint64 want = std::max<qint64>(qint64(1) << 20, qint64(kDayRows) * kRowBytes);
    const qint64 from = std::max<qint64>(0, f.size() - want);
    f.seek(from);
    const QByteArray bytes = f.readAll();
    size_t items = 0;
    for (const QByteArray& line : bytes.split('\n'))
        items += line.split(',').size();
    return items;
}

void rowSizes(benchmark::internal::Benchmark* b) { b->Arg(10000)->Arg(100000)->Arg(1000000); }
} // namespace

static void BM_TfeLogLoad_Kyr(benchmark::State& state)
{
    TfeLogWorld world(logRows(state));
    FormTFEMonitor->RadioGroup_GraghRange->setItemIndex(kRangeDay);
    FormTFEMonitor->LoadLogFile(world.path);
    for (auto _ : state) {
        FormTFEMonitor->LoadLogFile(world.path);
        benchmark::DoNotOptimize(FormTFEMonitor->SampleCount());
    }
    state.counters["rows_read"] = static_cast<double>(FormTFEMonitor->SampleCount());
}
KYR_BENCHMARK(BM_TfeLogLoad_Kyr)->Apply(rowSizes)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

static void BM_TfeLogLoad_Lib(benchmark::State& state)
{
    TfeLogWorld world(logRows(state));
    benchmark::DoNotOptimize(SplitLogEnd(world.path, state));
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitLogEnd(world.path, state));
}
KYR_BENCHMARK(BM_TfeLogLoad_Lib)->Apply(rowSizes)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace tfe_log_load_bench
