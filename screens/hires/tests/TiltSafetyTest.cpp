// The tilt safety limit's file and the minus-tilt checker on the simulated stage.
#include <gtest/gtest.h>

#include "screens/hires/tests/HiResFixture.h"

namespace
{
const QString kFile = QStringLiteral("TiltSafetyPara.ini");
const QString kSection = QStringLiteral("SAFETY_PARA");
const QString kKey = QStringLiteral("SafetyLimit(deg)");
} // namespace

TEST_F(HiResTest, AMissingSafetyLimitIsWrittenAsMinusPointTwoAndAStoredOneIsRead)
{
    IniFile ini(JoinPath(home, kFile));
    EXPECT_DOUBLE_EQ(sm().GetTiltSafetyLimit(), -0.2);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(kSection, kKey, 99.0), -0.2);

    ASSERT_TRUE(ini.WriteFloat(kSection, kKey, -0.5));
    EXPECT_DOUBLE_EQ(sm().LoadTiltSafetyLimit(), -0.5);
}

class MinusTiltChecker : public HiResTest
{
protected:
    void press(bool down)
    {
        sm().BtnMinusTiltChecker->setDown(down);
        sm().BtnMinusTiltChecker->Click();
    }
    // One tick by hand, then the stage finishes what it was told.
    void tick()
    {
        sm().TimerMinusTiltCheckerTimer();
        rearmed = sm().TimerMinusTiltChecker->enabled();
        sm().TimerMinusTiltChecker->setEnabled(false);
        Sleep(100000);
    }
    bool rearmed = false;
    [[nodiscard]] std::intptr_t pendingRotation() const { return GetTag(ScreenManager->TimerMinusTiltChecker); }
};

TEST_F(MinusTiltChecker, TiltsBelowTheLimitAndBackTurningHalfATurnBetween)
{
    sim().setAxisPosition(4, 10000.0);
    press(true);
    ASSERT_TRUE(sm().TimerMinusTiltChecker->enabled());

    // At 0, above the -0.2 degree limit: below it to -1.3 degrees.
    tick();
    EXPECT_NEAR(sim().axisPosition(3), -1300.0, 0.5);
    EXPECT_EQ(sm().TiltCheckCount, 1);
    EXPECT_EQ(sm().LabelCycleCount->Caption(), QStringLiteral("1"));
    EXPECT_EQ(sm().TimerMinusTiltChecker->interval(), 10000);

    // Below the limit: back to 0, and half a turn is owed.
    tick();
    EXPECT_NEAR(sim().axisPosition(3), 0.0, 0.5);
    EXPECT_EQ(pendingRotation(), 190000);
    EXPECT_EQ(sm().TimerMinusTiltChecker->interval(), 3000);
    EXPECT_EQ(sm().TiltCheckCount, 2);

    // The owed turn comes first, without counting.
    tick();
    EXPECT_NEAR(sim().axisPosition(4), 190000.0, 0.5);
    EXPECT_EQ(sm().TimerMinusTiltChecker->interval(), 1000);
    EXPECT_EQ(sm().TiltCheckCount, 2);
    EXPECT_TRUE(rearmed);

    tick();
    EXPECT_NEAR(sim().axisPosition(3), -1300.0, 0.5);
    EXPECT_EQ(sm().TiltCheckCount, 3);

    // The turn wraps below a full turn.
    tick();
    EXPECT_EQ(pendingRotation(), 10000);
}

TEST_F(MinusTiltChecker, WaitsASecondWhileTheStageMoves)
{
    press(true);
    sim().setAxisSpeed(0, 10.0);
    com().MoveStageAxis(0, 5000.0F);
    sim().clearCalls();
    sm().TimerMinusTiltCheckerTimer();
    EXPECT_EQ(sm().TimerMinusTiltChecker->interval(), 1000);
    EXPECT_TRUE(callsOf("MoveAxis").isEmpty());
    EXPECT_TRUE(sm().TimerMinusTiltChecker->enabled());
}

TEST_F(MinusTiltChecker, ReleasingEndsItAndForgetsThePendingTurn)
{
    press(true);
    tick();
    tick();
    ASSERT_NE(pendingRotation(), -1);

    press(false);
    EXPECT_FALSE(sm().TimerMinusTiltChecker->enabled());
    EXPECT_EQ(pendingRotation(), -1);

    // A new run starts from the tilt, not from a turn owed by the last one.
    setTilt(0.0);
    press(true);
    sim().clearCalls();
    sm().TimerMinusTiltCheckerTimer();
    const QStringList moves = callsOf("MoveAxis");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_TRUE(moves[0].startsWith(QStringLiteral("3,")));
}

TEST_F(MinusTiltChecker, IsRefusedBelowTheServiceLevel)
{
    setLevel(2);
    press(true);
    EXPECT_FALSE(sm().BtnMinusTiltChecker->Down());
    EXPECT_FALSE(sm().TimerMinusTiltChecker->enabled());
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}
