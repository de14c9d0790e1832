// Settings files: reading a whole optics section key by key, beside QSettings
// reading the same keys of the same file. Ours reuses its parse on the word
// of the change notices (a program write anywhere moves the shared counter, a
// change by hand the watcher's), with no system call per read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/base/IniFile.h"

namespace ini_bench
{
namespace
{

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeSample(int keys)
{
    const QString path = folder().filePath(QStringLiteral("Optics%1.ini").arg(keys));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("; optics set\r\n[HEADER]\r\nVersion=3\r\n[OPTICS]\r\n");
    for (int i = 0; i < keys; ++i)
        f.write(QStringLiteral("Value%1=%2\r\n").arg(i).arg(i * 0.125).toUtf8());
    return path;
}

// The samples, written once: a settings file is read far more often than it
// changes, and one that changed within the last second is read afresh.
const QString& sample(int keys)
{
    static std::map<int, QString> paths;
    auto it = paths.find(keys);
    if (it == paths.end()) {
        it = paths.emplace(keys, writeSample(keys)).first;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    return it->second;
}

} // namespace

static void BM_IniReadSectionKeyByKey_Kyr(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    IniFile ini(sample(keys));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < keys; ++i)
            sum += ini.ReadFloat("OPTICS", QStringLiteral("Value%1").arg(i), 0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
KYR_BENCHMARK(BM_IniReadSectionKeyByKey_Kyr)->Arg(50)->Arg(400);

static void BM_IniReadSectionKeyByKey_Lib(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    QSettings settings(sample(keys), QSettings::IniFormat);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < keys; ++i)
            sum += settings.value(QStringLiteral("OPTICS/Value%1").arg(i), 0.0).toDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
KYR_BENCHMARK(BM_IniReadSectionKeyByKey_Lib)->Arg(50)->Arg(400);

// The same reads right after the program wrote the file (the write itself is
// not timed), beside QSettings reading after its own write and sync.
static void BM_IniReadRightAfterWrite_Kyr(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const QString path = folder().filePath(QStringLiteral("Written%1.ini").arg(keys));
    QFile::remove(path);
    QFile::copy(sample(keys), path);
    IniFile ini(path);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!ini.WriteInteger("HEADER", "Version", ++n))
            state.SkipWithError("write failed");
        state.ResumeTiming();
        double sum = 0;
        for (int i = 0; i < keys; ++i)
            sum += ini.ReadFloat("OPTICS", QStringLiteral("Value%1").arg(i), 0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
KYR_BENCHMARK(BM_IniReadRightAfterWrite_Kyr)->Arg(400);

static void BM_IniReadRightAfterWrite_Lib(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const QString path = folder().filePath(QStringLiteral("WrittenQt%1.ini").arg(keys));
    QFile::remove(path);
    QFile::copy(sample(keys), path);
    QSettings settings(path, QSettings::IniFormat);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        settings.setValue(QStringLiteral("HEADER/Version"), ++n);
        settings.sync();
        state.ResumeTiming();
        double sum = 0;
        for (int i = 0; i < keys; ++i)
            sum += settings.value(QStringLiteral("OPTICS/Value%1").arg(i), 0.0).toDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
KYR_BENCHMARK(BM_IniReadRightAfterWrite_Lib)->Arg(400);

static void BM_IniWriteKeyInPlace(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Write.ini");
    QFile::copy(sample(static_cast<int>(state.range(0))), path);
    IniFile ini(path);
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.WriteInteger("OPTICS", "Value7", ++n));
}
KYR_BENCHMARK(BM_IniWriteKeyInPlace)->Arg(50)->Arg(400);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace ini_bench
