/*
 * Checks how TableModel presents a Table to Qt views: cell texts and headers, row changes, the
 * current row, and edits passed back to the table. The tests work on a small parts table, reading
 * through the model what was done to the table and the other way round. WatchedParts also records
 * the model's signals, for the tests where it matters when and how often views are told. The last
 * test reads the table directly, with no model.
 */
#include <gtest/gtest.h>

#include <vector>


#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/testing/TestEnv.h"

namespace {

// The records go in as No 2, then No 1, so a view showing the nut in row 0 proves that the index
// on No sets the order. The nut is given no Photo, which makes it the empty picture case.
void createParts(const QString& path)
{
    Table t(path);
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Title", TFieldType::ftString, 20);
    t.FieldDefs().Add("Weight", TFieldType::ftFloat);
    t.FieldDefs().Add("Photo", TFieldType::ftGraphic);
    t.IndexDefs().Add("", "No");
    t.CreateTable();
    t.Open();
    t.AppendRecord({2, "bolt", 0.25, QByteArray("img")});
    t.AppendRecord({1, "nut", 0.5});
}

// The parts table open under a model whose resets and row moves are counted.
struct WatchedParts {
    WatchedParts()
        : t(partsPath())
    {
        // Opened before the signals are connected, so the counts start at zero with the two
        // records already in the model.
        t.Open();
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &TableModel::currentRowChanged, [this](int row) { moves.push_back(row); });
    }
    // Static because it runs while t is being initialised: the file must exist before the table is
    // constructed on it, and no other member is ready yet.
    static QString partsPath()
    {
        const QString path = testenv::root() + "/Parts.db";
        createParts(path);
        return path;
    }
    Table t;
    TableModel model { &t };
    int resets = 0;
    std::vector<int> moves;
};

}  // namespace

TEST(TableModel, ShowsTheRecordsInTheTablesOrder)
{
    const QString path = testenv::root() + "/Parts.db";
    createParts(path);
    Table t(path);
    // The model is attached while the table is closed and picks up rows and columns when it opens.
    TableModel model(&t);
    EXPECT_EQ(model.rowCount(), 0);  // closed
    t.Open();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(model.index(0, 1).data().toString(), "nut");
    EXPECT_EQ(model.index(1, 2).data().toString(), "0.25");
    EXPECT_EQ(model.index(0, 3).data().toString(), "(graphic)");  // empty picture
    EXPECT_EQ(model.index(1, 3).data().toString(), "(GRAPHIC)");

    // The list chooses both the columns and their order, so column 1 is now No, and row 1 holds
    // the bolt's 2.
    model.SetFieldNames({"Weight", "No"});
    model.SetTitle("Weight", "Weight (kg)");
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Weight (kg)");
    EXPECT_EQ(model.index(1, 1).data().toInt(), 2);
}

TEST(TableModel, ANumericFieldShowsThroughItsTablesDisplayPictureKeptOverReopening)
{
    const QString path = testenv::root() + "/Parts.db";
    createParts(path);
    Table t(path);
    // The field is named Weight: display formats find their field regardless of case, and can be
    // set before the table is open.
    t.SetDisplayFormat("weight", "###0.000");
    t.SetDisplayFormat("No", "##00");
    t.SetDisplayFormat("Title", "0.0");  // a text field shows as it is
    TableModel model(&t);
    // The format belongs to the table, so a second model on it shows the same picture.
    TableModel other(&t);
    t.Open();
    EXPECT_EQ(model.index(1, 2).data().toString(), "0.250");
    EXPECT_EQ(other.index(0, 2).data().toString(), "0.500");
    EXPECT_EQ(model.index(0, 0).data().toString(), "01");
    EXPECT_EQ(model.index(0, 1).data().toString(), "nut");
    // The picture shapes only the displayed text; an editor still gets the number itself.
    EXPECT_DOUBLE_EQ(model.index(1, 2).data(Qt::EditRole).toDouble(), 0.25);
    t.Close();
    t.Open();
    EXPECT_EQ(model.index(1, 2).data().toString(), "0.250");
    // An empty format takes the picture away, and the open model shows the plain number again.
    t.SetDisplayFormat("Weight", QString());
    EXPECT_EQ(model.index(1, 2).data().toString(), "0.25");
}

TEST(TableModel, FollowsChangesAndTheCursor)
{
    WatchedParts parts;
    Table& t = parts.t;
    TableModel& model = parts.model;
    int& resets = parts.resets;
    std::vector<int>& moves = parts.moves;
    // No 0 sorts before the others, so the new record lands in row 0 and the cursor stays on it.
    t.AppendRecord({0, "washer"});
    EXPECT_GE(resets, 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 1).data().toString(), "washer");
    EXPECT_EQ(model.CurrentRow(), 0);
    t.Last();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), 2);
    // The link works both ways: choosing a row in the model moves the table's cursor, here to No
    // 1.
    model.SetCurrentRow(1);
    EXPECT_EQ(t.FieldByName("Title").AsString(), "nut");
    // Only the nut passes with 0.5; the bolt has 0.25, and the washer has no weight to compare.
    t.SetFilter("Weight > :w", {{"w", 0.3}});
    t.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 1);
    t.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

// Records appended while controls are disabled reach the views once, when
// the outermost hold ends; until then the views keep the rows they know.
TEST(TableModel, ChangesWithControlsDisabledShowOnceWhenEnabled)
{
    WatchedParts parts;
    Table& t = parts.t;
    TableModel& model = parts.model;
    int& resets = parts.resets;
    std::vector<int>& moves = parts.moves;
    {
        TableModel::ControlsDisabled hold(model);
        // Holds nest: this one lies inside the scoped hold, so the EnableControls below ends only
        // the inner one and still tells the views nothing.
        model.DisableControls();
        for (int no = 10; no < 15; ++no)
            t.AppendRecord({no, "washer"});
        t.Last();
        model.EnableControls();
        EXPECT_EQ(resets, 0);
        EXPECT_TRUE(moves.empty());
        // The table has seven records by now, while the model still answers with the two the views
        // know.
        EXPECT_EQ(model.rowCount(), 2);
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.index(6, 1).data().toString(), "washer");
    EXPECT_EQ(model.CurrentRow(), 6);
    // The cursor moved with the appends and with Last, but only its final place is reported: row 6
    // of the seven.
    EXPECT_EQ(moves, std::vector<int>({ 6 }));
    // A hold with no change in it tells the views nothing.
    TableModel::ControlsDisabled quiet(model);
    quiet.Release();
    // Releasing twice is harmless: the second call does not unbalance the count, as the next
    // append still reaches the views at once.
    quiet.Release();
    EXPECT_EQ(resets, 1);
    t.AppendRecord({20, "pin"});
    EXPECT_EQ(resets, 2);
}

TEST(TableModel, EditingACellPostsItOrTellsWhyNot)
{
    const QString path = testenv::root() + "/Parts.db";
    createParts(path);
    Table t(path);
    t.Open();
    TableModel model(&t);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.SetEditable(true);
    EXPECT_FALSE(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);  // pictures are not typed in
    EXPECT_TRUE(model.setData(model.index(0, 1), "hex nut"));
    EXPECT_EQ(t.Lookup("No", {1}, "Title").toString(), "hex nut");
    // Row 0 is No 1, and the bolt already has No 2. The refused edit shows a message, returns
    // false and leaves the table browsing rather than stuck in an edit.
    EXPECT_FALSE(model.setData(model.index(0, 0), 2));  // key violation
    EXPECT_EQ(testenv::dialogs().texts().last(), "Key violation.");
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    // The text is no number, so the edit is refused and the old weight stays.
    EXPECT_FALSE(model.setData(model.index(0, 2), "heavy"));
    EXPECT_EQ(t.Lookup("No", {1}, "Weight").toDouble(), 0.5);
}

TEST(TableModel, ATableGivesAnyRecordsPictureBytesWithoutMovingItsCursor)
{
    const QString path = testenv::root() + "/Parts.db";
    createParts(path);
    Table t(path);
    t.Open();
    t.First();
    // Records count from 1 and fields from 0, so this is the Photo of the second record in order,
    // the bolt.
    EXPECT_EQ(t.ValueAt(2, 3).toByteArray(), QByteArray("img"));
    EXPECT_TRUE(t.ValueAt(1, 3).toByteArray().isEmpty());
    EXPECT_EQ(t.ValueAt(2, 1).toString(), "bolt");
    // A record number past the end gives an invalid value, unlike the empty picture above, and
    // throws nothing.
    EXPECT_FALSE(t.ValueAt(3, 3).isValid());
    EXPECT_EQ(t.RecNo(), 1);
}
