// A restart of screen 1's live image through the scan start (beam
// preparation on the simulated instrument, geometry and timing, the scan
// control's start) beside the bare start call of the scan control with the
// same arguments. Holding a zoom button restarts the live scan five times a
// second, so a restart must stay well under 2 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/RatioReporter.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/KyrMainForm.h"
#include "shell/KyrMainFormSub.h"
#include "shell/StartupMainForm.h"

namespace
{

// Screen 1 showing the ion beam at a fast speed on its own scan control.
struct LiveScreen {
    LiveScreen()
    {
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        const QString home = QDir(root.path()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        InstallDialogService(&answers);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrCom = link.get();
        SetScreensHomePathProvider([home] { return home; });
        SetKyrDataBaseFolder(QDir(home).filePath(QStringLiteral("DBase")));
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080) }; });
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMain = new TForm_KyrMain();
        Form_KyrMainSub = new TForm_KyrMainSub();
        Form_KyrMain->setGeometry(1280, 0, 256, 1024);
        ScreenManager = new TScreenManager();
        ScreenManager->DoCreate();
        ScreenManager->SetDac16Bit(true);
        host.setGeometry(1300, 0, 1000, 1000);
        scan.resize(1000, 1000);
        Form_KyrMain->AppForm = &host;
        Form_KyrMain->AppScanControl = &scan;
        Form_KyrMain->AppIndex = 3;
        ScreenManager->Screen1->ImageForm = &host;
        ScreenManager->Screen1->ScanCtrl = &scan;
        ScreenManager->Screen1->BeamKind = beamkind::Fib;
        ScreenManager->GetFibScanCtrl()->SetSpeedDwell(0, 0.1);
        SimInstrument::instance().clearCalls();
    }
    ~LiveScreen()
    {
        scan.StopScanning();
        ScreenManager->Screen1->ScanCtrl = nullptr;
        ScreenManager->Screen1->ImageForm = nullptr;
        ScreenManager->Free();
        ScreenManager = nullptr;
        delete Form_KyrMainSub;
        Form_KyrMainSub = nullptr;
        delete Form_KyrMain;
        Form_KyrMain = nullptr;
        KyrCom = nullptr;
        SetMonitorProvider({});
        SetScreensHomePathProvider({});
        SetKyrDataBaseFolder({});
        InstallDialogService(nullptr);
    }
    QTemporaryDir root;
    DialogAnswerer answers;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;
    QWidget host;
    TAxScanForm scan;
};

} // namespace

static void BM_LiveRestart_Kyr(benchmark::State& state)
{
    LiveScreen live;
    for (auto _ : state) {
        Form_KyrMain->StartScreenScan(true);
        // The call record of the simulated instrument would grow without end.
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(live.scan.StartCalls);
}
BENCHMARK(BM_LiveRestart_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_LiveRestart_Lib(benchmark::State& state)
{
    LiveScreen live;
    Form_KyrMain->StartScreenScan(true);
    const std::vector<int> a = live.scan.LastStart.args;
    for (auto _ : state) {
        live.scan.StartFastScan(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
            a[14], a[15]);
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(live.scan.StartCalls);
}
BENCHMARK(BM_LiveRestart_Lib)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
