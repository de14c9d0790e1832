// The gun log's files: the schema, the rows, the archive rule and the reader.
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRandomGenerator>

#include "columns/tfe/TfeLog.h"
#include "platform/testing/TestEnv.h"

namespace tfelogtest
{
// Several tests delete this folder with removeRecursively() and then build a TTfeLog on its path,
// so it is made again at each call.
QString home()
{
    const QString h = QDir(testenv::root()).filePath(QStringLiteral("Data"));
    QDir().mkpath(h);
    return h;
}

// Builds one row at 08:30:00, the time the archive tests expect back in FirstRow. With the default
// rest of eleven values a row is 19 + 67 + 2 = 88 bytes, and the size limits of the archive tests
// rest on such rows. Another rest has to bring its own leading comma.
QByteArray row(const QDate& day, const char* rest = ",1.000,2.000,3.000,4.000,5.000,6.000,0.000,0.000,0.000,0.000,25.000")
{
    return day.toString(QStringLiteral("yyyy/MM/dd")).toLatin1() + " 08:30:00" + rest + "\r\n";
}

void writeLog(const QByteArray& bytes)
{
    testenv::writeFile(QStringLiteral("Data/TFELog.txt"), bytes);
}

std::vector<TTFELogRecord> read(const QByteArray& bytes)
{
    std::vector<TTFELogRecord> out;
    TTfeLog::ReadBytes(bytes, out);
    return out;
}
} // namespace tfelogtest

// The schema has twelve fields because MonDateTime holds the date and the time together. Its Float
// fields fix the column order that appended rows must follow: the R columns, the W columns, then
// RVac. The bytes are compared whole, so a changed line end or width fails too.
TEST(TfeLogFiles, AFreshRootGetsTheExactSchemaAndAnEmptyLog)
{
    TTfeLog log(tfelogtest::home());
    const TTfeLog::Outcome o = log.Prepare();
    EXPECT_TRUE(o.Ok);
    EXPECT_TRUE(o.Message.isEmpty());
    EXPECT_EQ(testenv::readFile(log.SchemaPath()),
        QByteArray("[TFELOG]\r\nFiletype=Varying\r\nCharSet=ascii\r\nDelimiter=\r\nSeparator=,\r\n"
                   "Field1=MonDateTime,Char,30,00,00\r\nField2=RAccV,Float,10,03,30\r\n"
                   "Field3=RFilA,Float,10,03,30\r\nField4=RExtV,Float,10,03,30\r\n"
                   "Field5=RSupV,Float,10,03,30\r\nField6=RFilV,Float,10,03,30\r\n"
                   "Field7=REmiA,Float,10,03,30\r\nField8=WAccV,Float,10,03,30\r\n"
                   "Field9=WFilA,Float,10,03,30\r\nField10=WExtV,Float,10,03,30\r\n"
                   "Field11=WSupV,Float,10,03,30\r\nField12=RVac,Float,10,03,30\r\n"));
    // QFileInfo::size() gives 0 for a missing file as well, so existence is checked on its own.
    EXPECT_TRUE(QFileInfo::exists(log.LogPath()));
    EXPECT_EQ(QFileInfo(log.LogPath()).size(), 0);
}

// The log is there before Prepare() and the schema is not, so Prepare() must supply the one
// missing file and leave the other untouched.
TEST(TfeLogFiles, AMissingSchemaIsWrittenAgainAndTheLogKeepsItsRows)
{
    tfelogtest::writeLog(tfelogtest::row(QDate(2026, 1, 5)));
    TTfeLog log(tfelogtest::home());
    EXPECT_TRUE(log.Prepare().Ok);
    EXPECT_TRUE(QFileInfo::exists(log.SchemaPath()));
    EXPECT_EQ(testenv::readFile(log.LogPath()), tfelogtest::row(QDate(2026, 1, 5)));
}

// The date and the time count as two items, which makes thirteen with the eleven values. The
// fields are set in another order than the schema's, so a writer that mixed up columns would show.
// Values are rounded to three decimals: 4.9996 becomes 5.000 and 12.3456 becomes 12.346.
TEST(TfeLogFiles, AnAppendWritesOneCrLfRowOfThirteenItemsInSchemaOrder)
{
    TTfeLog log(tfelogtest::home());
    ASSERT_TRUE(log.Prepare().Ok);
    TTFELogSample s;
    s.WAccV = 0.5;
    s.WFilA = 0.25;
    s.WExtV = 0.125;
    s.WSupV = 7;
    s.RAccV = 4.9996;
    s.RFilA = 2.4;
    s.RFilV = 1.5;
    s.RSupV = 300;
    s.RExtV = 3.2;
    s.REmiA = 12.3456;
    s.RVac = 25;
    ASSERT_TRUE(log.Append(QDateTime(QDate(2026, 1, 5), QTime(9, 4, 7)), s));
    EXPECT_EQ(testenv::readFile(log.LogPath()),
        QByteArray("2026/01/05 09:04:07,5.000,2.400,3.200,300.000,1.500,12.346,0.500,0.250,0.125,7.000,25.000\r\n"));
    ASSERT_TRUE(log.Append(QDateTime(QDate(2026, 1, 5), QTime(9, 4, 8)), s));
    // Reading back shows that the second row got a line of its own, and that a value returns as it
    // was written: 12.346, no longer 12.3456.
    const auto rows = tfelogtest::read(testenv::readFile(log.LogPath()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Msecs, QDateTime(QDate(2026, 1, 5), QTime(9, 4, 8)).toMSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(rows[1].Sample.REmiA, 12.346);
    EXPECT_DOUBLE_EQ(rows[1].Sample.RSupV, 300.0);
    EXPECT_DOUBLE_EQ(rows[1].Sample.WSupV, 7.0);
}

// The log starts with a row that has no line end. Append() must add the missing CR LF before its
// own row, or the two would run together into one unreadable line. Prepare() is not called first,
// so Append() has to manage alone.
TEST(TfeLogFiles, AnAppendAfterARowLeftOpenClosesItFirstAndAFailedAppendLeavesTheFileAsItWas)
{
    tfelogtest::writeLog("2026/01/05 09:00:00,1.0");
    TTfeLog log(tfelogtest::home());
    ASSERT_TRUE(log.Append(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 1)), {}));
    const QByteArray good = testenv::readFile(log.LogPath());
    EXPECT_TRUE(good.startsWith("2026/01/05 09:00:00,1.0\r\n2026/01/05 09:00:01,0.000"));
    QString why;
    {
        // A row of zeros takes 19 + 66 + 2 = 87 bytes and the limit leaves room for 10, so the
        // write cannot be completed. No piece of the row may stay at the end of the file. The
        // inner block ends the limit's life before the file is read again.
        testenv::FileSizeLimit limit(good.size() + 10);
        EXPECT_FALSE(log.Append(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 2)), {}, &why));
    }
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(testenv::readFile(log.LogPath()), good);
}

// The age runs in days from the first row's date to today, and the log moves once it reaches
// minWholeDays. With today at 12 January, an age of 4 means a first row on 8 January and the
// archive name 0108TFELog.txt, while an age of 3 against a threshold of 4 stays. The second row is
// dated today, so judging by the last row would archive nothing.
TEST(TfeLogArchive, TheAgeDecidesWithTheCallersThresholdUnderTheFirstRowsMonthAndDay)
{
    struct Case {
        int daysOld;
        int minWholeDays;
        bool archived;
    };
    // 4: more than three whole days; 3: three or more.
    const Case cases[] = { { 4, 4, true }, { 3, 4, false }, { 3, 3, true }, { 2, 3, false } };
    const QDate today(2026, 1, 12);
    for (const Case& c : cases) {
        // Age and threshold packed into one number: 34 is a log three days old against a threshold
        // of four.
        SCOPED_TRACE(c.daysOld * 10 + c.minWholeDays);
        // Without this an archive from an earlier case could be found by a later one, or push it
        // to a numbered name.
        QDir(tfelogtest::home()).removeRecursively();
        const QDate first = today.addDays(-c.daysOld);
        const QByteArray body = tfelogtest::row(first) + tfelogtest::row(today);
        tfelogtest::writeLog(body);
        TTfeLog log(tfelogtest::home());
        // Prepare() makes the schema that is looked for after the move: archiving takes the log
        // away and must leave the schema.
        ASSERT_TRUE(log.Prepare().Ok);
        const TTfeLog::Outcome o = log.ArchiveIfOld(today, c.minWholeDays);
        EXPECT_TRUE(o.Ok);
        const QString archive = QDir(log.ArchiveFolderPath()).filePath(first.toString(QStringLiteral("MMdd")) + "TFELog.txt");
        EXPECT_EQ(QFileInfo::exists(archive), c.archived);
        if (c.archived) {
            EXPECT_EQ(o.MovedTo, archive);
            EXPECT_EQ(o.FirstRow, QDateTime(first, QTime(8, 30)));
            EXPECT_EQ(testenv::readFile(archive), body);
            EXPECT_EQ(QFileInfo(log.LogPath()).size(), 0);
            EXPECT_TRUE(QFileInfo::exists(log.SchemaPath()));
        } else {
            EXPECT_EQ(testenv::readFile(log.LogPath()), body);
        }
    }
}

// Without a date in the first row there is no age to judge. The second body has a row over a year
// old below the junk, which shows that later rows are not searched for a date. Keeping the log
// counts as success: Ok is true, and the empty MovedTo says that nothing moved.
TEST(TfeLogArchive, AnEmptyLogOrOneWhoseFirstRowHasNoDateIsKept)
{
    const QDate today(2026, 1, 12);
    for (const QByteArray& body : { QByteArray(), QByteArray("not a date,1,2\r\n") + tfelogtest::row(QDate(2025, 1, 1)) }) {
        QDir(tfelogtest::home()).removeRecursively();
        tfelogtest::writeLog(body);
        TTfeLog log(tfelogtest::home());
        const TTfeLog::Outcome o = log.ArchiveIfOld(today, 3);
        EXPECT_TRUE(o.Ok);
        EXPECT_TRUE(o.MovedTo.isEmpty());
        EXPECT_EQ(testenv::readFile(log.LogPath()), body);
    }
}

// The archive name holds month and day but no year, so logs of different years can claim the same
// one. The plain name and _2 are taken here, hence _3; the numbering starts at 2. The older files
// must keep their bytes, since overwriting one would lose a past log.
TEST(TfeLogArchive, ANameAlreadyTakenIsKeptAndTheNewArchiveTakesTheNextFreeName)
{
    TTfeLog log(tfelogtest::home());
    QDir().mkpath(log.ArchiveFolderPath());
    testenv::writeFile(QStringLiteral("Data/TFE/0105TFELog.txt"), "last year\r\n");
    testenv::writeFile(QStringLiteral("Data/TFE/0105TFELog_2.txt"), "the year before\r\n");
    const QByteArray body = tfelogtest::row(QDate(2026, 1, 5));
    tfelogtest::writeLog(body);
    const TTfeLog::Outcome o = log.ArchiveIfOld(QDate(2026, 1, 12), 3);
    ASSERT_TRUE(o.Ok) << o.Message.toStdString();
    EXPECT_EQ(QFileInfo(o.MovedTo).fileName(), QStringLiteral("0105TFELog_3.txt"));
    EXPECT_EQ(testenv::readFile(o.MovedTo), body);
    EXPECT_EQ(testenv::readFile(log.ArchiveFolderPath() + "/0105TFELog.txt"), QByteArray("last year\r\n"));
    EXPECT_EQ(testenv::readFile(log.ArchiveFolderPath() + "/0105TFELog_2.txt"), QByteArray("the year before\r\n"));
}

// Both failures must end alike: the live log unchanged byte for byte, a message for the caller,
// and nothing under the archive name that could pass for a complete archive.
TEST(TfeLogArchive, AFailedCopyKeepsTheLiveLogAndSaysSo)
{
    QByteArray body;
    for (int i = 0; i < 200; ++i)
        body += tfelogtest::row(QDate(2026, 1, 5));
    // Another file system for the archive folder: the log is then copied.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/kyr-tfe-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char* what;
        bool archiveFolderIsAFile;
    };
    for (const Case& c : { Case { "the archive folder cannot be made", true },
             Case { "the disk of the archive folder on another file system is full", false } }) {
        SCOPED_TRACE(c.what);
        QDir(tfelogtest::home()).removeRecursively();
        tfelogtest::writeLog(body);
        TTfeLog log(tfelogtest::home());
        TTfeLog::Outcome o;
        if (c.archiveFolderIsAFile) {
            // A plain file with the folder's name keeps the folder from being made.
            testenv::writeFile(QStringLiteral("Data/TFE"), "in the way");
            o = log.ArchiveIfOld(QDate(2026, 1, 12), 3);
        } else {
            // A rename cannot cross file systems, so behind this link the rows have to be copied.
            // The body is 200 rows of 88 bytes, 17600 in all, and the limit is 8800, so the copy
            // cannot be finished. The live log may go once a copy is complete, not before.
            ASSERT_TRUE(QFile::link(elsewhere.path(), log.ArchiveFolderPath()));
            testenv::FileSizeLimit limit(body.size() / 2);
            o = log.ArchiveIfOld(QDate(2026, 1, 12), 3);
        }
        EXPECT_FALSE(o.Ok);
        EXPECT_FALSE(o.Message.isEmpty());
        EXPECT_EQ(testenv::readFile(log.LogPath()), body);
        EXPECT_FALSE(QFileInfo::exists(log.ArchiveFolderPath() + "/0105TFELog.txt"));
    }
}

TEST(TfeLogArchive, ALogIsArchivedByMovingItWholeWithoutWritingItAgain)
{
    QByteArray body;
    for (int i = 0; i < 200; ++i)
        body += tfelogtest::row(QDate(2026, 1, 5));
    QDir(tfelogtest::home()).removeRecursively();
    tfelogtest::writeLog(body);
    TTfeLog log(tfelogtest::home());
    // Gives 0 for a path that stat() fails on. A rename keeps the inode, while a copy made beside
    // the original gets another, so the number tells a move from a copy.
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode(log.LogPath());
    TTfeLog::Outcome o;
    {
        // Not a byte of the log may be written again: a file may not grow
        // past a tenth of it.
        testenv::FileSizeLimit limit(body.size() / 10);
        // The limit is 17600 / 10 = 1760 bytes: copying the rows would fail here, while a rename
        // and a new empty log write nothing that could reach it.
        o = log.ArchiveIfOld(QDate(2026, 1, 12), 3);
    }
    EXPECT_TRUE(o.Ok) << o.Message.toStdString();
    const QString archive = log.ArchiveFolderPath() + "/0105TFELog.txt";
    EXPECT_EQ(o.MovedTo, archive);
    EXPECT_EQ(testenv::readFile(archive), body);
    EXPECT_EQ(inode(archive), before) << "the same file, moved";
    EXPECT_EQ(testenv::readFile(log.LogPath()), QByteArray());
}

// Ok is true and Message is filled at the same time here, so a caller cannot take a message as the
// sign of failure. The file inside the folder shows that whatever stood in the way is renamed with
// its contents, not deleted.
TEST(TfeLogFiles, ALogThatCannotBeReadIsMovedAsideAsBadBesideAFreshOne)
{
    // A folder in the log's place cannot be read as a file by anyone.
    const QString inTheWay = tfelogtest::home() + "/TFELog.txt";
    QDir().mkpath(inTheWay);
    testenv::writeFile(QStringLiteral("Data/TFELog.txt/inside.txt"), "kept");
    TTfeLog log(tfelogtest::home());
    const TTfeLog::Outcome o = log.Prepare();
    EXPECT_TRUE(o.Ok);
    EXPECT_TRUE(o.Message.contains(QLatin1String("TFELog.txt.bad")));
    EXPECT_EQ(o.MovedTo, inTheWay + ".bad");
    EXPECT_EQ(testenv::readFile(inTheWay + ".bad/inside.txt"), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(log.LogPath()).isFile());
    EXPECT_EQ(QFileInfo(log.LogPath()).size(), 0);
}

// A row is taken whole or not at all. One bad item drops the row and reading goes on with the next
// line, whereas an empty line ends the reading, even with good rows after it.
TEST(TfeLogReader, TakesTwelveAndThirteenItemRowsSkipsBadOnesAndStopsAtTheFirstEmptyLine)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<double> rAccV; // one a row taken
        std::vector<double> rVac;
    };
    // The date and the time count as two items: eleven values after them make 13, ten make 12, and
    // RVac then reads as 0. A trailing comma opens one more item, an empty one, so ten values and
    // a comma are 13 items with a bad last one and not a good row of 12. Empty lists mean that the
    // row must be refused.
    const Case cases[] = {
        { "13 items", "2026/01/05 09:00:00,1.5,2,3,4,5,6,0,0,0,0,25\r\n", { 1.5 }, { 25 } },
        { "12 items: no vacuum", "2026/01/05 09:00:00,1.5,2,3,4,5,6,0,0,0,0\r\n", { 1.5 }, { 0 } },
        { "blanks and quotes", " 2026/01/05  09:00:00 , \"1.5\",2,3,4,5,6,0,0,0,0,25\n", { 1.5 }, { 25 } },
        { "11 items", "2026/01/05 09:00:00,1.5,2,3,4,5,6,0,0,0\r\n", {}, {} },
        { "14 items", "2026/01/05 09:00:00,1.5,2,3,4,5,6,0,0,0,0,25,1\r\n", {}, {} },
        { "trailing comma is an item", "2026/01/05 09:00:00,1.5,2,3,4,5,6,0,0,0,0,\r\n", {}, {} },
        { "a number that is not", "2026/01/05 09:00:00,1.5x,2,3,4,5,6,0,0,0,0,25\r\n", {}, {} },
        { "not finite", "2026/01/05 09:00:00,nan,2,3,4,5,6,0,0,0,0,25\r\n", {}, {} },
        { "two signs", "2026/01/05 09:00:00,+-5,2,3,4,5,6,0,0,0,0,25\r\n", {}, {} },
        { "one plus", "2026/01/05 09:00:00,+5,2,3,4,5,6,0,0,0,0,25\r\n", { 5 }, { 25 } },
        { "no such date", "2026/02/30 09:00:00,1.5,2,3,4,5,6,0,0,0,0,25\r\n", {}, {} },
        { "no such time", "2026/01/05 24:00:00,1.5,2,3,4,5,6,0,0,0,0,25\r\n", {}, {} },
        { "bad rows skipped, the next taken",
            "junk\r\n2026/01/05 09:00:00,1,2,3,4,5,6,0,0,0,0,25\r\n\xff\xfe,1\r\n2026/01/05 09:00:01,2,2,3,4,5,6,0,0,0,0,26\r\n",
            { 1, 2 }, { 25, 26 } },
        { "stops at the first empty line",
            "2026/01/05 09:00:00,1,2,3,4,5,6,0,0,0,0,25\r\n\r\n2026/01/05 09:00:01,2,2,3,4,5,6,0,0,0,0,26\r\n", { 1 },
            { 25 } },
        { "last row without its line end", "2026/01/05 09:00:00,1,2,3,4,5,6,0,0,0,0,25", { 1 }, { 25 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = tfelogtest::read(c.bytes);
        std::vector<double> acc;
        std::vector<double> vac;
        for (const TTFELogRecord& r : rows) {
            acc.push_back(r.Sample.RAccV);
            vac.push_back(r.Sample.RVac);
        }
        EXPECT_EQ(acc, c.rAccV);
        EXPECT_EQ(vac, c.rVac);
    }
}

// Seven different values make a swap of two fields visible. FormatRow() gives the row without its
// line end, which is also the form ParseRow() gets here. The W fields keep their defaults and are
// not compared.
TEST(TfeLogReader, ReadsTheRowsItWritesWithTheirFieldsInPlace)
{
    TTFELogSample s;
    s.RAccV = 1;
    s.RFilA = 2;
    s.RExtV = 3;
    s.RSupV = 4;
    s.RFilV = 5;
    s.REmiA = 6;
    s.RVac = 7;
    const QDateTime when(QDate(2026, 3, 29), QTime(23, 59, 59));
    TTFELogRecord r;
    ASSERT_TRUE(TTfeLog::ParseRow(TTfeLog::FormatRow(when, s), r));
    EXPECT_EQ(r.Msecs, when.toMSecsSinceEpoch());
    const double got[] = { r.Sample.RAccV, r.Sample.RFilA, r.Sample.RExtV, r.Sample.RSupV, r.Sample.RFilV,
        r.Sample.REmiA, r.Sample.RVac };
    const double want[] = { 1, 2, 3, 4, 5, 6, 7 };
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
}

// What the rows hold is not checked; the reader just has to get through damaged bytes. The fixed
// seed 73 gives the same sequence of inputs in each run, so a crash can be repeated.
TEST(TfeLogReader, MutatedLogsNeverCrashTheReader)
{
    int inputs = 3000;
    // atoi() gives 0 for text that is no number, and std::max then raises the count to 1.
    if (const char* n = std::getenv("KYR_FUZZ_INPUTS"))
        inputs = std::max(1, std::atoi(n));
    QRandomGenerator rng(73);
    const QByteArray seed = "2026/01/05 09:00:00,1.000,2.000,3.000,4.000,5.000,6.000,0.000,0.000,0.000,0.000,25.000\r\n"
                            "2026/01/05 09:00:01,\"1.0\",2,3,4,5,6,0,0,0,0\r\n";
    const char alphabet[] = ",\" \t\r\n/:.-+0123456789eEnaixyz\xff\x80";
    size_t total = 0;
    for (int i = 0; i < inputs; ++i) {
        QByteArray b = seed;
        const int edits = 1 + static_cast<int>(rng.bounded(12));
        for (int e = 0; e < edits; ++e) {
            // Earlier edits may have emptied the array. Position 0 still suits insert(), and the
            // overwrite below is skipped.
            const int at = b.isEmpty() ? 0 : static_cast<int>(rng.bounded(static_cast<quint32>(b.size())));
            // sizeof counts the closing NUL of the literal, so one is taken off to keep it out of
            // the draw.
            const char c = alphabet[rng.bounded(static_cast<quint32>(sizeof alphabet - 1))];
            switch (rng.bounded(4)) {
            case 0:
                if (!b.isEmpty())
                    b[at] = c;
                break;
            case 1:
                b.insert(at, c);
                break;
            case 2:
                b.remove(at, 1 + static_cast<int>(rng.bounded(8)));
                break;
            default:
                // Doubles up to 39 bytes in place, which can repeat commas, items or line ends.
                b.insert(at, b.mid(at, static_cast<int>(rng.bounded(40))));
                break;
            }
        }
        total += tfelogtest::read(b).size();
    }
    // The seed is 133 bytes and an edit adds at most 39, so twelve edits give at most 601. Twenty
    // rows from one input would have to be about 30 bytes each; a higher total points to rows that
    // the bytes do not hold.
    EXPECT_LE(total, static_cast<size_t>(inputs) * 20);
}

namespace tfelogtest
{
// A row read as written, or the general reader's verdict on it: a blank
// before the row is skipped by the general reader and never read as written.
struct Verdict {
    bool taken = false;
    TTFELogRecord record;
};
Verdict parse(const QByteArray& line)
{
    Verdict v;
    v.taken = TTfeLog::ParseRow(line, v.record);
    return v;
}
Verdict parseTheGeneralWay(const QByteArray& line)
{
    return parse(' ' + line);
}
// The records are compared only when both readings took the row. A failed ASSERT leaves just this
// function, so the caller's loop goes on to its next line.
void expectSame(const Verdict& a, const Verdict& b)
{
    ASSERT_EQ(a.taken, b.taken);
    if (!a.taken)
        return;
    EXPECT_EQ(a.record.Msecs, b.record.Msecs);
    const TTFELogSample& s = a.record.Sample;
    const TTFELogSample& t = b.record.Sample;
    // Both arrays list the eleven fields in the same order, so the index in a failure message
    // names the field: 3 is RSupV, 10 is RVac. A field added to the sample has to go into both
    // arrays and into the loop's count.
    const double x[] = { s.RAccV, s.RFilA, s.RExtV, s.RSupV, s.RFilV, s.REmiA, s.WAccV, s.WFilA, s.WExtV, s.WSupV, s.RVac };
    const double y[] = { t.RAccV, t.RFilA, t.RExtV, t.RSupV, t.RFilV, t.REmiA, t.WAccV, t.WFilA, t.WExtV, t.WSupV, t.RVac };
    for (int i = 0; i < 11; ++i) {
        // Bit for bit: the sign of a zero included.
        EXPECT_EQ(std::memcmp(&x[i], &y[i], sizeof(double)), 0) << i << ": " << x[i] << " against " << y[i];
    }
}
} // namespace tfelogtest

// 13 value lists under 12 stamps give 156 lines. The test does not say which of them are good,
// just that the two readings agree on each, so a quicker path for rows in the written shape may
// not change a result.
TEST(TfeLogReader, RowsAsTheWriterMakesThemReadTheSameAsTheGeneralReaderReadsThem)
{
    const QByteArray stamp = "2026/01/05 09:10:11";
    // The long numbers test the limits of a double: 9007199254740993 is 2^53 + 1, which no double
    // holds, so a reader that builds the value from its digits could round it differently.
    const char* const values[] = { ",1.000,2.000,3.000,4.000,5.000,6.000,0.000,0.000,0.000,0.000,25.000",
        ",1.5,2,3,4,5,6,0,0,0,0", // twelve items
        ",-0.000,-1.250,0.1,0.2,0.3,0.7,1.1,2.675,1e3,5,6", // a negative zero, decimals without an exact double, an exponent
        ",123456789012345,12345678901234.5,0.000000000000001,1234567890123456,9007199254740993,1,2,3,4,5,6",
        ",007.500,1.,.5,+1,1,2,3,4,5,6,7", // leading naughts, points without digits, a plus
        ",1,2,3,4,5,6,7,8,9,10", // eleven items
        ",1,2,3,4,5,6,7,8,9,10,11,12", // fourteen
        ",1,2,3,4,5,6,7,8,9,10,", // a trailing comma
        ",1,,3,4,5,6,7,8,9,10,11", // an empty item
        ",1,2 ,3,4,5,6,7,8,9,10,11", // a blank
        ",1,2,3,4,5,6,7,8,9,10,1-1", ",1,2,3,4,5,6,7,8,9,10,--1", ",1,2,3,4,5,6,7,8,9,10,1.2.3" };
    // 2024 has a 29 February and 2026 has none. Other stamps go one past the last hour, minute,
    // second or month, or change a separator or the number of digits.
    const char* const stamps[] = { "2026/01/05 09:10:11", "2026/12/31 23:59:59", "2024/02/29 00:00:00",
        "2026/02/29 00:00:00", "0099/01/01 00:00:00", "2026/01/05 24:00:00", "2026/01/05 09:60:00",
        "2026/01/05 09:10:60", "2026/13/05 09:10:11", "2026-01-05 09:10:11", "2026/1/05 09:10:11", "2026/01/05 9:10:11" };
    for (const char* v : values) {
        for (const char* t : stamps) {
            const QByteArray line = QByteArray(t) + v;
            SCOPED_TRACE(line.toStdString());
            tfelogtest::expectSame(tfelogtest::parse(line), tfelogtest::parseTheGeneralWay(line));
        }
    }
    // The written shape with every kind of byte put in one place.
    const QByteArray written = stamp + values[0];
    // 86 places and 11 bytes give 946 lines. A QByteArray carries its length, so the NUL is a byte
    // inside the row and does not cut it short.
    for (int at = 0; at < written.size(); ++at) {
        for (const char c : { '0', '9', '-', '.', ',', ' ', '/', ':', 'e', '"', '\0' }) {
            QByteArray line = written;
            line[at] = c;
            SCOPED_TRACE(line.toStdString());
            tfelogtest::expectSame(tfelogtest::parse(line), tfelogtest::parseTheGeneralWay(line));
        }
    }
}

TEST(TfeLogReader, AFileOfManyMegabytesReadsAsItsBytesDoUpToTheFirstEmptyLine)
{
    // Rows of every length up to one of over a megabyte, the line ends
    // mixed, and an empty line three megabytes in: the file gives the same
    // rows as its bytes read whole, and none after the empty line.
    struct Case {
        const char* name;
        bool emptyLine;
        bool lastLineOpen;
    };
    for (const Case& c : { Case { "to the end", false, false }, Case { "last row open", false, true },
             Case { "stopped by an empty line", true, false } }) {
        SCOPED_TRACE(c.name);
        QByteArray log;
        QDateTime t(QDate(2026, 3, 1), QTime(0, 0));
        int last = 0;
        bool stopped = false;
        for (int i = 1; log.size() < 5 * 1024 * 1024; ++i) {
            last = i;
            TTFELogSample s;
            // RAccV carries the row's number, so the last row read tells how far the reader came:
            // to the value of last at the end of the file, or to about 20,000 of some 43,000 when
            // the empty line stops it.
            s.RAccV = i;
            QByteArray line = TTfeLog::FormatRow(t, s);
            if (i == 1000)
                line += QByteArray(1300 * 1024, ' '); // a row longer than any block
            log += line + (i % 2 ? "\r\n" : "\n");
            // The row before has its line end by now, so this CR LF forms an empty line of its
            // own.
            if (c.emptyLine && !stopped && log.size() > 3 * 1024 * 1024) {
                log += "\r\n";
                stopped = true;
            }
            t = t.addSecs(1);
        }
        if (c.lastLineOpen)
            log += TTfeLog::FormatRow(t, TTFELogSample {});
        const std::vector<TTFELogRecord> expected = tfelogtest::read(log);
        const QString path = testenv::writeFile(QStringLiteral("Data/Big/0301TFELog.txt"), log);
        std::vector<TTFELogRecord> got;
        QString why;
        ASSERT_TRUE(TTfeLog::ReadFile(path, got, &why)) << why.toStdString();
        ASSERT_EQ(got.size(), expected.size());
        // Keeps the two readings from agreeing on next to nothing. Up to the empty line there are
        // 3 MiB less the 1300 KiB of blanks, at about 90 bytes a row: some 20,000 rows.
        EXPECT_GT(got.size(), 10000u);
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].Msecs, expected[i].Msecs) << i;
            ASSERT_EQ(got[i].Sample.RAccV, expected[i].Sample.RAccV) << i;
        }
        // The open last row is the one sample left at zero.
        if (c.lastLineOpen)
            EXPECT_EQ(got.back().Sample.RAccV, 0.0);
        else if (c.emptyLine)
            EXPECT_LT(got.back().Sample.RAccV, last - 1000.0);
        else
            EXPECT_EQ(got.back().Sample.RAccV, static_cast<double>(last));
    }
}

TEST(TfeLogReader, ALogReadWholeGivesEachRowAsItIsReadAlone)
{
    // Rows across days and hours, so that each row's hour is worked out anew
    // where it changes, with bad rows between them.
    QByteArray log;
    std::vector<tfelogtest::Verdict> alone;
    QDateTime t(QDate(2025, 12, 31), QTime(22, 59, 50));
    for (int i = 0; i < 400; ++i) {
        TTFELogSample s;
        // Multiples of 0.125 need no more than three decimals, so they pass through the written
        // form exactly.
        s.RAccV = i * 0.125;
        s.RVac = -i;
        QByteArray line = TTfeLog::FormatRow(t, s);
        // Hour 25 makes rows 5, 42, 79 and so on unreadable.
        if (i % 37 == 5)
            line = "2025/12/31 25:00:00,1,2,3,4,5,6,7,8,9,10,11";
        // The blank sends rows 7, 48, 89 and so on to the general reader in the middle of the log;
        // the rows after them must still get their right hour.
        if (i % 41 == 7)
            line.insert(0, ' ');
        log += line + (i % 3 ? "\r\n" : "\n");
        alone.push_back(tfelogtest::parseTheGeneralWay(line));
        // Steps of an hour and of ten seconds take turns: 22:59:50, 23:59:50, 00:00:00 on 1
        // January, 01:00:00, 01:00:10. Some rows therefore share the hour of the row before and
        // others change it, across midnight and the year's end.
        t = t.addSecs(i % 2 ? 10 : 3600);
    }
    std::vector<tfelogtest::Verdict> whole;
    // The callback gets the rows taken and hears nothing of refused ones, so those are erased from
    // alone before the two lists are matched by index.
    TTfeLog::ReadBytes(log, [&whole](const TTFELogRecord& r) { whole.push_back({ true, r }); });
    std::erase_if(alone, [](const tfelogtest::Verdict& v) { return !v.taken; });
    ASSERT_EQ(whole.size(), alone.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        tfelogtest::expectSame(whole[i], alone[i]);
    }
}
