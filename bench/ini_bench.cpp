// Settings files: every read sees the file as it stands on disk, so reading a
// whole optics section key by key re-reads the file once per key.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/base/IniFile.h"

namespace {

// Value i is i * 0.125, so Value7 starts as 0.875. Returns an empty path when the file cannot be
// opened. The QFile closes on return, which puts the text on disk before the caller reads it.
QString writeSample(const QTemporaryDir& dir, int keys)
{
    const QString path = dir.filePath("Optics.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("; optics set\r\n[HEADER]\r\nVersion=3\r\n[OPTICS]\r\n");
    for (int i = 0; i < keys; ++i)
        f.write(QStringLiteral("Value%1=%2\r\n").arg(i).arg(i * 0.125).toUtf8());
    return path;
}

}  // namespace

static void BM_IniReadSectionKeyByKey(benchmark::State& state)
{
    QTemporaryDir dir;
    const int keys = static_cast<int>(state.range(0));
    IniFile ini(writeSample(dir, keys));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < keys; ++i)
            sum += ini.ReadFloat("OPTICS", QStringLiteral("Value%1").arg(i), 0.0);
        benchmark::DoNotOptimize(sum);
    }
    // Counts one item per key read, so the rate at 50 keys compares directly with the rate at 400
    // and shows what a longer file adds to each read.
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_IniReadSectionKeyByKey)->Arg(50)->Arg(400);

static void BM_IniWriteKeyInPlace(benchmark::State& state)
{
    QTemporaryDir dir;
    IniFile ini(writeSample(dir, static_cast<int>(state.range(0))));
    int n = 0;
    // Value7 exists at both sizes, and ++n makes each pass write a number different from the last.
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.WriteInteger("OPTICS", "Value7", ++n));
}
BENCHMARK(BM_IniWriteKeyInPlace)->Arg(50)->Arg(400);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
