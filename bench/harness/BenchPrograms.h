#pragma once
// All benchmark files link into one program, kyr_bench, so that their common
// Qt, OpenCV and project headers are parsed once per batch instead of once per
// file. Each file still reads as a program of its own: it registers its
// benchmarks with KYR_BENCHMARK and its main with KYR_BENCH_PROGRAM, and the
// program started as bench/bench_<file> (a link to kyr_bench) registers and
// runs only that file's benchmarks, under that file's main.
//
//   KYR_BENCHMARK(BM_Case_Kyr)->Unit(benchmark::kMillisecond);
//   int BenchMain(int argc, char** argv) { return RunBenchmarksWithRatios(argc, argv); }
//   KYR_BENCH_PROGRAM(BenchMain)

#include <benchmark/benchmark.h>

namespace kyrbench
{
using ProgramMain = int (*)(int, char**);

// Keeps a benchmark of the file given, made but not yet registered, so that
// its settings can be chained on it as on a registered one.
benchmark::internal::Benchmark* KeepBenchmark(const char* file, benchmark::internal::Benchmark* made);

// Records the main of the file given; the value only lets a namespace-scope
// definition call it.
bool AddProgram(const char* file, ProgramMain main);

// True when the program runs as the build's smoke test (KYR_BENCH_SMOKE=1 in
// its environment), which only proves the harness: a benchmark whose one run
// is long may then shrink its work.
bool SmokeRun();
} // namespace kyrbench

#define KYR_BENCH_CONCAT_INNER(a, b) a##b
#define KYR_BENCH_CONCAT(a, b) KYR_BENCH_CONCAT_INNER(a, b)

#define KYR_BENCHMARK(fn)                                                                                              \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* const KYR_BENCH_CONCAT(kyrBenchKept, __COUNTER__)        \
        = ::kyrbench::KeepBenchmark(__FILE__, new ::benchmark::internal::FunctionBenchmark(#fn, fn))

#define KYR_BENCH_PROGRAM(mainFunction)                                                                                \
    [[maybe_unused]] static const bool kyrBenchProgramAdded = ::kyrbench::AddProgram(__FILE__, &mainFunction)
