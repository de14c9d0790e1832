// The scan boards' get and set requests (their automatic functions ask one
// per focus step) beside the one instrument call each stands on, and the
// Status page's tick beside the calls any such tick stands on: the same
// instrument reads (stage position, each axis's motion, holder position, ion
// source state, vacuum) and the five position texts formatted and set. (The
// tick's pairing was once the stage position alone, one read of its ten.)
// Targets: under 50 us a board request, under 2 ms a tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/harness/SimCallCount.h"
#include "bench/harness/WidgetBench.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/tests/MainWorld.h"

namespace scan_board_bench
{
namespace
{

struct Boards {
    Boards()
    {
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        const QString home = QDir(root.path()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        // The system information wants the program folder to exist.
        QDir().mkpath(QDir(root.path()).filePath(QStringLiteral("bin")));
        InstallDialogService(&answers);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        KyrSysInfo = new TKyrSysInfo();
        world = std::make_unique<MainWorld>(home, QList<QRect> { QRect(0, 0, 1280, 1024) });
        CreateForm(ViewForm);
        SimInstrument::instance().clearCalls();
    }
    ~Boards()
    {
        ViewForm->Free();
        ViewForm = nullptr;
        world.reset();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        // The system information named its folders for the process; the
        // next run has folders of its own.
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        InstallDialogService(nullptr);
    }
    QTemporaryDir root;
    DialogAnswerer answers;
    std::unique_ptr<MainWorld> world;
};

constexpr int kElectronBoard = 1;
constexpr int kIonBoard = 0;
constexpr int kOLFine = 19;

} // namespace

// A focus step of the ion board: the objective lens fine value read back.
static void BM_BoardGet_Kyr(benchmark::State& state)
{
    Boards boards;
    for (auto _ : state) {
        Form_KyrMain->ScanBoardGetExternalReq(nullptr, kIonBoard, kOLFine, 0);
        SimInstrument::instance().clearCalls();
    }
}
KYR_BENCHMARK(BM_BoardGet_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_BoardGet_Lib(benchmark::State& state)
{
    Boards boards;
    double value = 0.0;
    for (auto _ : state) {
        value += KyrCom->GetOLFSet();
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(value);
}
KYR_BENCHMARK(BM_BoardGet_Lib)->Unit(benchmark::kMicrosecond);

// A focus step's new value: the ion board's and the electron board's, the
// latter limited to the boards' scale first.
static void BM_BoardSet_Kyr(benchmark::State& state)
{
    Boards boards;
    const int board = static_cast<int>(state.range(0));
    double value = 4.0;
    for (auto _ : state) {
        Form_KyrMain->ScanBoardSetExternal(nullptr, board, kOLFine, value);
        value = value > 6.0 ? 4.0 : value + 0.01;
        SimInstrument::instance().clearCalls();
    }
}
KYR_BENCHMARK(BM_BoardSet_Kyr)->Arg(kIonBoard)->Arg(kElectronBoard)->Unit(benchmark::kMicrosecond);

static void BM_BoardSet_Lib(benchmark::State& state)
{
    Boards boards;
    const bool electron = state.range(0) == kElectronBoard;
    double value = 4.0;
    for (auto _ : state) {
        if (electron)
            KyrCom->SetJSemOL(value * 10.0);
        else
            KyrCom->SetOLFine(value);
        value = value > 6.0 ? 4.0 : value + 0.01;
        SimInstrument::instance().clearCalls();
    }
}
KYR_BENCHMARK(BM_BoardSet_Lib)->Arg(kIonBoard)->Arg(kElectronBoard)->Unit(benchmark::kMicrosecond);

static void BM_StatusTick_Kyr(benchmark::State& state)
{
    Boards boards;
    const auto pass = [] { Form_KyrMain->TimerMonitorTimer(); };
    for (auto _ : state) {
        pass();
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, pass);
}
KYR_BENCHMARK(BM_StatusTick_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_StatusTick_Lib(benchmark::State& state)
{
    Boards boards;
    QWidget host;
    std::vector<std::unique_ptr<TLabel>> labels;
    for (int i = 0; i < 5; ++i)
        labels.push_back(std::make_unique<TLabel>(&host));
    host.show();
    int n = 0;
    int sink = 0;
    const auto pass = [&] {
        TKyrCom& k = *KyrCom;
        float v[5] = {};
        k.GetStagePosition(v[0], v[1], v[2], v[3], v[4]);
        for (int axis = 0; axis < 5; ++axis)
            sink += k.IsStageAxisMoving(axis);
        sink += k.GetHolderPosition();
        if (StartupForm && StartupForm->ActiveIonCtrlX1)
            sink += StartupForm->ActiveIonCtrlX1->IntProperty(TActiveIonCtrlX::kStatusCodeProperty);
        sink += k.IsVacuumNotReady();
        ++n;
        for (int axis = 0; axis < 5; ++axis)
            labels[static_cast<size_t>(axis)]->setText(Format("%8.3f", { v[axis] / 1000.0 + (n % 2) }));
    };
    for (auto _ : state) {
        pass();
        SimInstrument::instance().clearCalls();
    }
    CountSimCalls(state, pass);
    benchmark::DoNotOptimize(sink);
}
KYR_BENCHMARK(BM_StatusTick_Lib)->Unit(benchmark::kMicrosecond);

int BenchMain(int argc, char** argv)
{
    WidgetBenchApp app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace scan_board_bench
