// The field-emission source's initial start, the longest of its sequences
// (about three hours of gun time for a fresh tip), run whole on its worker
// thread against the simulated gun and the simulated clock. An unpaired row
// with its target: the whole start well under 1 s. Beside it, for reading
// the figure, the same waits done bare: a source worker of the same kind
// whose body only waits as long as the start waited, in the same 100 ms
// slices through the same wait (its stop check and the clock's sleep). No
// plain code does the sequence's work, so the two are not a pair: their
// ratio would weigh the sequence's calls to the instrument against a clock
// sleep, not the same work done two ways.
#include <benchmark/benchmark.h>

#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEThreads.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"

namespace tfe_initial_start_bench
{
namespace
{
struct GunWorld {
    SimClock clock;
    std::unique_ptr<SimSharedBlocks> blocks;
    TTFEData data { QString() };
    GunWorld()
    {
        InstallClock(&clock);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        SimInstrument::instance().setGunFreshTip();
    }
    ~GunWorld()
    {
        blocks.reset();
        SimInstrument::instance().reset();
        InstallClock(nullptr);
    }
    GunWorld(const GunWorld&) = delete;
    GunWorld& operator=(const GunWorld&) = delete;

    // One whole start; the simulated milliseconds it took.
    int64_t runStart()
    {
        TMGSThreadContext context;
        context.RealHardware = true;
        TTFEInitialStart start(context, data, nullptr);
        const int64_t from = clock.tickCount();
        start.start();
        start.wait(QDeadlineTimer(QDeadlineTimer::Forever));
        // The status texts the worker queued for the window.
        QCoreApplication::processEvents();
        SimInstrument::instance().clearCalls();
        if (!start.Finished)
            return -1;
        return clock.tickCount() - from;
    }
};

int64_t gStartMs = 0;
} // namespace

static void BM_InitialStart(benchmark::State& state)
{
    GunWorld world;
    for (auto _ : state) {
        gStartMs = world.runStart();
        if (gStartMs < 0) {
            state.SkipWithError("the start did not finish");
            break;
        }
        state.PauseTiming();
        SimInstrument::instance().reset();
        SimInstrument::instance().setGunFreshTip();
        state.ResumeTiming();
    }
    state.counters["gun_hours"] = static_cast<double>(gStartMs) / 3.6e6;
}
// The work runs on a worker thread: its CPU time counts.
KYR_BENCHMARK(BM_InitialStart)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

namespace
{
// A source worker whose whole body is the start's waits.
class BareWaits : public TTFEWorker
{
public:
    BareWaits(const TMGSThreadContext& context, int64_t ms)
        : TTFEWorker(context, nullptr)
        , ms_(ms)
    {
    }

protected:
    void Execute() override { (void)Wait(ms_); }

private:
    int64_t ms_;
};
} // namespace

static void BM_InitialStartWaitsOnly(benchmark::State& state)
{
    GunWorld world;
    const int64_t waited = gStartMs > 0 ? gStartMs : 3 * 3600 * 1000;
    TMGSThreadContext context;
    context.RealHardware = true;
    for (auto _ : state) {
        BareWaits waits(context, waited);
        waits.start();
        waits.wait(QDeadlineTimer(QDeadlineTimer::Forever));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(world.clock.tickCount());
    }
    state.counters["gun_hours"] = static_cast<double>(waited) / 3.6e6;
}
KYR_BENCHMARK(BM_InitialStartWaitsOnly)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace tfe_initial_start_bench
