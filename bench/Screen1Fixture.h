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

// Builds screen 1's surroundings in process-wide globals and takes them down again when it goes
// out of scope. The constructor goes from the bottom up: root folder, simulated instrument, link,
// folder and monitor providers, main forms, then the screen manager. The image window and scan
// control are the fixture's own members, lent to the screen by plain pointer. Because the globals
// are shared, only one fixture should live at a time.
struct Screen1Fixture {
    Screen1Fixture()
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
        // Two monitors side by side: the second spans x 1280 to 3199, so the main form at x 1280
        // starts on its left edge and the host, 1300 to 2299, lies wholly within it.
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
        ScreenManager->Screen1->ImageForm = &host;
        ScreenManager->Screen1->ScanCtrl = &scan;
        ScreenManager->Screen1->BeamKind = beamkind::Fib;
    }
    ~Screen1Fixture()
    {
        // Scanning ends while the screen still has its control; the lent pointers are then cleared
        // before the manager is freed.
        scan.StopScanning();
        ScreenManager->Screen1->ScanCtrl = nullptr;
        ScreenManager->Screen1->ImageForm = nullptr;
        ScreenManager->Free();
        ScreenManager = nullptr;
        delete Form_KyrMainSub;
        Form_KyrMainSub = nullptr;
        delete Form_KyrMain;
        Form_KyrMain = nullptr;
        // Only the global pointer goes here; the link itself lives until the members are
        // destroyed, after both forms.
        KyrCom = nullptr;
        SetMonitorProvider({});
        SetScreensHomePathProvider({});
        SetKyrDataBaseFolder({});
        InstallDialogService(nullptr);
    }
    Screen1Fixture(const Screen1Fixture&) = delete;
    Screen1Fixture& operator=(const Screen1Fixture&) = delete;

    // Declared first, so destroyed last: the folder is removed once the link, blocks and widgets
    // are gone.
    QTemporaryDir root;
    DialogAnswerer answers;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;
    QWidget host;
    TAxScanForm scan;
};
