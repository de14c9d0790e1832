#pragma once
// An operator's day on the shipped machine: the shipped data in a fresh
// root, every window created by the main block against the simulated
// instrument on two monitors of 1280 x 1024 side by side (the left one the
// side panel's, the right one the main window's), and the steps an operator
// takes, each through the windows' own buttons.

#include <array>
#include <functional>
#include <initializer_list>
#include <ostream>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QRect>

#include <opencv2/core.hpp>

#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "foundation/windows/ScreenTools.h"
#include "shell/startup/tests/StartupTestFixture.h"
#include "shell/tests/ShippedData.h"

class OperatorDay : public StartupTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The monitors the program finds: two of 1280 x 1024 side by side.
    [[nodiscard]] virtual QList<QRect> monitors() const;

    // The program as the run command starts it: the windows created, the
    // main window shown on the start-up screen.
    static void startProgram();
    // The program's end as its exit frees it, the instrument left as it is.
    static void endProgram();
    // The program's process ends and a new one starts: the instrument keeps
    // what its controllers keep, the program remembers only its files.
    void restartProgram();

    // Login through the login dialog (an empty user table admits anyone).
    static void login();
    static void logout();
    // Power ON, FIB Start and SEM Start on the start-up screen.
    static void powerOnAndStartBothBeams();
    // Each screen shows its image window: screen 0 the ion beam, screen 1
    // the electron beam, both live.
    static void liveImagesOnBothScreens();

    // The live picture of a screen started or stopped by its eye button.
    static void startLive(int screen);
    static void stopLive(int screen);
    // Presses the strip's + (zoom in) or - button `times` times.
    static void zoom(int screen, bool in, int times);
    // Auto focus on the screen's strip, to its end; gives the search step it used.
    static double autoFocus(int screen);
    // The stage controller moves the stage in X by this much and the move ends.
    static void moveStageX(double um);
    // The objective-lens step an operator turns the focus by.
    static constexpr double kLensStep = 0.3;
    // The SEM's: its lens in percent of full scale, which the scan board's
    // lens value (0..10) moves ten percent a unit.
    static constexpr double kSemLensStep = 3.0;
    static constexpr double kSemLensPerBoardUnit = 10.0;

    // With KYR_SCREENSHOT_DIR set (the screenshot script), a picture of the
    // step in "<name>.png": on a display, the whole screen as it stands;
    // offscreen, the side panel, both screens' windows and the main window,
    // then any others named, side by side.
    static void shot(const QString& name, std::initializer_list<QWidget*> others = {});

    // The strip's Save button, the title dialog answered with this title and
    // the store's Save pressed (the extra view's with two monitors, the
    // store's own on one).
    static void saveFromStrip(int screen, const QString& title);
    // Login, both beams up and both screens live: where each stretch of the day begins.
    static void loggedInWithBothBeamsLive();
    // No message was put to the operator.
    static testing::AssertionResult noMessageShown();

    static TScreenTools& strip(int screen);
    static TKyrBtn* fileSaveButton(int screen);
    // The scan control of the screen's window as it stands (looked at only:
    // the board it scans on stays as the program left it).
    static TAxScanForm& scanControl(int screen);
    // The screen's picture once its live scan has scanned a whole frame
    // after now; freshFrames: both screens'.
    static cv::Mat freshFrame(int screen);
    static std::array<cv::Mat, 2> freshFrames();
    // The screen's picture as it stands.
    static cv::Mat shownFrame(int screen);
    // Advances the clock in slices until the condition holds (at most limitMs).
    static bool waitUntil(const std::function<bool()>& condition, int64_t limitMs, int64_t sliceMs = 20);

    // A left click on the visible control of this name in the window.
    static void click(QWidget* top, const char* name);
    // The end of the day with the ion beam on: logout, Exit, "Beam OFF and
    // Exit" in its warning, and the program's own end after its message loop
    // (the workers joined, the CAN link given up, the windows freed).
    // Whether the ion beam was off when the main window had closed.
    static bool exitWithBeamOff();

    // The stage's X, Y in millimetres once it has stopped.
    static std::array<double, 2> stageAtRest();
    // A file dialog answered as an operator answers it: the path typed into
    // its name box and its Open button; false for any other window.
    static bool typeFileName(QWidget* dialog, const QString& path);
    // The auto execution window's New Recipe, the branch dialog answered
    // "Recipe": the Recipe Planning wizard shown, the name typed into it.
    static void newRecipeInWizard(const QString& name);
    // The Next button of the wizard's page in front.
    static void wizardNext();
    // The wizard's New on its process page: the processing view's picture
    // registered as processing data (its template window's Regist), and
    // its panel chosen.
    static void registerProcDataInWizard();
};

// The program on one monitor of 1920 x 1080, narrower than two strips: every
// window kept inside the screen, both strips' controls within reach.
class OperatorDayOn1080 : public OperatorDay
{
protected:
    [[nodiscard]] QList<QRect> monitors() const override { return { QRect(0, 0, 1920, 1080) }; }
};
