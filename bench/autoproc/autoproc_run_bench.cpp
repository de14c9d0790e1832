// The automatic run's bookkeeping: one log line written while the log holds
// 10,000 records (the auto execution window's writer: the current recipe and
// point read, the line appended to the log kept open and in the file before
// the call returns) beside the same stamped line appended through QFile under
// the same lock; and selecting
// a point in a 10,000-point recipe (the current point taken as the selected
// one, its status shown, the three grids' visible rows painted afresh) beside
// Qt SQL reading that point's row by its key.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/FormAutoProc.h"
#include "bench/harness/BareLogAppend.h"
#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"

namespace autoproc_run_bench
{
namespace
{
// Counts both the points in the recipe and the lines in the log, and is also the wrap-around limit
// of the two selection loops. Point names split it into 100 columns by 100 rows.
constexpr int kRecords = 10000;

// Each benchmark builds its own World before its timed loop, so this setup stays out of the
// measured time. The window lives in the global FormAutoProc, so two Worlds must not exist at
// once.
class World
{
public:
    World()
    {
        // The root is set before the data folder is asked for and before the window is made, so
        // that the tables land in the temporary directory.
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        SetKyrDataBaseFolder({});
        QDir().mkpath(KyrDataBaseFolder());
        // The service receives a pointer to a member of this object, so the destructor has to take
        // it out again before the member dies.
        InstallDialogService(&answers);
        FormAutoProc = new TFormAutoProc();
        (void)FormAutoProc->AppendNewRecipe();
        Table& points = *FormAutoProc->TableAutoProcData;
        TableBatch batch(points);
        // The indexes into v are positions in PointFields(), so a change in that field order must
        // be followed here. The first value runs from 0 to 9,999, the range of keys that
        // BM_SelectPointOf10000_Lib looks up.
        for (int i = 0; i < kRecords; ++i) {
            QVariantList v(autoproclayout::PointFields().size());
            v[0] = i;
            v[1] = 0;
            // Both numbers are padded to two characters: i = 1234 gives "Die(34,12)-( 0, 0)" and i
            // = 105 gives "Die( 5, 1)-( 0, 0)".
            v[2] = QStringLiteral("Die(%1,%2)-( 0, 0)").arg(i % 100, 2).arg(i / 100, 2);
            v[25] = i % 5;
            points.AppendRecord(v);
        }
        batch.Commit();
        // A window with an empty recipe list closes its point table when shown.
        FormAutoProc->AddRecipeToLists(0, FormAutoProc->TableAutoProcRecipe->FieldByName(QStringLiteral("Name")).AsString());
        // A fixed size keeps the number of visible grid rows, and so the painting work, the same
        // from run to run. The window must also be shown, since Qt's repaint() does nothing on a
        // hidden widget.
        FormAutoProc->resize(206, 753);
        FormAutoProc->show();
    }
    ~World()
    {
        // The window goes first, while the dialog service and the temporary folder still exist;
        // the members are destroyed after this body.
        delete FormAutoProc;
        FormAutoProc = nullptr;
        InstallDialogService(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The log filled with kRecords lines.
    static void fillLog()
    {
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        // The table is closed before it is created anew, and the lines are then written straight
        // to its file, not through the table.
        if (log.Active())
            log.Close();
        log.CreateTable();
        QFile f(log.FilePath());
        (void)f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // One formatted record is repeated for all lines, so every line has the same length; the
        // line end is added by hand here.
        const QByteArray line = log.FormatRecord({ "2026/12/14 10:00:00", "Action ", "R", "P", "text", 0, 0, 0 })
            + "\r\n";
        for (int i = 0; i < kRecords; ++i)
            f.write(line);
        // Marks the log as already checked, because the file was filled behind the window's back.
        // The QFile flushes and closes when the function returns, before any timed append.
        FormAutoProc->LogTableChecked = true;
    }

    QTemporaryDir root;
    DialogAnswerer answers;
};
} // namespace

static void BM_LogLineAt10000_Kyr(benchmark::State& state)
{
    World world;
    World::fillLog();
    for (auto _ : state)
        FormAutoProc->AutoProcSeq->WriteLog(0, QStringLiteral("Completed GasGun UP"));
    // The log is opened again after the loop to count what reached it: 500 iterations must leave
    // 10,500 records.
    FormAutoProc->OpenLogTable();
    if (FormAutoProc->TableAutoProcLog->RecordCount() != kRecords + static_cast<int>(state.iterations()))
        state.SkipWithError("lines missing");
    FormAutoProc->TableAutoProcLog->Close();
    state.SetItemsProcessed(state.iterations());
}
KYR_BENCHMARK(BM_LogLineAt10000_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_LogLineAt10000_Lib(benchmark::State& state)
{
    World world;
    World::fillLog();
    const QString path = FormAutoProc->TableAutoProcLog->FilePath();
    Table& recipe = *FormAutoProc->TableAutoProcRecipe;
    Table& point = *FormAutoProc->TableAutoProcData;
    for (auto _ : state) {
        // The text begins with the quote that closes the time stamp, so the stamp and its opening
        // quote must come from AppendStampedLine. Both names are read inside the loop, as the
        // window's writer also reads the current recipe and point.
        const QByteArray rest = "\",\"Action \",\"" + recipe.FieldByName(QStringLiteral("Name")).AsString().toUtf8()
            + "\",\"" + point.FieldByName(QStringLiteral("Name")).AsString().toUtf8()
            + "\",\"Completed GasGun UP\",0,0,0\r\n";
        if (!barelog::AppendStampedLine(path, QStringLiteral("yyyy/MM/dd hh:mm:ss"), rest))
            state.SkipWithError("not written");
    }
    state.SetItemsProcessed(state.iterations());
}
KYR_BENCHMARK(BM_LogLineAt10000_Lib)->Unit(benchmark::kMicrosecond);

static void BM_SelectPointOf10000_Kyr(benchmark::State& state)
{
    World world;
    Table& points = *FormAutoProc->TableAutoProcData;
    int recNo = 1;
    for (auto _ : state) {
        // Record numbers start at 1: the first pass selects 2, and 10,000 wraps to 1. Every pass
        // therefore moves to another point.
        recNo = recNo % kRecords + 1;
        points.SetRecNo(recNo);
        FormAutoProc->SelectCurrentPoint();
        FormAutoProc->ShowPointStatus();
        // repaint() paints at once. A queued update() would not be painted inside this loop, as no
        // event loop runs here.
        for (QTableView* g : { FormAutoProc->DBGridPlanSeq, FormAutoProc->DBGridExeSeq, FormAutoProc->DBGridRevSeq })
            g->viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}
KYR_BENCHMARK(BM_SelectPointOf10000_Kyr)->Unit(benchmark::kMillisecond);

static void BM_SelectPointOf10000_Lib(benchmark::State& state)
{
    World world;
    const QString file = QDir(KyrDataBaseFolder()).filePath(QString::fromLatin1(autoproclayout::kPointTable));
    {
        // The inner block destroys the query and the database handle before removeDatabase is
        // called; Qt requires that no handle still uses a connection being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rawselect"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        // Prepared once outside the loop, so each pass costs a bind, a run and the fetch of one
        // row.
        q.prepare(QStringLiteral("SELECT \"Name\", \"Status\" FROM \"AutoProcData\" WHERE \"ProcID\" = ?"));
        int id = 0;
        for (auto _ : state) {
            // Keys start at 0, unlike record numbers: the first pass reads 1, and 9,999 wraps to
            // 0.
            id = (id + 1) % kRecords;
            q.addBindValue(id);
            if (!q.exec() || !q.next())
                state.SkipWithError("no row");
            benchmark::DoNotOptimize(q.value(0));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rawselect"));
    state.SetItemsProcessed(state.iterations());
}
KYR_BENCHMARK(BM_SelectPointOf10000_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must be set before
    // it. The application must in turn exist before a World creates widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace autoproc_run_bench
