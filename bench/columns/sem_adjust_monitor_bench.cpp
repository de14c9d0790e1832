// The SEM adjust window's monitor pass (twice a second while it shows): the
// monitoring SEM's getters ask the column on every call, so one pass reads
// some forty-five values (lens readings, stigmator, aligners, deflection
// factors, coil currents and voltages, beam shift), writes them as text into
// forty-seven labels and sets the thirty-six slider bars. Target: under 2 ms
// a pass. Beside it, as many bare instrument-link and block reads, each
// shown in a plain label as printf text and each slider's set on a plain bar.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "bench/harness/PlainMonitorLabels.h"
#include "columns/sem/SemAdjForm.h"
#include "foundation/link/KyrCom.h"

namespace sem_adjust_monitor_bench
{
namespace
{

// One reading for each slider and eleven more (three lens monitors, the
// stigmator's two, brightness, contrast, two coil voltages): of them, the
// reads that go over the instrument link (the "calls" counter shows both
// sides making as many); the rest read the shared blocks. The stigmator
// shows in two labels each; each slider has a bar.
constexpr int kSliders = 36;
constexpr int kPassReads = kSliders + 9;
constexpr int kLinkReads = 19;
constexpr int kLabels = kPassReads + 2;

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

static void PlainPass(PlainMonitorLabels& plain)
{
    double v[kPassReads];
    for (int i = 0; i < kPassReads; ++i)
        v[i] = i < kLinkReads ? KyrCom->GetMSemStigmaX() : KyrCom->GetMSemAlign1ShiftX();
    for (int i = 0; i < kLabels; ++i)
        plain.Show(i, v[i % kPassReads]);
    for (int i = 0; i < kSliders; ++i)
        plain.Place(i, v[i]);
}

// Machine-constant reads over the link and block reads, as many of each as
// the pass makes, with its label texts and bar positions. (This pairing once
// made reads alone, neither text nor labels nor bars.)
static void BM_SemAdjMonitor_Lib(benchmark::State& state)
{
    SemWorld world;
    if (FormSemAdj->Sliders().size() != kSliders) {
        state.SkipWithError("the window's sliders are not as many as the pairing's");
        return;
    }
    PlainMonitorLabels plain(kLabels, kSliders);
    for (auto _ : state) {
        PlainPass(plain);
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [&plain] { PlainPass(plain); });
}
KYR_BENCHMARK(BM_SemAdjMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace sem_adjust_monitor_bench
