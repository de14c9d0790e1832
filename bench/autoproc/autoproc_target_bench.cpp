// The stage target of a wafer-map point as the automatic sequence finds it
// (the point and recipe read from their tables, the wafer position through a
// wafer link fitted over 100 pairs, the rotation, the alignment Z map of 1,000
// points for Z, the scan offset) beside the two calls it stands on, the
// link's WaferToStage and the map's ZAt, made directly. Target: within 1.5
// times the direct calls.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/FormAutoProc.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "stage/MapTable.h"
#include "stage/StageZMapDlg.h"

namespace autoproc_target_bench
{
namespace
{
// Both counts work with the multipliers in World: 37 and 61 share no factor with 100, nor 37 and
// 101 with 1,000, so each coordinate takes every step of its range once, in scattered order.
constexpr int kPairs = 100;
constexpr int kMapPoints = 1000;

// Sets up one wafer-map point, a fitted wafer link and a filled Z map, all reached through the
// global windows. Both benchmarks read the same World, which BenchMain creates and deletes.
class World
{
public:
    World()
    {
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        SetKyrDataBaseFolder({});
        QDir().mkpath(KyrDataBaseFolder());
        InstallDialogService(&answers);
        FormAutoProc = new TFormAutoProc();
        (void)FormAutoProc->AppendNewRecipe();
        Table& recipe = *FormAutoProc->TableAutoProcRecipe;
        recipe.Edit();
        // Type 2 goes with the wafer-map point measured here. The recipe row already exists, so it
        // is changed between Edit and Post, while the point below is a new row.
        recipe.FieldByName(QStringLiteral("RecipeType")).SetAsInteger(2);
        recipe.Post();
        Table& points = *FormAutoProc->TableAutoProcData;
        points.Append();
        points.FieldByName(QStringLiteral("ProcID")).SetAsInteger(0);
        // Ties the point to the recipe just made.
        points.FieldByName(QStringLiteral("RecipeID")).SetAsInteger(
            recipe.FieldByName(QStringLiteral("RecipeID")).AsInteger());
        // The same position is written out in BM_WaferMapTarget_Lib, so change both together or
        // the two sides compute different targets.
        points.FieldByName(QStringLiteral("StgX")).SetAsFloat(12.5);
        points.FieldByName(QStringLiteral("StgY")).SetAsFloat(-7.25);
        points.FieldByName(QStringLiteral("ScanX")).SetAsFloat(3.0);
        points.Post();

        FormLinkageApp = new TFormLinkageApp();
        // A slightly turned and scaled wafer measured at 100 places.
        for (int i = 0; i < kPairs; ++i) {
            // The places run from -90 to 88.2 in steps of 1.8; i = 1 gives (-23.4, 19.8).
            const double wx = -90.0 + 180.0 * ((i * 37) % kPairs) / kPairs;
            const double wy = -90.0 + 180.0 * ((i * 61) % kPairs) / kPairs;
            const double a = 0.01;
            // Each pair is the wafer place turned by 0.01 rad, scaled by 1.0001 and shifted by 100
            // on both axes. The wafer centre maps to (100, 100), and the measured point (12.5,
            // -7.25) to about (112.43, 92.63).
            FormLinkageApp->StageLink.AddPoint(wx, wy, 100.0 + 1.0001 * (std::cos(a) * wx + std::sin(a) * wy),
                100.0 + 1.0001 * (-std::sin(a) * wx + std::cos(a) * wy));
        }
        map = new TFormZmap(FormLinkageApp, QStringLiteral("\\AlignZmapTable.ini"));
        // The flag is set by hand because the cells are filled by the code below.
        map->Loaded = true;
        // One row more than the points: they are written from row 1 on, and row 0 is left alone.
        map->Table->setRowCount(kMapPoints + 1);
        for (int i = 0; i < kMapPoints; ++i) {
            // The map spans 10 to 189.82 on both axes, so the point's stage position near (112.43,
            // 92.63) lies well inside it.
            const double x = 10.0 + 180.0 * ((i * 37) % kMapPoints) / kMapPoints;
            const double y = 10.0 + 180.0 * ((i * 101) % kMapPoints) / kMapPoints;
            map->Table->setCells(1, i + 1, MapCellText(x));
            map->Table->setCells(2, i + 1, MapCellText(y));
            // Z is a slight tilt along X plus a wave along Y, so the surface is not flat. At the
            // measured point the formula gives about 3.26.
            map->Table->setCells(3, i + 1, MapCellText(3.0 + 0.001 * x + 0.2 * std::sin(y / 40.0)));
        }
        (void)map->Recalculate();
        // The surface type is set after Recalculate has run over the filled cells, and before
        // either benchmark asks for a Z.
        map->SetSurfaceType(1);
        // World does not delete the map itself; it was constructed with FormLinkageApp, so do not
        // use the pointer once that window is gone.
        FormLinkageApp->AlignZmap = map;
    }
    ~World()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        InstallDialogService(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    QTemporaryDir root;
    DialogAnswerer answers;
    TFormZmap* map = nullptr;
};

// Gives BM_WaferMapTarget_Lib access to the map; it is valid only while BenchMain runs the
// benchmarks.
World* g_world = nullptr;
} // namespace

static void BM_WaferMapTarget_Kyr(benchmark::State& state)
{
    TAutoProcSequence& seq = *FormAutoProc->AutoProcSeq;
    double t[5];
    for (auto _ : state) {
        // Nothing changes between passes, so each one repeats the full path for the same point,
        // table reads included.
        if (!seq.CalcPointTarget(t, true))
            state.SkipWithError("no target");
        benchmark::DoNotOptimize(t);
    }
}
KYR_BENCHMARK(BM_WaferMapTarget_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_WaferMapTarget_Lib(benchmark::State& state)
{
    TStageLinkNew& link = FormLinkageApp->StageLink;
    TFormZmap& map = *g_world->map;
    for (auto _ : state) {
        double sx = 0.0;
        double sy = 0.0;
        (void)link.WaferToStage(12.5, -7.25, sx, sy);
        // Z is looked up at the stage position just computed, not at the wafer position. Table
        // reads, rotation and scan offset have no counterpart on this side.
        double z = map.ZAt(sx, sy, 0.0);
        benchmark::DoNotOptimize(sx);
        benchmark::DoNotOptimize(z);
    }
}
KYR_BENCHMARK(BM_WaferMapTarget_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    // The application is declared before the World is made and outlives it, because the windows
    // are deleted explicitly before this function returns.
    WidgetBenchApp app(argc, argv);
    g_world = new World();
    const int result = RunBenchmarksWithRatios(argc, argv);
    delete g_world;
    g_world = nullptr;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace autoproc_target_bench
