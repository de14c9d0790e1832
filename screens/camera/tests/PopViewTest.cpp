/*
 * Drives the chamber camera window and its brightness window by calling their handlers directly,
 * then checks widget positions, public fields, the camera's brightness value and the settings
 * file. The fixture builds the global objects first and the two windows last; a test then logs in
 * at some level, shows the view and sends menu or mouse calls. Login comes before show, because
 * the level helps decide whether a camera is opened. Dialog texts and typed answers go through
 * testenv, and the resize timer is fired by hand, so no test waits for a user.
 */
#include <QAction>
#include <QFile>
#include <QMenu>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/IniFile.h"
#include "platform/camera/ArtCam.h"
#include "platform/camera/ChamberCamera.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/camera/PopViewBrightCtrlForm.h"
#include "screens/camera/PopViewForm.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{

// Owns the globals behind the windows for the length of one test, so each test starts with new
// system info, options, maintenance form and views.
class PopViewTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first; the settings below are rooted in its home folder.
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = home;
        KyrOption = new TOption(home);
        // Must exist before a view is shown, since showing presses the light button on this form.
        MainteForm = new TMainteForm();
        CreateForm(FormPopView);
        CreateForm(FormPopViewBrightCtrl);
    }
    void TearDown() override
    {
        // The windows go before the globals they work with, in the reverse order of SetUp.
        FormPopViewBrightCtrl->Free();
        FormPopView->Free();
        // Clears a factory set by a test, so that a camera made to be missing does not carry over
        // into the next one.
        SetChamberCameraFactory({});
        delete MainteForm;
        MainteForm = nullptr;
        delete KyrOption;
        KyrOption = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    TFormPopView& view() { return *FormPopView; }
    static void login(int level) { KyrSysInfo->Login(QStringLiteral("user"), 1, static_cast<uint8_t>(level)); }
    // Shown at level 3 on the simulated camera with a 640 x 480 panel.
    void showWithCamera()
    {
        // Level 3 gets the camera without the "IR CCD" option being set.
        login(3);
        view().show();
        ASSERT_NE(view().FCamera, 0);
        view().resize(640, 480);
        // The resize monitor lays the overlays out and restarts the preview.
        ASSERT_TRUE(view().TimerResizeMonitor->enabled());
        // Fired by hand instead of waiting for the interval; the timer stops itself once the size
        // has been handled.
        view().TimerResizeMonitor->fire();
        ASSERT_FALSE(view().TimerResizeMonitor->enabled());
        // At scale 1 a panel pixel equals a camera pixel, so the tests can compare widget
        // positions directly with the stored camera positions.
        ASSERT_DOUBLE_EQ(view().ScaleX(), 1.0);
    }
};

TEST_F(PopViewTest, WithoutTheOptionALevelTwoUserGetsNoCameraButTheLightGoesOn)
{
    login(2);
    view().show();
    EXPECT_EQ(view().FCamera, 0);
    EXPECT_TRUE(view().FCameraNotInit);
    EXPECT_TRUE(MainteForm->KyrBtn_IRLightON->Down());
    // Having no right to the camera is not an error, so no message appears, unlike a camera that
    // can't be found.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(PopViewTest, AMissingCameraGivesAMessageAndTheViewKeepsWorking)
{
    SetChamberCameraFactory([] { return std::unique_ptr<ChamberCamera>(); });
    // With the option even a level 1 user gets as far as opening the camera, which is what brings
    // up the message.
    KyrOption->SetOption(QStringLiteral("IR CCD"), true);
    login(1);
    view().show();
    EXPECT_EQ(view().FCamera, 0);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Chamber camera can Not be found.") });
    EXPECT_FALSE(view().FPreviewing);
    // Without a camera the setting has no effect and the value reads back as 0. The zoom and close
    // calls that follow have no checks of their own; they only have to run through.
    view().SetBrightnessPercent(40);
    EXPECT_EQ(view().GetBrightnessPercent(), 0.0);
    view().SubMenuZoomClick(view().SubMenuX2);
    view().close();
}

TEST_F(PopViewTest, TheSimulatedCameraPreviewsTheChamberWhileShown)
{
    showWithCamera();
    EXPECT_TRUE(view().FPreviewing);
    EXPECT_TRUE(view().TimerDrawScale->enabled());
    EXPECT_EQ(ArtCam_LastFrame(view().FCamera).size(), QSize(640, 480));
    view().close();
    EXPECT_FALSE(view().FPreviewing);
    EXPECT_FALSE(view().TimerDrawScale->enabled());
}

TEST_F(PopViewTest, ResizingKeepsTheCamerasAspect)
{
    showWithCamera();
    view().resize(800, 500);
    // The width is kept and the height follows from it: 800 * 480 / 640 = 600, not the 500 asked
    // for.
    EXPECT_EQ(view().size(), QSize(800, 600));
}

TEST_F(PopViewTest, BrightnessHalfSendsHundredTwentyEightAndReadsBackFifty)
{
    showWithCamera();
    view().SetBrightnessPercent(50);
    // The camera takes 0 to 255, so 50 % is 127.5, rounded to 128. Reading back gives 128 / 255 =
    // 50.196 %, hence the tolerance in the next check.
    EXPECT_EQ(ArtCam_GetBrightness(view().FCamera), 128);
    EXPECT_NEAR(view().GetBrightnessPercent(), 50.196, 0.001);
    FormPopViewBrightCtrl->show();
    // The track bar holds whole percents, so 50.196 shows as 50.
    EXPECT_EQ(FormPopViewBrightCtrl->TrackBarBright->Position(), 50);
    FormPopViewBrightCtrl->TrackBarBright->setPosition(100);
    EXPECT_EQ(ArtCam_GetBrightness(view().FCamera), 255);
    EXPECT_EQ(FormPopViewBrightCtrl->KyrLabelBrightVal->text(), QStringLiteral("100 %"));
    FormPopViewBrightCtrl->KyrBtnDefaultBrightnessClick(nullptr);
    EXPECT_EQ(ArtCam_GetBrightness(view().FCamera), 128);
}

TEST_F(PopViewTest, CalibratingTwoMillimetresOverHundredTwentyPixelsGivesSixtyPixelsAMillimetre)
{
    showWithCamera();
    view().MenuCalibrateModeClick();
    ASSERT_TRUE(view().OffsetLine->isVisible());
    // The lines are placed 120 pixels apart, and the length typed in is taken as that distance.
    view().EucentricLine->move(0, 200);
    view().OffsetLine->move(0, 320);
    // The answer has to be ready before the click, which asks for the length while it runs.
    testenv::dialogs().answerInput(QStringLiteral("2"));
    view().MenuCalibrateScaleClick();
    // 120 pixels for 2 mm is 60 pixels a millimetre; a scale height of 480 therefore spans 8 mm.
    EXPECT_DOUBLE_EQ(view().FScaleHeight, 480.0);
    EXPECT_DOUBLE_EQ(view().GetOffsetLength(), 2.0);

    // Too short, or no number: the scale stays.
    for (const char* entry : { "0.05", "abc" }) {
        testenv::dialogs().answerInput(QString::fromLatin1(entry));
        view().MenuCalibrateScaleClick();
        EXPECT_DOUBLE_EQ(view().FScaleHeight, 480.0) << entry;
    }
}

TEST_F(PopViewTest, AtZoomTwoNothingDragsAndAMiddleLineStaysInTheMiddle)
{
    showWithCamera();
    // Puts the line's top at 235.5, so its centre, 4.5 lower, lies at 240, the middle of the
    // picture. Zooming leaves that point in place, and the top rounds to 236.
    view().FEucentricPosi = (480 - TFormPopView::kLineHeight) / 2.0;
    view().SubMenuZoomClick(view().SubMenuX2);
    EXPECT_EQ(view().EucentricLine->y(), 236);
    EXPECT_TRUE(view().SubMenuX2->isChecked());
    const int scaleLeft = view().ScaleSheet->x();
    view().ScaleSheetMouseDown(Qt::LeftButton, 5, 5);
    view().ScaleSheetMouseMove(50, 5);
    EXPECT_EQ(view().ScaleSheet->x(), scaleLeft);
    view().OffsetLineMouseDown(Qt::LeftButton, 5, 4);
    view().OffsetLineMouseMove(5, 40);
    EXPECT_FALSE(view().FOffsetDragging);

    // At zoom 1 the scale follows the pointer and keeps inside the panel.
    view().SubMenuZoomClick(view().SubMenuX1);
    view().ScaleSheetMouseDown(Qt::LeftButton, 5, 5);
    view().ScaleSheetMouseMove(-60, 5);
    // The pointer moved from 5 to -60, a shift of -65 from the left edge at 517, which gives 452.
    EXPECT_EQ(view().ScaleSheet->x(), 517 - 65);
    EXPECT_EQ(view().FScaleLeft, 452);
    // Far beyond the right edge, so the scale stops where its own right side meets the panel's, at
    // 640.
    view().ScaleSheetMouseMove(5000, 5);
    EXPECT_EQ(view().ScaleSheet->x(), 640 - view().ScaleSheet->width());
    view().ScaleSheetMouseUp(Qt::LeftButton, 0, 0);
}

TEST_F(PopViewTest, TheEucentricLineDragsOnlyInCalibrationModeAndSettingsAreKept)
{
    showWithCamera();
    const int top = view().EucentricLine->y();
    // Calibration mode is still off, so the same press and move that work further down must leave
    // the line alone.
    view().EucentricLineMouseDown(Qt::LeftButton, 5, 4);
    view().EucentricLineMouseMove(5, 34);
    EXPECT_EQ(view().EucentricLine->y(), top);

    view().MenuCalibrateModeClick();
    view().EucentricLineMouseDown(Qt::LeftButton, 5, 4);
    view().EucentricLineMouseMove(5, 34);
    view().EucentricLineMouseUp(Qt::LeftButton, 5, 34);
    // The drag from 4 to 34 adds 30 pixels, which are also 30 camera pixels at scale 1.
    EXPECT_DOUBLE_EQ(view().FEucentricPosi, top + 30);
    view().MenuCalibrateModeClick(); // off: saved
    EXPECT_FALSE(view().OffsetLine->isVisible());
    // Read from the file itself while the view is still open, so the values can't come from the
    // view's fields. The fallback of 0 makes a missing DispSizeX fail.
    IniFile ini(JoinPath(home, QStringLiteral("PopViewPara.ini")));
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("PARAMETER"), QStringLiteral("EucentricPosi"), 0), top + 30);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("PARAMETER"), QStringLiteral("DispSizeX"), 0), 640);
}

TEST_F(PopViewTest, TheCalibrationItemsAreForServiceUsersOnly)
{
    login(2);
    // The popup handler sets the items up again each time, so it has to run after every change of
    // login or mode before they are checked.
    view().PopupImageMenuPopup();
    EXPECT_FALSE(view().MenuCalibrateMode->isVisible());
    login(3);
    view().PopupImageMenuPopup();
    EXPECT_TRUE(view().MenuCalibrateMode->isVisible());
    EXPECT_FALSE(view().MenuCalibrateScale->isEnabled());
    view().MenuCalibrateModeClick();
    view().PopupImageMenuPopup();
    EXPECT_TRUE(view().MenuCalibrateScale->isEnabled());
    // The text names what the next click will do, so it says OFF while the mode is on.
    EXPECT_EQ(view().MenuCalibrateMode->text(), QStringLiteral("Calibration Mode OFF"));
}

TEST_F(PopViewTest, ClosingSwitchesTheLightOffOnlyWhileTheIonBeamIsOnItsViewConditionOrEdsAnalyses)
{
    struct Case {
        uint8_t condition;
        bool edsShowing;
        bool lightOff;
    };
    Form_EDSMessage = new TForm_EDSMessage();
    // Index 3 alone leaves the light on; index 0 switches it off, and so does index 3 once the EDS
    // window counts as showing.
    for (const Case c : { Case { 3, false, false }, Case { 0, false, true }, Case { 3, true, true } }) {
        Form_EDSMessage->Shown = c.edsShowing;
        // Starts each round with the light off. Otherwise the first case, which leaves it on,
        // would let the next round's ON check pass without show having done anything.
        MainteForm->KyrBtn_IRLightOFF->setDown(true);
        sm().GetFibScanCtrl()->CurrentIndex = c.condition;
        view().show();
        ASSERT_TRUE(MainteForm->KyrBtn_IRLightON->Down());
        view().close();
        EXPECT_EQ(MainteForm->KyrBtn_IRLightOFF->Down(), c.lightOff)
            << int(c.condition) << (c.edsShowing ? " with EDS" : "");
    }
    // Created by this test and not by the fixture, so it is deleted here, and the global is
    // cleared to leave no dangling pointer for later tests.
    delete Form_EDSMessage;
    Form_EDSMessage = nullptr;
}

} // namespace
