// A coarse alignment of a 200 mm flat wafer on the simulated instrument and
// clock: the linkage window's coarse run drives the stage to five taught
// points, records each and fits the link, with its pauses of 100 ms to 3 s of
// simulated time. The image steps take the stage position as the edge, so the
// run measures the sequencer, the moves, the tables and the fit. Beside it the
// same five moves sent straight to the instrument and the link fitted from
// the points. Target: under 2 s of wall time per alignment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

#include <QDir>
#include <QTemporaryDir>

#include "bench/LinkageBenchWorld.h"
#include "bench/RatioReporter.h"
#include "bench/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "shell/StartupMainForm.h"

namespace coarse_align_bench
{
namespace
{
struct World : LinkageBenchWorld {
    World()
        : LinkageBenchWorld(true)
    {
        taughtwafer::PrepareStage();
        taughtwafer::CreateWindow();
        taughtwafer::Teach(wafer, 5);
        taughtwafer::StubLeafSteps(*FormLinkageApp->AlignSeq, &taughtwafer::RecordEdge);
    }
    ~World()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
    }

    const taughtwafer::TaughtWafer wafer;
};

void BM_CoarseAlign_Kyr(benchmark::State& state)
{
    World w;
    bool completed = true;
    for (auto _ : state) {
        FormLinkageApp->BtnCoarseStartAuto->setDown(true);
        FormLinkageApp->BtnCoarseStartClick(FormLinkageApp->BtnCoarseStartAuto);
        completed = completed
            && FormLinkageApp->AlignSeq->Result(TAlignRun::Coarse).Outcome == TAlignOutcome::Completed;
    }
    if (!completed)
        state.SkipWithError("the coarse alignment did not complete");
    state.counters["centreX"] = FormLinkageApp->StageLink.CentreX;
}
KYR_BENCHMARK(BM_CoarseAlign_Kyr)->Unit(benchmark::kMillisecond);

void BM_CoarseAlign_Lib(benchmark::State& state)
{
    World w;
    double xs[5] = {};
    double ys[5] = {};
    for (int k = 0; k < 5; ++k)
        std::tie(xs[k], ys[k]) = w.wafer.point(k);
    for (auto _ : state) {
        for (int k = 0; k < 5; ++k) {
            KyrCom->MoveStageAll(xs[k] * 1000.0, ys[k] * 1000.0, 0.0, 0.0, 90000.0, 0);
            while (FormLinkageApp->IsStageMoving())
                WaitWithMessages(100);
        }
        benchmark::DoNotOptimize(FormLinkageApp->StageLink.AlignByFlat(3, xs, ys, 0.0, 0.0, xs + 3, ys + 3));
    }
}
KYR_BENCHMARK(BM_CoarseAlign_Lib)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace coarse_align_bench
