/*
 * Exercises the main strip's controls for magnification, scan speed and image size, by calling
 * their handlers or by sending mouse and menu events, and reads the result back from the screen
 * manager. The fixture bounds the ion beam's index at 0 and 20 and starts it at 10, so steps have
 * room both ways. Tests that need a live picture attach a control that claims to be scanning. The
 * middle-button flag and the cursor provider are globals read by the zoom timer, so they are reset
 * after a test.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include "platform/axscan/AxScanForm.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/toolwin/MagSelectDlg.h"
#include "shell/strips/scan/MagRepeat.h"

namespace
{
// A scan control that reports itself scanning.
class ZoomLiveScan : public TAxScanForm
{
public:
    // The answer is fixed and a stop does not change it, so tests judge a stop by the eye button
    // and a restart by StartCalls.
    int16_t IsScanning() override { return 1; }
};

class ZoomTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        // Bounds come before the index, so 10 already lies inside them when it is set.
        fib().MagIndexMin = 0;
        fib().MagIndexMax = 20;
        sm().RecordOf(1)->BeamKind = beamkind::Fib;
        sm().SetFibMagIndex(10);
        QStringList fovs;
        // One entry per index, 21 in all. The texts repeat in pairs (0 and 1 read 1000, 2 and 3
        // read 500, 20 reads 0), so tests go by item index and not by text.
        for (int i = 0; i <= 20; ++i)
            fovs << QString::number(1000 >> (i / 2));
        Form_KyrMain->CbBox_Mag->setItems(fovs);
    }
    void TearDown() override
    {
        MiddleButtonHeld = false;
        // The provider set by a test captures a local variable by reference, so it must not stay
        // in place once that test is over.
        SetCursorYProvider({});
        // A test's own windows and controls are gone by now, so the records' pointers are cleared
        // without being followed.
        for (int s : { 0, 1 }) {
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        ScreenManagerTest::TearDown();
    }
    TScanCtrl& fib() { return *sm().GetFibScanCtrl(); }
    TForm_KyrMain& main() { return *Form_KyrMain; }
    // A live scan control on a screen's window.
    void live(TScreenTools& tools, int screen, QWidget& host, TAxScanForm& scan)
    {
        scan.resize(1000, 1000);
        tools.SPB_Eye->setDown(true);
        tools.AppForm = &host;
        tools.AppScanControl = &scan;
        sm().RecordOf(screen)->ImageForm = &host;
        sm().RecordOf(screen)->ScanCtrl = &scan;
    }
};
} // namespace

TEST_F(ZoomTest, TheZoomButtonsStepWithinTheBeamsBoundsAndRepeatUntilReleased)
{
    // The press steps at once, from 10 to 11, and starts the repeat timer. The tick called by hand
    // below goes on in the same direction, to 12, and the release stops the timer.
    main().SPB_MagUpMouseDown(main().SPB_MagUp, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(sm().GetFibMagIndex(), 11);
    EXPECT_TRUE(main().Timer_MagCtrl->enabled());
    EXPECT_EQ(main().CbBox_Mag->ItemIndex(), 11);
    main().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 12);
    main().SPB_MagUpMouseUp(main().SPB_MagUp, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_FALSE(main().Timer_MagCtrl->enabled());

    // At the bound the index stays while the repeat keeps running.
    sm().SetFibMagIndex(20);
    main().MagUpPress(TMouseButton::mbLeft, {}, 0, 0);
    main().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 20);
    EXPECT_TRUE(main().Timer_MagCtrl->enabled());
    main().MagUpRelease(TMouseButton::mbLeft, {}, 0, 0);

    // Only the left button zooms.
    main().SPB_MagdownMouseDown(main().SPB_Magdown, TMouseButton::mbRight, {}, 0, 0);
    EXPECT_EQ(sm().GetFibMagIndex(), 20);
    sm().SetFibMagIndex(0);
    // A press at the lower bound leaves the index at 0 instead of going negative.
    main().MagDownPress(TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(sm().GetFibMagIndex(), 0);
    main().MagDownRelease(TMouseButton::mbLeft, {}, 0, 0);
}

TEST_F(ZoomTest, TheMiddleButtonHeldZoomsInAtOrAboveItsPressPointAndOutBelowIt)
{
    MiddleButtonHeld = true;
    MiddleButtonY = 500;
    int cursor = 500;
    SetCursorYProvider([&] { return cursor; });
    // The Tag is not looked at while the middle button is held.
    SetTag(main().Timer_MagCtrl, 2);
    // Y grows downwards, so 420 is above the press point of 500 and 501 is below it. A cursor
    // exactly on the point zooms in: 500 gives 11, 420 gives 12, and two ticks at 501 lead back to
    // 10.
    main().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 11);
    cursor = 420;
    main().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 12);
    cursor = 501;
    main().Timer_MagCtrlTimer();
    main().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 10);
    // The timer steps five times a second on the program clock.
    main().Timer_MagCtrl->OnTimer = [this] { main().Timer_MagCtrlTimer(); };
    cursor = 100;
    main().Timer_MagCtrl->setEnabled(true);
    WaitWithMessages(1000);
    main().Timer_MagCtrl->setEnabled(false);
    // One second at five steps a second takes the index from 10 to 15.
    EXPECT_EQ(sm().GetFibMagIndex(), 15);
}

TEST_F(ZoomTest, TheBoxChoosesTheIndexOfScreenOnesBeamButNotForTheArgonBeam)
{
    // Without table B the box drops its own list, and a change of the box sets the index.
    main().ModelTableB = false;
    main().CbBox_MagDropDown(main().CbBox_Mag);
    EXPECT_TRUE(main().MagListDropped);
    main().CbBox_Mag->setItemIndex(7);
    main().CbBox_MagChange(main().CbBox_Mag);
    EXPECT_EQ(sm().GetFibMagIndex(), 7);
    EXPECT_FALSE(main().MagListDropped);
    sm().RecordOf(1)->BeamKind = beamkind::Ar;
    // Gives the argon beam room for the step up tested below.
    sm().GetArScanCtrl()->MagIndexMax = 20;
    main().CbBox_Mag->setItemIndex(3);
    main().CbBox_MagChange(main().CbBox_Mag);
    EXPECT_EQ(sm().GetFibMagIndex(), 7);
    // The argon beam steps by the buttons.
    main().SPB_MagUpMouseDown(main().SPB_MagUp, TMouseButton::mbLeft, {}, 0, 0);
    // One step up ends at 8, so the argon beam stood at 7 and the 3 chosen in the box did not
    // reach it either.
    EXPECT_EQ(sm().GetArMagIndex(), 8);
    main().SPB_MagUpMouseUp(main().SPB_MagUp, TMouseButton::mbLeft, {}, 0, 0);
}

TEST_F(ZoomTest, WithTableBTheBoxOpensTheFovTableAtTheDesktopsRightEdgeInsteadOfItsList)
{
    CreateForm(MagSelectDlg);
    main().ModelTableB = true;
    main().CbBox_Mag->setEnabled(true);
    // Starts out false, so the press has to be what turns it true.
    MagSelectDlg->MainScreen = false;

    // A press on the box opens the table for screen 1; the list stays shut.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(main().CbBox_Mag, &press);
    EXPECT_TRUE(MagSelectDlg->isVisible());
    EXPECT_TRUE(MagSelectDlg->MainScreen);
    EXPECT_FALSE(main().MagListDropped);
    EXPECT_FALSE(main().CbBox_Mag->view()->isVisible());
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // The table ends one pixel short of the right edge: on a desktop 1920 wide from 0, a table 400
    // wide would sit at 1920 - 400 - 1 = 1519. The height on the screen is fixed.
    EXPECT_EQ(MagSelectDlg->pos(), QPoint(desktop.left() + desktop.width() - MagSelectDlg->width() - 1, 473));

    // The table has set the index: the box's change only ends the choice.
    main().MagListDropped = true;
    main().CbBox_Mag->setItemIndex(3);
    main().CbBox_MagChange(main().CbBox_Mag);
    // The box now says 3 but the index keeps its 10, since with table B the box no longer decides
    // it.
    EXPECT_EQ(sm().GetFibMagIndex(), 10);
    EXPECT_FALSE(main().MagListDropped);
    FreeForms();
}

TEST_F(ZoomTest, ASpeedChangeRestartsScreenOneUnlessScreenZeroScansTheSameBeam)
{
    QWidget host1;
    QWidget host0;
    ZoomLiveScan scan1;
    ZoomLiveScan scan0;
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    fib().SetSpeedDwell(2, 1.0);
    fib().SetSpeedDwell(4, 1.0);
    live(*Form_KyrMain, 1, host1, scan1);
    live(*Form_KyrMainSub, 0, host0, scan0);
    Form_KyrMainSub->SPB_Eye->setDown(true);
    sm().RecordOf(0)->BeamKind = beamkind::Fib;
    sm().RecordOf(1)->BeamKind = beamkind::Fib;
    const int before = scan1.StartCalls;
    main().SPB_Speed3->setDown(true);
    main().RdGroup_ScanSpeedClick(main().SPB_Speed3);
    // Buttons count from 1 and speeds from 0, so the third button gives speed 2. The speed is
    // stored even though screen 0, scanning the same beam, keeps screen 1 from restarting.
    EXPECT_EQ(sm().GetScanSpeed(1), 2);
    EXPECT_EQ(scan1.StartCalls, before);

    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    // This button was not set down first: the handler goes by the sender and not by which button
    // is down.
    main().RdGroup_ScanSpeedClick(main().SPB_Speed5);
    EXPECT_EQ(sm().GetScanSpeed(1), 4);
    EXPECT_GT(scan1.StartCalls, before);

    // Any other sender does nothing at all.
    main().RdGroup_ScanSpeedClick(main().SPB_Eye);
    EXPECT_EQ(sm().GetScanSpeed(1), 4);
}

TEST_F(ZoomTest, AnImageSizeSetsScreenOnesAreaAndTurnsTheReducedScanOn)
{
    // The reduced-scan button, as the image tools make it.
    auto* reduce = new TSpeedButton(&main());
    reduce->setObjectName(QStringLiteral("SPB_ReduceScan"));
    reduce->setGroupIndex(12);
    reduce->setAllowAllUp(true);
    QList<QObject*> senders;
    // Stands in for the image tools' handler and keeps the sender, to show that a menu item
    // presses the button under its own name.
    reduce->OnClick = [&](QObject* s) {
        senders << s;
        sm().SetReducedScanFlag(1, reduce->Down());
    };
    const struct {
        QAction* item;
        QRect area;
    } cases[] = { { main().Menu500, QRect(QPoint(-250, -250), QPoint(249, 249)) },
        { main().Menu800, QRect(QPoint(-400, -400), QPoint(399, 399)) },
        { main().Menu250, QRect(QPoint(-125, -125), QPoint(124, 124)) } };
    // A size n runs from -n/2 to n/2 - 1 around the centre with both ends included, so 500 gives
    // -250 to 249.
    for (const auto& c : cases) {
        // Raised before a case, so the menu item itself has to press it and turn the area scan on.
        reduce->setDown(false);
        sm().SetReducedScanFlag(1, false);
        c.item->trigger();
        EXPECT_EQ(sm().GetScanAreaRect(1), c.area) << qPrintable(c.item->text());
        EXPECT_TRUE(reduce->Down());
        EXPECT_TRUE(sm().RecordOf(1)->AreaScan);
        EXPECT_EQ(senders.last(), c.item);
    }
}

TEST_F(ZoomTest, TheImageToolsContextMenuOffersTheSizesTheScanControlHoldsAndRemoteControlToEngineers)
{
    QWidget host;
    ZoomLiveScan scan;
    live(main(), 1, host, scan);
    // Replaces the 1000 x 1000 set by live: 250 and 500 fit into 600, 800 does not, and its item
    // must be disabled.
    scan.resize(600, 600);
    const bool ownSysInfo = !KyrSysInfo;
    if (ownSysInfo)
        KyrSysInfo = new TKyrSysInfo();
    // The strip on screen, as the operator sees it.
    main().show();
    for (const uint8_t level : { uint8_t(1), uint8_t(3) }) {
        SCOPED_TRACE(int(level));
        KyrSysInfo->UserLevel = level;
        QWidget* tools = main().Panel_ImageTool;
        ASSERT_NE(tools, nullptr);
        const QPoint at(5, 5);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tools->mapToGlobal(at));
        QApplication::sendEvent(tools, &e);
        QMenu* menu = userinput::ShownMenu();
        ASSERT_EQ(menu, main().PopupScanSize);
        EXPECT_TRUE(main().Menu250->isEnabled());
        EXPECT_TRUE(main().Menu500->isEnabled());
        EXPECT_FALSE(main().Menu800->isEnabled());
        EXPECT_EQ(main().MenuRemoteCtrl->menuAction()->isVisible(), level >= 3);
        // Closed before the next level, so the menu found then is one opened for that level.
        menu->hide();
    }
    main().hide();
    // "OFF" stops screen 1's live image.
    ASSERT_TRUE(main().SPB_Eye->Down());
    main().MenuRemoteOff->trigger();
    EXPECT_FALSE(main().SPB_Eye->Down());
    if (ownSysInfo) {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
}
