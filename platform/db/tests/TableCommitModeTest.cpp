#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "platform/base/AtomicFile.h"
#include "platform/db/Connection.h"
#include "platform/db/LoggedCommitSpan.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"

namespace
{

QString picturesPath(const QString& folder = QStringLiteral("Pictures"))
{
    return testenv::root() + "/" + folder + "/Pics.db";
}

void createPictures(const QString& path)
{
    Table t(path);
    t.FieldDefs().Add("Title", TFieldType::ftString, 32, true);
    t.FieldDefs().Add("Data", TFieldType::ftBlob);
    t.IndexDefs().Add("", "Title", ixPrimary | ixUnique);
    t.CreateTable();
}

void append(Table& t, const QString& title)
{
    t.Append();
    t.FieldByName("Title").SetAsString(title);
    t.FieldByName("Data").SetAsBytes(QByteArray(5000, 'p'));
    t.Post();
}

int rowsOf(const QString& path)
{
    Table t(path);
    t.Open();
    return t.RecordCount();
}

} // namespace

TEST(TableCommitMode, LoggedCommitsKeepEveryRowAndLeaveTheFileAloneOnceClosed)
{
    createPictures(picturesPath());
    {
        Table t(picturesPath());
        t.SetCommitMode(TCommitMode::Logged);
        t.Open();
        EXPECT_EQ(t.CommitMode(), TCommitMode::Logged);
        for (const char* title : { "a", "b", "c" })
            append(t, QLatin1String(title));
        EXPECT_TRUE(QFile::exists(picturesPath() + "-wal"));
        // A crash now leaves the file and its log: opened again, they hold
        // every committed row.
        ASSERT_TRUE(QDir().mkpath(testenv::root() + "/Crashed"));
        ASSERT_TRUE(QFile::copy(picturesPath(), picturesPath("Crashed")));
        ASSERT_TRUE(QFile::copy(picturesPath() + "-wal", picturesPath("Crashed") + "-wal"));
        EXPECT_EQ(rowsOf(picturesPath("Crashed")), 3);
    }
    EXPECT_FALSE(QFile::exists(picturesPath() + "-wal"));
    EXPECT_FALSE(QFile::exists(picturesPath() + "-shm"));
    EXPECT_EQ(rowsOf(picturesPath()), 3);

    Table synced(picturesPath());
    synced.Open();
    EXPECT_EQ(synced.CommitMode(), TCommitMode::Synced);
}

// A log a crash left beside a file belongs to that file: deleting the file
// takes it along, so a new table of the same name never reads it in.
TEST(TableCommitMode, ALogLeftByACrashGoesWithItsFile)
{
    createPictures(picturesPath());
    const QString crashed = picturesPath("Crashed");
    {
        Table t(picturesPath());
        t.SetCommitMode(TCommitMode::Logged);
        t.Open();
        append(t, QStringLiteral("old"));
        ASSERT_TRUE(QDir().mkpath(testenv::root() + "/Crashed"));
        ASSERT_TRUE(QFile::copy(picturesPath(), crashed));
        ASSERT_TRUE(QFile::copy(picturesPath() + "-wal", crashed + "-wal"));
    }
    {
        Table doomed(crashed);
        doomed.DeleteTable();
    }
    EXPECT_FALSE(QFile::exists(crashed + "-wal"));
    createPictures(crashed);
    EXPECT_EQ(rowsOf(crashed), 0);

    // Replacing a file by a new one of the name drops the old file's log too.
    {
        Table t(picturesPath());
        t.SetCommitMode(TCommitMode::Logged);
        t.Open();
        append(t, QStringLiteral("kept"));
        ASSERT_TRUE(QFile::remove(crashed));
        ASSERT_TRUE(QFile::copy(picturesPath() + "-wal", crashed + "-wal"));
    }
    createPictures(crashed);
    EXPECT_FALSE(QFile::exists(crashed + "-wal"));
    EXPECT_EQ(rowsOf(crashed), 0);
}

// The program forces every commit to the disk; the test programs turn that off
// for speed, so this checks the program's own setting, table by table.
TEST(TableCommitMode, CommitsAreForcedToTheDiskUnlessSyncingIsTurnedOff)
{
    createPictures(picturesPath());
    const bool before = DiskSyncEnabled();
    for (const auto& [sync, logged, expected] : { std::tuple { true, false, 2 }, std::tuple { true, true, 1 },
             std::tuple { false, false, 0 }, std::tuple { false, true, 0 } }) {
        SetDiskSyncEnabled(sync);
        QSqlDatabase db = kyrdb::AcquireConnection(picturesPath());
        if (logged) {
            ASSERT_TRUE(kyrdb::UseLoggedCommits(db));
        }
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), expected) << "sync " << sync << ", logged " << logged;
        q.finish();
        kyrdb::ReleaseConnection(picturesPath());
    }
    SetDiskSyncEnabled(before);
}

// The log is copied back into the file beside the commits, on a thread of its
// own: however many times that happens, every row stays, the log starts again
// from its beginning once a copy caught up (rather than growing as long as
// the table is open), and nothing is left beside the file once it is closed.
TEST(TableCommitMode, ALogCopiedBackBesideTheCommitsKeepsEveryRowAndStartsOver)
{
    createPictures(picturesPath());
    constexpr int kRows = 1200; // 5000 bytes a row: some 1,500 pages of 4 KB
    {
        Table t(picturesPath());
        t.SetCommitMode(TCommitMode::Logged);
        t.Open();
        for (int i = 0; i < kRows; ++i)
            append(t, QString::number(i));
        QSqlDatabase db = kyrdb::AcquireConnection(picturesPath());
        kyrdb::SettleLogCheckpoint(db);
        kyrdb::ReleaseConnection(picturesPath());
        append(t, QStringLiteral("after"));
        // A log that starts over is cut to twice the copy mark (1000 pages of
        // 4 KB), not to nothing: the next rounds write over what it holds.
        EXPECT_LE(QFileInfo(picturesPath() + "-wal").size(), 2 * 1000 * 4096);
        EXPECT_EQ(t.RecordCount(), kRows + 1);
    }
    EXPECT_FALSE(QFile::exists(picturesPath() + "-wal"));
    EXPECT_EQ(rowsOf(picturesPath()), kRows + 1);
}

// A span of a run's commits: through the log while it lasts, with the file as
// a crash at any moment leaves it opening with every committed row; once it
// ends the file is alone again, commits are synced, and a fresh open holds
// every row. A table in a batch keeps its synced commits.
TEST(TableCommitMode, ASpanOfLoggedCommitsKeepsEveryRowAndEndsSynced)
{
    createPictures(picturesPath());
    const bool before = DiskSyncEnabled();
    SetDiskSyncEnabled(true);
    {
        Table t(picturesPath());
        t.Open();
        append(t, QStringLiteral("before"));
        {
            LoggedCommitSpan span(t);
            EXPECT_TRUE(span.Logged());
            EXPECT_EQ(t.CommitMode(), TCommitMode::Logged);
            for (const char* title : { "a", "b" })
                append(t, QLatin1String(title));
            span.Sync();
            // Closed and opened again within the span, the table still
            // commits through the log.
            t.Close();
            t.Open();
            EXPECT_EQ(t.CommitMode(), TCommitMode::Logged);
            t.Edit();
            t.FieldByName("Data").SetAsBytes(QByteArray(10, 'e'));
            t.Post();
            EXPECT_TRUE(QFile::exists(picturesPath() + "-wal"));
            ASSERT_TRUE(QDir().mkpath(testenv::root() + "/Crashed"));
            ASSERT_TRUE(QFile::copy(picturesPath(), picturesPath("Crashed")));
            ASSERT_TRUE(QFile::copy(picturesPath() + "-wal", picturesPath("Crashed") + "-wal"));
            EXPECT_EQ(rowsOf(picturesPath("Crashed")), 3);
        }
        EXPECT_EQ(t.CommitMode(), TCommitMode::Synced);
        EXPECT_FALSE(QFile::exists(picturesPath() + "-wal"));
        append(t, QStringLiteral("after"));
        // The file alone, as another program would copy it, holds every row.
        ASSERT_TRUE(QDir().mkpath(testenv::root() + "/Copied"));
        ASSERT_TRUE(QFile::copy(picturesPath(), picturesPath("Copied")));
        Table copied(picturesPath("Copied"));
        copied.Open();
        EXPECT_EQ(copied.RecordCount(), 4);
        ASSERT_TRUE(copied.Locate("Title", QStringLiteral("a")));
        EXPECT_EQ(copied.FieldByName("Data").AsBytes(), QByteArray(10, 'e'));

        TableBatch batch(t);
        LoggedCommitSpan inBatch(t);
        EXPECT_FALSE(inBatch.Logged());
        append(t, QStringLiteral("batched"));
        batch.Commit();
    }
    SetDiskSyncEnabled(before);
    EXPECT_EQ(rowsOf(picturesPath()), 5);
}

// Commits that follow each other without a pause put the copy of the log
// off, but never past its bound: the committing thread copies it itself, so
// a long burst does not grow the log without end, and every row stays.
TEST(TableCommitMode, ABurstWithoutAPauseKeepsTheLogWithinItsBound)
{
    createPictures(picturesPath());
    // 5000 bytes a row: two pages of 4 KB, some 5,000 pages in all, past the
    // bound of 4,000 pages (plus what one commit adds).
    constexpr int kRows = 2500;
    constexpr qint64 kBound = (4000 + 4) * (4096 + 24) + 32;
    qint64 largest = 0;
    {
        Table t(picturesPath());
        t.SetCommitMode(TCommitMode::Logged);
        t.Open();
        for (int i = 0; i < kRows; ++i) {
            append(t, QString::number(i));
            largest = std::max(largest, QFileInfo(picturesPath() + "-wal").size());
        }
        EXPECT_EQ(t.RecordCount(), kRows);
    }
    EXPECT_LE(largest, kBound);
    EXPECT_FALSE(QFile::exists(picturesPath() + "-wal"));
    EXPECT_EQ(rowsOf(picturesPath()), kRows);
}

namespace
{

// Whether the file's index `name` holds no entry of its own (a partial index
// that takes none): 1 when so, 0 when it holds the rows, -1 when missing.
int emptyIndex(const QString& path, const QString& name)
{
    int out = -1;
    {
        QSqlQuery q(kyrdb::AcquireConnection(path));
        q.exec(QStringLiteral("PRAGMA index_list(\"Pics\")"));
        while (q.next())
            if (q.value(1).toString() == name)
                out = q.value(4).toInt() != 0 ? 1 : 0;
    }
    kyrdb::ReleaseConnection(path);
    return out;
}

} // namespace

// An index on just the primary key's fields would hold the key's entries a
// second time (another page written at every commit): it is listed as
// defined, orders as defined, and holds nothing of its own. One that differs
// from the key (another field, descending) is a full index.
TEST(TableCommitMode, AnIndexOnTheKeyAloneIsListedButNotKeptTwice)
{
    const QString path = picturesPath();
    {
        Table t(path);
        t.FieldDefs().Add("Title", TFieldType::ftString, 32, true);
        t.FieldDefs().Add("Kind", TFieldType::ftString, 32);
        t.FieldDefs().Add("Data", TFieldType::ftBlob);
        t.IndexDefs().Add("", "Title", ixPrimary | ixUnique);
        t.IndexDefs().Add("Title", "Title");
        t.IndexDefs().Add("Back", "Title", ixDescending);
        t.CreateTable();
    }
    EXPECT_EQ(emptyIndex(path, QStringLiteral("ix_Title")), 1);
    EXPECT_EQ(emptyIndex(path, QStringLiteral("ix_Back")), 0);
    {
        Table t(path);
        t.SetExclusive(true);
        t.Open();
        for (const char* title : { "c", "a", "b" })
            append(t, QLatin1String(title));
        // Added later the same way.
        t.AddIndex({ "Kind", "Kind", 0 });
        t.AddIndex({ "Again", "Title", 0 });
    }
    EXPECT_EQ(emptyIndex(path, QStringLiteral("ix_Kind")), 0);
    EXPECT_EQ(emptyIndex(path, QStringLiteral("ix_Again")), 1);
    Table t(path);
    t.Open();
    ASSERT_EQ(t.IndexDefs().Count(), 5);
    for (const char* name : { "Title", "Again" }) {
        const int i = t.IndexDefs().IndexOf(QLatin1String(name));
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(t.IndexDefs()[i].Fields, QStringLiteral("Title"));
        EXPECT_EQ(t.IndexDefs()[i].Options, 0);
        t.SetIndexName(QLatin1String(name));
        QStringList order;
        for (t.First(); !t.Eof(); t.Next())
            order << t.FieldByName("Title").AsString();
        EXPECT_EQ(order, QStringList({ "a", "b", "c" })) << name;
    }
    // A file made before keeps its full index and takes rows as ever.
    t.Close();
    {
        QSqlQuery q(kyrdb::AcquireConnection(path));
        EXPECT_TRUE(q.exec(QStringLiteral("DROP INDEX \"ix_Title\"")));
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE INDEX \"ix_Title\" ON \"Pics\" (\"Title\")")));
    }
    kyrdb::ReleaseConnection(path);
    EXPECT_EQ(emptyIndex(path, QStringLiteral("ix_Title")), 0);
    t.Open();
    append(t, QStringLiteral("0"));
    t.SetIndexName(QStringLiteral("Title"));
    t.First();
    EXPECT_EQ(t.FieldByName("Title").AsString(), QStringLiteral("0"));
    EXPECT_EQ(t.RecordCount(), 4);
}
