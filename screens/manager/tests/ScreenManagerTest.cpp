/*
 * Checks how the screen manager assigns windows to screens, which defaults it starts with, and how
 * its calls reach the screens' controls, the image viewer, the logs and the service windows. Most
 * of it rests on one rule: a window's monitor gives its screen number, and that number selects
 * Screen0 or Screen1, with Screen1 standing in when there is only one monitor. Tests therefore
 * place a window before calling anything that takes a form. Some tests create further global
 * windows, which they delete and set to null again because the fixture does not own them.
 */
#include <QFile>

#include "foundation/config/DebugDialog.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/Forms.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/view/ImageMainForm.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "screens/camera/PopViewForm.h"
#include "stage/MicroProbe.h"
#include "transfer/vacuum/FormVacuumAlert.h"
#include "transfer/vacuum/FormVacuumLog.h"

namespace
{
// Moves the border between the monitors one pixel right of twoMonitors, to x = 1281, so a window
// at 1025 that is 256 wide just fits on the first one.
QList<QRect> narrowPrimary()
{
    return { QRect(0, 0, 1281, 1024), QRect(1281, 0, 1920, 1080) };
}

// A single monitor as wide as the first of twoMonitors, to show that the number of monitors, not
// the width, decides whether screen 0 exists.
QList<QRect> singleNarrow()
{
    return { QRect(0, 0, 1280, 1024) };
}
} // namespace

TEST(Monitors, AWindowBelongsToTheMonitorHoldingMostOfIt)
{
    // The larger share wins: at x = 1025 one column of 256 lies on monitor 1 and the window stays
    // on 0, while at 1200 only 80 columns remain on 0 and it belongs to 1. A window at 5000
    // touches neither monitor and is given to monitor 1, the nearer one.
    const struct {
        QList<QRect> (*monitors)();
        QRect window;
        int monitor;
    } cases[] = {
        { twoMonitors, QRect(0, 0, 256, 1024), 0 },
        { twoMonitors, QRect(1024, 0, 256, 1024), 0 },
        { twoMonitors, QRect(1025, 0, 256, 1024), 0 },
        { twoMonitors, QRect(1280, 0, 256, 1024), 1 },
        { twoMonitors, QRect(1200, 0, 256, 1024), 1 },
        { narrowPrimary, QRect(1025, 0, 256, 1024), 0 },
        { narrowPrimary, QRect(1281, 0, 256, 1024), 1 },
        { oneMonitor, QRect(1281, 0, 256, 1024), 0 },
        { twoMonitors, QRect(5000, 0, 256, 256), 1 },
    };
    for (const auto& c : cases) {
        SetMonitorProvider(c.monitors);
        QWidget w;
        w.setGeometry(c.window);
        EXPECT_EQ(MonitorOfWindow(&w), c.monitor) << c.window.x() << " of " << c.monitors().size();
    }
    EXPECT_EQ(MonitorOfWindow(nullptr), 0);
    // This test has no fixture to clean up after it, so it takes its monitor provider away itself.
    // Without one the count still has to be at least 1.
    SetMonitorProvider({});
    EXPECT_GE(MonitorCount(), 1);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ScreenManagerCore : public ScreenManagerTest
{
};

TEST_F(ScreenManagerCore, ScreenNumberRulesForOneAndTwoMonitors)
{
    const struct {
        QList<QRect> (*monitors)();
        int windowX;
        int screenNo;
        bool screen0IsOwn;
    } cases[] = {
        { twoMonitors, 0, 0, true },
        { twoMonitors, 1000, 0, true },
        { twoMonitors, 1280, 1, true },
        { narrowPrimary, 1024, 0, true },
        { narrowPrimary, 1281, 1, true },
        { oneMonitor, 0, 1, false },
        { oneMonitor, 1281, 1, false },
        { singleNarrow, 0, 1, false },
    };
    for (const auto& c : cases) {
        // This frees the manager and makes a new one, so no screen pointer may be kept from one
        // pass to the next.
        useMonitors(c.monitors);
        QWidget window;
        window.setGeometry(c.windowX, 0, 256, 1024);
        EXPECT_EQ(sm().GetScreenNo(&window), c.screenNo) << c.windowX;
        EXPECT_EQ(sm().GetScreenNo(nullptr), 1);
        // With one monitor, number 0 leads to Screen1 too, and a request to activate screen 0
        // leaves screen 1 active. Numbers other than 0 and 1, such as 7, lead to Screen1 in both
        // layouts.
        EXPECT_EQ(sm().GetScreenCtrl(0), c.screen0IsOwn ? sm().Screen0.get() : sm().Screen1.get());
        EXPECT_EQ(sm().GetScreenCtrl(7), sm().Screen1.get());
        EXPECT_EQ(sm().GetScreenCtrlOfForm(nullptr), sm().Screen1.get());
        EXPECT_EQ(sm().TimeSharingEnabled, c.screen0IsOwn);
        sm().SetActiveScreen(0);
        EXPECT_EQ(sm().ActiveScreen, c.screen0IsOwn ? 0 : 1);
        EXPECT_EQ(sm().GetActiveScreenCtrl(), c.screen0IsOwn ? sm().Screen0.get() : sm().Screen1.get());
    }
}

TEST_F(ScreenManagerCore, CreationGivesBothScreensNoBeamYetAndTheTwelveBitDac)
{
    EXPECT_EQ(sm().ActiveScreen, 1);
    // Kind 4 means that no beam has been assigned yet.
    EXPECT_EQ(sm().Screen1->BeamKind, 4);
    EXPECT_EQ(sm().Screen0->BeamKind, 4);
    EXPECT_EQ(sm().Screen1->EyeButton, Form_KyrMain->SPB_Eye);
    EXPECT_EQ(sm().Screen0->EyeButton, Form_KyrMainSub->SPB_Eye);
    EXPECT_EQ(std::tie(sm().DacStepX, sm().DacMaxX, sm().DacCentreX, sm().DacSizeLarge),
        std::make_tuple(4, 4095, 2048, 1048));
    EXPECT_EQ(sm().Screen1->DacStepX, 4);
    EXPECT_EQ(std::tie(sm().AcbTarget0, sm().AcbTarget1), std::make_tuple(-1, -1));
    EXPECT_DOUBLE_EQ(sm().SavedFibContrast, -100.0);
    EXPECT_DOUBLE_EQ(sm().SharedTimeEb, 130.0);
    EXPECT_DOUBLE_EQ(sm().SharedTimeFib, 180.0);
    EXPECT_DOUBLE_EQ(sm().PreviousUpperLowerRatio, -1.0);
    EXPECT_EQ(sm().ComboBoxCycleTime->Text(), QStringLiteral("30"));
    EXPECT_TRUE(QDir(MapWindowsPath(QStringLiteral("C:\\Temp"))).exists());
    EXPECT_EQ(sm().windowTitle(), QStringLiteral("ScreenManager"));
    EXPECT_EQ(sm().GetFibScanCtrl()->Kind, beamkind::Fib);
    EXPECT_EQ(sm().GetScanCtrlOfKind(2), sm().GetOmScanCtrl());
    EXPECT_EQ(sm().GetScanCtrlOfKind(3), sm().GetArScanCtrl());
    // A kind outside the known ones falls back to the Fib control instead of giving null.
    EXPECT_EQ(sm().GetScanCtrlOfKind(9), sm().GetFibScanCtrl());
}

TEST_F(ScreenManagerCore, SixteenBitDacAndBackGivesBothScreensTheTwelveBitSteps)
{
    sm().SetDac16Bit(true);
    // Steps, centre and sizes are the twelve bit values times 16: 4 becomes 64, 2048 becomes 32768
    // and 1048 becomes 16768. The maximum is the exception, being one below the full range: 65535.
    EXPECT_EQ(std::tie(sm().DacStepY, sm().DacMaxY, sm().DacCentreY), std::make_tuple(64, 65535, 32768));
    EXPECT_EQ(std::tie(sm().DacSizeSmall, sm().DacSizeMiddle, sm().DacSizeLarge), std::make_tuple(768, 7168, 16768));
    EXPECT_EQ(sm().Screen0->DacStepY, 64);
    sm().SetDac16Bit(false);
    // Both axes of both screens are checked because each screen holds its own copy of the steps,
    // which the switch has to rewrite.
    EXPECT_EQ(std::tie(sm().Screen1->DacStepX, sm().Screen1->DacStepY), std::make_tuple(4, 4));
    EXPECT_EQ(std::tie(sm().Screen0->DacStepX, sm().Screen0->DacStepY), std::make_tuple(4, 4));
}

TEST_F(ScreenManagerCore, PerScreenAccessorsAddressScreenZeroOnlyForZero)
{
    sm().Screen1->BeamKind = 1;
    EXPECT_EQ(sm().GetBeamKind(7), 1);
    // No window gives kind 0 here, not screen 1's kind, although GetScreenNo answers 1 for a null
    // window.
    EXPECT_EQ(sm().GetBeamKindOfForm(nullptr), 0);

    sm().SetIntegrationFrames(3, -5);
    sm().SetIntegrationFrames(2, 4);
    sm().SetIntegrationFrames(1, 7);
    // Screen 2's count of 4 lands in slot 0 and slot 2 stays at 0. Screen 1's count of 7 has its
    // own slot, and nothing is left of the -5.
    EXPECT_EQ(sm().IntegrationFrames, (std::array<int32_t, 3> { 4, 7, 0 }));
    EXPECT_EQ(sm().GetIntegrationFrames(0), 4);

    sm().SetIntegration(0, true);
    sm().SetPhotoMode(0, 0);
    EXPECT_TRUE(sm().IsIntegration(0));
    // Photo mode 1 alone makes the screen stop reporting integration; SetIntegration is not called
    // again in between.
    sm().SetPhotoMode(0, 1);
    EXPECT_FALSE(sm().IsIntegration(0));
    EXPECT_TRUE(sm().GetPhotoMode(0));

    // LastPhotoScan is one flag for the whole manager, while the photo scan state itself is kept
    // per screen, so screen 0 stays false.
    sm().SetPhotoScan(1, true);
    EXPECT_TRUE(sm().LastPhotoScan);
    EXPECT_FALSE(sm().IsPhotoScan(0));
}

TEST_F(ScreenManagerCore, ScanSpeedPutsTheScreensSpeedButtonDown)
{
    // Speeds count from 0 and buttons from 1, so speed 2 is SPB_Speed3.
    sm().SetScanSpeed(0, 2);
    EXPECT_TRUE(Form_KyrMainSub->SPB_Speed3->Down());
    EXPECT_EQ(sm().GetScanSpeed(0), 2);
    EXPECT_TRUE(Form_KyrMain->SPB_Speed1->Down()) << "the other screen keeps its speed";
    // Speed 6 is stored without moving a button: SPB_Speed1 stays down, so the buttons alone do
    // not tell the speed.
    sm().SetScanSpeed(1, 6);
    EXPECT_EQ(sm().GetScanSpeed(1), 6);
    EXPECT_TRUE(Form_KyrMain->SPB_Speed1->Down());
    // Setting screen 5 does nothing, yet reading it gives screen 1's value, 6.
    sm().SetScanSpeed(5, 3);
    EXPECT_EQ(sm().GetScanSpeed(5), 6) << "screens other than 0 and 1 are not set";
}

TEST_F(ScreenManagerCore, LiveImageAndSpotButtonsOfTheWindowsScreen)
{
    // Puts the side panel on monitor 0, so that the calls taking a form resolve it to screen 0.
    Form_KyrMainSub->setGeometry(0, 0, 256, 1024);
    sm().SetEyeDownOfForm(Form_KyrMainSub, true);
    EXPECT_TRUE(Form_KyrMainSub->SPB_Eye->Down());
    EXPECT_TRUE(sm().IsEyeDown(0));
    EXPECT_FALSE(sm().IsEyeDown(1));
    QObject* clickedWith = nullptr;
    QWidget viewer;
    sm().Screen0->ImageForm = &viewer;
    Form_KyrMainSub->SPB_Eye->OnClick = [&](QObject* s) { clickedWith = s; };
    // The click handler gets the screen's image window as its sender, not the button, so a handler
    // can tell which view asked.
    sm().ClickEye(0);
    EXPECT_EQ(clickedWith, &viewer);
    sm().SetEyeEnabled(1, false);
    EXPECT_FALSE(sm().IsEyeEnabled(1));
    sm().SetSpotButton(1, true);
    EXPECT_TRUE(Form_KyrMain->SPB_SpotSelect->Down());
}

TEST_F(ScreenManagerCore, TheScratchPadInUseIsThatOfAScreenInMemoMode)
{
    // The manager's address merely serves as a distinct non-null value. It is not a scratch pad
    // and must only be compared, never used.
    auto* pad = reinterpret_cast<TScratchPad*>(&sm());
    Form_KyrMainSub->AppScratchPad = pad;
    EXPECT_EQ(sm().GetActiveScratchPad(), nullptr);
    Form_KyrMainSub->setGeometry(0, 0, 256, 1024);
    // Mouse action 5 is the memo mode. Until it is chosen the pad is attached to the form but not
    // reported as active.
    sm().SetMouseActionOfForm(Form_KyrMainSub, 5);
    EXPECT_EQ(Form_KyrMainSub->RdGroup_MouseAction->ItemIndex(), 5);
    EXPECT_EQ(sm().GetActiveScratchPad(), pad);
    EXPECT_EQ(sm().GetMouseActionOfForm(nullptr), Form_KyrMain->MouseAction);
}

TEST_F(ScreenManagerCore, ChildControlsFollowTheContainerExceptTheLoginPanel)
{
    QWidget box;
    auto* shown = new QWidget(&box);
    auto* inner = new QWidget(shown);
    auto* hidden = new QWidget(&box);
    // The box is never shown, so isVisible is false for all its children; only this explicit hide
    // sets the control apart, and it must then be left alone.
    hidden->hide();
    auto* login = new QWidget(&box);
    login->setObjectName(QStringLiteral("PnlLoginInfo"));
    auto* loginChild = new QWidget(login);
    TScreenManager::SetChildControlsEnabled(&box, false);
    EXPECT_FALSE(shown->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_TRUE(hidden->isEnabled());
    // Qt reports a child of a disabled parent as disabled, so this also shows that the container
    // itself is not switched off, only its children one by one.
    EXPECT_TRUE(login->isEnabled());
    EXPECT_TRUE(loginChild->isEnabled());
}

TEST_F(ScreenManagerCore, TheSystemConfigurationsDrawingChoicesReachTheImageViewerWithTheRealGrabberOnly)
{
    // The manager puts its hooks into the debug dialog while it is created, so the dialog has to
    // exist first and the fixture's manager is replaced.
    freeManager();
    DebugDialog = new TDebugDialog();
    makeManager();
    TAxScanForm viewer;
    viewer.DdrawMode = false;
    viewer.SetDdrawColorKey(0, 0, 255);
    const struct {
        uint8_t genesis;
        uint8_t hardState;
        bool viewer;
        bool reached;
    } cases[] = {
        { 0, kHardReal, true, true },
        { 0, kHardVirtual, true, true }, // virtual hardware still has the real grabber's viewer
        { 1, kHardReal, true, false }, // the virtual frame grabber has no direct drawing
        { 0, kHardReal, false, false }, // no viewer: nothing to reach, nothing breaks
    };
    for (const auto& c : cases) {
        debugsettings::Values v = debugsettings::Live();
        v.genesis = c.genesis;
        v.hardState = c.hardState;
        debugsettings::SetLive(v);
        sm().ImageViewerScanCtrl = c.viewer ? &viewer : nullptr;
        // Each pass starts from known values; otherwise a row that expects no effect could see
        // what an earlier row left behind.
        viewer.DdrawMode = false;
        viewer.SetDdrawColorKey(0, 0, 255);
        ASSERT_TRUE(DebugDialog->Display.SetDdrawMode);
        DebugDialog->Display.SetDdrawColorKey(1, 2, 3);
        DebugDialog->Display.SetDdrawMode(true);
        EXPECT_EQ(viewer.DdrawMode, c.reached) << int(c.genesis) << " " << int(c.hardState) << " " << c.viewer;
        EXPECT_EQ(viewer.DdrawColorKey(), c.reached ? qRgb(1, 2, 3) : qRgb(0, 0, 255)) << int(c.genesis);
        if (c.reached) {
            // The manager's own call takes the same way to the viewer as the dialog's hook.
            sm().SetDdrawMode(false);
            EXPECT_FALSE(viewer.DdrawMode);
        }
    }
    // Once every window exists the image viewer is the large view.
    sm().ImageViewerScanCtrl = nullptr;
    CreateForm(ViewForm);
    // With no viewer set, installing the hook again picks the large view's control.
    sm().InstallDisplayHook();
    ASSERT_EQ(sm().ImageViewerScanCtrl, ViewForm->AxGenA1_org);
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    DebugDialog->Display.SetDdrawMode(true);
    EXPECT_TRUE(ViewForm->AxGenA1_org->DdrawMode);
    ViewForm->Free();
    ViewForm = nullptr;
    EXPECT_FALSE(sm().ImageViewerScanCtrl) << "the control went with its window";
    // The hook is still installed after its target has gone, so this call has to cope with a null
    // viewer.
    DebugDialog->Display.SetDdrawMode(false);
    ASSERT_TRUE(DebugDialog->Display.ReinitGrabber);
    DebugDialog->Display.ReinitGrabber(true);
    EXPECT_EQ(sm().GrabberReinitRequests, 1);
    // Freeing the manager must empty the hooks, or the dialog would go on calling into a deleted
    // object. The dialog is therefore deleted last.
    freeManager();
    EXPECT_FALSE(DebugDialog->Display.SetDdrawMode);
    delete DebugDialog;
    DebugDialog = nullptr;
}

TEST_F(ScreenManagerCore, OperationLogLinesCarryTheirKindAndAlarmsReachTheVacuumLog)
{
    // The clock is held still so that the time in each line and record can be compared exactly.
    testenv::clock().setNow(QDateTime(QDate(2024, 5, 1), QTime(10, 1, 0)));
    // The alarm's record is expected in this window's table, so the window is made before anything
    // is logged.
    FormVacuumLog = new TFormVacuumLog();
    // Kinds 0, 1 and 2 put their word before the text, even when the text is empty; kind 5 has no
    // word and its text follows the time directly.
    const struct {
        uint8_t kind;
        const char* text;
        const char* line;
    } cases[] = {
        { 0, "", "2024-05-01 10:01:00 Operation: " },
        { 1, "Done", "2024-05-01 10:01:00 Message: Done" },
        { 2, "Pump stopped", "2024-05-01 10:01:00 Alarm: Pump stopped" },
        { 5, "plain", "2024-05-01 10:01:00 plain" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sm().WriteOperationLog(c.kind, QLatin1String(c.text)));
    const QStringList lines = QString::fromUtf8(testenv::readFile(OperationLogPath())).split(QStringLiteral("\r\n"));
    // QStringList::value gives an empty string past the end, so a missing line fails the
    // comparison instead of reading out of range.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines.value(i), QLatin1String(cases[i].line));

    const auto records = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName())->ReadRecords();
    ASSERT_EQ(records.size(), 1u) << "only the alarm";
    EXPECT_EQ(records[0], (QStringList { "2024/05/01-10:01:00", "Alarm", "Pump stopped", "", "3" }));
    delete FormVacuumLog;
    FormVacuumLog = nullptr;
}

TEST_F(ScreenManagerCore, DoseUsesTheSmallestDacSteps)
{
    const double base = TScanCtrl::CalcDose(2.0, 3.0, 1.0) / 1e15;
    // Each axis multiplies the dose by the smallest step over the step used: 4 / 4 = 1 and 4 / 8 =
    // 0.5. With sixteen bits the smallest step is 64, so 64 / 64 = 1 and 64 / 32 = 2.
    EXPECT_DOUBLE_EQ(sm().GetDose(4, 8, 2.0, 3.0, 1.0), base * 1.0 * 0.5);
    sm().SetDac16Bit(true);
    EXPECT_DOUBLE_EQ(sm().GetDose(64, 32, 2.0, 3.0, 1.0), base * 2.0);
}

// The window's service buttons each bring up their window; the alert comes
// up at its option page.
TEST_F(ScreenManagerCore, TheServiceButtonsShowTheirWindows)
{
    CreateForm(FormPopView);
    CreateForm(FormMPS);
    CreateForm(FormCutSeeUtility);
    CreateForm(FormVacuumAlert);
    // Starts the alert on its other page, so that finding the option page at the end proves that
    // the click changed it.
    FormVacuumAlert->PageControl1->setActivePage(FormVacuumAlert->TabSheetMessage);
    sm().show();
    const struct {
        const char* button;
        QWidget* window;
    } cases[] = { { "BtnPopView", FormPopView }, { "SpeedButtonMPS", FormMPS },
        { "BtnCutSeeUtility", FormCutSeeUtility }, { "BtnVacuumAlert", FormVacuumAlert } };
    for (const auto& c : cases) {
        // Being hidden beforehand ties the window's appearance to this button and not to an
        // earlier one.
        EXPECT_FALSE(c.window->isVisible()) << c.button;
        ASSERT_TRUE(userinput::Click(userinput::Get(&sm(), QLatin1String(c.button)))) << c.button;
        EXPECT_TRUE(c.window->isVisible()) << c.button;
        c.window->hide();
    }
    EXPECT_EQ(FormVacuumAlert->PageControl1->ActivePage(), FormVacuumAlert->TabSheetOption);
    sm().hide();
    // The window pointers are globals that outlive the test, so each is deleted and set to null.
    delete FormPopView;
    FormPopView = nullptr;
    delete FormMPS;
    FormMPS = nullptr;
    delete FormCutSeeUtility;
    FormCutSeeUtility = nullptr;
    delete FormVacuumAlert;
    FormVacuumAlert = nullptr;
}
