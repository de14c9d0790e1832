/*
 * Sends hand-made key events to the main form's AppMessageFilter and checks two things: the return
 * value, which is true when the key was taken, and the effect on the simulated stage, the stage
 * window and the screen buttons. The fixture marks start-up as finished before each test, as the
 * filter takes no key until then. The last test works differently: it installs a TAppMessageFilter
 * on the application and counts how often its callback is asked about one event.
 */
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "platform/vcl/Buttons.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/hires/tests/HiResFixture.h"
#include "shell/KeyState.h"
#include "shell/KyrMainForm.h"
#include "shell/keys/AppMessageFilter.h"
#include "stage/StageControl.h"

namespace
{

class AppMessageFilterTest : public HiResTest
{
protected:
    void SetUp() override
    {
        HiResTest::SetUp();
        Form_KyrMain->StartupFinished = true;
        for (int a = 0; a < 5; ++a)
            sim().setAxisInitialized(a, true);
    }
    void TearDown() override
    {
        // The held state of Shift lives outside the fixture, and the F9 test ends with it held, so
        // it is released here for whichever test runs next.
        SetKeyHeld(Qt::Key_Shift, false);
        // A test may have made this window with a plain new. The pointer is global, so it is
        // cleared too, or the next test would find a deleted window.
        if (FormStageControl) {
            delete FormStageControl;
            FormStageControl = nullptr;
        }
        HiResTest::TearDown();
    }
    // Calls the filter directly, without the event queue. The event carries no modifiers, so a
    // test that needs Shift has to use SetKeyHeld.
    static bool press(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return Form_KyrMain->AppMessageFilter(Form_KyrMain, &e);
    }
    static void setSecondFib(bool on)
    {
        debugsettings::Values v = debugsettings::Live();
        v.secondFIB = on;
        debugsettings::SetLive(v);
    }
};

} // namespace

TEST_F(AppMessageFilterTest, NothingIsTakenBeforeStartUpHasFinished)
{
    Form_KyrMain->StartupFinished = false;
    for (int key : { Qt::Key_Pause, Qt::Key_F5, Qt::Key_F9, Qt::Key_F12 })
        EXPECT_FALSE(press(key)) << key;
    EXPECT_TRUE(callsOf("StopAll").isEmpty());
}

TEST_F(AppMessageFilterTest, PauseStopsTheMovingStage)
{
    KyrCom->MoveStageAxis(0, 20000.0f);
    WaitWithMessages(50);
    // Without this check a stage that never started would pass the final expectation as well.
    ASSERT_TRUE(sim().axisMoving(0));
    EXPECT_TRUE(press(Qt::Key_Pause));
    WaitWithMessages(50);
    EXPECT_FALSE(sim().axisMoving(0));
}

TEST_F(AppMessageFilterTest, StageWindowKeysToggleTheirWindowAndAreSwallowedOnASecondFibMachine)
{
    FormStageControl = new TFormStageControl();
    EXPECT_TRUE(press(Qt::Key_F5));
    EXPECT_TRUE(FormStageControl->isVisible());
    EXPECT_TRUE(press(Qt::Key_F5));
    EXPECT_FALSE(FormStageControl->isVisible());

    // The window is hidden again at this point, so a third F5 that still toggled would show it.
    // The keys must be taken and yet leave it hidden.
    setSecondFib(true);
    for (int key : { Qt::Key_F5, Qt::Key_F6, Qt::Key_F7 })
        EXPECT_TRUE(press(key)) << key;
    EXPECT_FALSE(FormStageControl->isVisible());
}

TEST_F(AppMessageFilterTest, F11StartsOneFrameAndLeavesSkipCheckAsItFoundIt)
{
    sm().GetFibScanCtrl()->CurrentIndex = 1;
    TScanData* ion = sm().GetFibScanCtrl()->GetCurrentCondition();
    ASSERT_NE(ion, nullptr);
    Form_KyrMain->SPB_Eye->setEnabled(true);
    // Both starting values are tried, as a filter that always left the flag at one fixed value
    // would pass with only one of them.
    for (bool before : { false, true }) {
        ion->SetSkipCheck(before);
        EXPECT_TRUE(press(Qt::Key_F11));
        EXPECT_EQ(ion->SkipCheck, before);
    }
    Form_KyrMain->SPB_Eye->setEnabled(false);
    EXPECT_FALSE(press(Qt::Key_F11));
    EXPECT_FALSE(press(Qt::Key_F12));
}

TEST_F(AppMessageFilterTest, F9ChoosesItsScreenByShiftWithTwoMonitors)
{
    Form_KyrMain->SPB_ACB->setDown(false);
    Form_KyrMainSub->SPB_ACB->setDown(false);
    EXPECT_TRUE(press(Qt::Key_F9));
    EXPECT_TRUE(Form_KyrMain->SPB_ACB->Down());
    EXPECT_FALSE(Form_KyrMainSub->SPB_ACB->Down());
    // The same key now goes to the other screen's button, which the first press left up.
    SetKeyHeld(Qt::Key_Shift, true);
    EXPECT_TRUE(press(Qt::Key_F9));
    EXPECT_TRUE(Form_KyrMainSub->SPB_ACB->Down());
}

TEST_F(AppMessageFilterTest, AnEventPassedOnToItsParentsIsJudgedOnce)
{
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* child = new QWidget(middle);
    int judged = 0;
    TAppMessageFilter filter(nullptr, [&](QObject*, QEvent*) {
        ++judged;
        return false;
    });
    qApp->installEventFilter(&filter);
    for (int i = 0; i < 2; ++i) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // A key event starts out accepted. Left ignored, Qt offers the same event object to each
        // parent in turn, so the application filter meets it three times; without the filter's own
        // check the count would be 2 x 3 = 6.
        e.ignore();
        QApplication::sendEvent(child, &e);
    }
    qApp->removeEventFilter(&filter);
    // Two events, each climbing child -> middle -> top.
    EXPECT_EQ(judged, 2);
}
