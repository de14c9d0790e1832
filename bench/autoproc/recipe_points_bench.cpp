// The points of a recipe: 10,000 Wafer Map points built (5,000 selected dies
// of a 300 mm wafer, two sub-dies each) and the 10,000 points of a 100 x 100
// Step Repeat recipe moved to a new stepping, each through the auto
// execution window in one transaction, beside Qt SQL inserting (updating)
// the same rows in one transaction with one prepared statement.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/FormAutoProc.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProcDataTable.h"

namespace recipe_points_bench
{
namespace
{
// Both recipes must come to this number: 5,000 dies with two sub-dies each, and 100 by 100 steps.
// The checks after the loops compare the table with it.
constexpr int kPoints = 10000;

// The windows the building reads, over a root of their own.
class World
{
public:
    World()
    {
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        SetKyrDataBaseFolder({});
        QDir().mkpath(KyrDataBaseFolder());
        // The dialog service points at the member answers, so the destructor takes it out after
        // the windows are gone.
        InstallDialogService(&answers);
        FormAutoProc = new TFormAutoProc();
        FormProcPlanning = new TFormProcPlanning();
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
        FormActiveDieMap = new TFormActiveDieMap();
        Table proc;
        (void)procdata::OpenTable(proc);
        // One processing row is written, and the single true entry in ProcSelected selects one
        // processing for the planning window. Both are in place before any recipe is built.
        proc.AppendRecord({ 1, QStringLiteral("pattern"), 0.0, 0.0, 0.25, 0.0, 0.0, 1.0, 2.0, 0.0, 50.0 });
        FormProcPlanning->ProcSelected = { true };
    }
    ~World()
    {
        // The windows are deleted in the reverse order of their creation, and each global is
        // cleared so that it does not dangle until the next World.
        delete FormActiveDieMap;
        FormActiveDieMap = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        InstallDialogService(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A 300 mm wafer of 2.5 mm dies: the first 5,000 active dies selected,
    // each with both of its sub-dies.
    static void waferMap()
    {
        TFormLinkageApp& l = *FormLinkageApp;
        l.ComboWaferSize->setText(QStringLiteral("300"));
        l.EditDiePitchX->setText(QStringLiteral("2.5"));
        l.EditDiePitchY->setText(QStringLiteral("2.5"));
        // Half the die pitch in X and the full pitch in Y make two sub-dies side by side, which
        // must agree with InitSubDies(2, 1) below.
        l.EditSubDiePitchX->setText(QStringLiteral("1.25"));
        l.EditSubDiePitchY->setText(QStringLiteral("2.5"));
        for (TEdit* e : { l.EditOrgOffsetX, l.EditOrgOffsetY, l.EditRefOffsetX, l.EditRefOffsetY })
            e->setText(QStringLiteral("0"));
        // Applied after all the edits are filled and before the die map is read. At 2.5 mm a 300
        // mm wafer is 120 dies across, roughly 11,300 by area, which leaves ample room for 5,000.
        l.ApplyWaferInfo();
        TDefectMap& m = *l.DefectMap;
        FormActiveDieMap->InitSubDies(2, 1);
        int selected = 0;
        // The loop goes on after 5,000 dies are taken, so that every remaining die is explicitly
        // deselected.
        for (int d = 0; d < m.GetCountX() * m.GetCountY(); ++d) {
            const bool take = selected < kPoints / 2 && m.GetDieEnable(d);
            m.SetDieSelect(d, take);
            if (!take)
                continue;
            ++selected;
            // The sub-die list is indexed by the same die number as the map. Both sub-dies are
            // switched on, giving two points per selected die.
            TSubDieMap& sub = FormActiveDieMap->SubDieMapList.Items[static_cast<size_t>(d)];
            sub.SetActive(0, true);
            sub.SetActive(1, true);
        }
    }

    // A new recipe with no points: the table emptied first.
    static void freshRecipe()
    {
        // Emptying the points on each call keeps a build from adding to the last one, so the table
        // can be compared with exactly kPoints. The tables are checked first because
        // BM_WaferMapBuild_Lib leaves the point table closed after each call.
        TFormAutoProc& w = *FormAutoProc;
        (void)w.CheckAutoProcTables();
        w.TableAutoProcData->EmptyTable();
        (void)w.AppendNewRecipe();
        w.KyrBtnNewRecipe->setDown(true);
    }

    // The file that the raw SQL connections open, which is the window's own point table; the table
    // must have been created before they use it.
    static QString pointFile()
    {
        return QDir(KyrDataBaseFolder()).filePath(QString::fromLatin1(autoproclayout::kPointTable));
    }

    QTemporaryDir root;
    DialogAnswerer answers;
};

// Counts through a table object of its own, so the result does not depend on the window's table
// being open or on its current record.
int pointCount()
{
    Table t(QString::fromLatin1(autoproclayout::kDatabase), QString::fromLatin1(autoproclayout::kPointTable));
    t.Open();
    return t.RecordCount();
}

// The rows a build wrote (blobs are null in them), in ProcID order.
std::vector<QVariantList> builtRows(QStringList& fields)
{
    // The order of fields is also the order of the values in each returned row. The caller builds
    // its column list from it, so the two must stay matched.
    Table t(QString::fromLatin1(autoproclayout::kDatabase), QString::fromLatin1(autoproclayout::kPointTable));
    t.Open();
    fields.clear();
    for (int i = 0; i < t.FieldCount(); ++i)
        if (!t.Fields(i).IsBlob())
            fields << t.Fields(i).FieldName();
    t.SetIndexName(QStringLiteral("ProcID"));
    return t.ReadRecords(fields);
}

// Fills the planning window with three corners of a 100 by 100 grid. 100 points have 99 gaps, so
// the pitch is 1: an origin of 5 puts the corners at (5, 0), (104, 0) and (104, 99).
void stepRepeat(double originX)
{
    TFormProcPlanning& p = *FormProcPlanning;
    const std::pair<TEdit*, QString> texts[] = { { p.DBEditStepCntX, "100" }, { p.DBEditStepCntY, "100" },
        { p.DBEditRefPosiX, QString::number(originX) }, { p.DBEditRefPosiY, "0" }, { p.DBEditRefPosiZ, "0" },
        { p.EditRefPosiBX, QString::number(originX + 99.0) }, { p.EditRefPosiBY, "0" }, { p.EditRefPosiBZ, "0" },
        { p.EditRefPosiCX, QString::number(originX + 99.0) }, { p.EditRefPosiCY, "99" }, { p.EditRefPosiCZ, "0" } };
    for (const auto& [edit, text] : texts)
        edit->setText(text);
    // Selects the row order; BM_StepRepeatUpdate_Lib computes its positions with X running
    // fastest.
    p.RadioButtonRowBar->setChecked(true);
}
} // namespace

static void BM_WaferMapBuild_Kyr(benchmark::State& state)
{
    World world;
    World::waferMap();
    for (auto _ : state) {
        // Emptying the table and adding the recipe are kept off the clock, so only the building is
        // timed.
        state.PauseTiming();
        World::freshRecipe();
        state.ResumeTiming();
        if (!FormAutoProc->BuildRecipePoints(2))
            state.SkipWithError("not built");
    }
    // Every pass starts from an empty table, so this checks the last build alone.
    if (pointCount() != kPoints)
        state.SkipWithError("points missing");
    state.SetItemsProcessed(state.iterations() * kPoints);
}
KYR_BENCHMARK(BM_WaferMapBuild_Kyr)->Unit(benchmark::kMillisecond);

static void BM_WaferMapBuild_Lib(benchmark::State& state)
{
    World world;
    World::waferMap();
    // One real build supplies the rows, which are read back once and replayed in every pass. Both
    // sides thus write the same values, and this side pays nothing for computing them.
    World::freshRecipe();
    (void)FormAutoProc->BuildRecipePoints(2);
    QStringList fields;
    const std::vector<QVariantList> rows = builtRows(fields);
    QStringList names;
    QStringList marks;
    for (const QString& f : fields) {
        names << QLatin1Char('"') + f + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    // Gives one quoted column and one question mark per field, in the order of fields, so that
    // value i of a row binds to position i.
    const QString insertText = QStringLiteral("INSERT INTO \"AutoProcData\" (%1) VALUES (%2)")
                                   .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (auto _ : state) {
        state.PauseTiming();
        World::freshRecipe();
        // The window's table is closed before a second connection writes to the same file.
        FormAutoProc->TableAutoProcData->Close();
        state.ResumeTiming();
        {
            // Opening the connection, preparing the statement and committing all count in the
            // measured time. The block ends before removeDatabase so that no handle still uses the
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(World::pointFile());
            db.open();
            // Without an explicit transaction SQLite would commit each of the 10,000 inserts
            // separately, and the comparison with the window's single transaction would not hold.
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare(insertText);
            for (const QVariantList& row : rows) {
                for (qsizetype i = 0; i < row.size(); ++i)
                    insert.bindValue(static_cast<int>(i), row[i]);
                if (!insert.exec())
                    state.SkipWithError("not inserted");
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    if (pointCount() != kPoints)
        state.SkipWithError("points missing");
    state.SetItemsProcessed(state.iterations() * kPoints);
}
KYR_BENCHMARK(BM_WaferMapBuild_Lib)->Unit(benchmark::kMillisecond);

static void BM_StepRepeatUpdate_Kyr(benchmark::State& state)
{
    World world;
    World::freshRecipe();
    stepRepeat(0.0);
    (void)FormAutoProc->BuildRecipePoints(1);
    double origin = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // The origin moves by 1 each pass, so every update writes new positions instead of those
        // already stored.
        origin += 1.0;
        stepRepeat(origin);
        // Puts the recipe table on its last record before the update, off the clock.
        FormAutoProc->TableAutoProcRecipe->Last();
        state.ResumeTiming();
        if (!FormAutoProc->UpdateStepPositions())
            state.SkipWithError("not moved");
    }
    // Shows that the update kept the number of points; the new positions themselves are not
    // checked.
    if (pointCount() != kPoints)
        state.SkipWithError("points missing");
    state.SetItemsProcessed(state.iterations() * kPoints);
}
KYR_BENCHMARK(BM_StepRepeatUpdate_Kyr)->Unit(benchmark::kMillisecond);

static void BM_StepRepeatUpdate_Lib(benchmark::State& state)
{
    World world;
    World::freshRecipe();
    stepRepeat(0.0);
    (void)FormAutoProc->BuildRecipePoints(1);
    // Closed once is enough here: the loop changes existing rows and does not call freshRecipe,
    // which would use the table again.
    FormAutoProc->TableAutoProcData->Close();
    double origin = 0.0;
    for (auto _ : state) {
        origin += 1.0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(World::pointFile());
            db.open();
            db.transaction();
            QSqlQuery update(db);
            // Nine columns are set and the tenth placeholder is the key, so the values array below
            // must keep exactly this order.
            update.prepare(QStringLiteral("UPDATE \"AutoProcData\" SET \"StgX\"=?, \"StgY\"=?, \"StgZ\"=?, \"StgT\"=?, "
                                          "\"StgR\"=?, \"ScanR\"=?, \"RevPosiX\"=?, \"RevPosiY\"=?, \"RevPosiZ\"=? "
                                          "WHERE \"ProcID\"=?"));
            for (int i = 0; i < kPoints; ++i) {
                // The position follows from the key: with origin 3, i = 1234 gives column 34 and
                // row 12, so both the stage and the RevPosi columns get X = 37 and Y = 12.
                const int c = i % 100;
                const int r = i / 100;
                const double x = origin + c;
                const double y = r;
                const QVariant values[] = { x, y, 0.0, 1.0, 2.0, 0.0, x, y, 0.0, i };
                for (int k = 0; k < 10; ++k)
                    update.bindValue(k, values[k]);
                if (!update.exec())
                    state.SkipWithError("not updated");
            }
            db.commit();
        }
        // Runs after the block has destroyed the query and the handle, which frees the name "raw"
        // for the next pass.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
KYR_BENCHMARK(BM_StepRepeatUpdate_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    // Must come before QApplication, which loads the platform plugin when constructed; the
    // benchmarks then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace recipe_points_bench
