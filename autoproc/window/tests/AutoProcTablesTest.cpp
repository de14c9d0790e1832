/*
 * Exercises the window's database tables through the AutoProcWindow fixture: starting values,
 * record duplication, the write-back of an edited copy, the upgrade of shorter layouts, the
 * replacement of an unreadable file and the link between recipes and points. CheckAutoProcTables
 * opens, upgrades or creates the tables, so a prepared file has to be on disk before it runs.
 * Tests that read or write points regardless of the current recipe call UnlinkPoints first,
 * because the linked point table shows only that recipe's rows. The expected field lists come from
 * the same autoproclayout tables that the old layouts are cut from.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include "autoproc/window/tests/AutoProcFixture.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"

using autoprocfixture::AutoProcWindow;
using autoprocfixture::dbFile;

namespace autoproctablestest
{
// A table of the older layout that ends before `firstMissing`, holding one
// row: key 7, a name, Status 1 for points.
void makeOldTable(bool pointTable, const char* firstMissing)
{
    const auto& fields = pointTable ? autoproclayout::PointFields() : autoproclayout::RecipeFields();
    Table t(QString::fromLatin1(autoproclayout::kDatabase),
        QString::fromLatin1(pointTable ? autoproclayout::kPointTable : autoproclayout::kRecipeTable));
    const QString key = QLatin1String(pointTable ? "ProcID" : "RecipeID");
    // The old table is a prefix of the current layout: fields are added in layout order until the
    // first missing one. A name that is not in the layout would give the complete table.
    for (const auto& f : fields) {
        if (QLatin1String(f.name) == QLatin1String(firstMissing))
            break;
        t.FieldDefs().Add(QString::fromLatin1(f.name), f.type, f.size);
    }
    t.IndexDefs().Add(QString(), key, ixPrimary | ixUnique);
    // In a recipe table this second index is on the same field as the primary key; in a point
    // table it is what ties points to a recipe.
    t.IndexDefs().Add(QStringLiteral("RecipeID"), QStringLiteral("RecipeID"));
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName(key).SetAsInteger(7);
    // For a recipe table this writes the key field a second time; for a point table it gives point
    // 7 the recipe number 7.
    t.FieldByName(QStringLiteral("RecipeID")).SetAsInteger(7);
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("old"));
    // The upgrade test later tells a kept Status 1 from a changed 3. Status must therefore come
    // before each first missing field of the point layout, or it would not exist here.
    if (pointTable)
        t.FieldByName(QStringLiteral("Status")).SetAsInteger(1);
    t.Post();
}

// The names are in layout order, so comparing them with a table's field names checks the order of
// the fields as well as their presence.
QStringList layoutNames(bool pointTable)
{
    QStringList names;
    for (const auto& f : pointTable ? autoproclayout::PointFields() : autoproclayout::RecipeFields())
        names << QString::fromLatin1(f.name);
    return names;
}
} // namespace autoproctablestest

TEST_F(AutoProcWindow, NewRecipesTakeTheNextKeyAndTheStartingValues)
{
    newRecipe();
    Table& r = recipes();
    EXPECT_EQ(r.FieldCount(), 90);
    EXPECT_EQ(r.FieldByName("RecipeID").AsInteger(), 0);
    EXPECT_EQ(r.FieldByName("Name").AsString(), "Recipe   1");
    const struct {
        const char* field;
        QVariant value;
    } starts[] = { { "CoarseAcbEnabled", true }, { "FineAcbEnabled", false }, { "CaptImgCondistion", "View" },
        { "CaptImgScanSpeed", 4 }, { "StepCntX", 4 }, { "RefImgWidth", 200 }, { "MatchingType", "Pattern" },
        { "MeasureTiltAngle", 60.0 }, { "AlignAcbEnabled", true }, { "MeasureRotateAngleCase", "Alignment Angle" },
        { "AlignTiltAngleCase", "Flat Angle" }, { "RecipeTypeStr", "Each Position" }, { "RelayPoint", "Sub Die" },
        { "MeasureCondEB", "SEM1" }, { "ThickCtrlAcbTarget", 100 }, { "ThickCtrlSuperMatch", false } };
    for (const auto& s : starts)
        EXPECT_EQ(r.FieldByName(QLatin1String(s.field)).Value(), s.value) << s.field;
    // 1899-12-30 is day zero of the VCL's TDateTime, so a new recipe is expected to carry the zero
    // date.
    EXPECT_EQ(r.FieldByName("WaferInfoDate").AsDateTime().date(), QDate(1899, 12, 30));
    EXPECT_TRUE(r.FieldByName("MeasureRecipeName").AsString().isEmpty());
    EXPECT_EQ(r.FieldByName("MeasureRotateAngleCase").Size(), 20) << "a fresh table's length";

    // Moving the only key from 0 to 9 leaves a gap. The next key must be 10, one above the last
    // key and not the record count of 1, and the name shows the key plus one, 11, padded to four
    // places.
    r.Edit();
    r.FieldByName("RecipeID").SetAsInteger(9);
    r.Post();
    newRecipe();
    EXPECT_EQ(r.FieldByName("RecipeID").AsInteger(), 10);
    EXPECT_EQ(r.FieldByName("Name").AsString(), "Recipe  11");
    EXPECT_EQ(r.RecordCount(), 2);
}

TEST_F(AutoProcWindow, ADuplicateOfAMiddleRecordIsKeyedAfterTheLastAndKeepsItsBlobs)
{
    ASSERT_TRUE(w().CheckAutoProcTables());
    w().UnlinkPoints();
    Table& p = points();
    // The keys are entered out of order so that 42 can only come from the greatest key, 41 + 1.
    // The record count would give 4, and the copied or last appended key 7 would give 8. Each blob
    // names its own row, which shows whose bytes the copy received.
    for (const int id : { 3, 41, 7 }) {
        p.Append();
        p.FieldByName("ProcID").SetAsInteger(id);
        p.FieldByName("Name").SetAsString(QStringLiteral("P%1").arg(id));
        p.FieldByName("ProcData").SetAsBytes(QByteArray("areas of ") + QByteArray::number(id));
        p.Post();
    }
    ASSERT_TRUE(p.Locate("ProcID", 7));
    w().DuplicateRecord(p);
    // No Locate is needed here: DuplicateRecord leaves the table on the new record.
    EXPECT_EQ(p.FieldByName("ProcID").AsInteger(), 42);
    EXPECT_EQ(p.FieldByName("Name").AsString(), "P7");
    EXPECT_EQ(p.FieldByName("ProcData").AsBytes(), QByteArray("areas of 7"));
    EXPECT_EQ(p.RecordCount(), 4);
    EXPECT_FALSE(QFile::exists(dbFile(autoproclayout::kTempRecord))) << "the scratch table is gone";

    Table empty;
    w().DuplicateRecord(empty); // closed: nothing happens
}

TEST_F(AutoProcWindow, AnEditCopiesBackOnlyWhatChanged)
{
    newRecipe();
    newRecipe();
    // The second newRecipe left recipe 1 current, and the snapshot takes the record the table
    // stands on.
    ASSERT_TRUE(recipes().Locate("RecipeID", 0));
    w().SnapshotRecipe(recipes());
    // From here the working copy is the recipe data set. The rename stays in the copy until
    // ApplyRecipeEdit writes it to the main table.
    w().SetRecipeDataSet(w().TableTempRecipeData.get());
    Table& copy = *w().TableTempRecipeData;
    copy.Edit();
    copy.FieldByName("Name").SetAsString(QStringLiteral("Renamed"));
    copy.Post();

    // One post of one field is what a change of the name alone costs.
    int changes = 0;
    // The cost of one post is measured instead of written down as a number, so the test does not
    // depend on how many Reset notices a post sends. The listener holds a reference to the local
    // counter and has to be removed before that goes out of scope.
    const int id = recipes().AddChangeListener([&changes](TableChange c) {
        if (c == TableChange::Reset)
            ++changes;
    });
    recipes().Edit();
    recipes().FieldByName("ScanCntMin").SetAsInteger(1);
    recipes().Post();
    const int onePost = changes;
    changes = 0;
    w().ApplyRecipeEdit();
    recipes().RemoveChangeListener(id);
    EXPECT_EQ(changes, onePost);
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Renamed");
    EXPECT_EQ(recipes().FieldByName("RecipeID").AsInteger(), 0);
    ASSERT_TRUE(recipes().Locate("RecipeID", 1));
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Recipe   2") << "the other recipe is untouched";

    // Tables of different field counts copy nothing.
    w().CopyChangedFields(points(), recipes());
    EXPECT_EQ(recipes().FieldByName("Name").AsString(), "Recipe   2");
}

TEST_F(AutoProcWindow, EveryOlderLayoutGainsExactlyItsMissingGroupsAndKeepsItsRows)
{
    using namespace autoproclayout;
    struct Case {
        bool pointTable;
        const char* firstMissing;
    };
    // One case is made for each field group, so a group added to the layout is tested without a
    // change here. The group's test field is where the old table is cut off.
    std::vector<Case> cases;
    for (const FieldGroup& g : RecipeGroups())
        cases.push_back({ false, g.testField });
    for (const FieldGroup& g : PointGroups())
        cases.push_back({ true, g.testField });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstMissing);
        // The window goes before its files are deleted, so that its tables no longer hold them.
        // All three files are removed to keep one case's tables out of the next, and the old table
        // is written before the new window looks for it.
        delete FormAutoProc;
        for (const char* t : { kRecipeTable, kPointTable, kGroupTable })
            QFile::remove(dbFile(t));
        autoproctablestest::makeOldTable(c.pointTable, c.firstMissing);
        FormAutoProc = new TFormAutoProc();
        ASSERT_TRUE(w().CheckAutoProcTables());
        Table& t = c.pointTable ? points() : recipes();
        // The old point belongs to recipe 7, which the freshly made recipe table does not contain.
        // With the link in place the point would not be shown and the record count would be 0.
        if (c.pointTable)
            w().UnlinkPoints();
        EXPECT_EQ(t.FieldNames(), autoproctablestest::layoutNames(c.pointTable));
        ASSERT_EQ(t.RecordCount(), 1);
        t.First();
        EXPECT_EQ(t.FieldByName("Name").AsString(), "old");
        // Everything from this index on was added by the upgrade and must be null in the old row.
        // Status is left out of that check and is tested separately for points.
        const int from = t.FieldDefs().IndexOf(QLatin1String(c.firstMissing));
        for (int i = from; i < t.FieldCount(); ++i) {
            if (t.Fields(i).FieldName() != QLatin1String("Status")) {
                EXPECT_TRUE(t.Fields(i).IsNull()) << t.Fields(i).FieldName().toStdString();
            }
        }
        if (c.pointTable) {
            // Points older than their file names cannot run: kept, disabled.
            const bool hadFiles = from > t.FieldDefs().IndexOf(QStringLiteral("OrgImgFile"));
            // The old table had OrgImgFile when that field's index is below the first missing one.
            // Then Status keeps its 1; otherwise the upgrade sets it to 3.
            EXPECT_EQ(t.FieldByName("Status").AsInteger(), hadFiles ? 1 : 3);
        } else if (from <= t.FieldDefs().IndexOf(QStringLiteral("MeasureRotateAngleCase"))) {
            // This holds only where the upgrade itself added the field. A fresh table gives the
            // same field length 20, so the two ways of making it differ on purpose of this check.
            EXPECT_EQ(t.FieldByName("MeasureRotateAngleCase").Size(), 32) << "the upgrade's length";
        }
    }
}

TEST_F(AutoProcWindow, ADamagedTableIsMovedAsideAndAFreshOneMade)
{
    const QByteArray junk("this is not a table at all");
    QFile f(dbFile(autoproclayout::kRecipeTable));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    ASSERT_TRUE(w().CheckAutoProcTables());
    EXPECT_TRUE(recipes().Active());
    EXPECT_EQ(recipes().FieldCount(), 90);
    EXPECT_EQ(testenv::readFile(dbFile(autoproclayout::kRecipeTable) + ".bad"), junk);
    // The assertion stops the test on an empty list, since first() below needs an element.
    ASSERT_FALSE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(".bad"));
}

TEST_F(AutoProcWindow, ThePointTableShowsThePointsOfTheRecipeShown)
{
    newRecipe();
    newRecipe();
    // Rows for both recipes are appended while only one of them is current, so the link comes off
    // first. Recipe 0 gets one point and recipe 1 gets two, which lets the record count alone tell
    // whose points are shown.
    w().UnlinkPoints();
    for (const auto& [proc, recipe] : { std::pair { 0, 0 }, { 1, 1 }, { 2, 1 } })
        points().AppendRecord({ proc, recipe, QStringLiteral("P%1").arg(proc) });
    w().LinkPointsToRecipe();
    ASSERT_TRUE(recipes().Locate("RecipeID", 1));
    EXPECT_EQ(points().RecordCount(), 2);
    recipes().First();
    EXPECT_EQ(points().RecordCount(), 1);
    EXPECT_EQ(points().FieldByName("Name").AsString(), "P0");
    // While a copy is edited the points follow the copy's recipe.
    ASSERT_TRUE(recipes().Locate("RecipeID", 1));
    // The copy is taken from recipe 1 and the main table then moves to recipe 0. A count of 2
    // therefore proves that the points follow the copy; with nullptr they follow the main table
    // again and the count drops to 1.
    w().SnapshotRecipe(recipes());
    recipes().First();
    w().SetRecipeDataSet(w().TableTempRecipeData.get());
    EXPECT_EQ(points().RecordCount(), 2);
    w().SetRecipeDataSet(nullptr);
    EXPECT_EQ(points().RecordCount(), 1);
}
