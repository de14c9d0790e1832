#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include "platform/db/Table.h"
#include "platform/db/tests/TableNames.h"
#include "platform/testing/TestEnv.h"

namespace
{

QString listPath()
{
    return testenv::root() + "/Tables/List.db";
}

// List: No (key), Name, Class, Size; indexes on Name (case-insensitive) and
// Class;Size (descending).
void createList(const QString& path = listPath())
{
    Table t(path);
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Name", TFieldType::ftString, 16);
    t.FieldDefs().Add("Class", TFieldType::ftInteger);
    t.FieldDefs().Add("Size", TFieldType::ftFloat);
    t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
    t.IndexDefs().Add("Name", "Name", ixCaseInsensitive);
    t.IndexDefs().Add("ClassSize", "Class;Size", ixDescending);
    t.CreateTable();
}

// Reads the table in the order `order` through a range on it: a range, unlike
// the whole table in that order, is read through the order's index, which a
// waiting index is made for.
void readThroughIndex(Table& t, const char* order)
{
    t.SetIndexName(QString::fromLatin1(order));
    if (*order == '\0')
        return;
    t.SetRange({ QString::fromLatin1(order) == QLatin1String("Name") ? QVariant(QString()) : QVariant(-1000000) }, {});
    t.CancelRange();
}

// The record count another connection (another thread) sees in the file.
int countSeenElsewhere()
{
    int seen = -1;
    std::thread other([&] {
        Table t(listPath());
        t.Open();
        seen = t.RecordCount();
    });
    other.join();
    return seen;
}

} // namespace

TEST(TableBatch, RowsShowElsewhereOnlyOnceCommitted)
{
    createList();
    Table t(listPath());
    t.Open();
    TableBatch batch(t);
    EXPECT_TRUE(t.InTransaction());
    for (int i = 1; i <= 3; ++i)
        t.AppendRecord({ i, QStringLiteral("n%1").arg(i), i % 2, 0.5 * i });
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(countSeenElsewhere(), 0);
    batch.Commit();
    EXPECT_FALSE(t.InTransaction());
    EXPECT_EQ(countSeenElsewhere(), 3);
}

TEST(TableBatch, LeavingTheScopeWithoutCommitDropsEveryChange)
{
    createList();
    Table t(listPath());
    t.Open();
    t.AppendRecord({ 1, "kept", 0, 1.0 });
    {
        TableBatch batch(t);
        t.AppendRecord({ 2, "dropped", 0, 2.0 });
        t.Edit();
        t.FieldByName("Name").SetAsString("changed");
        t.Post();
        t.First();
        t.Delete();
    }
    EXPECT_EQ(TableNumbers(t), QList<int>({ 1 }));
    t.First();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "kept");
    EXPECT_EQ(countSeenElsewhere(), 1);
}

TEST(TableBatch, AFailedPostLeavesNothingAndTheBatchGoesOn)
{
    createList();
    Table t(listPath());
    t.Open();
    TableBatch batch(t);
    t.AppendRecord({ 1, "one", 0, 1.0 });
    EXPECT_THROW(t.AppendRecord({ 1, "twin", 0, 1.0 }), EDBEngineError);
    t.AppendRecord({ 2, "two", 0, 2.0 });
    batch.Commit();
    EXPECT_EQ(countSeenElsewhere(), 2);
    t.Refresh();
    EXPECT_EQ(TableNumbers(t), QList<int>({ 1, 2 }));
}

TEST(TableBatch, OnlyOneBatchAtATimeAndNoneToEndWhenNoneIsOpen)
{
    createList();
    Table t(listPath());
    t.Open();
    Table same(listPath());
    same.Open();
    EXPECT_THROW(t.Commit(), EDatabaseError);
    EXPECT_THROW(t.Rollback(), EDatabaseError);
    t.StartTransaction();
    EXPECT_TRUE(same.InTransaction()); // one connection per thread and file
    EXPECT_THROW(same.StartTransaction(), EDatabaseError);
    same.AppendRecord({ 7, "seven", 1, 7.0 });
    t.Commit();
    EXPECT_EQ(countSeenElsewhere(), 1);
}

TEST(TableBatch, ClosingTheLastTableOfAFileDropsAnOpenBatch)
{
    createList();
    {
        Table t(listPath());
        t.Open();
        t.StartTransaction();
        t.AppendRecord({ 1, "lost", 0, 1.0 });
    }
    EXPECT_EQ(countSeenElsewhere(), 0);
    Table again(listPath());
    again.Open();
    again.StartTransaction(); // the connection starts afresh
    again.Rollback();
}

// Changes made through the table keep the same order and position a fresh
// reading of the file gives, for every kind of order.
TEST(TableOrderUpkeep, PostsEditsAndDeletesKeepTheOrderAFreshReadingGives)
{
    struct Order {
        const char* index;
        const char* fields;
    };
    const Order orders[] = { { "", "" }, { "Name", "" }, { "ClassSize", "" }, { "", "Size" }, { "", "Class;Name" } };
    for (const Order& o : orders) {
        createList();
        Table t(listPath());
        t.Open();
        if (*o.fields)
            t.SetIndexFieldNames(o.fields);
        else
            t.SetIndexName(o.index);
        // Another object reads the order afresh: this one's own refresh
        // may keep what it holds.
        Table fresh(listPath());
        fresh.Open();
        if (*o.fields)
            fresh.SetIndexFieldNames(o.fields);
        else
            fresh.SetIndexName(o.index);
        const auto freshNumbers = [&] {
            fresh.Refresh();
            return TableNumbers(fresh);
        };
        TableBatch batch(t);
        const int nos[] = { 5, 2, 9, 1, 7, 3, 8, 4, 6, 10 };
        const char* names[] = { "eel", "Bass", "carp", "bass", "Dace", "apple", "eel", "Cod", "", "zander" };
        for (int i = 0; i < 10; ++i) {
            t.Append();
            t.FieldByName("No").SetAsInteger(nos[i]);
            if (*names[i])
                t.FieldByName("Name").SetAsString(names[i]);
            t.FieldByName("Class").SetAsInteger(nos[i] % 3);
            if (i != 4)
                t.FieldByName("Size").SetAsFloat(nos[i] % 4 * 0.5);
            t.Post();
            const int placed = t.RecNo();
            const QList<int> upkept = TableNumbers(t);
            ASSERT_EQ(freshNumbers(), upkept) << o.index << o.fields << " after adding " << nos[i];
            t.Refresh();
            ASSERT_EQ(TableNumbers(t), upkept) << o.index << o.fields << " after adding " << nos[i];
            ASSERT_TRUE(t.Locate("No", nos[i]));
            EXPECT_EQ(t.RecNo(), placed) << o.index << o.fields;
        }
        // Edits that move a record and edits that leave it in place.
        for (const int no : { 9, 1, 6 }) {
            ASSERT_TRUE(t.Locate("No", no));
            t.Edit();
            t.FieldByName("Name").SetAsString(QStringLiteral("Zz%1").arg(no));
            t.FieldByName("Size").SetAsFloat(no == 1 ? 9.0 : 0.25);
            t.Post();
            const int placed = t.RecNo();
            EXPECT_EQ(t.FieldByName("No").AsInteger(), no);
            const QList<int> upkept = TableNumbers(t);
            ASSERT_EQ(freshNumbers(), upkept) << o.index << o.fields << " after editing " << no;
            t.Refresh();
            ASSERT_EQ(TableNumbers(t), upkept) << o.index << o.fields << " after editing " << no;
            ASSERT_TRUE(t.Locate("No", no));
            EXPECT_EQ(t.RecNo(), placed);
        }
        ASSERT_TRUE(t.Locate("No", 4));
        const int at = t.RecNo();
        t.Delete();
        EXPECT_EQ(t.RecNo(), std::min(at, 9));
        const QList<int> upkept = TableNumbers(t);
        EXPECT_EQ(freshNumbers(), upkept);
        t.Refresh();
        EXPECT_EQ(TableNumbers(t), upkept);
        batch.Commit();
    }
}

TEST(TableReadAhead, ValuesChangedThroughTheSameConnectionShowAtOnce)
{
    createList();
    Table t(listPath());
    t.Open();
    for (int i = 1; i <= 5; ++i)
        t.AppendRecord({ i, QStringLiteral("n%1").arg(i), 0, 0.0 });
    t.First();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "n1"); // reads the others ahead
    Table other(listPath());
    other.Open();
    ASSERT_TRUE(other.Locate("No", 3));
    other.Edit();
    other.FieldByName("Name").SetAsString("three");
    other.Post();
    t.MoveBy(2);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "three");
}

TEST(TableReadAhead, ValuesChangedElsewhereShowAfterRefresh)
{
    createList();
    Table t(listPath());
    t.Open();
    for (int i = 1; i <= 5; ++i)
        t.AppendRecord({ i, QStringLiteral("n%1").arg(i), 0, 0.0 });
    t.First();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "n1");
    std::thread writer([] {
        Table w(listPath());
        w.Open();
        w.Last();
        w.Edit();
        w.FieldByName("Name").SetAsString("five");
        w.Post();
    });
    writer.join();
    t.Refresh();
    t.Last();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "five");
    t.First(); // walking back reads ahead toward the start
    t.Last();
    for (int i = 5; i >= 1; --i, t.Prior())
        EXPECT_EQ(t.FieldByName("No").AsInteger(), i);
}

// Walking forward and back over records whose row numbers run on in places
// and have gaps in others (deleted records, an order by another field) reads
// every record's own values, whatever runs the reads ahead take.
TEST(TableReadAhead, EveryRecordReadsItsOwnValuesOverRunsAndGaps)
{
    createList();
    {
        Table t(listPath());
        t.Open();
        TableBatch batch(t);
        for (int i = 1; i <= 300; ++i)
            t.AppendRecord({ i, QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), i % 5, i * 0.5 });
        batch.Commit();
        for (int i = 70; i <= 200; i += 3) {
            ASSERT_TRUE(t.Locate("No", i));
            t.Delete();
        }
    }
    const auto kept = [](int i) { return i < 70 || i > 200 || (i - 70) % 3 != 0; };
    for (const char* index : { "", "ClassSize" }) {
        Table t(listPath());
        t.SetIndexName(QString::fromLatin1(index));
        t.Open();
        QList<int> forward;
        for (t.First(); !t.Eof(); t.Next()) {
            const int no = t.FieldByName("No").AsInteger();
            forward << no;
            EXPECT_EQ(t.FieldByName("Name").AsString(), QStringLiteral("n%1").arg(no, 3, 10, QLatin1Char('0')));
            EXPECT_DOUBLE_EQ(t.FieldByName("Size").AsFloat(), no * 0.5);
        }
        QList<int> backward;
        for (t.Last(); !t.Bof(); t.Prior())
            backward.prepend(t.FieldByName("No").AsInteger());
        EXPECT_EQ(backward, forward) << index;
        QList<int> expected;
        for (int i = 1; i <= 300; ++i)
            if (kept(i))
                expected << i;
        std::sort(forward.begin(), forward.end());
        EXPECT_EQ(forward, expected) << index;
    }
}

// A long walk through records appended in order reads ever larger runs at
// once: a run that meets a gap stops there, and a change made through
// another table object on the way shows at its record.
TEST(TableReadAhead, ALongWalkReadsEveryRecordOwnValuesAndChangesOnTheWay)
{
    constexpr int kCount = 3000;
    createList();
    Table t(listPath());
    t.Open();
    {
        TableBatch batch(t);
        for (int i = 1; i <= kCount; ++i)
            t.AppendRecord({ i, QStringLiteral("n%1").arg(i), i % 5, i * 0.5 });
        batch.Commit();
    }
    for (const int gone : { 700, 1500, 1501, 2600 }) {
        ASSERT_TRUE(t.Locate("No", gone));
        t.Delete();
    }
    Table other(listPath());
    other.Open();
    int seen = 0;
    int expected = 0;
    for (t.First(); !t.Eof(); t.Next(), ++seen) {
        do
            ++expected;
        while (expected == 700 || expected == 1500 || expected == 1501 || expected == 2600);
        ASSERT_EQ(t.FieldByName("No").AsInteger(), expected);
        const bool changed = expected == 2000;
        EXPECT_EQ(t.FieldByName("Name").AsString(),
            changed ? QStringLiteral("changed") : QStringLiteral("n%1").arg(expected));
        EXPECT_DOUBLE_EQ(t.FieldByName("Size").AsFloat(), expected * 0.5);
        if (expected == 1800) { // well inside a run read at once
            ASSERT_TRUE(other.Locate("No", 2000));
            other.Edit();
            other.FieldByName("Name").SetAsString("changed");
            other.Post();
        }
    }
    EXPECT_EQ(seen, kCount - 4);
}

// A walk that edits records on its way keeps what it read ahead only while
// nothing else changed the file: a change made before the edit by another
// table object of the thread or by another connection shows at the records
// that follow, and at the edited one beside the edit.
TEST(TableReadAhead, AnEditOnAWalkShowsEveryChangeMadeElsewhereBeforeIt)
{
    const auto rename = [](int no, const char* name) {
        Table w(listPath());
        w.Open();
        ASSERT_TRUE(w.Locate("No", no));
        w.Edit();
        w.FieldByName("Name").SetAsString(QString::fromLatin1(name));
        w.Post();
    };
    const auto elsewhere = [&rename](int no, const char* name) { std::thread([&] { rename(no, name); }).join(); };
    struct Case {
        const char* what;
        std::function<void()> before;
        const char* edited;
        const char* next;
    };
    const Case cases[] = {
        { "nothing", [] {}, "n4", "n5" },
        { "the next record, by another object of the thread", [&] { rename(5, "five"); }, "n4", "five" },
        { "the next record, by another connection", [&] { elsewhere(5, "five"); }, "n4", "five" },
        { "the edited record, by another connection", [&] { elsewhere(4, "four"); }, "four", "n5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(!QFile::exists(listPath()) || QFile::remove(listPath()));
        createList();
        Table t(listPath());
        t.Open();
        for (int i = 1; i <= 8; ++i)
            t.AppendRecord({ i, QStringLiteral("n%1").arg(i), i % 3, i * 1.0 });
        t.Refresh();
        for (t.First(); t.FieldByName("No").AsInteger() < 4; t.Next())
            ASSERT_FALSE(t.FieldByName("Name").AsString().isEmpty());
        c.before();
        for (const char* size : { "2,5", "3.25" }) { // twice: the second edit starts from the first
            t.Edit();
            t.FieldByName("Size").SetAsString(QString::fromLatin1(size));
            t.Post();
        }
        EXPECT_EQ(t.FieldByName("Name").AsString(), c.edited);
        EXPECT_DOUBLE_EQ(t.FieldByName("Size").AsFloat(), 3.25);
        Table fresh(listPath());
        fresh.Open();
        ASSERT_TRUE(fresh.Locate("No", 4));
        for (int i = 0; i < t.FieldCount(); ++i) {
            EXPECT_EQ(t.Fields(i).Value(), fresh.Fields(i).Value()) << i;
            EXPECT_EQ(t.Fields(i).Value().typeId(), fresh.Fields(i).Value().typeId()) << i;
        }
        t.Next();
        EXPECT_EQ(t.FieldByName("Name").AsString(), c.next);
        EXPECT_EQ(t.FieldByName("Class").AsInteger(), 2);
    }
}

// Listeners kept quiet over a run of changes hear of them once at its end:
// a reset and a move when records changed, a move alone when only the
// cursor did; quiet scopes nest.
TEST(TableListeners, QuietForAScopeTheyAreToldOnceAtItsEnd)
{
    createList();
    Table t(listPath());
    t.Open();
    t.AppendRecord({ 1, "one", 0, 1.0 });
    t.AppendRecord({ 2, "two", 0, 2.0 });
    std::vector<TableChange> heard;
    const int id = t.AddChangeListener([&](TableChange c) { heard.push_back(c); });
    const std::vector<TableChange> resetAndMove { TableChange::Reset, TableChange::Moved };
    const std::vector<TableChange> move { TableChange::Moved };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<TableChange> told;
    };
    const Case cases[] = {
        { "appended in a batch",
            [&] {
                TableBatch batch(t);
                for (int i = 3; i <= 5; ++i)
                    t.AppendRecord({ i, QStringLiteral("n%1").arg(i), 1, i * 1.0 });
                batch.Commit();
            },
            resetAndMove },
        { "moved",
            [&] {
                t.First();
                t.Next();
            },
            move },
        { "nothing", [] {}, {} },
    };
    for (const Case& c : cases) {
        heard.clear();
        {
            const TableControlsOff quiet(t);
            {
                const TableControlsOff inner(t);
                c.change();
            }
            EXPECT_TRUE(t.ControlsDisabled()) << c.what;
            EXPECT_TRUE(heard.empty()) << c.what;
        }
        EXPECT_FALSE(t.ControlsDisabled()) << c.what;
        EXPECT_EQ(heard, c.told) << c.what;
    }
    EXPECT_EQ(t.RecordCount(), 5);
    // A listener that fails on being told at the end of a scope is logged;
    // the scope still ends.
    t.RemoveChangeListener(id);
    t.AddChangeListener([](TableChange) { throw EDatabaseError("listener failed"); });
    {
        const TableControlsOff quiet(t);
        t.Last();
    }
    EXPECT_FALSE(t.ControlsDisabled());
}

// A record this object inserted is not read back after its commit, yet every
// field reads as a fresh reading of the file gives it, in value and type.
TEST(TableReadAhead, AnInsertedRecordReadsAsTheFileHoldsIt)
{
    const QString path = testenv::root() + "/Tables/Kinds.db";
    const std::vector<std::pair<TFieldType, int>> kinds = { { TFieldType::ftAutoInc, 0 }, { TFieldType::ftString, 4 },
        { TFieldType::ftSmallint, 0 }, { TFieldType::ftInteger, 0 }, { TFieldType::ftWord, 0 },
        { TFieldType::ftLargeint, 0 }, { TFieldType::ftBoolean, 0 }, { TFieldType::ftFloat, 0 },
        { TFieldType::ftCurrency, 0 }, { TFieldType::ftDate, 0 }, { TFieldType::ftTime, 0 },
        { TFieldType::ftDateTime, 0 }, { TFieldType::ftBytes, 3 }, { TFieldType::ftMemo, 0 },
        { TFieldType::ftBlob, 0 }, { TFieldType::ftString, 8 } };
    {
        Table t(path);
        for (size_t i = 0; i < kinds.size(); ++i)
            t.FieldDefs().Add(QStringLiteral("F%1").arg(i), kinds[i].first, kinds[i].second);
        t.IndexDefs().Add("ByText", "F1");
        t.CreateTable();
    }
    // Written as callers write them: text for numbers, numbers for text;
    // the last field is left empty.
    const QVariantList written = { QVariant(), QStringLiteral("abcdef"), QStringLiteral("-7"), 42, QStringLiteral("$ff"),
        QVariant::fromValue<qlonglong>(1LL << 40), QStringLiteral("True"), QStringLiteral("2,25"), 1.5,
        QDate(2024, 2, 29), QTime(13, 14, 15, 16), QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8, 9)),
        QByteArray("\x01\x02\x03", 3), QStringLiteral("memo \u00e9"), QByteArray("\x00\xff", 2), QVariant() };
    Table t(path);
    t.Open();
    t.SetIndexName("ByText");
    t.AppendRecord({ QVariant(), "zz" }); // the new record goes before it
    {
        TableBatch batch(t);
        t.AppendRecord(written);
        batch.Commit();
    }
    t.Refresh();
    Table fresh(path);
    fresh.Open();
    fresh.SetIndexName("ByText");
    fresh.First();
    ASSERT_EQ(t.RecNo(), 1);
    ASSERT_EQ(t.FieldByName("F1").AsString(), "abcd");
    for (int i = 0; i < t.FieldCount(); ++i) {
        SCOPED_TRACE(i);
        const QVariant ours = t.Fields(i).Value();
        const QVariant theirs = fresh.Fields(i).Value();
        EXPECT_EQ(ours.typeId(), theirs.typeId());
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(t.Fields(i).IsNull(), fresh.Fields(i).IsNull());
    }
}

// The record just inserted, changed by another table object of the thread or
// by another connection, shows the change: at once, or after Refresh.
TEST(TableReadAhead, AnInsertedRecordChangedElsewhereShowsTheChange)
{
    createList();
    Table t(listPath());
    t.Open();
    t.AppendRecord({ 1, "one", 0, 0.0 });
    Table neighbour(listPath());
    neighbour.Open();
    neighbour.Edit();
    neighbour.FieldByName("Name").SetAsString("uno");
    neighbour.Post();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "uno");

    t.AppendRecord({ 2, "two", 0, 0.0 });
    EXPECT_EQ(t.FieldByName("Name").AsString(), "two");
    std::thread writer([] {
        Table w(listPath());
        w.Open();
        w.Last();
        w.Edit();
        w.FieldByName("Name").SetAsString("dos");
        w.Post();
    });
    writer.join();
    t.Refresh();
    EXPECT_EQ(t.FieldByName("No").AsInteger(), 2);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "dos");
}

// Between transactions the table file alone holds every committed row, and a
// journal a crash leaves beside it never takes a committed row back; once
// closed, the table is its file alone.
TEST(TableBatch, CommittedRowsStayWithTheFileAloneOrWithTheJournalACrashLeaves)
{
    createList();
    const QString journal = listPath() + "-journal";
    {
        Table t(listPath());
        t.Open();
        TableBatch batch(t);
        for (int no : { 1, 2 }) {
            t.Append();
            t.FieldByName("No").SetAsInteger(no);
            t.Post();
        }
        batch.Commit();
        // The table is named after its file: the copies keep the name in folders of their own.
        const QString alone = testenv::root() + "/Alone/List.db";
        const QString crashed = testenv::root() + "/Crashed/List.db";
        ASSERT_TRUE(QDir().mkpath(testenv::root() + "/Alone") && QDir().mkpath(testenv::root() + "/Crashed"));
        ASSERT_TRUE(QFile::copy(listPath(), alone));
        ASSERT_TRUE(QFile::copy(listPath(), crashed));
        if (QFile::exists(journal)) {
            ASSERT_TRUE(QFile::copy(journal, crashed + "-journal"));
        }
        for (const QString& copy : { alone, crashed }) {
            Table c(copy);
            c.Open();
            EXPECT_EQ(c.RecordCount(), 2) << copy.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(journal));
}

TEST(TableBatch, UpdateRecordsWritesEveryRowAsOneChangeAndKeepsTheOrder)
{
    createList();
    Table t(listPath());
    t.Open();
    for (int i = 1; i <= 4; ++i)
        t.AppendRecord({ i, QStringLiteral("n%1").arg(i), i % 2, 1.0 * i });
    t.SetIndexName("ClassSize");
    ASSERT_TRUE(t.Locate("No", 3));
    (void)t.FieldByName("Size").AsFloat(); // values read ahead before the write
    EXPECT_EQ(t.UpdateRecords("No", { "Size", "Name" }, { { 10.0, "ten", 77 } }), 0) << "a key of no record";
    EXPECT_EQ(t.UpdateRecords("No", { "Size", "Name" }, { { 10.0, "ten", 1 }, { 40.0, "forty", 4 }, { 9.0, "x", 99 } }),
        2);
    EXPECT_EQ(t.FieldByName("No").AsInteger(), 3) << "the cursor stays";
    EXPECT_EQ(TableNumbers(t), (QList<int> { 1, 3, 4, 2 })) << "the order follows the new sizes";
    ASSERT_TRUE(t.Locate("No", 1));
    EXPECT_EQ(t.FieldByName("Name").AsString(), "ten");
    EXPECT_DOUBLE_EQ(t.FieldByName("Size").AsFloat(), 10.0);

    // A row that cannot be written leaves every row as it was.
    EXPECT_THROW(t.UpdateRecords("No", { "Size" }, { { 5.0, 1 }, { 6.0 } }), EDatabaseError);
    ASSERT_TRUE(t.Locate("No", 1));
    EXPECT_DOUBLE_EQ(t.FieldByName("Size").AsFloat(), 10.0);
    EXPECT_THROW(t.UpdateRecords("Nope", { "Size" }, { { 5.0, 1 } }), EDatabaseError);
}

namespace
{

QString namesPath()
{
    return testenv::root() + "/Tables/Names.db";
}

// Names: No, Name (text); indexes on Name as it is, without case, descending
// and both.
void createNames()
{
    QFile::remove(namesPath());
    Table t(namesPath());
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Name", TFieldType::ftString, 16);
    t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
    t.IndexDefs().Add("Plain", "Name");
    t.IndexDefs().Add("NoCase", "Name", ixCaseInsensitive);
    t.IndexDefs().Add("Down", "Name", ixDescending);
    t.IndexDefs().Add("DownNoCase", "Name", ixDescending | ixCaseInsensitive);
    t.CreateTable();
}

// Appends each name (a null one for "<null>") without reading the order
// again in between and checks after each that the kept order and the new
// record's place are those a fresh reading of the file gives.
void appendKeepingOrder(const QString& path, const QString& order, const QStringList& toAdd)
{
    Table t(path);
    t.Open();
    SetTableOrder(t, order);
    Table fresh(path);
    fresh.Open();
    SetTableOrder(fresh, order);
    int no = 100;
    for (const QString& name : toAdd) {
        t.Append();
        t.FieldByName("No").SetAsInteger(++no);
        if (name != QLatin1String("<null>"))
            t.FieldByName("Name").SetAsString(name);
        t.Post();
        const int placed = t.RecNo();
        fresh.Refresh();
        const QString what = order + " [" + toAdd.join('|') + "] after adding '" + name + "'";
        ASSERT_EQ(TableNames(t), TableNames(fresh)) << qPrintable(what);
        ASSERT_TRUE(fresh.Locate("No", no));
        EXPECT_EQ(placed, fresh.RecNo()) << qPrintable(what);
    }
}

} // namespace

TEST(TableOrderUpkeep, TextKeysAppendedWithoutRereadingTakeThePlaceTheFileGives)
{
    // Runs that mostly append at the end, with keys that fall between the
    // records already there: UTF-8 byte order differs from UTF-16 order
    // (U+E000 before a character beyond U+FFFF), upper case orders before
    // lower case unless the key ignores case, a shorter equal start first,
    // empty text after a null one, equal keys in the order of adding.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString privateUse = QString(QChar(0xE000));
    const QStringList runs[] = {
        { "a", "a", "ab", "b", QString::fromUtf8("\xC3\xA9"), "z", emoji, privateUse, "B", "", "<null>", "", "ab",
            "abc" },
        { "<null>", "", "", "Bass", "bass", "BASS", "carp", "Carp", "cod", "b", "[", "_", "`" },
        { "9", "10", "99", "100", "a 1", "a", QString::fromUtf8("a\xC3\xA9"), QString::fromUtf8("a\xC3\x89"), "aZ",
            "az" },
    };
    for (const char* order : { "Plain", "NoCase", "Down", "DownNoCase", "Name;No" }) {
        for (const QStringList& run : runs) {
            createNames();
            appendKeepingOrder(namesPath(), order, run);
        }
    }
}

TEST(TableOrderUpkeep, TextInAColumnThatCollatesOtherwiseTakesThePlaceTheFileGives)
{
    // A file written by another tool whose text column ignores case: "b"
    // orders before "C" there, though its byte is greater.
    const QString path = testenv::root() + "/Tables/Outside.db";
    QFile::remove(path);
    QDir().mkpath(testenv::root() + "/Tables");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Outside (No INTEGER NOT NULL, Name TEXT COLLATE NOCASE)")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    appendKeepingOrder(path, "Name", { "a", "C", "b", "B", "d" });
}

TEST(TableOrderUpkeep, AKeyChangedElsewhereBeforeARefreshIsNotTakenFromMemory)
{
    // The last record's key grows elsewhere between this object's append and
    // its refresh: a record appended next with a key between the old and the
    // new value belongs before it, not at the end.
    for (const bool otherThread : { false, true }) {
        createNames();
        Table t(namesPath());
        t.Open();
        t.SetIndexName("Plain");
        for (const char* name : { "c", "m" }) {
            t.Append();
            t.FieldByName("No").SetAsInteger(name[0]);
            t.FieldByName("Name").SetAsString(name);
            t.Post();
        }
        t.Refresh();
        const auto grow = [] {
            Table other(namesPath());
            other.Open();
            ASSERT_TRUE(other.Locate("Name", "m"));
            other.Edit();
            other.FieldByName("Name").SetAsString("x");
            other.Post();
        };
        if (otherThread)
            std::thread(grow).join();
        else
            grow();
        t.Refresh();
        t.Append();
        t.FieldByName("No").SetAsInteger(1);
        t.FieldByName("Name").SetAsString("p");
        t.Post();
        EXPECT_EQ(t.RecNo(), 2);
        EXPECT_EQ(TableNames(t), QStringList({ "c", "p", "x" })) << (otherThread ? "another thread" : "this thread");
    }
}

namespace
{
// What `read` finds in a table file through a connection of its own, as
// another program would, past the table layer.
QStringList ReadPast(const QString& path, const std::function<void(QSqlQuery&, QStringList&)>& read)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bulkcheck"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            read(q, out);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bulkcheck"));
    return out;
}

// The statements of the file's own indexes (not those the engine keeps for the key).
QStringList IndexStatements()
{
    return ReadPast(listPath(), [](QSqlQuery& q, QStringList& out) {
        q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
        while (q.next())
            out << q.value(0).toString();
    });
}
} // namespace

// Many records appended at once: the order and the indexes are those that
// appending them one by one gives, the last one appended is the current
// record, and outside a batch a bulk append is refused.
TEST(TableBulkAppend, RecordsAndIndexesAreThoseOfOneByOneAppends)
{
    createList();
    const QStringList indexes = IndexStatements();
    ASSERT_EQ(indexes.size(), 2);
    Table t(listPath());
    t.Open();
    EXPECT_THROW(t.BeginBulkAppend(), EDatabaseError);
    t.SetIndexName("Name");
    {
        TableBatch batch(t);
        TableBulkAppend rows(t);
        for (const auto& [no, name] : { std::pair { 3, "cedar" }, { 1, "Birch" }, { 2, "alder" } })
            rows.Append({ no, name, no % 2, no * 1.5 });
        rows.Finish();
        EXPECT_EQ(t.FieldByName("No").AsInteger(), 2);
        batch.Commit();
    }
    EXPECT_EQ(countSeenElsewhere(), 3);
    EXPECT_EQ(TableNames(t), QStringList({ "alder", "Birch", "cedar" }));
    t.SetIndexName("ClassSize");
    EXPECT_EQ(TableNumbers(t), QList<int>({ 3, 1, 2 }));
    readThroughIndex(t, "ClassSize");
    EXPECT_EQ(TableNumbers(t), QList<int>({ 3, 1, 2 }));
    EXPECT_EQ(IndexStatements(), indexes);
}

// A key given twice raises, for the table's key when the record's run is
// written and at the end for a unique index; the batch's rollback leaves
// the table and its indexes as they were before.
TEST(TableBulkAppend, ADuplicateKeyIsRefusedAndTheRollbackKeepsTheIndexes)
{
    for (const bool uniqueName : { false, true }) {
        QFile::remove(listPath());
        {
            Table t(listPath());
            t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
            t.FieldDefs().Add("Name", TFieldType::ftString, 16);
            t.FieldDefs().Add("Class", TFieldType::ftInteger);
            t.FieldDefs().Add("Size", TFieldType::ftFloat);
            t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
            t.IndexDefs().Add("Name", "Name", uniqueName ? ixUnique : 0);
            t.CreateTable();
            t.Open();
            t.AppendRecord({ 9, "nine", 0, 9.0 });
        }
        const QStringList indexes = IndexStatements();
        Table t(listPath());
        t.Open();
        {
            TableBatch batch(t);
            t.EmptyTable();
            try {
                TableBulkAppend rows(t);
                rows.Append({ 1, "one", 0, 1.0 });
                rows.Append({ uniqueName ? 2 : 1, "one", 0, 1.0 });
                rows.Finish();
                ADD_FAILURE() << "no error for a key given twice; unique name " << uniqueName;
            } catch (const EDatabaseError&) {
            }
        }
        EXPECT_EQ(IndexStatements(), indexes) << uniqueName;
        EXPECT_EQ(countSeenElsewhere(), 1) << uniqueName;
        t.Refresh();
        EXPECT_EQ(TableNumbers(t), QList<int>({ 9 })) << uniqueName;
    }
}

// Records that do not fit the table are refused one by one, each before
// anything of it is written, and the bulk append goes on: too many values,
// a text that is no number, a number wider than its field, a missing key.
// What goes in is stored as Post stores it: a name too long is cut to its
// field, a number given as text converted, text beyond ASCII kept whole.
TEST(TableBulkAppend, ARecordThatDoesNotFitIsRefusedAndTheRestGoIn)
{
    createList();
    Table t(listPath());
    t.Open();
    const struct {
        const char* what;
        QVariantList values;
    } refused[] = {
        { "more values than fields", { 5, "five", 0, 5.0, 99 } },
        { "a text that is no number", { 5, "five", "many", 5.0 } },
        { "a number wider than its field", { 5, "five", qlonglong(1) << 40, 5.0 } },
        { "a size that is no number", { 5, "five", 0, "big" } },
        { "no key", { QVariant(), "five", 0, 5.0 } },
    };
    {
        TableBatch batch(t);
        TableBulkAppend rows(t);
        rows.Append({ 1, "a name longer than its field", 2, 1.5 });
        for (const auto& r : refused)
            EXPECT_THROW(rows.Append(r.values), Exception) << r.what;
        rows.Append({ 2, QStringLiteral("Grö\u00dfe \u6e2c\u5b9a"), "7", 2.5 });
        rows.Append({ 3, QVariant(), QVariant(), QVariant() });
        rows.Finish();
        batch.Commit();
    }
    t.SetIndexName("");
    EXPECT_EQ(TableNumbers(t), QList<int>({ 1, 2, 3 }));
    t.First();
    EXPECT_EQ(t.FieldByName("Name").AsString(), QStringLiteral("a name longer th"));
    EXPECT_EQ(t.FieldByName("Class").AsInteger(), 2);
    t.Next();
    EXPECT_EQ(t.FieldByName("Name").AsString(), QStringLiteral("Grö\u00dfe \u6e2c\u5b9a"));
    EXPECT_EQ(t.FieldByName("Class").AsInteger(), 7);
    EXPECT_DOUBLE_EQ(t.FieldByName("Size").AsFloat(), 2.5);
    t.Next();
    EXPECT_TRUE(t.FieldByName("Name").IsNull());
    EXPECT_TRUE(t.FieldByName("Size").IsNull());
    // The same values posted one by one are stored alike, field for field.
    const std::vector<QVariantList> bulk = t.ReadRecords({ "No", "Name", "Class", "Size" });
    t.EmptyTable();
    t.AppendRecord({ 1, "a name longer than its field", 2, 1.5 });
    t.AppendRecord({ 2, QStringLiteral("Grö\u00dfe \u6e2c\u5b9a"), "7", 2.5 });
    t.AppendRecord({ 3, QVariant(), QVariant(), QVariant() });
    EXPECT_EQ(t.ReadRecords({ "No", "Name", "Class", "Size" }), bulk);
}

// A batch rolled back after a whole bulk append, or a table closed in the
// middle of one, leaves the records and the indexes as they were; the table
// takes a bulk append again afterwards.
TEST(TableBulkAppend, ARollbackOrACloseLeavesTheTableAsItWas)
{
    createList();
    const QStringList indexes = IndexStatements();
    Table t(listPath());
    t.Open();
    t.AppendRecord({ 9, "nine", 0, 9.0 });
    for (const bool close : { false, true }) {
        {
            TableBatch batch(t);
            t.EmptyTable();
            TableBulkAppend rows(t);
            for (int no = 1; no <= 500; ++no)
                rows.Append({ no, QString::number(no), no % 7, no * 0.5 });
            if (close) {
                t.Close();
            } else {
                rows.Finish();
                EXPECT_EQ(t.RecordCount(), 500);
            }
        }
        if (close)
            t.Open();
        EXPECT_EQ(IndexStatements(), indexes) << close;
        EXPECT_EQ(countSeenElsewhere(), 1) << close;
        t.Refresh();
        EXPECT_EQ(TableNumbers(t), QList<int>({ 9 })) << close;
    }
    {
        TableBatch batch(t);
        TableBulkAppend rows(t);
        rows.Append({ 10, "ten", 1, 10.0 });
        rows.Finish();
        batch.Commit();
    }
    EXPECT_EQ(countSeenElsewhere(), 2);
    // The indexes the key's order does not need wait until an order needs them.
    EXPECT_EQ(t.IndexDefs().Count(), 3);
    for (const char* order : { "Name", "ClassSize", "" })
        readThroughIndex(t, order);
    EXPECT_EQ(IndexStatements(), indexes);
}

// After a bulk append the unique indexes and the current order's are made;
// the others are listed in the file and made by the first table object on
// it whose range on an order needs one, which then reads that order by it.
// A table opened read-only reads such an order without making the index.
TEST(TableBulkAppend, IndexesNoOrderNeedsYetAreMadeWhenARangeFirstNeedsOne)
{
    createList();
    const QStringList indexes = IndexStatements();
    ASSERT_EQ(indexes.size(), 2);
    Table t(listPath());
    t.Open();
    t.SetIndexName("Name");
    {
        TableBatch batch(t);
        TableBulkAppend rows(t);
        for (int no = 1; no <= 300; ++no)
            rows.Append({ no, QStringLiteral("n%1").arg(1000 - no), no % 5, (no * 7) % 11 * 0.5 });
        rows.Finish();
        batch.Commit();
    }
    const QStringList made = IndexStatements();
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].contains(QStringLiteral("ix_Name"))) << made[0].toStdString();

    // What the order by class and size must be.
    std::vector<std::tuple<int, double, int>> expected;
    for (int no = 1; no <= 300; ++no)
        expected.emplace_back(no % 5, (no * 7) % 11 * 0.5, no);
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) > std::get<0>(b);
        if (std::get<1>(a) != std::get<1>(b))
            return std::get<1>(a) > std::get<1>(b);
        return std::get<2>(a) < std::get<2>(b); // as stored: the records went in by number
    });
    QList<int> byClassSize;
    for (const auto& e : expected)
        byClassSize << std::get<2>(e);

    {
        Table readOnly(listPath());
        readOnly.SetReadOnly(true);
        readOnly.Open();
        ASSERT_GE(readOnly.IndexDefs().IndexOf("ClassSize"), 0) << "a waiting index is listed as the table's";
        readOnly.SetIndexName("ClassSize");
        EXPECT_EQ(TableNumbers(readOnly), byClassSize);
        EXPECT_EQ(IndexStatements().size(), 1) << "a read-only table makes no index";
    }
    Table other(listPath());
    other.Open();
    EXPECT_EQ(other.IndexDefs().Count(), 3);
    other.SetIndexName("ClassSize");
    EXPECT_EQ(TableNumbers(other), byClassSize);
    EXPECT_EQ(IndexStatements().size(), 1) << "the whole table in an order is sorted without its index";
    readThroughIndex(other, "ClassSize");
    EXPECT_EQ(TableNumbers(other), byClassSize);
    EXPECT_EQ(IndexStatements(), indexes);
    // Made once: the first object's own order needs nothing more.
    t.SetIndexName("ClassSize");
    EXPECT_EQ(TableNumbers(t), byClassSize);
    other.Close();
    other.Open();
    EXPECT_EQ(other.IndexDefs().Count(), 3);
    EXPECT_EQ(IndexStatements(), indexes);
}

// A search in an order whose index waits (FindKey, FindNearest), or by a
// field whose index waits (Locate, Lookup), makes that index first rather
// than read every record at every call, and finds what it finds without it.
TEST(TableBulkAppend, ASearchByAFieldWhoseIndexWaitsMakesItsIndex)
{
    const struct {
        const char* what;
        const char* order;
        const char* index;
        std::function<bool(Table&)> search;
        int found;
    } searches[] = {
        { "FindKey", "ClassSize", "ix_ClassSize", [](Table& t) { return t.FindKey({ 3, 2.5 }); }, 18 },
        { "FindNearest", "Name", "ix_Name",
            [](Table& t) {
                t.FindNearest({ QStringLiteral("N0900") });
                return true;
            },
            100 },
        { "Locate", "", "ix_Name", [](Table& t) { return t.Locate("Name", QStringLiteral("n0995")); }, 5 },
        { "Lookup", "", "ix_Name",
            [](Table& t) {
                t.First();
                return t.Lookup("Name", { QStringLiteral("n0990") }, "No").toInt() == 10;
            },
            1 },
    };
    for (const auto& s : searches) {
        createList();
        Table t(listPath());
        t.Open();
        {
            TableBatch batch(t);
            TableBulkAppend rows(t);
            for (int no = 1; no <= 300; ++no)
                rows.Append({ no, QStringLiteral("n%1").arg(1000 - no, 4, 10, QLatin1Char('0')), no % 5,
                    (no * 7) % 11 * 0.5 });
            rows.Finish();
            batch.Commit();
        }
        ASSERT_TRUE(IndexStatements().isEmpty()) << s.what;
        t.SetIndexName(QString::fromLatin1(s.order));
        EXPECT_TRUE(s.search(t)) << s.what;
        EXPECT_EQ(t.FieldByName("No").AsInteger(), s.found) << s.what;
        const QStringList made = IndexStatements();
        EXPECT_TRUE(made.size() == 1 && made[0].contains(QLatin1String(s.index))) << s.what << " " << made.join(", ").toStdString();
    }
}

// A batch rolled back after a bulk append leaves the indexes waiting as
// they were: none when all were made.
TEST(TableBulkAppend, ARollbackTakesBackTheIndexesLeftWaiting)
{
    createList();
    const QStringList indexes = IndexStatements();
    Table t(listPath());
    t.Open();
    {
        TableBatch batch(t);
        TableBulkAppend rows(t);
        rows.Append({ 1, "one", 1, 1.0 });
        rows.Finish();
    }
    EXPECT_EQ(IndexStatements(), indexes);
    Table other(listPath());
    other.Open();
    readThroughIndex(other, "ClassSize");
    EXPECT_EQ(IndexStatements(), indexes);
    EXPECT_EQ(other.IndexDefs().Count(), 3);
}

// After a bulk append an order whose index waits is sorted in memory, in
// the engine's own order (nulls first, numbers by value, text by its bytes
// or without case, down for a descending index, equal keys by record
// number), and the index stays waiting: a click on a column of a million
// records answers without making it.
namespace
{
QString typesPath()
{
    return testenv::root() + "/Tables/Types.db";
}

// Every stored value of the table Types in record order, with its kind, as
// the engine itself gives them back.
QStringList storedLiterals()
{
    return ReadPast(typesPath(), [](QSqlQuery& q, QStringList& out) {
        q.exec(QStringLiteral("SELECT * FROM Types ORDER BY rowid"));
        const int columns = q.record().count();
        QStringList select;
        for (int c = 0; c < columns; ++c)
            select << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(q.record().fieldName(c));
        q.finish();
        q.exec("SELECT " + select.join(", ") + " FROM Types ORDER BY rowid");
        while (q.next())
            for (int c = 0; c < columns; ++c)
                out << q.value(c).toString();
    });
}

// The values of record n of Types, of every kind of field, some given as
// another kind, some too long, some empty.
QVariantList typesRecord(int n)
{
    const QVariant text[] = { QStringLiteral("longer than its field"), QStringLiteral("Gr\u00f6\u00dfe"), QVariant(),
        QString::number(n), QString() };
    return { n, text[n % 5], n % 3 == 0 ? QVariant(QString::number(n)) : QVariant(n), n % 100,
        QVariant::fromValue<qlonglong>(qlonglong(n) << 33), n % 7 == 0 ? QVariant(QStringLiteral("1.5")) : QVariant(n * 0.25),
        n % 2 == 0, QDate(2026, 1, 1).addDays(n % 300), QTime(0, 0).addMSecs(n * 1000 + 5),
        QDateTime(QDate(2026, 12, 18), QTime(13, n % 60, n % 60, n % 1000)), QByteArray(n % 4, static_cast<char>(n)),
        QString(n % 3, QLatin1Char('x')) + QStringLiteral("\u00e9") };
}
} // namespace

// A bulk append holds its records and writes them in runs of thousands by
// one statement: what it stores, run or remainder, is what appending the
// records one by one stores, value for value and kind for kind.
TEST(TableBulkAppend, RunsOfRecordsAreStoredAsOneByOneAppendsStoreThem)
{
    {
        Table t(typesPath());
        t.FieldDefs().Add("Key", TFieldType::ftInteger, 0, true);
        t.FieldDefs().Add("Text", TFieldType::ftString, 8);
        t.FieldDefs().Add("Whole", TFieldType::ftInteger);
        t.FieldDefs().Add("Small", TFieldType::ftSmallint);
        t.FieldDefs().Add("Large", TFieldType::ftLargeint);
        t.FieldDefs().Add("Real", TFieldType::ftFloat);
        t.FieldDefs().Add("Flag", TFieldType::ftBoolean);
        t.FieldDefs().Add("Day", TFieldType::ftDate);
        t.FieldDefs().Add("Hour", TFieldType::ftTime);
        t.FieldDefs().Add("Moment", TFieldType::ftDateTime);
        t.FieldDefs().Add("Bytes", TFieldType::ftBlob);
        t.FieldDefs().Add("Note", TFieldType::ftMemo);
        t.IndexDefs().Add("", "Key", ixPrimary | ixUnique);
        t.IndexDefs().Add("Text", "Text");
        t.CreateTable();
    }
    constexpr int kRecords = 5000; // a whole run and a remainder
    Table t(typesPath());
    t.Open();
    {
        TableBatch batch(t);
        for (int n = 1; n <= kRecords; ++n)
            t.AppendRecord(typesRecord(n));
        batch.Commit();
    }
    const QStringList oneByOne = storedLiterals();
    ASSERT_EQ(oneByOne.size(), kRecords * 12);
    {
        TableBatch batch(t);
        t.EmptyTable();
        TableBulkAppend rows(t);
        for (int n = 1; n <= kRecords; ++n)
            rows.Append(typesRecord(n));
        rows.Finish();
        batch.Commit();
    }
    EXPECT_EQ(storedLiterals(), oneByOne);
}

// The records a bulk append holds belong to its batch: a commit in the
// middle of the append writes them, a rollback drops them.
TEST(TableBulkAppend, RecordsHeldAreWrittenByTheCommitAndDroppedByTheRollback)
{
    for (const bool commit : { true, false }) {
        createList();
        Table t(listPath());
        t.Open();
        {
            TableBatch batch(t);
            TableBulkAppend rows(t);
            for (int no = 1; no <= 10; ++no)
                rows.Append({ no, QString::number(no), no % 3, no * 0.5 });
            if (commit)
                batch.Commit();
            else
                t.Rollback();
            rows.Finish();
        }
        EXPECT_EQ(countSeenElsewhere(), commit ? 10 : 0) << commit;
        t.Refresh();
        EXPECT_EQ(t.RecordCount(), commit ? 10 : 0) << commit;
    }
}

// A record that breaks the table's key in the middle of a run is refused
// alone: the error reaches the caller once, and the run's other records go
// in as they would one at a time.
TEST(TableBulkAppend, ARecordTheKeyRefusesInARunIsRefusedAlone)
{
    createList();
    Table t(listPath());
    t.Open();
    constexpr int kRecords = 5000;
    int raised = 0;
    {
        TableBatch batch(t);
        {
            TableBulkAppend rows(t);
            for (int no = 1; no <= kRecords; ++no) {
                try {
                    rows.Append({ no == 2500 ? 10 : no, QString::number(no), no % 3, no * 0.5 });
                } catch (const EDatabaseError&) {
                    ++raised;
                }
            }
            try {
                rows.Finish();
            } catch (const EDatabaseError&) {
                ++raised;
            }
        }
        batch.Commit();
    }
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(countSeenElsewhere(), kRecords - 1);
    t.Refresh();
    t.SetIndexName("");
    const QList<int> numbers = TableNumbers(t);
    ASSERT_EQ(numbers.size(), kRecords - 1);
    EXPECT_FALSE(numbers.contains(2500));
    EXPECT_EQ(numbers.back(), kRecords);
}

// An order by one column whose index waits, of reals alone or of whole
// numbers alone (going down or up, with ties), is the engine's order.
TEST(TableBulkAppend, AnOrderByOneNumberColumnIsSortedAsTheEngineSortsIt)
{
    const auto create = [](const QString& path) {
        Table t(path);
        t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
        t.FieldDefs().Add("Size", TFieldType::ftFloat, 0, true);
        t.FieldDefs().Add("Class", TFieldType::ftInteger, 0, true);
        t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
        t.IndexDefs().Add("Size", "Size", ixDescending);
        t.IndexDefs().Add("Class", "Class");
        t.CreateTable();
    };
    const auto fill = [](Table& t, bool bulk) {
        TableBatch batch(t);
        std::unique_ptr<TableBulkAppend> rows(bulk ? new TableBulkAppend(t) : nullptr);
        for (int no = 1; no <= 300; ++no) {
            const QVariantList record { no, (no * 37 % 101) * 0.25 - 7.0, no * 13 % 17 - 8 };
            if (rows)
                rows->Append(record);
            else
                t.AppendRecord(record);
        }
        if (rows)
            rows->Finish();
        batch.Commit();
    };
    const QString waitingPath = testenv::root() + "/Tables/Waiting.db";
    const QString madePath = testenv::root() + "/Tables/Made.db";
    create(waitingPath);
    create(madePath);
    Table waiting(waitingPath);
    waiting.Open();
    fill(waiting, true);
    Table made(madePath);
    made.Open();
    fill(made, false);
    for (const char* order : { "Size", "Class" }) {
        SCOPED_TRACE(order);
        waiting.SetIndexName(QString::fromLatin1(order));
        made.SetIndexName(QString::fromLatin1(order));
        EXPECT_EQ(TableNumbers(waiting), TableNumbers(made));
    }
}

TEST(TableBulkAppend, AnOrderWhoseIndexWaitsIsSortedAsTheEngineSortsIt)
{
    createList();
    const QVariant none;
    const QVariantList names { "beta", "Beta", none, "alpha", "ALPHA", "10", "9", "b", "", "Zeta", "\xc3\xa9t\xc3\xa9" };
    const QVariantList classes { 3, none, 1, 3, 2, none, 0, -4 };
    const QVariantList sizes { 1.5, 2, none, -0.25, 2.0, 7, 1e9, 0.0, 3.25 };
    auto fill = [&](Table& t, bool bulk) {
        TableBatch batch(t);
        std::unique_ptr<TableBulkAppend> rows(bulk ? new TableBulkAppend(t) : nullptr);
        for (int no = 1; no <= 200; ++no) {
            const QVariantList record { no, names[no % names.size()], classes[(no / 3) % classes.size()],
                sizes[(no * 5) % sizes.size()] };
            if (rows)
                rows->Append(record);
            else
                t.AppendRecord(record);
        }
        if (rows)
            rows->Finish();
        batch.Commit();
    };
    Table t(listPath());
    t.Open();
    fill(t, true);
    ASSERT_EQ(IndexStatements().size(), 0) << "both secondary indexes wait";

    // The same records in a table whose indexes are made: the engine's order.
    const QString madePath = testenv::root() + "/Tables/Made.db";
    createList(madePath);
    Table made(madePath);
    made.Open();
    fill(made, false);

    for (const char* order : { "Name", "ClassSize" }) {
        SCOPED_TRACE(order);
        made.SetIndexName(QString::fromLatin1(order));
        t.SetIndexName(QString::fromLatin1(order));
        EXPECT_EQ(TableNumbers(t), TableNumbers(made));
        EXPECT_EQ(IndexStatements().size(), 0) << "the sort made the index";
    }
    // A range on the order still reads it through its index, made then.
    t.SetIndexName("Name");
    t.SetRange({ "b" }, { "beta" });
    int inRange = 0;
    for (int no = 1; no <= 200; ++no)
        inRange += names[no % names.size()].toString().toLower().startsWith(QLatin1Char('b')) ? 1 : 0;
    EXPECT_EQ(t.RecordCount(), inRange);
    EXPECT_EQ(IndexStatements().size(), 1);
}
