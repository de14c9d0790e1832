/*
 * Checks how the scan operation starts and stops the chamber camera and how it leaves a live view,
 * using a scan control scripted to misbehave. Each test runs on the screen manager fixture and
 * measures waiting by comparing tick counts with the operation's own constants. Messages are read
 * from the recorded dialogs, and light commands from the recorded calls. SetUp therefore clears
 * the dialogs, and a test that switches the light itself clears the calls before it looks.
 */
#include "foundation/config/InstalledOptions.h"
#include "screens/ScanOperation.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "platform/axgen/AxGenForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
// A control that never reports a running scan, or never stops one.
class ScriptedScan : public TAxScanForm
{
public:
    // With both flags set this one wins, because IsScanning tests it first. With neither set the
    // real control answers.
    bool neverStarts = false;
    bool neverStops = false;
    int16_t IsScanning() override
    {
        if (neverStarts)
            return 0;
        if (neverStops)
            return 1;
        return TAxScanForm::IsScanning();
    }
};
} // namespace

class ScanOperation : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        op.SetKyrCom(KyrCom);
        camera.resize(480, 480);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        camera.StopScanning();
        ScreenManagerTest::TearDown();
    }
    // Makes the infrared camera option true for the rest of the test. The options object is
    // rebuilt after the write so that it is constructed from the changed file, and op, which
    // already exists, has to pick up the new one.
    void installIrCcd()
    {
        IniFile(JoinPath(home, QStringLiteral("Option.ini"))).WriteBool("KYR OPTION", "IR CCD", true);
        delete KyrOption;
        KyrOption = new TOption(home);
    }
    TScanOperation op;
    ScriptedScan camera;
};

TEST_F(ScanOperation, RunningCameraUnderLightIsLeftAsItIs)
{
    KyrCom->SetLight(true);
    camera.StartCamera(480, 480, 480, 480);
    // The light was switched on just above; without this its command would still be in the record
    // and the check for LIGHT would fail.
    sim().clearCalls();
    EXPECT_TRUE(op.StartCameraView(&camera));
    EXPECT_EQ(GetTickCount(), 0);
    EXPECT_FALSE(record().join(' ').contains("LIGHT")) << "the light is not touched";
    EXPECT_NE(camera.StatusWord() & kAxStatusCamera, 0);
}

TEST_F(ScanOperation, VisibleLightCameraWaitsForTheLightAndTheInfraredOneDoesNot)
{
    EXPECT_FALSE(KyrCom->IsLightOn());
    EXPECT_TRUE(op.StartCameraView(&camera));
    EXPECT_TRUE(KyrCom->IsLightOn());
    EXPECT_EQ(GetTickCount(), TScanOperation::kLightSettleMs);
    EXPECT_NE(camera.StatusWord() & kAxStatusCamera, 0);

    op.StopCameraView(&camera);
    EXPECT_EQ(camera.IsScanning(), 0);
    EXPECT_FALSE(KyrCom->IsLightOn());

    installIrCcd();
    const int64_t t0 = GetTickCount();
    EXPECT_TRUE(op.StartCameraView(&camera));
    // With the infrared camera the light is still switched on, but no settling time passes.
    EXPECT_EQ(GetTickCount(), t0);
    EXPECT_TRUE(KyrCom->IsLightOn());
}

TEST_F(ScanOperation, CameraThatNeverStartsEndsTheWaitWithAMessage)
{
    installIrCcd();
    camera.neverStarts = true;
    EXPECT_FALSE(op.StartCameraView(&camera));
    EXPECT_GE(GetTickCount(), TScanOperation::kCameraStartMs);
    // The wait may overrun its limit by less than 100 ms, which leaves room for one polling step.
    EXPECT_LT(GetTickCount(), TScanOperation::kCameraStartMs + 100);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "The chamber camera's image did not start." }));
    EXPECT_FALSE(op.StartCameraView(nullptr));
}

TEST_F(ScanOperation, StoppingTheCameraViewOfABeamScanOnlySelectsBoardZero)
{
    camera.SetActiveBoardId(1);
    // A scan on board 1 must survive StopCameraView: the board selection returns to 0 while the
    // scan and the light stay on.
    camera.StartFastScan(0, 0, 0, 480, 480, 1, 1, 0, 0, 480, 480, 0, 0, 0, 0, 0);
    KyrCom->SetLight(true);
    op.StopCameraView(&camera);
    EXPECT_EQ(camera.ActiveBoardId(), 0);
    EXPECT_NE(camera.IsScanning(), 0);
    EXPECT_TRUE(KyrCom->IsLightOn());
}

TEST_F(ScanOperation, LeavingAPageWaitsForTheScanAndHaltsOneThatDoesNotEnd)
{
    TAxGenForm display;
    display.resize(640, 480);
    ScriptedScan live;
    live.resize(300, 300);
    auto* surface = new QWidget(&live);
    surface->setGeometry(live.rect());
    op.LiveView = &live;
    op.DisplayControl = &display;
    op.AttachView();
    // Attaching stretches the child surface from 300 by 300 to the size of the display control.
    EXPECT_EQ(surface->size(), QSize(640, 480));
    EXPECT_TRUE(display.Attached());
    op.DetachView();
    EXPECT_TRUE(live.WindowMove);
    EXPECT_FALSE(display.Attached());

    EXPECT_TRUE(op.LeaveView()) << "nothing scanning: no wait";
    EXPECT_EQ(GetTickCount(), 0);

    QWidget page;
    page.setGeometry(1400, 0, 200, 200); // on monitor 1: screen 1
    sm().Screen1->ImageForm = &page;
    sm().Screen1->ScanCtrl = &live;
    // From here the control reports a scan for good, so LeaveView has to use up both waits before
    // it halts the scan and gives its message.
    live.neverStops = true;
    EXPECT_FALSE(op.LeaveView());
    EXPECT_GE(GetTickCount(), TScanOperation::kLeaveScanMs + TScanOperation::kLeaveSettleMs);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "The live scan did not end and was halted." }));
    EXPECT_TRUE(Form_KyrMain->isEnabled());
    // The control is a local of this test, so the screen record must let go of it before it is
    // destroyed.
    sm().Screen1->ScanCtrl = nullptr;
}
