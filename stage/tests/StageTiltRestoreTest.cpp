// Leaving the minus-tilt restriction before a stage move.
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "stage/StageLimit.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

class StageTiltRestoreTest : public StageWindowTest
{
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        StageLimit = new TStageLimit();
        // Axis 3 is the tilt and starts at -5000 thousandths, that is -5, so a test that ends near
        // 0 has seen a real move. The recorded calls are cleared afterwards, so callsOf finds only
        // what the test itself set off.
        placeStage(1000, 2000, 3000, -5000, 0);
        sim().clearCalls();
    }
    void TearDown() override
    {
        // Released here and not in the test, so it happens even when a test is left early.
        sim().stickAxis(3, false);
        delete StageLimit;
        StageLimit = nullptr;
        StageWindowTest::TearDown();
    }
    // Writes the whole mask: bit 2, value 4, is the limit that IsLimitEnabled(2) reports, and the
    // other bits are cleared either way.
    static void restricted(bool on) { StageLimit->EnableMask = on ? 1u << 2 : 0u; }
};

} // namespace

TEST_F(StageTiltRestoreTest, WithoutTheRestrictionTheMoveMayGoAtOnce)
{
    EXPECT_TRUE(MainteForm->RestoreStageTilt(true));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_TRUE(callsOf("MoveAxis").isEmpty());
}

TEST_F(StageTiltRestoreTest, NoKeepsTheRestrictionAndTheStage)
{
    restricted(true);
    // The answer is laid ready before the call, because the question is asked and answered inside
    // RestoreStageTilt.
    testenv::dialogs().answer(mrNo);
    EXPECT_FALSE(MainteForm->RestoreStageTilt(true));
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].startsWith(QStringLiteral("Stage moving is restricted due to minus tilt")));
    EXPECT_TRUE(StageLimit->IsLimitEnabled(2));
    EXPECT_NEAR(sim().axisPosition(3), -5000.0, 1.0);
}

TEST_F(StageTiltRestoreTest, YesBringsTheTiltLevelAndLiftsTheRestrictionOnceItIsThere)
{
    restricted(true);
    testenv::dialogs().answer(mrYes);
    EXPECT_TRUE(MainteForm->RestoreStageTilt(true));
    EXPECT_NEAR(sim().axisPosition(3), 0.0, 2.0);
    EXPECT_FALSE(sim().axisMoving(3));
    EXPECT_FALSE(StageLimit->IsLimitEnabled(2));
}

TEST_F(StageTiltRestoreTest, ATiltThatNeverGetsThereIsReportedAfterAMinuteAndRefusesTheMove)
{
    restricted(true);
    sim().stickAxis(3);
    const int64_t start = GetTickCount();
    EXPECT_FALSE(MainteForm->RestoreStageTilt(false));
    EXPECT_GE(GetTickCount() - start, 60000);
    EXPECT_LT(GetTickCount() - start, 62000);
    // Comparing the whole list also shows that no question came first: with false the tilt is
    // brought back without asking.
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Stage tilt did not return to the initial position.") });
    EXPECT_TRUE(StageLimit->IsLimitEnabled(2));
}
