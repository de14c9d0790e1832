/*
 * Works the stage limit controls of the maintenance window against a simulated stage and checks
 * what follows from them. Limits reach the limit form either directly through its setters or
 * through the window's grid, and the tests read them back from the grid, the settings file, the
 * enable mask, the controller's outline and the simulated axes. Limits are in millimetres, while
 * the simulator and the reported stage position count in thousandths of that. The last test also
 * depends on time passing, as the window moves the stage in a sequence that goes on after the call
 * returns.
 */
#include <gtest/gtest.h>

#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "stage/StageControl.h"
#include "stage/StageLimit.h"
#include "stage/tests/StageFixture.h"

namespace
{

class StageLimitGroupTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        // The limit form comes first and gets its link, because the maintenance window's grid
        // shows that form's table.
        CreateForm(StageLimit)->SetLink(&com());
        CreateForm(MainteForm);
    }
    void TearDown() override
    {
        FreeForms();
        // These globals outlive the test, so they are cleared once FreeForms has destroyed what
        // they point to.
        StageLimit = nullptr;
        MainteForm = nullptr;
        StageTest::TearDown();
    }
    static TStringGrid& grid() { return *MainteForm->StringGridStageMovingLimit; }
    // Flips the button before calling Click, so that the handler finds the new state, as after a
    // user's click: an up button is already down when its handler runs.
    static void press(TKyrBtn* button)
    {
        button->setDown(!button->Down());
        button->Click();
    }
};

TEST_F(StageLimitGroupTest, TheGridShowsTheLimitTableAndFollowsIt)
{
    EXPECT_EQ(grid().Cells(2, 2), StageLimit->Table->Cells(2, 2));
    StageLimit->SetLimMaxX(99.5);
    // The text has three decimals, padded on the left to nine characters.
    EXPECT_EQ(grid().Cells(1, 4), "   99.500");
}

TEST_F(StageLimitGroupTest, TheLimitToggleSwitchesSourceZeroOnAndEverythingOff)
{
    press(MainteForm->KyrBtnLimitON);
    EXPECT_EQ(StageLimit->EnableMask, 1);
    EXPECT_TRUE(MainteForm->KyrBtnLimitON->Down());
    press(MainteForm->KyrBtnLimitON);
    EXPECT_EQ(StageLimit->EnableMask, 0);
    EXPECT_FALSE(MainteForm->KyrBtnLimitON->Down());
}

// The stage controller's outline of the user limits follows the limit switch
// at once, with the stage standing still.
TEST_F(StageLimitGroupTest, TheLimitToggleShowsAndHidesTheStageControllersLimitOutlineAtOnce)
{
    CreateForm(FormStageControl);
    StageLimit->SetLimMinX(20.0);
    StageLimit->SetLimMaxX(120.0);
    StageLimit->SetLimMinY(30.0);
    StageLimit->SetLimMaxY(150.0);
    TShape* outline = FormStageControl->ShapeStageLimit;
    // Setting limits alone does not show the outline; the switch has to be on.
    ASSERT_FALSE(outline->isVisibleTo(FormStageControl));

    userinput::SendClick(MainteForm->KyrBtnLimitON);
    ASSERT_EQ(StageLimit->EnableMask, 1);
    EXPECT_TRUE(outline->isVisibleTo(FormStageControl));
    // Stage Y grows upwards and map Y downwards, so the top left corner pairs the smallest X with
    // the largest Y: 20 with 150, and 120 with 30 opposite.
    const QPoint topLeft = FormStageControl->StageToMap(20.0, 150.0);
    const QPoint bottomRight = FormStageControl->StageToMap(120.0, 30.0);
    EXPECT_EQ(outline->geometry(), QRect(topLeft, bottomRight));

    userinput::SendClick(MainteForm->KyrBtnLimitON);
    ASSERT_EQ(StageLimit->EnableMask, 0);
    EXPECT_FALSE(outline->isVisibleTo(FormStageControl));
}

TEST_F(StageLimitGroupTest, AnEditIsTakenOverOnlyWhenEveryCellIsANumber)
{
    // Not a number, and numbers the controller's thousandths in a Single cannot hold.
    for (const char* typed : { "1O0", "1e36", "-4e35" }) {
        SCOPED_TRACE(typed);
        testenv::dialogs().clear();
        // The first press opens the grid for editing and the second tries to take the values over.
        press(MainteForm->KyrBtnEditStageMovingLimit);
        grid().setCells(1, 4, typed);
        press(MainteForm->KyrBtnEditStageMovingLimit);
        ASSERT_EQ(testenv::dialogs().texts().size(), 1);
        EXPECT_TRUE(testenv::dialogs().texts().at(0).contains(typed));
        // A refused edit leaves the old limit and puts the grid back to it, so each round starts
        // from 205 again.
        EXPECT_DOUBLE_EQ(StageLimit->GetLimMaxX(), 205);
        EXPECT_EQ(grid().Cells(1, 4), StageLimit->Table->Cells(1, 4));
    }

    press(MainteForm->KyrBtnEditStageMovingLimit);
    grid().setCells(1, 4, "100");
    press(MainteForm->KyrBtnEditStageMovingLimit);
    EXPECT_DOUBLE_EQ(StageLimit->GetLimMaxX(), 100);
    EXPECT_DOUBLE_EQ(StageLimit->SettingsFile()->ReadFloat("Limit Data", "LimMaxX", 0), 100);
    // Nothing was on and the toggle is up: the controller is not reprogrammed.
    EXPECT_EQ(StageLimit->EnableMask, 0);
    // Had the new limit been sent, the axis would end at 100000, which is 100 mm.
    EXPECT_DOUBLE_EQ(sim().stageAxis(0).upper, 75000);
}

// The axes outside the limits go to their nearest limit in one move; the
// others stay. A stage that does not get there is reported.
TEST_F(StageLimitGroupTest, AStageOutsideTheLimitsIsBroughtToTheNearestLimit)
{
    testenv::dialogs().clear();
    StageLimit->SetLimMaxX(50.0);
    sim().setAxisPosition(0, 70000.0);
    sim().setAxisPosition(1, 50000.0);
    // True means that a sequence was started. False has two causes, both met below: one is already
    // running, or the stage is within its limits.
    ASSERT_TRUE(MainteForm->CheckStageInLimits());
    EXPECT_TRUE(MainteForm->LimitSafetyRunning());
    EXPECT_FALSE(MainteForm->CheckStageInLimits()) << "one sequence at a time";
    WaitWithMessages(60000);
    EXPECT_FALSE(MainteForm->LimitSafetyRunning());
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    com().GetStagePosition(x, y, z, t, r);
    EXPECT_NEAR(x, 50000.0, 2.0);
    EXPECT_NEAR(y, 50000.0, 2.0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_FALSE(MainteForm->CheckStageInLimits()) << "inside now";

    sim().setAxisPosition(0, 70000.0);
    ASSERT_TRUE(MainteForm->CheckStageInLimits());
    // The axis sticks only after the sequence has started, so the stage stays at 70000 and the
    // wait has to outlast the sequence's own time limit.
    sim().stickAxis(0);
    WaitWithMessages(TMainteForm::kLimitSafetyWaitMs + 2000);
    EXPECT_FALSE(MainteForm->LimitSafetyRunning());
    // No dialog was recorded up to the second sequence, so this equality also proves that the
    // failure is reported just once.
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { TMainteForm::kLimitSafetyFailedText });
    sim().stickAxis(0, false);
}

} // namespace
