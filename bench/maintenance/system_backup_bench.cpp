// The system backup's copy of this PC's files: a tree of 200 files of 1 MB
// copied by one rules section (every file of the root), beside
// std::filesystem::copy of the same files. Target: within 1.3 times.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "maintenance/utility/SystemBkup.h"

namespace system_backup_bench
{
namespace
{
constexpr int kFiles = 200;
constexpr int kBytes = 1024 * 1024;

struct BackupWorld {
    QTemporaryDir dir;
    QString source;
    BackupWorld()
    {
        source = QDir(dir.path()).filePath(QStringLiteral("Data"));
        QDir().mkpath(source);
        QByteArray bytes(kBytes, '\0');
        for (int i = 0; i < kBytes; ++i)
            bytes[i] = static_cast<char>(i * 31 + i / 4096);
        for (int f = 0; f < kFiles; ++f) {
            QFile out(QDir(source).filePath(QStringLiteral("file%1.dat").arg(f, 3, 10, QLatin1Char('0'))));
            (void)out.open(QIODevice::WriteOnly);
            out.write(bytes);
        }
    }
};

BackupWorld& world()
{
    // An object, not a leaked pointer: its temporary folder (hundreds of MB)
    // must go when the program ends.
    static BackupWorld w;
    return w;
}
} // namespace

static void BM_SystemBackupCopy_Kyr(benchmark::State& state)
{
    BackupWorld& w = world();
    TSystemBkup engine;
    engine.SetLocalRoot(w.source);
    const QString dest = QDir(w.dir.path()).filePath(QStringLiteral("kyr"));
    for (auto _ : state) {
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        const int64_t kib = engine.ProcessSection(1, 0, { QStringLiteral("*=$10000000") }, dest);
        benchmark::DoNotOptimize(kib);
    }
}
KYR_BENCHMARK(BM_SystemBackupCopy_Kyr)->Unit(benchmark::kMillisecond);

static void BM_SystemBackupCopy_Lib(benchmark::State& state)
{
    BackupWorld& w = world();
    const std::filesystem::path from = w.source.toStdString();
    const std::filesystem::path to = QDir(w.dir.path()).filePath(QStringLiteral("lib")).toStdString();
    for (auto _ : state) {
        std::filesystem::remove_all(to);
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from))
            std::filesystem::copy(entry.path(), to / entry.path().filename(),
                std::filesystem::copy_options::overwrite_existing);
    }
}
KYR_BENCHMARK(BM_SystemBackupCopy_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);

} // namespace system_backup_bench
