// The live frame path of each beam at 1000 x 1000: the scan board asks its
// beam's frame source for the view (the simulated instrument's column, stage
// and detector state, the field from the beam's magnification register) and
// has the frame rendered on the scan chain's worker thread, beside the
// specimen renderer alone on the same view. The fps counter gives frames a
// second; the live image needs 60 of them on one core. Both sides show one
// frame of the view before they are timed: a live image runs on a field its
// renderer has already laid out, and the first frame of a new field has
// benchmarks of its own (scan_frame_bench). CPU time is the process's: our
// side renders on the worker thread, and both sides filter on several cores.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include <QCoreApplication>
#include <opencv2/core.hpp>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/axscan/ScanChain.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"

namespace live_frame_path_bench
{
namespace
{

constexpr int kSide = 1000;
constexpr double kFastDwellUs = 0.2;

// The simulated instrument with both beams on a magnification step of the
// program's table and a little defocus, over the alignment cross.
struct LiveBeams {
    LiveBeams()
    {
        SimInstrument& sim = SimInstrument::instance();
        sim.reset();
        ScanChain::instance().SetSource(nullptr);
        ScanChain::instance().ResetBoards();
        blocks = std::make_unique<SimSharedBlocks>();
        std::shared_ptr<ISockHard3> hard3 = CoSockHard3::Create();
        (void)hard3->SetSignalInput(0, 9);
        (void)hard3->SetSignalInput(1, 9);
        sim.setObjectiveFocus(0, sim.bestFocus(0) + 0.1);
        sim.setObjectiveFocus(1, sim.bestFocus(1) + 0.3);
    }
    ~LiveBeams() { SimInstrument::instance().reset(); }
    std::unique_ptr<SimSharedBlocks> blocks;
};

void CountFrames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Board 0 scans the ion beam, board 1 the electron beam.
void LiveFrameOfBoard(benchmark::State& state, int board)
{
    LiveBeams beams;
    ScanChain& chain = ScanChain::instance();
    std::uint64_t seed = 1;
    {
        // The frame shown before timing goes through the chain as well: the
        // worker thread's buffers are laid out by its first frame, as the
        // renderer's are on the thread of the pairing.
        const std::shared_ptr<specimen::IFrameSource> source = chain.Source(board);
        const specimen::SpecimenView view = source->View(kFastDwellUs, kSide);
        (void)chain.Submit([source, view, s = seed++] { return source->Render(view, cv::Size(kSide, kSide), s); })
            .get();
    }
    for (auto _ : state) {
        const std::shared_ptr<specimen::IFrameSource> source = chain.Source(board);
        const specimen::SpecimenView view = source->View(kFastDwellUs, kSide);
        cv::Mat frame
            = chain.Submit([source, view, s = seed++] { return source->Render(view, cv::Size(kSide, kSide), s); })
                  .get();
        benchmark::DoNotOptimize(frame.data);
    }
    CountFrames(state);
}

void RendererAlone(benchmark::State& state, int board)
{
    LiveBeams beams;
    const specimen::SpecimenView view = ScanChain::instance().Source(board)->View(kFastDwellUs, kSide);
    const std::shared_ptr<specimen::SpecimenRenderer> renderer = SimInstrument::instance().specimenRenderer();
    std::uint64_t seed = 1;
    (void)renderer->Render(view, cv::Size(kSide, kSide), seed++);
    for (auto _ : state) {
        cv::Mat frame = renderer->Render(view, cv::Size(kSide, kSide), seed++);
        benchmark::DoNotOptimize(frame.data);
    }
    CountFrames(state);
}

} // namespace

static void BM_LiveFrameIon_Kyr(benchmark::State& state)
{
    LiveFrameOfBoard(state, 0);
}
KYR_BENCHMARK(BM_LiveFrameIon_Kyr)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_LiveFrameIon_Lib(benchmark::State& state)
{
    RendererAlone(state, 0);
}
KYR_BENCHMARK(BM_LiveFrameIon_Lib)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_LiveFrameElectron_Kyr(benchmark::State& state)
{
    LiveFrameOfBoard(state, 1);
}
KYR_BENCHMARK(BM_LiveFrameElectron_Kyr)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_LiveFrameElectron_Lib(benchmark::State& state)
{
    RendererAlone(state, 1);
}
KYR_BENCHMARK(BM_LiveFrameElectron_Lib)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace live_frame_path_bench
