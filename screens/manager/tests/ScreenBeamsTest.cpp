/*
 * Checks how the screen manager gives beams to two screens, switches the scan and signal chain,
 * activates a screen and drives the scan controls. The tests run on a simulated column that
 * records its commands, with stub scan controls on both screens. Beam kinds are set directly
 * through show(), which also empties the record; the tests then compare window states, recorded
 * commands, messages and the simulated clock. A test that prepares the link after show() must
 * empty the record again before it checks commands.
 */
#include <cmath>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "screens/ScreenFrameHost.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{

// A control whose scan runs until told, and never stops when stuck.
class HeldScan : public TAxScanForm
{
public:
    // A stuck control still counts the stop request but keeps scanning, which drives the caller
    // into its timeout.
    bool stuck = false;
    void start() { scanning_ = true; }
    void StopScanning() override
    {
        ++StopRequests;
        if (!stuck)
            scanning_ = false;
    }
    int16_t IsScanning() override { return scanning_ ? 1 : 0; }
};

// A window hosting a live image with one frame panel.
class FrameHostWindow : public QWidget, public TScreenFrameHost
{
public:
    FrameHostWindow() { frame = new TPanel(this); }
    void ShowScreenActive() override { MarkFrames({ frame }, true); }
    void ShowScreenInactive() override { MarkFrames({ frame }, false); }
    TPanel* frame;
};

} // namespace

// Fixture with both main windows placed on their monitors and a stub scan control on each screen.
// The stubs belong to the test object, while the screens hold only pointers to them.
class ScreenBeams : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_KyrMain->setGeometry(1280, 0, 256, 1024); // monitor 1: screen 1
        Form_KyrMainSub->setGeometry(0, 0, 256, 1024); // monitor 0: screen 0
        // With a nonzero genesis GetScanControl gives no control, so the stubs below would not be
        // reached.
        useRealGrabber();
        sm().Screen1->ScanCtrl = &scan1;
        sm().Screen0->ScanCtrl = &scan0;
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        ScreenManagerTest::TearDown();
    }
    static void useRealGrabber()
    {
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
    }
    // The kind of screen 1 comes first. Writing the kinds directly does no column work, and the
    // emptied record then holds only what the test itself causes.
    void show(uint8_t kind1, uint8_t kind0)
    {
        sm().Screen1->BeamKind = kind1;
        sm().Screen0->BeamKind = kind0;
        sim().clearCalls();
    }
    HeldScan scan1;
    HeldScan scan0;
};

TEST_F(ScreenBeams, ScreenAlreadyShowingTheBeamIsOnlyActivated)
{
    show(beamkind::Eb, beamkind::Fib);
    sm().ActiveScreen = 0;
    KyrCom->SetBeamCtrlMode(1);
    // Putting the chain on the electron beam was recorded too, so the record is emptied again
    // before the call under test.
    sim().clearCalls();
    EXPECT_TRUE(sm().SetBeamKind(1, beamkind::Eb));
    EXPECT_EQ(sm().ActiveScreen, 1);
    EXPECT_TRUE(callsOf("SetOpticsSelect").isEmpty());
    EXPECT_TRUE(callsOf("SetBeamCtrlMode").isEmpty());
}

TEST_F(ScreenBeams, IonBeamOnOneScreenTurnsTheOthersArgonIntoFib)
{
    show(beamkind::Ar, beamkind::Eb);
    sm().SetBeamKind(0, beamkind::Fib);
    EXPECT_EQ(sm().Screen0->BeamKind, beamkind::Fib);
    EXPECT_EQ(sm().Screen1->BeamKind, beamkind::Fib);
    EXPECT_EQ(callsOf("SetOpticsSelect"), QStringList({ "0" }));
    EXPECT_TRUE(Form_KyrMainSub->KyrBtn_FIB->Down());
    EXPECT_TRUE(Form_KyrMainSub->GroupBoxBeamConditionForSIM->isVisibleTo(Form_KyrMainSub));
    EXPECT_FALSE(Form_KyrMainSub->GroupBoxBeamConditionForSEM->isVisibleTo(Form_KyrMainSub));
}

TEST_F(ScreenBeams, ArgonOnOneScreenTurnsTheOthersFibIntoArgonAndClosesTheIonGun)
{
    show(beamkind::Fib, beamkind::Eb);
    sm().SetBeamKind(0, beamkind::Ar);
    EXPECT_EQ(sm().Screen1->BeamKind, beamkind::Ar);
    EXPECT_EQ(callsOf("SetOpticsSelect"), QStringList({ "-1", "-1" }));
    EXPECT_EQ(sim().lastVacuumCommand(), "VCLOSE_IG");

    // Both screens on argon: a second argon switch does not repeat the column work.
    sm().Screen0->BeamKind = beamkind::Eb;
    // Screen 1 is still on argon, so giving screen 0 argon again must send no optics command.
    sim().clearCalls();
    sm().SetBeamKind(0, beamkind::Ar);
    EXPECT_TRUE(callsOf("SetOpticsSelect").isEmpty());
}

TEST_F(ScreenBeams, ArgonScreenBecomesActiveOnTheIonChain)
{
    show(beamkind::Eb, beamkind::Eb);
    sm().ActiveScreen = 1;
    EXPECT_TRUE(sm().SetBeamKind(0, beamkind::Ar));
    EXPECT_EQ(sm().ActiveScreen, 0);
}

TEST_F(ScreenBeams, ElectronBeamShowsTheSemConditionsOrTheATypeOnes)
{
    show(beamkind::Fib, beamkind::Fib);
    sm().SetBeamKind(1, beamkind::Eb);
    EXPECT_TRUE(Form_KyrMain->KyrBtn_EB->Down());
    EXPECT_FALSE(Form_KyrMain->KyrBtn_FIB->Down());
    EXPECT_FALSE(Form_KyrMain->GroupBoxBeamConditionForSIM->isVisibleTo(Form_KyrMain));
    EXPECT_TRUE(Form_KyrMain->GroupBoxBeamConditionForSEM->isVisibleTo(Form_KyrMain));

    // The option is written to the file first and the option object is then built again from the
    // same folder, so that the change takes effect before the switch.
    IniFile(JoinPath(home, QStringLiteral("Option.ini"))).WriteBool("KYR OPTION", "ASEM", true);
    delete KyrOption;
    KyrOption = new TOption(home);
    sm().SetBeamKind(0, beamkind::Eb);
    EXPECT_TRUE(Form_KyrMainSub->KyrGrBox_BeamCondASEM->isVisibleTo(Form_KyrMainSub));
}

TEST_F(ScreenBeams, CameraViewSetsBothMagnificationChannelsToTheFirstStep)
{
    show(beamkind::Fib, beamkind::Eb);
    KyrCom->SetSignalInput0(12);
    KyrCom->SetSignalInput1(9);
    sm().SetBeamKind(0, beamkind::Om);
    EXPECT_EQ(KyrCom->GetMagIndex1(), 0);
    EXPECT_EQ(KyrCom->GetMagIndex2(), 0);
}

TEST_F(ScreenBeams, ChainSwitchKeepsEachBeamsContrast)
{
    show(beamkind::Fib, beamkind::Eb);
    KyrCom->SetSemConst(37, 1.0); // J type: the contrast is the column's
    ASSERT_EQ(KyrCom->GetBeamCtrlMode(), 0);
    sm().SetContrastOfKind(beamkind::Fib, 3.0);

    // The ion contrast 3.0 is saved on leaving. Nothing was saved for the electron beam, so the
    // level stays at 3.0 until the test sets 6.0; the next two switches must bring back 3.0 and
    // then 6.0.
    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    EXPECT_EQ(sim().beamCtrlMode(), 1);
    EXPECT_NEAR(sm().SavedFibContrast, 3.0, 0.01);
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Eb), 3.0, 0.01)
        << "the first switch to the electron beam has no contrast of its own to restore";
    sm().SetContrastOfKind(beamkind::Eb, 6.0);

    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Fib));
    EXPECT_EQ(sim().beamCtrlMode(), 0);
    EXPECT_NEAR(sm().SavedEbContrast, 6.0, 0.01);
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Fib), 3.0, 0.01);

    ASSERT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Eb), 6.0, 0.01);

    // The chain already on the beam, the camera view and an unknown kind must send no mode
    // command; the first two must also leave the saved contrast alone.
    sim().clearCalls();
    const double saved = sm().SavedFibContrast;
    EXPECT_TRUE(sm().SelectScanBeam(beamkind::Eb)) << "mode already 1";
    EXPECT_TRUE(sm().SelectScanBeam(beamkind::Om));
    EXPECT_TRUE(callsOf("SetBeamCtrlMode").isEmpty());
    EXPECT_EQ(sm().SavedFibContrast, saved);
    // The clock still stands at 0 here, so the earlier switches took no time and this failing one
    // waits 2000 ms.
    EXPECT_FALSE(sm().SelectScanBeam(4)) << "no beam yet: nothing to switch to";
    EXPECT_EQ(GetTickCount(), 2000) << "the mode is polled as for a switch and never matches";
    EXPECT_TRUE(callsOf("SetBeamCtrlMode").isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ScreenBeams, ChainTakingItsTimeIsPolledUntilItSwitches)
{
    // The chain needs 55 ms, and the poll that first sees it switched comes at 60.
    sim().setBeamCtrlSwitchTime(55);
    EXPECT_TRUE(sm().SelectScanBeam(beamkind::Eb));
    EXPECT_EQ(sim().beamCtrlMode(), 1);
    EXPECT_EQ(GetTickCount(), 60);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ScreenBeams, ChainThatDoesNotSwitchEndsWithAMessageAndTheCallerLearnsIt)
{
    // A saved contrast is set so that the missing SetSemContrast call proves something: a switch
    // that fails must not restore it.
    sm().SavedEbContrast = 70.0;
    sim().stickBeamCtrlMode();
    EXPECT_FALSE(sm().SelectScanBeam(beamkind::Eb));
    EXPECT_EQ(GetTickCount(), 2000);
    EXPECT_EQ(
        testenv::dialogs().texts(), QStringList({ "The scan and signal chain did not switch to the electron beam." }));
    EXPECT_TRUE(callsOf("SetSemContrast").isEmpty());

    // The live screen whose frame turns green is the active one, though its
    // chain did not follow.
    FrameHostWindow linkage;
    linkage.setGeometry(1400, 100, 400, 400);
    sm().RegisterFrameHost(TScreenManager::FrameHost::Linkage, &linkage);
    sm().Screen1->ImageForm = &linkage;
    show(beamkind::Eb, beamkind::Fib);
    sm().ActiveScreen = 0;
    // A running scan with its eye down makes the activation try to take the chain along, which
    // fails again and shows the message once more. The screen still becomes active.
    scan1.start();
    Form_KyrMain->SPB_Eye->setDown(true);
    testenv::dialogs().clear();
    EXPECT_TRUE(sm().ActivateScreen(1));
    EXPECT_EQ(linkage.frame->Color(), clLime);
    EXPECT_EQ(sm().ActiveScreen, 1);
    EXPECT_EQ(
        testenv::dialogs().texts(), QStringList({ "The scan and signal chain did not switch to the electron beam." }));
}

TEST_F(ScreenBeams, StoppedScanControlIsGivenOnlyOnceItStopped)
{
    scan1.SetDisplayId(4);
    scan1.start();
    EXPECT_EQ(sm().GetStoppedScanControl(1), &scan1);
    EXPECT_EQ(scan1.ActiveDispId(), 4);

    scan0.stuck = true;
    scan0.start();
    // The first stop may have moved the clock, so the wait for the stuck scan is measured as a
    // difference. It ends after 4990 ms with a message and no control.
    const int64_t t0 = GetTickCount();
    EXPECT_EQ(sm().GetStoppedScanControl(0), nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "The scan of screen 0 did not stop." }));
    EXPECT_EQ(GetTickCount() - t0, 4990);
    EXPECT_EQ(sm().GetStoppedScanControlOfForm(nullptr), nullptr);
}

TEST_F(ScreenBeams, VirtualGrabberOrNoControlGivesTheDefaults)
{
    scan1.SetACBTargetIntensity(90);
    EXPECT_EQ(sm().GetAcbTargetIntensity(1), 90);
    EXPECT_TRUE(sm().HasScanControl(0));
    EXPECT_FALSE(sm().HasScanControl(2));
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 1;
    debugsettings::SetLive(v);
    EXPECT_EQ(sm().GetScanControl(1), nullptr);
    EXPECT_EQ(sm().GetAcbTargetIntensity(1), 128);
    EXPECT_EQ(sm().GetAcbTargetIntensityOfForm(nullptr), 128);
    // The stub is running, yet with genesis 1 the answer must be no.
    scan1.start();
    EXPECT_FALSE(sm().IsScanning(1));
}

TEST_F(ScreenBeams, BoardFollowsTheScreensBeamBeforeEveryOperation)
{
    show(beamkind::Fib, beamkind::Eb);
    sm().SetAcbTargetIntensity(0, 140);
    sm().SetAcbTargetIntensity(1, 110);
    // The board goes with the beam and not with the screen number: the electron beam on screen 0
    // uses board 1, the ion beam on screen 1 board 0.
    EXPECT_EQ(scan0.ActiveBoardId(), 1);
    EXPECT_EQ(scan1.ActiveBoardId(), 0);
    EXPECT_EQ(sm().GetAcbTargetIntensity(0), 140);
    EXPECT_EQ(sm().Screen0->ActiveBoardId, 1);
}

TEST_F(ScreenBeams, StopAllScanControlsStopsBothAndPutsTheEyesUp)
{
    scan1.start();
    scan0.start();
    Form_KyrMain->SPB_Eye->setDown(true);
    Form_KyrMainSub->SPB_Eye->setDown(true);
    sm().StopAllScanControls();
    EXPECT_FALSE(sm().IsScanning(1));
    EXPECT_FALSE(sm().IsScanning(0));
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());
}

TEST_F(ScreenBeams, TimeSharingSwitchesFramesForFastScansAndLinesForSlowOnes)
{
    // The ion frame time is twice the sum of the dwell times: 2 x 1024 x 1024 x 0.1 us = 209.7 ms.
    // 180 ms is less than one such frame and gives 1, while 256 x 256 takes 13.1 ms and 13.7 is
    // rounded to 14. A slow electron line takes 1024 x 10 us = 10.24 ms, and 130 / 10.24 = 12.7
    // gives 13 lines.
    const struct {
        uint8_t kind;
        int width;
        int height;
        double dwell;
        int flag;
        int frames;
        int lines;
    } cases[] = {
        { beamkind::Fib, 1024, 1024, 0.1, 1, 1, 1 }, // 180 ms against a 209.7 ms frame
        { beamkind::Fib, 256, 256, 0.1, 1, 14, 1 }, // 180 / 13.1 ms = 13.7
        { beamkind::Eb, 1024, 1024, 10.0, 2, 1, 13 }, // 130 ms against a 10.24 ms line
        { beamkind::Ar, 1024, 1024, 0.1, 1, 1, 1 },
        { beamkind::Ar, 512, 512, 1.0, 2, 1, 1 },
    };
    for (const auto& c : cases) {
        sm().Screen1->BeamKind = c.kind;
        // Back to 1, so that the 14 frames of one case cannot show up in the next.
        scan1.Ts_frame_num = scan1.Ts_line_num = 1;
        sm().SetTimeSharingScanOfForm(Form_KyrMain, c.width, c.height, c.dwell);
        EXPECT_EQ(scan1.Ts_dual_flag, c.flag) << int(c.kind) << " " << c.width;
        EXPECT_EQ(scan1.Ts_frame_num, c.frames) << int(c.kind) << " " << c.width;
        EXPECT_EQ(scan1.Ts_line_num, c.lines) << int(c.kind) << " " << c.width;
    }
    sm().SetTimeSharingEnabled(false);
    sm().SetTimeSharingScanOfForm(Form_KyrMain, 1024, 1024, 0.1);
    EXPECT_EQ(scan1.Ts_dual_flag, 0);
}

TEST_F(ScreenBeams, JTypeSpotIsRefusedAtTheLowestMagnifications)
{
    show(beamkind::Fib, beamkind::Eb);
    KyrCom->SetSemConst(37, 1.0); // J type
    ASSERT_EQ(KyrCom->GetSemType(), 1);
    // Screen 0 shows the electron beam, so its limit lies between 4, refused with one message, and
    // 5, allowed.
    KyrCom->SetSignalInput1(4);
    EXPECT_FALSE(sm().CanSpot(0));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(sm().CanSpot(1)) << "the ion beam spots anywhere";
    KyrCom->SetSignalInput1(5);
    EXPECT_TRUE(sm().CanSpot(0));
    sm().SpotBeamOfForm(Form_KyrMainSub, 10, 20, 2);
    EXPECT_EQ(Form_KyrMainSub->SpotX, 10);
    EXPECT_EQ(Form_KyrMainSub->SpotY, 20);
    EXPECT_EQ(Form_KyrMainSub->SpotMode, 2);
}

TEST_F(ScreenBeams, ActiveScreenNeedsTheChainOnItsBeamAndShowsItsFrameGreen)
{
    FrameHostWindow linkage;
    FrameHostWindow service;
    linkage.setGeometry(1400, 100, 400, 400);
    service.setGeometry(300, 100, 400, 400);
    sm().RegisterFrameHost(TScreenManager::FrameHost::Linkage, &linkage);
    sm().RegisterFrameHost(TScreenManager::FrameHost::Service, &service);
    sm().Screen1->ImageForm = &linkage;
    sm().Screen0->ImageForm = &service;
    show(beamkind::Fib, beamkind::Eb);
    sm().ActiveScreen = 1;

    // Chain on the ion beam: the electron screen falls back to the ion one.
    EXPECT_TRUE(sm().ActivateScreen(0));
    // The call reports success although screen 1 stays active, so a caller must read ActiveScreen
    // to learn the result.
    EXPECT_EQ(sm().ActiveScreen, 1);
    EXPECT_EQ(linkage.frame->Color(), clLime);
    EXPECT_EQ(service.frame->BevelOuter(), TPanelBevel::bvRaised);

    KyrCom->SetBeamCtrlMode(1);
    EXPECT_TRUE(sm().ActivateScreen(0));
    EXPECT_EQ(sm().ActiveScreen, 0);
    EXPECT_EQ(service.frame->Color(), clLime);
    EXPECT_EQ(service.frame->BevelOuter(), TPanelBevel::bvNone);
    EXPECT_EQ(linkage.frame->Color(), clBtnFace);
    EXPECT_EQ(linkage.frame->BevelInner(), TPanelBevel::bvLowered);

    // A scanning screen takes the chain with it.
    scan1.start();
    // The eye must be down with the scan running; with the eye up, as further below, the same call
    // is refused.
    Form_KyrMain->SPB_Eye->setDown(true);
    EXPECT_TRUE(sm().ActivateScreen(1));
    EXPECT_EQ(sm().ActiveScreen, 1);
    EXPECT_EQ(sim().beamCtrlMode(), 0);

    // A screen still scanning with its eye up may not be activated, nor may
    // the other one while that scan runs.
    Form_KyrMain->SPB_Eye->setDown(false);
    EXPECT_FALSE(sm().ActivateScreen(1));
    EXPECT_EQ(sm().ActiveScreen, 1);
}

TEST_F(ScreenBeams, WithOneMonitorScreenOneStaysActive)
{
    useMonitors(oneMonitor);
    sm().Screen1->ScanCtrl = &scan1;
    sm().Screen0->ScanCtrl = &scan0;
    show(beamkind::Fib, beamkind::Fib);
    EXPECT_TRUE(sm().ActivateScreen(0));
    EXPECT_EQ(sm().ActiveScreen, 1);
}

TEST_F(ScreenBeams, WindowRoutinesRunOnTheWindowOfTheMonitor)
{
    scan1.start();
    Form_KyrMain->AppScanControl = &scan1;
    Form_KyrMain->SPB_Eye->setDown(true);
    QWidget onMonitor1;
    // x = 1400 lies on monitor 1, whose window is Form_KyrMain, so that window's scan must stop
    // and its eye go up.
    onMonitor1.setGeometry(1400, 100, 200, 200);
    sm().StopImageScanOfForm(&onMonitor1);
    EXPECT_EQ(scan1.IsScanning(), 0);
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());

    int pressed = 0;
    Form_KyrMainSub->KyrBtn_EB->OnClick = [&](QObject*) { ++pressed; };
    sm().PressBeamButton(0, 1);
    EXPECT_TRUE(Form_KyrMainSub->KyrBtn_EB->Down());
    EXPECT_EQ(pressed, 1);
    // Neither beam kind 3 nor screen 2 may press anything, so the count must stay at 1.
    sm().PressBeamButton(0, 3);
    sm().PressBeamButton(2, 1);
    EXPECT_EQ(pressed, 1);
}
