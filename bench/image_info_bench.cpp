// Screen 1's image information refreshed from the simulated instrument (it
// runs on every zoom step and every image-condition event) beside the one
// instrument call it cannot do without, the stage position. Target: well
// under 1 ms a refresh.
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
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/KyrMainForm.h"
#include "shell/KyrMainFormSub.h"
#include "shell/StartupMainForm.h"

namespace
{

struct Screen1 {
    Screen1()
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
        host.setGeometry(1300, 0, 1000, 1000);
        scan.resize(1000, 1000);
        Form_KyrMain->AppForm = &host;
        Form_KyrMain->AppScanControl = &scan;
        Form_KyrMain->AppImageInfo = &info;
        ScreenManager->Screen1->ImageForm = &host;
        ScreenManager->Screen1->ScanCtrl = &scan;
        ScreenManager->Screen1->BeamKind = beamkind::Fib;
        SimInstrument::instance().clearCalls();
    }
    ~Screen1()
    {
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
    TImageInfo info;
};

} // namespace

static void BM_ImageInfo_Kyr(benchmark::State& state)
{
    Screen1 screen;
    for (auto _ : state) {
        Form_KyrMain->UpdateImageInfo();
        // The call record of the simulated instrument would grow without end.
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(screen.info.PosiX);
}
BENCHMARK(BM_ImageInfo_Kyr)->Unit(benchmark::kMicrosecond);

static void BM_ImageInfo_Lib(benchmark::State& state)
{
    Screen1 screen;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    for (auto _ : state) {
        KyrCom->GetStagePosition(x, y, z, t, r);
        SimInstrument::instance().clearCalls();
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_ImageInfo_Lib)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
