/*
 * Checks the operation log through the files it leaves on disk: stamped lines are appended, and a
 * log that already holds a thousand lines moves to the backup before the next one is written. The
 * expected stamp is the same in all tests because the test environment's clock stands still. Files
 * are planted, replaced or blocked between appends to show that existing lines survive failures
 * and outside changes. The log folder is process-wide state, so the fixture resets it around each
 * test.
 */
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/controls/OperationLog.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"

namespace
{

// A closing CRLF leaves an empty last piece after the split, which is dropped: "a\r\nb\r\n" gives
// two lines and an empty file none. A last line without CRLF still counts as a line.
QStringList linesOf(const QString& path)
{
    QStringList lines = QString::fromUtf8(testenv::readFile(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Numbers start at 1 and each line is closed, so linesOf() finds exactly count lines.
QByteArray numberedLines(int count)
{
    QByteArray data;
    for (int i = 1; i <= count; ++i)
        data += "old line " + QByteArray::number(i) + "\r\n";
    return data;
}

// Each test chooses where the log goes; the environment stays as the test found it.
class OperationLogTest : public ::testing::Test
{
protected:
    // A data path from the surrounding environment or a folder set by an earlier test would send
    // the log elsewhere. The empty folder withdraws the setter's choice.
    void SetUp() override
    {
        qunsetenv("KyrDataPath");
        SetOperationLogFolder({});
    }
    // Clears both again so that a folder chosen here does not reach later tests in the same
    // process.
    void TearDown() override
    {
        qunsetenv("KyrDataPath");
        SetOperationLogFolder({});
    }
};

} // namespace

TEST_F(OperationLogTest, WithoutADataPathTheLogLiesAtTheProgramRoot)
{
    ASSERT_TRUE(AppendOperationLog("Operation: Start"));
    EXPECT_EQ(OperationLogPath(), QDir(testenv::root()).filePath("OperationLog.txt"));
    EXPECT_EQ(linesOf(OperationLogPath()), QStringList { "2026-01-05 09:00:00 Operation: Start" });
}

TEST_F(OperationLogTest, TheDataPathOfTheEnvironmentOrTheSetterChoosesTheFolder)
{
    // The test environment maps the Windows path below its own root, without the drive. The append
    // creates the missing folders.
    qputenv("KyrDataPath", "C:\\KYR\\Data");
    EXPECT_EQ(OperationLogFolder(), QDir(testenv::root()).filePath("KYR/Data"));
    ASSERT_TRUE(AppendOperationLog("x"));
    EXPECT_TRUE(QFile::exists(QDir(testenv::root()).filePath("KYR/Data/OperationLog.txt")));

    // The environment variable is still set at this point, so this shows that the setter takes
    // precedence.
    SetOperationLogFolder(testenv::root() + "/Elsewhere");
    EXPECT_EQ(OperationLogPath(), testenv::root() + "/Elsewhere/OperationLog.txt");
}

TEST_F(OperationLogTest, TheScreenManagersEntriesCarryTheirKind)
{
    WriteOperationLogEntry(OperationLogKind::Operation, "Beam On");
    WriteOperationLogEntry(OperationLogKind::Message, "Check vacuum");
    WriteOperationLogEntry(OperationLogKind::Alarm, "Gun valve");
    EXPECT_EQ(linesOf(OperationLogPath()),
        (QStringList { "2026-01-05 09:00:00 Operation: Beam On", "2026-01-05 09:00:00 Message: Check vacuum",
            "2026-01-05 09:00:00 Alarm: Gun valve" }));
}

TEST_F(OperationLogTest, AThousandLinesRollOverToTheBackupBeforeTheNextLine)
{
    // With 999 lines the next append only fills the log to 1000 and leaves the old backup alone.
    // The one after finds 1000 lines, moves them over that backup and starts a new log with
    // itself.
    testenv::writeFile("OperationLog.txt", numberedLines(999));
    testenv::writeFile("OperationLog.bak", "earlier backup\r\n");
    AppendOperationLog("line 1000");
    EXPECT_EQ(linesOf(OperationLogPath()).size(), 1000);
    EXPECT_EQ(linesOf(OperationLogBackupPath()), QStringList { "earlier backup" });

    AppendOperationLog("line 1001");
    const QStringList backup = linesOf(OperationLogBackupPath());
    ASSERT_EQ(backup.size(), 1000);
    EXPECT_EQ(backup.first(), "old line 1");
    EXPECT_TRUE(backup.last().endsWith("line 1000"));
    EXPECT_EQ(linesOf(OperationLogPath()), QStringList { "2026-01-05 09:00:00 line 1001" });
}

TEST_F(OperationLogTest, ALineIsAppendedAndTheLinesBeforeItStayByteForByte)
{
    // Bytes that are no UTF-8 and a last line an interrupted write left open.
    const QByteArray before = "first \xE9\xFF\r\nunfinished";
    testenv::writeFile("OperationLog.txt", before);
    ASSERT_TRUE(AppendOperationLog("next"));
    const QByteArray after = testenv::readFile(OperationLogPath());
    // The open last line is closed with CRLF first, so the new entry starts on its own line. The
    // comparison is on raw bytes because decoding as UTF-8 would replace \xE9 and \xFF.
    EXPECT_EQ(after, before + "\r\n2026-01-05 09:00:00 next\r\n");
    ASSERT_TRUE(AppendOperationLog("last"));
    EXPECT_TRUE(testenv::readFile(OperationLogPath()).startsWith(after));
}

TEST_F(OperationLogTest, ALogItCannotReadIsKeptAsideAndANewOneStarted)
{
    // A folder in place of the file cannot be read as a log.
    QDir(testenv::root()).mkpath("OperationLog.txt/inside");
    // The nested file shows later that the folder was moved aside whole, not deleted or emptied.
    testenv::writeFile("OperationLog.txt/inside/keep.txt", "kept");
    ASSERT_TRUE(AppendOperationLog("after"));
    EXPECT_EQ(linesOf(OperationLogPath()), QStringList { "2026-01-05 09:00:00 after" });
    const QStringList aside = QDir(testenv::root()).entryList({ "OperationLog.txt.unreadable-*" });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testenv::readFile(testenv::root() + "/" + aside.first() + "/inside/keep.txt"), "kept");
}

TEST_F(OperationLogTest, AFailedWriteIsReportedToNoCaller)
{
    // The data folder cannot be created: a file stands in its way.
    testenv::writeFile("Blocked", "file");
    SetOperationLogFolder(testenv::root() + "/Blocked/Data");
    // The failure comes back as false and not as an exception.
    EXPECT_FALSE(AppendOperationLog("lost"));
}

TEST_F(OperationLogTest, WritersOnSeveralThreadsNeitherLoseNorInterleaveLines)
{
    constexpr int threads = 4;
    // 4 x 150 gives 600 lines, below the limit of 1000, so no rollover moves lines out of the file
    // being counted.
    constexpr int perThread = 150;
    std::vector<std::thread> workers;
    // Each worker takes its own copy of t; a reference would change under it as this loop goes on.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                AppendOperationLog(QStringLiteral("writer %1 entry %2").arg(t).arg(i));
        });
    // All writers must have ended before the file is read, and a std::thread still joinable at its
    // destruction would end the program.
    for (auto& w : workers)
        w.join();
    const QStringList lines = linesOf(OperationLogPath());
    ASSERT_EQ(lines.size(), threads * perThread);
    // Lines of different writers may alternate, but each writer's own entries must appear in order
    // from 0 to 149. A lost or repeated entry breaks the match with next.
    for (int t = 0; t < threads; ++t) {
        int next = 0;
        for (const QString& l : lines) {
            ASSERT_TRUE(l.startsWith("2026-01-05 09:00:00 writer ")) << l.toStdString();
            if (l.contains(QStringLiteral("writer %1 ").arg(t))) {
                EXPECT_TRUE(l.endsWith(QStringLiteral("writer %1 entry %2").arg(t).arg(next)));
                ++next;
            }
        }
        EXPECT_EQ(next, perThread);
    }
}

TEST_F(OperationLogTest, AFullLogIsNotClearedWhileItsBackupCannotBeWritten)
{
    testenv::writeFile("OperationLog.txt", numberedLines(1000));
    // Writing a file below OperationLog.bak turns that name into a folder, so the rollover cannot
    // put its backup there.
    testenv::writeFile("OperationLog.bak/blocker", "a folder stands where the backup goes");
    // The append still succeeds and the log grows past its limit to 1001 lines; keeping the old
    // lines comes before keeping the limit.
    ASSERT_TRUE(AppendOperationLog("line 1001"));
    const QStringList lines = linesOf(OperationLogPath());
    ASSERT_EQ(lines.size(), 1001);
    EXPECT_EQ(lines.first(), "old line 1");
}

TEST_F(OperationLogTest, ALineThatCannotBeWrittenIsReportedAndTheLogStaysAsItWas)
{
    SetOperationLogFolder(testenv::root());
    const QString path = testenv::writeFile("OperationLog.txt", numberedLines(3));
    {
        // Ten bytes of room cannot hold even the 20-byte time stamp. The limit ends with this
        // block, so the later append can succeed.
        testenv::FileSizeLimit limit(testenv::readFile(path).size() + 10);
        EXPECT_FALSE(AppendOperationLog(QStringLiteral("a line longer than the room that is left")));
    }
    // Nothing of the failed line may remain, not even the part that would have fitted.
    EXPECT_EQ(testenv::readFile(path), numberedLines(3));
    EXPECT_TRUE(AppendOperationLog(QStringLiteral("next")));
    EXPECT_EQ(linesOf(path).size(), 4);
}

// The log keeps what it knows of the file between appends; the bytes on disk
// must be exactly those of a writer that reads the whole file every time,
// whatever the file held before and whatever happened to it in between.
TEST_F(OperationLogTest, AppendsPastTheLimitLeaveTheSameBytesAsAWriterThatRereadsTheFile)
{
    const QByteArray stamp = "2026-01-05 09:00:00 ";
    // Builds the expected entries with both ends included: newLines(2, 2) is the single line "new
    // 2".
    const auto newLines = [&](int from, int to) {
        QByteArray data;
        for (int i = from; i <= to; ++i)
            data += stamp + "new " + QByteArray::number(i) + "\r\n";
        return data;
    };
    struct Case
    {
        const char* name;
        std::optional<QByteArray> before; // none: no log yet
        int appends;
        QByteArray log;
        QByteArray backup;
    };
    // With 999 lines before, "new 1" fills the log and "new 2" rolls it over, so 1000 lines go to
    // the backup and one stays. A log of 1001 lines moves whole; it is not cut to the limit.
    const std::vector<Case> cases {
        { "missing file", std::nullopt, 3, newLines(1, 3), {} },
        { "empty file", QByteArray(), 2, newLines(1, 2), {} },
        { "one below the limit", numberedLines(999), 2, newLines(2, 2), numberedLines(999) + newLines(1, 1) },
        { "at the limit", numberedLines(1000), 2, newLines(1, 2), numberedLines(1000) },
        { "one past the limit", numberedLines(1001), 1, newLines(1, 1), numberedLines(1001) },
        { "a thousand appends to an empty log", QByteArray(), 1001, newLines(1001, 1001), newLines(1, 1000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files of the previous case must go, or its backup would be taken for this one's.
        // What the log remembers of the old file is not reset, so it has to notice the change
        // itself.
        QFile::remove(testenv::root() + "/OperationLog.txt");
        QFile::remove(testenv::root() + "/OperationLog.bak");
        if (c.before)
            testenv::writeFile("OperationLog.txt", *c.before);
        for (int i = 1; i <= c.appends; ++i)
            ASSERT_TRUE(AppendOperationLog(QStringLiteral("new %1").arg(i)));
        EXPECT_EQ(testenv::readFile(OperationLogPath()), c.log);
        // A missing backup counts as empty, which matches the cases that never reach the limit.
        EXPECT_EQ(QFile::exists(OperationLogBackupPath()) ? testenv::readFile(OperationLogBackupPath()) : QByteArray(),
            c.backup);
    }
}

TEST_F(OperationLogTest, ALogChangedBehindItsBackIsCountedAfresh)
{
    // This append leaves the log knowing a file of one line, a count that the replacement below
    // makes stale.
    ASSERT_TRUE(AppendOperationLog("first"));

    // Another writer filled the log to one below the limit: the next line
    // fills it and the one after rolls it over.
    testenv::writeFile("OperationLog.txt", numberedLines(999));
    ASSERT_TRUE(AppendOperationLog("fills it"));
    EXPECT_FALSE(QFile::exists(OperationLogBackupPath()));
    ASSERT_TRUE(AppendOperationLog("rolls over"));
    EXPECT_EQ(testenv::readFile(OperationLogBackupPath()), numberedLines(999) + "2026-01-05 09:00:00 fills it\r\n");
    EXPECT_EQ(linesOf(OperationLogPath()), QStringList { "2026-01-05 09:00:00 rolls over" });

    // Cut short by hand, with its last line left open: counted again, closed first.
    testenv::writeFile("OperationLog.txt", "kept\r\nopen");
    // Going on from the old count or size would miss the open line; the log has to look at the
    // file again and close "open" before adding its entry.
    ASSERT_TRUE(AppendOperationLog("after the edit"));
    EXPECT_EQ(testenv::readFile(OperationLogPath()), "kept\r\nopen\r\n2026-01-05 09:00:00 after the edit\r\n");

    // Removed: a new log is started.
    QFile::remove(OperationLogPath());
    ASSERT_TRUE(AppendOperationLog("new log"));
    EXPECT_EQ(linesOf(OperationLogPath()), QStringList { "2026-01-05 09:00:00 new log" });
}
