/*
 * Exercises the main window's stage services against the simulated stage: the watch over a stage
 * initialisation, the low-tilt monitor that switches the Hr limits, the tilt check before a sample
 * exchange, and the map's move and read callbacks. Time is simulated, so waits of minutes cost
 * little; WaitWithMessages advances it and lets timers fire, while the low-tilt tests call the
 * timer's handler themselves to get an exact number of ticks. Outcomes are read from the calls the
 * simulator recorded, the dialog texts and the state of the forms.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "screens/hires/tests/HiResFixture.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"

namespace
{

// Starts each test with the limits on, five initialised axes and a tilt safety limit of 10.
class StageServicesTest : public HiResTest
{
protected:
    void SetUp() override
    {
        HiResTest::SetUp();
        // Limits on through the switch of the table, as at login.
        StageLimit->EnableLimit(0);
        sim().setAxisPosition(2, 2000.0);
        for (int a = 0; a < 5; ++a)
            sim().setAxisInitialized(a, true);
        sm().TiltSafetyLimit = 10.0;
        // Cleared last, so that initCalls() counts just what the test itself sets off.
        sim().clearCalls();
    }
    static TForm_KyrMain& main() { return *Form_KyrMain; }
    static int initCalls() { return static_cast<int>(callsOf("InitAll").size()); }
    static bool watching()
    {
        // The timer may not exist before a first watch, hence the null check.
        return main().TimerStageInitialMonit && main().TimerStageInitialMonit->enabled();
    }
    // Runs the watch's ticks until it stops or the time is up.
    static void runWatch(int ms)
    {
        // The budget is simulated time, spent in steps of 500 ms, so the end of the watch is seen
        // up to one step late.
        for (int t = 0; t < ms && watching(); t += 500)
            WaitWithMessages(500);
    }
};

} // namespace

TEST_F(StageServicesTest, WithoutLimitsTheInitialisationIsSentAndNothingWatches)
{
    // With source 0 off there are no limits to put back afterwards, so no watch is needed.
    StageLimit->DisableLimit(0);
    main().StartStageInitialize();
    EXPECT_EQ(initCalls(), 1);
    EXPECT_FALSE(watching());
}

TEST_F(StageServicesTest, TheWatchFollowsTheInitialisationAndPutsTheLimitsBackWhenAllAxesAreDone)
{
    main().StartStageInitialize();
    EXPECT_EQ(initCalls(), 1);
    EXPECT_TRUE(watching());
    // The initialisation drives every axis home on the simulated clock.
    runWatch(120000);
    EXPECT_FALSE(watching());
    for (int a = 0; a < 5; ++a)
        EXPECT_TRUE(KyrCom->IsStageAxisInitialized(a)) << a;
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_TRUE(StageLimit->IsLimitEnabled(0));
}

TEST_F(StageServicesTest, ARefusedInitialisationEndsTheWatchAfterTenSecondsWithAMessage)
{
    // Gate valve open with the loader arm away from its normal place.
    sim().setValveState(9, 2);
    sim().setVacuumStatus(7, 3);
    WaitWithMessages(100);
    main().StartStageInitialize();
    // The refused command never reaches the instrument, yet the watch is already running; it is
    // the watch that notices that nothing started.
    EXPECT_EQ(initCalls(), 0);
    ASSERT_TRUE(watching());
    const int64_t start = GetTickCount();
    runWatch(60000);
    EXPECT_FALSE(watching());
    EXPECT_GE(GetTickCount() - start, TForm_KyrMain::kStageInitStartMs);
    // The 3 seconds of slack cover the watch's own ticks and the 500 ms steps of runWatch.
    EXPECT_LT(GetTickCount() - start, TForm_KyrMain::kStageInitStartMs + 3000);
    const QStringList texts = testenv::dialogs().texts();
    // The refusal reports first, the watch second when its time is up.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Cannot initialize stage because loading arm is not normal position."));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Stage initialization did not start.")));
}

TEST_F(StageServicesTest, AnInitialisationThatNeverEndsIsGivenUpAfterFiveMinutes)
{
    // A stuck axis never reports itself done, so the initialisation starts but cannot finish. The
    // 400 s budget leaves room beyond the 300 s limit.
    sim().stickAxis(0);
    main().StartStageInitialize();
    runWatch(400000);
    EXPECT_FALSE(watching());
    const QStringList texts = testenv::dialogs().texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Stage initialization did not finish")));
    sim().stickAxis(0, false);
}

TEST_F(StageServicesTest, TwoIdleLowTiltTicksSwitchTheHrLimitsOnOnceAndATiltAboveSwitchesThemOff)
{
    setTilt(0.0);
    WaitWithMessages(100);
    // The first low tick only counts; the second switches the limits on and sets the count back to
    // 0, so a single low reading is not enough.
    main().TimerStageLimitMonitorTimer();
    EXPECT_FALSE(sm().HrStageLimitOn);
    EXPECT_EQ(main().LowTiltCount, 1);
    main().TimerStageLimitMonitorTimer();
    EXPECT_TRUE(sm().HrStageLimitOn);
    EXPECT_EQ(main().LowTiltCount, 0);

    // 10 + 5 = 15 lies above the safety limit, and here one tick is enough to switch off.
    setTilt(sm().GetTiltSafetyLimit() + 5.0);
    WaitWithMessages(100);
    main().TimerStageLimitMonitorTimer();
    EXPECT_FALSE(sm().HrStageLimitOn);
    EXPECT_EQ(main().LowTiltCount, 0);
}

TEST_F(StageServicesTest, AMovingStageResetsTheLowTiltCount)
{
    setTilt(0.0);
    WaitWithMessages(100);
    main().TimerStageLimitMonitorTimer();
    EXPECT_EQ(main().LowTiltCount, 1);
    // The move is still under way at the next tick, which throws away the one low tick already
    // counted.
    KyrCom->MoveStageAxis(0, 20000.0f);
    main().TimerStageLimitMonitorTimer();
    EXPECT_EQ(main().LowTiltCount, 0);
    EXPECT_FALSE(sm().HrStageLimitOn);
}

TEST_F(StageServicesTest, NoHrSwitchWhileASampleIsLoadedUnloadedOrExchanged)
{
    TStartupForm startup;
    // The monitor finds the buttons through this global. It points to a local object, so it must
    // be cleared before the test returns.
    StartupForm = &startup;
    setTilt(0.0);
    WaitWithMessages(100);
    for (TKyrBtn* b : { startup.BtnSampLoad, startup.BtnSampUnload, startup.BtnExchangeWithSubChamber }) {
        b->setDown(true);
        // Three ticks, one more than would switch the limits on with the buttons up.
        for (int i = 0; i < 3; ++i)
            main().TimerStageLimitMonitorTimer();
        EXPECT_FALSE(sm().HrStageLimitOn) << b->objectName().toStdString();
        EXPECT_EQ(main().LowTiltCount, 0) << b->objectName().toStdString();
        b->setDown(false);
    }
    main().TimerStageLimitMonitorTimer();
    main().TimerStageLimitMonitorTimer();
    EXPECT_TRUE(sm().HrStageLimitOn);
    StartupForm = nullptr;
}

TEST_F(StageServicesTest, ATiltThatDoesNotPassTheSafetyLimitInTenSecondsStopsTheExchange)
{
    TStartupForm startup;
    StartupForm = &startup;
    setTilt(0.0);
    sim().stickAxis(3);
    WaitWithMessages(100);
    sim().clearCalls();
    const int64_t start = GetTickCount();
    // The click handler waits for the tilt itself and returns once it has given up, so the elapsed
    // time can be taken around the call.
    startup.BtnSampleExchangeClick(startup.BtnSampleExchange);
    EXPECT_GE(GetTickCount() - start, 10000);
    EXPECT_LT(GetTickCount() - start, 13000);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Stage tilt did not reach the safety position. The exchange is stopped.") });
    // Neither the initialisation nor the venting may begin with the stage still at an unsafe tilt.
    EXPECT_EQ(initCalls(), 0);
    EXPECT_FALSE(startup.BtnMainVent->Down());
    sim().stickAxis(3, false);
    StartupForm = nullptr;
}

TEST_F(StageServicesTest, TheMapCallbacksMoveAndReadTheStageInWholeUnits)
{
    // The position is read back with no wait in between, so the two callbacks must agree as soon
    // as the move returns.
    main().MapMoveStage(1000, 2000, 3000, 0, 0);
    int x = 0, y = 0, z = 0, t = 0, r = 0;
    main().MapGetStagePosition(x, y, z, t, r);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(z, 3000);
}
