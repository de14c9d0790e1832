// The service window's monitor tick (once a second while the service
// application shows) on the "Optics(FIB)" page on real hardware: the
// magnification, axis, shift and four stigma constants read back and their
// labels rewritten only where the text changed, the acceleration caption,
// the beam-constant warning and the magnification labels. Target: under 2 ms
// a tick. Beside it, the same number of bare instrument-link reads.
#include <benchmark/benchmark.h>

#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/vcl/PageControl.h"
#include "shell/strips/AppSelect.h"

namespace service_monitor_bench
{
namespace
{

// The link reads one tick makes on a machine that is not IOS2.
constexpr int kTickReads = 17;

struct ServiceWorld : StartupWorld {
    ServiceWorld()
    {
        CreateForm(Form_Service);
        debugsettings::Values v = debugsettings::Live();
        v.hardState = kHardReal;
        debugsettings::SetLive(v);
        Form_Service->PageControlService->setActivePage(Form_Service->TabShtOptHard3);
        Form_KyrMain->AppIndex = appsel::kService;
    }
    ~ServiceWorld()
    {
        debugsettings::SetLive({});
        if (Form_Service)
            Form_Service->Free();
    }
};

} // namespace

static void BM_ServiceFibMonitor_Kyr(benchmark::State& state)
{
    ServiceWorld world;
    for (auto _ : state)
        Form_Service->TimerMonitorTimer();
}
KYR_BENCHMARK(BM_ServiceFibMonitor_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ServiceFibMonitor_Lib(benchmark::State& state)
{
    ServiceWorld world;
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTickReads; ++i)
            sum += i % 2 ? KyrCom->GetMagFactorX() : KyrCom->GetStigmaYMConst();
        benchmark::DoNotOptimize(sum);
    }
}
KYR_BENCHMARK(BM_ServiceFibMonitor_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace service_monitor_bench
