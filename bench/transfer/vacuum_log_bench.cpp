// The vacuum log: the window opened on a month of 4,500, 45,000 and 450,000
// lines beside the plainest reading of the month's lines, an entry appended
// while it shows beside the bare append and the new line read back, and
// one entry appended to a month table that already holds
// 45,000 lines (a month of minute entries), through the log window as the
// program appends (open the month's table, append, close it again while the
// window is hidden), beside the library calls an append shared with other
// writers stands on: the lock file beside the table taken (flock), the line
// stamped with the local time (QDateTime), appended through QFile, both
// closed. (The pairing was once the bare QFile append of a fixed line,
// without the lock every writer of a shared table needs and without the
// clock reading and local-time conversion every entry of a log needs.)
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include "bench/harness/BareLogAppend.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "platform/db/TextTable.h"
#include "foundation/config/HomePath.h"
#include "transfer/vacuum/FormVacuumLog.h"

namespace vacuum_log_bench
{
namespace
{

constexpr int kLines = 45000;

// A month's table of `lines` pressure lines in a fresh folder.
QString fillMonth(const QTemporaryDir& dir, int lines = kLines)
{
    SetScreensHomePathProvider([path = dir.path()] { return path; });
    const auto table = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName());
    table->CreateTable();
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += table->FormatRecord(
                     { "2026/12/12-09:00:00", "Timer", "Vacuum Pressure", "Main: 1.200E-004   IO: 0.000E+000", 1 })
            + "\r\n";
    QFile f(table->FilePath());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return table->FilePath();
}

} // namespace

static void BM_VacuumLogAppend_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    if (fillMonth(dir).isEmpty()) {
        state.SkipWithError("cannot write the month table");
        return;
    }
    TFormVacuumLog log;
    for (auto _ : state) {
        if (!log.AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Open")))
            state.SkipWithError("append failed");
    }
    SetScreensHomePathProvider({});
}
KYR_BENCHMARK(BM_VacuumLogAppend_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_VacuumLogAppend_Lib(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = fillMonth(dir);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the month table");
        return;
    }
    for (auto _ : state) {
        if (!barelog::AppendStampedLine(
                path, QStringLiteral("yyyy/MM/dd-hh:mm:ss"), "\",\"Event\",\"Gas Valve\",\"Open\",2\r\n"))
            state.SkipWithError("append failed");
    }
    SetScreensHomePathProvider({});
}
KYR_BENCHMARK(BM_VacuumLogAppend_Lib)->Unit(benchmark::kMicrosecond);

namespace
{
// A month of minute entries is some 45,000 lines; a busy month with the
// events of many windows ten times that.
void monthSizes(benchmark::internal::Benchmark* b) { b->Arg(4500)->Arg(45000)->Arg(450000); }

int monthLines(const benchmark::State& state)
{
    return kyrbench::SmokeRun() ? 1000 : static_cast<int>(state.range(0));
}

// The plainest reading of the month for a grid: its bytes read at once and
// every line's start noted, as a line list over the file needs.
size_t readLines(const QString& path, QByteArray& bytes, std::vector<qsizetype>& starts)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bytes = f.readAll();
    starts.clear();
    for (qsizetype at = 0; at < bytes.size();) {
        starts.push_back(at);
        const qsizetype nl = bytes.indexOf('\n', at);
        if (nl < 0)
            break;
        at = nl + 1;
    }
    return starts.size();
}
} // namespace

// The window shown on a month of entries: the month read and the grid
// showing its last lines, then hidden again.
static void BM_VacuumLogOpen_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    if (fillMonth(dir, monthLines(state)).isEmpty()) {
        state.SkipWithError("cannot write the month table");
        return;
    }
    int shown = 0;
    for (auto _ : state) {
        // A window made afresh: one shown before keeps the lines it read.
        state.PauseTiming();
        auto log = std::make_unique<TFormVacuumLog>();
        log->resize(760, 420);
        state.ResumeTiming();
        log->Show();
        QCoreApplication::processEvents();
        shown = log->GridRecordCount();
        state.PauseTiming();
        log.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (shown != monthLines(state))
        state.SkipWithError("the grid does not show the month");
    SetScreensHomePathProvider({});
}
KYR_BENCHMARK(BM_VacuumLogOpen_Kyr)->Apply(monthSizes)->Unit(benchmark::kMillisecond);

static void BM_VacuumLogOpen_Lib(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = fillMonth(dir, monthLines(state));
    QByteArray bytes;
    std::vector<qsizetype> starts;
    for (auto _ : state)
        benchmark::DoNotOptimize(readLines(path, bytes, starts));
    if (starts.size() != static_cast<size_t>(monthLines(state)))
        state.SkipWithError("the month was not read");
    SetScreensHomePathProvider({});
}
KYR_BENCHMARK(BM_VacuumLogOpen_Lib)->Apply(monthSizes)->Unit(benchmark::kMillisecond);

// An entry appended while the window shows the month: the line written and
// the grid showing it.
static void BM_VacuumLogAppendShown_Kyr(benchmark::State& state)
{
    QTemporaryDir dir;
    if (fillMonth(dir, monthLines(state)).isEmpty()) {
        state.SkipWithError("cannot write the month table");
        return;
    }
    TFormVacuumLog log;
    log.Show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (!log.AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Open")))
            state.SkipWithError("append failed");
    }
    if (log.GridRecordCount() != monthLines(state) + static_cast<int>(state.iterations()))
        state.SkipWithError("the grid does not show every entry");
    log.hide();
    SetScreensHomePathProvider({});
}
KYR_BENCHMARK(BM_VacuumLogAppendShown_Kyr)->Apply(monthSizes)->Unit(benchmark::kMicrosecond);

namespace
{
// The plainest grid of a month's lines: a table model that knows how many
// lines there are and shows none of them, one row added per line.
class PlainLines : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void add(int n)
    {
        beginInsertRows({}, rows, rows + n - 1);
        rows += n;
        endInsertRows();
    }
    int rows = 0;
};
} // namespace

// Its pair: the bare locked append, the new line read back from where the
// file ended and added as a row of a shown table view scrolled to its end.
static void BM_VacuumLogAppendShown_Lib(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = fillMonth(dir, monthLines(state));
    qint64 end = QFileInfo(path).size();
    PlainLines lines;
    lines.add(monthLines(state));
    QTableView view;
    view.resize(760, 420);
    view.setModel(&lines);
    // As the window's grid: rows of one height, no row numbers.
    view.verticalHeader()->setDefaultSectionSize(18);
    view.verticalHeader()->hide();
    view.show();
    QCoreApplication::processEvents();
    QByteArray tail;
    for (auto _ : state) {
        if (!barelog::AppendStampedLine(
                path, QStringLiteral("yyyy/MM/dd-hh:mm:ss"), "\",\"Event\",\"Gas Valve\",\"Open\",2\r\n"))
            state.SkipWithError("append failed");
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(end))
            state.SkipWithError("cannot read the new line");
        tail = f.readAll();
        end += tail.size();
        lines.add(static_cast<int>(tail.count('\n')));
        view.scrollToBottom();
    }
    SetScreensHomePathProvider({});
}
KYR_BENCHMARK(BM_VacuumLogAppendShown_Lib)->Apply(monthSizes)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace vacuum_log_bench
