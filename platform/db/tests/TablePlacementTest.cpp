// Where a changed record goes in the kept order, and when Refresh may keep
// that order rather than read it again.
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "platform/db/Connection.h"
#include "platform/db/Table.h"
#include "platform/db/TableImpl.h"
#include "platform/db/tests/TableNames.h"
#include "platform/testing/TestEnv.h"

namespace
{

QString tablePath(const char* name)
{
    return testenv::root() + "/Tables/" + name + ".db";
}

// Items: No (key), Name (text, may be null), Class and Size (may be null),
// Grp (never null); indexes over text as it is, without case, going down,
// over two fields going down, over the never-null field.
void createItems(const QString& path)
{
    QFile::remove(path);
    Table t(path);
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Name", TFieldType::ftString, 16);
    t.FieldDefs().Add("Class", TFieldType::ftInteger);
    t.FieldDefs().Add("Size", TFieldType::ftFloat);
    t.FieldDefs().Add("Grp", TFieldType::ftInteger, 0, true);
    t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
    t.IndexDefs().Add("Plain", "Name");
    t.IndexDefs().Add("NoCase", "Name", ixCaseInsensitive);
    t.IndexDefs().Add("Down", "Name", ixDescending);
    t.IndexDefs().Add("DownNoCase", "Name", ixDescending | ixCaseInsensitive);
    t.IndexDefs().Add("ClassSize", "Class;Size", ixDescending);
    t.IndexDefs().Add("Grp", "Grp");
    t.CreateTable();
}

// The statements the engine runs for this thread's connection to a table's
// file, from the start of the scope.
class StatementLog
{
public:
    explicit StatementLog(const Table& t)
    {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            const QSqlDatabase db = QSqlDatabase::database(name, false);
            if (name.startsWith(QLatin1String("kyrdb:")) && db.databaseName() == t.FilePath())
                handle = kyrdb::EngineHandle(db);
        }
        if (handle)
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementLog::onStatement, this);
    }
    ~StatementLog()
    {
        if (handle)
            sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    [[nodiscard]] bool Attached() const { return handle != nullptr; }
    [[nodiscard]] int Starting(const char* start) const
    {
        int n = 0;
        for (const QString& s : run)
            n += s.startsWith(QLatin1String(start)) ? 1 : 0;
        return n;
    }
    [[nodiscard]] int Containing(const char* part) const
    {
        int n = 0;
        for (const QString& s : run)
            n += s.contains(QLatin1String(part)) ? 1 : 0;
        return n;
    }
    void Clear() { run.clear(); }

private:
    static int onStatement(unsigned, void* self, void* statement, void*)
    {
        static_cast<StatementLog*>(self)->run
            << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }
    sqlite3* handle = nullptr;
    QStringList run;
};

// One step of a run of changes, the same for every table it is played on.
struct Step {
    enum Kind { Add, EditKeys, Delete, Refresh, BatchStart, BatchEnd } kind;
    int no = 0;
    QVariant name, cls, size;
    int grp = 0;
};

std::vector<Step> randomRun(unsigned seed, int length)
{
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Few values, so that keys tie; case variants, an empty text and nulls.
    const QVariant names[] = { QVariant(), "", "a", "A", "ab", "Ab", "b", "B", "ba", "c", "zz",
        QString::fromUtf8("\xC3\xA9") };
    const QVariant classes[] = { QVariant(), 0, 1, 2, 3 };
    const QVariant sizes[] = { QVariant(), 0.5, 1.0, 1.5, 2.0, -1.0 };
    std::vector<Step> steps;
    std::vector<int> present;
    int next = 1;
    bool inBatch = false;
    for (int i = 0; i < length; ++i) {
        const int r = pick(100);
        Step s { Step::Add };
        if (r < 6) {
            s.kind = inBatch ? Step::BatchEnd : Step::BatchStart;
            inBatch = !inBatch;
        } else if (r < 14 && !inBatch) {
            s.kind = Step::Refresh;
        } else if (r < 30 && !present.empty()) {
            s.kind = Step::EditKeys;
            s.no = present[static_cast<size_t>(pick(static_cast<int>(present.size())))];
        } else if (r < 35 && !present.empty()) {
            s.kind = Step::Delete;
            const size_t at = static_cast<size_t>(pick(static_cast<int>(present.size())));
            s.no = present[at];
            present.erase(present.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            // Distinct and out of order, so that the key field places too.
            s.no = next++ * 37 % 1009 + 1;
            present.push_back(s.no);
        }
        s.name = names[pick(std::size(names))];
        s.cls = classes[pick(std::size(classes))];
        s.size = sizes[pick(std::size(sizes))];
        s.grp = pick(6);
        steps.push_back(s);
    }
    if (inBatch)
        steps.push_back(Step { Step::BatchEnd });
    return steps;
}

void play(Table& t, const Step& s)
{
    switch (s.kind) {
    case Step::Add:
    case Step::EditKeys:
        if (s.kind == Step::Add) {
            t.Append();
            t.FieldByName("No").SetAsInteger(s.no);
        } else {
            if (!t.Locate("No", s.no))
                return; // outside the range: out of sight alike
            t.Edit();
        }
        t.FieldByName("Name").SetValue(s.name.isValid() ? s.name : NullVariant());
        t.FieldByName("Class").SetValue(s.cls.isValid() ? s.cls : NullVariant());
        t.FieldByName("Size").SetValue(s.size.isValid() ? s.size : NullVariant());
        t.FieldByName("Grp").SetAsInteger(s.grp);
        t.Post();
        break;
    case Step::Delete:
        if (t.Locate("No", s.no))
            t.Delete();
        break;
    case Step::Refresh:
        t.Refresh();
        break;
    case Step::BatchStart:
        t.StartTransaction();
        break;
    case Step::BatchEnd:
        t.Commit();
        break;
    }
}

} // namespace

TEST(TablePlacement, ACountPlacesEveryChangedRecordWhereTheSearchOfComparisonsDoes)
{
    // Two files take the same random run of adds, key edits, deletes,
    // refreshes and batches: one placed by counting, one by the search of
    // pairwise comparisons; after each step both stand on the same record
    // and hold the same order, which is the one a fresh reading gives. The
    // orders cover ties, nulls, text without case, going down, two fields,
    // a never-null field, an order with no index behind it and a range.
    struct Order {
        const char* order;
        QVariantList rangeStart, rangeEnd;
        bool counted; // the file can count on an index
    };
    const Order orders[] = {
        { "", {}, {}, true },
        { "Plain", {}, {}, true },
        { "NoCase", {}, {}, true },
        { "Down", {}, {}, true },
        { "DownNoCase", {}, {}, true },
        { "ClassSize", {}, {}, true },
        { "Grp", {}, {}, true },
        { "Grp", { 1 }, { 3 }, true },
        { "Plain", { "A" }, { "b" }, true },
        { "Size;Name", {}, {}, false },
    };
    const QString counted = tablePath("Counted");
    const QString searched = tablePath("Searched");
    unsigned seed = 11;
    for (const Order& o : orders) {
        const std::vector<Step> run = randomRun(++seed, 160);
        createItems(counted);
        createItems(searched);
        Table byCount(counted);
        byCount.Open();
        SetTableOrder(byCount, o.order);
        Table bySearch(searched);
        bySearch.Open();
        SetTableOrder(bySearch, o.order);
        Table fresh(counted);
        fresh.Open();
        SetTableOrder(fresh, o.order);
        if (!o.rangeStart.isEmpty()) {
            byCount.SetRange(o.rangeStart, o.rangeEnd);
            bySearch.SetRange(o.rangeStart, o.rangeEnd);
            fresh.SetRange(o.rangeStart, o.rangeEnd);
        }
        StatementLog countLog(byCount);
        StatementLog searchLog(bySearch);
        ASSERT_TRUE(countLog.Attached() && searchLog.Attached());
        for (size_t i = 0; i < run.size(); ++i) {
            const QString what = QStringLiteral("order '%1' step %2").arg(o.order).arg(i);
            play(byCount, run[i]);
            kyrdb::PlaceBySearchOnly(true);
            play(bySearch, run[i]);
            kyrdb::PlaceBySearchOnly(false);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(byCount.RecNo(), bySearch.RecNo()) << qPrintable(what);
            const int at = byCount.RecNo();
            const QList<int> kept = TableNumbers(byCount);
            ASSERT_EQ(kept, TableNumbers(bySearch)) << qPrintable(what);
            fresh.Refresh();
            ASSERT_EQ(kept, TableNumbers(fresh)) << qPrintable(what);
            // Back where the step left it, for the next step's batch end.
            byCount.SetRecNo(at);
            bySearch.SetRecNo(at);
        }
        EXPECT_EQ(searchLog.Starting("SELECT COUNT(*)"), 0) << o.order;
        if (o.counted)
            EXPECT_GT(countLog.Starting("SELECT COUNT(*)"), 10) << o.order;
        else
            EXPECT_EQ(countLog.Starting("SELECT COUNT(*)"), 0) << o.order;
    }
}

TEST(TablePlacement, AnInsertPlacedByCountingAsksTheFileOnce)
{
    // Keys that fall between those there, with the order read at the start
    // only: each record is placed by one counting query and no comparisons.
    const QString path = tablePath("Counted");
    createItems(path);
    Table t(path);
    t.Open();
    t.SetIndexName("Plain");
    const QStringList names = { "m", "c", "x", "a", "k", "d", "w", "b", "l", "e" };
    StatementLog log(t);
    TableBatch batch(t);
    for (int i = 0; i < names.size(); ++i) {
        t.AppendRecord({ i + 1, names[i], 0, 0.0, 0 });
    }
    batch.Commit();
    // The first lands in an empty order; every other one is counted.
    EXPECT_EQ(log.Starting("SELECT COUNT(*)"), names.size() - 1);
    EXPECT_EQ(log.Containing("WHERE rowid IN (?, ?)"), 0);
    t.Refresh();
    QList<int> expected;
    for (const char* name : { "a", "b", "c", "d", "e", "k", "l", "m", "w", "x" })
        expected << static_cast<int>(names.indexOf(QString::fromLatin1(name))) + 1;
    EXPECT_EQ(TableNumbers(t), expected);
}

TEST(TableRefresh, AnOrderChangedOnlyByThisObjectsInsertsIsNotReadAgain)
{
    const QString path = tablePath("Items");
    createItems(path);
    Table t(path);
    t.Open();
    t.SetIndexName("Plain");
    for (const char* name : { "m", "c", "x" }) {
        TableBatch batch(t);
        t.AppendRecord({ name[0], name, 0, 0.0, 0 });
        batch.Commit();
    }
    StatementLog log(t);
    int resets = 0;
    t.AddChangeListener([&](TableChange c) { resets += c == TableChange::Reset ? 1 : 0; });
    ASSERT_TRUE(t.Locate("Name", "c"));
    log.Clear();
    t.Refresh();
    EXPECT_EQ(log.Containing("ORDER BY"), 0);
    EXPECT_EQ(resets, 1); // told as after a reading
    EXPECT_EQ(t.FieldByName("Name").AsString(), "c");
    EXPECT_EQ(TableNumbers(t), QList<int>({ 'c', 'm', 'x' }));
}

TEST(TableRefresh, ChangesByAnyOtherWriterStillShow)
{
    // Between this object's insert and its refresh, another writer changes
    // the file: another object of this thread (the same connection), another
    // thread, or a connection of its own; adding, deleting or moving a record.
    using Change = std::function<void(const QString& path)>;
    const auto sameThread = [](const std::function<void(Table&)>& f) {
        return [f](const QString& path) {
            Table other(path);
            other.Open();
            f(other);
        };
    };
    const auto otherThread = [](const std::function<void(Table&)>& f) {
        return [f](const QString& path) {
            std::thread([&] {
                Table other(path);
                other.Open();
                f(other);
            }).join();
        };
    };
    const auto add = [](Table& o) { o.AppendRecord({ 'a', "a", 0, 0.0, 0 }); };
    const auto drop = [](Table& o) {
        ASSERT_TRUE(o.Locate("Name", "x"));
        o.Delete();
    };
    const auto move = [](Table& o) {
        ASSERT_TRUE(o.Locate("Name", "x"));
        o.Edit();
        o.FieldByName("Name").SetAsString("b");
        o.Post();
    };
    const Change ownConnection = [](const QString& path) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("second"));
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Items (No, Name, Grp) VALUES (97, 'a', 0)")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("second"));
    };
    struct Case {
        const char* what;
        Change change;
        QList<int> expected;
    };
    const Case cases[] = {
        { "added by this thread", sameThread(add), { 'a', 'c', 'm', 'x' } },
        { "added by another thread", otherThread(add), { 'a', 'c', 'm', 'x' } },
        { "added by another connection", ownConnection, { 'a', 'c', 'm', 'x' } },
        { "deleted by this thread", sameThread(drop), { 'c', 'm' } },
        { "deleted by another thread", otherThread(drop), { 'c', 'm' } },
        { "moved by this thread", sameThread(move), { 'x', 'c', 'm' } },
        { "moved by another thread", otherThread(move), { 'x', 'c', 'm' } },
    };
    for (const TCommitMode mode : { TCommitMode::Synced, TCommitMode::Logged }) {
        for (const Case& c : cases) {
            const QString path = tablePath("Items");
            createItems(path);
            Table t(path);
            t.SetCommitMode(mode);
            t.Open();
            t.SetIndexName("Plain");
            for (const char* name : { "m", "x", "c" }) {
                TableBatch batch(t);
                t.AppendRecord({ name[0], name, 0, 0.0, 0 });
                batch.Commit();
            }
            t.Refresh();
            c.change(path);
            t.Refresh();
            EXPECT_EQ(TableNumbers(t), c.expected) << c.what << (mode == TCommitMode::Logged ? " (logged)" : "");
        }
    }
}

TEST(TableBatch, TheStatementsOfTransactionsArePreparedOncePerConnection)
{
    const QString path = tablePath("Items");
    createItems(path);
    Table t(path);
    t.SetCommitMode(TCommitMode::Logged);
    t.Open();
    for (int i = 1; i <= 3; ++i) {
        TableBatch batch(t);
        t.AppendRecord({ i, "n", 0, 0.0, 0 });
        batch.Commit();
        t.AppendRecord({ 10 + i, "s", 0, 0.0, 0 }); // a change of its own
    }
    StatementLog lookup(t); // finds the connection's handle
    ASSERT_TRUE(lookup.Attached());
    sqlite3* handle = nullptr;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (name.startsWith(QLatin1String("kyrdb:")) && db.databaseName() == t.FilePath())
            handle = kyrdb::EngineHandle(db);
    }
    ASSERT_NE(handle, nullptr);
    int begins = 0, commits = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s)) {
        const QString sql = QString::fromUtf8(sqlite3_sql(s));
        begins += sql == QLatin1String("BEGIN IMMEDIATE") ? 1 : 0;
        commits += sql == QLatin1String("COMMIT") ? 1 : 0;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(t.RecordCount(), 6);
}
