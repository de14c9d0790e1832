/*
 * Drives a delimited text table through its file on disk and compares the bytes, the record count
 * and the parsed fields with what the calls should have left. The tests share one path under the
 * test root and, but for one mismatched table, one field list. A table is closed and opened again
 * wherever a count or schema must come from the file. Other writers are played by a second table
 * object or by raw writes to the same path.
 */
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/db/DbError.h"
#include "platform/db/TextTable.h"
#include "platform/testing/TestEnv.h"

namespace
{

// The text widths, 8 and 5, are small enough for short literals to overrun them.
std::vector<TextField> logFields()
{
    return { TextField::Text(QStringLiteral("When"), 8), TextField::Text(QStringLiteral("Text"), 5),
        TextField::Integer(QStringLiteral("Code")) };
}

QString tablePath()
{
    return QDir(testenv::root()).filePath(QStringLiteral("Log.txt"));
}

TEST(TextTable, TextIsCutToItsWidthQuotedWithDoubledQuotesAndReadBackWhole)
{
    TextTable t(tablePath(), logFields());
    // Short and null values are filled in: a missing text becomes an empty one, a missing integer
    // 0. A CR LF pair turns into one space, a lone CR or LF into one each, so "x\ry\n\n" fills
    // exactly 5 characters. The last case has seven digits and a character that takes two UTF-16
    // units: cutting at 8 units would leave half of it, so it goes entirely.
    const struct {
        QVariantList values;
        QByteArray line;
        QStringList fields;
    } cases[] = {
        { { "10:00:00", "Open", 2 }, "\"10:00:00\",\"Open\",2", { "10:00:00", "Open", "2" } },
        { { "10:00:00.5", "abcdefgh", -3 }, "\"10:00:00\",\"abcde\",-3", { "10:00:00", "abcde", "-3" } },
        { { "a\"b", "x,y", QVariant() }, "\"a\"\"b\",\"x,y\",0", { "a\"b", "x,y", "0" } },
        { { "only" }, "\"only\",\"\",0", { "only", "", "0" } },
        { { "a\r\nb\nc", "x\ry\n\n", 1 }, "\"a b c\",\"x y  \",1", { "a b c", "x y  ", "1" } },
        { { "1234567\xF0\x9F\x98\x80", "", 0 }, "\"1234567\",\"\",0", { "1234567", "", "0" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.FormatRecord(c.values), c.line);
        // The line end is stripped by the parser and must not reach the last field. Values come
        // back as they were cut, not as they were given.
        EXPECT_EQ(t.ParseLine(c.line + "\r\n"), c.fields);
    }
    // An open quote runs to the end of the line. Fields that are absent from the line read as
    // empty text, even the integer one, which formatting would have written as 0.
    EXPECT_EQ(t.ParseLine("\"cut"), (QStringList { "cut", "", "" })) << "a line an interrupted write left";
}

TEST(TextTable, ARecordWithLineBreaksInItsValuesStaysOneRecordInTheFile)
{
    TextTable t(tablePath(), logFields());
    t.CreateTable();
    t.Open();
    // The break becomes a space before the cut: "line1 line2" cut to 8 is "line1 li". Cutting
    // first would count CR and LF separately and keep one letter less.
    t.AppendRecord({ "line1\r\nline2", "a\nb", 7 });
    t.AppendRecord({ "next", "", 8 });
    EXPECT_EQ(t.RecordCount(), 2);
    t.Close();
    // Opening again checks the count against the file, where a raw line break inside a value would
    // show up as an extra record.
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    const std::vector<QStringList> records = t.ReadRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (QStringList { "line1 li", "a b", "7" }));
    EXPECT_EQ(records[1], (QStringList { "next", "", "8" }));
    t.Close();
}

TEST(TextTable, CreatesItsFileAndASchemaNamingTheFieldsWidthsAndOffsets)
{
    TextTable t(tablePath(), logFields());
    // Needs a test root in which no earlier test has left a Log.txt.
    EXPECT_FALSE(t.Exists());
    t.CreateTable();
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(testenv::readFile(tablePath()), QByteArray());
    // The last number of a field is its offset, the sum of the widths before it: 0, then 8, then 8
    // + 5 = 13. The table file itself stays empty, with no header line.
    EXPECT_EQ(testenv::readFile(t.SchemaPath()),
        "[LOG]\r\nFILETYPE=VARYING\r\nCHARSET=ascii\r\nDELIMITER=\"\r\nSEPARATOR=,\r\n"
        "Field1=When,CHAR,08,00,00\r\nField2=Text,CHAR,05,00,08\r\nField3=Code,LONGINT,11,00,13\r\n");
    // The file exists here, but its schema names other fields; in the next line the file itself is
    // absent. Both must fail at Open.
    EXPECT_THROW(TextTable(tablePath(), { TextField::Text("Other", 3) }).Open(), EDBEngineError);
    EXPECT_THROW(TextTable(QDir(testenv::root()).filePath("None.txt"), logFields()).Open(), EDBEngineError);
}

TEST(TextTable, AnAppendAddsOneLineAfterTheBytesThereAndClosesALineLeftOpen)
{
    // The second line has no line end yet counts as a record. The append has to write CR LF first,
    // or the new record would be joined to "cut" and the count would stay at 2.
    testenv::writeFile(QStringLiteral("Log.txt"), "\"first\",\"a\",1\r\n\"cut");
    TextTable t(tablePath(), logFields());
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    t.AppendRecord({ "third", "c", 3 });
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(testenv::readFile(tablePath()), "\"first\",\"a\",1\r\n\"cut\r\n\"third\",\"c\",3\r\n");
    const auto records = t.ReadRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2], (QStringList { "third", "c", "3" }));
}

TEST(TextTable, TheCountIsKeptBetweenOpensAndFollowsAnotherWriter)
{
    TextTable t(tablePath(), logFields());
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 5; ++i)
        t.AppendRecord({ "x", "y", i });
    t.Close();
    TextTable other(tablePath(), logFields());
    other.Open();
    other.AppendRecord({ "o", "o", 9 });
    t.Open();
    // Five records of its own and one appended through the other object while this one was closed.
    EXPECT_EQ(t.RecordCount(), 6);
    // A change this process did not make is counted again.
    QFile f(tablePath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\"ext\",\"e\",1\r\n\"ext\",\"e\",2\r\n");
    f.close();
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 8);
    t.AppendRecord({ "last", "l", 0 });
    EXPECT_EQ(t.RecordCount(), 9);
}

TEST(TextTable, AFailedAppendLeavesTheFileAsItWas)
{
    TextTable t(tablePath(), logFields());
    t.CreateTable();
    t.Open();
    t.AppendRecord({ "kept", "k", 1 });
    const QByteArray before = testenv::readFile(tablePath());
    {
        // Leaves room for 4 of the record's 14 bytes, so the write can fail partway and the piece
        // already written has to be taken off again. The block ends the limit before the file is
        // checked.
        const testenv::FileSizeLimit full(before.size() + 4);
        EXPECT_THROW(t.AppendRecord({ "lost", "l", 2 }), EDBEngineError);
    }
    EXPECT_EQ(testenv::readFile(tablePath()), before);
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(TextTable, RotationCopiesTheRecordsAsideAndStartsEmptyAndMovingAsideKeepsTheFile)
{
    TextTable t(tablePath(), logFields());
    t.CreateTable();
    t.Open();
    t.AppendRecord({ "old", "o", 1 });
    t.Close();
    const QString back = QDir(testenv::root()).filePath(QStringLiteral("BackLog.txt"));
    // A copy already at the target must be replaced, neither added to nor a reason to fail.
    testenv::writeFile(QStringLiteral("BackLog.txt"), "an older copy");
    t.Rotate(back);
    EXPECT_EQ(testenv::readFile(back), "\"old\",\"o\",1\r\n");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    t.AppendRecord({ "new", "n", 2 });
    t.Close();

    // The suffix goes on the schema as well as the table file, so nothing remains at the old path
    // for the next Open.
    const QString aside = t.MoveAside(QStringLiteral(".bad"));
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(testenv::readFile(aside), "\"new\",\"n\",2\r\n");
    EXPECT_TRUE(QFile::exists(t.SchemaPath() + QStringLiteral(".bad")));
    EXPECT_THROW(t.Open(), EDBEngineError);
}

} // namespace

TEST(TextTable, AReopenedTableSeesItsSchemaAndItsLastLineChangedBehindIt)
{
    TextTable t(tablePath(), logFields());
    t.CreateTable();
    t.Open();
    t.AppendRecord({ "one", "a", 1 });
    t.Close();
    t.Open(); // the schema known from the first opening
    t.Close();
    const QByteArray schema = testenv::readFile(t.SchemaPath());
    // The same object has already accepted the old schema, so a remembered result must not hide
    // the change. Once the right schema is back, the object opens again after its failed attempt.
    testenv::writeFile(QStringLiteral("Log.sch"), "[LOG]\r\nField1=Other,CHAR,03,00,00\r\n");
    EXPECT_THROW(t.Open(), EDBEngineError) << "another table's schema is read again";
    testenv::writeFile(QStringLiteral("Log.sch"), schema);
    t.Open();
    // Another writer left a line open after this table's last append.
    QFile f(tablePath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\"cut");
    f.close();
    // The table was open while the partial line arrived, so the append must look at the real end
    // of the file instead of relying on its own last write.
    t.AppendRecord({ "two", "b", 2 });
    EXPECT_EQ(testenv::readFile(tablePath()), "\"one\",\"a\",1\r\n\"cut\r\n\"two\",\"b\",2\r\n");
}

// A table file replaced by another one (moved over it) of the same size and
// the same time of last change holds other records: it is counted again.
TEST(TextTable, AFileMovedOverTheTableWithItsSizeAndTimeIsCountedAgain)
{
    TextTable t(tablePath(), logFields());
    t.CreateTable();
    t.Open();
    t.AppendRecord({ "abcdefgh", "abcde", 1234567 });
    t.Close();
    const QByteArray before = testenv::readFile(tablePath());
    QByteArray other = "\"a\",\"b\",1\r\n\"c\",\"d\",2\r\n";
    // The first record takes 28 bytes and the two short ones 22, so the filler is 4 letters plus
    // CR LF. Equal size now stands for three lines instead of one.
    other += QByteArray(before.size() - other.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(other.size(), before.size());
    const QString replacement = QDir(testenv::root()).filePath(QStringLiteral("Other.txt"));
    testenv::writeFile(QStringLiteral("Other.txt"), other);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tablePath()).constData(), &st), 0);
    const struct timespec times[2] = { st.st_atim, st.st_mtim };
    // The times are copied after the replacement's content is written, since a later write would
    // change them again. The rename keeps them.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(replacement).constData(), times, 0), 0);
    // QFile::rename does not overwrite an existing file, so the table file has to go first.
    ASSERT_TRUE(QFile::remove(tablePath()));
    ASSERT_TRUE(QFile::rename(replacement, tablePath()));
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3);
}

// An open table keeps its file between appends; what happens to the file at
// the path behind it (rotated by another table, removed, moved over) is seen
// at the next append, which writes into the file that is there then.
TEST(TextTable, AnOpenTableAppendsToTheFileAtItsPathAfterItWasReplacedOrRemovedBehindIt)
{
    const QString back = QDir(testenv::root()).filePath(QStringLiteral("BackLog.txt"));
    // A failed ASSERT inside one of these functions returns from that function only; the loop
    // below still goes on to its own checks.
    struct Case {
        const char* what;
        std::function<void()> behind;
        QByteArray after; // the table file after one more append
        int count;
    } cases[] = {
        { "rotated by another table",
            [&] {
                TextTable other(tablePath(), logFields());
                other.Rotate(back);
            },
            "\"two\",\"b\",2\r\n", 1 },
        { "removed", [] { ASSERT_TRUE(QFile::remove(tablePath())); }, "\"two\",\"b\",2\r\n", 1 },
        { "moved over",
            [] {
                testenv::writeFile(QStringLiteral("Other.txt"), "\"x\",\"x\",7\r\n\"y\",\"y\",8\r\n");
                ASSERT_TRUE(QFile::remove(tablePath()));
                ASSERT_TRUE(QFile::rename(QDir(testenv::root()).filePath(QStringLiteral("Other.txt")), tablePath()));
            },
            "\"x\",\"x\",7\r\n\"y\",\"y\",8\r\n\"two\",\"b\",2\r\n", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextTable t(tablePath(), logFields());
        // The previous case leaves its records at this path, so CreateTable must empty an existing
        // file for the check after the first append to hold.
        t.CreateTable();
        t.Open();
        t.AppendRecord({ "one", "a", 1 });
        EXPECT_EQ(testenv::readFile(tablePath()), "\"one\",\"a\",1\r\n") << "in the file before the next append";
        // The table stays open during the change, so a file handle kept from the first append
        // would now lead to the old file.
        c.behind();
        t.AppendRecord({ "two", "b", 2 });
        EXPECT_EQ(testenv::readFile(tablePath()), c.after);
        EXPECT_EQ(t.RecordCount(), c.count);
        t.Close();
    }
    // Only the first case writes this copy. An append through a stale handle would have added the
    // second record here.
    EXPECT_EQ(testenv::readFile(back), "\"one\",\"a\",1\r\n") << "the rotated copy got nothing more";
}
