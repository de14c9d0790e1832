// Loading three days of the field-emission gun log sampled every second
// (259,200 rows) into the monitor's curves: read, convert, thin to the
// chart's pixel width and hand each curve its points in one call. Beside it,
// reading the same file and splitting it into lines and items, the least any
// loader does. Target: within 3 times of that, and under 1 s. The argument is
// the range item of the chart (2: 60 min, 5: 24 hours). Each side loads once
// before it is timed and then a fixed number of times: the first load of a
// run (the file's pages, the heap grown to hold it, the chart's first
// curves) and the switch between one and several timed loads around the
// half second made a side's figure swing by twice.
#include <benchmark/benchmark.h>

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
constexpr int kRows = 3 * 24 * 3600;

// The same log file for every benchmark of the run, written once: a file of
// tens of megabytes written anew for each case was still being written back
// to the disk while the next case ran. Times in UTC: the rows only need their
// text, and the local-time work of 259,200 conversions would make the set-up
// longer than the measurement.
const QString& logPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        QByteArray out;
        out.reserve(kRows * 96);
        const QDateTime from(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
        TTFELogSample s;
        for (int i = 0; i < kRows; ++i) {
            s.RAccV = 5.0 + (i % 17) * 0.01;
            s.RFilA = 2.4 + (i % 5) * 0.001;
            s.RExtV = 3.2;
            s.RSupV = 300.0;
            s.REmiA = 40.0 + (i % 23) * 0.1;
            s.RVac = 25.0 + (i % 7);
            out += TTfeLog::FormatRow(from.addSecs(i), s);
            out += "\r\n";
        }
        const QString file = folder.filePath(QStringLiteral("0102TFELog.txt"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.flush())
            qFatal("cannot write the benchmark's log");
        return file;
    }();
    return path;
}

struct TfeLogWorld {
    QTemporaryDir root;
    SimClock clock;
    DialogAnswerer dialogs;
    QString path;
    TfeLogWorld()
    {
        qputenv("KYR_ROOT", root.path().toUtf8());
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        QDir(root.path()).mkpath(QStringLiteral("KYR/Data/TFE"));
        path = logPath();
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

// The paired work: the file read and split into lines and items.
size_t SplitLog(const QString& path, benchmark::State& state)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        state.SkipWithError("cannot read the log");
    const QByteArray bytes = f.readAll();
    size_t items = 0;
    for (const QByteArray& line : bytes.split('\n'))
        items += line.split(',').size();
    return items;
}
} // namespace

static void BM_TfeLogLoad_Kyr(benchmark::State& state)
{
    TfeLogWorld world;
    FormTFEMonitor->RadioGroup_GraghRange->setItemIndex(static_cast<int>(state.range(0)));
    FormTFEMonitor->LoadLogFile(world.path);
    for (auto _ : state) {
        FormTFEMonitor->LoadLogFile(world.path);
        benchmark::DoNotOptimize(FormTFEMonitor->SampleCount());
    }
}
KYR_BENCHMARK(BM_TfeLogLoad_Kyr)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

static void BM_TfeLogLoad_Lib(benchmark::State& state)
{
    TfeLogWorld world;
    benchmark::DoNotOptimize(SplitLog(world.path, state));
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitLog(world.path, state));
}
KYR_BENCHMARK(BM_TfeLogLoad_Lib)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace tfe_log_load_bench
