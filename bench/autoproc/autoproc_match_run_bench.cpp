// A Step Repeat recipe of 100 points (3 in a smoke run), one die pitch apart, run by the
// automatic sequence on the simulated instrument and clock: stage move and
// arrival, magnifications, ACB before coarse matching, coarse and fine
// pattern matching with their stage corrections, one process area, the
// review image. Reported: the simulated duration, the points finished, the
// matching failures and the frames rendered. Beside it the same work without
// the program's sequence: per point the stage move, the same frames scanned
// straight on the scan control, the same searches on them and the point's
// record written through plain SQL (see the library side). The steps that
// stop the ion scan and run the processing are stood in for: the scan is
// stopped directly and the process view reports a finished processing.
// The frames render on the scan chain's thread, so the benchmark's own CPU
// column (its main thread) leaves most of the work out: the counter
// "process_cpu_s" is the CPU time of every thread of the process over the
// run, the figure to read when the program is pinned to one core.
// Target: the run under 5 s on one core (process_cpu_s, and the wall time
// of `taskset -c 3`).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "bench/harness/BareAlignTable.h"
#include "bench/harness/CountedFrames.h"
#include "bench/harness/LinkageImagedWorld.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/Screen1Fixture.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/PictureFiles.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/CvImage.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ViewTables.h"
#include "screens/view/ImageMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

namespace autoproc_match_run_bench
{
namespace
{
// CPU seconds of every thread of the process so far.
double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A smoke run only proves the world: three points.
int pointCount() { return kyrbench::SmokeRun() ? 3 : 100; }
constexpr int kSide = 800; // screen 1's picture, pixels
constexpr int kFineMag = 14;
constexpr double kPitchMm = 0.25; // the sample's die pitch
// The template frames in pixels of the registered picture: coarse and fine.
// The fine frame holds the die's cross where its bars meet: over one bar
// alone the search finds it anywhere along the bar.
const QRect kCoarse(200, 200, 401, 401);
const QRect kFine(230, 190, 241, 241);
// The live frames the ACB renders at a point before it is satisfied.
constexpr int kAcbFrames = 2;

using Step = std::pair<const char*, int32_t (TAutoProcSequence::*)()>;

// The processing queue as the sequence builds it for this recipe, less the
// steps that are not available yet (stop-scan, the processing check and the
// processing itself).
const std::vector<Step>& builtSteps()
{
    using S = TAutoProcSequence;
    static const std::vector<Step> steps {
        { "StepWaitStageStop", &S::StepWaitStageStop },
        { "StepGasGunUp", &S::StepGasGunUp },
        { "StepWaitGasGunUp", &S::StepWaitGasGunUp },
        { "StepMoveStageToTarget", &S::StepMoveStageToTarget },
        { "StepWaitStageAtTarget", &S::StepWaitStageAtTarget },
        { "StepWaitStageStop", &S::StepWaitStageStop },
        { "StepSetBeamType", &S::StepSetBeamType },
        { "StepAdjustMagForFine", &S::StepAdjustMagForFine },
        { "StepSetMatchBeamCondition", &S::StepSetMatchBeamCondition },
        { "StepGasGunUpForChange", &S::StepGasGunUpForChange },
        { "StepWaitGasGunUp", &S::StepWaitGasGunUp },
        { "StepGasGunDown", &S::StepGasGunDown },
        { "StepWaitGasGunDown", &S::StepWaitGasGunDown },
        { "StepAdjustMagForCoarse", &S::StepAdjustMagForCoarse },
        { "StepSetAcbTargetForMatching", &S::StepSetAcbTargetForMatching },
        { "StepSetAcbScanSpeed", &S::StepSetAcbScanSpeed },
        { "StepStartScan", &S::StepStartScan },
        { "StepAdjustAcbForCoarse", &S::StepAdjustAcbForCoarse },
        { nullptr, nullptr }, // the scan stopped
        { "StepRestoreAcbTarget", &S::StepRestoreAcbTarget },
        { "StepSetMatchScanSpeed", &S::StepSetMatchScanSpeed },
        { "StepStartFrameScan", &S::StepStartFrameScan },
        { "StepMatchCoarse", &S::StepMatchCoarse },
        { "StepAdjustStagePosition", &S::StepAdjustStagePosition },
        { "StepAdjustMagForFine", &S::StepAdjustMagForFine },
        { "StepSetMatchScanSpeed", &S::StepSetMatchScanSpeed },
        { "StepStartFrameScan", &S::StepStartFrameScan },
        { "StepMatchFine", &S::StepMatchFine },
        { "StepAdjustStagePosition", &S::StepAdjustStagePosition },
        { "StepSetCaptureBeamType", &S::StepSetCaptureBeamType },
        { "StepSetCaptureBeamCondition", &S::StepSetCaptureBeamCondition },
        { "StepSetCaptureScanSpeed", &S::StepSetCaptureScanSpeed },
        { "StepStartFrameScan", &S::StepStartFrameScan },
        { "StepCaptureReviewImage", &S::StepCaptureReviewImage },
        { "StepRegisterReviewPosition", &S::StepRegisterReviewPosition },
    };
    return steps;
}

class World
{
public:
    World()
    {
        InstallClock(&clock);
        screen = std::make_unique<Screen1Fixture>();
        screen->scan.resize(kSide, kSide);
        // The boards' start and stop reach the main window as on the
        // instrument: a scan that ends puts the eye up.
        screen->scan.OnScanStartStop = [](int board, int trigger, int type, int display) {
            Form_KyrMain->ScanBoardStartStop(nullptr, board, trigger, type, display);
        };
        // The large view, through whose scan control the main window answers
        // the boards' requests.
        CreateForm(ViewForm);
        // ACB reads and writes the detector's contrast and brightness through
        // the boards' requests, which the main window answers.
        screen->scan.OnSetExternal = [](int board, int infoType, double value) {
            Form_KyrMain->ScanBoardSetExternal(nullptr, board, infoType, value);
        };
        screen->scan.OnGetExternalReq = [](int board, int infoType1, int infoType2) {
            Form_KyrMain->ScanBoardGetExternalReq(nullptr, board, infoType1, infoType2);
        };
        // The magnification table is the controller's, as the program reads
        // it at start: otherwise the coarse match's offset is turned into
        // micrometres with another table's pitch than the one imaged.
        Form_KyrMain->ModelTableB = SimInstrument::instance().magTable() == magsteps::MagTable::B;
        // The ion beam runs its first condition, whose one-frame switch the
        // frame scans set, through that condition's aperture, as the
        // program's power-on leaves the column: without it the column stays
        // on its largest hole and every picture mills the sample at the
        // roughest processing current.
        TScanCtrl* ion = ScreenManager->GetFibScanCtrl();
        ion->CurrentIndex = 0;
        const int32_t aperture = ion->GetCurrentCondition()->GetApTableNo();
        KyrCom->SelectAperture(aperture);
        for (int slice = 0; slice < 600 && KyrCom->GetApNo() != aperture; ++slice)
            WaitWithMessages(100);
        apertureInPlace = KyrCom->GetApNo() == aperture;
        Form_KyrMain->StartupFinished = true;
        Form_KyrMainSub->StartupFinished = true;
        SetKyrDataBaseFolder({});
        QDir().mkpath(KyrDataBaseFolder());
        KyrSysInfo = new TKyrSysInfo();
        FactoryForm = new TFactoryForm();
        // The processing left out ends as finished.
        FactoryForm->FProcState = 3;
        TKYRProcData& area = *FactoryForm->ProcArea->KYRProc()->Add();
        area.Param.Left = -2.0;
        area.Param.Top = 2.0;
        area.Param.Width = 4.0;
        area.Param.Height = 4.0;
        area.Param.Enable = true;
        MainteForm = new TMainteForm();
        MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
        (void)MainteForm->AutoProcPara->SetSkipError(true);
        (void)MainteForm->AutoProcPara->SetMatchingRecovery(false);
        // The automatic-execution page as the window makes it at start: the
        // sequence reads its parameters from the page's controls.
        MainteForm->CreateAutoExecControls();
        MainteForm->ShowAutoProcParameters();
        FormAutoProc = new TFormAutoProc();
        (void)FormAutoProc->AppendNewRecipe();
        register_();
    }
    ~World()
    {
        delete FormAutoProc;
        FormAutoProc = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        delete FactoryForm;
        FactoryForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        screen->scan.OnScanStartStop = nullptr;
        ViewForm->Free();
        ViewForm = nullptr;
        screen->scan.OnSetExternal = nullptr;
        screen->scan.OnGetExternalReq = nullptr;
        screen.reset();
        InstallClock(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static TAutoProcSequence& seq() { return *FormAutoProc->AutoProcSeq; }

    // One run of the recipe; the simulated milliseconds it took.
    int64_t run()
    {
        // Each run on a fresh wafer: the holes of the runs before would be
        // drawn into every picture of this one, a cost of the simulated
        // sample, not of the recipe.
        SimInstrument::instance().specimen()->ClearChanges();
        // The last repetition's statuses cleared in one commit, as the
        // window's reset does: not a part of the recipe.
        Table& points = *FormAutoProc->TableAutoProcData;
        TableBatch reset(points);
        for (points.First(); !points.Eof(); points.Next()) {
            points.Edit();
            points.FieldByName(QStringLiteral("Status")).SetAsInteger(0);
            points.Post();
        }
        reset.Commit();
        seq().FillQueue = [](TSequencer& q, TAutoProcSequence::Queue kind) {
            if (kind != TAutoProcSequence::kProcQueue) {
                seq().AddStep(q, QStringLiteral("StepNothing"), [] { return seq().StepNothing(); });
                return;
            }
            for (const auto& [name, step] : builtSteps()) {
                if (!name) {
                    seq().AddStep(q, QStringLiteral("StopScan"), [] {
                        ScreenManager->StopScanControl(1);
                        ScreenManager->SetEyeDown(1, false);
                        return 1;
                    });
                    continue;
                }
                seq().AddStep(q, QLatin1String(name), [step] { return (seq().*step)(); });
            }
        };
        const int64_t start = GetTickCount();
        FormAutoProc->KyrBtnStart->setDown(true);
        seq().Run();
        FormAutoProc->KyrBtnStart->setDown(false);
        return GetTickCount() - start;
    }
    // Points of the last run that finished, and how often the log has a text.
    static int finished()
    {
        Table& points = *FormAutoProc->TableAutoProcData;
        int n = 0;
        for (points.First(); !points.Eof(); points.Next())
            n += points.FieldByName(QStringLiteral("Status")).AsInteger() == 1;
        return n;
    }
    static int logCount(const char* text)
    {
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        int n = 0;
        if (log.Exists())
            for (const QStringList& l : log.ReadRecords()) {
                if (qEnvironmentVariableIsSet("KYR_BENCH_DUMP"))
                    qInfo("%s", qPrintable(l.join(QLatin1Char('|'))));
                n += l[4] == QLatin1String(text);
            }
        return n;
    }

    SimClock clock;
    std::unique_ptr<Screen1Fixture> screen;
    bool apertureInPlace = false;
    // The registered picture and its two templates.
    cv::Mat picture;
    cv::Mat coarse;
    cv::Mat fine;

private:
    static void setRecipe(const char* field, const QVariant& value)
    {
        Table& r = *FormAutoProc->TableAutoProcRecipe;
        r.Edit();
        r.FieldByName(QLatin1String(field)).SetValue(value);
        r.Post();
    }
    // The recipe's pattern registered as the process view does: the picture
    // of the first point at its magnification, and the two frames.
    void register_()
    {
        for (const auto& [field, value] : std::initializer_list<std::pair<const char*, QVariant>> {
                 { "RecipeType", 1 }, { "CoarseMatchEnabled", true }, { "FineMatchEnabled", true },
                 { "SuperFineMatchEnabled", false }, { "CoarseAcbEnabled", true }, { "FineAcbEnabled", false },
                 { "CoarseAfEnabled", false }, { "FineAfEnabled", false }, { "CaptImgEnabled", true },
                 { "AutoMeasureEnabled", false }, { "MagDownStep", 1 }, { "ScanCntMin", 1 },
                 { "MatchingType", QStringLiteral("Pattern") } })
            setRecipe(field, value);
        SimInstrument& sim = SimInstrument::instance();
        sim.setAxisPosition(0, 0.0);
        sim.setAxisPosition(1, 0.0);
        ScreenManager->SetMagIndex(1, kFineMag);
        const double fov = GetFovFactor(ScreenManager->GetBeamKind(1), kFineMag) * kSide;
        (void)seq().StepStartFrameScan();
        const QImage shot = screen->scan.Image().convertToFormat(QImage::Format_Grayscale8);
        const QString org = QDir(KyrSysInfo->GetHomePath()).filePath(QStringLiteral("P0OrgImg.bmp"));
        (void)shot.save(org, "BMP");
        picture = imaging::GreyCopyOf(shot);
        coarse = picture(cv::Rect(kCoarse.x(), kCoarse.y(), kCoarse.width(), kCoarse.height())).clone();
        fine = picture(cv::Rect(kFine.x(), kFine.y(), kFine.width(), kFine.height())).clone();
        Table& points = *FormAutoProc->TableAutoProcData;
        const int recipe = FormAutoProc->TableAutoProcRecipe->FieldByName(QStringLiteral("RecipeID")).AsInteger();
        const int toPanel = (812 - kSide) / 2;
        TableBatch batch(points);
        for (int i = 0; i < pointCount(); ++i) {
            QVariantList v(autoproclayout::PointFields().size());
            v[0] = i;
            v[1] = recipe;
            v[2] = QStringLiteral("P%1").arg(i);
            v[25] = 0;
            points.AppendRecord(v);
            points.Edit();
            const auto set = [&points](const char* field, const QVariant& value) {
                points.FieldByName(QLatin1String(field)).SetValue(value);
            };
            // Positions as the window's point building writes them: the
            // review and measurement positions start at the stage position.
            const double at[5] = { (i % 10) * kPitchMm, (i / 10) * kPitchMm, 0.0, 0.0, 0.0 };
            for (int axis = 0; axis < 5; ++axis) {
                const QLatin1String suffix("XYZTR" + axis, 1);
                for (const char* prefix : { "Stg", "RevPosi", "MeasurePosi" })
                    points.FieldByName(QLatin1String(prefix) + suffix).SetAsFloat(at[axis]);
            }
            set("ImgSize", fov);
            set("OrgImgFile", org);
            set("BeamType", 0);
            for (const auto& [prefix, r] : { std::pair { "Coarse", kCoarse }, { "Fine", kFine } }) {
                const QString k = QLatin1String(prefix);
                points.FieldByName(k + QStringLiteral("RefLeft")).SetAsInteger(r.x() + toPanel);
                points.FieldByName(k + QStringLiteral("RefTop")).SetAsInteger(r.y() + toPanel);
                points.FieldByName(k + QStringLiteral("RefWidth")).SetAsInteger(r.width());
                points.FieldByName(k + QStringLiteral("RefHeight")).SetAsInteger(r.height());
                points.FieldByName(k + QStringLiteral("ImgOffsetX")).SetAsInteger(r.center().x() - kSide / 2);
                points.FieldByName(k + QStringLiteral("ImgOffsetY")).SetAsInteger(r.center().y() - kSide / 2);
            }
            points.Post();
        }
        batch.Commit();
        points.First();
    }
};

World* g_world = nullptr;

void BM_StepRepeatMatchRun_Kyr(benchmark::State& state)
{
    int64_t simulated = 0;
    double cpu = 0.0;
    const kyrbench::CountedFrames frames(g_world->screen->scan.ActiveBoardId());
    // The matching's working pictures taken from or put on the disk: the
    // point's picture and the templates are the same at every point.
    const picturefiles::Counts filesBefore = picturefiles::IoCounts();
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        simulated = g_world->run();
        cpu = ProcessCpuSeconds() - before;
    }
    const picturefiles::Counts filesAfter = picturefiles::IoCounts();
    state.counters["picture_reads"] = filesAfter.reads - filesBefore.reads;
    state.counters["picture_writes"] = filesAfter.writes - filesBefore.writes;
    state.counters["process_cpu_s"] = cpu;
    state.counters["frames"] = static_cast<double>(frames.Rendered());
    state.counters["simulated_s"] = static_cast<double>(simulated) / 1000.0;
    state.counters["finished"] = World::finished();
    state.counters["match_failures"] = World::logCount("Pattern Matching Failure");
    state.counters["acb_failures"] = World::logCount("Adjust ACB Failure");
    if (!g_world->apertureInPlace)
        state.SkipWithError("the ion column did not reach the condition's aperture");
}
KYR_BENCHMARK(BM_StepRepeatMatchRun_Kyr)->Unit(benchmark::kMillisecond)->Iterations(1);

// The point's record as the run keeps it, in a bare table: its review
// image, its review position and its status, each written in a commit of
// its own as the run posts them.
struct BarePoints {
    explicit BarePoints(const QString& folder)
        : table(folder, QStringLiteral("BareMatchRun.db"),
              "Status INTEGER, RevImg BLOB, RevPosiX REAL, RevPosiY REAL, RevPosiZ REAL, RevPosiT REAL, RevPosiR REAL")
    {
        // Each row starts with its review position at the point, as the
        // program's points do.
        QSqlQuery append = table.Prepare(QStringLiteral(
            "INSERT INTO Points (Status, RevPosiX, RevPosiY, RevPosiZ, RevPosiT, RevPosiR) VALUES (0, ?, ?, 0, 0, 0)"));
        for (int k = 0; k < pointCount() && ok; ++k) {
            append.addBindValue((k % 10) * kPitchMm);
            append.addBindValue((k / 10) * kPitchMm);
            ok = table.ok() && table.Commit(append);
        }
    }
    // Point k (from 0): its review image and where it was taken, stage
    // units.
    bool Record(int k, const QByteArray& image, const double (&at)[5])
    {
        review.addBindValue(image);
        review.addBindValue(k + 1);
        for (const double v : at)
            position.addBindValue(v);
        position.addBindValue(k + 1);
        status.addBindValue(k + 1);
        return table.Commit(review) && table.Commit(position) && table.Commit(status);
    }

    BareAlignTable table;
    bool ok = true;
    QSqlQuery review = table.Prepare(QStringLiteral("UPDATE Points SET RevImg = ? WHERE rowid = ?"));
    QSqlQuery position = table.Prepare(QStringLiteral(
        "UPDATE Points SET RevPosiX = ?, RevPosiY = ?, RevPosiZ = ?, RevPosiT = ?, RevPosiR = ? WHERE rowid = ?"));
    QSqlQuery status = table.Prepare(QStringLiteral("UPDATE Points SET Status = 1 WHERE rowid = ?"));
};

// The best place of the model in the frame the control holds.
double Search(TAxScanForm& control, const cv::Mat& model)
{
    const cv::Mat frame = imaging::GreyCopyOf(control.Image());
    cv::Mat res;
    double best = 0.0;
    cv::Point at;
    cv::matchTemplate(frame, model, res, cv::TM_CCOEFF_NORMED);
    cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
    return best;
}

// The same work without the program: at every point the stage sent straight
// to the instrument and waited for, the magnifications set on the link with
// the pauses the run waits after each change (on the same clock: each 100 ms
// of it a pass of the event loop and the simulated instrument's pump,
// whoever waits), the ACB's live frames (each judged by its mean and spread)
// and the coarse, fine and review frames scanned straight on screen 1's scan
// control, the coarse and fine searches on their frames, the review image
// encoded and the point's record written through plain SQL. The frames are
// most of the run's cost (each a render of the specimen on the scan chain's
// thread), so a pairing with the searches alone on one stored picture
// compared five frames a point with none; the counter "frames" shows both
// sides render the same number.
void BM_StepRepeatMatchRun_Lib(benchmark::State& state)
{
    TAxScanForm& scan = g_world->screen->scan;
    const QTemporaryDir folder;
    BarePoints points(folder.path());
    bool written = points.ok;
    bool arrived = true;
    const kyrbench::CountedFrames frames(scan.ActiveBoardId());
    // A magnification set and the pause after it.
    const auto settle = [](int mag, int pauseMs) {
        KyrCom->SetMagIndex(mag);
        for (int slice = 0; slice < pauseMs / 100; ++slice)
            WaitWithMessages(100);
    };
    int64_t simulated = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const int64_t start = GetTickCount();
        SimInstrument::instance().specimen()->ClearChanges();
        for (int i = 0; i < pointCount() && written; ++i) {
            const double x = (i % 10) * kPitchMm * 1000.0;
            const double y = (i / 10) * kPitchMm * 1000.0;
            KyrCom->MoveStageAll(x, y, 0.0, 0.0, 0.0, 0);
            // Until the stage reports it is there and still (the blocks
            // show the move a pump after it is sent).
            bool there = false;
            for (int slice = 0; slice < 600 && !there; ++slice) {
                WaitWithMessages(100);
                there = !KyrCom->IsStageAxisMoving(0) && !KyrCom->IsStageAxisMoving(1)
                    && std::abs(KyrCom->GetStageAxisPosition(0) - x) < 1.0
                    && std::abs(KyrCom->GetStageAxisPosition(1) - y) < 1.0;
            }
            arrived = arrived && there;
            settle(kFineMag, 3000);
            settle(kFineMag - 1, 500);
            imagedframes::ScanAcbFrames(scan, kAcbFrames);
            imagedframes::ScanOneFrame(scan);
            benchmark::DoNotOptimize(Search(scan, g_world->coarse));
            settle(kFineMag, 3000);
            imagedframes::ScanOneFrame(scan);
            benchmark::DoNotOptimize(Search(scan, g_world->fine));
            imagedframes::ScanOneFrame(scan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            const bool encoded = buffer.open(QIODevice::WriteOnly) && scan.Image().save(&buffer, "BMP");
            double at[5] = {};
            for (int axis = 0; axis < 5; ++axis)
                at[axis] = KyrCom->GetStageAxisPosition(axis) / 1000.0;
            written = encoded && points.Record(i, bytes, at);
        }
        simulated = GetTickCount() - start;
        cpu = ProcessCpuSeconds() - before;
    }
    state.counters["process_cpu_s"] = cpu;
    state.counters["simulated_s"] = static_cast<double>(simulated) / 1000.0;
    state.counters["frames"] = static_cast<double>(frames.Rendered());
    if (!written || !arrived)
        state.SkipWithError(arrived ? "a point was not written" : "the stage did not reach a point");
}
KYR_BENCHMARK(BM_StepRepeatMatchRun_Lib)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    cv::setNumThreads(1);
    g_world = new World();
    const int result = RunBenchmarksWithRatios(argc, argv);
    delete g_world;
    g_world = nullptr;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace autoproc_match_run_bench
