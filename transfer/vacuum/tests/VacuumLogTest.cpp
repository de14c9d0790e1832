/*
 * Drives the vacuum log form against real table files and checks how entries become rows, which
 * month's file takes them and what the grid holds afterwards. Each test starts with the simulated
 * clock at 23:59 on 30 November 2006, so entries go to VacuumLog200611 unless the test moves the
 * clock. Entries arrive through the form's own calls or its minute timer, and records() then reads
 * the file back through a separate table, so the checks do not rest on what the form holds in
 * memory. Whether the form is shown matters: hidden, its table is closed between entries; shown,
 * it stays open and feeds the grid.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>

#include "platform/db/TextTable.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class VacuumLogTest : public TransferTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the clock and the form are set up inside it. The
        // clock is set before the form is made, so the form never sees another month.
        TransferTest::SetUp();
        testenv::clock().setNow(QDateTime(QDate(2006, 11, 30), QTime(23, 59, 0)));
        CreateForm(FormVacuumLog);
    }
    void TearDown() override
    {
        // The forms go before the base fixture is taken down, the reverse of SetUp.
        FreeForms();
        TransferTest::TearDown();
    }
    // Makes a fresh table object for each read, so a row counts here only if it has reached the
    // file. The form's own table is neither used nor disturbed.
    static std::vector<QStringList> records(const QString& name)
    {
        return TFormVacuumLog::MakeTable(name)->ReadRecords();
    }
    static QString pathOf(const QString& name) { return QDir(home()).filePath(name); }
};

TEST_F(VacuumLogTest, TheMinuteEntryGoesIntoTheMonthsTableWithThePressureInTheClassLibrarysExponentForm)
{
    EXPECT_TRUE(FormVacuumLog->VacuumLog->enabled());
    EXPECT_EQ(FormVacuumLog->VacuumLog->interval(), 60000);
    // 0.00012 is 1.2 x 10^-4, expected below as 1.200E-004 with a three-digit exponent. No IO
    // value is put, and that half of the text is expected as 0.000E+000.
    putItem(9, 17, SimValue::extended(0.00012));
    FormVacuumLog->VacuumLog->fire();

    EXPECT_EQ(TFormVacuumLog::CurrentTableName(), QStringLiteral("VacuumLog200611.txt"));
    const auto r = records(QStringLiteral("VacuumLog200611.txt"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0],
        (QStringList { "2006/11/30-23:59:00", "Timer", "Vacuum Pressure", "Main: 1.200E-004   IO: 0.000E+000", "1" }));
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("VacuumLog200611.sch"))));
    // Hidden, the log keeps its table closed between entries.
    EXPECT_FALSE(FormVacuumLog->TableVacLog->Active());
    EXPECT_TRUE(FormVacuumLog->VacuumLog->enabled());
}

TEST_F(VacuumLogTest, HiddenEntriesReopenTheMonthsTableAndATableRemovedMeanwhileIsMadeAgain)
{
    const QString path = pathOf(QStringLiteral("VacuumLog200611.txt"));
    // The form is never shown here, so the second entry has to open a table that the first one
    // closed. Two rows prove that it appended and did not start the file again.
    for (const char* detail : { "Open", "Close" })
        ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QLatin1String(detail)));
    EXPECT_FALSE(FormVacuumLog->TableVacLog->Active());
    ASSERT_EQ(records(QStringLiteral("VacuumLog200611.txt")).size(), 2u);

    // Between two entries the month's table goes away: the next entry starts it afresh.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Open")));
    const auto r = records(QStringLiteral("VacuumLog200611.txt"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value(3), QStringLiteral("Open"));
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("VacuumLog200611.sch"))));
}

TEST_F(VacuumLogTest, ANewMonthClosesTheOpenTableAndStartsItsOwnLeavingTheOldOneAsItWas)
{
    FormVacuumLog->Show();
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Open")));
    EXPECT_TRUE(FormVacuumLog->TableVacLog->Active()) << "shown, the table stays open";
    // Taken while the table is still open, as the reference for the byte-for-byte comparison after
    // the month has changed.
    const QByteArray november = testenv::readFile(pathOf(QStringLiteral("VacuumLog200611.txt")));

    // 65 seconds after the fixture's time, but in December, so the expected file name changes from
    // 200611 to 200612.
    testenv::clock().setNow(QDateTime(QDate(2006, 12, 1), QTime(0, 0, 5)));
    ASSERT_TRUE(FormVacuumLog->AddAlarm(QStringLiteral("Vacuum Alert!"), QStringLiteral("Fall of Vacuum Pressure")));

    EXPECT_EQ(testenv::readFile(pathOf(QStringLiteral("VacuumLog200611.txt"))), november);
    const auto december = records(QStringLiteral("VacuumLog200612.txt"));
    ASSERT_EQ(december.size(), 1u);
    EXPECT_EQ(december[0].value(1), QStringLiteral("Alarm"));
    EXPECT_EQ(FormVacuumLog->TableVacLog->FilePath(), pathOf(QStringLiteral("VacuumLog200612.txt")));
    EXPECT_EQ(FormVacuumLog->GridRecordCount(), 1) << "the grid shows the new month";
}

TEST_F(VacuumLogTest, ATableThatCannotBeOpenedIsSetAsideWithItsEntriesAndANewOneTakesTheEntry)
{
    // writeFile is given a path relative to the test root, while readFile takes the full one,
    // hence the conversion.
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(pathOf(QStringLiteral("VacuumLog200611.txt"))), "\"old entry\"\r\n");
    // The schema declares a single field named Other, which does not match the five columns of a
    // log row, and this is what keeps the table from opening.
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(pathOf(QStringLiteral("VacuumLog200611.sch"))), "[VACUUMLOG200611]\r\nField1=Other,CHAR,10,00,00\r\n");

    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Main Chamber"), QStringLiteral("Evac")));

    // The end of the set-aside name varies, so it is found by pattern. Exactly one match shows
    // that the old file was moved once.
    const QStringList aside = QDir(home()).entryList({ QStringLiteral("VacuumLog200611.txt.damaged-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testenv::readFile(pathOf(aside[0])), "\"old entry\"\r\n");
    const auto r = records(QStringLiteral("VacuumLog200611.txt"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value(2), QStringLiteral("Main Chamber"));
    // Setting the table aside must not stop the program with a message.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(VacuumLogTest, AFailedAppendWritesNothingAndTheMinuteEntriesGoOn)
{
    testenv::clock().setNow(QDateTime(QDate(2006, 11, 15), QTime(10, 0, 0)));
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Optics Power"), QStringLiteral("ON")));
    const QByteArray before = testenv::readFile(pathOf(QStringLiteral("VacuumLog200611.txt")));
    {
        // The limit equals the present file size, so even one more byte cannot be written. It
        // lasts to the end of this block, and both the event and the timer entry are tried under
        // it.
        const testenv::FileSizeLimit full(before.size());
        EXPECT_FALSE(FormVacuumLog->AddEvent(QStringLiteral("Optics Power"), QStringLiteral("OFF")));
        FormVacuumLog->VacuumLogTimer();
    }
    EXPECT_EQ(testenv::readFile(pathOf(QStringLiteral("VacuumLog200611.txt"))), before);
    EXPECT_TRUE(FormVacuumLog->VacuumLog->enabled());

    // One timer interval later the limit is gone. The count is 1 + 1 = 2: the first event and the
    // new minute entry, with neither of the failed entries written late.
    testenv::clock().advance(60000);
    EXPECT_EQ(records(QStringLiteral("VacuumLog200611.txt")).size(), 2u) << "the next minute is written";
}

TEST_F(VacuumLogTest, RowsAreColouredByKindAndTheSelectedRowIsNavy)
{
    // Code 7 stands for a kind without a colour of its own and falls back to black on white. The
    // last case repeats code 3 as selected, to show that selection wins over the red of the kind.
    const struct {
        int code;
        bool selected;
        TColor brush, font;
    } cases[] = {
        { 1, false, clWhite, clBlack },
        { 2, false, clLime, clBlack },
        { 3, false, clRed, clBlack },
        { 7, false, clWhite, clBlack },
        { 3, true, clNavy, clWhite },
    };
    for (const auto& c : cases) {
        const auto colours = TFormVacuumLog::DBGridVacLogDrawColumnCell(c.code, c.selected);
        EXPECT_EQ(colours.Brush, c.brush) << c.code;
        EXPECT_EQ(colours.Font, c.font) << c.code;
    }
}

TEST_F(VacuumLogTest, ItemAndDetailAreCutToTheirFieldWidths)
{
    // Kind 9 has no name, so the type column holds dashes while the number is still stored. The
    // item is cut from 60 to 48 characters and the detail from 200 to 128.
    ASSERT_TRUE(FormVacuumLog->AddLogEntry(9, QString(60, QLatin1Char('i')), QString(200, QLatin1Char('d'))));
    const auto r = records(QStringLiteral("VacuumLog200611.txt"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value(1), QStringLiteral("-----"));
    EXPECT_EQ(r[0].value(2).size(), 48);
    EXPECT_EQ(r[0].value(3).size(), 128);
    EXPECT_EQ(r[0].value(4), QStringLiteral("9"));
}

TEST_F(VacuumLogTest, WhileShownTheGridTakesEachNewEntryWithoutReadingTheMonthAgain)
{
    const QString path = pathOf(QStringLiteral("VacuumLog200611.txt"));
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Open")));
    FormVacuumLog->Show();
    ASSERT_EQ(FormVacuumLog->GridRecordCount(), 1);
    EXPECT_EQ(FormVacuumLog->GridRecord(0).value(3), QStringLiteral("Open"));

    // The first entry changed in place, to the same length: had the month
    // been read again, the grid would show the change.
    QByteArray month = testenv::readFile(path);
    // The quotes are part of the search, so the six bytes found are the whole field, and "Shut"
    // with its quotes is six bytes too. The later rows therefore still begin where the grid's
    // first read ended.
    const qsizetype at = month.indexOf("\"Open\"");
    ASSERT_GE(at, 0);
    month.replace(at, 6, "\"Shut\"");
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(path), month);
    ASSERT_EQ(QFileInfo(path).size(), month.size());
    // Another writer's entry, then the window's own.
    {
        // Closed again before the form writes, so the other writer's row is in the file ahead of
        // the form's own.
        const auto other = TFormVacuumLog::MakeTable(QStringLiteral("VacuumLog200611.txt"));
        other->Open();
        other->AppendRecord({ "2006/11/30-23:59:00", "Event", "Load Lock", "Evac", 2 });
        other->Close();
    }
    // This one entry has to bring in both new rows: 1 already shown, 1 from the other writer and 1
    // of its own make 3.
    ASSERT_TRUE(FormVacuumLog->AddAlarm(QStringLiteral("Vacuum Alert!"), QStringLiteral("Fall of Vacuum Pressure")));

    ASSERT_EQ(FormVacuumLog->GridRecordCount(), 3);
    EXPECT_EQ(FormVacuumLog->GridRecord(0).value(3), QStringLiteral("Open")) << "the month was read again";
    EXPECT_EQ(FormVacuumLog->GridRecord(1),
        (QStringList { "2006/11/30-23:59:00", "Event", "Load Lock", "Evac", "2" }));
    EXPECT_EQ(FormVacuumLog->GridRecord(2).value(1), QStringLiteral("Alarm"));
    EXPECT_EQ(FormVacuumLog->DBGridVacLog->model()->rowCount(), 3);
    EXPECT_EQ(FormVacuumLog->DBGridVacLog->model()->index(2, 2).data().toString(), QStringLiteral("Vacuum Alert!"));
}

TEST_F(VacuumLogTest, AMonthReplacedOrShortenedBehindTheShownGridIsReadWhole)
{
    const QString path = pathOf(QStringLiteral("VacuumLog200611.txt"));
    for (const char* detail : { "Open", "Close", "Open" })
        ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QLatin1String(detail)));
    FormVacuumLog->Show();
    ASSERT_EQ(FormVacuumLog->GridRecordCount(), 3);
    // Replaced by a file of one entry (a restored copy, say).
    const QByteArray one = testenv::readFile(path).left(testenv::readFile(path).indexOf('\n') + 1);
    // The form is shown and keeps its table open, so it is closed before the file is removed and
    // replaced.
    FormVacuumLog->TableVacLog->Close();
    ASSERT_TRUE(QFile::remove(path));
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(path), one);
    // The file now holds less than the grid has read, so adding to the old rows would give 3 + 1 =
    // 4. Reading it whole gives the one restored row and the new one, 2.
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Close")));
    ASSERT_EQ(FormVacuumLog->GridRecordCount(), 2);
    EXPECT_EQ(FormVacuumLog->GridRecord(0).value(3), QStringLiteral("Open"));
    EXPECT_EQ(FormVacuumLog->GridRecord(1).value(3), QStringLiteral("Close"));
}

TEST_F(VacuumLogTest, ALineLeftOpenIsShownAndCompletedByTheNextEntry)
{
    const QString path = pathOf(QStringLiteral("VacuumLog200611.txt"));
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Open")));
    {
        // The inner block closes the file, and so flushes the partial line, before the form reads
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Three of the five fields, without a closing quote or line end, as a write that was cut
        // short would leave it.
        f.write("\"2006/11/30-23:59:00\",\"Event\",\"Half");
    }
    FormVacuumLog->Show();
    ASSERT_EQ(FormVacuumLog->GridRecordCount(), 2);
    EXPECT_EQ(FormVacuumLog->GridRecord(1).value(2), QStringLiteral("Half"));
    // The open line has to be ended before the new row is added. Otherwise the two would run
    // together and the count would stay at 2.
    ASSERT_TRUE(FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), QStringLiteral("Close")));
    EXPECT_EQ(FormVacuumLog->GridRecordCount(), 3);
    EXPECT_EQ(FormVacuumLog->GridRecord(2).value(3), QStringLiteral("Close"));
    // A separate read must agree with the grid, so the partial row is counted alike in both.
    EXPECT_EQ(FormVacuumLog->GridRecordCount(), static_cast<int>(records(QStringLiteral("VacuumLog200611.txt")).size()));
}

} // namespace
