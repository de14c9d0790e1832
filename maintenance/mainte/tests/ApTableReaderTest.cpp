/*
 * Checks that a reader which keeps a table open between reads still returns what the database
 * folder holds at that moment. Tests build real table files in the folder, read a value by table
 * name, aperture and field, change the file or folder behind the reader's back and read again. An
 * absent value comes back as nullopt and an unknown field raises. Forget makes the reader let its
 * table go, which a test needs before it makes the same table anew.
 */
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "maintenance/mainte/ApTableReader.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace
{
const QString kName = QStringLiteral("ApCtrl10kV");
const QString kField = QStringLiteral("ProbeCurrent");

class ApTableReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(KyrDataBaseFolder())); }

    // A table of that name (or file name) with one row per aperture and probe current.
    static void makeTable(const QString& name, std::initializer_list<std::pair<int, double>> rows)
    {
        // The table object is local, so the file is no longer held by it when the helper returns
        // and the reader is the only one that may still keep it.
        Table t(QLatin1String(kKyrDataBaseAlias), name);
        t.FieldDefs().Add(QStringLiteral("AP-No"), TFieldType::ftInteger, 0, true);
        t.FieldDefs().Add(kField, TFieldType::ftFloat);
        t.IndexDefs().Add(QString(), QStringLiteral("AP-No"), ixPrimary | ixUnique);
        t.CreateTable();
        t.Open();
        for (const auto& [ap, current] : rows)
            t.AppendRecord({ ap, current });
    }
    static void setCurrent(int ap, double current)
    {
        Table t(QLatin1String(kKyrDataBaseAlias), kName);
        t.Open();
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), ap));
        t.Edit();
        t.FieldByName(kField).SetAsFloat(current);
        t.Post();
    }
    // Makes the folder look as if nothing had changed in it for a minute, so
    // that what the reader learns about it is kept.
    static void ageFolder()
    {
        // The first entry is the access time and the second the modification time; both are set a
        // minute back. Any later change in the folder renews the modification time, so this has to
        // be called after the last file was made or removed.
        timespec times[2] {};
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 60;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(KyrDataBaseFolder()).constData(), times, 0), 0);
    }
    static QString path(const QString& fileName) { return QDir(KyrDataBaseFolder()).filePath(fileName); }

    ApTableReader reader;
};

TEST_F(ApTableReaderTest, ReadsTheRowsValueAndNothingForAMissingRowOrValue)
{
    // Aperture 4 holds a true 0.0, which must come back as a value, while the row of aperture 5
    // has no current and aperture 9 has no row; both of those give nullopt.
    makeTable(kName, { { 3, 12.5 }, { 4, 0.0 } });
    {
        Table t(QLatin1String(kKyrDataBaseAlias), kName);
        t.Open();
        t.Append();
        t.FieldByName(QStringLiteral("AP-No")).SetAsInteger(5);
        t.Post(); // no probe current
    }
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(12.5));
    EXPECT_EQ(reader.Read(kName, 4, kField), std::optional<double>(0.0));
    EXPECT_EQ(reader.Read(kName, 5, kField), std::nullopt);
    EXPECT_EQ(reader.Read(kName, 9, kField), std::nullopt);
    EXPECT_THROW((void)reader.Read(kName, 3, QStringLiteral("NoSuchField")), EDatabaseError);
    // The failed read let the table go; the next one opens it again.
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(12.5));
}

// Each way the value can change between two reads, the second read sees it.
TEST_F(ApTableReaderTest, EveryChangeOfTheTableShowsAtTheNextRead)
{
    // One way of changing the table, with the value the next read has to give; nullopt stands for
    // no table left to read.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<double> after;
    };
    // The cases build on each other and their order matters: the value goes from 10 to 20, 30 and
    // 40, and the last case removes the file the earlier ones need.
    const std::vector<Case> cases {
        { "a post through another table object", [] { setCurrent(3, 20.0); }, 20.0 },
        { "a commit of another connection",
            [] {
                const QString name = QStringLiteral("ApTableReaderTest-other");
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setDatabaseName(path(kName + ".db"));
                    ASSERT_TRUE(db.open());
                    QSqlQuery q(db);
                    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"ApCtrl10kV\" SET \"ProbeCurrent\" = 30 WHERE \"AP-No\" = 3")));
                    q.finish();
                    db.close();
                }
                // Qt wants no database or query object of a connection alive when the connection
                // is removed, hence the inner block that ends both first.
                QSqlDatabase::removeDatabase(name);
            },
            30.0 },
        { "a file written beside and renamed over it",
            [] {
                // The new table is made in a subfolder of the database folder, so the rename stays
                // on one file system and replaces the old file in a single step. The path then
                // names another file, although nothing was written into the old one.
                const QString aside = QDir(KyrDataBaseFolder()).filePath(QStringLiteral("aside"));
                ASSERT_TRUE(QDir().mkpath(aside));
                Table t(aside, kName);
                t.FieldDefs().Add(QStringLiteral("AP-No"), TFieldType::ftInteger, 0, true);
                t.FieldDefs().Add(kField, TFieldType::ftFloat);
                t.CreateTable();
                t.Open();
                t.AppendRecord({ 3, 40.0 });
                // Closed before the rename, so that this object does not hold the file while it
                // moves to its new place.
                t.Close();
                ASSERT_EQ(::rename(QFile::encodeName(t.FilePath()).constData(),
                              QFile::encodeName(path(kName + ".db")).constData()),
                    0);
            },
            40.0 },
        { "the file removed", [] { ASSERT_TRUE(QFile::remove(path(kName + ".db"))); }, std::nullopt },
    };
    makeTable(kName, { { 3, 10.0 } });
    ageFolder();
    for (const Case& c : cases) {
        // The read before the change gives the reader something to keep; without it the second
        // read would open the table afresh and prove nothing.
        SCOPED_TRACE(c.what);
        (void)reader.Read(kName, 3, kField);
        c.change();
        EXPECT_EQ(reader.Read(kName, 3, kField), c.after);
    }
}

// A missing table is remembered as missing, which must not hide one made
// afterwards, in any spelling, even a moment after the folder last changed.
TEST_F(ApTableReaderTest, ATableMadeAfterItWasFoundMissingIsRead)
{
    // Four rounds: each of the two spellings of the file name, once in an aged folder and once in
    // one just changed.
    for (const QString& fileName : { kName + ".db", QStringLiteral("apctrl10KV.DB") }) {
        for (const bool aged : { true, false }) {
            SCOPED_TRACE((fileName + (aged ? " in a folder long unchanged" : " in a folder just changed")).toStdString());
            // Both spellings are removed, since they are two separate files where the file system
            // tells upper from lower case.
            for (const QString& made : { kName + ".db", QStringLiteral("apctrl10KV.DB") }) {
                if (QFile::exists(path(made))) {
                    ASSERT_TRUE(QFile::remove(path(made)));
                }
            }
            if (aged)
                ageFolder();
            // The first read finds the table missing and the second asks again with that finding
            // already made; both have to give nothing before the table appears.
            EXPECT_EQ(reader.Read(kName, 3, kField), std::nullopt);
            EXPECT_EQ(reader.Read(kName, 3, kField), std::nullopt);
            makeTable(fileName, { { 3, 7.5 } });
            EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(7.5));
            reader.Forget(); // the file is removed by the next round
        }
    }
}

TEST_F(ApTableReaderTest, AMissingDatabaseFolderThatAppearsIsLookedThrough)
{
    // The folder itself is gone, so it is the parent whose time is set back, as ageFolder does for
    // the folder in the other tests. It has to happen after the removal, which renews the parent's
    // modification time.
    ASSERT_TRUE(QDir(KyrDataBaseFolder()).removeRecursively());
    const QString parent = QFileInfo(KyrDataBaseFolder()).path();
    timespec times[2] {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(parent).constData(), times, 0), 0);
    EXPECT_EQ(reader.Read(kName, 3, kField), std::nullopt);
    // The folder made under another spelling, with the table in it.
    const QString other = QDir(parent).filePath(QFileInfo(KyrDataBaseFolder()).fileName().toLower());
    ASSERT_TRUE(QDir().mkpath(other));
    {
        Table t(other, kName);
        t.FieldDefs().Add(QStringLiteral("AP-No"), TFieldType::ftInteger, 0, true);
        t.FieldDefs().Add(kField, TFieldType::ftFloat);
        t.CreateTable();
        t.Open();
        t.AppendRecord({ 3, 2.5 });
    }
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(2.5));
}

TEST_F(ApTableReaderTest, AKeptTableDoesNotHoldTheFileWhenItIsMadeAgain)
{
    makeTable(kName, { { 3, 1.0 } });
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(1.0));
    // Without this the reader would still hold the file opened by the read above, and making the
    // table again would raise.
    reader.Forget();
    makeTable(kName, { { 3, 2.0 } }); // raises Busy while a table object holds the file
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(2.0));
}

TEST_F(ApTableReaderTest, AReadOnAnotherThreadLeavesTheKeptTableAlone)
{
    makeTable(kName, { { 3, 5.0 } });
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(5.0));
    std::optional<double> there;
    // The thread is joined at once, so the two reads never overlap and the result is complete when
    // it is compared. The later change from 5 to 6 shows that the table kept for this thread still
    // follows the file.
    std::thread([&] { there = reader.Read(kName, 3, kField); }).join();
    EXPECT_EQ(there, std::optional<double>(5.0));
    setCurrent(3, 6.0);
    EXPECT_EQ(reader.Read(kName, 3, kField), std::optional<double>(6.0));
}
} // namespace
