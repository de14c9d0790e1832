// Tables: appending 10,000 records in one batch and reading them back through
// the table layer, beside Qt SQL doing the same in one transaction with one
// prepared statement.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/db/Table.h"

namespace table_bench
{
namespace
{

// A defect list: number, class, position, size and a remark.
void CreateDefects(const QString& path)
{
    QFile::remove(path);
    Table t(path);
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Class", TFieldType::ftInteger);
    t.FieldDefs().Add("X", TFieldType::ftFloat);
    t.FieldDefs().Add("Y", TFieldType::ftFloat);
    t.FieldDefs().Add("Size", TFieldType::ftFloat);
    t.FieldDefs().Add("Remark", TFieldType::ftString, 32);
    t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
    t.CreateTable();
}

double Coordinate(int i)
{
    return i * 0.37 - 1000.0;
}

} // namespace

static void BM_TableAppendAndReadBack_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Defects.db");
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CreateDefects(path);
        state.ResumeTiming();
        Table t(path);
        t.Open();
        {
            TableBatch batch(t);
            for (int i = 1; i <= count; ++i) {
                t.Append();
                t.FieldByName("No").SetAsInteger(i);
                t.FieldByName("Class").SetAsInteger(i % 7);
                t.FieldByName("X").SetAsFloat(Coordinate(i));
                t.FieldByName("Y").SetAsFloat(-Coordinate(i));
                t.FieldByName("Size").SetAsFloat(0.25 * (i % 13));
                t.FieldByName("Remark").SetAsString(QStringLiteral("particle"));
                t.Post();
            }
            batch.Commit();
        }
        double sum = 0;
        int classes = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            sum += t.FieldByName("X").AsFloat() + t.FieldByName("Y").AsFloat() + t.FieldByName("Size").AsFloat();
            classes += t.FieldByName("No").AsInteger() + t.FieldByName("Class").AsInteger();
            benchmark::DoNotOptimize(t.FieldByName("Remark").AsString());
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(classes);
        if (t.RecordCount() != count)
            state.SkipWithError("records missing");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
KYR_BENCHMARK(BM_TableAppendAndReadBack_Kyr)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_TableAppendAndReadBack_Lib(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Defects.db");
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CreateDefects(path);
        state.ResumeTiming();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(path);
            db.open();
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO \"Defects\" (\"No\", \"Class\", \"X\", \"Y\", \"Size\", "
                                          "\"Remark\") VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 1; i <= count; ++i) {
                insert.bindValue(0, i);
                insert.bindValue(1, i % 7);
                insert.bindValue(2, Coordinate(i));
                insert.bindValue(3, -Coordinate(i));
                insert.bindValue(4, 0.25 * (i % 13));
                insert.bindValue(5, QStringLiteral("particle"));
                insert.exec();
            }
            db.commit();
            QSqlQuery select(db);
            select.setForwardOnly(true);
            select.exec(QStringLiteral("SELECT \"No\", \"Class\", \"X\", \"Y\", \"Size\", \"Remark\" FROM \"Defects\" "
                                       "ORDER BY \"No\", rowid"));
            double sum = 0;
            int classes = 0;
            int seen = 0;
            while (select.next()) {
                sum += select.value(2).toDouble() + select.value(3).toDouble() + select.value(4).toDouble();
                classes += select.value(0).toInt() + select.value(1).toInt();
                benchmark::DoNotOptimize(select.value(5).toString());
                ++seen;
            }
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(classes);
            if (seen != count)
                state.SkipWithError("records missing");
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
KYR_BENCHMARK(BM_TableAppendAndReadBack_Lib)->Arg(10000)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace table_bench
