// A wafer load from a pod slot into the main chamber and its unload back,
// on the simulated clock against both robot controller peers with zero
// motion times: the robot commands go over real loopback sockets, the
// instrument's doors, chambers and stage run on simulated time. Beside it,
// what the transfer stands on: the same number of commands over a bare
// QTcpSocket to the same peer, each answered by its acknowledgement and its
// report and the report acknowledged back, as the robot link does, and the
// same simulated span walked by the clock with the instrument refreshed at
// each 100 ms step, and the same number of lines appended to a log file
// beside it as the transfer writes to its sample-loader log (each stamped
// with the local time, under the lock beside the file, through QFile). (The
// pairing once made the round trips alone, neither acknowledging the reports
// nor walking the span the transfer takes; later it left out the log lines,
// some two hundred a load and unload and a fifth of the transfer's own work.)
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include "bench/harness/BareLogAppend.h"
#include "bench/harness/TransferBenchFixture.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/instrument/TransferWorld.h"
#include "tools/peers/wafer_robot_sim/WaferRobotPeer.cpp"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"

namespace wafer_transfer_bench
{
namespace
{

struct Bench : TransferBenchWorld {
    std::unique_ptr<TransferWorld> world;
    std::unique_ptr<WaferRobotPeer> cassette;
    std::unique_ptr<WaferRobotPeer> holder;
    Bench()
        : TransferBenchWorld(true)
    {
        world = std::make_unique<TransferWorld>();
        world->Reset();
        world->ResetWafer();
        SimInstrument::instance().attachTransferWorld(world.get());
        cassette = std::make_unique<WaferRobotPeer>(WaferRobotPeer::Controller::Cassette, world.get());
        holder = std::make_unique<WaferRobotPeer>(WaferRobotPeer::Controller::Holder, world.get());
        (void)cassette->Listen();
        (void)holder->Listen();
        QFile ini(root.path() + QStringLiteral("/Data/RobotPara.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[WAFER_ROBOT]\r\nAddress=127.0.0.1\r\nCassettePort=%1\r\nHolderPort=%2\r\n")
                          .arg(cassette->Port())
                          .arg(holder->Port())
                          .toUtf8());
        ini.close();
        CreateForm(FormSampleLoader);
        CreateForm(FormRobotCommander);
        CreateForm(FormRobotControllerForRorze);
        FormRobotControllerForRorze->ConnectAll();
    }
    ~Bench()
    {
        delete FormRobotControllerForRorze;
        delete FormRobotCommander;
        delete FormSampleLoader;
        cassette.reset();
        holder.reset();
        SimInstrument::instance().attachTransferWorld(nullptr);
        world.reset();
    }
    bool run(TKyrBtn* button)
    {
        TFormRobotCommander::Press(button);
        for (int64_t t = 0; t < 3600000; t += 200) {
            if (!button->Down() && !FormRobotCommander->Sequence->Running)
                return !FormRobotCommander->Sequence->Aborted;
            clock.advance(200);
        }
        return false;
    }
};

int64_t LogLines()
{
    return barelog::LineCount(TFormRobotCommander::LogTablePath());
}

// The log's lines are counted outside the timing (state given): the count
// reads the whole log, which grows with every run, and is the harness's own.
TransferRunFigures LoadAndUnload(Bench& b, benchmark::State* state = nullptr)
{
    TransferRunFigures f;
    if (state)
        state->PauseTiming();
    const int64_t linesBefore = LogLines();
    if (state)
        state->ResumeTiming();
    const int64_t start = b.clock.tickCount();
    b.world->Data().podSlot[0][2] = 1;
    b.world->PeerSetHolder(1);
    b.world->Data().holderAtPort = 0;
    SimInstrument::instance().refresh();
    b.cassette->ClearRecord();
    b.holder->ClearRecord();
    FormRobotCommander->SetSamplePosition(0);
    TFormRobotCommander::Press(FormRobotCommander->BtnMakeSlotMap);
    FormRobotControllerForRorze->SetSelectedSlot(0, 2);
    f.finished = b.run(FormRobotCommander->BtnLoad) && b.run(FormRobotCommander->BtnUnload);
    f.commands = static_cast<int>(b.cassette->Commands().size() + b.holder->Commands().size());
    f.spanMs = b.clock.tickCount() - start;
    if (state)
        state->PauseTiming();
    f.logLines = LogLines() - linesBefore;
    if (state)
        state->ResumeTiming();
    return f;
}

} // namespace

static void BM_WaferLoadUnload_Kyr(benchmark::State& state)
{
    Bench b;
    TransferRunFigures f;
    for (auto _ : state) {
        f = LoadAndUnload(b, &state);
        if (!f.finished)
            state.SkipWithError("the transfer did not finish");
    }
    ReportTransferFigures(state, f);
}
KYR_BENCHMARK(BM_WaferLoadUnload_Kyr)->Unit(benchmark::kMillisecond);

static void BM_WaferLoadUnload_Lib(benchmark::State& state)
{
    Bench b;
    // The commands, span and lines of a transfer in this world, untimed:
    // taken from whichever side ran last, they were first guesses when the
    // interleaved repetitions ran this side first.
    const TransferRunFigures f = LoadAndUnload(b);
    if (!f.finished) {
        state.SkipWithError("the transfer whose work is paired did not finish");
        return;
    }
    const int commandsPerRun = f.commands;
    const int64_t spanPerRunMs = f.spanMs;
    const int64_t logLinesPerRun = f.logLines;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), b.cassette->Port());
    s.waitForConnected(2000);
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString path =
        QFileInfo(TFormRobotCommander::LogTablePath()).absolutePath() + QStringLiteral("/BareLog.txt");
    for (auto _ : state) {
        // The commands and the log lines spread over the span as the transfer
        // sends and writes them.
        const int64_t steps = spanPerRunMs / 100;
        int sent = 0;
        int64_t written = 0;
        for (int64_t step = 0; step < steps; ++step) {
            b.clock.advance(100);
            SimInstrument::instance().refresh();
            for (; written < logLinesPerRun * (step + 1) / steps; ++written) {
                if (!barelog::AppendStampedLine(path, QStringLiteral("yyyy/MM/dd hh:mm:ss"),
                                                "\",\"Status \",\"Checked ARM1\",2\r\n"))
                    state.SkipWithError("append failed");
            }
            for (; sent < commandsPerRun * (step + 1) / steps; ++sent) {
                s.write("GET:CLAMP/ARM1;\r");
                QByteArray got;
                while (!got.contains("INF:") || !got.endsWith('\r')) {
                    if (!s.waitForReadyRead(2000))
                        break;
                    got += s.readAll();
                }
                s.write("ACK" + got.mid(got.indexOf("INF:") + 3));
            }
        }
    }
    ReportTransferFigures(state, f);
}
KYR_BENCHMARK(BM_WaferLoadUnload_Lib)->Unit(benchmark::kMillisecond);

int BenchMain(int argc, char** argv)
{
    return RunTransferBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace wafer_transfer_bench
