// Screen 0's zoom, magnification box, scan speeds, image sizes and reduced scan.
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/PictureScale.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
// A scan control that reports itself scanning.
class SubZoomLiveScan : public TAxScanForm
{
public:
    // Fixed at 1 whatever was started, so in these tests a restart shows in StartCalls and not in
    // this answer.
    int16_t IsScanning() override { return 1; }
};

// Calls the side panel's handlers directly, without real clicks, and reads the result back from
// the screen manager. A test changes the beam of screen 0 through its record's BeamKind, after
// which the same handlers act on the other scan control's index.
class SubZoomTest : public ScreenManagerTest
{
protected:
    // Gives the two beams different index ranges and starting indexes, 10 for the ion beam and 5
    // for the electron beam, so a step on the wrong beam shows up. Both records start on the ion
    // beam.
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_KyrMainSub->StartupFinished = true;
        Form_KyrMain->StartupFinished = true;
        fib().MagIndexMin = 2;
        fib().MagIndexMax = 20;
        eb().MagIndexMin = 0;
        eb().MagIndexMax = 30;
        sm().RecordOf(0)->BeamKind = beamkind::Fib;
        sm().RecordOf(1)->BeamKind = beamkind::Fib;
        sm().SetFibMagIndex(10);
        sm().SetEbMagIndex(5);
        QStringList fovs;
        // Fills 31 items so that item numbers and the indexes 0 to 30 coincide. The texts repeat:
        // i = 0, 1 and 2 give 1000, i = 3 gives 500 and i = 30 gives 1000 >> 10 = 0, so tests
        // compare indexes and not texts.
        for (int i = 0; i <= 30; ++i)
            fovs << QString::number(1000 >> (i / 3));
        panel().CbBox_Mag->setItems(fovs);
    }
    void TearDown() override
    {
        // The records may point at widgets that lived on a test's stack and are gone by now, so
        // the pointers are cleared before the base TearDown runs.
        for (int s : { 0, 1 }) {
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        ScreenManagerTest::TearDown();
    }
    TScanCtrl& fib() { return *sm().GetFibScanCtrl(); }
    TScanCtrl& eb() { return *sm().GetEbScanCtrl(); }
    static TForm_KyrMainSub& panel() { return *Form_KyrMainSub; }
    // A scanning control on a screen's window.
    void live(TScreenTools& tools, int screen, QWidget& host, TAxScanForm& scan, int width = 1000)
    {
        scan.resize(width, width);
        // The Eye button marks the strip as live; a test that wants a stopped picture lifts it
        // after this call.
        tools.SPB_Eye->setDown(true);
        tools.AppForm = &host;
        tools.AppScanControl = &scan;
        sm().RecordOf(screen)->ImageForm = &host;
        sm().RecordOf(screen)->ScanCtrl = &scan;
    }
};
} // namespace

TEST_F(SubZoomTest, TheZoomButtonsStepScreenZerosBeamWithinItsBoundsAndRepeatUntilReleased)
{
    panel().SPB_MagUpMouseDown(panel().SPB_MagUp, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(sm().GetFibMagIndex(), 11);
    EXPECT_TRUE(panel().Timer_MagCtrl->enabled());
    EXPECT_EQ(panel().CbBox_Mag->ItemIndex(), 11);
    // Calling the timer's handler by hand stands for one repeat, so no time has to pass: 10 goes
    // to 11 on the press and to 12 here.
    panel().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 12);
    panel().SPB_MagUpMouseUp(panel().SPB_MagUp, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_FALSE(panel().Timer_MagCtrl->enabled());

    // Screen 0 on the electron beam steps the electron index; the right
    // button does nothing.
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    panel().MagDownPress(TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(sm().GetEbMagIndex(), 4);
    EXPECT_EQ(panel().CbBox_Mag->ItemIndex(), 4);
    panel().MagDownRelease(TMouseButton::mbLeft, {}, 0, 0);
    panel().SPB_MagdownMouseDown(panel().SPB_Magdown, TMouseButton::mbRight, {}, 0, 0);
    EXPECT_EQ(sm().GetEbMagIndex(), 4);
    EXPECT_FALSE(panel().Timer_MagCtrl->enabled());

    // At the bound the index stays while the repeat keeps running.
    sm().RecordOf(0)->BeamKind = beamkind::Fib;
    // Starts at MagIndexMax = 20, so neither the press nor the repeat may move it to 21.
    sm().SetFibMagIndex(20);
    panel().MagUpPress(TMouseButton::mbLeft, {}, 0, 0);
    panel().Timer_MagCtrlTimer();
    EXPECT_EQ(sm().GetFibMagIndex(), 20);
    EXPECT_TRUE(panel().Timer_MagCtrl->enabled());
    panel().MagUpRelease(TMouseButton::mbLeft, {}, 0, 0);
}

TEST_F(SubZoomTest, TheBoxChoosesScreenZerosIndexAndTableBLeavesTheListAlone)
{
    Form_KyrMain->ModelTableB = false;
    panel().CbBox_MagDropDown(panel().CbBox_Mag);
    EXPECT_TRUE(panel().MagListDropped);
    panel().CbBox_Mag->setItemIndex(7);
    panel().CbBox_MagChange(panel().CbBox_Mag);
    EXPECT_EQ(sm().GetFibMagIndex(), 7);
    EXPECT_FALSE(panel().MagListDropped);

    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    panel().CbBox_Mag->setItemIndex(9);
    panel().CbBox_MagChange(panel().CbBox_Mag);
    EXPECT_EQ(sm().GetEbMagIndex(), 9);
    // The ion index keeps the 7 chosen above: a choice goes to the beam that screen 0 has at that
    // moment.
    EXPECT_EQ(sm().GetFibMagIndex(), 7);

    // The argon beam is not listed.
    sm().RecordOf(0)->BeamKind = beamkind::Ar;
    panel().CbBox_MagDropDown(panel().CbBox_Mag);
    EXPECT_FALSE(panel().MagListDropped);
    panel().CbBox_MagExit(panel().CbBox_Mag);

    Form_KyrMain->ModelTableB = true;
    sm().RecordOf(0)->BeamKind = beamkind::Fib;
    panel().CbBox_Mag->setItemIndex(3);
    // Item 3 is chosen but the index stays 7, since with ModelTableB set the change handler leaves
    // the ion index alone.
    panel().CbBox_MagChange(panel().CbBox_Mag);
    EXPECT_EQ(sm().GetFibMagIndex(), 7);
}

TEST_F(SubZoomTest, ASpeedChangeRestartsScreenZeroUnlessScreenOneScansTheSameBeamLive)
{
    QWidget host1;
    QWidget host0;
    SubZoomLiveScan scan1;
    SubZoomLiveScan scan0;
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    // Dwell times are set for the speeds the test picks: Speed3 is speed 2 and Speed5 is speed 4,
    // the button number less one.
    fib().SetSpeedDwell(2, 1.0);
    fib().SetSpeedDwell(4, 1.0);
    eb().SetSpeedDwell(4, 1.0);
    live(*Form_KyrMain, 1, host1, scan1);
    live(panel(), 0, host0, scan0);
    const int before = scan0.StartCalls;
    panel().RdGroup_ScanSpeedClick(panel().SPB_Speed3);
    EXPECT_EQ(sm().GetScanSpeed(0), 2);
    // Both records are on the ion beam and screen 1's Eye is down, so the new speed is stored
    // without a start on screen 0.
    EXPECT_EQ(scan0.StartCalls, before);

    // Screen 1 not live: screen 0 restarts at the new speed.
    Form_KyrMain->SPB_Eye->setDown(false);
    panel().RdGroup_ScanSpeedClick(panel().SPB_Speed5);
    EXPECT_EQ(sm().GetScanSpeed(0), 4);
    EXPECT_GT(scan0.StartCalls, before);

    panel().RdGroup_ScanSpeedClick(panel().SPB_Eye);
    EXPECT_EQ(sm().GetScanSpeed(0), 4);
}

TEST_F(SubZoomTest, OnOneWideMonitorASpeedChangeLooksAtScreenZerosOwnScanNotTheMainScreens)
{
    // Both strips' windows stand on monitor 0 of one wide monitor: screen 0's
    // stopped picture stays stopped while the main screen scans another beam.
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 2560, 1440) }; });
    QWidget host1;
    QWidget host0;
    // The two windows lie side by side, 256 to 1255 and 1300 to 2299, so both fit the one
    // 2560-pixel monitor.
    host1.setGeometry(256, 0, 1000, 1000);
    host0.setGeometry(1300, 0, 1000, 1000);
    SubZoomLiveScan scan1;
    TAxScanForm scan0;
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    fib().SetSpeedDwell(2, 1.0);
    sm().RecordOf(1)->BeamKind = beamkind::Eb;
    live(*Form_KyrMain, 1, host1, scan1);
    live(panel(), 0, host0, scan0);
    panel().SPB_Eye->setDown(false);
    panel().RdGroup_ScanSpeedClick(panel().SPB_Speed3);
    EXPECT_EQ(sm().GetScanSpeed(0), 2);
    EXPECT_EQ(scan0.StartCalls, 0);
    EXPECT_EQ(scan0.IsScanning(), 0);
}

TEST_F(SubZoomTest, TheSizesOfferedFollowTheScanControlsWidth)
{
    QWidget host0;
    TAxScanForm scan0;
    // A size is offered once the control is at least that wide: 200 offers none, 250 offers the
    // 250 size alone, and 800 offers all three.
    const struct {
        int width;
        bool s250, s500, s800;
    } cases[] = { { 200, false, false, false }, { 250, true, false, false }, { 500, true, true, false },
        { 800, true, true, true } };
    for (const auto& k : cases) {
        live(panel(), 0, host0, scan0, k.width);
        panel().PopupScanSizePopup(panel().PopupScanSize);
        EXPECT_EQ(panel().Menu250->isEnabled(), k.s250) << k.width;
        EXPECT_EQ(panel().Menu500->isEnabled(), k.s500) << k.width;
        EXPECT_EQ(panel().Menu800->isEnabled(), k.s800) << k.width;
    }
    // A picture of 1024 pixels shown scaled in a 704-pixel room is scanned
    // whole: its sizes are those of the picture, on both strips.
    live(panel(), 0, host0, scan0, 704);
    // By the control's 704 pixels the 800 size would be off; the shown picture's 1024 pixels turn
    // it on.
    SetShownPictureSize(&scan0, QSize(1024, 1024));
    panel().PopupScanSizePopup(panel().PopupScanSize);
    EXPECT_TRUE(panel().Menu800->isEnabled());
    QWidget host1;
    TAxScanForm scan1;
    live(*Form_KyrMain, 1, host1, scan1, 704);
    SetShownPictureSize(&scan1, QSize(1024, 1024));
    Form_KyrMain->PopupScanSizePopup(Form_KyrMain->PopupScanSize);
    EXPECT_TRUE(Form_KyrMain->Menu800->isEnabled());
    // Without a control the popup handler must turn off an item that the call before had left on.
    panel().AppScanControl = nullptr;
    panel().PopupScanSizePopup(panel().PopupScanSize);
    EXPECT_FALSE(panel().Menu250->isEnabled());
}

TEST_F(SubZoomTest, AnImageSizeSetsScreenZerosAreaAndTurnsTheReducedScanOn)
{
    QWidget host0;
    TAxScanForm scan0;
    live(panel(), 0, host0, scan0);
    // The areas are centred on 0 and QRect's corner points are inclusive, so 500 pixels run from
    // -250 to 249 and 800 from -400 to 399.
    const struct {
        QAction* item;
        QRect area;
    } cases[] = { { panel().Menu500, QRect(QPoint(-250, -250), QPoint(249, 249)) },
        { panel().Menu800, QRect(QPoint(-400, -400), QPoint(399, 399)) },
        { panel().Menu250, QRect(QPoint(-125, -125), QPoint(124, 124)) } };
    for (const auto& c : cases) {
        // Both are switched off before each item, so the checks after the trigger can't pass on
        // the state left by the item before.
        panel().SPB_ReduceScan->setDown(false);
        sm().SetReducedScan(0, false);
        c.item->trigger();
        EXPECT_EQ(sm().GetScanAreaRect(0), c.area) << qPrintable(c.item->text());
        EXPECT_TRUE(panel().SPB_ReduceScan->Down());
        EXPECT_TRUE(sm().RecordOf(0)->AreaScan);
    }
    // Released: the reduced scan goes off and the box shows the index again.
    panel().SPB_ReduceScan->setDown(false);
    panel().SPB_ReduceScanClick(panel().SPB_ReduceScan);
    EXPECT_FALSE(sm().RecordOf(0)->AreaScan);
    EXPECT_EQ(panel().CbBox_Mag->ItemIndex(), 10);
}

TEST_F(SubZoomTest, TheReducedScanWaitsForTheStartUpAndAScanControl)
{
    panel().SPB_ReduceScan->setDown(true);
    panel().SPB_ReduceScanClick(panel().SPB_ReduceScan);  // no scan control
    EXPECT_FALSE(sm().RecordOf(0)->AreaScan);
    QWidget host0;
    TAxScanForm scan0;
    live(panel(), 0, host0, scan0);
    // The control is there now, so StartupFinished alone holds the reduced scan back.
    panel().StartupFinished = false;
    panel().SPB_ReduceScanClick(panel().SPB_ReduceScan);
    EXPECT_FALSE(sm().RecordOf(0)->AreaScan);
}

TEST_F(SubZoomTest, ADraggedAreaIsTheSameWhicheverCornerItStartsFrom)
{
    QWidget host0;
    TAxScanForm scan0;
    live(panel(), 0, host0, scan0);
    panel().SPB_Eye->setDown(false);
    // The vertical axis turns over: the drag's y of 80 and -30 become -80 and 30, while x stays at
    // -100 and 60. QRect wants its top left corner first, so the corners are also sorted.
    const QRect expected(QPoint(-100, -80), QPoint(60, 30));
    panel().StartReduceScanArea(-100, 80, 60, -30);
    EXPECT_EQ(sm().GetScanAreaRect(0), expected);
    EXPECT_TRUE(panel().SPB_ReduceScan->Down());
    EXPECT_EQ(panel().MouseAction, 4);  // "Scan Area" while not live
    panel().StartReduceScanArea(60, -30, -100, 80);
    EXPECT_EQ(sm().GetScanAreaRect(0), expected);
}

// "Remote Control" is offered from user level 3; either of its items stops
// screen 0's live image.
TEST_F(SubZoomTest, RemoteControlShowsFromLevelThreeAndStopsTheLiveImage)
{
    // The popup's choice depends on the user level in this global, which the test owns; it is
    // deleted and set back to null at the end.
    KyrSysInfo = new TKyrSysInfo();
    QWidget host0;
    SubZoomLiveScan scan0;
    live(panel(), 0, host0, scan0);
    for (const uint8_t level : { uint8_t(1), uint8_t(2), uint8_t(3) }) {
        KyrSysInfo->Login(QStringLiteral("user"), 1, level);
        panel().PopupScanSizePopup(panel().PopupScanSize);
        EXPECT_EQ(panel().MenuRemoteCtrl->menuAction()->isVisible(), level >= 3) << int(level);
    }
    // Makes sure the button is still down, or the check after the trigger would prove nothing.
    ASSERT_TRUE(panel().SPB_Eye->Down());
    panel().MenuRemoteOff->trigger();
    EXPECT_FALSE(panel().SPB_Eye->Down());
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}
