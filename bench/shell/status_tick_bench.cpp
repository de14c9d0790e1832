// The start-up screen's status tick (once a second while the start-up screen
// shows): the lens values, lamps and pressures read from the simulated
// instrument and written where they changed, the power, beam and chamber
// buttons brought into agreement. Target: well under 2 ms a tick. Beside it,
// the calls any such tick stands on: the same instrument reads (lens values
// and settings, the door, SEM and tilt-column groups' valves and pressures as
// far as they show, vacuum, supply and chamber states, the link) and the same
// number of label texts set to new values every time. (The pairing was once
// the label texts alone, which left the instrument reads unpaired.) Both
// report the instrument calls of one pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <unistd.h>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/StartupMainForm.h"

namespace status_tick_bench
{
namespace
{

// The labels and lamps one tick looks at.
constexpr int kTickLabels = 15;

struct World : StartupWorld {
    World()
    {
        StartupForm->show();
        StartupForm->TimerMonitorTimer();
    }
};

} // namespace

static void BM_StatusTick_Kyr(benchmark::State& state)
{
    World world;
    const auto pass = [] {
        StartupForm->TimerMonitorTimer();
        StartupForm->TimerMonitor->setEnabled(false);
    };
    for (auto _ : state) {
        pass();
        // The call record of the simulated instrument would grow without end.
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, pass);
}
KYR_BENCHMARK(BM_StatusTick_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_StatusTick_Lib(benchmark::State& state)
{
    World world;
    QWidget host;
    std::vector<std::unique_ptr<TLabel>> labels;
    for (int i = 0; i < kTickLabels; ++i)
        labels.push_back(std::make_unique<TLabel>(&host));
    host.show();
    const bool door = StartupForm->GroupBoxDoor->isVisible();
    const bool sem = StartupForm->GroupBox_SEM->isVisible();
    const bool tiltColumn = StartupForm->GroupBox_2ndFIB->isVisible();
    int n = 0;
    double sink = 0.0;
    const auto pass = [&] {
        TKyrCom& k = *KyrCom;
        const double lens[] = { k.GetCLValue(), k.GetOLValue(), k.GetCLSet(), k.GetOLCSet(), k.GetOLFSet(),
            k.GetOLSFSet(), k.GetStigmaXSet(), k.GetStigmaYSet(), k.GetFineXSet(), k.GetFineYSet() };
        if (door)
            sink += k.GetVacuumStatus(27) + k.GetValveState(18) + k.IsSubDoorOpen();
        if (sem)
            sink += k.GetMSemEmiA() + k.GetMSemAccV() + k.IsSEFEValveOpen() + k.GetGunVacuum();
        if (tiltColumn)
            sink += k.IsIGValveOpen() + k.GetFibColumnVacuum();
        sink += k.IsVacuumNotReady() + k.GetIAUPower() + k.GetMainChamberState() + k.GetSubChamberState()
            + k.GetOffline();
        ++n;
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(Format("%5.2fkV", { lens[i % 10] + (n % 2 ? 1.5 : 2.5) }));
    };
    for (auto _ : state) {
        pass();
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, pass);
    benchmark::DoNotOptimize(sink);
}
KYR_BENCHMARK(BM_StatusTick_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace status_tick_bench
