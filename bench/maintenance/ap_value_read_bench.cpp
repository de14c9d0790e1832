// One aperture value read as a processing run's monitor reads it, ten times a
// second: from a table that exists, and from one that is missing (no table
// made for that voltage yet). Beside each, what it stands on: the look-up in
// a table already open, and one look at the file's place. The reads as they
// went before, a table object made, found, opened and asked at every read,
// are measured too (_Reopened).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "maintenance/mainte/ApTableReader.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace ap_value_read_bench
{
namespace
{
const QString kTable = QStringLiteral("ApCtrl10kV");
const QString kMissing = QStringLiteral("ApCtrl_2kV");
const QString kField = QStringLiteral("ProbeCurrent");

// A database folder of some sixty tables with a filled aperture table,
// unchanged for a minute as a machine's folder is.
struct ApWorld {
    QTemporaryDir dir;
    ApWorld()
    {
        SetKyrDataBaseFolder(dir.path());
        Table t(QLatin1String(kKyrDataBaseAlias), kTable);
        t.FieldDefs().Add(QStringLiteral("AP-No"), TFieldType::ftInteger, 0, true);
        t.FieldDefs().Add(kField, TFieldType::ftFloat);
        t.IndexDefs().Add(QString(), QStringLiteral("AP-No"), ixPrimary | ixUnique);
        t.CreateTable();
        t.Open();
        for (int ap = 0; ap < 15; ++ap)
            t.AppendRecord({ ap, 10.0 + ap });
        t.Close();
        for (int i = 0; i < 60; ++i) {
            QFile f(QDir(dir.path()).filePath(QStringLiteral("Other%1.db").arg(i)));
            if (!f.open(QIODevice::WriteOnly))
                break;
        }
        timespec times[2] {};
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 60;
        times[1] = times[0];
        (void)utimensat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), times, 0);
    }
    ~ApWorld() { SetKyrDataBaseFolder(QString()); }
};

double readAsBefore(const QString& name)
{
    Table t(QLatin1String(kKyrDataBaseAlias), name);
    if (!t.Exists())
        return 1.0;
    t.Open();
    const QVariant v = t.Lookup(QStringLiteral("AP-No"), { 7 }, kField);
    return VarIsNull(v) || !v.isValid() ? 1.0 : v.toDouble();
}

void readKept(benchmark::State& state, const QString& name)
{
    ApWorld world;
    ApTableReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Read(name, 7, kField).value_or(1.0));
}

void readOpened(benchmark::State& state, const QString& name)
{
    ApWorld world;
    for (auto _ : state)
        benchmark::DoNotOptimize(readAsBefore(name));
}
} // namespace

static void BM_ApValueRead_Kyr(benchmark::State& state) { readKept(state, kTable); }
KYR_BENCHMARK(BM_ApValueRead_Kyr)->Unit(benchmark::kMicrosecond);
static void BM_ApValueRead_Lib(benchmark::State& state)
{
    ApWorld world;
    Table t(QLatin1String(kKyrDataBaseAlias), kTable);
    t.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.Lookup(QStringLiteral("AP-No"), { 7 }, kField));
}
KYR_BENCHMARK(BM_ApValueRead_Lib)->Unit(benchmark::kMicrosecond);
static void BM_ApValueRead_Reopened(benchmark::State& state) { readOpened(state, kTable); }
KYR_BENCHMARK(BM_ApValueRead_Reopened)->Unit(benchmark::kMicrosecond);

static void BM_ApValueMissing_Kyr(benchmark::State& state) { readKept(state, kMissing); }
KYR_BENCHMARK(BM_ApValueMissing_Kyr)->Unit(benchmark::kMicrosecond);
static void BM_ApValueMissing_Lib(benchmark::State& state)
{
    ApWorld world;
    const QString path = QDir(KyrDataBaseFolder()).filePath(kMissing + QStringLiteral(".db"));
    for (auto _ : state)
        benchmark::DoNotOptimize(QFileInfo::exists(path));
}
KYR_BENCHMARK(BM_ApValueMissing_Lib)->Unit(benchmark::kMicrosecond);
static void BM_ApValueMissing_Reopened(benchmark::State& state) { readOpened(state, kMissing); }
KYR_BENCHMARK(BM_ApValueMissing_Reopened)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace ap_value_read_bench
