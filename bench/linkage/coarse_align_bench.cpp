// A coarse alignment of a 200 mm flat wafer on the simulated instrument and
// clock: the linkage window's coarse run drives the stage to five taught
// points, records each and fits the link, with its pauses of 100 ms to 3 s of
// simulated time. The image steps take the stage position as the edge, so the
// run measures the sequencer, the moves, the tables and the fit. Beside it the
// same five moves sent straight to the instrument, the run's fixed pauses
// waited on the same clock, each point written to a table in a commit of its
// own as the run records it, and the link fitted from the points. The pauses
// (3 s after each commanded move, 100 ms in the sequencer and 100 ms in its
// loop after every step: all 27.4 s of the run's simulated time) belong to
// the procedure, and each 100 ms of simulated time costs the simulated
// instrument's pump and a pass of the event loop whoever waits; a pairing
// with the bare moves (10 s) compared the two durations rather than the
// code. Target: under 2 s of wall time per alignment.
//
// The imaged pair runs the same alignment with its image steps on the
// linkage window's screen: the wafer lies on the simulated holder off its
// taught place, and each point is scanned live for the ACB (three frames of
// 1000 x 1000 in its three seconds at the least), then one frame at the
// saved speed in which the edge is searched. Beside it the same five moves,
// each point's frames scanned straight on the scan control: three live
// frames, each judged by its mean and spread as the ACB judges it, and the
// frame the edge is searched in, each point written in a commit of its own;
// then the fit. The frames are most of the work (each a render of the
// specimen), so a pairing with one frame a point compared four frames with
// one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "autoproc/window/AutoProcPara.h"
#include "bench/harness/BareAlignTable.h"
#include "bench/harness/LinkageBenchWorld.h"
#include "bench/harness/LinkageImagedWorld.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/view/ImageMainForm.h"
#include "shell/tests/MainWorld.h"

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

// The coarse points as the run keeps them: five records, each point's
// found edge written in a commit of its own as it is measured.
struct BarePoints {
    explicit BarePoints(const QString& folder)
        : table(folder, QStringLiteral("BareCoarse.db"),
              { QStringLiteral("StageAddrX"), QStringLiteral("StageAddrY"), QStringLiteral("LinkAddrX"),
                  QStringLiteral("LinkAddrY") })
    {
        QSqlQuery append = table.Prepare(QStringLiteral("INSERT INTO Points VALUES (1, 0, 0, 0, 0, 0)"));
        for (int k = 0; k < 5 && ok; ++k)
            ok = table.ok() && table.Commit(append);
    }
    // Point k (from 0) found at (x, y), mm.
    bool Record(int k, double x, double y)
    {
        edge.addBindValue(x);
        edge.addBindValue(y);
        edge.addBindValue(k + 1);
        return table.Commit(edge);
    }

    BareAlignTable table;
    bool ok = true;
    QSqlQuery edge
        = table.Prepare(QStringLiteral("UPDATE Points SET AlignFlag = 1, LinkAddrX = ?, LinkAddrY = ? WHERE rowid = ?"));
};

void BM_CoarseAlign_Kyr(benchmark::State& state)
{
    World w;
    bool completed = true;
    for (auto _ : state) {
        FormLinkageApp->BtnCoarseStartAuto->setDown(true);
        FormLinkageApp->BtnCoarseStartClick(FormLinkageApp->BtnCoarseStartAuto);
        completed
            = completed && FormLinkageApp->AlignSeq->Result(TAlignRun::Coarse).Outcome == TAlignOutcome::Completed;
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
    FormLinkageApp->AlignSeq->BuildCoarseSequence();
    const qsizetype steps = FormLinkageApp->AlignSeq->StepNames(*FormLinkageApp->CoarseSeq).size();
    BarePoints points(w.dir.path());
    bool written = points.ok;
    for (auto _ : state) {
        for (int k = 0; k < 5; ++k) {
            KyrCom->MoveStageAll(xs[k] * 1000.0, ys[k] * 1000.0, 0.0, 0.0, 90000.0, 0);
            for (int slice = 0; slice < 30 || FormLinkageApp->IsStageMoving(); ++slice)
                WaitWithMessages(100);
            written = written && points.Record(k, xs[k], ys[k]);
        }
        for (qsizetype pause = 0; pause < 2 * steps; ++pause)
            WaitWithMessages(100);
        benchmark::DoNotOptimize(FormLinkageApp->StageLink.AlignByFlat(3, xs, ys, 0.0, 0.0, xs + 3, ys + 3));
    }
    if (!written)
        state.SkipWithError("a point was not written");
}
KYR_BENCHMARK(BM_CoarseAlign_Lib)->Unit(benchmark::kMillisecond);

void BM_CoarseAlignImaged_Kyr(benchmark::State& state)
{
    LinkageImagedWorld w;
    bool completed = w.control != nullptr;
    for (auto _ : state) {
        w.app->BtnCoarseStartAuto->setDown(true);
        w.seq->RunCoarseAlign();
        completed = completed && w.seq->Result(TAlignRun::Coarse).Outcome == TAlignOutcome::Completed;
    }
    if (!completed)
        state.SkipWithError("the imaged coarse alignment did not complete");
    state.counters["centreX"] = w.app->StageLink.CentreX;
}
KYR_BENCHMARK(BM_CoarseAlignImaged_Kyr)->Unit(benchmark::kMillisecond);

void BM_CoarseAlignImaged_Lib(benchmark::State& state)
{
    LinkageImagedWorld w;
    Table& t = *w.app->TableCoarseAlignData;
    double xs[5] = {};
    double ys[5] = {};
    for (int k = 0; k < 5; ++k) {
        t.SetRecNo(k + 1);
        xs[k] = t.FieldByName(QStringLiteral("StageAddrX")).AsFloat();
        ys[k] = t.FieldByName(QStringLiteral("StageAddrY")).AsFloat();
    }
    const double directions[5] = { 90.0, 180.0, 270.0, 0.0, 0.0 };
    // The field the alignment images at, millimetres a pixel.
    ScreenManager->SetMagIndexOfForm(w.app, 3);
    const double pixelMm
        = GetFovFactor(ScreenManager->GetBeamKindOfForm(w.app), ScreenManager->GetMagIndexOfForm(w.app)) / 1000.0;
    const int width = w.control ? w.control->width() : 0;
    const int height = w.control ? w.control->height() : 0;
    BarePoints points(w.root.path());
    bool found = w.control != nullptr;
    bool written = points.ok;
    for (auto _ : state) {
        double ex[5] = {};
        double ey[5] = {};
        for (int k = 0; k < 5 && found; ++k) {
            KyrCom->MoveStageAll(xs[k] * 1000.0, ys[k] * 1000.0, 0.0, 0.0, 0.0, 0);
            while (w.app->IsStageMoving())
                WaitWithMessages(100);
            imagedframes::ScanAcbFrames(*w.control);
            imagedframes::ScanOneFrame(*w.control);
            double px = 0.0;
            double py = 0.0;
            found = w.control->SearchWaferEdge(0, 0, width, height, directions[k], px, py) == 1;
            ex[k] = xs[k] + (px - width / 2.0) * pixelMm;
            ey[k] = ys[k] + (height / 2.0 - py) * pixelMm;
            written = written && points.Record(k, ex[k], ey[k]);
        }
        benchmark::DoNotOptimize(w.app->StageLink.AlignByFlat(3, ex, ey, 0.0, 0.0, ex + 3, ey + 3));
    }
    if (!found || !written)
        state.SkipWithError(found ? "a point was not written" : "an edge was not found");
}
KYR_BENCHMARK(BM_CoarseAlignImaged_Lib)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace coarse_align_bench
