// The recipe dialog: recipes picked one by one, recipe groups made, edited,
// copied and loaded, and the group filter of the recipe grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>

#include "autoproc/dialogs/RecipeGridColours.h"
#include "autoproc/dialogs/RecipeGroupMembers.h"
#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace recipeoperationtest
{
// Fixture for the dialog tests: each test gets a fresh dialog, driven by direct calls to its
// handlers instead of being run modally. The recipe and group tables belong to the auto window of
// the base fixture, so the window has to exist before the dialog and outlive it.
class RecipeDialog : public autoprocfixture::AutoProcWindow
{
protected:
    // A failed table check returns before the dialog is made. GoogleTest then skips the test body
    // but still runs TearDown, where dlg_ is null and deleting it does nothing.
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        ASSERT_TRUE(w().CheckAutoProcTables());
        dlg_ = new TFormRecipeOperation();
        FormRecipeOperation = dlg_;
    }
    // Undoes SetUp in reverse: the dialog goes while the window it works on still exists, and the
    // global pointer is cleared so that no window code reaches a deleted dialog.
    void TearDown() override
    {
        delete dlg_;
        FormRecipeOperation = nullptr;
        AutoProcWindow::TearDown();
    }
    // Recipes with the given IDs, named "R<id>".
    static void recipesWithIDs(std::initializer_list<int> ids)
    {
        for (int id : ids) {
            QVariantList v = autoproclayout::NewRecipeValues(id);
            // Value 1 of the row is the name that the lists and the grid show.
            v[1] = QStringLiteral("R%1").arg(id);
            recipes().AppendRecord(v);
        }
    }
    static Table& groups() { return *FormAutoProc->TableAutoProcRecipeGroup; }
    static void addGroup(int id, const QString& name, const QString& members)
    {
        // The member count comes from the text alone: "7,5,3" has two commas and gives 3, an empty
        // list gives 0. It does not look at whether the members exist.
        groups().AppendRecord({ id, name, static_cast<int>(members.count(',') + (members.isEmpty() ? 0 : 1)), members });
    }
    // Reads the plan list of the auto window, not a list of the dialog, so it shows what a load
    // really handed over.
    static QStringList planList()
    {
        QStringList out;
        for (int i = 0; i < w().ListBoxPlanRecipe->count(); ++i)
            out << w().ListBoxPlanRecipe->item(i)->text();
        return out;
    }
    // Sets the state of every item, so an earlier selection is dropped and an unknown name leaves
    // nothing selected.
    static void select(QListWidget* list, const QString& name)
    {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(list->item(i)->text() == name);
    }
    static QStringList items(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Chooses the group of the row on the "Recipe Group" page and presses OK.
    void loadGroup(int row)
    {
        d().SelectPage(d().TabSheetLoadRecipeGroup);
        // The dialog is not shown by these tests, so its show handler is run by hand before a row
        // is clicked.
        d().FormShow(&d());
        d().DBGridRecipeGroupClick(row);
        d().KyrBtnOKClick(d().KyrBtnOK);
    }
    TFormRecipeOperation& d() { return *dlg_; }
    TFormRecipeOperation* dlg_ = nullptr;
};
} // namespace recipeoperationtest

using recipeoperationtest::RecipeDialog;

// Walks through a whole group creation: New, three picks, a name, Save. The table starts empty,
// which is why the first ID is 0.
TEST_F(RecipeDialog, ANewGroupIsNumberedFromZeroNamedByTheClockAndKeepsItsMembersInOrder)
{
    recipesWithIDs({ 3, 7, 12 });
    d().SelectPage(d().TabSheetLoadRecipeGroup);
    d().KyrBtnNewRecipeGroup->setDown(true);
    d().KyrBtnNewRecipeGroupClick(d().KyrBtnNewRecipeGroup);
    d().FillRecipeLists();
    EXPECT_EQ(d().PageControlRecipeOperation->ActivePage(), d().TabSheetNewEditRecipeGroup);
    EXPECT_FALSE(d().KyrBtnSaveAsRecipeGroup->isEnabled());
    EXPECT_EQ(groups().FieldByName(QStringLiteral("RecipeGroupID")).AsInteger(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d-\\d\\d-\\d\\d$"))
                    .match(d().DBEditGroupName->text())
                    .hasMatch())
        << d().DBEditGroupName->text().toStdString();
    // The order is that of text, not of numbers: "R12" comes before "R3" because '1' sorts before
    // '3'.
    EXPECT_EQ(items(d().ListBoxWaitingRecipe), (QStringList { "R12", "R3", "R7" })) << "sorted by name";

    // The picks follow neither the sorted list nor the IDs, so a stored "7,3,12" can only come
    // from the order of picking.
    for (const char* name : { "R7", "R3", "R12" }) {
        select(d().ListBoxWaitingRecipe, QLatin1String(name));
        d().KyrBtnAddRecipeClick(nullptr);
    }
    // All three recipes have moved across, so nothing is left to select and this add must answer
    // with the message.
    d().KyrBtnAddRecipeClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Selecting Recipe is Nothing." });
    d().DBEditGroupName->setText(QStringLiteral("G1"));
    d().KyrBtnSaveRecipeGroupClick(nullptr);
    EXPECT_EQ(groups().FieldByName(QStringLiteral("MemberCount")).AsInteger(), 3);
    EXPECT_EQ(groups().FieldByName(QStringLiteral("MemberList")).AsString(), "7,3,12");
    EXPECT_EQ(groups().FieldByName(QStringLiteral("GroupName")).AsString(), "G1");
    EXPECT_EQ(planList(), (QStringList { "R7", "R3", "R12" })) << "the saved group is loaded at once";
    EXPECT_EQ(w().KyrLabelRecipeGroupName->Caption(), "G1");
    EXPECT_FALSE(d().KyrBtnNewRecipeGroup->Down());
}

// Member 5 of "7,5,3" has no recipe. Loading is all or nothing, while the editor keeps the members
// it can find.
TEST_F(RecipeDialog, AGroupNamingAMissingRecipeLoadsNothingAndTheEditorLeavesItOut)
{
    recipesWithIDs({ 3, 7 });
    addGroup(0, QStringLiteral("G"), QStringLiteral("7,5,3"));
    // Puts a recipe into the plan beforehand, so the empty plan list below proves that the failed
    // load also cleared the earlier plan.
    w().AddRecipeToLists(3, QStringLiteral("R3"));
    loadGroup(0);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Cannot Find Grouping Recipe. Please Reconfirm Recipe List." });
    EXPECT_TRUE(planList().isEmpty());
    EXPECT_TRUE(d().LoadList.empty());
    EXPECT_EQ(w().KyrLabelRecipeGroupName->Caption(), "None Select");

    d().KyrBtnEditRecipeGroup->setDown(true);
    d().KyrBtnEditRecipeGroupClick(nullptr);
    d().FillRecipeLists();
    // The remaining members keep their stored order, 7 before 3. Both existing recipes are
    // members, so the waiting list is empty.
    EXPECT_EQ(items(d().ListBoxSelectedRecipe), (QStringList { "R7", "R3" }));
    EXPECT_TRUE(items(d().ListBoxWaitingRecipe).isEmpty());
}

// The load list goes {R1}, then {R2} as the plain click replaces it, then {R2, R3} after the
// Ctrl-click.
TEST_F(RecipeDialog, APlainClickReplacesTheChosenRecipeAndACtrlClickAddsOrTakesOut)
{
    recipesWithIDs({ 1, 2, 3 });
    d().SelectPage(d().TabSheetLoadRecipe);
    d().FormShow(&d());
    d().DBGridRecipeClick(0, false);
    d().DBGridRecipeClick(1, false);
    d().DBGridRecipeClick(2, true);
    ASSERT_EQ(d().LoadList.size(), 2u);
    EXPECT_EQ(d().LoadList[0].Name, "R2");
    EXPECT_EQ(d().LoadList[1].Name, "R3");
    EXPECT_EQ(d().RecipeColours()->ColoursOf(1).back, QColor(Qt::green)) << "a chosen row: black on lime";
    EXPECT_FALSE(d().RecipeColours()->ColoursOf(0).back.isValid());
    // The first Ctrl-click adds R1, the second removes it, so the size is 2 again and the order of
    // R2 and R3 is unchanged.
    d().DBGridRecipeClick(0, true);
    d().DBGridRecipeClick(0, true);
    EXPECT_EQ(d().LoadList.size(), 2u) << "a second Ctrl-click takes the recipe out again";
    d().KyrBtnOKClick(d().KyrBtnOK);
    EXPECT_EQ(planList(), (QStringList { "R2", "R3" }));
    EXPECT_EQ(d().ModalResult(), mrOk);
}

// Only a group whose members read as IDs narrows the grid. An empty list and one that is not made
// of numbers both leave all four recipes showing.
TEST_F(RecipeDialog, TheGroupFilterShowsOnlyMembersBoundAsValues)
{
    recipesWithIDs({ 1, 2, 3, 4 });
    addGroup(0, QStringLiteral("Two"), QStringLiteral("4,2"));
    addGroup(1, QStringLiteral("Empty"), QString());
    addGroup(2, QStringLiteral("Sly"), QStringLiteral("3 OR 1=1,1"));
    d().SelectPage(d().TabSheetLoadRecipe);
    d().FormShow(&d());
    struct Case {
        int row;
        int shown;
    };
    // "4,2" leaves two of the four recipes. "Sly" does contain a plain 1 after its unreadable
    // first member, yet it shows 4 rows, so no part of such a list is used.
    for (const Case c : { Case { 0, 2 }, Case { 1, 4 }, Case { 2, 4 } }) {
        d().DBGridRecipeFilterClick(c.row);
        EXPECT_EQ(recipes().RecordCount(), c.shown) << "group row " << c.row;
        // Grid rows count from 0 and record numbers from 1; -1 stands for no chosen group.
        EXPECT_EQ(d().ChosenGroupRecNo, c.row + 1);
        EXPECT_FALSE(d().KyrBtnOK->isEnabled());
    }
    d().DBGridRecipeFilterClick(0);
    d().KyrBtnAllRecipeClick(nullptr);
    EXPECT_EQ(recipes().RecordCount(), 4);
    EXPECT_EQ(d().ChosenGroupRecNo, -1);
}

// A refused save has to leave three things alone: the stored member list, the page on show and the
// operator's selection on it.
TEST_F(RecipeDialog, AGroupTooLongToStoreIsRefusedAndTheEditorStays)
{
    std::vector<int> many;
    for (int id = 10000; id < 10060; ++id)
        many.push_back(id);
    for (int id : many) {
        QVariantList v = autoproclayout::NewRecipeValues(id);
        v[1] = QStringLiteral("R%1").arg(id);
        recipes().AppendRecord(v);
    }
    addGroup(0, QStringLiteral("Big"), QStringLiteral("10000"));
    d().SelectPage(d().TabSheetLoadRecipeGroup);
    d().KyrBtnEditRecipeGroup->setDown(true);
    d().KyrBtnEditRecipeGroupClick(nullptr);
    d().FillRecipeLists();
    d().ListBoxWaitingRecipe->selectAll();
    d().KyrBtnAddRecipeClick(nullptr);
    // 10000 is already a member, so selectAll adds the other 59 and makes 60.
    ASSERT_EQ(d().ListBoxSelectedRecipe->count(), 60);
    d().KyrBtnSaveRecipeGroupClick(nullptr);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].startsWith("The recipe group has too many recipes to be stored"));
    EXPECT_EQ(groups().FieldByName(QStringLiteral("MemberList")).AsString(), "10000");
    EXPECT_EQ(d().PageControlRecipeOperation->ActivePage(), d().TabSheetNewEditRecipeGroup);
    // 60 IDs of five digits and 59 commas: 300 + 59 = 359 characters.
    EXPECT_EQ(recipegroup::WriteMemberList(many).size(), 359);
}

// The recipe added in the editor must reach only the copy: G1 stays "7" and the new group gets
// "7,3" with the next ID, 2.
TEST_F(RecipeDialog, SaveAsProposesTheNameWithTwoAndLeavesTheEditedGroupAsStored)
{
    recipesWithIDs({ 3, 7 });
    addGroup(0, QStringLiteral("G1"), QStringLiteral("7"));
    addGroup(1, QStringLiteral("G1_2"), QStringLiteral("3"));
    d().SelectPage(d().TabSheetLoadRecipeGroup);
    // Edit works on the current group, so the cursor is put on G1 after the two appends.
    groups().First();
    d().KyrBtnEditRecipeGroup->setDown(true);
    d().KyrBtnEditRecipeGroupClick(nullptr);
    d().FillRecipeLists();
    EXPECT_EQ(d().DBEditGroupName->text(), "G1");
    select(d().ListBoxWaitingRecipe, QStringLiteral("R3"));
    d().KyrBtnAddRecipeClick(nullptr);
    // The answers are used in the order queued: "G1_2" is taken and brings up the message, then
    // "G1 copy" is accepted.
    testenv::dialogs().answerInput(QStringLiteral("G1_2"));
    testenv::dialogs().answerInput(QStringLiteral("G1 copy"));
    d().KyrBtnSaveAsRecipeGroupClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { "The same recipe group name is existing. Please enter the recipe group name again." });
    const auto rows = groups().ReadRecords({ "RecipeGroupID", "GroupName", "MemberList" });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2].toString(), "7") << "G1 as it was stored";
    EXPECT_EQ(rows[2][0].toInt(), 2);
    EXPECT_EQ(rows[2][1].toString(), "G1 copy");
    EXPECT_EQ(rows[2][2].toString(), "7,3");
    EXPECT_EQ(planList(), (QStringList { "R7", "R3" }));
}

// New adds its record at once, which is why the count is 2 before anything is saved and why Cancel
// has to take it away again.
TEST_F(RecipeDialog, CancelWhileCreatingRemovesTheGroupAndDeleteAsksFirst)
{
    addGroup(0, QStringLiteral("Keep"), QString());
    d().SelectPage(d().TabSheetLoadRecipeGroup);
    d().KyrBtnNewRecipeGroup->setDown(true);
    d().KyrBtnNewRecipeGroupClick(nullptr);
    ASSERT_EQ(groups().RecordCount(), 2);
    d().KyrBtnCancelRecipeGroupClick(nullptr);
    EXPECT_EQ(groups().RecordCount(), 1);
    EXPECT_EQ(d().ModalResult(), mrCancel);
    EXPECT_FALSE(d().KyrBtnNewRecipeGroup->Down());

    // The answer is queued before the click because the question is asked inside the handler.
    testenv::dialogs().answer(mrCancel);
    d().KyrBtnDeleteRecipeGroupClick(nullptr);
    EXPECT_EQ(groups().RecordCount(), 1);
    EXPECT_EQ(testenv::dialogs().texts().value(0), "Delete Recipe Group: Keep ?");
    testenv::dialogs().answer(mrOk);
    d().MenuClearAllRecipeGroupClick(nullptr);
    EXPECT_EQ(groups().RecordCount(), 0);
}

// The recipe is deleted through the auto window, not the dialog. An entry left in the load list
// would name a recipe that is gone, so the list must empty and OK must go off.
TEST_F(RecipeDialog, DeletingARecipeEmptiesTheLoadList)
{
    recipesWithIDs({ 1 });
    d().SelectPage(d().TabSheetLoadRecipe);
    d().DBGridRecipeClick(0, false);
    ASSERT_EQ(d().LoadList.size(), 1u);
    testenv::dialogs().answer(mrOk);
    w().DeleteSpecifiedRecipeClick(nullptr);
    EXPECT_TRUE(d().LoadList.empty());
    EXPECT_FALSE(d().KyrBtnOK->isEnabled());
}

// Needs no window or table, hence a plain TEST. Blanks around a number are allowed, blanks inside
// it are not.
TEST(RecipeGroupMembers, ReadsDecimalIDsAndRefusesAnythingElse)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<int32_t> ids;
    };
    // On a refusal the IDs read before the bad item stay in the vector: "7,,3" returns false with
    // {7}. A caller has to go by the result, not by the vector. 99999999999 fails because it
    // exceeds the 32-bit range.
    const Case cases[] = {
        { "7,3,12", true, { 7, 3, 12 } },
        { " 7 , 3 ", true, { 7, 3 } },
        { "", true, {} },
        { "7,,3", false, { 7 } },
        { "7,0x10", false, { 7 } },
        { "1 2", false, {} },
        { "99999999999", false, {} },
        { "-4", true, { -4 } },
    };
    for (const Case& c : cases) {
        std::vector<int32_t> ids;
        EXPECT_EQ(recipegroup::ReadMemberList(QLatin1String(c.text), ids), c.ok) << c.text;
        EXPECT_EQ(ids, c.ids) << c.text;
    }
    EXPECT_EQ(recipegroup::WriteMemberList({ 7, 3, 12 }), "7,3,12");
}

// The auto window's recipe menu over the dialog's grid: opening it chooses
// the recipe of the current row (the first without one) as a plain click
// does, and the menu is hung on the grid once.
TEST_F(RecipeDialog, TheAutoWindowsRecipeMenuChoosesTheCurrentRowAsAPlainClickDoes)
{
    recipesWithIDs({ 1, 2, 3 });
    d().SelectPage(d().TabSheetLoadRecipe);
    d().FormShow(&d());
    const struct {
        int current;
        const char* chosen;
    } cases[] = { { 2, "R3" }, { 1, "R2" }, { -1, "R1" } };
    // Each case starts with the recipe of the case before still chosen, so a size of 1 shows that
    // the choice was replaced and not added to.
    for (const auto& c : cases) {
        // An invalid index leaves the grid without a current row, the case in which the first
        // recipe is taken.
        d().DBGridRecipe->setCurrentIndex(
            c.current < 0 ? QModelIndex() : d().DBGridRecipe->model()->index(c.current, 0));
        w().PopupMenuRecipePopup(nullptr);
        ASSERT_EQ(d().LoadList.size(), 1u) << c.chosen;
        EXPECT_EQ(d().LoadList[0].Name, c.chosen);
    }

    QMenu menu;
    int opened = 0;
    d().AttachRecipeMenu(&menu, [&opened] { ++opened; });
    // The second call is deliberate: one request must still run the callback once, giving 1 and
    // not 2.
    d().AttachRecipeMenu(&menu, [&opened] { ++opened; });
    emit d().DBGridRecipe->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(opened, 1);
    menu.hide();
}
