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

#include "bench/RatioReporter.h"
#include "bench/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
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
// Three edge points and two points of the bottom flat (mm) of a wafer
// centred at (0.8, -0.5) and turned by 0.3 degrees.
std::pair<double, double> taughtPoint(int k)
{
    const double turn = 0.3 * std::numbers::pi / 180.0;
    const double edges[3] = { 180.0, 90.0, 0.0 };
    double x = 0.0;
    double y = 0.0;
    if (k < 3) {
        x = 100.0 * std::cos(edges[k] * std::numbers::pi / 180.0);
        y = 100.0 * std::sin(edges[k] * std::numbers::pi / 180.0);
    } else {
        x = k == 3 ? -20.0 : 20.0;
        y = -95.77;
    }
    return { 0.8 + std::cos(turn) * x - std::sin(turn) * y, -0.5 + std::sin(turn) * x + std::cos(turn) * y };
}

struct World {
    QTemporaryDir dir;
    SimClock clock;
    DialogAnswerer dialogs;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;
    World()
    {
        qputenv("KYR_ROOT", dir.path().toUtf8());
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrCom = link.get();
        SetKyrDataBaseFolder(QDir(dir.path()).filePath(QStringLiteral("DBase")));
        QDir().mkpath(KyrDataBaseFolder());
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
        KyrCom->SetRotCenterX(0.0);
        KyrCom->SetRotCenterY(0.0);
        SimInstrument& sim = SimInstrument::instance();
        for (int axis = 0; axis < 5; ++axis) {
            sim.setAxisLimits(axis, -360000.0, 360000.0);
            sim.setAxisSpeed(axis, 50000.0);
        }
        // The stage already stands at the wafer's orientation angle.
        sim.setAxisPosition(4, 90000.0);
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->FormCreate(nullptr);
        TDefectMap& map = *FormLinkageApp->DefectMap;
        map.SetWaferSize(200.0);
        map.SetOrientType(TOrientType::otFlat);
        map.SetOrientDirec(TOrientDirec::odBottom);
        Table t(QDir(KyrDataBaseFolder()).filePath(QStringLiteral("CoarseAlignData200Flat.db")));
        TAlignSequence::DefineCoarseTable(t);
        t.CreateTable();
        t.Open();
        for (int k = 0; k < 5; ++k) {
            const auto [x, y] = taughtPoint(k);
            t.AppendRecord({ true, false, x, y, QVariant(), QVariant() });
        }
        t.Close();
        FormLinkageApp->AlignSeq->WrapStep = [](const QString& name, TSequencer::TStep step) -> TSequencer::TStep {
            if (name.startsWith(QLatin1String("StepGetWaferEdge")))
                return [k = name.right(1).toInt()] { return recordEdge(k); };
            static const QStringList image { QStringLiteral("StepStopScan"), QStringLiteral("StepSaveScanSpeed"),
                QStringLiteral("StepStartScan"), QStringLiteral("StepAdjustContrast"),
                QStringLiteral("StepRestoreScanSpeed"), QStringLiteral("StepSingleScan"),
                QStringLiteral("StepComplete"), QStringLiteral("StepFinish") };
            if (image.contains(name))
                return [] { return 1; };
            return step;
        };
    }
    ~World()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        KyrCom = nullptr;
        link.reset();
        blocks.reset();
        SimInstrument::instance().reset();
        SetKyrDataBaseFolder(QString());
        InstallDialogService(nullptr);
        InstallClock(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static int recordEdge(int k)
    {
        Table& t = *FormLinkageApp->TableCoarseAlignData;
        t.SetRecNo(k);
        t.Edit();
        t.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(true);
        t.FieldByName(QStringLiteral("LinkAddrX")).SetAsFloat(KyrCom->GetStageAxisPosition(0) / 1000.0);
        t.FieldByName(QStringLiteral("LinkAddrY")).SetAsFloat(KyrCom->GetStageAxisPosition(1) / 1000.0);
        t.Post();
        return 1;
    }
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
        std::tie(xs[k], ys[k]) = taughtPoint(k);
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
