/*
 * Checks that compacting a table file gives back the space of deleted records, and that a refused
 * or failed compaction throws and leaves the table as it was. Both tests build their file with
 * blobTable and hand CompactTableFile a path, so a Table still open on that path decides whether
 * the call may go ahead. Both end by listing the folder, where a leftover work file would show.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/db/Table.h"
#include "platform/db/TableCompact.h"
#include "platform/testing/TestEnv.h"

namespace
{

QString blobTable(int rows)
{
    const QString path = testenv::root() + "/Compact/Blobs.db";
    QDir().mkpath(QFileInfo(path).absolutePath());
    Table t(path);
    t.FieldDefs().Add("No", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Data", TFieldType::ftBlob);
    t.IndexDefs().Add("", "No", ixPrimary | ixUnique);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < rows; ++i) {
        // Random bytes keep the rows distinct, and blobs of 200000 bytes outweigh everything else
        // in the file, so its size follows the row count.
        QByteArray data(200000, '\0');
        for (char& c : data)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        t.Append();
        t.FieldByName("No").SetAsInteger(i);
        t.FieldByName("Data").SetAsBytes(data);
        t.Post();
    }
    return path;
}

} // namespace

TEST(TableCompact, TheSpaceOfDeletedRecordsIsGivenBackAndTheRestKept)
{
    const QString path = blobTable(10);
    QByteArray kept;
    {
        Table t(path);
        t.Open();
        while (t.RecordCount() > 2)
            t.Delete();
        t.Last();
        kept = t.FieldByName("Data").AsBytes();
    }
    const qint64 before = QFileInfo(path).size();
    CompactTableFile(path);
    // Two of ten blobs remain: about 400,000 of 2,000,000 bytes, which leaves room for overhead
    // below a third.
    EXPECT_LT(QFileInfo(path).size(), before / 3);
    Table t(path);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    t.Last();
    EXPECT_EQ(t.FieldByName("Data").AsBytes(), kept);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { "Blobs.db" });
}

TEST(TableCompact, AnOpenOrMissingTableIsRefusedAndAFailedWriteLeavesTheTable)
{
    const QString path = blobTable(3);
    {
        Table t(path);
        t.Open();
        EXPECT_THROW(CompactTableFile(path), EDBEngineError);
    }
    EXPECT_THROW(CompactTableFile(path + ".none"), EDBEngineError);

    const QByteArray before = testenv::readFile(path);
    {
        // The limit is half of one row's blob, so the write must fail partway; it is lifted before
        // the file is read back.
        testenv::FileSizeLimit limit(100000);
        EXPECT_THROW(CompactTableFile(path), EDBEngineError);
    }
    EXPECT_EQ(testenv::readFile(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { "Blobs.db" });
}
