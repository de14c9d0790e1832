// The SEM adjust window's monitor pass (twice a second while it shows): the
// monitoring SEM's getters ask the column on every call, so one pass reads
// some forty values (lens readings, stigmator, aligners, deflection factors,
// coil currents and voltages, beam shift) and writes them into labels and
// slider positions. Target: under 2 ms a pass. Beside it, the same number of
// bare instrument-link reads the pass stands on.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/sem/SemAdjForm.h"
#include "foundation/link/KyrCom.h"

namespace sem_adjust_monitor_bench
{
namespace
{

constexpr int kPassReads = 40;
// Of them, the reads that go over the instrument link (the "calls" counter
// shows both sides making as many); the rest read the shared blocks.
constexpr int kLinkReads = 29;

struct SemWorld : StartupWorld {
    SemWorld() { CreateForm(FormSemAdj); }
    ~SemWorld()
    {
        if (FormSemAdj)
            FormSemAdj->Free();
        FormSemAdj = nullptr;
    }
};

} // namespace

static void BM_SemAdjMonitor_Kyr(benchmark::State& state)
{
    SemWorld world;
    for (auto _ : state) {
        FormSemAdj->UpdateMonitor();
        // The simulated instrument's call record would grow without end; as
        // it grew, copying it on each growth swamped the pass (on both sides).
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [] { FormSemAdj->UpdateMonitor(); });
}
KYR_BENCHMARK(BM_SemAdjMonitor_Kyr)->Unit(benchmark::kMicrosecond);

// Machine-constant reads over the link and block reads, as many of each as
// the pass makes. (This pairing once made half of each, 20 link reads
// against the pass's 29.)
static void BM_SemAdjMonitor_Lib(benchmark::State& state)
{
    SemWorld world;
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPassReads; ++i)
            sum += i < kLinkReads ? KyrCom->GetMSemStigmaX() : KyrCom->GetMSemAlign1ShiftX();
        benchmark::DoNotOptimize(sum);
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [&sum] {
        for (int i = 0; i < kPassReads; ++i)
            sum += i < kLinkReads ? KyrCom->GetMSemStigmaX() : KyrCom->GetMSemAlign1ShiftX();
    });
}
KYR_BENCHMARK(BM_SemAdjMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace sem_adjust_monitor_bench
