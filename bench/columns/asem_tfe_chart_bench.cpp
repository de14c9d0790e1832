// The A-type gun monitor's "Store Load" view of ten days of the gun log
// sampled every 10 s (86,400 rows in three archives and the present log):
// read, convert and hand each curve its points. Target: under 300 ms.
// Beside it, the least any loader of the same files does with library calls
// alone: reading them whole, cutting each line at its commas, converting the
// time stamp's digits and the eleven values with std::from_chars, and handing
// six series of a chart laid out as the window's (a 992 x 470 view with a
// time and a value axis) every row's point in one call each. (This pairing
// once read the files and handed unattached series one prepared list, which
// costs nothing: it left out the parsing and the chart's work that any
// loader does.)
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstring>

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QPointF>
#include <QValueAxis>

#include "bench/harness/StartupWorld.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/asem/ZTFEMonitorForm.h"
#include "columns/tfe/TfeLog.h"
#include "platform/base/Clock.h"

namespace asem_tfe_chart_bench
{
namespace
{
constexpr int kDays = 10;
constexpr int kRowsPerDay = 24 * 360;

QByteArray daysOfLog(const QDateTime& from, int days)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(days) * kRowsPerDay * 96);
    TTFELogSample s;
    for (int i = 0; i < days * kRowsPerDay; ++i) {
        s.RAccV = 5.0 + (i % 17) * 0.01;
        s.RFilA = 2.3 + (i % 5) * 0.001;
        s.RExtV = 3.2;
        s.REmiA = 40.0 + (i % 23) * 0.1;
        s.RVac = 20.0 + (i % 7);
        out += TTfeLog::FormatRow(from.addSecs(10LL * i), s);
        out += "\r\n";
    }
    return out;
}

struct ChartWorld : StartupWorld {
    QStringList files;
    ChartWorld()
    {
        CreateForm(FormZTFEMonitor);
        const QDateTime start = Now().addDays(-kDays);
        const QString archives = FormZTFEMonitor->Log().ArchiveFolderPath();
        QDir().mkpath(archives);
        // Three archives of three days each, then the present day.
        for (int a = 0; a < 3; ++a) {
            const QDateTime from = start.addDays(3LL * a);
            files << QDir(archives).filePath(from.toString(QStringLiteral("MMdd")) + QStringLiteral("TFELog.txt"));
            write(files.last(), daysOfLog(from, 3));
        }
        files << FormZTFEMonitor->Log().LogPath();
        write(files.last(), daysOfLog(start.addDays(9), 1));
        FormZTFEMonitor->SpanDays = kDays + 1;
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the benchmark's log");
    }
};
} // namespace

static void BM_ZTfeChart_Kyr(benchmark::State& state)
{
    ChartWorld world;
    for (auto _ : state) {
        FormZTFEMonitor->LoadStoredSpan();
        benchmark::DoNotOptimize(FormZTFEMonitor->SampleCount());
    }
    if (FormZTFEMonitor->SampleCount() < static_cast<size_t>(kDays * kRowsPerDay))
        state.SkipWithError("not every row reached the chart");
}
KYR_BENCHMARK(BM_ZTfeChart_Kyr)->Unit(benchmark::kMillisecond);

static void BM_ZTfeChart_Lib(benchmark::State& state)
{
    ChartWorld world;
    QChart* chart = new QChart();
    auto* time = new QDateTimeAxis(chart);
    auto* value = new QValueAxis(chart);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(value, Qt::AlignLeft);
    QLineSeries* series[6];
    for (QLineSeries*& s : series) {
        s = new QLineSeries(chart);
        chart->addSeries(s);
        s->attachAxis(time);
        s->attachAxis(value);
    }
    QChartView view(chart);
    view.setGeometry(0, 0, 992, 470);
    time->setRange(Now().addDays(-kDays - 1), Now());
    value->setRange(0, 100);
    const auto number = [](const char* from, const char* to, auto& out) {
        return std::from_chars(from, to, out).ec == std::errc();
    };
    for (auto _ : state) {
        std::array<QList<QPointF>, 6> lines;
        for (QList<QPointF>& l : lines)
            l.reserve(kDays * kRowsPerDay);
        for (const QString& path : world.files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                state.SkipWithError("cannot read the log");
            const QByteArray bytes = f.readAll();
            const char* p = bytes.constData();
            const char* end = p + bytes.size();
            while (p < end) {
                const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (!eol)
                    eol = end;
                // "yyyy/MM/dd hh:mm:ss" then the values, comma after comma.
                int stamp[6] = {};
                const char* at = p;
                bool ok = eol - p > 19;
                for (int k = 0; ok && k < 6; ++k) {
                    const int width = k == 0 ? 4 : 2;
                    ok = number(at, at + width, stamp[k]);
                    at += width + 1;
                }
                double v[11] = {};
                int count = 0;
                for (const char* c = p + 19; ok && c < eol && *c == ',' && count < 11; ++count) {
                    const char* next = static_cast<const char*>(std::memchr(c + 1, ',', static_cast<size_t>(eol - c - 1)));
                    const char* stop = next ? next : (eol[-1] == '\r' ? eol - 1 : eol);
                    ok = number(c + 1, stop, v[count]);
                    c = next ? next : eol;
                }
                if (ok && count == 11) {
                    const qreal x = ((stamp[2] * 24.0 + stamp[3]) * 60 + stamp[4]) * 60 + stamp[5];
                    for (int c = 0; c < 6; ++c)
                        lines[c].append(QPointF(x, v[c]));
                }
                p = eol + 1;
            }
        }
        if (lines[0].size() < kDays * kRowsPerDay)
            state.SkipWithError("not every row was read");
        for (int c = 0; c < 6; ++c)
            series[c]->replace(lines[c]);
    }
}
KYR_BENCHMARK(BM_ZTfeChart_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace asem_tfe_chart_bench
