// New, Edit and Load of the auto execution window with the recipe/group
// choice, the planning wizard and the recipe-operation dialog; the selected
// point and the page change.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTableView>

#include "autoproc/dialogs/BranchOperationForm.h"
#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/db/TableModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace recipecommandstest
{
// Adds the branch choice and the recipe-operation dialog, both reached through global pointers, to
// the auto execution window. A test first sets the answers with answerBranch, then calls press;
// the modal handler runs inside that call, and the test checks the state left behind.
class RecipeCommands : public autoprocfixture::AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        FormBranchOperation = new TFormBranchOperation();
        FormRecipeOperation = new TFormRecipeOperation();
    }
    void TearDown() override
    {
        testenv::dialogs().clear();
        // The dialogs go before the base class tears down the main window, and each pointer is
        // cleared so that nothing finds a deleted form.
        delete FormRecipeOperation;
        FormRecipeOperation = nullptr;
        delete FormBranchOperation;
        FormBranchOperation = nullptr;
        AutoProcWindow::TearDown();
    }
    // Imitates a click on a toggle button: Down changes first, then the handler runs and reads it.
    // With New up, a press makes Down true and starts a recipe; the next press makes it false and
    // drops that recipe.
    static void press(TKyrBtn* b)
    {
        b->setDown(!b->Down());
        b->Click();
    }
    // The modal windows answered in turn: the branch choice with its target
    // and OK or Cancel, then whatever the test does in the next one.
    static void answerBranch(uint8_t target, int result, std::function<int(QWidget*)> then = {})
    {
        // The captures are copies because the handler runs after answerBranch has returned.
        // References inside the test's own callback must still be alive when the button is
        // pressed. The target is set even when the answer is Cancel, and without a callback the
        // other modal windows are cancelled.
        testenv::dialogs().onModal = [target, result, then](QWidget* window) {
            if (window == FormBranchOperation) {
                FormBranchOperation->TargetOperation = target;
                return result;
            }
            return then ? then(window) : mrCancel;
        };
    }
    static int recipeCount() { return recipes().RecordCount(); }
    static void listRecipe()
    {
        // Takes the recipe the table stands on. The selection below relies on the new entry being
        // the last in the plan list.
        w().AddRecipeToLists(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger(),
            recipes().FieldByName(QStringLiteral("Name")).AsString());
        w().ListBoxPlanRecipe->item(w().ListBoxPlanRecipe->count() - 1)->setSelected(true);
    }
    static void addPoint(int procID)
    {
        points().Append();
        points().FieldByName(QStringLiteral("ProcID")).SetAsInteger(procID);
        // The point gets the key of the current recipe, so a recipe must be current; with another
        // number the linked point table would not show it.
        points().FieldByName(QStringLiteral("RecipeID"))
            .SetAsInteger(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger());
        points().FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("P%1").arg(procID));
        points().Post();
    }
    // True only when all four controls are disabled. A false result says that at least one of them
    // is enabled, not that all are.
    static bool planningLocked()
    {
        return !w().KyrBtnStart->isEnabled() && !w().KyrBtnLoadRecipe->isEnabled()
            && !w().ListBoxPlanRecipe->isEnabled() && !w().DBGridPlanSeq->isEnabled();
    }
};
} // namespace recipecommandstest

using recipecommandstest::RecipeCommands;

TEST_F(RecipeCommands, EditWithoutARecipeOrWithoutPointsOpensNothing)
{
    press(w().KyrBtnEditRecipe);
    EXPECT_FALSE(w().KyrBtnEditRecipe->Down());
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_FALSE(plan().isVisible());

    // A Step Repeat recipe without points: the wizard's type follows the
    // recipe, but the wizard stays closed.
    newRecipe(QStringLiteral("Empty"));
    recipes().Edit();
    // Type 1 is a value a new recipe does not start with, so the wizard's checked radio button
    // below must come from this record.
    recipes().FieldByName(QStringLiteral("RecipeType")).SetAsInteger(1);
    recipes().Post();
    listRecipe();
    press(w().KyrBtnEditRecipe);
    EXPECT_TRUE(plan().RadioButtonRowBar->isChecked());
    EXPECT_FALSE(w().KyrBtnEditRecipe->Down());
    EXPECT_FALSE(plan().isVisible());
    // A refused edit leaves the main table as the recipe data set; the working copy is put in its
    // place only when the wizard opens.
    EXPECT_EQ(w().RecipeDataSet(), &recipes());

    // With a point the wizard edits the working copy, and the rest waits.
    addPoint(1);
    press(w().KyrBtnEditRecipe);
    EXPECT_TRUE(plan().isVisible());
    EXPECT_EQ(w().RecipeDataSet(), w().TableTempRecipeData.get());
    EXPECT_TRUE(planningLocked());
    EXPECT_FALSE(w().KyrBtnNewRecipe->isEnabled());
    // Edit stays enabled while its own wizard is open, since it is the button that is held down;
    // New is blocked until the edit ends.
    EXPECT_TRUE(w().KyrBtnEditRecipe->isEnabled());
    plan().KyrBtnCancelClick(nullptr);
    EXPECT_FALSE(planningLocked());
}

TEST_F(RecipeCommands, ASecondNewDropsTheAppendedRecipeOnlyWhenTheTargetIsARecipe)
{
    newRecipe(QStringLiteral("Kept"));
    // Cancel in the choice: nothing appended.
    answerBranch(TFormBranchOperation::kRecipe, mrCancel);
    press(w().KyrBtnNewRecipe);
    EXPECT_FALSE(w().KyrBtnNewRecipe->Down());
    EXPECT_EQ(recipeCount(), 1);

    answerBranch(TFormBranchOperation::kRecipe, mrOk);
    press(w().KyrBtnNewRecipe);
    ASSERT_TRUE(w().KyrBtnNewRecipe->Down());
    // The record is appended to the main table at once, not when the wizard finishes. That is why
    // giving up has to delete it again, and why the button's second press checks the count.
    EXPECT_EQ(recipeCount(), 2);
    EXPECT_TRUE(plan().isVisible());
    EXPECT_TRUE(planningLocked());
    EXPECT_FALSE(w().KyrBtnEditRecipe->isEnabled());
    press(w().KyrBtnNewRecipe);
    EXPECT_EQ(recipeCount(), 1);
    // The count alone would not show which record went, so the name of the remaining one is
    // checked too.
    recipes().First();
    EXPECT_EQ(recipes().FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Kept"));
    EXPECT_FALSE(plan().isVisible());
    EXPECT_FALSE(planningLocked());

    // The group choice, cancelled later, is still the target: a second
    // click then leaves the recipes alone.
    answerBranch(TFormBranchOperation::kRecipeGroup, mrCancel);
    press(w().KyrBtnNewRecipe);
    EXPECT_EQ(FormBranchOperation->TargetOperation, TFormBranchOperation::kRecipeGroup);
    // This sets up the state of a second click by hand, with the button up and the handler called.
    // Using press would turn the button down and ask for the target again. As the target is still
    // the group, the handler must not delete the current recipe, and the count stays at 1.
    w().KyrBtnNewRecipe->setDown(false);
    w().KyrBtnNewRecipeClick(nullptr);
    EXPECT_EQ(recipeCount(), 1);
}

TEST_F(RecipeCommands, NewOpensTheWizardWithItsProcessingDataGridOnTheProcessViewsData)
{
    addProcRecord(4, 1.0, 2.0, 3.0);
    addProcRecord(9, 4.0, 5.0, 6.0);
    answerBranch(TFormBranchOperation::kRecipe, mrOk);
    press(w().KyrBtnNewRecipe);
    ASSERT_TRUE(plan().isVisible());
    auto* grid = plan().findChild<QTableView*>(QStringLiteral("DBGridProcTemplate"));
    ASSERT_NE(grid, nullptr);
    auto* model = qobject_cast<TableModel*>(grid->model());
    ASSERT_NE(model, nullptr);
    // Checked on its own because two null tables would also satisfy the comparison below. That
    // comparison is of addresses: the wizard's grid shares the process view's table and holds no
    // copy of it.
    EXPECT_NE(model->GetTable(), nullptr);
    EXPECT_EQ(model->GetTable(), w().processingDataTable());
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(1, 0)).toInt(), 9);
    // The second press closes the wizard and drops the recipe that New had appended.
    press(w().KyrBtnNewRecipe);
}

TEST_F(RecipeCommands, LoadShowsTheChosenPageAndMakesTheFirstLoadedRecipeCurrent)
{
    newRecipe(QStringLiteral("A"));
    const int32_t a = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
    newRecipe(QStringLiteral("B"));
    const int32_t b = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
    struct Case {
        uint8_t target;
        TTabSheet* page;
    } cases[] = { { TFormBranchOperation::kRecipe, FormRecipeOperation->TabSheetLoadRecipe },
        { TFormBranchOperation::kRecipeGroup, FormRecipeOperation->TabSheetLoadRecipeGroup } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target));
        // Both starting values are the failing ones: if the dialog never opened, the null page and
        // the still bound grid would fail the checks after the press.
        TTabSheet* shown = nullptr;
        bool gridBound = true;
        answerBranch(c.target, mrOk, [&](QWidget* window) {
            EXPECT_EQ(window, FormRecipeOperation);
            // The page is read while the dialog is up, which proves that it was chosen before the
            // dialog was shown.
            shown = FormRecipeOperation->PageControlLoadRecipe->ActivePage();
            EXPECT_EQ(FormRecipeOperation->PageControlRecipeOperation->ActivePage(),
                FormRecipeOperation->TabSheetLoadRecipeBase);
            gridBound = w().DBGridPlanSeq->model() != nullptr;
            // The dialog's OK fills the lists.
            for (QListWidget* l : { w().ListBoxPlanRecipe, w().ListBoxExecRecipe, w().ListBoxRevRecipe })
                l->clear();
            // B goes into the lists before A although A has the lower key. Together with First()
            // below, which makes A current, this shows that the recipe chosen after loading is the
            // first of the list and not the first of the table.
            w().AddRecipeToLists(b, QStringLiteral("B"));
            w().AddRecipeToLists(a, QStringLiteral("A"));
            return mrOk;
        });
        recipes().First();
        press(w().KyrBtnLoadRecipe);
        EXPECT_EQ(shown, c.page);
        EXPECT_FALSE(gridBound) << "the plan grid is unbound while the dialog shows";
        EXPECT_EQ(w().DBGridPlanSeq->model(), w().DataSourceAutoProcData);
        EXPECT_FALSE(w().KyrBtnLoadRecipe->Down());
        EXPECT_EQ(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger(), b);
        EXPECT_TRUE(w().ListBoxPlanRecipe->item(0)->isSelected());
    }
    // Nothing loaded: the point table closes.
    answerBranch(TFormBranchOperation::kRecipe, mrOk, [](QWidget*) {
        w().ListBoxPlanRecipe->clear();
        return mrCancel;
    });
    // The callback leaves the plan list empty, so there is no recipe whose points could be shown.
    press(w().KyrBtnLoadRecipe);
    EXPECT_FALSE(points().Active());
}

TEST_F(RecipeCommands, WithAGroupCurrentEditAsksTheTargetAndTheGroupEditOpensTheGroupPage)
{
    w().SetCurrentRecipeGroup(QStringLiteral("A rather long recipe group name"));
    EXPECT_TRUE(w().RecipeGroupMode);
    EXPECT_EQ(w().KyrLabelRecipeGroupName->text(), QStringLiteral("A rather long recipe group name"));
    // The tooltip is filled in by the mouse-move handler, so it has to be called before the text
    // is read.
    w().KyrLabelRecipeGroupNameMouseMove(nullptr);
    EXPECT_EQ(w().KyrLabelRecipeGroupName->toolTip(), QStringLiteral("A rather long recipe group name"));

    answerBranch(TFormBranchOperation::kRecipe, mrCancel);
    press(w().KyrBtnEditRecipe);
    // One request means that only the branch choice appeared. Without a current group, the same
    // press on an empty list asks nothing.
    EXPECT_EQ(testenv::dialogs().requests.size(), 1u) << "asked even with an empty list";
    EXPECT_FALSE(w().KyrBtnEditRecipe->Down());

    bool editing = false;
    answerBranch(TFormBranchOperation::kRecipeGroup, mrOk, [&editing](QWidget*) {
        // The button and the page are recorded while the dialog is open, because these are the
        // states in which the user would meet it. The flag starts as false, so a dialog that never
        // opens also fails the test.
        editing = FormRecipeOperation->KyrBtnEditRecipeGroup->Down()
            && FormRecipeOperation->PageControlRecipeOperation->ActivePage()
                == FormRecipeOperation->TabSheetNewEditRecipeGroup;
        return mrCancel;
    });
    press(w().KyrBtnEditRecipe);
    EXPECT_TRUE(editing);
    EXPECT_FALSE(w().KyrBtnEditRecipe->Down());

    w().ClearCurrentRecipeGroup();
    EXPECT_FALSE(w().RecipeGroupMode);
    EXPECT_EQ(w().KyrLabelRecipeGroupName->text(), QStringLiteral("None Select"));
}

TEST_F(RecipeCommands, AVanishedSelectedPointGivesTheMessageAndAPopupWithoutItems)
{
    newRecipe(QStringLiteral("R"));
    addPoint(1);
    addPoint(2);
    points().First();
    // The window remembers this point apart from the table's position. Deleting the record then
    // leaves a remembered point that LocateSelectedPoint can no longer find.
    w().SelectCurrentPoint();
    EXPECT_TRUE(w().LocateSelectedPoint());
    EXPECT_EQ(points().FieldByName(QStringLiteral("ProcID")).AsInteger(), 1);
    points().Delete();
    // Earlier dialog records are cleared so that the list compared below can hold only the popup's
    // message.
    testenv::dialogs().clear();
    w().PopupMenuProcDataPopup(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Cannot find target data. Please select target data." });
    for (QAction* a : w().PopupMenuProcData->actions())
        EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
    // An item of the popup does nothing on it.
    w().SeqStatClick(nullptr);
    // Point 2 is the only one left. Its Status must still read 0, which shows that the click did
    // not fall on it in place of the deleted point.
    points().First();
    EXPECT_EQ(points().FieldByName(QStringLiteral("Status")).AsInteger(), 0);
}

TEST_F(RecipeCommands, TheMultiSlotBoxShowsOnlyOnTheCassetteMachineAndThePageMakesRoomForIt)
{
    // The settings are shared by the whole program, so they are copied here and put back at the
    // end for the tests that follow.
    const debugsettings::Values was = debugsettings::Live();
    const int listTop = w().ListBoxExecRecipe->y();
    const int gridBottom = w().DBGridExeSeq->geometry().bottom();
    // The order covers showing, hiding and showing again. The repeated 5 checks that a second page
    // change does not move the controls once more: the list must stay 68 below its start, not 136,
    // where 68 is the panel's growth from 67 to 135.
    for (const uint8_t type : { 5, 0, 5, 5, 1 }) {
        SCOPED_TRACE(int(type));
        debugsettings::Values v = was;
        v.machineType = type;
        debugsettings::SetLive(v);
        w().PageControlFaceChange(nullptr);
        const bool shown = type == 5;
        // isVisibleTo tells whether the box would show if its page did, so the check holds whether
        // or not that page is on screen.
        EXPECT_EQ(w().KyrGroupBoxMultiSlotsMode->isVisibleTo(w().TabSheetExe), shown);
        EXPECT_EQ(w().PanelPlanCtrl->height(), shown ? 135 : 67);
        EXPECT_EQ(w().ListBoxExecRecipe->y(), listTop + (shown ? 68 : 0));
        EXPECT_EQ(w().DBGridExeSeq->geometry().bottom(), gridBottom);
    }
    debugsettings::SetLive(was);
}
