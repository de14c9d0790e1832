// A click in the linkage window's defect grid among 100,000 defects: the
// row becomes current, the stage command goes out through the wafer link and
// the row is selected on the map; beside a Qt SQL select of the same row by
// its key. Target: under 2 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "bench/harness/LinkageBenchWorld.h"
#include "bench/harness/SimCallCount.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/link/KyrCom.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"

namespace defect_grid_click_bench
{
namespace
{
constexpr int kDefects = 100000;
// A row far down the grid.
constexpr int kRow = 87654;

struct Grid : LinkageBenchWorld {
    QString file;
    Grid()
        : LinkageBenchWorld(false)
    {
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
        Table& t = *FormLinkageApp->TableDefectData;
        file = t.FilePath();
        t.StartTransaction();
        // Lays the defects out in rows of 300, 0.5 mm apart in X, with 0.4 mm between rows; i /
        // 300 is an integer division. ID 87655 gives column 55 of row 292, which is (-47.5, 50.8)
        // mm.
        for (int i = 1; i <= kDefects; ++i)
            t.AppendRecord(
                { i, (i % 300) * 0.5 - 75.0, (i / 300) * 0.4 - 66.0, 0.0, 1.0, 1.0, QStringLiteral("    1") });
        t.Commit();
        t.First();
        FormLinkageApp->DefectMap->LoadDefects();
        // A fitted link: wafer (0, 0) at stage (100, 100) mm.
        FormLinkageApp->StageLink.AddPoint(0.0, 0.0, 100.0, 100.0);
        // With the first pair this describes a plain shift of 100 mm on both axes, with neither
        // rotation nor scaling.
        FormLinkageApp->StageLink.AddPoint(10.0, 0.0, 110.0, 100.0);
    }
    ~Grid()
    {
        // Runs before the base class is torn down, so the window goes while the world it was built
        // in still stands.
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
    }
};

Grid* g_grid = nullptr;

// Built by whichever benchmark runs first and then shared, so the 100,000 records are written
// once. The first call must come after the application exists, since it makes a window.
Grid& grid()
{
    if (!g_grid)
        g_grid = new Grid();
    return *g_grid;
}
} // namespace

static void BM_DefectGridClick_Kyr(benchmark::State& state)
{
    // Must come before the next line: the first call is what sets FormLinkageApp.
    Grid& g = grid();
    TFormLinkageApp& app = *FormLinkageApp;
    const auto pass = [&app] {
        app.DataSourceDefectData->SetCurrentRow(kRow);
        app.DBGridDefectDataCellClick(0);
    };
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(app.DefectMap->SelectedID);
        // Clears the instrument's call record outside the measured time, so it neither grows with
        // the iterations nor counts towards the click.
        state.PauseTiming();
        SimInstrument::instance().clearCalls();
        state.ResumeTiming();
    }
    CountSimCalls(state, pass);
    (void)g;
}
KYR_BENCHMARK(BM_DefectGridClick_Kyr)->Unit(benchmark::kMillisecond);

static void BM_DefectGridClick_Lib(benchmark::State& state)
{
    Grid& g = grid();
    const QString name = QStringLiteral("defect_grid_click_bench");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(g.file);
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT PosiX, PosiY, PosiZ FROM DefectData WHERE ID = ?"));
        for (auto _ : state) {
            // Grid rows count from 0 and IDs from 1, so row 87654 holds ID 87655.
            q.addBindValue(kRow + 1);
            q.exec();
            q.next();
            benchmark::DoNotOptimize(q.value(0).toDouble());
        }
        q.finish();
    }
    // Qt needs every query and handle on a connection gone before its name is removed, hence the
    // inner block around db and q.
    QSqlDatabase::removeDatabase(name);
    state.counters["calls"] = 0;
}
KYR_BENCHMARK(BM_DefectGridClick_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    const int result = RunBenchmarksWithRatios(argc, argv);
    // Frees the window while app is still alive. If a filter ran neither benchmark, the pointer is
    // null and this does nothing.
    delete g_grid;
    return result;
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace defect_grid_click_bench
