#include <thread>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"

namespace
{

QString listPath()
{
    return testenv::root() + "/Tables/List.db";
}

// List: No (key), Name, Class, Size; indexes on Name (case-insensitive) and
// Class;Size (descending).
void createList()
{
    Table t(listPath());
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Name", TFieldType::ftString, 16);
    t.FieldDefs().Add("Class", TFieldType::ftInteger);
    t.FieldDefs().Add("Size", TFieldType::ftFloat);
    t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
    t.IndexDefs().Add("Name", "Name", ixCaseInsensitive);
    t.IndexDefs().Add("ClassSize", "Class;Size", ixDescending);
    t.CreateTable();
}

QList<int> numbers(Table& t)
{
    QList<int> out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName("No").AsInteger();
    return out;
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
    EXPECT_EQ(numbers(t), QList<int>({ 1 }));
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
    EXPECT_EQ(numbers(t), QList<int>({ 1, 2 }));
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
            const QList<int> upkept = numbers(t);
            t.Refresh();
            ASSERT_EQ(numbers(t), upkept) << o.index << o.fields << " after adding " << nos[i];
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
            const QList<int> upkept = numbers(t);
            t.Refresh();
            ASSERT_EQ(numbers(t), upkept) << o.index << o.fields << " after editing " << no;
            ASSERT_TRUE(t.Locate("No", no));
            EXPECT_EQ(t.RecNo(), placed);
        }
        ASSERT_TRUE(t.Locate("No", 4));
        const int at = t.RecNo();
        t.Delete();
        EXPECT_EQ(t.RecNo(), std::min(at, 9));
        const QList<int> upkept = numbers(t);
        t.Refresh();
        EXPECT_EQ(numbers(t), upkept);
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
