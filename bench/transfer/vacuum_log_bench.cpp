// The vacuum log: one entry appended to a month table that already holds
// 45,000 lines (a month of minute entries), through the log window as the
// program appends (open the month's table, append, close it again while the
// window is hidden), beside the library calls an append shared with other
// writers stands on: the lock file beside the table taken (flock), the line
// stamped with the local time (QDateTime), appended through QFile, both
// closed. (The pairing was once the bare QFile append of a fixed line,
// without the lock every writer of a shared table needs and without the
// clock reading and local-time conversion every entry of a log needs.)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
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

// A month's table of kLines pressure lines in a fresh folder.
QString fillMonth(const QTemporaryDir& dir)
{
    SetScreensHomePathProvider([path = dir.path()] { return path; });
    const auto table = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName());
    table->CreateTable();
    QByteArray bytes;
    for (int i = 0; i < kLines; ++i)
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

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace vacuum_log_bench
