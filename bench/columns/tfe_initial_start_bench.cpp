// The field-emission source's initial start, the longest of its sequences
// (about three hours of gun time for a fresh tip), run whole on its worker
// thread against the simulated gun and the simulated clock. Beside it, as
// many bare advances of the simulated clock as the start's waits make (one a
// 100 ms slice), made as the start makes them, on a thread of their own, so
// the ratio is the cost of the sequence's own steps and instrument calls.
// (The pairing once advanced the clock on the thread that owns it, which
// runs the event loop where a worker's wait gives way to the other threads:
// on a busy machine the ratio then measured the machine's load.) Target: the
// whole start well under 1 s.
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
constexpr int64_t kSliceMs = 100;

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

static void BM_InitialStart_Kyr(benchmark::State& state)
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
KYR_BENCHMARK(BM_InitialStart_Kyr)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

static void BM_InitialStart_Lib(benchmark::State& state)
{
    SimClock clock;
    const int64_t advances = (gStartMs > 0 ? gStartMs : 3 * 3600 * 1000) / kSliceMs;
    for (auto _ : state) {
        std::unique_ptr<QThread> waits(QThread::create([&clock, advances] {
            for (int64_t i = 0; i < advances; ++i)
                clock.sleep(kSliceMs);
        }));
        waits->start();
        waits->wait(QDeadlineTimer(QDeadlineTimer::Forever));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(clock.tickCount());
    }
    state.counters["gun_hours"] = static_cast<double>(advances * kSliceMs) / 3.6e6;
}
KYR_BENCHMARK(BM_InitialStart_Lib)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace tfe_initial_start_bench
