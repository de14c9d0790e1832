// The J-type SEM adjust window's monitor pass on its "Column" page (twice a
// second while it shows): some forty read-backs of the column and its gun
// go into the header strip, and the followed lens edits and up-downs are
// rewritten from the record. Target: under 3 ms a pass. Beside it, the same
// number of bare instrument-link reads the pass stands on.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/sem/JSemAdjForm.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"

namespace jsem_adjust_monitor_bench
{
namespace
{

// The link reads one pass makes (the "calls" counter shows both sides making
// as many; this pairing once made 20, more than the pass).
constexpr int kPassReads = 15;

struct JSemWorld : StartupWorld {
    JSemWorld()
    {
        KyrOption->SetOption(QStringLiteral("JSEM"), true);
        CreateForm(FormJSemAdj);
    }
    ~JSemWorld()
    {
        if (FormJSemAdj)
            FormJSemAdj->Free();
        FormJSemAdj = nullptr;
    }
};

} // namespace

static void BM_JSemAdjMonitor_Kyr(benchmark::State& state)
{
    JSemWorld world;
    for (auto _ : state)
        FormJSemAdj->UpdateMonitor();
    CountSimCalls(state, [] { FormJSemAdj->UpdateMonitor(); });
}
KYR_BENCHMARK(BM_JSemAdjMonitor_Kyr)->Unit(benchmark::kMicrosecond);

// The pass's link reads: the header's read-backs, half lens voltages and
// currents, half detector readings.
static void BM_JSemAdjMonitor_Lib(benchmark::State& state)
{
    JSemWorld world;
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPassReads; ++i)
            sum += i % 2 ? KyrCom->GetJSemCL1Voltage() : KyrCom->GetDetectorContrast(0);
        benchmark::DoNotOptimize(sum);
    }
    CountSimCalls(state, [&sum] {
        for (int i = 0; i < kPassReads; ++i)
            sum += i % 2 ? KyrCom->GetJSemCL1Voltage() : KyrCom->GetDetectorContrast(0);
    });
}
KYR_BENCHMARK(BM_JSemAdjMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace jsem_adjust_monitor_bench
