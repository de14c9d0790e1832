// Pictures of the program's windows in named scenes (PictureScenes.h), drawn
// offscreen. scripts/pictures.sh runs the first test with KYR_PICTURES naming
// one scene (or a window by object or class name, drawn with its pages) and
// KYR_PICTURES_DIR the folder; KYR_PICTURES=--list prints the scenes.

#include <iostream>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "screens/manager/Monitors.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/tests/PictureScenes.h"
#include "shell/startup/tests/StartupTestFixture.h"

// Draws program windows to picture files and checks the scene table behind them. Each drawing test
// goes through start(), which writes the settings, fakes one monitor, creates the windows and
// shows the main one; only then can a scene or a window lookup find anything to draw. A
// SceneCamera collects the saved count and the failures, which the tests judge at the end. The
// fixture takes the fake monitor away again after each test.
class WindowPictures : public StartupTest
{
protected:
    void TearDown() override
    {
        // The base teardown runs while the scene's monitor is still in force; clearing the
        // provider first would change the screen under it.
        StartupTest::TearDown();
        SetMonitorProvider({});
    }
    // The machine made as the scene asks, every window created and the main
    // window shown on one monitor of the scene's screen.
    static void start(const SceneMachine& m)
    {
        // Both files must be in place before the windows are created, so that creation runs with
        // the scene's settings. Machine type 0 with neither FIB gives MachineType=0, FIRST_FIB=0
        // and SECOND_FIB=0.
        testenv::writeFile(QStringLiteral("Data/KYRDebug.INI"),
            QStringLiteral("[Debug Infomation]\r\nHardState=1\r\nMachineType=%1\r\nFIRST_FIB=%2\r\nSECOND_FIB=%3\r\n")
                .arg(m.machineType)
                .arg(m.firstFib ? 1 : 0)
                .arg(m.secondFib ? 1 : 0)
                .toUtf8());
        testenv::writeFile(QStringLiteral("Data/Option.ini"), QByteArray("[KYR OPTION]\r\n") + m.options);
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, kSceneScreenWidth, kSceneScreenHeight) }; });
        CreateApplicationWindows();
        Form_KyrMain->Show();
        WaitWithMessages(500);
    }
};

TEST_F(WindowPictures, DrawsTheSceneOrWindowKYR_PICTURESNames)
{
    const QString name = qEnvironmentVariable("KYR_PICTURES");
    // Listing comes before the folder check, so it needs no KYR_PICTURES_DIR, and it passes
    // without creating a window.
    if (name == QLatin1String("--list")) {
        for (const PictureScene& s : PictureScenes())
            std::cout << s.name << "\t" << s.what << '\n';
        std::cout << "(or any window's object or class name: the window and its pages)\n";
        return;
    }
    const QString folder = qEnvironmentVariable("KYR_PICTURES_DIR");
    if (name.isEmpty() || folder.isEmpty())
        GTEST_SKIP() << "KYR_PICTURES names no scene or KYR_PICTURES_DIR no folder";
    SceneCamera camera(folder);
    if (const PictureScene* scene = FindPictureScene(name)) {
        start(scene->machine);
        scene->take(camera);
    } else {
        // A name that is no scene gets machine type 0 without either FIB. The window is looked up
        // after start(), since it does not exist earlier.
        start(SceneMachine { 0, false, false, ShippedOptions() });
        QWidget* w = SceneWindow(name);
        ASSERT_NE(w, nullptr) << "no scene and no window named " << qPrintable(name);
        w->show();
        WaitWithMessages(1500);
        camera.windowAndPages(w, name);
    }
    EXPECT_TRUE(camera.failures().isEmpty()) << qPrintable(camera.failures().join(QLatin1Char('\n')));
    // Catches a run that reports no failure yet writes no picture.
    EXPECT_GT(camera.saved(), 0);
    std::cout << camera.saved() << " pictures in " << qPrintable(folder) << '\n';
}

TEST_F(WindowPictures, SceneNamesAreUniqueAndEachSaysWhatItShows)
{
    std::set<std::string> names;
    for (const PictureScene& s : PictureScenes()) {
        // insert() returns false in second for a name already in the set, so a duplicate fails
        // here under its own name.
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_GT(std::strlen(s.what), 10u) << s.name;
        EXPECT_TRUE(s.take) << s.name;
    }
}

TEST_F(WindowPictures, ASceneDrawsItsWindowsWhereTheyStandOnTheScreen)
{
    const PictureScene* scene = FindPictureScene(QStringLiteral("dial-selector"));
    ASSERT_NE(scene, nullptr);
    QTemporaryDir folder;
    SceneCamera camera(folder.path());
    start(scene->machine);
    scene->take(camera);
    EXPECT_TRUE(camera.failures().isEmpty()) << qPrintable(camera.failures().join(QLatin1Char('\n')));
    const QImage shot(QDir(folder.path()).filePath(QStringLiteral("dial-selector.png")));
    ASSERT_FALSE(shot.isNull());
    // The picture covers the whole screen, not just the selector's window, so its size is the
    // screen's.
    EXPECT_EQ(shot.size(), QSize(kSceneScreenWidth, kSceneScreenHeight));
}
