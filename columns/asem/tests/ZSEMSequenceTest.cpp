/*
 * Runs the EHT and emission sequences of TZSEMData directly, with no window, and checks them by
 * state number, by the commands the column received and by the dialogs raised. A test sets a
 * target or a column fault, calls a start or stop and then lets clock time pass with runToEnd or
 * runUntil, since the sequences move on only as the clock does. Received frames pile up in the
 * column until clearReceived(), so a test clears them just before the part whose commands it
 * compares. A state set on the column reaches the link with the next status, which is why such
 * changes are followed by a wait of 600 ms, longer than the 500 ms status period.
 */
#include <gtest/gtest.h>

#include "columns/asem/tests/ZSEMSequenceFixture.h"
#include "platform/base/Dialogs.h"

namespace
{
using Commands = std::vector<std::string>;
} // namespace

TEST_F(ZSEMSequenceTest, EHTStartOpensV3AndRaisesTheLinerBeforeALowAcceleration)
{
    can().TargetEHT = 15000;
    z().StartEHT();
    // The start takes its first step inside the call: state 10 and the valve command are there
    // before any clock time has passed.
    EXPECT_EQ(z().SequenceState, 10);
    EXPECT_EQ(v3Commands(), std::vector<bool> { true });
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    // The comparison covers order as well as content. 15000 V is below 20000 V, so L goes to 8000
    // before E leaves 0.
    EXPECT_EQ(supplyCommands(), (Commands { "L on", "L=0", "E on", "E=0", "S on", "L=8000", "E=15000" }));
    const SimACanColumn::State s = column().state();
    EXPECT_EQ(s.v3State, 1);
    EXPECT_TRUE(s.supplies.at('E').on);
    EXPECT_EQ(s.supplies.at('E').actual, 15000);
    EXPECT_EQ(s.supplies.at('L').actual, 8000);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ZSEMSequenceTest, EHTStartToTwentyKilovoltsOrMoreLeavesTheLinerAtZero)
{
    // 20000 V is the boundary itself: at this value the L=8000 step is already left out, while at
    // 15000 V it is sent.
    can().TargetEHT = 20000;
    z().StartEHT();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(supplyCommands(), (Commands { "L on", "L=0", "E on", "E=0", "S on", "E=20000" }));
    EXPECT_EQ(column().state().supplies.at('L').actual, 0);
}

TEST_F(ZSEMSequenceTest, EHTStartWithV3AlreadyOpenSendsNoValveCommand)
{
    can().SetValveV3(true);
    // One status period has to pass before the link knows that the valve is open; without the wait
    // the start would still see it closed.
    WaitWithMessages(600);
    ASSERT_TRUE(can().V3Open);
    // Drops the valve command this test sent itself, which v3Commands() would otherwise count.
    column().clearReceived();
    z().StartEHT();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    EXPECT_TRUE(v3Commands().empty());
}

TEST_F(ZSEMSequenceTest, EHTStartGivesUpAfterTwentySecondsWithTheFaultNamed)
{
    struct Case {
        bool v3Stuck;
        uint8_t ehtStatus;
        const char* text;
    };
    // Each row blocks state 10 by one cause alone, so the text shows which cause the sequence
    // found.
    const Case cases[] = {
        { true, 0, "EHT Start Failure !! Can not Open Separation Valve." },
        { false, 4, "EHT Start Failure !! EHT Status Error." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        column().setV3Stuck(c.v3Stuck);
        column().setEhtStatus(c.ehtStatus);
        WaitWithMessages(600);
        testenv::dialogs().clear();
        column().clearReceived();
        z().StartEHT();
        // 19.5 s must still find the sequence waiting, and the 5 s allowed below must see it end,
        // which puts the limit near 20 s.
        WaitWithMessages(19500);
        EXPECT_EQ(z().SequenceState, 10) << "still waiting within the 20 s";
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        ASSERT_TRUE(runToEnd(5000));
        EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceFailed);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.text) });
        EXPECT_EQ(testenv::dialogs().beeps, 1);
        // State 10 comes before the first supply command, so giving up there leaves the supplies
        // as they were.
        EXPECT_TRUE(supplyCommands().empty()) << "no supply was switched";
        // The column is healthy again for the next row; the wait at the top of the loop carries
        // the change to the link.
        column().setV3Stuck(false);
        column().setEhtStatus(0);
        // Set back to 0 because the next row again expects exactly one beep.
        testenv::dialogs().beeps = 0;
    }
}

TEST_F(ZSEMSequenceTest, ANewAccelerationWhileTheEHTIsOnRunsTheWholeStartAgain)
{
    ehtOn(15000);
    // SetAcc takes kilovolts and the sign does not matter: -10.0 becomes a target of 10000 V, and
    // the 10.0 further down is therefore the same voltage.
    z().SetAcc(-10.0);
    EXPECT_EQ(can().TargetEHT, 10000);
    EXPECT_TRUE(z().SequenceRunning());
    ASSERT_TRUE(runToEnd());
    // E goes back to 0 before it rises to the new value; it does not step straight from 15000 to
    // 10000.
    EXPECT_EQ(supplyCommands(), (Commands { "L on", "L=0", "E on", "E=0", "S on", "L=8000", "E=10000" }));
    EXPECT_EQ(column().state().supplies.at('E').actual, 10000);

    column().clearReceived();
    z().SetAcc(10.0);
    EXPECT_FALSE(z().SequenceRunning()) << "the same voltage changes nothing";
    EXPECT_TRUE(supplyCommands().empty());
}

TEST_F(ZSEMSequenceTest, ANewAccelerationWhileTheEHTIsOffOnlyBecomesTheTarget)
{
    z().SetAcc(5.0);
    EXPECT_EQ(can().TargetEHT, 5000);
    EXPECT_FALSE(z().SequenceRunning());
    // Looks at the whole received list, not just supply commands, so a stray valve or status
    // request would fail here too.
    EXPECT_TRUE(column().received().empty());
}

TEST_F(ZSEMSequenceTest, EHTStopHoldsTheLinerFiveSecondsBeforeSwitchingOff)
{
    ehtOn(15000);
    z().StopEHT();
    // State 24 is the hold; the time is taken at the first look that finds it.
    ASSERT_TRUE(runUntil([this] { return z().SequenceState == 24; }));
    const int64_t held = GetTickCount();
    ASSERT_TRUE(runToEnd());
    EXPECT_GE(GetTickCount() - held, 5000);
    // The measured span also contains the steps after the hold, hence 500 ms of room above the
    // five seconds.
    EXPECT_LT(GetTickCount() - held, 5500);
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    // E and L are both set to 0 before either is switched off, and E is switched off before L.
    EXPECT_EQ(supplyCommands(), (Commands { "S off", "E=0", "L=0", "E off", "L off" }));
    EXPECT_FALSE(can().EHTOn);
    EXPECT_FALSE(column().state().supplies.at('E').on);
}

TEST_F(ZSEMSequenceTest, EHTStopUnderAnEHTControllerFaultSaysSoAndSwitchesNothing)
{
    ehtOn(15000);
    // The fault comes after ehtOn(), which itself needs a healthy controller to bring the EHT up.
    column().setEhtStatus(2);
    WaitWithMessages(600);
    column().clearReceived();
    z().StopEHT();
    // One second is enough because the stop fails at once under the fault, unlike the EHT start,
    // which waits 20 s for the status to clear.
    ASSERT_TRUE(runToEnd(1000));
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceFailed);
    EXPECT_TRUE(supplyCommands().empty());
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("EHT Stop Failure !! EHT Status Error. The EHT stays on.") });
    EXPECT_EQ(testenv::dialogs().beeps, 1);
    EXPECT_TRUE(column().state().supplies.at('E').on);
}

TEST_F(ZSEMSequenceTest, EmissionStartAndStopRunTheGunSuppliesInTheirOrder)
{
    z().StartEmission();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    // The emission start also switches L and E on, but leaves them at 0; the acceleration is left
    // to the EHT start.
    EXPECT_EQ(supplyCommands(),
        (Commands { "S on", "H on", "H=2300", "X on", "X=3000", "L on", "L=0", "E on", "E=0" }));
    SimACanColumn::State s = column().state();
    EXPECT_EQ(s.filamentMax, can().FilamentMax);
    EXPECT_EQ(s.supplies.at('H').actual, 2300);
    EXPECT_EQ(s.supplies.at('X').actual, 3000);

    column().clearReceived();
    z().StopEmission();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    // The list is exact: S off is sent at the beginning and again at the end, and no command for E
    // is among them.
    EXPECT_EQ(supplyCommands(), (Commands { "S off", "X=0", "H=0", "H off", "X off", "L off", "S off" }));
    s = column().state();
    EXPECT_FALSE(s.supplies.at('H').on);
    EXPECT_FALSE(s.supplies.at('X').on);
    EXPECT_FALSE(s.supplies.at('L').on);
}

TEST_F(ZSEMSequenceTest, EmissionStartRefusesUnderAnEHTControllerFault)
{
    column().setEhtStatus(1);
    WaitWithMessages(600);
    z().StartEmission();
    // As with the EHT stop, the refusal has to come within a second and before a supply is
    // switched.
    ASSERT_TRUE(runToEnd(1000));
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceFailed);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Emission Start Failure !! EHT Status Error.") });
    EXPECT_EQ(testenv::dialogs().beeps, 1);
    EXPECT_TRUE(supplyCommands().empty());
}

TEST_F(ZSEMSequenceTest, ASequenceUnderWayIgnoresEveryOtherStartAndStop)
{
    // A filament that never reports itself on target holds the emission
    // start in its wait for it.
    column().setSupplyState(1, 3);
    z().StartEmission();
    ASSERT_TRUE(runUntil([this] { return z().SequenceState == 33; }));
    // Two more seconds in the same state show that the start is really held there and not just
    // passing through.
    WaitWithMessages(2000);
    EXPECT_EQ(z().SequenceState, 33);
    // The start's own commands are dropped, so anything found below could come only from the three
    // calls that should be ignored.
    column().clearReceived();
    z().StartEHT();
    z().StopEHT();
    z().StopEmission();
    EXPECT_EQ(z().SequenceState, 33);
    // Gives a wrongly accepted call time to act, as the sequence moves with the clock.
    WaitWithMessages(1000);
    EXPECT_EQ(z().SequenceState, 33);
    EXPECT_TRUE(v3Commands().empty());
    EXPECT_TRUE(supplyCommands().empty());

    // With the supply reporting normally again the held start goes on to its end; the ignored
    // calls have not harmed it.
    column().releaseSupplyState(1);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
}

TEST_F(ZSEMSequenceTest, WithoutTheCanLinkNothingStarts)
{
    // Closed before the calls, so both starts meet a missing link. The state stays 0 and the timer
    // stays off, so no later tick can run a step.
    CloseACanLink();
    z().StartEHT();
    z().StartEmission();
    EXPECT_EQ(z().SequenceState, 0);
    EXPECT_FALSE(z().SequenceTimer->enabled());
}

TEST_F(ZSEMSequenceTest, AStopAskedForWhileAStartRunsDoesNothingAndTheStartEndsAsBegun)
{
    can().TargetEHT = 15000;
    z().StartEHT();
    // State 14 is further into the EHT start, past its valve wait in state 10.
    ASSERT_TRUE(runUntil([this] { return z().SequenceState == 14; }));
    z().StopEHT();
    z().StopEmission();
    EXPECT_EQ(z().SequenceState, 14) << "the start goes on";
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    EXPECT_TRUE(can().EHTOn) << "nothing was queued behind the start";
    EXPECT_TRUE(column().state().supplies.at('E').on);
    // Longer than the five-second hold of an EHT stop, so a stop kept for later would have
    // switched the supply off by now.
    WaitWithMessages(10000);
    EXPECT_TRUE(column().state().supplies.at('E').on);
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
}

TEST_F(ZSEMSequenceTest, EveryWaitingStepGivesUpAfterItsLimitNamingSequenceAndStep)
{
    // The filament never reaches its target: the emission start waits in
    // step 33 until the limit.
    // The filament supply reports itself off whatever it is told: the
    // emission start waits in step 33 until the limit.
    z().StepLimitMs = 60 * 1000;
    column().setSupplyState(1, 0);
    z().StartEmission();
    ASSERT_TRUE(runUntil([this] { return z().SequenceState == 33; }, 5000));
    // 59 s must not end the wait and two more must, which brackets the limit of 60 s set above.
    EXPECT_FALSE(runToEnd(59 * 1000));
    ASSERT_TRUE(runToEnd(2000));
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceFailed);
    // Both numbers in the text come from the run: the step it stood in, and StepLimitMs turned
    // into seconds, 60000 to 60.
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Emission Start Failure !! Step 33 did not finish within 60 s.") });
    EXPECT_EQ(testenv::dialogs().beeps, 1);
}
