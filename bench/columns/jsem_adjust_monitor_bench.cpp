// The J-type SEM adjust window's monitor pass on its "Column" page (twice a
// second while it shows): some forty read-backs of the column and its gun
// go into the header strip, and the followed lens edits and up-downs are
// rewritten from the record. Target: under 3 ms a pass. Beside it, the same
// number of bare instrument-link reads the pass stands on, each shown in a
// plain label as printf text, the record's values shown in the other labels
// and its followed lenses set on plain bars. (The pairing once made the link
// reads alone.)
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "bench/harness/PlainMonitorLabels.h"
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
// The record's values the header shows (working distance, voltages, beam
// shift, blanking) and its followed lenses; an edit whose value has not
// changed is left alone, on both sides.
constexpr int kRecordLabels = 7;
constexpr int kLenses = 7;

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

static void PlainPass(PlainMonitorLabels& plain, const double (&record)[kRecordLabels + kLenses])
{
    for (int i = 0; i < kPassReads; ++i)
        plain.Show(i, i % 2 ? KyrCom->GetJSemCL1Voltage() : KyrCom->GetDetectorContrast(0));
    for (int i = 0; i < kRecordLabels; ++i)
        plain.Show(kPassReads + i, record[i]);
    for (int i = 0; i < kLenses; ++i)
        plain.Place(i, record[kRecordLabels + i]);
}

// The pass's link reads: the header's read-backs, half lens voltages and
// currents, half detector readings.
static void BM_JSemAdjMonitor_Lib(benchmark::State& state)
{
    JSemWorld world;
    PlainMonitorLabels plain(kPassReads + kRecordLabels, kLenses);
    double record[kRecordLabels + kLenses];
    for (int i = 0; i < kRecordLabels + kLenses; ++i)
        record[i] = 0.5 * i;
    benchmark::DoNotOptimize(record);
    for (auto _ : state)
        PlainPass(plain, record);
    CountSimCalls(state, [&] { PlainPass(plain, record); });
}
KYR_BENCHMARK(BM_JSemAdjMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace jsem_adjust_monitor_bench
