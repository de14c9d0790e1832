// Screen 1 of the main window on the simulated instrument, as the screen
// benchmarks need it: the link, the shared blocks, both strips, the screen
// manager and one scan control standing in the screen's image window, in a
// temporary root of its own.
#pragma once

#include <memory>

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include "foundation/config/DebugSettings.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/tests/MainWorld.h"

struct Screen1Fixture {
    Screen1Fixture()
    {
        qputenv("KYR_ROOT", root.path().toLocal8Bit());
        // A repetition gets a fresh root: the folders the last one exported
        // are gone with its temporary directory.
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        const QString home = QDir(root.path()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        InstallDialogService(&answers);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        world = std::make_unique<MainWorld>(home, QList<QRect> { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080) });
        Form_KyrMain->setGeometry(1280, 0, 256, 1024);
        host.setGeometry(1300, 0, 1000, 1000);
        scan.resize(1000, 1000);
        Form_KyrMain->AppForm = &host;
        Form_KyrMain->AppScanControl = &scan;
        ScreenManager->Screen1->ImageForm = &host;
        ScreenManager->Screen1->ScanCtrl = &scan;
        ScreenManager->Screen1->BeamKind = beamkind::Fib;
    }
    ~Screen1Fixture()
    {
        scan.StopScanning();
        ScreenManager->Screen1->ScanCtrl = nullptr;
        ScreenManager->Screen1->ImageForm = nullptr;
        Form_KyrMain->AppForm = nullptr;
        Form_KyrMain->AppScanControl = nullptr;
        world.reset();
        InstallDialogService(nullptr);
    }
    Screen1Fixture(const Screen1Fixture&) = delete;
    Screen1Fixture& operator=(const Screen1Fixture&) = delete;

    QTemporaryDir root;
    DialogAnswerer answers;
    QWidget host;
    TAxScanForm scan;
    std::unique_ptr<MainWorld> world;
};
