/*
 * Tests the double cursor manager together with the two image windows it drives. The fixture
 * creates both windows and the manager. A test puts marks on the drag lines or rows in the
 * alignment table, calls a button handler, and reads back the pair count, the link, the marks or
 * the recorded dialogs. Marks and table reach the link by different routes: a calculation pairs
 * the marks, while a load rebuilds both marks and link from rows. The last test runs without the
 * fixture, because it needs a table that cannot be opened.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/KYRDragLine.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "stage/StageLink.h"

namespace
{

class DoubleCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database folder is set before the manager exists, so the table it creates on first
        // use lands under the test root, where the tests look for the file.
        dbFolder = QDir(testenv::root()).filePath(QStringLiteral("DBase"));
        QDir().mkpath(dbFolder);
        SetKyrDataBaseFolder(dbFolder);
        CreateForm(ViewFormSub);
        CreateForm(FactoryForm);
        CreateForm(FormDoubleCursorManager);
    }
    void TearDown() override
    {
        // The manager is freed first, in the reverse order of creation, so both windows whose drag
        // lines it works on still exist while it goes.
        FormDoubleCursorManager->Free();
        FactoryForm->Free();
        ViewFormSub->Free();
    }
    TFormDoubleCursorManager& dc() { return *FormDoubleCursorManager; }
    static TKYRDragLine& left() { return *ViewFormSub->FDragLine; }
    static TKYRDragLine& right() { return *FactoryForm->DragLine; }
    // Returns void because the ASSERT macros need it. A refused mark ends only this helper, not
    // the calling test, though the test is still marked as failed.
    static void marks(TKYRDragLine& d, std::initializer_list<QPointF> points)
    {
        for (const QPointF& p : points)
            ASSERT_TRUE(d.AddAlignMark(p.x(), p.y()));
    }
    void pressAlignment(bool down)
    {
        // The button gets its new state before the click, so the click handler already finds the
        // position that the press is meant to produce.
        dc().KyrBtnStartAlign->setDown(down);
        dc().KyrBtnStartAlign->Click();
    }
    // Three marks of the right image are the left ones shifted by (10, -20)
    // and turned by 90 degrees about the origin.
    void alignThreePairs()
    {
        // Each right mark is (10 - y, x - 20) of its left partner, so (100, 100) gives (-90, 80)
        // and (300, 100) gives (-90, 280). The three points do not lie on one line, so they fix a
        // plane transform fully.
        marks(left(), { { 100, 100 }, { 300, 100 }, { 100, 400 } });
        marks(right(), { { -90, 80 }, { -90, 280 }, { -390, 80 } });
        // Calls the handler directly, so the calculation also runs outside alignment mode, where
        // the button itself is disabled.
        dc().KyrBtnCalcAlignClick(nullptr);
    }
    QString dbFolder;
};

TEST_F(DoubleCursorTest, StartsOutOfAlignmentModeWithItsTableNotYetOpened)
{
    // Creating the form must not touch the disk; the table file appears only when something needs
    // it.
    EXPECT_FALSE(QFile::exists(QDir(dbFolder).filePath(QStringLiteral("DoubleCursorAlignData.db"))));
    EXPECT_FALSE(dc().AlignMode());
    EXPECT_FALSE(dc().KyrBtnCalcAlign->Enabled());
    EXPECT_EQ(dc().windowTitle(), QStringLiteral("Double Cursor Manager"));
}

TEST_F(DoubleCursorTest, AlignmentModeClosesTheAreaEditorAndShowsMarksUntilReleased)
{
    // The area editor is opened first, so that the checks after the press show alignment mode
    // closing it rather than finding it closed already.
    FactoryForm->SPB_EditOnOff->setDown(true);
    FactoryForm->SPB_EditOnOff->Click();
    ASSERT_TRUE(FactoryForm->AreaEditorOpen);

    pressAlignment(true);
    EXPECT_FALSE(FactoryForm->SPB_EditOnOff->Down());
    EXPECT_FALSE(FactoryForm->AreaEditorOpen);
    EXPECT_TRUE(dc().AlignMode());
    EXPECT_TRUE(dc().KyrBtnCalcAlign->Enabled());
    EXPECT_TRUE(dc().CheckBoxAlignPoint->Checked());

    // Releasing the button without a calculation must still leave a working display: the marks go,
    // and the second cursor comes on in both images.
    pressAlignment(false);
    EXPECT_FALSE(dc().AlignMode());
    EXPECT_FALSE(dc().CheckBoxAlignPoint->Checked());
    EXPECT_TRUE(dc().CheckBoxDoubleCursor->Checked());
    EXPECT_TRUE(left().ShowSecondCursor());
    EXPECT_TRUE(right().ShowSecondCursor());
    EXPECT_TRUE(FactoryForm->ProcArea->CursorShown());
}

TEST_F(DoubleCursorTest, CalculationPairsMarksInOrderAndMapsBothWays)
{
    pressAlignment(true);
    alignThreePairs();
    EXPECT_EQ(dc().PairCount(), 3);
    EXPECT_FALSE(dc().AlignMode()) << "a calculation ends alignment mode";

    double x = 0, y = 0;
    // The point is not one of the marks, so this tests the fitted transform and not just its fixed
    // points: 10 - 250 = -240 and 200 - 20 = 180. The way back must return the starting point.
    ASSERT_TRUE(dc().LeftToRight(x, y, 200, 250));
    EXPECT_NEAR(x, -240, 1e-6);
    EXPECT_NEAR(y, 180, 1e-6);
    ASSERT_TRUE(dc().RightToLeft(x, y, -240, 180));
    EXPECT_NEAR(x, 200, 1e-6);
    EXPECT_NEAR(y, 250, 1e-6);
}

TEST_F(DoubleCursorTest, UnevenMarkCountsUseTheShorterListFromTheFirstMark)
{
    // The third left mark has no partner and must be dropped. The two pairs left give a scale of 2
    // and a shift of (5, 5), so (10, 0) maps to (2 * 10 + 5, 5) = (25, 5).
    marks(left(), { { 0, 0 }, { 10, 0 }, { 0, 10 } });
    marks(right(), { { 5, 5 }, { 25, 5 } });
    dc().KyrBtnCalcAlignClick(nullptr);
    EXPECT_EQ(dc().PairCount(), 2);
    EXPECT_EQ(dc().Link().GetCount(), 2);
    double x = 0, y = 0;
    ASSERT_TRUE(dc().LeftToRight(x, y, 10, 0));
    EXPECT_NEAR(x, 25, 1e-6);
    EXPECT_NEAR(y, 5, 1e-6);
}

TEST_F(DoubleCursorTest, ACalculationWithoutMarksOnOneSideSaysSoAndKeepsTheLink)
{
    // Builds a valid link of three pairs first; without it the test could not tell a kept link
    // from one that was never made.
    alignThreePairs();
    left().ClearAlignMarks();
    // Emptied here so that request 0 below is the message of this one click.
    testenv::dialogs().clear();
    dc().KyrBtnCalcAlignClick(nullptr);
    ASSERT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Alignment point is not enough.") });
    EXPECT_EQ(testenv::dialogs().requests[0].x, 400);
    // The two counts part here on purpose: the form's own pair count drops to 0, while the link
    // goes on with the three pairs it was last fitted to.
    EXPECT_EQ(dc().PairCount(), 0);
    EXPECT_EQ(dc().Link().GetCount(), 3);
}

TEST_F(DoubleCursorTest, SavingTwoPairsOverFourLeavesRowsOneAndTwo)
{
    // This is the form's own table object, so rows added here are the ones the save handler finds,
    // and its changes show up here without reopening.
    Table& t = *dc().AlignTable();
    for (int i = 1; i <= 4; ++i)
        t.AppendRecord({ i, 1.0 * i, 2.0, 3.0, 4.0 });
    // Eight different values, so a swapped column or side would show up in the checks below.
    marks(left(), { { 11, 12 }, { 21, 22 } });
    marks(right(), { { 13, 14 }, { 23, 24 } });
    dc().KyrBtnCalcAlignClick(nullptr);
    dc().KyrBtnSaveAPClick(nullptr);

    // Rows 3 and 4 of the older set must go. If they stayed, a later load would bring back four
    // pairs, two of them from another alignment.
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName(QStringLiteral("DataID")).AsInteger(), 1);
    EXPECT_EQ(t.FieldByName(QStringLiteral("RightAlignPointY")).AsFloat(), 14.0);
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("DataID")).AsInteger(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("LeftAlignPointX")).AsFloat(), 21.0);
}

TEST_F(DoubleCursorTest, SavingWithoutPairsWritesNothing)
{
    Table& t = *dc().AlignTable();
    t.AppendRecord({ 1, 1.0, 2.0, 3.0, 4.0 });
    // No calculation has run, so the pair count is 0, and the row stored before must survive
    // instead of being replaced by an empty set.
    dc().KyrBtnSaveAPClick(nullptr);
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(DoubleCursorTest, LoadingRestoresMarksAndLinkOnlyForOneToFourRows)
{
    Table& t = *dc().AlignTable();
    t.AppendRecord({ 1, 0.0, 0.0, 5.0, 5.0 });
    t.AppendRecord({ 2, 10.0, 0.0, 25.0, 5.0 });
    // A mark set by hand before the load. The left count of 2 afterwards, not 3, shows that
    // loading replaces the marks instead of adding to them.
    marks(left(), { { 1, 1 } });
    dc().KyrBtnLoadAPClick(nullptr);
    EXPECT_EQ(dc().PairCount(), 2);
    ASSERT_EQ(left().AlignMarkCount(), 2);
    ASSERT_EQ(right().AlignMarkCount(), 2);
    double x = 0, y = 0;
    // Mark indexes start at 0, so index 1 is the second row, whose fourth value, 25, is the right
    // image's x.
    ASSERT_TRUE(right().GetAlignMark(1, x, y));
    EXPECT_EQ(x, 25.0);
    ASSERT_TRUE(dc().LeftToRight(x, y, 10, 0));
    EXPECT_NEAR(x, 25, 1e-6);

    // An empty table, and one of six rows, change nothing.
    for (int rows : { 0, 6 }) {
        // The counts lie on either side of the accepted range of 1 to kMaxPairs. After each
        // refused load the two pairs from the first load must still be there, both as pairs and as
        // marks.
        t.EmptyTable();
        for (int i = 1; i <= rows; ++i)
            t.AppendRecord({ i, 1.0, 1.0, 1.0, 1.0 });
        dc().KyrBtnLoadAPClick(nullptr);
        EXPECT_EQ(dc().PairCount(), 2) << rows;
        EXPECT_EQ(left().AlignMarkCount(), 2) << rows;
    }
}

TEST_F(DoubleCursorTest, MarkButtonsTouchOnlyTheirOwnImage)
{
    marks(left(), { { 1, 1 }, { 2, 2 } });
    marks(right(), { { 3, 3 }, { 4, 4 }, { 5, 5 } });
    dc().KyrBtnOneBackLeftClick(nullptr);
    EXPECT_EQ(left().AlignMarkCount(), 1);
    dc().KyrBtnClearAllRightClick(nullptr);
    EXPECT_EQ(right().AlignMarkCount(), 0);
    EXPECT_EQ(left().AlignMarkCount(), 1);
}

// The table is made and opened by whichever comes first: the first showing,
// a save, a load, or a caller asking for it; the window is never seen with
// it closed.
TEST_F(DoubleCursorTest, TheAlignTableOpensAtTheFirstShowingOrUse)
{
    const QString file = QDir(dbFolder).filePath(QStringLiteral("DoubleCursorAlignData.db"));
    const struct {
        const char* first;
        std::function<void(TFormDoubleCursorManager&)> act;
    } cases[] = {
        { "shown", [](TFormDoubleCursorManager& d) { d.show(); } },
        { "load pressed", [](TFormDoubleCursorManager& d) { d.KyrBtnLoadAPClick(nullptr); } },
        { "asked for", [](TFormDoubleCursorManager& d) { (void)d.AlignTable(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The form goes before its file, since it owns the open table. A new form and a missing
        // file then give each case the same start, whatever the case before it did.
        dc().Free();
        QFile::remove(file);
        CreateForm(FormDoubleCursorManager);
        ASSERT_FALSE(QFile::exists(file));
        c.act(dc());
        // Checked before AlignTable is called below, because that call opens the table itself and
        // would hide a first action that had failed to do so.
        EXPECT_TRUE(QFile::exists(file));
        ASSERT_NE(dc().AlignTable(), nullptr);
        EXPECT_TRUE(dc().AlignTable()->Active());
        dc().hide();
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(DoubleCursorTest, ShowingEnablesTheCursorAndHidingEndsEverything)
{
    dc().show();
    EXPECT_TRUE(dc().CheckBoxDoubleCursor->Checked());
    EXPECT_FALSE(dc().CheckBoxAlignPoint->Checked());
    pressAlignment(true);
    // Hidden while alignment mode is still on, the harder case: hiding must release the button and
    // leave the mode as well as switch off the cursors.
    dc().hide();
    EXPECT_FALSE(dc().KyrBtnStartAlign->Down());
    EXPECT_FALSE(dc().AlignMode());
    EXPECT_FALSE(dc().CheckBoxDoubleCursor->Checked());
    EXPECT_FALSE(left().ShowSecondCursor());
    EXPECT_FALSE(FactoryForm->ProcArea->CursorShown());
}

// Uses no fixture, so neither image window is created here, and showing, hiding and loading must
// all cope without drag lines.
TEST(DoubleCursorTable, ATableThatCannotBeOpenedGivesTheMessage)
{
    // A folder where the table file should be cannot be opened as a table.
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("DBase"));
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("DoubleCursorAlignData.db")));
    SetKyrDataBaseFolder(folder);
    CreateForm(FormDoubleCursorManager);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    FormDoubleCursorManager->show();
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Data table of double cursor alignment can Not open!") });
    FormDoubleCursorManager->hide();
    // A load with no usable table must return without pairs instead of reading from a table that
    // is not open.
    FormDoubleCursorManager->KyrBtnLoadAPClick(nullptr);
    EXPECT_EQ(FormDoubleCursorManager->PairCount(), 0);
    FormDoubleCursorManager->Free();
}

} // namespace
