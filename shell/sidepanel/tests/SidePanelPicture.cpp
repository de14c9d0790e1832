// A picture of the side panel beside the main window's strip on two monitors
// of 1280 x 1024:
//   shell_sidepanel_tests --kyr-helper=side_panel_picture OUT_DIR [-platform xcb]
// The display is one screen of 2560 x 1024 that the program takes for the
// two monitors side by side; the whole screen and each strip are saved.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>

#include "platform/testing/TestEnv.h"
#include "shell/tests/MainWorld.h"

KYR_TEST_HELPER(side_panel_picture)
{
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    QTemporaryDir home;
    MainWorld world(home.path(), { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) });
    world.link().LoadSemConstants();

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

    return saved ? 0 : 1;
}
