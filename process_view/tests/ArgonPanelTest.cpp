// The processing view's argon gun panels: the milling watch counts only
// while the discharge burns and ends a timed scan, the mirror buttons drive
// the argon adjust window, and the status panel shows the loaded file.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/run/ArScanWatch.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "screens/manager/ScreenManager.h"

namespace
{

// Step gets the time as an argument, so the cases need neither the view nor a timer. They fix the
// edges of the rule: 20 uA itself is not enough, and a scan time of 0.9 s sets no limit, so the
// count runs on to 100 s with the gauge at 0.
TEST(ArScanWatch, CountsOnlyAboveTwentyMicroampsAndEndsATimedScan)
{
    using arscanwatch::Outcome;
    const struct {
        const char* what;
        double scanSeconds;
        double dischargeUA;
        int64_t atMs; // after the press; the discharge burns from the press on
        Outcome outcome;
        // Percent of the scan time, held at 100: 60 s of 120 s gives 50, and 120.5 s gives 100.
        int gauge;
        // Seconds counted with the discharge burning, held at the scan time when there is one:
        // 120.5 s of 120 s reports 120.0. While the outcome is Waiting or NoDischarge it stays 0.
        double elapsed;
    } cases[] = {
        { "half of 120 s", 120.0, 800.0, 60000, Outcome::Counting, 50, 60.0 },
        { "just past 120 s", 120.0, 800.0, 120500, Outcome::TimeReached, 100, 120.0 },
        { "exactly 20 uA does not count", 120.0, 20.0, 60000, Outcome::Waiting, 0, 0.0 },
        { "0.9 s is no limit", 0.9, 800.0, 100000, Outcome::Counting, 0, 100.0 },
        { "no time, no limit", 0.0, 0.0, 3600000, Outcome::Waiting, 0, 0.0 },
        { "no discharge for the whole scan time", 30.0, 5.0, 30500, Outcome::NoDischarge, 0, 0.0 },
        { "no discharge within the scan time", 30.0, 5.0, 29500, Outcome::Waiting, 0, 0.0 },
    };
    for (const auto& c : cases) {
        // The times start at 1000 ms and not at 0, so a count taken from the clock's zero instead
        // of from the press would come out 1 s too long.
        arscanwatch::State s { false, 1000, 1000 };
        // The first tick at the press starts the count when the discharge burns.
        (void)arscanwatch::Step(s, 1000, c.dischargeUA, c.scanSeconds);
        // This single step spans the whole interval, so the elapsed time has to come from the
        // difference of the times and not from the number of ticks.
        const arscanwatch::Tick t = arscanwatch::Step(s, 1000 + c.atMs, c.dischargeUA, c.scanSeconds);
        EXPECT_EQ(t.outcome, c.outcome) << c.what;
        EXPECT_EQ(t.gauge, c.gauge) << c.what;
        EXPECT_DOUBLE_EQ(t.elapsedSeconds, c.elapsed) << c.what;
    }
}

// The argon panel reaches the maintenance and adjust windows through the globals MainteForm and
// FormArAdj, so both are built for each test and taken down before the base fixture.
class ArgonPanelTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        MainteForm = new TMainteForm();
        CreateForm(FormArAdj);
        // Drops any text raised while the windows were built, because the tests compare the whole
        // list of messages.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The file loading test installs a handler that captures the test object, so it must not
        // stay set after that object is gone.
        testenv::dialogs().onModal = nullptr;
        FormArAdj->Free();
        FormArAdj = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        FactoryViewFixture::TearDown();
    }
    // Argon flows and the discharge burns at once.
    void burn()
    {
        // With both delays at zero the current can be read right after the last call, which the
        // timed scan test relies on without advancing the clock.
        sim().setArgonTiming(0, 0);
        KyrCom->SetArFlow(50.0);
        KyrCom->SetArStopValve(true);
        KyrCom->SetArMassFlowValve(true);
        KyrCom->SetArDischarge(-0.4);
    }
    void press(TKyrBtn* b, bool down)
    {
        // The state is set before the handler is called, so the handler finds the button as a
        // user's click would have left it.
        b->setDown(down);
        b->OnClick(b);
    }
};

// Follows one scan through its three phases: waiting without a discharge, counting, and the stop
// at the set time with everything the press switched on put back.
TEST_F(ArgonPanelTest, ATimedScanCountsFromTheDischargeAndStopsTheGunAtItsTime)
{
    view().NumEdit_ArTimer->setDoubleValue(120.0);
    press(view().KyrBtn_ArScan, true);
    // The live image of the view's ion screen leaves the argon off until it is let in.
    testenv::clock().advance(10000);
    EXPECT_EQ(view().Label_ArPastTime->Caption().trimmed(), QStringLiteral("0:00:00"));
    burn();
    // The current is read in mA, and times 1000 it compares with the watch's 20 uA threshold.
    // Nothing below can hold unless it is above that, hence the ASSERT.
    ASSERT_GT(KyrCom->GetArDischargeCurrent() * 1000.0, 20.0);
    EXPECT_EQ(ScreenManager->SemCenteringMode, 1);
    EXPECT_TRUE(ScreenManager->IsEyeDownOfForm(&view()));
    EXPECT_TRUE(view().Timer_ArScanMonit->enabled());

    // The count starts at the tick that first sees the current, so the extra half second makes
    // room for that delay: about 60 s of 120 s is 50 percent.
    testenv::clock().advance(60500);
    EXPECT_EQ(view().KYRGauge_ArScan->Progress(), 50);
    EXPECT_TRUE(view().KyrBtn_ArScan->Down());
    // Now 121.5 s have passed since the discharge came, yet the label stops at 0:02:00 because the
    // elapsed time is held at the scan time.
    testenv::clock().advance(61000);
    EXPECT_EQ(view().KYRGauge_ArScan->Progress(), 100);
    EXPECT_EQ(view().Label_ArPastTime->Caption().trimmed(), QStringLiteral("0:02:00"));
    EXPECT_FALSE(view().KyrBtn_ArScan->Down());
    EXPECT_FALSE(view().Timer_ArScanMonit->enabled());
    EXPECT_FALSE(ScreenManager->IsEyeDownOfForm(&view()));
    EXPECT_EQ(ScreenManager->SemCenteringMode, 0) << "no processing area on the view";
    // Reaching the set time is the normal end, so unlike a missing discharge it raises no message.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ArgonPanelTest, AScanWhoseDischargeNeverComesStopsAfterItsTimeWithAMessage)
{
    view().NumEdit_ArTimer->setDoubleValue(30.0);
    press(view().KyrBtn_ArScan, true);
    // The scan time also limits the wait for the discharge: at 29 s of 30 s the button is still
    // down, and 2 s later the scan is given up.
    testenv::clock().advance(29000);
    EXPECT_EQ(view().Label_ArPastTime->Caption().trimmed(), QStringLiteral("0:00:00"));
    EXPECT_TRUE(view().KyrBtn_ArScan->Down());
    testenv::clock().advance(2000);
    EXPECT_FALSE(view().KyrBtn_ArScan->Down());
    EXPECT_FALSE(view().Timer_ArScanMonit->enabled());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Ar Ion Gun Not Ready!! Dischage Failure") });

    // Without a scan time the operator ends it.
    testenv::dialogs().clear();
    view().NumEdit_ArTimer->setDoubleValue(0.0);
    press(view().KyrBtn_ArScan, true);
    // Ten minutes without a discharge would have ended any timed scan of that length or less; with
    // a time of 0 neither limit applies.
    testenv::clock().advance(600000);
    EXPECT_TRUE(view().KyrBtn_ArScan->Down());
    EXPECT_TRUE(view().Timer_ArScanMonit->enabled());
    press(view().KyrBtn_ArScan, false);
    EXPECT_FALSE(view().Timer_ArScanMonit->enabled());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

// Spot milling sets the same centering mode as a scan but leaves the watch timer off, so it lasts
// until StopArMilling releases the button and resets the mode.
TEST_F(ArgonPanelTest, SpotMillsOnTheSpotButtonWithoutTheWatch)
{
    press(view().KyrBtn_ArSpot, true);
    EXPECT_EQ(ScreenManager->SemCenteringMode, 1);
    EXPECT_FALSE(view().Timer_ArScanMonit->enabled());
    EXPECT_TRUE(view().ArMilling());
    view().StopArMilling();
    EXPECT_FALSE(view().KyrBtn_ArSpot->Down());
    EXPECT_EQ(ScreenManager->SemCenteringMode, 0);
}

// The link runs both ways: a press on the view moves the adjust window's button, and that window's
// own handlers write the state back to the view.
TEST_F(ArgonPanelTest, TheMirrorButtonsDriveTheAdjustWindowAndItsStateComesBack)
{
    press(view().KyrBtn_ArSelect, true);
    EXPECT_TRUE(FormArAdj->KyrBtn_ArMode->Down());
    press(view().KyrBtn_ArSelect, false);
    EXPECT_FALSE(FormArAdj->KyrBtn_ArMode->Down());

    // The adjust window's own buttons show on the view's.
    FormArAdj->KyrBtn_ArMode->setDown(true);
    FormArAdj->KyrBtn_ArModeClick(FormArAdj->KyrBtn_ArMode);
    EXPECT_TRUE(view().KyrBtn_ArSelect->Down());
    FormArAdj->KyrBtn_ArMode->setDown(false);
    FormArAdj->KyrBtn_ArModeClick(FormArAdj->KyrBtn_ArMode);
    EXPECT_FALSE(view().KyrBtn_ArSelect->Down());
    press(view().KyrBtn_ArHVOnArAdjust, true);
    EXPECT_TRUE(FormArAdj->KyrBtn_ArHVOn->Down());
    EXPECT_TRUE(view().KyrBtn_ArHVOnArAdjust->Down()) << "blinking while the start runs";
    FormArAdj->KyrBtn_ArHVOn->setDown(false);
    FormArAdj->KyrBtn_ArHVOnClick(FormArAdj->KyrBtn_ArHVOn);
    EXPECT_FALSE(view().KyrBtn_ArHVOnArAdjust->Down());
}

TEST_F(ArgonPanelTest, LoadingAnOpticsFileShowsItsNameAndCondition)
{
    testenv::writeFile(QStringLiteral("Data/AR/mill.ar"),
        "[Ar_OPTICS]\r\nAr_Acc=0.5\r\nAr_Discharge=-0.4\r\nAr_Ip=1234\r\n");
    // Answers the modal file dialog in the user's place. Any other dialog is cancelled, so an
    // unexpected prompt is not accepted by mistake.
    testenv::dialogs().onModal = [this](QWidget* dlg) {
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        if (!fd)
            return static_cast<int>(mrCancel);
        // The same file as written above, reached here from the home folder.
        fd->selectFile(QDir(home).filePath(QStringLiteral("AR/mill.ar")));
        return static_cast<int>(mrOk);
    };
    view().KyrBtn_ArFileLoadClick(nullptr);
    EXPECT_EQ(view().KyrLabel_ArFileName->Caption(), QStringLiteral("mill.ar"));
    EXPECT_EQ(view().KyrLabel_ArCtrlFileName->Caption(), QStringLiteral("mill.ar"));
    EXPECT_EQ(view().Label_ArAcc->Caption(), QStringLiteral("0.5kV"));
    EXPECT_EQ(view().Label_ArDischarge->Caption(), QStringLiteral("-0.400kV"));
    // The leading blank belongs to the expected caption, so it is compared untrimmed. The
    // discharge above likewise shows three decimals, -0.4 becoming -0.400kV.
    EXPECT_EQ(view().Label_ArProbe->Caption(), QStringLiteral(" 1234pA"));
}

} // namespace
