/*
 * Drives the view's tilt and flat buttons against a simulated stage whose tilt axis is stuck, so
 * that a test alone decides where the tilt stands. A press sends the axis move and starts a timer
 * whose tag holds the state: 0 for none, 1 on the way to the tilt angle, 2 on the way back to
 * flat. The tests place the axis and call the timer's step by hand, then read the tag, the
 * buttons, the recorded stage calls and the messages. The last tests cover the condition change
 * for the post scan and the choice of the angle.
 */
#include <gtest/gtest.h>

#include "foundation/config/DebugSettings.h"

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Controls.h"
#include "process_view/FactoryForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/ProcControl.h"
#include "screens/conditions/BeamCtrl.h"

namespace factoryformreviewtest
{
// The number of the tilt axis. Its positions are thousandths of a degree, so 52 degrees is 52000.
constexpr int kTilt = 3;

class FactoryReviewTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        file().TiltAngle = 52.0;
        // X and Y get places that can be told apart, since an arrival has to send the stage back
        // to just these.
        sim().setAxisPosition(0, 1000.0);
        sim().setAxisPosition(1, 2000.0);
        sim().setAxisPosition(kTilt, 0.0);
        // The tilt stays where the test puts it.
        sim().stickAxis(kTilt);
        // Calls made while setting up are dropped, so callsOf shows only what the test itself
        // caused.
        sim().clearCalls();
    }
    static TProgramFile& file() { return *view().FProgramFile; }
    static int state() { return static_cast<int>(GetTag(view().Timer_ReviewCheck)); }
    static void tiltTo(double position)
    {
        // The step is called directly after the axis is placed; no simulated time has to pass for
        // the view to notice the new position.
        sim().setAxisPosition(kTilt, position);
        view().Timer_ReviewCheckTimer();
    }
    static void pressTilt()
    {
        // The handler is called without a mouse, so the button is put down first, as a real press
        // would leave it.
        view().SPB_Review->setDown(true);
        view().SPB_ReviewClick(view().SPB_Review);
    }
};
} // namespace factoryformreviewtest

using factoryformreviewtest::FactoryReviewTest;
using factoryformreviewtest::kTilt;

TEST_F(FactoryReviewTest, TheTiltViewMovesToTheProgramsAngleAndBringsXAndYBackOnArrival)
{
    pressTilt();
    // 52 degrees in thousandths, on axis 3.
    EXPECT_EQ(callsOf("MoveAxis"), QStringList { "3,52000" });
    EXPECT_EQ(state(), 1);
    EXPECT_TRUE(view().Timer_ReviewCheck->enabled());

    tiltTo(51998.0); // 2 short: still on its way
    EXPECT_EQ(state(), 1);
    EXPECT_TRUE(callsOf("MoveXY").isEmpty());

    tiltTo(51999.0); // the stage reports whole thousandths
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(view().Timer_ReviewCheck->enabled());
    EXPECT_FALSE(view().SPB_Review->Down());
    // The place from before the press is sent again once the tilt has arrived, not while it is
    // still moving.
    EXPECT_EQ(callsOf("MoveXY"), QStringList { "1000,2000" });

    // Flat view mirrors it: to 0 and back within 2 units.
    sim().clearCalls();
    view().SPB_Back->setDown(true);
    view().SPB_BackClick(view().SPB_Back);
    EXPECT_EQ(callsOf("MoveAxis"), QStringList { "3,0" });
    EXPECT_EQ(state(), 2);
    tiltTo(1.0);
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(view().SPB_Back->Down());
}

// The distance must be less than 2 units in either direction: 1.5 and 1.9 arrive, 2.1 does not,
// and neither does 2.0 exactly.
TEST(FactoryReview, TheTiltArrivesWithinTwoThousandthsOfADegree)
{
    EXPECT_TRUE(TFactoryForm::TiltArrived(51998.5, 52000.0));
    EXPECT_FALSE(TFactoryForm::TiltArrived(51997.9, 52000.0));
    EXPECT_TRUE(TFactoryForm::TiltArrived(-1.9, 0.0));
    EXPECT_FALSE(TFactoryForm::TiltArrived(2.0, 0.0));
}

TEST_F(FactoryReviewTest, ASecondPressStopsTheWatchAndTheOtherButtonIsRefused)
{
    pressTilt();
    // The other button comes up again at once and the watch under way keeps its state, so the two
    // moves cannot be mixed.
    view().SPB_Back->setDown(true);
    view().SPB_BackClick(view().SPB_Back);
    EXPECT_FALSE(view().SPB_Back->Down());
    EXPECT_EQ(state(), 1);

    view().SPB_ReviewClick(view().SPB_Review);
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(view().Timer_ReviewCheck->enabled());
    // The tilt arriving after the watch was stopped must not move X and Y.
    tiltTo(52000.0);
    EXPECT_TRUE(callsOf("MoveXY").isEmpty());
}

TEST_F(FactoryReviewTest, AnXYMoveMadeWhileTiltingKeepsItsPlace)
{
    pressTilt();
    KyrCom->MoveStageXY(1500.0f, 2500.0f);
    // Drops the test's own move from the record, so an empty list afterwards means that the
    // arrival added none. Bringing back the old place would undo a move made on purpose.
    sim().clearCalls();
    tiltTo(52000.0);
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(callsOf("MoveXY").isEmpty());
}

TEST_F(FactoryReviewTest, ATiltThatNeverArrivesEndsWithAMessageAndAFailingMoveIsReported)
{
    pressTilt();
    // One second short of the limit the watch still holds; the further second reaches the limit
    // exactly, and that ends it.
    testenv::clock().advance(TFactoryForm::kReviewLimitMs - 1000);
    view().Timer_ReviewCheckTimer();
    EXPECT_EQ(state(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    testenv::clock().advance(1000);
    view().Timer_ReviewCheckTimer();
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(view().Timer_ReviewCheck->enabled());
    EXPECT_FALSE(view().SPB_Review->Down());
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(callsOf("MoveXY").isEmpty());

    testenv::dialogs().clear();
    // Here the move itself is refused: the press must end with state 0 and the button up, with the
    // stage's own words in the message.
    sim().failCall(SockServer::Stage, 9, E_FAIL, 1, QStringLiteral("tilt refused"));
    pressTilt();
    EXPECT_EQ(state(), 0);
    EXPECT_FALSE(view().Timer_ReviewCheck->enabled());
    EXPECT_FALSE(view().SPB_Review->Down());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().front().contains(QStringLiteral("tilt refused")));
}

TEST_F(FactoryReviewTest, ThePostScanSwitchesTheConditionAndOnlyThePreScanRestartsTheScan)
{
    TScanCtrl* fib = sm().GetFibScanCtrl();
    const QString name = fib->GetConditionNames().value(2);
    ASSERT_FALSE(name.isEmpty());
    file().PostScanOn = true;
    file().PostScanCondName = name;
    file().PostSpeedNo = 2;
    // With the virtual frame grabber a restarted scan leaves the live-image
    // button up: that shows whether the arrival restarted it.
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 1;
    debugsettings::SetLive(v);
    for (const bool preScan : { false, true }) {
        file().PreScanOn = preScan;
        // Each round starts with the live-image button down and the tilt flat again, so its state
        // after the arrival tells of this round only.
        sm().SetEyeDownOfForm(&view(), true);
        sim().setAxisPosition(kTilt, 0.0);
        pressTilt();
        EXPECT_EQ(fib->GetCurrentCondition()->Name, name);
        EXPECT_EQ(sm().GetScanSpeedOfForm(&view()), 2);
        tiltTo(52000.0);
        EXPECT_EQ(state(), 0);
        // Without a pre-scan nothing restarts and the button stays down; with one, the restart
        // leaves it up.
        EXPECT_EQ(sm().IsEyeDownOfForm(&view()), !preScan) << preScan;
    }
}

// A normal program takes the file's angle, and an angle of 0 leaves the button disabled. A
// cross-section program with areas takes its own angle instead: 45 degrees wins over the file's
// 52, giving a target of 45000.
TEST_F(FactoryReviewTest, ThePlainTiltAngleOrTheSectionProgramsOwnDecidesTheButton)
{
    struct Case {
        uint8_t type;
        double fileAngle;
        bool areas;
        bool enabled;
        const char* hint;
        double target;
    };
    for (const Case& c : { Case { progtype::Normal, 0.0, false, false, "Tilt View (0 deg)", 0.0 },
             Case { progtype::Normal, 52.0, false, true, "Tilt View (52 deg)", 52000.0 },
             Case { progtype::Cross, 52.0, true, true, "Tilt View (45 deg)", 45000.0 } }) {
        file().ProgType = c.type;
        file().TiltAngle = c.fileAngle;
        view().FProgramData->Angle = 45.0;
        view().ProcArea->KYRProc()->Clear();
        if (c.areas)
            view().ProcArea->KYRProc()->Add();
        view().UpdateReviewButton();
        EXPECT_EQ(view().SPB_Review->isEnabled(), c.enabled) << c.hint;
        EXPECT_EQ(view().SPB_Review->toolTip(), QString::fromLatin1(c.hint));
        EXPECT_DOUBLE_EQ(view().ReviewTiltTarget(), c.target);
    }
}
