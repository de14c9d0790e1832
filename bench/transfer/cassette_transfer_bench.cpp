// A cassette load and unload by the main transfer sequence on the simulated
// clock: about two minutes of instrument time (the chambers, the stage and
// the transfer arm of the simulated instrument, one sequence tick a second)
// run as fast as the program can go. Beside it, what the sequence stands on:
// the same simulated span walked by the clock alone with the instrument
// refreshed at the same rate, and the same number of lines appended to a log
// file beside it as the sequence writes to its load/unload log (each stamped
// with the local time, under the lock beside the file, through QFile). (The
// pairing once walked a fixed span without the log lines, which are a third
// of the sequence's own work.)
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "bench/harness/BareLogAppend.h"
#include "bench/harness/TransferBenchFixture.h"
#include "bench/harness/BenchPrograms.h"
#include "transfer/robot/CassetteMainte.h"

namespace cassette_transfer_bench
{
namespace
{

struct World : TransferBenchWorld {
    World() { KyrCom->SetAPositionZ(1.0); }
    // Advances in 100 ms steps until the sequence has a result; the simulated milliseconds taken.
    int64_t run(TFormCassetteMainte& form)
    {
        int64_t t = 0;
        while (form.FResult == 1 && t < 30LL * 60 * 1000) {
            clock.advance(100);
            t += 100;
        }
        return t;
    }
};

int64_t LogLines()
{
    return barelog::LineCount(TFormCassetteMainte::LogTablePath());
}

// The log's lines are counted outside the timing (state given): the count
// reads the whole log, which grows with every run, and is the harness's own.
TransferRunFigures LoadAndUnload(World& w, benchmark::State* state = nullptr)
{
    TransferRunFigures f;
    if (state)
        state->PauseTiming();
    const int64_t linesBefore = LogLines();
    if (state)
        state->ResumeTiming();
    SimInstrument::instance().setVacuumStatus(3, 1);
    TFormCassetteMainte form;
    form.DoCreate();
    form.StartLoad();
    f.spanMs = w.run(form);
    const bool loaded = form.FResult == 0;
    form.StartUnload();
    f.spanMs += w.run(form);
    f.finished = loaded && form.FResult == 0;
    if (state)
        state->PauseTiming();
    f.logLines = LogLines() - linesBefore;
    if (state)
        state->ResumeTiming();
    return f;
}

} // namespace

static void BM_CassetteLoadUnload_Kyr(benchmark::State& state)
{
    World w;
    TransferRunFigures f;
    for (auto _ : state) {
        f = LoadAndUnload(w, &state);
        if (!f.finished)
            state.SkipWithError("the load or the unload did not finish");
    }
    ReportTransferFigures(state, f);
}
KYR_BENCHMARK(BM_CassetteLoadUnload_Kyr)->Unit(benchmark::kMillisecond);

static void BM_CassetteLoadUnload_Lib(benchmark::State& state)
{
    World w;
    const QString path = QFileInfo(TFormCassetteMainte::LogTablePath()).absolutePath() + QStringLiteral("/BareLog.txt");
    const auto appendLine = [&] {
        if (!barelog::AppendStampedLine(
                path, QStringLiteral("yyyy/MM/dd hh:mm:ss"), "\",\"Status \",\" 3: Waiting for the vacuum\"\r\n"))
            state.SkipWithError("append failed");
    };
    // The span and the lines of a run of the sequence in this world,
    // untimed: taken from whichever side ran last, they were a guess when
    // the interleaved repetitions ran this side first. The second run's,
    // as every later run takes them: the first in a fresh world is shorter.
    TransferRunFigures f = LoadAndUnload(w);
    if (f.finished)
        f = LoadAndUnload(w);
    if (!f.finished) {
        state.SkipWithError("the load or the unload whose span is paired did not finish");
        return;
    }
    const int64_t spanPerRunMs = f.spanMs;
    const int64_t logLinesPerRun = f.logLines;
    for (auto _ : state) {
        // The lines spread over the span as the sequence's ticks write them.
        const int64_t steps = spanPerRunMs / 100;
        int64_t written = 0;
        for (int64_t step = 0; step < steps; ++step) {
            w.clock.advance(100);
            SimInstrument::instance().refresh();
            for (; written < logLinesPerRun * (step + 1) / steps; ++written)
                appendLine();
        }
    }
    ReportTransferFigures(state, f);
}
KYR_BENCHMARK(BM_CassetteLoadUnload_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    return RunTransferBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace cassette_transfer_bench
