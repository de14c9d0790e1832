/*
 * Drives the advanced property window through its grid, buttons and click handlers, and checks
 * both what the grid shows and what ends up in the areas' parameters. Each test starts from the
 * same five areas, with area 0 as the current one whose group the buttons work on. Grid row 0 is
 * the header, so row r stands for area r - 1. Group changes reach the areas at once, whereas the
 * vector settings wait for OK and may pass through the process-data dialog first.
 */
#include <gtest/gtest.h>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/tests/ProcDataDlgFixture.h"

namespace advancedprocpropertytest
{
// The current area is the etch area 0, the "Solo" of group 5; area 1 is a
// "Sub" of group 5, area 2 "Main" of group 9, area 3 a "Standard" etch
// area, area 4 a deposition area.
class AdvancedPropertyTest : public procdatadlgfixture::ProcDataDlgTest
{
protected:
    // The base fixture is set up first, and areas are added in index order because the tests
    // address them by number.
    void SetUp() override
    {
        ProcDataDlgTest::SetUp();
        addArea(pkEtch, role(procmarge::Solo, 5));
        addArea(pkEtch, role(procmarge::Sub, 5));
        addArea(pkEtch, role(procmarge::Main, 9));
        addArea(pkEtch);
        addArea(pkDepo);
        dlg().AreaIndex = 0;
    }
    // The lambda captures marge and group by value, since it runs after this function has
    // returned.
    static std::function<void(TProcParam&)> role(uint8_t marge, int32_t group)
    {
        return [=](TProcParam& p) {
            p.PvecMarge = marge;
            p.PvecMargeId = group;
        };
    }
    static TStringGrid& grid() { return *adv().StringGrid_ProcessList; }
    // Selects grid row r as a click would; true when the grid took it.
    static bool select(int r)
    {
        // The grid can refuse a row, so the row is read back instead of assuming the move worked.
        grid().setRow(r);
        return grid().Row() == r;
    }
    static QString type(int row) { return grid().Cells(4, row); }
};
} // namespace advancedprocpropertytest

using advancedprocpropertytest::AdvancedPropertyTest;

// The row count is the header plus the areas, but not below 8: 3 areas need 4 rows and get 8, 7
// need exactly 8, and 10 need 11.
TEST_F(AdvancedPropertyTest, TheListHasEightRowsAtLeastAndOneARowBeyondThat)
{
    struct Case {
        int areas, rows;
    };
    for (const Case& c : { Case { 3, 8 }, Case { 7, 8 }, Case { 10, 11 } }) {
        // Areas are removed from the end, so area 0 keeps the group 5 that the last check reads.
        // The first case shrinks the fixture's five areas to 3; the later ones grow the list
        // again.
        while (areas().Count() > c.areas)
            areas().Delete(areas().Count() - 1);
        while (areas().Count() < c.areas)
            addArea(pkEtch);
        adv().FillProcessList();
        EXPECT_EQ(grid().RowCount(), c.rows);
        EXPECT_EQ(grid().Cells(0, c.areas), QString::number(c.areas));
        // Only the first case has filler rows, 4 to 7; with 7 or 10 areas the last row belongs to
        // an area and the loop does not run.
        for (int r = c.areas + 1; r < c.rows; ++r) {
            EXPECT_TRUE(grid().Cells(1, r).isEmpty());
            EXPECT_EQ(adv().ProcessCellColour(1, r), QColor(128, 128, 128));
        }
    }
    EXPECT_EQ(grid().Cells(1, 0), QStringLiteral("Process"));
    EXPECT_EQ(grid().Cells(1, 1), QStringLiteral("ETCH"));
    EXPECT_EQ(grid().Cells(2, 1), QStringLiteral("5"));
}

TEST_F(AdvancedPropertyTest, RowsShowTheirRoleColourAndWhetherTheyCanJoin)
{
    adv().Show();
    struct Case {
        int row;
        const char* type;
        std::optional<QColor> colour;
        bool selectable;
    };
    // An empty colour means that the cell gets no colour of its own. Rows 4 and 5 show the same
    // type, but only row 4 is of the current area's kind, so only it can be selected.
    const Case cases[] = {
        { 1, "Solo", QColor(255, 255, 0), false },
        { 2, "Sub", std::nullopt, true },
        { 3, "Other Group", QColor(128, 128, 128), false },
        { 4, "Standard", std::nullopt, true },
        { 5, "Standard", QColor(128, 128, 128), false }, // another kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(type(c.row), QString::fromLatin1(c.type));
        EXPECT_EQ(adv().ProcessCellColour(4, c.row), c.colour);
        // Starts as true, so a false result can only come from the handler.
        bool can = true;
        adv().StringGrid_ProcessListSelectCell(&grid(), 0, c.row, can);
        EXPECT_EQ(can, c.selectable);
    }
    // A "Standard" row can only be added and a "Sub" row only removed, so the two buttons are
    // never enabled together here.
    ASSERT_TRUE(select(4));
    EXPECT_TRUE(adv().KyrBtn_AddGroup->isEnabled());
    EXPECT_FALSE(adv().KyrBtn_RemoveGroup->isEnabled());
    ASSERT_TRUE(select(2));
    EXPECT_FALSE(adv().KyrBtn_AddGroup->isEnabled());
    EXPECT_TRUE(adv().KyrBtn_RemoveGroup->isEnabled());
    EXPECT_FALSE(select(3)); // the other group's row stays out of reach
    EXPECT_EQ(grid().Row(), 2);
}

TEST_F(AdvancedPropertyTest, AddAndRemoveChangeTheAreasAtOnceAndCancelKeepsThem)
{
    adv().Show();
    ASSERT_TRUE(select(4));
    adv().KyrBtn_AddGroupClick(adv().KyrBtn_AddGroup);
    EXPECT_EQ(area(3).Param.PvecMarge, procmarge::Sub);
    EXPECT_EQ(area(3).Param.PvecMargeId, 5);
    EXPECT_EQ(type(4), QStringLiteral("Sub"));
    // Cancel does not roll back the group change made by the add button.
    adv().Btn_CancelClick(adv().Btn_Cancel);
    EXPECT_EQ(area(3).Param.PvecMarge, procmarge::Sub);

    adv().Show();
    ASSERT_TRUE(select(2));
    adv().KyrBtn_RemoveGroupClick(adv().KyrBtn_RemoveGroup);
    EXPECT_EQ(area(1).Param.PvecMarge, procmarge::None);
    EXPECT_EQ(area(1).Param.PvecMargeId, 0);
    EXPECT_EQ(type(2), QStringLiteral("Standard"));
    // Removing area 1 from group 5 leaves the other group alone.
    EXPECT_EQ(area(2).Param.PvecMargeId, 9);
}

TEST_F(AdvancedPropertyTest, AllTakesOverEveryAreaOfTheKindAndResetReleasesTheGroup)
{
    adv().Show();
    // Area 2 is taken over too, although its row in group 9 could not be selected by hand.
    adv().KyrBtn_SelectAllClick(adv().KyrBtn_SelectAll);
    EXPECT_EQ(area(0).Param.PvecMarge, procmarge::Solo); // the current area keeps its role
    for (int i : { 1, 2, 3 }) {
        EXPECT_EQ(area(i).Param.PvecMarge, procmarge::Sub) << i;
        EXPECT_EQ(area(i).Param.PvecMargeId, 5) << i;
    }
    EXPECT_EQ(area(4).Param.PvecMarge, procmarge::None); // another kind

    // The reset releases the current area as well, so area 0 ends up without a group; the checks
    // after this loop depend on that.
    adv().KyrBtn_ResetGroupClick(adv().KyrBtn_ResetGroup);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(area(i).Param.PvecMarge, procmarge::None) << i;
        EXPECT_EQ(area(i).Param.PvecMargeId, 0) << i;
        EXPECT_EQ(type(i + 1), QStringLiteral("Standard"));
    }
    // With a "Standard" current area neither does anything.
    area(2).Param.PvecMarge = procmarge::Main;
    area(2).Param.PvecMargeId = 9;
    adv().KyrBtn_SelectAllClick(adv().KyrBtn_SelectAll);
    adv().KyrBtn_ResetGroupClick(adv().KyrBtn_ResetGroup);
    EXPECT_EQ(area(2).Param.PvecMargeId, 9);
    EXPECT_EQ(area(3).Param.PvecMarge, procmarge::None);
}

TEST_F(AdvancedPropertyTest, OkStoresTheVectorSettingsInTheOpenDialogOrTheArea)
{
    adv().Show();
    // All four scan buttons are released to reach the case where none of them decides the scan
    // type.
    for (TSpeedButton* b : { adv().KYRBtn_VecSerpentine, adv().KYRBtn_VecRaster, adv().KYRBtn_VecInside, adv().KYRBtn_VecOutside })
        b->setDown(false);
    adv().SpinEdit_InterlaseNumber->setValue(8);
    adv().CheckBox_InterlaseDirec->setChecked(false);
    adv().SpinEdit_BlankingDot->setValue(40);
    adv().CheckBox_Blanking->setChecked(true);
    // No process-data dialog has been shown yet, so OK writes straight into area 0.
    adv().Btn_OKClick(adv().Btn_OK);
    const TProcParam& p = area(0).Param;
    EXPECT_EQ(p.PvecScanType, 0); // no button down: serpentine
    EXPECT_EQ(p.PvecInterlaceNum, 8);
    EXPECT_FALSE(p.PvecInterlaceOpposite);
    EXPECT_EQ(p.PvecBlankDistance, 40);
    EXPECT_TRUE(p.PvecBlankOn);

    // While the process-data dialog is open the settings wait for its OK.
    showFor(0);
    adv().Show();
    EXPECT_EQ(adv().SpinEdit_InterlaseNumber->Value(), 8);
    adv().KYRBtn_VecOutside->setDown(true);
    adv().Btn_OKClick(adv().Btn_OK);
    // The new type sits only in the dialog's own copy of the parameters; the area still holds 0
    // until the dialog's OK copies it over.
    EXPECT_EQ(area(0).Param.PvecScanType, 0);
    EXPECT_EQ(dlg().Param.PvecScanType, 3);
    dlg().Btn_OKClick(dlg().Btn_OK);
    EXPECT_EQ(area(0).Param.PvecScanType, 3);
}
