// One 500 ms refresh of the A-type SEM adjustment window on its "Column"
// page with the simulated column behind the CAN link: versions, monitor
// strip, column read-outs, the pages' state and the Baking button. Target:
// under 1 ms. Beside it, the same CAN link getters the refresh reads, alone.
#include <benchmark/benchmark.h>

#include "bench/StartupWorld.h"
#include "bench/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/Option.h"
#include "shell/KyrMainForm.h"

namespace asem_adjust_refresh_bench
{
namespace
{
struct ZSemWorld : StartupWorld {
    ZSemWorld()
    {
        Form_KyrMain->Option->SetOption(QStringLiteral("ASEM"), true);
        CreateForm(FormZSemAdj);
    }
};
} // namespace

static void BM_ZSemAdjRefresh_Kyr(benchmark::State& state)
{
    ZSemWorld world;
    if (!CANCom) {
        state.SkipWithError("no column link");
        return;
    }
    for (auto _ : state)
        FormZSemAdj->Timer_MonitorTimer();
}
KYR_BENCHMARK(BM_ZSemAdjRefresh_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ZSemAdjRefresh_Lib(benchmark::State& state)
{
    ZSemWorld world;
    if (!CANCom) {
        state.SkipWithError("no column link");
        return;
    }
    TCANCom& c = *CANCom;
    for (auto _ : state) {
        int64_t sum = c.GetGunAlignX() + c.GetGunAlignY() + c.GetApAlignX() + c.GetApAlignY() + c.GetStigmaX()
            + c.GetStigmaY() + c.GetOL() + c.GetOLFine() + c.GetWD() + c.GetScanRotation();
        sum += c.GetEOFirmVersion().size() + c.GetEOHardVersion().size() + c.GetEHTFirmVersion().size()
            + c.GetEHTHardVersion().size() + c.GetVACFirmVersion().size();
        benchmark::DoNotOptimize(sum);
    }
}
KYR_BENCHMARK(BM_ZSemAdjRefresh_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace asem_adjust_refresh_bench
