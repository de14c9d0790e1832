// The die side files of a 300 mm wafer with 92,416 dies (".ddi" and ".dsi",
// one line per die) written and read back, beside the same lines written
// with QFile and read back line by line with QFile alone. Our side also
// writes through a temporary file renamed into place and parses every value.
#include <benchmark/benchmark.h>

#include <tuple>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/waferinfo/DieSelectFiles.h"

namespace die_side_files_bench
{
namespace
{

// Times a write and read-back of two die flag files in two ways over identical flag lists. Each
// case builds its flags and a temporary folder before the timed loop, and every iteration then
// rewrites the same two paths. One case goes through dieselect's Write and Read, the other through
// QFile with text from dieselect's Format. Both check how many entries came back, not their
// values.
constexpr int kDies = 92416;

// Gives 0 to each die whose index divides by the modulus and 1 to the rest: with 7, dies 0, 7 and
// 14 get 0. The modulus must not be zero.
std::vector<char> DieSideFlags(int modulus)
{
    std::vector<char> flags(kDies);
    for (int i = 0; i < kDies; ++i)
        flags[static_cast<size_t>(i)] = i % modulus != 0 ? 1 : 0;
    return flags;
}

void BM_DieSideFiles_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::vector<char> disp = DieSideFlags(7);
    const std::vector<char> ref = DieSideFlags(3);
    const QString ddi = dir.filePath(QStringLiteral("Prod.ddi"));
    const QString dsi = dir.filePath(QStringLiteral("Prod.dsi"));
    for (auto _ : state) {
        QString why;
        if (!dieselect::Write(ddi, dieselect::kDispTag, disp, why) || !dieselect::Write(dsi, dieselect::kRefTag, ref, why))
            state.SkipWithError("not written");
        const dieselect::ReadOutcome a = dieselect::Read(ddi, dieselect::kDispTag);
        const dieselect::ReadOutcome b = dieselect::Read(dsi, dieselect::kRefTag);
        if (a.values.size() != disp.size() || b.values.size() != ref.size())
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(a.values.data());
        benchmark::DoNotOptimize(b.values.data());
    }
}

void BM_DieSideFiles_Lib(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::vector<char> disp = DieSideFlags(7);
    const std::vector<char> ref = DieSideFlags(3);
    const QString ddi = dir.filePath(QStringLiteral("Prod.ddi"));
    const QString dsi = dir.filePath(QStringLiteral("Prod.dsi"));
    for (auto _ : state) {
        // The flag lists go in by pointer, so building the tuples copies no vector inside the
        // timed loop.
        for (const auto& [path, tag, flags] :
            { std::tuple { ddi, dieselect::kDispTag, &disp }, std::tuple { dsi, dieselect::kRefTag, &ref } }) {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                state.SkipWithError("not written");
            out.write(dieselect::Format(tag, *flags));
            // Closing flushes QFile's buffer; the second QFile could otherwise find the file
            // short.
            out.close();
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                state.SkipWithError("not read");
            int lines = 0;
            char line[256];
            // readLine gives 0 or -1 at the end, and a line over 255 bytes would count more than
            // once.
            while (in.readLine(line, sizeof line) > 0)
                ++lines;
            if (lines != kDies)
                state.SkipWithError("not read");
            benchmark::DoNotOptimize(lines);
        }
    }
}

} // namespace

KYR_BENCHMARK(BM_DieSideFiles_Kyr)->Unit(benchmark::kMillisecond);
KYR_BENCHMARK(BM_DieSideFiles_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace die_side_files_bench
