// A restart of screen 1's live image through the scan start (beam
// preparation on the simulated instrument, geometry and timing, the scan
// control's start) beside the bare start call of the scan control with the
// same arguments, after the same two instrument commands (the ion optics
// selected and the beam unblanked), which any start of an ion scan sends:
// the pairing once left them out, so it compared two instrument calls and a
// start with a start alone. Both sides report the instrument calls of one
// restart. Holding a zoom button restarts the live scan five times a second,
// so a restart must stay well under 2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include <QApplication>

#include "bench/harness/Screen1Fixture.h"
#include "bench/harness/SimCallCount.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/link/KyrCom.h"

namespace screen_scan_bench
{
namespace
{

// Screen 1 showing the ion beam at a fast speed on its own scan control.
struct LiveScreen : Screen1Fixture {
    LiveScreen()
    {
        ScreenManager->SetDac16Bit(true);
        Form_KyrMain->AppIndex = 3;
        ScreenManager->GetFibScanCtrl()->SetSpeedDwell(0, 0.1);
        SimInstrument::instance().clearCalls();
    }
};

} // namespace

static void BM_LiveRestart_Kyr(benchmark::State& state)
{
    LiveScreen live;
    for (auto _ : state) {
        Form_KyrMain->StartScreenScan(true);
        // The call record of the simulated instrument would grow without end.
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, [] { Form_KyrMain->StartScreenScan(true); });
    benchmark::DoNotOptimize(live.scan.StartCalls);
}
KYR_BENCHMARK(BM_LiveRestart_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_LiveRestart_Lib(benchmark::State& state)
{
    LiveScreen live;
    Form_KyrMain->StartScreenScan(true);
    const std::vector<int> a = live.scan.LastStart.args;
    const auto start = [&live, &a] {
        KyrCom->SetOpticsSelect(0);
        KyrCom->SetBeamBlankBit(0);
        live.scan.StartFastScan(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    };
    for (auto _ : state) {
        start();
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, start);
    benchmark::DoNotOptimize(live.scan.StartCalls);
}
KYR_BENCHMARK(BM_LiveRestart_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace screen_scan_bench
