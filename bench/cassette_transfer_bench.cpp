// A cassette load and unload by the main transfer sequence on the simulated
// clock: about two minutes of instrument time (the chambers, the stage and
// the transfer arm of the simulated instrument, one sequence tick a second)
// run as fast as the program can go. Beside it, the same simulated span
// walked by the clock alone with the instrument refreshed at the same rate,
// which is what the sequence stands on.
#include <benchmark/benchmark.h>

#include "bench/TransferBenchFixture.h"
#include "transfer/robot/CassetteMainte.h"

namespace
{

struct World : TransferBenchWorld {
    World() { KyrCom->SetAPositionZ(1.0); }
    // Advances in 100 ms steps until the sequence has a result; the simulated milliseconds taken.
    int64_t run(TFormCassetteMainte& form)
    {
        int64_t t = 0;
        while (form.FResult == 1 && t < 30LL * 60 * 1000) {
            clock.advance(100);
            t += 100;
        }
        return t;
    }
};

} // namespace

static void BM_CassetteLoadUnload_Kyr(benchmark::State& state)
{
    World w;
    int64_t span = 0;
    for (auto _ : state) {
        SimInstrument::instance().setVacuumStatus(3, 1);
        TFormCassetteMainte form;
        form.DoCreate();
        form.StartLoad();
        span = w.run(form);
        if (form.FResult != 0)
            state.SkipWithError("the load did not finish");
        form.StartUnload();
        span += w.run(form);
        if (form.FResult != 0)
            state.SkipWithError("the unload did not finish");
    }
    state.counters["sim_s"] = static_cast<double>(span) / 1000.0;
}
BENCHMARK(BM_CassetteLoadUnload_Kyr)->Unit(benchmark::kMillisecond);

static void BM_CassetteLoadUnload_Lib(benchmark::State& state)
{
    World w;
    // The span a load and an unload take (measured once above, rounded up).
    constexpr int64_t kSpanMs = 120LL * 1000;
    for (auto _ : state) {
        for (int64_t t = 0; t < kSpanMs; t += 100) {
            w.clock.advance(100);
            SimInstrument::instance().refresh();
        }
    }
}
BENCHMARK(BM_CassetteLoadUnload_Lib)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunTransferBenchmarks(argc, argv, "kyrb");
}
