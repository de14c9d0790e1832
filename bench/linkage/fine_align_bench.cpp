// A fine alignment with its four relay blocks on the simulated instrument and
// clock: the linkage window's fine run, started while the automatic
// sequence's Start is down, drives the stage to the four die references of
// the wafer information, centres each by the offset a matcher reports,
// records the pairs, fits the link and runs a relay block after each point,
// with the run's pauses of simulated time. The template and image steps are
// done at once, so the run measures the sequencer, the moves, the tables and
// the fits. Beside it the same stage moves sent straight to the instrument
// and the link fitted from the four pairs; and, since the run keeps its
// pairs in the fine table so that the link survives a restart, the same
// durable writes through plain Qt SQL: the old pairs deleted, each pair
// inserted as it is measured, and, as the run's finishing step of each
// point does after the scan has stopped, the pair marked as entered into
// the link, each a commit with the table layer's journal and sync settings
// (a commit is a few syncs, which on a busy disk outweigh everything else
// the run does; the moves alone were no fair pairing, nor the inserts
// without the marks); and the run's pauses waited on the same clock.
//
// The imaged pair runs the same alignment on real pictures, as the end-to-end
// test does: the reference pictures grabbed from the program's frames, the
// wafer then moved and turned on a tilted surface, and every step scanning,
// adjusting the contrast and matching on the linkage window's screen; each
// relay block matches pattern B in the ion and the electron picture and adds
// a point to the alignment Z map. Beside it the same four moves, and at each
// the frames the run scans there (about nine of 1000 x 1000 a point; they
// are most of the work, so a pairing with one ion and one electron frame a
// point compared nine frames with two), scanned straight on the scan
// control: on the ion board three live frames judged as the ACB judges them
// and two matched with cv::matchTemplate (the coarse and the fine match), on
// the electron board three live frames judged and one matched (the relay
// block's); and the pairs written as the run writes them (the old ones
// deleted, each pair inserted, then marked as entered, each a commit).
// Target: under 3 s of wall time per imaged alignment.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QImage>
#include <QPointF>
#include <QSqlQuery>
#include <QString>

#include <opencv2/imgproc.hpp>

#include "autoproc/window/FormAutoProc.h"
#include "autoproc/sequence/RelayHeight.h"
#include "bench/harness/BareAlignTable.h"
#include "bench/harness/LinkageBenchWorld.h"
#include "bench/harness/LinkageImagedWorld.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/GrabbedDieReferences.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/imaging/CvImage.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageZMapDlg.h"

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

// One fine run with its relay blocks started as the operator starts it; true
// when it completed with all four relay blocks.
bool RunFineAlign()
{
    FormLinkageApp->BtnFineStartAuto->setDown(true);
    FormLinkageApp->BtnFineStartClick(FormLinkageApp->BtnFineStartAuto);
    const TAlignSequence& seq = *FormLinkageApp->AlignSeq;
    return seq.Result(TAlignRun::Fine).Outcome == TAlignOutcome::Completed
        && seq.StepNames(*FormLinkageApp->FineSeq).count(QStringLiteral("StepMatchHeightFirst")) == 4;
}

void BM_FineAlignWithRelayBlocks_Kyr(benchmark::State& state)
{
    World w;
    bool completed = w.created;
    const int64_t t0 = GetTickCount();
    for (auto _ : state)
        completed = RunFineAlign() && completed;
    if (!completed)
        state.SkipWithError("the fine alignment with its relay blocks did not complete");
    state.counters["pairs"] = FormLinkageApp->StageLink.GetCount();
    state.counters["sim_s"] = double(GetTickCount() - t0) / 1000.0 / double(state.iterations());
}
KYR_BENCHMARK(BM_FineAlignWithRelayBlocks_Kyr)->Unit(benchmark::kMillisecond);

void BM_FineAlignWithRelayBlocks_Lib(benchmark::State& state)
{
    World w;
    QPointF stage[4];
    for (int k = 0; k < 4; ++k)
        stage[k] = w.wafer.truth(w.wafer.refs[k]);
    const BareAlignTable table(w.dir.path(), QStringLiteral("BarePairs.db"),
        { QStringLiteral("WaferAddrX"), QStringLiteral("WaferAddrY"), QStringLiteral("StageAddrX"),
            QStringLiteral("StageAddrY") });
    if (!table.ok()) {
        state.SkipWithError("cannot make the bare pair table");
        return;
    }
    QSqlQuery clear = table.Prepare(QStringLiteral("DELETE FROM Points"));
    QSqlQuery insert = table.Prepare(QStringLiteral("INSERT INTO Points VALUES (1, 0, ?, ?, ?, ?)"));
    QSqlQuery enter = table.Prepare(QStringLiteral("UPDATE Points SET AlignFlag = 1 WHERE rowid = ?"));
    // The run paces its steps on the clock: the sequencer's 100 ms between
    // steps and the settling pauses after each move, some 49 s of simulated
    // time a run with the moves, waited in 100 ms slices that keep the
    // window's messages going. On the simulated clock every slice fires the
    // window world's due timers and processes its events, the same work
    // whoever waits, so this side waits as long a run (measured once,
    // untimed), in the same slices, after its moves. Without it the pairing
    // left out about a third of the run's processor time (the "sim_s"
    // counters show both sides spend the same simulated time).
    const int64_t start = GetTickCount();
    if (!w.created || !RunFineAlign()) {
        state.SkipWithError("the fine alignment whose pauses are paired did not complete");
        return;
    }
    const int64_t runMs = GetTickCount() - start;
    bool written = true;
    const int64_t t0 = GetTickCount();
    for (auto _ : state) {
        const int64_t runStart = GetTickCount();
        TStageLinkNew link;
        written = written && table.Commit(clear);
        for (int k = 0; k < 4; ++k) {
            KyrCom->MoveStageAll(stage[k].x() * 1000.0, stage[k].y() * 1000.0, 0.0, 0.0, 90000.0, 0);
            while (FormLinkageApp->IsStageMoving())
                WaitWithMessages(100);
            const double pair[4] = { w.wafer.refs[k].x(), w.wafer.refs[k].y(), stage[k].x(), stage[k].y() };
            for (double v : pair)
                insert.addBindValue(v);
            written = written && table.Commit(insert);
            enter.addBindValue(insert.lastInsertId());
            written = written && table.Commit(enter);
            link.AddPoint(pair[0], pair[1], pair[2], pair[3]);
        }
        while (GetTickCount() - runStart < runMs)
            WaitWithMessages(100);
        benchmark::DoNotOptimize(link.GetCount());
    }
    if (!written)
        state.SkipWithError("a pair was not written");
    state.counters["sim_s"] = double(GetTickCount() - t0) / 1000.0 / double(state.iterations());
}
KYR_BENCHMARK(BM_FineAlignWithRelayBlocks_Lib)->Unit(benchmark::kMillisecond);

// The imaged world: the wafer of the end-to-end test laid, its pictures
// grabbed and the wafer moved, and the automatic sequence running on the
// tilted surface.
struct ImagedWorld : LinkageImagedWorld {
    ImagedWorld()
    {
        failed = wafer.Lay(*app, *seq);
        relay = std::make_unique<grabbeddiereferences::RelayRun>(*app);
        if (failed.isEmpty() && !relay->ok)
            failed = QStringLiteral("the relay height limit");
    }
    ~ImagedWorld()
    {
        relay.reset();
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
    }
    ImagedWorld(const ImagedWorld&) = delete;
    ImagedWorld& operator=(const ImagedWorld&) = delete;

    grabbeddiereferences::GrabbedWafer wafer;
    std::unique_ptr<grabbeddiereferences::RelayRun> relay;
    QString failed;
};

// The smoke run proves the harness with the pair above; the imaged run, some
// seconds long with its set-up, is the end-to-end test's, which runs it.
bool SkipImagedInSmokeRun(benchmark::State& state)
{
    if (!kyrbench::SmokeRun())
        return false;
    for (auto _ : state) {
    }
    return true;
}

void BM_FineAlignImagedWithRelayBlocks_Kyr(benchmark::State& state)
{
    if (SkipImagedInSmokeRun(state))
        return;
    ImagedWorld w;
    bool completed = w.failed.isEmpty();
    for (auto _ : state) {
        state.PauseTiming();
        w.app->AlignZmap->ClearAll();
        state.ResumeTiming();
        w.app->BtnFineAuto->setDown(true);
        w.app->BtnFineStartAuto->setDown(true);
        w.app->AlignSeq->RunFineAlign();
        completed = completed && w.app->AlignSeq->Result(TAlignRun::Fine).Outcome == TAlignOutcome::Completed
            && w.app->AlignZmap->GetDataNum() == 4;
    }
    if (!completed) {
        const std::string why = w.failed.isEmpty() ? std::string("the imaged fine alignment did not complete")
                                                   : "not set: " + w.failed.toStdString();
        state.SkipWithError(why.c_str());
    }
    state.counters["pairs"] = w.app->StageLink.GetCount();
}
KYR_BENCHMARK(BM_FineAlignImagedWithRelayBlocks_Kyr)->Unit(benchmark::kMillisecond);

void BM_FineAlignImagedWithRelayBlocks_Lib(benchmark::State& state)
{
    if (SkipImagedInSmokeRun(state))
        return;
    ImagedWorld w;
    QImage pattern;
    int mag = 0;
    bool found = w.failed.isEmpty() && w.control && relayheight::PatternB(false, pattern, mag);
    const cv::Mat model = imaging::GreyCopyOf(pattern);
    ScreenManager->SetMagIndexOfKind(0, mag);
    ScreenManager->SetMagIndexOfKind(1, mag);
    const BareAlignTable table(w.root.path(), QStringLiteral("BarePairs.db"),
        { QStringLiteral("WaferAddrX"), QStringLiteral("WaferAddrY"), QStringLiteral("StageAddrX"),
            QStringLiteral("StageAddrY") });
    QSqlQuery clear = table.Prepare(QStringLiteral("DELETE FROM Points"));
    QSqlQuery insert = table.Prepare(QStringLiteral("INSERT INTO Points VALUES (1, 0, ?, ?, ?, ?)"));
    QSqlQuery enter = table.Prepare(QStringLiteral("UPDATE Points SET AlignFlag = 1 WHERE rowid = ?"));
    bool written = table.ok();
    for (auto _ : state) {
        written = written && table.Commit(clear);
        for (int k = 0; k < 4 && found; ++k) {
            const QPointF t = w.wafer.truth(w.wafer.taught[k]);
            KyrCom->MoveStageAll(t.x() * 1000.0, t.y() * 1000.0, w.relay->z0, 0.0, 0.0, 0);
            while (w.app->IsStageMoving())
                WaitWithMessages(100);
            for (int board : { 0, 1 }) {
                w.control->SetActiveBoardId(board);
                // The electron picture is matched before its live frames: after
                // them the plain match, without the run's contrast adjustment,
                // falls under its threshold. The order changes no cost.
                if (board == 0)
                    imagedframes::ScanAcbFrames(*w.control);
                for (int matched = 0; matched < (board == 0 ? 2 : 1); ++matched) {
                    imagedframes::ScanOneFrame(*w.control);
                    cv::Mat scores;
                    cv::matchTemplate(imaging::GreyCopyOf(w.control->Image()), model, scores, cv::TM_CCOEFF_NORMED);
                    double best = 0.0;
                    cv::minMaxLoc(scores, nullptr, &best);
                    // Pattern B is searched for in the electron picture.
                    found = board == 0 || best > 0.5;
                }
                if (board == 1)
                    imagedframes::ScanAcbFrames(*w.control);
            }
            const QPointF wafer = w.wafer.refs[k];
            for (double v : { wafer.x(), wafer.y(), t.x(), t.y() })
                insert.addBindValue(v);
            written = written && table.Commit(insert);
            enter.addBindValue(insert.lastInsertId());
            written = written && table.Commit(enter);
        }
    }
    w.control->SetActiveBoardId(0);
    if (!found || !written)
        state.SkipWithError(found ? "a pair was not written" : "pattern B was not found");
}
KYR_BENCHMARK(BM_FineAlignImagedWithRelayBlocks_Lib)->Unit(benchmark::kMillisecond);

} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace fine_align_bench
