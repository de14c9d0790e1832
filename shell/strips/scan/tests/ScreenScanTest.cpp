/*
 * Checks how a screen's scan is started, refused and stopped from its tool strip, against scan
 * controls that record the last start. The fixture ties each of the two strips, and its record in
 * the screen manager, to a host window and a control. A test then arranges beam, dwell or button
 * state, presses the eye or calls StartScreenScan, and reads back the call name, its arguments by
 * position, the buttons and the dialog texts. Strip and record must name the same window and
 * control before a start, and the records are emptied before the base fixture ends. Two plain
 * tests check the plan's arithmetic without the fixture.
 */
#include <QWidget>

#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SockServers.h"
#include "platform/testing/UserInput.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/subview/ImageMainFormSub.h"
#include "shell/strips/scan/ScreenScan.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/scanmode/ScanModeSetDlg.h"

namespace
{
constexpr int kStopped = -999;

// One start of the table: what the screen state is, what the start asks.
struct StartCase {
    const char* name;
    bool dac16;
    // Runs after the DAC width and a dwell of 1.0 at speed 0 have been set, so it can override
    // either of them.
    void (*arrange)(TScreenManager&, TScanCtrl& fib, TScreenTools&, uint8_t screen);
    const char* call; // "" when nothing starts
    // Positions left out are not compared; an empty list checks the name of the call alone.
    std::vector<std::pair<int, int>> args; // (argument position, value)
    // Null means dialogs are not looked at, so an unexpected message does not fail the case.
    const char* message;
};

void plain(TScreenManager&, TScanCtrl&, TScreenTools&, uint8_t) {}

void clippedReduce(TScreenManager& sm, TScanCtrl&, TScreenTools&, uint8_t screen)
{
    TScreenCtrl* r = sm.RecordOf(screen);
    r->AreaScan = true;
    // Relative to the centre, with inclusive edges. On the 1000-pixel control the left edge is
    // clipped from -600 to -500, which leaves 99 + 500 + 1 = 600 columns and 99 + 100 + 1 = 200
    // rows, placed at column 0 and row 500 - 100 = 400.
    r->ScanArea = { -600, -100, 99, 99 };
    // Start and steps differ from the full-frame figures, so arguments 1, 2, 7 and 8 show that a
    // reduced scan takes them from the record instead of working them out from the centre.
    r->DacStartX = 1234;
    r->DacStartY = 2345;
    r->DacStepX = 32;
    r->DacStepY = 16;
}

void emptyReduce(TScreenManager& sm, TScanCtrl&, TScreenTools&, uint8_t screen)
{
    TScreenCtrl* r = sm.RecordOf(screen);
    r->AreaScan = true;
    // Lies wholly beyond the last pixel at 499, so clipping leaves nothing to scan and the start
    // must be refused with a message.
    r->ScanArea = { 600, 600, 700, 700 };
}

void fastDwell(TScreenManager&, TScanCtrl& fib, TScreenTools&, uint8_t)
{
    fib.SetSpeedDwell(0, 0.1);
}

// Builds on the fast dwell. The table then expects half the pixels at twice the step, 500 at 128
// instead of 1000 at 64, so the scanned field stays 64000 units wide.
void rapid(TScreenManager& sm, TScanCtrl& fib, TScreenTools& tools, uint8_t s)
{
    fastDwell(sm, fib, tools, s);
    sm.RapidScanEnabled = true;
    tools.AppIndex = 3;
}

void densityX2(TScreenManager& sm, TScanCtrl&, TScreenTools&, uint8_t)
{
    sm.DensityScanOnce = true;
    // Density 1 doubles the pixels and halves the step: 1000 at 64 becomes 2000 at 32, the same
    // field scanned more finely.
    sm.SetFibScanDensity(1);
}

// A dwell of 1.0 is eight eighths of a microsecond, hence the 8 expected as argument 12.
// Integration goes through StartFastScan although this dwell alone would not count as fast.
void integration(TScreenManager& sm, TScanCtrl& fib, TScreenTools&, uint8_t screen)
{
    sm.RecordOf(screen)->Integration = true;
    fib.SetSpeedDwell(5, 1.0);
}

// Together with the 0.1 of the fast case, this pins the limit for a fast scan from the slow side.
void atThreeTenths(TScreenManager&, TScanCtrl& fib, TScreenTools&, uint8_t)
{
    fib.SetSpeedDwell(0, 0.3);
}

// At 1024 pixels and a step of 64 the line fills the whole 16-bit range, starting at 32768 - 512 x
// 64 = 0. That leaves no margin for the 40 dummy reads asked for, and the start must not slip
// below zero because of them.
void wideDummy(TScreenManager&, TScanCtrl& fib, TScreenTools& tools, uint8_t)
{
    fib.SetSpeedDwell(0, 0.1);
    fib.FastDummyRead = 40;
    tools.AppScanControl->resize(1024, 1024);
}

// The full-frame start is the DAC centre less half the picture: 32768 - 500 x 64 = 768 with 16
// bits, 2048 - 500 x 4 = 48 with 12 bits. Argument 6 is the frame count, 500000 for a live scan
// against 1 when a condition asks for a skip check.
const StartCase kStarts[] = {
    { "full frame, 16-bit", true, plain, "StartAddScan", { { 0, -1 }, { 1, 768 }, { 2, 768 }, { 3, 1000 }, { 6, 500000 }, { 7, 64 }, { 16, 1000 } }, nullptr },
    { "full frame, 12-bit", false, plain, "StartAddScan", { { 1, 48 }, { 2, 48 }, { 7, 4 }, { 8, 4 } }, nullptr },
    { "clipped reduce area", true, clippedReduce, "StartAddScan", { { 1, 1234 }, { 2, 2345 }, { 3, 600 }, { 4, 200 }, { 7, 32 }, { 8, 16 }, { 14, 0 }, { 15, 400 }, { 16, 600 }, { 17, 200 } }, nullptr },
    { "empty reduce area", true, emptyReduce, "", {}, "Range Over Reduce Scan Area" },
    { "fast live scan", true, fastDwell, "StartFastScan", { { 3, 1000 }, { 5, 64 }, { 12, 0 } }, nullptr },
    { "rapid scan", true, rapid, "StartFastScan", { { 3, 500 }, { 4, 500 }, { 5, 128 }, { 6, 128 }, { 9, 1000 } }, nullptr },
    { "density once", true, densityX2, "StartAddScan", { { 3, 2000 }, { 4, 2000 }, { 7, 32 }, { 8, 32 } }, nullptr },
    { "integration at 1.0 us", true, integration, "StartFastScan", { { 12, 8 }, { 15, -1 } }, nullptr },
    { "0.3 us is not fast", true, atThreeTenths, "StartAddScan", {}, nullptr },
    { "full-width fast scan", true, wideDummy, "StartFastScan", { { 1, 0 }, { 3, 1024 } }, nullptr },
};

} // namespace

// Puts both strips on the ion beam with 1000 x 1000 controls. The two host windows start on either
// side of x = 1280, and later tests place the process view at the same positions to choose the
// screen it belongs to.
class ScreenScanTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        // The live settings are copied, changed and set back as a whole, so the other values stay
        // as they were.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMain->setGeometry(1280, 0, 256, 1024);
        Form_KyrMainSub->setGeometry(0, 0, 256, 1024);
        Form_KyrMain->StartupFinished = true;
        Form_KyrMainSub->StartupFinished = true;
        host1.setGeometry(1300, 0, 1000, 1000);
        host0.setGeometry(300, 0, 1000, 1000);
        attach(*Form_KyrMain, 1, host1, scan1);
        attach(*Form_KyrMainSub, 0, host0, scan0);
        FactoryForm = new TFactoryForm();
        // Whatever the set-up itself raised or called is dropped here, because some tests count
        // dialogs exactly.
        testenv::dialogs().clear();
        sim().clearCalls();
    }
    // The windows and controls are members that outlive this call, while the records hold plain
    // pointers to them. Scans are stopped first, then the pointers are cleared, so the base
    // fixture takes the manager down without reaching a control through them.
    void TearDown() override
    {
        scan1.StopScanning();
        scan0.StopScanning();
        for (int s : { 0, 1 }) {
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        delete FactoryForm;
        FactoryForm = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Writes both ends of the link, the strip's pointers and the screen's record. Neither end
    // takes ownership. It has to be called again whenever the manager is made anew, since the
    // record belongs to the manager.
    void attach(TScreenTools& tools, uint8_t screen, QWidget& host, TAxScanForm& scan)
    {
        scan.resize(1000, 1000);
        tools.AppForm = &host;
        tools.AppScanControl = &scan;
        tools.AppIndex = 3;
        TScreenCtrl* r = sm().RecordOf(screen);
        r->ImageForm = &host;
        r->ScanCtrl = &scan;
        r->BeamKind = beamkind::Fib;
    }
    // The strips are of different classes, so one branch is cast to the shared base to give the
    // conditional a common type.
    TScreenTools& tools(uint8_t screen) { return screen == 1 ? static_cast<TScreenTools&>(*Form_KyrMain) : *Form_KyrMainSub; }
    TAxScanForm& scan(uint8_t screen) { return screen == 1 ? scan1 : scan0; }
    TScanCtrl& fib() { return *sm().GetFibScanCtrl(); }
    // The handler reads the button's state to choose between start and stop, so the state is set
    // before the click. A refused start lifts the button again, which is what the callers check.
    void pressEye(uint8_t screen, bool on)
    {
        tools(screen).SPB_Eye->setDown(on);
        tools(screen).SPB_EyeClick(tools(screen).SPB_Eye);
    }

    QWidget host1;
    QWidget host0;
    TAxScanForm scan1;
    TAxScanForm scan0;
};

TEST_F(ScreenScanTest, EveryStartOfTheTableAsksTheScanControlAlikeOnBothScreens)
{
    for (uint8_t screen : { 1, 0 }) {
        for (const StartCase& c : kStarts) {
            SCOPED_TRACE(testing::Message() << "screen " << int(screen) << ": " << c.name);
            // Each case starts from the screen manager's defaults.
            freeManager();
            // New records know no window, control or beam, so both strips are attached again
            // before the case is arranged.
            makeManager();
            attach(*Form_KyrMain, 1, host1, scan1);
            attach(*Form_KyrMainSub, 0, host0, scan0);
            sm().SetDac16Bit(c.dac16);
            fib().SetSpeedDwell(0, 1.0);
            c.arrange(sm(), fib(), tools(screen), screen);
            testenv::dialogs().clear();
            // The control lives through the whole loop and keeps counting, so a case is judged by
            // the difference.
            const int before = scan(screen).StartCalls;
            // Set down by hand so that a refused start has a button to lift.
            tools(screen).SPB_Eye->setDown(true);
            tools(screen).StartScreenScan(true);
            if (*c.call == 0) {
                EXPECT_EQ(scan(screen).StartCalls, before);
                EXPECT_FALSE(tools(screen).SPB_Eye->Down());
            } else {
                // Fatal, because without a new start LastStart would still hold an earlier case's
                // call and the checks below would compare that.
                ASSERT_EQ(scan(screen).StartCalls, before + 1);
                EXPECT_STREQ(scan(screen).LastStart.name, c.call);
                for (const auto& [pos, value] : c.args)
                    EXPECT_EQ(scan(screen).LastStart.args.at(pos), value) << "argument " << pos;
            }
            if (c.message) {
                EXPECT_TRUE(testenv::dialogs().texts().contains(QLatin1String(c.message)));
            }
            // Holds for started and refused cases alike. The strip is cast sideways from
            // TScreenTools to its widget base; as a reference cast it throws instead of yielding
            // null if that fails.
            EXPECT_TRUE(dynamic_cast<QWidget&>(tools(screen)).isEnabled());
            // Stopped before the next pass frees the manager this scan was started under.
            scan(screen).StopScanning();
            scan(screen).resize(1000, 1000);
        }
    }
}

TEST_F(ScreenScanTest, TheDensityFlagActsOnceAndTheOneShotIntegrationCountIsUsedUp)
{
    sm().SetDac16Bit(true);
    fib().SetSpeedDwell(0, 1.0);
    sm().DensityScanOnce = true;
    // Density 2 gives 1000 x 4 = 4000 pixels. The first start uses up the flag, so the second
    // falls back to 1000 although the density itself is not reset here.
    sm().SetFibScanDensity(2);
    Form_KyrMain->StartScreenScan(true);
    EXPECT_EQ(scan1.LastStart.args.at(3), 4000);
    Form_KyrMain->StartScreenScan(true);
    EXPECT_EQ(scan1.LastStart.args.at(3), 1000);

    sm().Screen1->Integration = true;
    // A count set by hand is passed on as argument 12 and is back at 0 after one start.
    sm().SetIntegrationFrames(beamkind::Fib, 3);
    Form_KyrMain->StartScreenScan(true);
    EXPECT_EQ(scan1.LastStart.args.at(12), 3);
    EXPECT_EQ(sm().GetIntegrationFrames(beamkind::Fib), 0);
}

TEST_F(ScreenScanTest, SkipCheckIsClearedAndTheWindowEnabledEvenWhenAStartRaises)
{
    // Selects an entry so that there is a current condition to carry the flag; the assertion below
    // guards the dereferences that follow.
    fib().CurrentIndex = 1;
    ASSERT_NE(fib().GetCurrentCondition(), nullptr);
    fib().GetCurrentCondition()->SkipCheck = true;
    // The failure is limited to one call, so the second start below goes through without anything
    // being reset.
    sim().failCall(SockServer::Optics, 21, E_FAIL, 1);
    const int before = scan1.StartCalls;
    Form_KyrMain->StartScreenScan(true);
    EXPECT_EQ(scan1.StartCalls, before);
    EXPECT_FALSE(fib().GetCurrentCondition()->SkipCheck);
    EXPECT_TRUE(Form_KyrMain->isEnabled());
    // The error is shown once and does not reach the caller, so the test can carry on after it.
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);

    // Without the failure the skip asks one frame, and is cleared after it.
    fib().GetCurrentCondition()->SkipCheck = true;
    Form_KyrMain->StartScreenScan(true);
    EXPECT_EQ(scan1.LastStart.args.at(6), 1);
    EXPECT_FALSE(fib().GetCurrentCondition()->SkipCheck);
}

TEST_F(ScreenScanTest, ScreenZeroRefusesWhileProcessingRunsOnTheBeamBothShow)
{
    // Processing counts as running while this button is down; no real processing is started. Both
    // screens are on the ion beam from the fixture.
    FactoryForm->SPB_Start->setDown(true);
    const int before = scan0.StartCalls;
    pressEye(0, true);
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());
    EXPECT_EQ(scan0.StartCalls, before);
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Beam Processing... Aborted Your Button Action.")));

    // Screen 1 has no such refusal, and screen 0 starts on another beam.
    pressEye(1, true);
    EXPECT_TRUE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_EQ(scan1.StartCalls, 1);
}

TEST_F(ScreenScanTest, StartingOneScreenOnTheBeamTheOtherScansStopsTheOther)
{
    Form_KyrMain->KyrBtn_FIB->setDown(true);
    Form_KyrMainSub->KyrBtn_FIB->setDown(true);
    pressEye(0, true);
    // Without a running scan here, the zero expected further down would prove nothing.
    ASSERT_NE(scan0.IsScanning(), 0);
    pressEye(1, true);
    EXPECT_NE(scan1.IsScanning(), 0);
    EXPECT_EQ(scan0.IsScanning(), 0);
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());
}

TEST_F(ScreenScanTest, BothScreensOnOneWindowEachScanOnItsOwnBeamsBoard)
{
    // The start-up screen in the main strip and the large view in the side
    // strip: both screens show the large view's window and control. Each
    // scans on its own beam's board (the electron beam's is 1), so its
    // picture follows its own beam's magnification.
    TScreenCtrl* r0 = sm().RecordOf(0);
    r0->ImageForm = &host1;
    r0->ScanCtrl = &scan1;
    Form_KyrMainSub->AppForm = &host1;
    Form_KyrMainSub->AppScanControl = &scan1;
    struct Case {
        uint8_t screen;
        uint8_t kind;
    };
    for (const Case c : { Case { 1, beamkind::Eb }, Case { 1, beamkind::Fib }, Case { 0, beamkind::Eb },
             Case { 0, beamkind::Fib } }) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " beam " << int(c.kind));
        sm().RecordOf(c.screen)->BeamKind = c.kind;
        // The other screen is given the opposite beam, so a board chosen from the wrong record
        // would give the wrong id.
        sm().RecordOf(1 - c.screen)->BeamKind = c.kind == beamkind::Eb ? beamkind::Fib : beamkind::Eb;
        pressEye(c.screen, true);
        ASSERT_NE(scan1.IsScanning(), 0);
        EXPECT_EQ(scan1.ActiveBoardId(), c.kind == beamkind::Eb ? 1 : 0);
        // Both screens share scan1, so it is stopped before the next case asks whether it scans.
        pressEye(c.screen, false);
    }
}

TEST_F(ScreenScanTest, StoppingScreenOneRoutesTheScanChainBackToScreenZerosBeam)
{
    sm().Screen1->BeamKind = beamkind::Eb;
    Form_KyrMain->KyrBtn_EB->setDown(true);
    Form_KyrMainSub->KyrBtn_FIB->setDown(true);
    pressEye(0, true);
    pressEye(1, true);
    ASSERT_NE(scan0.IsScanning(), 0); // another beam: screen 0 goes on
    // Mode 1 goes with screen 1's electron beam, even though screen 0 is still scanning the ion
    // beam. Once screen 1 stops, the mode is 0 for the beam that is left.
    EXPECT_EQ(KyrCom->GetBeamCtrlMode(), 1);
    pressEye(1, false);
    EXPECT_EQ(scan1.IsScanning(), 0);
    EXPECT_EQ(KyrCom->GetBeamCtrlMode(), 0);
}

TEST_F(ScreenScanTest, ACameraImageIsNeverScanned)
{
    // With the camera chosen as the picture, the press is undone and the control is not asked to
    // start at all.
    Form_KyrMain->BtnDetecCam->setDown(true);
    pressEye(1, true);
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_EQ(scan1.StartCalls, 0);
}

TEST_F(ScreenScanTest, SpotParksTheStoppedScanAndTheButtonsUpBlanksAndReturnsToMeasure)
{
    pressEye(1, true);
    // SpotOn takes no arguments, so the position is set on the strip beforehand.
    Form_KyrMain->SpotX = 10;
    Form_KyrMain->SpotY = 20;
    Form_KyrMain->SpotOn();
    EXPECT_TRUE(Form_KyrMain->SPB_SpotSelect->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    // MouseAction stays at 6 while the spot is on and goes back to 0 with SpotOff.
    EXPECT_EQ(Form_KyrMain->MouseAction, 6);
    EXPECT_TRUE(scan1.IsSpotOn());
    Form_KyrMain->SpotOff();
    EXPECT_FALSE(Form_KyrMain->SPB_SpotSelect->Down());
    EXPECT_EQ(Form_KyrMain->MouseAction, 0);
}

TEST_F(ScreenScanTest, WithTheProcessViewEachStartOfScreenOneWritesOneDebugLineAndTakesTheStretch)
{
    sm().SetDac16Bit(true);
    fib().SetSpeedDwell(0, 1.0);
    ScanModeSetDlg = new TScanModeSetDlg();
    ScanModeSetDlg->show();
    // An existing object is used as it is; one made here is remembered so that it alone is deleted
    // at the end.
    const bool ownSysInfo = !KyrSysInfo;
    if (ownSysInfo)
        KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->UserLevel = 3;
    ScanModeSetDlg->CheckBox_StretchDo->setChecked(true);
    ScanModeSetDlg->SpinEdit_ScanIncXStretch->setValue(32);
    ScanModeSetDlg->SpinEdit_ScanIncYStretch->setValue(48);
    // Index 2 puts the process view in the strip; the fixture's 3 does not, so the debug line and
    // stretch would not be reached.
    Form_KyrMain->AppIndex = 2;
    FactoryForm->ScanOffsetX = 5;
    FactoryForm->ScanOffsetY = 7;
    const int lines = ScanModeSetDlg->Memo_ScanDebug->blockCount();
    Form_KyrMain->StartScreenScan(true);
    Form_KyrMain->StartScreenScan(true);
    const QString text = ScanModeSetDlg->Memo_ScanDebug->toPlainText();
    // The marker occurs once in a line, so counting it counts the starts that wrote one.
    EXPECT_EQ(text.count(QStringLiteral("L ")), 2);
    // Centre 32768 less 500 increments of the stretch, before the offsets.
    EXPECT_TRUE(text.contains(QStringLiteral("L 16768;T 8768;W 1000;H 1000;DX 5;DY 7;IX 32;IY 48;"))) << qPrintable(text);
    // The line reports the offset separately as DX, while the control receives it already added:
    // 32768 - 500 x 32 + 5 = 16773.
    EXPECT_EQ(scan1.LastStart.args.at(1), 16768 + 5);
    (void)lines;
    // The side panel writes none.
    Form_KyrMainSub->AppIndex = 2;
    Form_KyrMainSub->StartScreenScan(true);
    EXPECT_EQ(ScanModeSetDlg->Memo_ScanDebug->toPlainText().count(QStringLiteral("L ")), 2);
    delete ScanModeSetDlg;
    ScanModeSetDlg = nullptr;
    if (ownSysInfo) {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
}

TEST(ScanPlan, IntegrationFramesComeFromThePhotoDwellInEighthsOfAMicrosecond)
{
    EXPECT_EQ(screenscan::IntegrationFramesOfDwell(1.0), 8);
    EXPECT_EQ(screenscan::IntegrationFramesOfDwell(0.0625), 0); // a half goes to the even neighbour
    // 0.1875 x 8 = 1.5 goes up to 2, while 0.5 above goes down to 0. Rounding halves upwards would
    // give 1 there, so the pair pins rounding to even.
    EXPECT_EQ(screenscan::IntegrationFramesOfDwell(0.1875), 2);
}

TEST(ScanPlan, TheDummyReadsFitTheMarginAndAreNeverNegative)
{
    screenscan::StartInput in;
    in.width = in.height = 1000;
    in.fast = true;
    in.fastDummyRead = 40;
    // The 40 asked for are cut to 11, which is half of the 24 pixels between 1000 and 1024, less
    // one. At 1024 the same sum would be -1, so the result is held at 0.
    EXPECT_EQ(screenscan::PlanStart(in).fastScanDummy, 11);
    in.width = 1024;
    EXPECT_EQ(screenscan::PlanStart(in).fastScanDummy, 0);
    in.width = 1000;
    in.fastDummyRead = 5;
    // A request below the limit passes unchanged.
    EXPECT_EQ(screenscan::PlanStart(in).fastScanDummy, 5);
}

TEST_F(ScreenScanTest, ScreenZerosStartMarksTheSubViewLiveAndItsStopClearsIt)
{
    CreateForm(ViewFormSub);
    Form_KyrMainSub->SPB_Eye->setDown(true);
    Form_KyrMainSub->StartScreenScan(true);
    EXPECT_TRUE(ViewFormSub->DisplayLive);
    Form_KyrMainSub->StopScreenScan();
    EXPECT_FALSE(ViewFormSub->DisplayLive);
    // Screen 1's start leaves the sub view alone.
    Form_KyrMain->SPB_Eye->setDown(true);
    // The stop above left the flag false, so a start that wrongly touched the sub view would show.
    Form_KyrMain->StartScreenScan(true);
    EXPECT_FALSE(ViewFormSub->DisplayLive);
    ViewFormSub->Free();
    ViewFormSub = nullptr;
}

// A drift correction on the ion beam stops the sub screen's scan of the other
// beam, and starts it again when the correction ends; a sub screen on the
// same beam is left alone.
TEST_F(ScreenScanTest, TheSubScreenPausedForADriftCorrectionScansAgainAfterIt)
{
    FactoryForm->setGeometry(1300, 0, 1000, 1000); // on screen 1's monitor
    for (const bool otherBeam : { true, false }) {
        SCOPED_TRACE(otherBeam ? "other beam" : "same beam");
        sm().RecordOf(0)->BeamKind = otherBeam ? beamkind::Eb : beamkind::Fib;
        pressEye(0, true);
        ASSERT_TRUE(sm().IsScanning(0));
        const int before = scan0.StartCalls;
        FactoryForm->PauseSubScreenScan();
        // The flag records that the pause really stopped a scan. On the same beam it stays false,
        // and the resume then starts nothing, so the start count does not move.
        EXPECT_EQ(FactoryForm->SubScanPaused, otherBeam);
        EXPECT_EQ(sm().IsScanning(0), !otherBeam);
        FactoryForm->ResumeSubScreenScan();
        EXPECT_FALSE(FactoryForm->SubScanPaused);
        EXPECT_EQ(scan0.StartCalls, before + (otherBeam ? 1 : 0));
        EXPECT_TRUE(sm().IsScanning(0));
        scan0.StopScanning();
        pressEye(0, false);
    }
}

// The process view's areas follow the pitch its picture is scanned at when
// the operator starts the scan, unless processing runs.
TEST_F(ScreenScanTest, TheEyeStartsTheProcessViewAtThePitchOfItsPicture)
{
    TImageInfo image;
    image.Pitch = 0.04;
    image.ZoomRatio = 1.0;
    // Points at a local object, so it is set back to null before the test returns.
    Form_KyrMainSub->AppImageInfo = &image;
    Form_KyrMainSub->AppIndex = 2;
    FactoryForm->setGeometry(300, 0, 1000, 1000); // on screen 0's monitor
    ASSERT_EQ(FactoryForm->ImageInfo(), &image);
    const double before = FactoryForm->ProcArea->ImageScale();

    // A real click toggles the button and runs its handler, unlike pressEye, which sets the state
    // itself.
    userinput::SendClick(Form_KyrMainSub->SPB_Eye);

    ASSERT_TRUE(Form_KyrMainSub->SPB_Eye->Down());
    // If the two scales were equal, the next check would pass even without an update.
    ASSERT_NE(image.GetDispPitch(), before);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ImageScale(), image.GetDispPitch());

    // While processing runs the areas keep the scale they are processed at.
    userinput::SendClick(Form_KyrMainSub->SPB_Eye);
    FactoryForm->ProcArea->SetImageScale(before);
    FactoryForm->SPB_Start->setDown(true);
    // Called directly, because a click on the eye would be refused on screen 0 while processing
    // runs on the shared beam.
    Form_KyrMainSub->StartScreenScan(true);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ImageScale(), before);
    FactoryForm->SPB_Start->setDown(false);
    Form_KyrMainSub->AppIndex = 3;
    Form_KyrMainSub->AppImageInfo = nullptr;
}
