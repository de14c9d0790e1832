/*
 * Checks Table, and the alias and path functions around it, against real files under the test
 * root. Many tests first call createSample, and fillSample where records are needed; both work
 * through a Table of their own that is gone when they return, so the Table the test then opens
 * gets its fields, indexes and records from the file. Because the sample records are few and
 * fixed, expected orders, record numbers and counts are written out by hand. Refusals are checked
 * by the exception raised and, where it matters, by what the table or file still holds afterwards.
 */
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/db/tests/TableNames.h"
#include "platform/testing/TestEnv.h"

namespace {

QString samplePath()
{
    return testenv::root() + "/Tables/Sample.db";
}

// Sample: Id (key), Name, Class, Value, Flag; secondary indexes on Name
// (case-insensitive) and Class;Value (descending).
void createSample(const QString& path = samplePath())
{
    Table t(path);
    t.FieldDefs().Add("Id", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Name", TFieldType::ftString, 16);
    t.FieldDefs().Add("Class", TFieldType::ftInteger);
    t.FieldDefs().Add("Value", TFieldType::ftFloat);
    t.FieldDefs().Add("Flag", TFieldType::ftBoolean);
    t.IndexDefs().Add("", "Id", ixPrimary | ixUnique);
    t.IndexDefs().Add("Name", "Name", ixCaseInsensitive);
    t.IndexDefs().Add("ClassValue", "Class;Value", ixDescending);
    t.CreateTable();
}

// The records go in as 3, 1, 4, 2, so a list that comes out in key order can't owe it to the order
// of adding. By Name they run 1, 2, 3, 4; by Class and Value going down 2, 3, 1, 4; by Value going
// up 4, 3, 1, 2. Many expectations below rest on these orders, so changing a value here changes
// them too.
void fillSample(const QString& path = samplePath())
{
    Table t(path);
    t.Open();
    t.AppendRecord({3, "cherry", 2, 1.5, true});
    t.AppendRecord({1, "Apple", 1, 2.5, false});
    t.AppendRecord({4, "date", 1, 0.5, true});
    t.AppendRecord({2, "banana", 2, 3.0, false});
}

}  // namespace

// The Table here is given no definitions of its own, so the names, sizes, required mark and index
// options it reports were read back from the file.
TEST(Table, CreatedTableKeepsItsFieldsAndIndexesWhenOpenedAgain)
{
    createSample();
    Table t(samplePath());
    t.Open();
    ASSERT_EQ(t.FieldCount(), 5);
    EXPECT_EQ(t.FieldNames(), QStringList({"Id", "Name", "Class", "Value", "Flag"}));
    // Asked for in lower case on purpose: a field is found whatever the case of its name.
    EXPECT_EQ(t.FieldByName("name").DataType(), TFieldType::ftString);
    EXPECT_EQ(t.FieldByName("Name").Size(), 16);
    EXPECT_TRUE(t.FieldByName("Id").Required());
    EXPECT_EQ(t.FieldByName("Flag").DataType(), TFieldType::ftBoolean);
    ASSERT_EQ(t.IndexDefs().Count(), 3);
    // The primary index is the one with the empty name, as createSample defined it.
    EXPECT_EQ(t.IndexDefs()[t.IndexDefs().IndexOf("")].Fields, "Id");
    const TIndexDef& byClass = t.IndexDefs()[t.IndexDefs().IndexOf("ClassValue")];
    EXPECT_EQ(byClass.Fields, "Class;Value");
    EXPECT_TRUE(byClass.Options & ixDescending);
    EXPECT_TRUE(t.IndexDefs()[t.IndexDefs().IndexOf("Name")].Options & ixCaseInsensitive);
    // With no records the cursor is at both ends at once and the record number is 0, as real
    // records count from 1.
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 0);
}

// Each type gets a file of its own, T0.db onwards. One Table writes the value and is closed by the
// end of its scope before a second one reads it, so the text compared has been through the file
// and not just through the field's buffer.
TEST(Table, EveryFieldTypeStoresAndReadsBackItsValue)
{
    struct Case {
        TFieldType type;
        int size;
        QVariant written;
        QString asString;
    };
    const QDateTime when(QDate(2023, 4, 5), QTime(6, 7, 8));
    // Several values need converting on the way in: the text $10 is read as hexadecimal and gives
    // 16, and the comma in 2,5 is taken as the decimal point. 1 << 40 doesn't fit in 32 bits, so
    // it shows that a large integer keeps its full width. The blob is built with its length, since
    // it starts with a zero byte that would otherwise end the literal.
    const std::vector<Case> cases = {
        {TFieldType::ftString, 5, QString("abcdefg"), "abcde"},  // cut to the field's size
        {TFieldType::ftSmallint, 0, -12, "-12"},
        {TFieldType::ftInteger, 0, QString("$10"), "16"},
        {TFieldType::ftLargeint, 0, QVariant::fromValue<qlonglong>(1LL << 40), "1099511627776"},
        {TFieldType::ftFloat, 0, 0.1, "0.1"},
        {TFieldType::ftCurrency, 0, QString("2,5"), "2.5"},
        {TFieldType::ftBoolean, 0, true, "True"},
        {TFieldType::ftDate, 0, QDate(2024, 2, 29), "2024/02/29"},
        {TFieldType::ftTime, 0, QTime(13, 14, 15), "13:14:15"},
        {TFieldType::ftDateTime, 0, when, "2023/04/05 06:07:08"},
        {TFieldType::ftMemo, 0, QString("line1\r\nline2 \u00e9"), "line1\r\nline2 \u00e9"},
        {TFieldType::ftBlob, 0, QByteArray("\x00\x01\xff", 3), QString::fromLatin1("\x00\x01\xff", 3)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = testenv::root() + "/T" + QString::number(i) + ".db";
        {
            Table t(path);
            t.FieldDefs().Add("F", cases[i].type, cases[i].size);
            t.CreateTable();
            t.Open();
            t.Append();
            t.FieldByName("F").SetValue(cases[i].written);
            t.Post();
        }
        Table t(path);
        t.Open();
        // Fatal on a wrong count, because the checks that follow read the current record and need
        // one to be there.
        ASSERT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(t.FieldByName("F").AsString(), cases[i].asString);
        EXPECT_FALSE(t.FieldByName("F").IsNull());
    }
}

// Id is filled because the sample marks it as required; Class, Value and Flag are left untouched.
// The typed readers turn null into 0, an empty text or false, so only IsNull or Value tells an
// empty field from a stored zero.
TEST(Table, EmptyFieldsReadAsNullAndZero)
{
    createSample();
    Table t(samplePath());
    t.Open();
    t.Append();
    t.FieldByName("Id").SetAsInteger(9);
    t.FieldByName("Name").SetAsString("");  // an empty text is a blank field
    t.Post();
    EXPECT_TRUE(t.FieldByName("Name").IsNull());
    EXPECT_TRUE(VarIsNull(t.FieldByName("Value").Value()));
    EXPECT_EQ(t.FieldByName("Value").AsFloat(), 0.0);
    EXPECT_EQ(t.FieldByName("Class").AsInteger(), 0);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "");
    EXPECT_FALSE(t.FieldByName("Flag").AsBoolean());
}

TEST(Table, MovingWalksTheRecordsInKeyOrderWithRecordNumbers)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    // TableNames walks the table to its end, which is why Eof holds right after it and the record
    // number is 4.
    EXPECT_EQ(TableNames(t), QStringList({"Apple", "banana", "cherry", "date"}));
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 4);  // Next at the end stays on the last record
    // At the end the cursor still stands on record 4, so one step back reaches 3 and not 4 again.
    t.Prior();
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 3);
    // MoveBy returns the steps really taken: from record 3 there are two records before it, so -5
    // is cut to -2 and the cursor stops at the beginning.
    EXPECT_EQ(t.MoveBy(-5), -2);
    EXPECT_TRUE(t.Bof());
    t.SetRecNo(2);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "banana");
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 4);
}

TEST(Table, ChangingTheIndexReordersAndKeepsTheCurrentRecord)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    ASSERT_TRUE(t.Locate("Id", 2));
    t.SetIndexName("Name");
    EXPECT_EQ(t.FieldByName("Name").AsString(), "banana");
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.IndexFields(), QStringList({"Name"}));
    // Going down applies to both fields: class 2 comes first with 3.0 and 1.5, then class 1 with
    // 2.5 and 0.5.
    t.SetIndexName("ClassValue");
    EXPECT_EQ(TableNames(t), QStringList({"banana", "cherry", "Apple", "date"}));
    // The sample has no index on Value alone, so this order is made from the field list. It goes
    // up: 0.5, 1.5, 2.5, 3.0.
    t.SetIndexFieldNames("Value");
    EXPECT_EQ(TableNames(t), QStringList({"date", "cherry", "Apple", "banana"}));
    EXPECT_THROW(t.SetIndexName("Missing"), EDatabaseError);
}

TEST(Table, LocatingFindsTheFirstMatchInTheCurrentOrderOrStaysPut)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    struct Case {
        QString fields;
        QVariantList values;
        TLocateOptions options;
        int foundId;  // 0: not found
    };
    // The same name is tried with and without each option, so that BANANA misses by itself and is
    // found once case is ignored, and ch finds cherry as the beginning of a name. Several fields
    // are matched together: Class 1 with Flag true leaves out Apple, whose Flag is false.
    const std::vector<Case> cases = {
        {"Name", {"banana"}, 0, 2},
        {"Name", {"BANANA"}, 0, 0},
        {"Name", {"BANANA"}, loCaseInsensitive, 2},
        {"Name", {"ch"}, loPartialKey, 3},
        {"Name", {"CH"}, loPartialKey | loCaseInsensitive, 3},
        {"Class;Flag", {1, true}, 0, 4},
        {"Class", {2}, 0, 2},  // first in key order
        {"Value", {2.5}, 0, 1},
        {"Name", {NullVariant()}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.fields + " " + c.values.first().toString()).toStdString());
        // Each search starts from record 4, so that a miss can be seen to leave the cursor there
        // and a hit on another record to have moved it.
        t.SetRecNo(4);
        EXPECT_EQ(t.Locate(c.fields, c.values, c.options), c.foundId != 0);
        EXPECT_EQ(t.FieldByName("Id").AsInteger(), c.foundId != 0 ? c.foundId : 4);
    }
    // Lookup hands back the value of the result field, or null when no record matches; a field
    // that doesn't exist raises an error instead of counting as not found.
    EXPECT_EQ(t.Lookup("Name", {"date"}, "Value").toDouble(), 0.5);
    EXPECT_TRUE(VarIsNull(t.Lookup("Name", {"fig"}, "Value")));
    EXPECT_THROW(t.Locate("Nope", 1), EDatabaseError);
}

TEST(Table, KeysAreFoundOnTheCurrentIndex)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    EXPECT_TRUE(t.FindKey({3}));
    EXPECT_EQ(t.FieldByName("Name").AsString(), "cherry");
    EXPECT_FALSE(t.FindKey({7}));
    t.SetIndexName("Name");
    EXPECT_TRUE(t.FindKey({"APPLE"}));  // the index is case-insensitive
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 1);
    // The nearest key is the first one at or after the value: c comes after banana and before
    // cherry, so cherry is current. For zzz there is no such key and the cursor goes to the end.
    t.FindNearest({"c"});
    EXPECT_EQ(t.FieldByName("Name").AsString(), "cherry");
    t.FindNearest({"zzz"});
    EXPECT_TRUE(t.Eof());
    // Both ways of choosing an order are cleared, which brings back the primary key, so the 3
    // below is compared with Id and not with Name.
    t.SetIndexFieldNames("");
    t.SetIndexName("");
    t.FindNearest({3});
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 3);
}

TEST(Table, RangeAndFilterLimitTheRecordsAndTheirCount)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    // Both ends belong to the range: records 2 and 3 are shown, not just what lies between them.
    t.SetRange({2}, {3});
    EXPECT_EQ(TableNames(t), QStringList({"banana", "cherry"}));
    EXPECT_EQ(t.RecordCount(), 2);
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 4);

    // The names carry a colon in the filter text and none in the list of values. Class 1 holds
    // Apple and date, and the Flag condition leaves date.
    t.SetFilter("Class = :c AND Flag = :f", {{"c", 1}, {"f", true}});
    EXPECT_EQ(t.RecordCount(), 4);  // not applied until Filtered
    t.SetFiltered(true);
    EXPECT_EQ(TableNames(t), QStringList({"date"}));
    // Filtered is still on, so the new filter shows at once. One value serves both places where :c
    // stands: Class 2 gives records 2 and 3, and Id 2 adds nothing new.
    t.SetFilter("Class = :c OR Id = :c", {{"c", 2}});
    EXPECT_EQ(TableNames(t), QStringList({"banana", "cherry"}));
    EXPECT_FALSE(t.Locate("Name", "Apple"));  // filtered out
    t.SetFiltered(false);
    EXPECT_TRUE(t.Locate("Name", "Apple"));
}

// ForEachRecord has to follow the same order, range and filter as the cursor without moving it,
// and ReadRecords has to give the same list in one piece.
TEST(Table, RecordsAreHandedOnOneAtATimeInTheOrderRangeAndFilterTheTableShows)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    // Each case: how the table is set, and the Id and Value of the records
    // handed on, in order.
    struct Case {
        const char* name;
        std::function<void(Table&)> set;
        // Compared exactly, which is sound because 0.5, 1.5, 2.5 and 3.0 have exact binary forms.
        std::vector<std::pair<int, double>> want;
    };
    const Case cases[] = {
        { "the primary order", [](Table&) {}, { { 1, 2.5 }, { 2, 3.0 }, { 3, 1.5 }, { 4, 0.5 } } },
        { "a secondary order", [](Table& x) { x.SetIndexName("Name"); },
            { { 1, 2.5 }, { 2, 3.0 }, { 3, 1.5 }, { 4, 0.5 } } },
        { "a descending order", [](Table& x) { x.SetIndexName("ClassValue"); },
            { { 2, 3.0 }, { 3, 1.5 }, { 1, 2.5 }, { 4, 0.5 } } },
        { "a range", [](Table& x) { x.SetRange({ 2 }, { 3 }); }, { { 2, 3.0 }, { 3, 1.5 } } },
        { "a filter",
            [](Table& x) {
                x.SetFilter("Flag = :f", { { "f", true } });
                x.SetFiltered(true);
            },
            { { 3, 1.5 }, { 4, 0.5 } } },
    };
    for (const Case& c : cases) {
        // A new Table for each case keeps an order, range or filter from carrying over into the
        // next, and leaves t as it was opened for the checks on errors at the end.
        Table x(samplePath());
        x.Open();
        c.set(x);
        // The cursor is put on the last record shown, away from where a read begins, so that a
        // read that moved it and forgot to go back would be noticed.
        x.Last();
        const int64_t at = x.Bookmark();
        std::vector<std::pair<int, double>> got;
        const int n = x.ForEachRecord({ "Id", "Value" }, [&](const QVariantList& r) {
            // A fatal check inside the lambda returns from the lambda and not from the test. It
            // still guards the two lines of access below it.
            ASSERT_EQ(r.size(), 2);
            got.emplace_back(r[0].toInt(), r[1].toDouble());
        });
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(n, static_cast<int>(c.want.size())) << c.name;
        EXPECT_EQ(x.Bookmark(), at) << c.name << ": the cursor stays";
        // The list read whole holds the same records.
        const std::vector<QVariantList> whole = x.ReadRecords({ "Id", "Value" });
        ASSERT_EQ(whole.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < whole.size(); ++i)
            EXPECT_EQ(whole[i][0].toInt(), c.want[i].first) << c.name;
    }
    // A taker's error stops the read and comes out of it.
    int taken = 0;
    // The table has four records and the taker throws at the second, so a count of 2 afterwards
    // shows that no further record was handed on.
    EXPECT_THROW(t.ForEachRecord({ "Id" },
                     [&](const QVariantList&) {
                         if (++taken == 2)
                             throw std::runtime_error("stop");
                     }),
        std::runtime_error);
    EXPECT_EQ(taken, 2);
    EXPECT_THROW((void)t.ForEachRecord({ "NoSuchField" }, [](const QVariantList&) {}), std::exception);
}

TEST(Table, RecordsWrittenUnderARangeShowOnlyWhenTheyLieWithinIt)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    t.SetIndexName("ClassValue");
    // One value for an index of two fields limits the first field alone: every record of class 2
    // is in the range whatever its Value.
    t.SetRange({2}, {2});
    ASSERT_EQ(TableNames(t), QStringList({"banana", "cherry"}));
    struct Case {
        QVariantList record;
        QStringList shown;
    };
    // The cases build on each other, since the records stay in the table. fig with 2.0 falls
    // between banana at 3.0 and cherry at 1.5, and is still expected in the later lists; lime with
    // 0.1 comes after cherry.
    const Case cases[] = {
        {{10, "fig", 2, 2.0, false}, {"banana", "fig", "cherry"}},  // inside, between by value (descending)
        {{11, "grape", 3, 9.0, false}, {"banana", "fig", "cherry"}},  // above the range
        {{12, "kiwi", 1, 9.0, false}, {"banana", "fig", "cherry"}},  // below it
        {{13, "lime", 2, 0.1, false}, {"banana", "fig", "cherry", "lime"}},
    };
    for (const Case& c : cases) {
        t.AppendRecord(c.record);
        EXPECT_EQ(TableNames(t), c.shown) << c.record[1].toString().toStdString();
        EXPECT_EQ(t.RecordCount(), c.shown.size());
    }
    // An edit that moves a record out of the range takes it away.
    ASSERT_TRUE(t.Locate("Name", "fig"));
    t.Edit();
    t.FieldByName("Class").SetValue(5);
    t.Post();
    EXPECT_EQ(TableNames(t), QStringList({"banana", "cherry", "lime"}));
    // The four sample records and the four added ones make 8: grape and kiwi were stored although
    // the range hid them, and fig is still there with its new class.
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 8);
}

// The table is never opened here: the filter's text is checked when it is set. The refused texts
// hold a quote, a semicolon or a comment mark, while a plain condition with a named parameter
// passes.
TEST(Table, FiltersTakeValuesOnlyAsParameters)
{
    createSample();
    Table t(samplePath());
    for (const QString& bad : QStringList{"Name = 'x'", "Id = 1; DROP TABLE Sample", "Id = 1 -- c", "Name = \"x\""})
        EXPECT_THROW(t.SetFilter(bad), EDatabaseError) << bad.toStdString();
    // Refused because of the parameter's name, as its value is given; the same kind of condition
    // with :n is accepted on the next line.
    EXPECT_THROW(t.SetFilter("Id = :kyr_x", {{"kyr_x", 1}}), EDatabaseError);
    EXPECT_NO_THROW(t.SetFilter("Id > :n", {{"n", 1}}));
}

TEST(Table, EditingPostsCancelsAndDeletes)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    ASSERT_TRUE(t.Locate("Id", 2));
    t.Edit();
    EXPECT_EQ(t.State(), TDataSetState::dsEdit);
    t.FieldByName("Name").SetAsString("blueberry");
    // Cancel throws away the pending text, so the field reads the stored value again.
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "banana");

    t.Edit();
    t.FieldByName("Value").SetAsFloat(9.5);
    t.Next();  // moving posts the change
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.Lookup("Id", {2}, "Value").toDouble(), 9.5);

    // Next has moved the cursor on from record 2, so it must be found again or Delete would take a
    // different record.
    ASSERT_TRUE(t.Locate("Id", 2));
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 3);  // the following record
    // Records 1, 3 and 4 are left. Deleting 4 leaves nothing after it, so the cursor falls back to
    // 3.
    t.Last();
    t.Delete();
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 3);  // the last one deleted: the one before

    EXPECT_THROW(t.FieldByName("Name").SetAsString("x"), EDatabaseError);  // not in edit mode
}

// Append doesn't mean that the record ends up last. Id 0 sorts before 1, so once posted it is
// record 1 of 5, and the cursor goes with it.
TEST(Table, AnAppendedRecordTakesItsPlaceInTheOrder)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    t.Append();
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    t.FieldByName("Id").SetAsInteger(0);
    t.FieldByName("Name").SetAsString("apricot");
    t.Post();
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "apricot");
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST(Table, RefusedChangesRaiseAndStoreNothing)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    t.Append();
    t.FieldByName("Id").SetAsInteger(3);  // taken
    // FAIL returns from the test function, so a Post that wrongly succeeds ends the test here and
    // can't be mistaken for the expected error in the catch block.
    try {
        t.Post();
        FAIL() << "no key violation";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.kind, EDBEngineError::Kind::KeyViolation);
        EXPECT_EQ(e.text, "Key violation.");
    }
    // The refused record is still pending after the failed Post. It is dropped before the next one
    // is begun, and the count of 4 below shows that neither was stored.
    t.Cancel();
    t.Append();
    t.FieldByName("Name").SetAsString("no id");
    try {
        t.Post();
        FAIL() << "a required field left empty";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.kind, EDBEngineError::Kind::RequiredField);
        EXPECT_EQ(e.text, "Field 'Id' must have a value");
    }
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_NO_THROW(t.Edit());  // still usable
    t.Cancel();
}

TEST(Table, EditOnAnEmptyTableInserts)
{
    createSample();
    Table t(samplePath());
    t.Open();
    t.Edit();
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
}

// An invalid QVariant leaves the number to the table. The first two records get 1 and 2; the third
// brings its own 10, and the numbering goes on from there with 11 rather than 3.
TEST(Table, AutoIncrementFieldsNumberNewRecords)
{
    const QString path = testenv::root() + "/Auto.db";
    Table t(path);
    t.FieldDefs().Add("No", TFieldType::ftAutoInc);
    t.FieldDefs().Add("Text", TFieldType::ftString, 10);
    t.IndexDefs().Add("", "No");
    t.CreateTable();
    t.Open();
    t.AppendRecord({QVariant(), "a"});
    t.AppendRecord({QVariant(), "b"});
    EXPECT_EQ(t.FieldByName("No").AsInteger(), 2);
    t.AppendRecord({10, "c"});
    t.AppendRecord({QVariant(), "d"});
    EXPECT_EQ(t.FieldByName("No").AsInteger(), 11);
}

TEST(Table, BlobsAreStoredWholeAndReadOnlyWhenAsked)
{
    const QString path = testenv::root() + "/Images.db";
    // Three mebibytes in which all 256 byte values occur, zero included, so a cut, a stop at a
    // zero byte or a conversion to text would show in the comparison.
    QByteArray picture(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7);
    {
        Table t(path);
        t.FieldDefs().Add("Title", TFieldType::ftString, 32);
        t.FieldDefs().Add("Picture", TFieldType::ftGraphic);
        t.CreateTable();
        t.Open();
        t.AppendRecord({"one", picture});
        // Fewer values than fields: the picture isn't given and must read as null later, not as
        // the picture of the record before.
        t.AppendRecord({"two"});
        t.First();
        // Changes the title alone. Posting must not write an empty picture over the stored one,
        // which the comparison of all the bytes below would reveal.
        t.Edit();
        t.FieldByName("Title").SetAsString("first");  // the picture is kept as it was
        t.Post();
    }
    Table t(path);
    t.Open();
    EXPECT_TRUE(t.FieldByName("Picture").IsBlob());
    EXPECT_EQ(t.FieldByName("Title").AsString(), "first");
    EXPECT_EQ(t.FieldByName("Picture").AsBytes(), picture);
    t.Next();
    EXPECT_TRUE(t.FieldByName("Picture").IsNull());
}

// Capitals stand for a blob that holds something and small letters for an empty one. Record
// numbers count from 1 and fields from 0, so the fields 1 to 3 are Raw, Notes and Picture.
TEST(Table, GridsShowWhetherEachKindOfBlobHoldsSomething)
{
    const QString path = testenv::root() + "/Kinds.db";
    Table t(path);
    t.FieldDefs().Add("Title", TFieldType::ftString, 8);
    t.FieldDefs().Add("Raw", TFieldType::ftBlob);
    t.FieldDefs().Add("Notes", TFieldType::ftMemo);
    t.FieldDefs().Add("Picture", TFieldType::ftGraphic);
    t.CreateTable();
    t.Open();
    // A value past a page of the file, so that its content lies apart from
    // the row: the grid tells it is there without it.
    const QByteArray big(200 * 1024, 'x');
    t.AppendRecord({ "full", big, QString::fromLatin1(big), big });
    t.AppendRecord({ "none" });
    t.AppendRecord({ "small", QByteArray("\x01", 1), QStringLiteral("a"), QByteArray("\x02", 1) });
    struct Case {
        int recNo;
        int field;
        const char* shown;
    };
    for (const Case& c : std::initializer_list<Case> { { 1, 1, "(BLOB)" }, { 1, 2, "(MEMO)" }, { 1, 3, "(GRAPHIC)" },
             { 2, 1, "(blob)" }, { 2, 2, "(memo)" }, { 2, 3, "(graphic)" }, { 3, 1, "(BLOB)" }, { 3, 2, "(MEMO)" },
             { 3, 3, "(GRAPHIC)" } })
        EXPECT_EQ(t.DisplayValueAt(c.recNo, c.field).toString(), QLatin1String(c.shown)) << c.recNo << " " << c.field;
    // Showing the marker doesn't stand in for the content: the field still gives all the bytes
    // once the record is current.
    t.First();
    EXPECT_EQ(t.FieldByName("Picture").AsBytes(), big);
    t.Next();
    EXPECT_TRUE(t.FieldByName("Raw").IsNull());
}

TEST(Table, AnIndexAddedToAnExclusiveTableOrdersItAndOneAlreadyThereIsLeftAlone)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.SetExclusive(true);
    t.Open();
    t.AddIndex({ "ByValue", "Value", 0 });
    t.AddIndex({ "Name", "Class", 0 }); // the name is there: nothing changes
    // A primary index can't be added later this way. The refusal leaves the four records in place.
    EXPECT_THROW(t.AddIndex({ "", "Class", ixPrimary }), EDatabaseError);
    EXPECT_EQ(t.RecordCount(), 4);
    // Reopened in shared use, so the definitions checked next come from the file, and the new
    // index is shown to serve without exclusive use.
    t.Close();
    t.SetExclusive(false);
    t.Open();
    ASSERT_GE(t.IndexDefs().IndexOf("ByValue"), 0);
    EXPECT_EQ(t.IndexDefs()[t.IndexDefs().IndexOf("Name")].Fields, QStringLiteral("Name"));
    t.SetIndexName("ByValue");
    // Lower than any value in the sample, so the first comparison holds and each later one checks
    // a record against the one before it.
    double last = -1e300;
    for (t.First(); !t.Eof(); t.Next()) {
        const double v = t.FieldByName("Value").AsFloat();
        EXPECT_GE(v, last);
        last = v;
    }
}

TEST(Table, AFieldAddedToAnExclusiveTableKeepsEveryRecord)
{
    createSample();
    fillSample();
    Table t(samplePath());
    t.Open();
    EXPECT_THROW(t.AddField({"Note", TFieldType::ftString, 20}), EDatabaseError);  // shared use
    t.Close();
    t.SetExclusive(true);
    t.Open();
    t.AddField({"Note", TFieldType::ftString, 20});
    // Differs from Note by case alone and counts as the same field. The count stays at 6, the five
    // of the sample and the one added.
    EXPECT_THROW(t.AddField({"note", TFieldType::ftString, 20}), EDatabaseError);
    EXPECT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.RecordCount(), 4);
    t.Locate("Id", 4);
    t.Edit();
    t.FieldByName("Note").SetAsString("added");
    t.Post();
    // The exclusive Table has to let go of the file before another one can open it.
    t.Close();

    Table again(samplePath());
    again.Open();
    EXPECT_EQ(again.FieldNames().last(), "Note");
    EXPECT_EQ(again.Lookup("Id", {4}, "Note").toString(), "added");
    EXPECT_EQ(again.Lookup("Id", {1}, "Name").toString(), "Apple");
}

// Exclusive use is refused while a shared user has the table open, and shared use while an
// exclusive one does. A refused Open leaves the object usable: the same exclusive Table succeeds
// once the shared one is closed.
TEST(Table, ExclusiveUseShutsOutOtherUsersOfTheProcess)
{
    createSample();
    Table shared(samplePath());
    shared.Open();
    Table exclusive(samplePath());
    exclusive.SetExclusive(true);
    try {
        exclusive.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.kind, EDBEngineError::Kind::Busy);
    }
    shared.Close();
    exclusive.Open();
    EXPECT_THROW(shared.Open(), EDBEngineError);
    Table replace(samplePath());
    replace.FieldDefs().Add("A", TFieldType::ftInteger);
    EXPECT_THROW(replace.CreateTable(), EDBEngineError);  // open elsewhere: not replaced under it
}

TEST(Table, EmptyingCopyingAndDeleting)
{
    createSample();
    fillSample();
    Table t(samplePath());
    // Copying, emptying and deleting are all called on a closed Table, and copying leaves it
    // closed. The copy is made before the emptying, so it must still hold 4 records and all 3
    // indexes afterwards.
    const QString copyPath = testenv::root() + "/Copies/Copy of Sample.db";
    t.CopyTable(copyPath);
    EXPECT_FALSE(t.Active());
    t.EmptyTable();
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    t.Close();

    Table copy(copyPath);
    copy.Open();
    EXPECT_EQ(copy.RecordCount(), 4);
    EXPECT_EQ(copy.IndexDefs().Count(), 3);
    copy.SetIndexName("Name");
    EXPECT_EQ(TableNames(copy), QStringList({"Apple", "banana", "cherry", "date"}));
    // Source and target are the same file here, which is refused.
    EXPECT_THROW(copy.CopyTable(copyPath), EDatabaseError);
    copy.Close();
    copy.DeleteTable();
    EXPECT_FALSE(QFileInfo::exists(copyPath));
    EXPECT_THROW(copy.DeleteTable(), EDBEngineError);
}

TEST(Table, MissingOrBrokenTablesRaiseClearErrorsAndAreLeftAlone)
{
    struct Case {
        QString file;
        QByteArray content;  // empty: no file
        EDBEngineError::Kind kind;
    };
    // An empty content stands for a file that isn't made, so the nearly empty file has to hold one
    // blank to exist at all.
    const std::vector<Case> cases = {
        {"Missing.db", {}, EDBEngineError::Kind::NoSuchTable},
        {"Garbage.db", QByteArray(4096, 'x'), EDBEngineError::Kind::NotATable},
        {"Empty.db", QByteArray(" "), EDBEngineError::Kind::NotATable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = c.content.isEmpty() ? testenv::root() + "/" + c.file : testenv::writeFile(c.file, c.content);
        Table t(path);
        try {
            t.Open();
            FAIL() << "opened";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_TRUE(e.text.contains(c.file)) << e.text.toStdString();
        }
        EXPECT_FALSE(t.Active());
        // A failed Open must leave the disk as it was: a broken file keeps its bytes, and a
        // missing one isn't created by the attempt.
        if (!c.content.isEmpty())
            EXPECT_EQ(testenv::readFile(path), c.content);
        else
            EXPECT_FALSE(QFileInfo::exists(path));
    }
    Table other("NoSuchAlias", "X");
    try {
        other.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.kind, EDBEngineError::Kind::UnknownAlias);
    }
}

TEST(Table, ADamagedTableMadeAfreshNeverLosesOneKeptAsideAtAnEarlierStart)
{
    // Starts with Clear, so the definitions come out the same whatever the Table already held.
    const auto define = [](Table& t) {
        t.FieldDefs().Clear();
        t.FieldDefs().Add("Name", TFieldType::ftString, 20);
    };
    const QString path = testenv::writeFile("Log.db", QByteArray(4096, 'x'));
    // The usual name for a file kept aside is already taken, so the damaged table must go to .bad2
    // and the older one keep its content. The user is told the name really used.
    testenv::writeFile("Log.db.bad", "kept at an earlier start");
    Table t(path);
    EXPECT_TRUE(OpenOrMakeTable(t, define));
    EXPECT_TRUE(t.Active());
    t.Close();
    EXPECT_EQ(testenv::readFile(path + ".bad"), QByteArray("kept at an earlier start"));
    EXPECT_EQ(testenv::readFile(path + ".bad2"), QByteArray(4096, 'x'));
    // Fatal when no dialog was asked for, since last() on an empty list isn't allowed.
    ASSERT_FALSE(testenv::dialogs().requests.empty());
    EXPECT_TRUE(testenv::dialogs().texts().last().contains("Log.db.bad2")) << testenv::dialogs().texts().last().toStdString();
}

TEST(Table, TheKyrDataBaseAliasIsTheDBaseFolderOfTheDataLocation)
{
    EXPECT_EQ(KyrDataBaseFolder(), QDir::cleanPath(testenv::root()) + "/Data/DBase");
    EXPECT_EQ(TableFilePath("KyrDataBase", "ErrorMessage"), KyrDataBaseFolder() + "/ErrorMessage.db");
    // In a Windows path the drive is dropped, the backslashes turn into slashes and the rest is
    // placed under the test root. The alias is then found whatever its case, and .db isn't added a
    // second time.
    SetKyrDataBaseFolder("C:\\KYR\\Home\\DBase");
    EXPECT_EQ(TableFilePath("kyrdatabase", "CPDpara.db"), QDir::cleanPath(testenv::root()) + "/KYR/Home/DBase/CPDpara.db");
    // Files are found as Windows would find them.
    testenv::writeFile("KYR/Home/DBase/imagefolder.DB", "");
    // The name asked for differs in case from the file on disk, and the path comes back spelled as
    // on disk, which matters on file systems that tell case apart.
    EXPECT_EQ(TableFilePath("KyrDataBase", "ImageFolder.db"),
              QDir::cleanPath(testenv::root()) + "/KYR/Home/DBase/imagefolder.DB");
    RegisterDatabaseAlias("PyxDataBase", "C:\\PYX\\DBase");
    EXPECT_TRUE(DatabaseAliasExists("pyxdatabase"));
    EXPECT_EQ(TableFilePath("PyxDataBase", "VersionInfo"), QDir::cleanPath(testenv::root()) + "/PYX/DBase/VersionInfo.db");
    DeleteDatabaseAlias("PyxDataBase");
    EXPECT_FALSE(DatabaseAliasExists("PyxDataBase"));
    // A folder can stand where an alias is expected.
    EXPECT_EQ(TableFilePath("C:\\Images", "Folder1.db"), QDir::cleanPath(testenv::root()) + "/Images/Folder1.db");
    // The folder was set through a free function and outlives this test's objects, so it is unset
    // for the tests that follow.
    SetKyrDataBaseFolder("");
}

TEST(Table, NamesFromTheCodeAreChecked)
{
    Table t(testenv::root() + "/Names.db");
    // A name can't be empty, start with a digit or hold quotes, semicolons or brackets. A hyphen
    // within a name passes, as do a blank and a dot, but the double hyphen of drop-- doesn't.
    for (const QString& bad : QStringList{"", "1st", "a\"b", "a;b", "x)", "drop--"})
        EXPECT_THROW(t.FieldDefs().Add(bad, TFieldType::ftInteger), EDatabaseError) << bad.toStdString();
    EXPECT_NO_THROW(t.FieldDefs().Add("Field Name_2", TFieldType::ftInteger));
    EXPECT_NO_THROW(t.FieldDefs().Add("AP-No", TFieldType::ftInteger));
    EXPECT_NO_THROW(t.FieldDefs().Add("O.L.F", TFieldType::ftFloat));
    // The name of the file serves as the name of the table inside it, so a quote there is refused
    // too, when the table is created. Blanks and brackets are allowed in it, unlike brackets in a
    // field name.
    Table quoted(testenv::root() + "/Bad\"Name.db");
    quoted.FieldDefs().Add("A", TFieldType::ftInteger);
    EXPECT_THROW(quoted.CreateTable(), EDatabaseError);
    Table blank(testenv::root() + "/My Folder (2).db");
    blank.FieldDefs().Add("A", TFieldType::ftInteger);
    blank.CreateTable();
    blank.Open();
    blank.AppendRecord({1});
    EXPECT_EQ(blank.RecordCount(), 1);
}

TEST(Table, ChangesOfAnotherUserShowAfterRefresh)
{
    createSample();
    fillSample();
    Table reader(samplePath());
    reader.Open();
    reader.Locate("Id", 3);
    {
        Table writer(samplePath());
        writer.Open();
        writer.AppendRecord({0, "aa"});
    }
    // The reader keeps the order it has read until Refresh, so the new record isn't counted yet.
    EXPECT_EQ(reader.RecordCount(), 4);
    reader.Refresh();
    EXPECT_EQ(reader.RecordCount(), 5);
    EXPECT_EQ(reader.FieldByName("Id").AsInteger(), 3);  // still on its record
    // The new record has Id 0 and goes first, which moves record 3 from the third place to the
    // fourth.
    EXPECT_EQ(reader.RecNo(), 4);
}

TEST(Table, EachThreadUsesItsOwnConnection)
{
    createSample();
    fillSample();
    Table mine(samplePath());
    mine.Open();
    // Stays at -1 if the worker never reaches its count, which sets that apart from an empty
    // table.
    int seen = -1;
    bool refused = false;
    std::thread worker([&] {
        Table theirs(samplePath());
        theirs.Open();
        theirs.AppendRecord({5, "elder"});
        seen = theirs.RecordCount();
        // Caught inside the worker, because an exception that leaves a thread's function ends the
        // whole program. A Table opened on one thread refuses to be moved from another.
        try {
            mine.Next();
        } catch (const EDatabaseError&) {
            refused = true;
        }
    });
    // Joined before seen and refused are read: the join orders the worker's writes before these
    // reads, so plain variables are enough.
    worker.join();
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(refused);
    mine.Refresh();
    EXPECT_EQ(mine.RecordCount(), 5);
}

TEST(Table, ReadOnlyTablesRefuseChanges)
{
    createSample();
    Table t(samplePath());
    t.SetReadOnly(true);
    t.Open();
    EXPECT_THROW(t.Append(), EDatabaseError);
    // Edit on an empty table would normally begin an insert, so this way in has to be refused as
    // well as Append.
    EXPECT_THROW(t.Edit(), EDatabaseError);
    EXPECT_THROW(t.SetTableName("Other"), EDatabaseError);  // while open
}

// Nothing is opened: the driver follows from the name and type alone. The extension decides while
// the type is ttDefault, with PARADOX when there is none, and a type that is set outweighs it, so
// A.db with ttDBase gives DBASE.
TEST(Table, DriverFollowsTheTableTypeOrTheExtension)
{
    struct Case {
        QString name;
        TTableType type;
        QString driver;
    };
    for (const Case& c : std::vector<Case>{{"A.db", TTableType::ttDefault, "PARADOX"},
                                           {"A", TTableType::ttDefault, "PARADOX"},
                                           {"A.dbf", TTableType::ttDefault, "DBASE"},
                                           {"A.txt", TTableType::ttDefault, "ASCIIDRV"},
                                           {"A.db", TTableType::ttDBase, "DBASE"},
                                           {"A.db", TTableType::ttFoxPro, "FOXPRO"}}) {
        Table t(c.name);
        t.SetTableType(c.type);
        EXPECT_EQ(t.DriverName(), c.driver) << c.name.toStdString();
    }
}
