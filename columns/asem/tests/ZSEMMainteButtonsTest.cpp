// The maintenance window's A-type gun and EHT buttons driving the column's
// sequences: a press starts one, a press while another runs does nothing and
// the button shows what the running sequence leads to.
#include "columns/asem/ZSEMData.h"
#include "columns/asem/tests/ZSemAdjFixture.h"
#include "maintenance/mainte/MainteApp.h"

using namespace zsemadjformtest;

namespace
{
// Joins the two windows under test: the buttons belong to MainteForm, while the sequence state
// they drive is read from the adjustment window's ZSEMData. Both windows therefore have to exist
// before a press.
class MainteGunButtons : public ZSemAdjWindow
{
protected:
    void SetUp() override
    {
        ZSemAdjWindow::SetUp();
        // Made before create(), because the adjustment window's creation writes the gun targets
        // into the maintenance window.
        MainteForm = new TMainteForm();
        create();
        // Dialogs raised during creation are dropped, so that texts() holds just what the presses
        // bring up.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        ZSemAdjWindow::TearDown();
    }
    static TZSEMData& z() { return *w().ZSEMData; }
    static TKyrBtn* gun() { return MainteForm->KyrBtn_ASEMGunStart; }
    static TKyrBtn* eht() { return MainteForm->KyrBtn_EHTOn; }
    // True says the sequence has stopped within 120 s of clock time, not that it went well. A
    // failed sequence also stops, so callers compare SequenceState with kSequenceDone.
    static bool runToEnd()
    {
        for (int t = 0; t < 120000 && z().SequenceRunning(); t += 100)
            WaitWithMessages(100);
        return !z().SequenceRunning();
    }
    // Clock time passes until the sequence stands in the given state.
    static bool runUntilState(int state)
    {
        // The state is looked at every 100 ms and must match exactly. A state entered and left
        // between two looks is missed, and the wait then runs to its limit and returns false.
        for (int t = 0; t < 120000 && z().SequenceState != state; t += 100)
            WaitWithMessages(100);
        return z().SequenceState == state;
    }
};
} // namespace

TEST_F(MainteGunButtons, EmissionStartRunsTheGunUpAndItsReleaseRunsItDown)
{
    // Any sequence still running after creation has to end first, or the press below would do
    // nothing.
    ASSERT_TRUE(runToEnd());
    press(gun(), true);
    // The emission start counts up from 30 and the stop from 40, so the number tells which of the
    // two runs.
    EXPECT_EQ(z().SequenceState, 30);
    EXPECT_TRUE(gun()->Blinking());
    EXPECT_EQ(gun()->Caption(), QStringLiteral("Emission Stop"));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    EXPECT_TRUE(column().state().supplies.at('H').on);
    EXPECT_TRUE(column().state().supplies.at('X').on);
    EXPECT_TRUE(gun()->Down());
    EXPECT_FALSE(gun()->Blinking());

    // Released after the start has finished, the button runs the stop without asking. The question
    // comes while the start is still under way.
    press(gun(), false);
    EXPECT_EQ(z().SequenceState, 40);
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(column().state().supplies.at('H').on);
    EXPECT_FALSE(gun()->Down());
    EXPECT_EQ(gun()->Caption(), QStringLiteral("Emission Start"));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(MainteGunButtons, WhileOneSequenceRunsTheOtherButtonsDoNothingAndShowTheRunningOnesCourse)
{
    ASSERT_TRUE(runToEnd());
    can().TargetEHT = 15000;
    press(eht(), true);
    // State 12 lies inside the EHT start, which begins at 10, so both presses below land in the
    // middle of it.
    ASSERT_TRUE(runUntilState(12));
    column().clearReceived();

    // press() sets the button down before it calls the handler, so finding it up afterwards shows
    // that the handler put it back.
    press(gun(), true);
    EXPECT_FALSE(gun()->Down()) << "no emission start is queued behind the EHT start";
    press(eht(), false);
    EXPECT_TRUE(eht()->Down()) << "the EHT comes up: the stop did nothing";
    EXPECT_EQ(z().SequenceState, 12);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    EXPECT_TRUE(column().state().supplies.at('E').on);
    EXPECT_FALSE(column().state().supplies.at('H').on);
    // An EHT stop holds for five seconds before it switches off. Ten seconds are enough for a
    // queued stop to show itself.
    WaitWithMessages(10000);
    EXPECT_TRUE(column().state().supplies.at('E').on) << "and no stop follows later";
}

TEST_F(MainteGunButtons, ReleasingDuringTheGunStartUpAsksAndCancelLetsItRun)
{
    ASSERT_TRUE(runToEnd());
    press(gun(), true);
    ASSERT_EQ(z().SequenceState, 30);
    // The answer is set before the press because the question comes up inside the click handler.
    testenv::dialogs().answer(mrCancel);
    press(gun(), false);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Abort Gun Startup Sequence O.K ?") });
    EXPECT_TRUE(gun()->Down());
    // 30 to 36 are the states of the gun start-up; 40 or more would mean that the stop had begun
    // in spite of the cancel.
    EXPECT_TRUE(z().SequenceState >= 30 && z().SequenceState <= 36);
    testenv::dialogs().answer(mrOk);
    press(gun(), false);
    EXPECT_GE(z().SequenceState, 40) << "the emission stop runs";
    EXPECT_FALSE(gun()->Blinking());
}

TEST_F(MainteGunButtons, GunAndApertureAlignmentStartsAtTheBasePagesApertureAndAcceleration)
{
    ASSERT_TRUE(runToEnd());
    TKyrBtn* align = MainteForm->ControlAs<TKyrBtn>("KyrBtn_Start_ASEMGunApAtAdjust");
    ASSERT_NE(align, nullptr);
    EXPECT_TRUE(align->toolTip().isEmpty());
    // The list counts from 0 and the apertures from 1, so index 2 gives aperture 3.
    MainteForm->CbBox_ASEM_BASEApNo->setItemIndex(2);
    MainteForm->CbBox_ASEM_BASEAcc->setText(QStringLiteral("2000"));
    press(align, true);
    EXPECT_EQ(z().BaseApNo, 3);
    EXPECT_EQ(z().BaseAcc, 2000);
    EXPECT_EQ(z().ApNo, 3);
    EXPECT_EQ(z().CLMode, 1);
    // The start also moves the link's EHT target to the base acceleration, in volts: the text 2000
    // becomes 2000.
    EXPECT_EQ(can().TargetEHT, 2000);
    EXPECT_EQ(MainteForm->ControlAs<TLabel>("Label_Mess_ASEMGunApAtAdjust")->Caption(), QStringLiteral("Adjusting"));
    press(align, false);
    EXPECT_TRUE(MainteForm->ControlAs<TLabel>("Label_Mess_ASEMGunApAtAdjust")->Caption().isEmpty());
}
