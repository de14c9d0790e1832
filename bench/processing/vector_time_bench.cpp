// The pass time of an 8 MiB vector scan file of one-point strokes (the worst
// case for the header walk: a header every 20 bytes), beside a plain
// sequential read of the same file. The pairing is like for like: both sides
// read the one file, already in the page cache (it was just written and is
// read again every iteration), each through a QFile opened alike, from its start,
// in 64 KiB blocks from a block allocated per pass, as the timing routine
// does; the difference is the walk over the headers.
#include <benchmark/benchmark.h>

#include <memory>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "processing/VectorScanTime.h"

namespace vector_time_bench
{
namespace
{

constexpr int kStrokeBytes = 20;
constexpr qint64 kFileLimit = 8 * 1024 * 1024;

const QString& VectorBenchFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("strokes.vec"));
        QByteArray data(static_cast<int>(kFileLimit / kStrokeBytes * kStrokeBytes), '\0');
        for (int at = 0; at < data.size(); at += kStrokeBytes) {
            auto* h = reinterpret_cast<uint8_t*>(data.data() + at);
            qToLittleEndian<uint16_t>(0x4949, h);
            qToLittleEndian<uint16_t>(1, h + 4); // one point
            qToLittleEndian<uint16_t>(static_cast<uint16_t>(1000 + (at / kStrokeBytes) % 64), h + 8); // dwell ns
            qToLittleEndian<uint16_t>((at / kStrokeBytes) % 7 == 0 ? 1 : 0, h + 10); // some blanking moves
            qToLittleEndian<int16_t>(static_cast<int16_t>(at % 4000), h + 16);
        }
        QFile out(p);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            return QString();
        return p;
    }();
    return path;
}

void BM_VectorTime_Kyr(benchmark::State& state)
{
    QFile file(VectorBenchFile());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no file");
        return;
    }
    double firstDwell = 0;
    for (auto _ : state) {
        const double ms = CalcVectorScanTime(file, 3, 1, 5, firstDwell);
        if (ms <= 0.0)
            state.SkipWithError("no time");
        benchmark::DoNotOptimize(ms);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

void BM_VectorTime_Lib(benchmark::State& state)
{
    QFile file(VectorBenchFile());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no file");
        return;
    }
    constexpr qint64 kBlockBytes = 64 * 1024;
    for (auto _ : state) {
        file.seek(0);
        auto block = std::make_unique_for_overwrite<char[]>(kBlockBytes);
        qint64 total = 0;
        for (qint64 got = 0; (got = file.read(block.get(), kBlockBytes)) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(block.get());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

} // namespace

KYR_BENCHMARK(BM_VectorTime_Kyr)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_VectorTime_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace vector_time_bench
