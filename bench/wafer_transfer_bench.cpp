// A wafer load from a pod slot into the main chamber and its unload back,
// on the simulated clock against both robot controller peers with zero
// motion times: the robot commands go over real loopback sockets, the
// instrument's doors, chambers and stage run on simulated time. Beside it,
// the same number of command round trips over a bare QTcpSocket to the same
// peer, which is what the robot link stands on.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <unistd.h>

#include "bench/RatioReporter.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/TransferWorld.h"
#include "shell/StartupMainForm.h"
#include "tools/wafer_robot_sim/WaferRobotPeer.cpp"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"

namespace
{

// Holds everything one benchmark needs: folders, clock, dialogs, simulated instrument, both robot
// peers and the forms that talk to them. Members are destroyed in reverse order after the
// destructor body has run, so the temporary root and the clock outlive everything declared below
// them.
struct Bench {
    QTemporaryDir root;
    SimClock clock;
    DialogAnswerer dialogs;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;
    std::unique_ptr<TransferWorld> world;
    std::unique_ptr<WaferRobotPeer> cassette;
    std::unique_ptr<WaferRobotPeer> holder;
    Bench()
    {
        qputenv("KYR_ROOT", root.path().toUtf8());
        // QFile creates no missing folders, so Data has to exist before RobotPara.ini is opened
        // for writing further down.
        for (const char* folder : { "bin", "Data", "KYR/Data" })
            QDir(root.path()).mkpath(QLatin1String(folder));
        qputenv("KyrDataPath", (root.path() + QStringLiteral("/Data")).toUtf8());
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrSysInfo = new TKyrSysInfo();
        KyrCom = link.get();
        KyrCom->SetBPositionZ(3.0);
        world = std::make_unique<TransferWorld>();
        world->Reset();
        world->ResetWafer();
        SimInstrument::instance().attachTransferWorld(world.get());
        cassette = std::make_unique<WaferRobotPeer>(WaferRobotPeer::Controller::Cassette, world.get());
        holder = std::make_unique<WaferRobotPeer>(WaferRobotPeer::Controller::Holder, world.get());
        (void)cassette->Listen();
        (void)holder->Listen();
        // Written after both Listen calls, because the text takes its port numbers from the peers,
        // and before the controller form is created and told to connect.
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
        // The forms go before the peers they are connected to, and the peers before the world
        // whose raw pointer they were given. The instrument is a process-wide singleton, so it
        // must drop its pointer before the world is freed; likewise KyrCom is cleared before link,
        // its owner, lets go.
        delete FormRobotControllerForRorze;
        delete FormRobotCommander;
        delete FormSampleLoader;
        cassette.reset();
        holder.reset();
        SimInstrument::instance().attachTransferWorld(nullptr);
        world.reset();
        KyrCom = nullptr;
        link.reset();
        blocks.reset();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        SimInstrument::instance().reset();
        // The dialog service and the clock are members of this object, so their global
        // registrations are withdrawn here, while both still exist.
        InstallDialogService(nullptr);
        InstallClock(nullptr);
    }
    // Presses the button, then moves simulated time in 200 ms steps until the button is up and the
    // sequence has stopped. The state is tested before the first step, so a press that leaves
    // nothing running returns without moving the clock. After 3600000 ms, which is 18000 steps, it
    // gives up and returns false, the same answer as for an aborted sequence.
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

// Shared by both benchmarks: the transfer overwrites it with its own count, and the bare socket
// loop repeats that many commands. The 120 applies when no transfer has run before it in this
// process.
int commandsPerRun = 120;

}  // namespace

static void BM_WaferLoadUnload_Kyr(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        // Each iteration puts the starting state back, since the previous one moved the wafer. The
        // slot filled here, [0][2], must be the one selected below with SetSelectedSlot(0, 2).
        // Clearing both records makes the command count cover this iteration alone.
        b.world->Data().podSlot[0][2] = 1;
        b.world->PeerSetHolder(1);
        b.world->Data().holderAtPort = 0;
        SimInstrument::instance().refresh();
        b.cassette->ClearRecord();
        b.holder->ClearRecord();
        FormRobotCommander->SetSamplePosition(0);
        TFormRobotCommander::Press(FormRobotCommander->BtnMakeSlotMap);
        FormRobotControllerForRorze->SetSelectedSlot(0, 2);
        // If the load fails, the || stops there and the unload is not pressed.
        if (!b.run(FormRobotCommander->BtnLoad) || !b.run(FormRobotCommander->BtnUnload))
            state.SkipWithError("the transfer did not finish");
        commandsPerRun = static_cast<int>(b.cassette->Commands().size() + b.holder->Commands().size());
    }
    state.counters["commands"] = commandsPerRun;
}
BENCHMARK(BM_WaferLoadUnload_Kyr)->Unit(benchmark::kMillisecond);

static void BM_WaferLoadUnload_Lib(benchmark::State& state)
{
    Bench b;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), b.cassette->Port());
    s.waitForConnected(2000);
    for (auto _ : state) {
        for (int i = 0; i < commandsPerRun; ++i) {
            s.write("GET:CLAMP/ARM1;\r");
            QByteArray got;
            // The stream may deliver a reply in pieces, so reading goes on until the report has
            // begun and the last byte received is a carriage return. An acknowledgement alone ends
            // in '\r' but lacks "INF:", so the loop keeps waiting. The 2000 ms limit is real time,
            // not simulated time.
            while (!got.contains("INF:") || !got.endsWith('\r')) {
                if (!s.waitForReadyRead(2000))
                    break;
                got += s.readAll();
            }
        }
    }
}
BENCHMARK(BM_WaferLoadUnload_Lib)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must come first. A
    // platform already chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process id keeps the prefixes of programs running at the same time apart: process 4321
    // gets "kyrw4321_".
    qputenv("KYR_SHM_PREFIX", QByteArray("kyrw") + QByteArray::number(getpid()) + "_");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
