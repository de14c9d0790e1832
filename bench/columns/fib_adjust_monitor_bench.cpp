// The FIB adjust window's monitor pass (twice a second while it shows): on
// real hardware every reading goes through the condition record's getters,
// so the whole ion-column condition, some thirty-seven values, is read back
// from the column and written into its labels. Target: under 2 ms a pass.
// Beside it, the same number of bare instrument-link reads the pass stands on.
// (The pairing once alternated link and block reads, 19 link reads against
// the pass's 31: it now makes as many link reads as the pass, the rest
// block reads.)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/fib/FibAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"

namespace fib_adjust_monitor_bench
{
namespace
{

// The record's getters one pass calls: readings, lens and slider values;
// of them, the reads that go over the instrument link (the "calls" counter
// shows both sides making as many), the rest read the shared blocks.
constexpr int kPassReads = 37;
constexpr int kLinkReads = 31;

struct FibWorld : StartupWorld {
    FibWorld()
    {
        CreateForm(FormFibAdj);
        debugsettings::Values v = debugsettings::Live();
        v.hardState = kHardReal;
        debugsettings::SetLive(v);
    }
    ~FibWorld()
    {
        debugsettings::SetLive({});
        if (FormFibAdj)
            FormFibAdj->Free();
    }
};

} // namespace

static void BM_FibAdjMonitor_Kyr(benchmark::State& state)
{
    FibWorld world;
    for (auto _ : state) {
        FormFibAdj->UpdateMonitor();
        // The simulated instrument's call record would grow without end; as
        // it grew, copying it on each growth swamped the pass (on both sides).
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [] { FormFibAdj->UpdateMonitor(); });
}
KYR_BENCHMARK(BM_FibAdjMonitor_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_FibAdjMonitor_Lib(benchmark::State& state)
{
    FibWorld world;
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPassReads; ++i)
            sum += i < kLinkReads ? KyrCom->GetFibAlign1ShiftX() : KyrCom->GetCLSet();
        benchmark::DoNotOptimize(sum);
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [&sum] {
        for (int i = 0; i < kPassReads; ++i)
            sum += i < kLinkReads ? KyrCom->GetFibAlign1ShiftX() : KyrCom->GetCLSet();
    });
}
KYR_BENCHMARK(BM_FibAdjMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace fib_adjust_monitor_bench
