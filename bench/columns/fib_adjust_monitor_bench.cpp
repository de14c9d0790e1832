// The FIB adjust window's monitor pass (twice a second while it shows): on
// real hardware every reading goes through the condition record's getters,
// so the whole ion-column condition, some thirty-seven values, is read back
// from the column and written as text into its labels. Target: under 2 ms a
// pass. Beside it, the same number of bare instrument-link reads the pass
// stands on, the rest block reads, each shown in a plain label as printf
// text. (The pairing once made the reads alone, neither text nor labels.)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "bench/harness/PlainMonitorLabels.h"
#include "columns/fib/FibAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"

namespace fib_adjust_monitor_bench
{
namespace
{

// The record's getters one pass calls, one a label: readings, lens and
// slider values (thirty sliders); of them, the reads that go over the
// instrument link (the "calls" counter shows both sides making as many), the
// rest read the shared blocks.
constexpr int kSliders = 30;
constexpr int kPassReads = kSliders + 7;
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

static void PlainPass(PlainMonitorLabels& plain)
{
    for (int i = 0; i < kPassReads; ++i)
        plain.Show(i, i < kLinkReads ? KyrCom->GetFibAlign1ShiftX() : KyrCom->GetCLSet());
}

static void BM_FibAdjMonitor_Lib(benchmark::State& state)
{
    FibWorld world;
    if (FormFibAdj->Sliders().size() != kSliders) {
        state.SkipWithError("the window's sliders are not as many as the pairing's");
        return;
    }
    PlainMonitorLabels plain(kPassReads, 0);
    for (auto _ : state) {
        PlainPass(plain);
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [&plain] { PlainPass(plain); });
}
KYR_BENCHMARK(BM_FibAdjMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace fib_adjust_monitor_bench
