// The EDS notice and its hold of the analyser around stage moves, on the
// simulated stage in simulated time.
#include <gtest/gtest.h>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

// Builds a fresh notice for each test on top of the screen manager fixture, so the mode, the timer
// and the recorded position begin at their defaults.
class EDSMessageTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_EDSMessage = new TForm_EDSMessage();
        Form_EDSMessage->DoCreate();
        testenv::dialogs().clear();
        // Clears what building the form and the base set-up have sent, because the tests compare
        // the recorded calls with exact lists and one expects none.
        sim().clearCalls();
    }
    void TearDown() override
    {
        delete Form_EDSMessage;
        Form_EDSMessage = nullptr;
        testenv::dialogs().clear();
        ScreenManagerTest::TearDown();
    }
    static TForm_EDSMessage& eds() { return *Form_EDSMessage; }
    // Reads the signal back through the link instead of trusting the form's own flags; any
    // non-zero value counts as a set hold.
    bool held() { return com().GetEdsSignal() != 0; }
};

TEST_F(EDSMessageTest, EDSModeSetsTheLineAndTheV1CloseTimerOnlyOnAChange)
{
    eds().SetEDSMode(true);
    eds().SetEDSMode(true);
    // The second identical SetEDSMode must leave no trace, so a single call with 0 (automatic
    // close off) is on record after two requests.
    EXPECT_EQ(callsOf("SetV1CloseTimer"), QStringList { QStringLiteral("0") });
    EXPECT_FALSE(held());

    eds().SetEDSMode(false);
    EXPECT_EQ(callsOf("SetV1CloseTimer").size(), 2);
    EXPECT_TRUE(sim().storedValue(QStringLiteral("System.V1CloseTimer")).toInt() != 0);
    EXPECT_TRUE(held());
}

TEST_F(EDSMessageTest, OutsideEDSModeAStageMoveTouchesNothing)
{
    // The clock is simulated and would advance in a wait, so an unchanged tick count shows that
    // the call returned without the settling pause.
    const int64_t start = GetTickCount();
    eds().BeginStageMove();
    EXPECT_EQ(GetTickCount(), start);
    EXPECT_TRUE(sim().calls().empty());
    EXPECT_FALSE(eds().Timer_EDSStageCheck->enabled());
}

namespace
{
// One stage move and two moments that bracket the release. The test starts counting once
// BeginStageMove has returned and the move, if there is one, has been sent.
struct HoldCase {
    const char* name;
    double moveX;       // um; 0: no move is started
    double speed;       // um/s
    int64_t heldAtMs;   // after the hold began: still held
    int64_t freeAtMs;   // released
};

void PrintTo(const HoldCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class EDSHold : public EDSMessageTest, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(EDSHold, IsReleasedAsTheStageSettles)
{
    const HoldCase& c = GetParam();
    eds().SetEDSMode(true);
    sim().setAxisSpeed(0, c.speed);
    // The hold comes before the move, the order each stage move of the program has to keep; the
    // start position is recorded at the same time, before the axis can leave it.
    eds().BeginStageMove();
    ASSERT_TRUE(held());
    if (c.moveX != 0.0)
        com().MoveStageAxis(0, static_cast<float>(c.moveX));

    Sleep(c.heldAtMs);
    EXPECT_TRUE(held());
    Sleep(c.freeAtMs - c.heldAtMs);
    EXPECT_FALSE(held());
    EXPECT_FALSE(eds().Timer_EDSStageCheck->enabled());
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

// At 5000 um/s, 1000 um take 200 ms: held at 100, free by 600. 1.5 um take 0.3 ms, which falls
// between two 200 ms ticks and stays under the 2 um displacement, so the 21 s limit has to release
// it. 3 um exceed 2 um and are released as displaced. 30000 um at 1000 um/s take 30 s, so the hold
// outlasts the 21 s.
INSTANTIATE_TEST_SUITE_P(Table, EDSHold,
    ::testing::Values(HoldCase { "MoveThatNeverStarts", 0.0, 5000.0, 20000, 22000 },
        HoldCase { "MoveSeenAndFinished", 1000.0, 5000.0, 100, 600 },
        HoldCase { "TinyMoveOverBeforeTheFirstTick", 1.5, 5000.0, 20000, 22000 },
        HoldCase { "DisplacedWithoutAMoveSeen", 3.0, 5000.0, 0, 300 },
        HoldCase { "StillMovingAfter21Seconds", 30000.0, 1000.0, 29000, 30500 }),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST_F(EDSMessageTest, AStageThatNeverStopsEndsTheWatchWithAMessageAndKeepsTheHold)
{
    eds().SetEDSMode(true);
    sim().stickAxis(0);
    eds().BeginStageMove();
    com().MoveStageAxis(0, 1000.0F);

    // Sleeps to 599 s, then to 601 s, so the two checks stand on either side of the 600 s limit.
    Sleep((TForm_EDSMessage::kMovingGiveUpSeconds - 1) * 1000);
    EXPECT_TRUE(eds().Timer_EDSStageCheck->enabled());
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    Sleep(2000);
    EXPECT_FALSE(eds().Timer_EDSStageCheck->enabled());
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(held());
}

TEST_F(EDSMessageTest, StopLeavesEDSModeAndTheLightComesBackOnlyOnceTheNoticeIsGone)
{
    KyrOption = new TOption(home);
    MainteForm = new TMainteForm();
    sm().GetFibScanCtrl()->CurrentIndex = 3;
    // Starts with the light off, so that a pressed ON button later can come from nothing but the
    // switching under test.
    MainteForm->KyrBtn_IRLightOFF->setDown(true);
    MainteForm->KyrBtn_IRLightON->setDown(false);

    eds().SetEDSMode(true);
    eds().Show();
    ASSERT_TRUE(eds().Shown);
    EXPECT_EQ(eds().Label_Message->Caption(), QStringLiteral("EDS Analysis ....."));
    // While the notice is shown the request for the light has no effect, although the ion
    // condition, index 3, would allow it.
    sm().SwitchInfraredLightOn();
    EXPECT_FALSE(MainteForm->KyrBtn_IRLightON->Down());

    eds().KyrBtn_EDSStop->Click();
    EXPECT_FALSE(eds().EdsMode);
    // Leaving EDS mode sets the hold again: outside the mode the analyser is not left free to
    // acquire.
    EXPECT_TRUE(held());
    EXPECT_FALSE(eds().Shown);
    EXPECT_FALSE(eds().isVisible());
    EXPECT_TRUE(MainteForm->KyrBtn_IRLightON->Down());

    // Under the ion condition "View" the light stays off.
    MainteForm->KyrBtn_IRLightON->setDown(false);
    MainteForm->KyrBtn_IRLightOFF->setDown(true);
    sm().GetFibScanCtrl()->CurrentIndex = 0;
    sm().SwitchInfraredLightOn();
    EXPECT_FALSE(MainteForm->KyrBtn_IRLightON->Down());

    // The globals are reset along with the objects, since later tests in the same process would
    // otherwise find dangling pointers.
    delete MainteForm;
    MainteForm = nullptr;
    delete KyrOption;
    KyrOption = nullptr;
}
