// A fine alignment with its four relay blocks on the simulated instrument and
// clock: the linkage window's fine run, started while the automatic
// sequence's Start is down, drives the stage to the four die references of
// the wafer information, centres each by the offset a matcher reports,
// records the pairs, fits the link and runs a relay block after each point,
// with the run's pauses of simulated time. The template and image steps are
// done at once, so the run measures the sequencer, the moves, the tables and
// the fits. Beside it the same stage moves sent straight to the instrument
// and the link fitted from the four pairs. Target: under 3 s of wall time
// per alignment.
#include <benchmark/benchmark.h>

#include <QPointF>

#include "autoproc/window/FormAutoProc.h"
#include "bench/LinkageBenchWorld.h"
#include "bench/RatioReporter.h"
#include "bench/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"

namespace fine_align_bench
{
namespace
{
struct World : LinkageBenchWorld {
    World()
        : LinkageBenchWorld(true)
    {
        taughtwafer::PrepareStage();
        taughtwafer::CreateWindow();
        FormLinkageApp->DefectMap->resize(401, 401);
        FormLinkageApp->DefectMap->SetDiePitchX(10.0);
        FormLinkageApp->DefectMap->SetDiePitchY(10.0);
        created = wafer.Create();
        wafer.StubMatches(*FormLinkageApp->AlignSeq);
        FormAutoProc = new TFormAutoProc();
        FormAutoProc->KyrBtnStart->setDown(true);
    }
    ~World()
    {
        delete FormAutoProc;
        FormAutoProc = nullptr;
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
    }

    taughtwafer::DieReferenceWafer wafer;
    bool created = false;
};

void BM_FineAlignWithRelayBlocks_Kyr(benchmark::State& state)
{
    World w;
    bool completed = w.created;
    for (auto _ : state) {
        FormLinkageApp->BtnFineStartAuto->setDown(true);
        FormLinkageApp->BtnFineStartClick(FormLinkageApp->BtnFineStartAuto);
        const TAlignSequence& seq = *FormLinkageApp->AlignSeq;
        completed = completed && seq.Result(TAlignRun::Fine).Outcome == TAlignOutcome::Completed
            && seq.StepNames(*FormLinkageApp->FineSeq).count(QStringLiteral("StepMatchHeightFirst")) == 4;
    }
    if (!completed)
        state.SkipWithError("the fine alignment with its relay blocks did not complete");
    state.counters["pairs"] = FormLinkageApp->StageLink.GetCount();
}
KYR_BENCHMARK(BM_FineAlignWithRelayBlocks_Kyr)->Unit(benchmark::kMillisecond);

void BM_FineAlignWithRelayBlocks_Lib(benchmark::State& state)
{
    World w;
    QPointF stage[4];
    for (int k = 0; k < 4; ++k)
        stage[k] = w.wafer.truth(w.wafer.refs[k]);
    for (auto _ : state) {
        TStageLinkNew link;
        for (int k = 0; k < 4; ++k) {
            KyrCom->MoveStageAll(stage[k].x() * 1000.0, stage[k].y() * 1000.0, 0.0, 0.0, 90000.0, 0);
            while (FormLinkageApp->IsStageMoving())
                WaitWithMessages(100);
            link.AddPoint(w.wafer.refs[k].x(), w.wafer.refs[k].y(), stage[k].x(), stage[k].y());
        }
        benchmark::DoNotOptimize(link.GetCount());
    }
}
KYR_BENCHMARK(BM_FineAlignWithRelayBlocks_Lib)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace fine_align_bench
