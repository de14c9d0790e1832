// A picture of the side panel beside the main window's strip on two monitors
// of 1280 x 1024, for scripts/screenshot-sidepanel.sh:
//   shell_sidepanel_tests --kyr-helper=side_panel_picture OUT_DIR [-platform xcb]
// The display is one screen of 2560 x 1024 that the program takes for the
// two monitors side by side; the whole screen and each strip are saved.

#include <memory>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>

#include "foundation/config/Option.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "platform/db/Database.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "screens/HomePath.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/KyrMainForm.h"
#include "shell/KyrMainFormSub.h"
#include "shell/StartupMainForm.h"

KYR_TEST_HELPER(side_panel_picture)
{
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    QTemporaryDir home;
    SetScreensHomePathProvider([h = home.path()] { return h; });
    SetKyrDataBaseFolder(QDir(home.path()).filePath(QStringLiteral("DBase")));
    SetOperationLogFolder(home.path());
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) }; });

    SimInstrument::instance().reset();
    auto blocks = std::make_unique<SimSharedBlocks>();
    auto link = std::make_unique<TKyrCom>();
    link->LoadSemConstants();
    KyrCom = link.get();

    Form_KyrMain = new TForm_KyrMain();
    Form_KyrMain->Option = new TOption(home.path());
    Form_KyrMainSub = new TForm_KyrMainSub();
    ScreenManager = new TScreenManager();
    ScreenManager->DoCreate();

    // The main window's strip stands right of the start-up screen's area on
    // the last monitor; the panel places itself on monitor 0.
    Form_KyrMain->setGeometry(1280 + 1024, 0, 256, 1024);
    Form_KyrMainSub->FormCreate(Form_KyrMainSub);
    Form_KyrMainSub->FormShow(Form_KyrMainSub);
    Form_KyrMain->show();
    Form_KyrMainSub->show();
    for (int n = 0; n < 30; ++n)
        QApplication::processEvents();

    bool saved = Form_KyrMainSub->grab().save(out.filePath(QStringLiteral("side-panel.png")));
    saved = Form_KyrMain->grab().save(out.filePath(QStringLiteral("main-strip.png"))) && saved;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        saved = screen->grabWindow(0).save(out.filePath(QStringLiteral("side-panel-two-monitors.png"))) && saved;

    ScreenManager->Free();
    ScreenManager = nullptr;
    delete Form_KyrMainSub;
    Form_KyrMainSub = nullptr;
    delete Form_KyrMain->Option;
    Form_KyrMain->Option = nullptr;
    delete Form_KyrMain;
    Form_KyrMain = nullptr;
    KyrCom = nullptr;
    link.reset();
    blocks.reset();
    SimInstrument::instance().reset();
    SetMonitorProvider({});
    SetScreensHomePathProvider({});
    SetKyrDataBaseFolder({});
    SetOperationLogFolder({});
    return saved ? 0 : 1;
}
