/*
 * Checks which keys, wheel turns and mouse buttons the main window's message filter takes, and
 * what they do to the stage, the magnification, the tool windows and the measurement frame. Most
 * tests hand a made-up event straight to AppMessageFilter, where true means taken and false means
 * left to Qt; two install a TAppMessageFilter on the application to see real event delivery. State
 * is set up through the simulated instrument, the screen records and the strips' buttons. The
 * monitor layout, the held keys and the cursor height come from replaceable sources, so no real
 * input is needed.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/Buttons.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/hires/tests/HiResFixture.h"
#include "shell/menus/KeyState.h"
#include "shell/main/KyrMainForm.h"
#include "shell/menus/AppMessageFilter.h"
#include "shell/strips/scan/MagRepeat.h"
#include "screens/store/ImageIndexForm.h"
#include <QCursor>
#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureMainForm.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/base/Clock.h"
#include "screens/manager/Monitors.h"
#include "shell/strips/KyrMainFormSub.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"

namespace
{

// Starts from a main window that has finished its start-up and a simulated stage whose axes 0 to 4
// are initialised.
class AppMessageFilterTest : public HiResTest
{
protected:
    void SetUp() override
    {
        HiResTest::SetUp();
        // Without this the filter takes none of the keys, as the first test shows.
        Form_KyrMain->StartupFinished = true;
        for (int a = 0; a < 5; ++a)
            sim().setAxisInitialized(a, true);
    }
    void TearDown() override
    {
        // Held keys are shared state: a test that stops early with Shift held would send the next
        // test's F9 or F8 to the other screen.
        SetKeyHeld(Qt::Key_Shift, false);
        // Done here so that the window goes even when a test fails half way. The pointer is
        // cleared by hand, since later code goes by it to know whether the window exists.
        if (FormStageControl) {
            delete FormStageControl;
            FormStageControl = nullptr;
        }
        HiResTest::TearDown();
    }
    // Calls the filter directly, past the event queue, and returns whether it took the key. The
    // event carries no modifiers; tests that need Shift set it with SetKeyHeld.
    static bool press(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return Form_KyrMain->AppMessageFilter(Form_KyrMain, &e);
    }
    // Changes one field of a copy of the live settings, so the others keep their values.
    static void setSecondFib(bool on)
    {
        debugsettings::Values v = debugsettings::Live();
        v.secondFIB = on;
        debugsettings::SetLive(v);
    }
};

} // namespace

// Pause is among the keys tried, so the empty StopAll list also shows that an early press does not
// reach the stage.
TEST_F(AppMessageFilterTest, NothingIsTakenBeforeStartUpHasFinished)
{
    Form_KyrMain->StartupFinished = false;
    for (int key : { Qt::Key_Pause, Qt::Key_F5, Qt::Key_F9, Qt::Key_F12 })
        EXPECT_FALSE(press(key)) << key;
    EXPECT_TRUE(callsOf("StopAll").isEmpty());
}

TEST_F(AppMessageFilterTest, PauseStopsTheMovingStage)
{
    // The move is long enough to be under way after 50 ms. The ASSERT makes sure of that, as
    // otherwise a stage already at rest would pass for a stopped one.
    KyrCom->MoveStageAxis(0, 20000.0f);
    WaitWithMessages(50);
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

    // The window was left hidden by the second F5. On a second-FIB machine the keys still count as
    // taken, but F5 must not bring it back.
    setSecondFib(true);
    for (int key : { Qt::Key_F5, Qt::Key_F6, Qt::Key_F7 })
        EXPECT_TRUE(press(key)) << key;
    EXPECT_FALSE(FormStageControl->isVisible());
}

TEST_F(AppMessageFilterTest, F11StartsOneFrameAndLeavesSkipCheckAsItFoundIt)
{
    // Picks the condition that the test then watches as the current one.
    sm().GetFibScanCtrl()->CurrentIndex = 1;
    TScanData* ion = sm().GetFibScanCtrl()->GetCurrentCondition();
    ASSERT_NE(ion, nullptr);
    Form_KyrMain->SPB_Eye->setEnabled(true);
    // Both starting values are needed: a filter that simply left SkipCheck false would pass the
    // first round and fail the second.
    for (bool before : { false, true }) {
        ion->SetSkipCheck(before);
        EXPECT_TRUE(press(Qt::Key_F11));
        EXPECT_EQ(ion->SkipCheck, before);
    }
    // With the eye button disabled no frame can be started, so F11 and F12 are left to others.
    Form_KyrMain->SPB_Eye->setEnabled(false);
    EXPECT_FALSE(press(Qt::Key_F11));
    EXPECT_FALSE(press(Qt::Key_F12));
}

TEST_F(AppMessageFilterTest, F9ChoosesItsScreenByShiftWithTwoMonitors)
{
    // Both buttons start up, so the one found down names the screen that F9 chose: the main
    // window's without Shift, the side panel's with it.
    Form_KyrMain->SPB_ACB->setDown(false);
    Form_KyrMainSub->SPB_ACB->setDown(false);
    EXPECT_TRUE(press(Qt::Key_F9));
    EXPECT_TRUE(Form_KyrMain->SPB_ACB->Down());
    EXPECT_FALSE(Form_KyrMainSub->SPB_ACB->Down());
    SetKeyHeld(Qt::Key_Shift, true);
    EXPECT_TRUE(press(Qt::Key_F9));
    EXPECT_TRUE(Form_KyrMainSub->SPB_ACB->Down());
}

// An application-wide filter sees a key event again for each parent it climbs to. Here that makes
// six calls for two events, and the judging function may run just twice.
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
        // An ignored key event is what Qt passes on to the parent; an accepted one would stop at
        // the child and test nothing. The second event may also lie at the same address as the
        // first, so the address alone does not tell them apart.
        e.ignore();
        QApplication::sendEvent(child, &e);
    }
    qApp->removeEventFilter(&filter);
    // Two events, each climbing child -> middle -> top.
    EXPECT_EQ(judged, 2);
}

namespace
{
// Makes a wheel event with a vertical angle only; 120 is one notch forward in Qt's units and -120
// one notch back.
QWheelEvent wheelTurn(int delta)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
}
} // namespace

// The index starts at 10. With the eye button up the turn is refused and 10 stays; with it down
// one turn forward gives 11 and two back give 9.
TEST_F(AppMessageFilterTest, AWheelTurnStepsTheMagnificationOfALiveScreenOnly)
{
    SetMonitorProvider(oneMonitor);
    sm().GetFibScanCtrl()->MagIndexMin = 0;
    sm().GetFibScanCtrl()->MagIndexMax = 20;
    // The turn steps the magnification of the beam that the screen's record names, so screen 1 is
    // made a FIB screen here.
    sm().RecordOf(1)->BeamKind = beamkind::Fib;
    sm().SetFibMagIndex(10);
    Form_KyrMain->SPB_Eye->setDown(false);
    QWheelEvent forward = wheelTurn(120);
    EXPECT_FALSE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &forward));
    EXPECT_EQ(sm().GetFibMagIndex(), 10);

    Form_KyrMain->SPB_Eye->setDown(true);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &forward));
    EXPECT_EQ(sm().GetFibMagIndex(), 11);
    QWheelEvent back = wheelTurn(-120);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &back));
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &back));
    EXPECT_EQ(sm().GetFibMagIndex(), 9);
    // One step a turn: the repeat does not run on.
    EXPECT_FALSE(Form_KyrMain->Timer_MagCtrl->enabled());
    // Waits long enough for a repeat left running to show itself as a further step.
    WaitWithMessages(1000);
    EXPECT_EQ(sm().GetFibMagIndex(), 9);
    Form_KyrMain->SPB_Eye->setDown(false);
}

TEST_F(AppMessageFilterTest, TheMiddleButtonRunsTheMagnificationTimerOfALiveScreenWhileHeld)
{
    SetMonitorProvider(oneMonitor);
    Form_KyrMain->SPB_Eye->setDown(true);
    // The local height is 5 and the global one 300, so the check of MiddleButtonY proves that the
    // global position is kept.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 300), Qt::MiddleButton, Qt::MiddleButton,
        Qt::NoModifier);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &press));
    EXPECT_TRUE(MiddleButtonHeld);
    EXPECT_EQ(MiddleButtonY, 300);
    EXPECT_TRUE(Form_KyrMain->Timer_MagCtrl->enabled());
    // For a release the held buttons no longer include the middle one, which is why NoButton
    // follows it here.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 300), Qt::MiddleButton, Qt::NoButton,
        Qt::NoModifier);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &release));
    EXPECT_FALSE(MiddleButtonHeld);
    EXPECT_FALSE(Form_KyrMain->Timer_MagCtrl->enabled());
    Form_KyrMain->SPB_Eye->setDown(false);
}

// F7 toggles the window, while the side panel's button only brings it up. The second F7 hides it,
// so the button has something to show.
TEST_F(AppMessageFilterTest, F7AndThePanelsPmButtonShowThePositionMemory)
{
    PmForm = new TPmForm();
    EXPECT_TRUE(press(Qt::Key_F7));
    EXPECT_TRUE(PmForm->isVisible());
    EXPECT_TRUE(press(Qt::Key_F7));
    EXPECT_FALSE(PmForm->isVisible());
    ASSERT_TRUE(Form_KyrMainSub->SPB_PositionMemor->OnClick);
    Form_KyrMainSub->SPB_PositionMemor->OnClick(Form_KyrMainSub->SPB_PositionMemor);
    EXPECT_TRUE(PmForm->isVisible());
    delete PmForm;
    // The window clears its global pointer itself when deleted, so nothing resets it here.
    EXPECT_EQ(PmForm, nullptr);
}

TEST_F(AppMessageFilterTest, CtrlPrintScreenPrintsStackedOnlyWithTwoMonitorsAndPrintScreenAloneIsLeft)
{
    // Print Screen without Ctrl must pass through and raise no dialog.
    QKeyEvent alone(QEvent::KeyRelease, Qt::Key_Print, Qt::NoModifier);
    EXPECT_FALSE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &alone));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    for (const bool two : { true, false }) {
        SetMonitorProvider(two ? twoMonitors : oneMonitor);
        // Starts from the opposite of the expected value, so a filter that took the key but left
        // PrintStacked alone would fail in both rounds.
        Form_KyrMain->PrintStacked = !two;
        QKeyEvent e(QEvent::KeyRelease, Qt::Key_Print, Qt::ControlModifier);
        EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &e));
        EXPECT_EQ(Form_KyrMain->PrintStacked, two);
    }
}

TEST_F(AppMessageFilterTest, AWheelTurnOverScreenZeroStepsTheSidePanelsLiveScreen)
{
    SetMonitorProvider(twoMonitors);
    // Puts the cursor on screen 0, which the side panel serves. The ASSERT guards the test against
    // a layout where that does not hold.
    QCursor::setPos(10, 10);
    ASSERT_FALSE(Form_KyrMain->IsMouseOnScreen1());
    Form_KyrMainSub->StartupFinished = true;
    sm().GetEbScanCtrl()->MagIndexMin = 0;
    sm().GetEbScanCtrl()->MagIndexMax = 30;
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    sm().SetEbMagIndex(5);
    // The main window's live image is not the one under the cursor.
    Form_KyrMain->SPB_Eye->setDown(true);
    Form_KyrMainSub->SPB_Eye->setDown(false);
    // Refused although the main window is live: with two monitors the screen under the cursor
    // decides, and its eye button is still up.
    QWheelEvent forward = wheelTurn(120);
    EXPECT_FALSE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &forward));
    EXPECT_EQ(sm().GetEbMagIndex(), 5);

    // Now the side panel is live, so one turn forward takes the index from 5 to 6 and one back
    // returns it to 5.
    Form_KyrMainSub->SPB_Eye->setDown(true);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &forward));
    EXPECT_EQ(sm().GetEbMagIndex(), 6);
    QWheelEvent back = wheelTurn(-120);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &back));
    EXPECT_EQ(sm().GetEbMagIndex(), 5);
    Form_KyrMain->SPB_Eye->setDown(false);
    Form_KyrMainSub->SPB_Eye->setDown(false);
}

TEST_F(AppMessageFilterTest, F8OnTwoMonitorsHidesTheExtraViewOrOpensTheImageStore)
{
    SetMonitorProvider(twoMonitors);
    FormImageIndex = new TFormImageIndex();
    EXPECT_TRUE(press(Qt::Key_F8));
    EXPECT_TRUE(FormImageIndex->isVisible()) << "the main window's file save opens the store";
    // Hidden again so that the next check can be met only by the press with Shift.
    FormImageIndex->hide();
    SetKeyHeld(Qt::Key_Shift, true);
    EXPECT_TRUE(press(Qt::Key_F8));
    EXPECT_TRUE(FormImageIndex->isVisible()) << "with Shift the side panel's file save opens it";
    SetKeyHeld(Qt::Key_Shift, false);
    delete FormImageIndex;
    FormImageIndex = nullptr;
}

// The press is made at height 300. A timer tick with the cursor still there steps in, from 5 to 6;
// two ticks at 320, below it, step out to 4.
TEST_F(AppMessageFilterTest, TheMiddleButtonHeldOverScreenZeroZoomsTheSidePanelsLiveScreen)
{
    SetMonitorProvider(twoMonitors);
    QCursor::setPos(10, 10);
    Form_KyrMainSub->StartupFinished = true;
    sm().GetEbScanCtrl()->MagIndexMin = 0;
    sm().GetEbScanCtrl()->MagIndexMax = 30;
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    sm().SetEbMagIndex(5);
    Form_KyrMainSub->SPB_Eye->setDown(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(10, 300), Qt::MiddleButton, Qt::MiddleButton,
        Qt::NoModifier);
    ASSERT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &press));
    ASSERT_TRUE(Form_KyrMainSub->Timer_MagCtrl->enabled());

    int cursorY = 300;
    // The source reads the local variable by reference, so it has to be taken out again before the
    // test ends.
    SetCursorYProvider([&cursorY] { return cursorY; });
    // The tick is called by hand, so one call is one step and the result does not hang on the
    // clock.
    Form_KyrMainSub->Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetEbMagIndex(), 6) << "at the press point: in";
    cursorY = 320;
    Form_KyrMainSub->Timer_MagCtrlTimer();
    Form_KyrMainSub->Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetEbMagIndex(), 4) << "below it: out";
    SetCursorYProvider({});

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(10, 320), Qt::MiddleButton, Qt::NoButton,
        Qt::NoModifier);
    EXPECT_TRUE(Form_KyrMain->AppMessageFilter(Form_KyrMain, &release));
    EXPECT_FALSE(Form_KyrMainSub->Timer_MagCtrl->enabled());
    Form_KyrMainSub->SPB_Eye->setDown(false);
}

namespace
{
// A widget under the mouse that counts the wheel turns reaching it: a turn
// the filter takes never does.
class WheelTarget : public QWidget
{
public:
    // Set back to 0 before each case, so it reads 1 when the turn came through and 0 when the
    // filter took it.
    int turns = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++turns;
        e->accept();
    }
};
} // namespace

TEST_F(AppMessageFilterTest, AWheelTurnSizesTheReferenceFrameOnlyOfAStillMeasurementPictureOncePerStripShowingIt)
{
    SetMonitorProvider(oneMonitor);
    TAppMessageFilter filter;
    // The turn is sent to a widget as user input here, so the filter has to sit on the application
    // to meet it first.
    qApp->installEventFilter(&filter);
    WheelTarget target;
    target.resize(100, 100);
    auto view = std::make_unique<TMeasureForm>();
    MeasureForm = view.get();
    view->KyrBtn_RefImage->setDown(true);
    view->KyrBtn_RefImageClick(view->KyrBtn_RefImage);
    sm().GetFibScanCtrl()->MagIndexMin = 0;
    sm().GetFibScanCtrl()->MagIndexMax = 20;
    sm().RecordOf(1)->BeamKind = beamkind::Fib;
    // Each strip with AppIndex 6 and its eye button up widens the frame by 8, so both together
    // give 16 and neither gives 0. With the main window live the same turn steps the magnification
    // instead, and the frame keeps its size.
    const struct {
        uint8_t mainApp;
        bool mainLive;
        uint8_t sideApp;
        int grown;
        bool zoomed;
    } cases[] = {
        { 3, false, 3, 0, false },
        { 6, false, 3, 8, false },
        { 3, false, 6, 8, false },
        { 6, false, 6, 16, false },
        { 6, true, 3, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mainApp) << c.mainLive << int(c.sideApp));
        Form_KyrMain->AppIndex = c.mainApp;
        Form_KyrMain->SPB_Eye->setDown(c.mainLive);
        Form_KyrMainSub->AppIndex = c.sideApp;
        Form_KyrMainSub->SPB_Eye->setDown(false);
        // Index and frame are put back for each case, as the growth and the steps would otherwise
        // add up from one case to the next.
        sm().SetFibMagIndex(10);
        view->Shape_RefImage->setGeometry(100, 100, 200, 200);
        target.turns = 0;
        userinput::Wheel(&target, true);
        EXPECT_EQ(view->Shape_RefImage->width(), 200 + c.grown);
        EXPECT_EQ(sm().GetFibMagIndex(), c.zoomed ? 11 : 10);
        EXPECT_EQ(target.turns, c.grown || c.zoomed ? 0 : 1) << "a turn the filter takes goes no further";
    }
    qApp->removeEventFilter(&filter);
    Form_KyrMain->SPB_Eye->setDown(false);
    Form_KyrMain->AppIndex = 0;
    Form_KyrMainSub->AppIndex = 0;
}
