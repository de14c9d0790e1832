// The SEM optics, CL and factor tables: their files, read by column name and
// taken only when whole, written through the ".tmp" file, and backed up.
#include <QFile>

#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/SemCsvLine.h"
#include "columns/sem/tests/JSemFixture.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "shell/tests/ShippedData.h"

// Base of the file tests. The form is built without its creation handler, so a test first decides
// which files exist and then calls the load or save it is about.
class SemOpTables : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        table = std::make_unique<TFormSEMOpTable>();
    }
    void TearDown() override
    {
        table.reset();
        JSemTest::TearDown();
    }
    [[nodiscard]] QString path(const QString& name) const { return QDir(home).filePath(name); }
    // Reads a file as its lines without carriage returns. The line break at the end leaves one
    // empty last element, which is dropped, so a full table counts 305: the header and 304 cells.
    [[nodiscard]] QStringList fileLines(const QString& name) const
    {
        QString text = QString::fromUtf8(testenv::readFile(path(name)));
        text.remove(QLatin1Char('\r'));
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Replaces the file, so that several cases can follow each other in one test. A failed open
    // ends this helper alone, not the test that called it.
    void writeHome(const QString& name, const QStringList& lines)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    // A file of the given data lines under a header, one line per cell.
    static QStringList tableLines(const QString& header, int count, const std::function<QString(int r, int c)>& line)
    {
        QStringList out { header };
        for (int i = 0; i < count; ++i)
            out << line(i / kSemIPColumns, i % kSemIPColumns);
        return out;
    }
    std::unique_ptr<TFormSEMOpTable> table;
};

TEST_F(SemOpTables, AccToIndexFindsOnlyTheRowsVoltages)
{
    // A voltage between two rows is not rounded to a neighbour: 3500 lies between row 25 and row
    // 26 and gives -1, as do the values below and above the table.
    struct Case {
        int volts, row;
    };
    for (const Case c : { Case { 500, 0 }, Case { 3000, 25 }, Case { 4000, 26 }, Case { 15000, 37 },
             Case { 3500, -1 }, Case { 0, -1 }, Case { 16000, -1 } })
        EXPECT_EQ(TFormSEMOpTable::AccToIndex(c.volts), c.row) << c.volts;
}

TEST_F(SemOpTables, TheOpticsTableRoundTripsWithQuotedCaptionsAndUnderscoredHints)
{
    TSEMOpticsRecord& first = table->OpticsTable[0][0];
    first.Caption = QStringLiteral("Fine, 1 nA");
    first.CL1 = 1.25;
    first.AccV = 9999; // written from the row, whatever the cell holds
    table->OpticsTable[37][7].OL = 1e-6;
    table->OpticsTable[5][3].Hint = QStringLiteral("kept \"as\" is");
    table->WriteOpticsTable();

    // The write changes the table in memory as well: an empty hint is filled from the voltage and
    // the probe number, which is the code plus 1.
    EXPECT_EQ(first.Hint, "Acc 500 V : IP # 1") << "the default hint is put in the table";
    EXPECT_EQ(table->OpticsTable[37][7].Hint, "Acc 15000 V : IP # 8");
    const QStringList lines = fileLines(QStringLiteral("SEMOpticsTable.csv"));
    ASSERT_EQ(lines.size(), 305);
    // The caption with a comma is quoted, blanks in the hint become underscores, and the voltage
    // is 500 from row 0 in place of the 9999 in the cell.
    EXPECT_TRUE(lines[1].startsWith("\"Fine, 1 nA\",Acc_500_V_:_IP_#_1,0,0,0,500,0,1.25,")) << lines[1].toStdString();
    EXPECT_EQ(semcsv::SplitLine(lines[304]).mid(4, 3), (QStringList { "37", "15000", "7" }));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("SEMOpticsTable.tmp")))) << "the temporary file stays";

    TFormSEMOpTable read;
    read.LoadOpticsTable(false);
    EXPECT_TRUE(read.OpticsLoaded);
    EXPECT_EQ(read.OpticsTable[0][0].Caption, "Fine, 1 nA");
    EXPECT_EQ(read.OpticsTable[0][0].Hint, "Acc 500 V : IP # 1");
    EXPECT_EQ(read.OpticsTable[0][0].AccV, 500);
    EXPECT_DOUBLE_EQ(read.OpticsTable[0][0].CL1, 1.25);
    EXPECT_EQ(read.OpticsTable[5][3].Hint, "kept \"as\" is");
    EXPECT_DOUBLE_EQ(read.OpticsTable[37][7].OL, 1e-6);
}

TEST_F(SemOpTables, ColumnsAreReadByNameAndMissingOnesKeepTheirValues)
{
    // Each line has 1 in the first OL column and the row plus 0.5 in the second. Cell [2][1]
    // therefore gets 2.5, which shows that the later column was taken, and the Unknown column is
    // passed over.
    writeHome(QStringLiteral("SEMOpticsTable.csv"),
        tableLines(QStringLiteral("OL,Unknown,AccV,Caption,OL"), 304,
            [](int r, int c) { return QStringLiteral("1,x,%1,C%2,%3").arg(SemAccVoltage(r)).arg(c).arg(r + 0.5); }));
    table->OpticsTable[2][1].CL2 = 4.5;
    table->LoadOpticsTable(false);
    EXPECT_TRUE(table->OpticsLoaded);
    EXPECT_EQ(table->OpticsTable[2][1].AccV, 700);
    EXPECT_EQ(table->OpticsTable[2][1].Caption, "C1");
    EXPECT_DOUBLE_EQ(table->OpticsTable[2][1].OL, 2.5) << "the later column of a name wins";
    EXPECT_DOUBLE_EQ(table->OpticsTable[2][1].CL2, 4.5);
}

TEST_F(SemOpTables, AFileThatFailsToReadLeavesTheTableAsItWas)
{
    const auto line = [](int r, int c) { return QStringLiteral("%1,%2,7").arg(SemAccVoltage(r)).arg(c); };
    struct Case {
        const char* what;
        QStringList lines;
        const char* message; // part of the message shown
    };
    QStringList badNumber = tableLines(QStringLiteral("AccV,IPCode,OL"), 304, line);
    // Index 0 is the header, so 99 good lines come before this one; a reader that filled the table
    // as it went would already have changed cell [0][0].
    badNumber[100] = QStringLiteral("1200,3,seven");
    QStringList shortLine = tableLines(QStringLiteral("AccV,IPCode,OL"), 304, line);
    shortLine[7] = QStringLiteral("500,6");
    QStringList lastEmpty = tableLines(QStringLiteral("AccV,IPCode,OL"), 304, line);
    // Each line can be read here, but the last cell has the voltage 0. The load takes that as a
    // table that is not whole and asks for the backup file.
    lastEmpty[304] = QStringLiteral("0,7,7");
    const Case cases[] = {
        { "303 data lines", tableLines(QStringLiteral("AccV,IPCode,OL"), 303, line), "end of file" },
        { "a bad number", badNumber, "seven" },
        { "a short line", shortLine, "out of bounds" },
        { "an empty last cell", lastEmpty,
            "SEM Optics file reading failure.\n\n   Please Check SEMOpticsTable.csv and Load backup file." },
    };
    for (const Case& c : cases) {
        writeHome(QStringLiteral("SEMOpticsTable.csv"), c.lines);
        // The file has 7 and 500 V for this cell. The two values set here differ from those, so
        // they reveal a partial load.
        table->OpticsTable[0][0].OL = 3.0;
        table->OpticsTable[0][0].AccV = 0;
        testenv::dialogs().clear();
        table->LoadOpticsTable(false);
        EXPECT_FALSE(table->OpticsLoaded) << c.what;
        EXPECT_DOUBLE_EQ(table->OpticsTable[0][0].OL, 3.0) << c.what;
        EXPECT_EQ(table->OpticsTable[0][0].AccV, 0) << c.what;
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << c.what;
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QLatin1String(c.message)))
            << c.what << ": " << testenv::dialogs().texts().first().toStdString();
    }
}

TEST_F(SemOpTables, TheClFileSeedsADefaultOpticsTableWhenTheOperatorAgrees)
{
    // CL1 rises by 0.1 with each row, which lets the check below follow it into the optics table:
    // row 26 must give 2.6. The column Other is not known to the table and must not disturb the
    // reading.
    writeHome(QStringLiteral("SEMCLTable.csv"),
        tableLines(QStringLiteral("AccCode,AccV,IPCode,CL1,CL2,ACL,Other"), 304, [](int r, int c) {
            return QStringLiteral("%1,%2,%3,%4,2,3,x").arg(r).arg(SemAccVoltage(r)).arg(c).arg(r * 0.1);
        }));
    testenv::dialogs().answer(mrYes);
    table->LoadCLTable();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "SEM Optics Table File not found. Create Default Table ?" });
    EXPECT_TRUE(table->OpticsLoaded);
    struct Case {
        int row;
        double vint;
    };
    // The default VINT changes between rows 28 and 29, from 8.0 to 0.0, so the cases include the
    // row on each side of that step.
    for (const Case c : { Case { 0, 8.0 }, Case { 26, 8.0 }, Case { 28, 8.0 }, Case { 29, 0.0 }, Case { 37, 0.0 } }) {
        const TSEMOpticsRecord& cell = table->OpticsTable[c.row][4];
        EXPECT_DOUBLE_EQ(cell.VINT, c.vint) << SemAccVoltage(c.row);
        EXPECT_DOUBLE_EQ(cell.OL, 70.0);
        EXPECT_DOUBLE_EQ(cell.CL1, c.row * 0.1);
        EXPECT_EQ(cell.AccV, SemAccVoltage(c.row));
        EXPECT_EQ(cell.IPCode, 4);
        EXPECT_EQ(cell.Available, 0) << "nothing is registered";
    }
    EXPECT_DOUBLE_EQ(table->CLTable[10][2].ACL, 3.0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("SEMOpticsTable.csv")))) << "written by the next save only";

    TFormSEMOpTable declined;
    testenv::dialogs().answer(mrNo);
    declined.LoadCLTable();
    EXPECT_DOUBLE_EQ(declined.CLTable[10][2].ACL, 3.0);
    EXPECT_DOUBLE_EQ(declined.OpticsTable[10][2].OL, 0.0);
    EXPECT_FALSE(declined.OpticsLoaded);
}

TEST_F(SemOpTables, AWriteOnAFullDiskKeepsTheOldFileAndMakesNoBackup)
{
    table->WriteOpticsTable();
    const QByteArray before = testenv::readFile(path(QStringLiteral("SEMOpticsTable.csv")));
    ASSERT_FALSE(before.isEmpty());
    // The table was filled without a load. Setting the flag keeps the save from asking whether to
    // go on, and it is expected to fall when the write fails.
    table->OpticsLoaded = true;
    table->OpticsTable[1][1].CL1 = 2.0;
    testenv::dialogs().clear();
    {
        // The limit of 1000 bytes is far below the 305 lines of the table, so the write breaks
        // off. The inner scope lifts it again before the files are compared.
        testenv::FileSizeLimit full(1000);
        table->SaveOpticsTable();
    }
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "SEM Optics Table File Write Error." });
    EXPECT_FALSE(table->OpticsLoaded);
    EXPECT_EQ(testenv::readFile(path(QStringLiteral("SEMOpticsTable.csv"))), before);
    EXPECT_FALSE(QDir(path(QStringLiteral("SEM_BACKUP"))).exists());
}

TEST_F(SemOpTables, ASaveAfterAFailedReadGoesOnOnlyOnYesAndBacksUpOncePerDay)
{
    // The backup carries the day of the month in its name, for example SEMFactorTable_14.csv on
    // the 14th.
    const QString backup = QStringLiteral("SEM_BACKUP/SEMFactorTable%1.csv")
                               .arg(FormatDateTime(QStringLiteral("_dd"), Now()));
    // No table was read, so the save asks first. No and Cancel must both leave the disk without a
    // file.
    for (const int answer : { static_cast<int>(mrNo), static_cast<int>(mrCancel) }) {
        testenv::dialogs().answer(answer);
        table->SaveFactorTable();
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("SEMFactorTable.csv")))) << answer;
    }
    table->FactorTable[3].SetValue(QStringLiteral("MagX_K"), 1.2);
    testenv::dialogs().answer(mrYes);
    table->SaveFactorTable();
    EXPECT_TRUE(table->FactorLoaded);
    ASSERT_TRUE(QFile::exists(path(backup)));
    table->FactorTable[3].SetValue(QStringLiteral("MagX_K"), 1.3);
    table->SaveFactorTable();
    // Two saves on the same day leave one backup, and it equals the newer table with 1.3: the
    // second save has replaced the first copy.
    EXPECT_EQ(QDir(path(QStringLiteral("SEM_BACKUP"))).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(testenv::readFile(path(backup)), testenv::readFile(path(QStringLiteral("SEMFactorTable.csv"))));

    TFormSEMOpTable read;
    read.LoadFactorTable(false);
    EXPECT_TRUE(read.FactorLoaded);
    EXPECT_DOUBLE_EQ(read.FactorTable[3].Value(QStringLiteral("MagX_K")), 1.3);
    EXPECT_EQ(read.FactorTable[37].AccV, 15000);
    EXPECT_EQ(fileLines(QStringLiteral("SEMFactorTable.csv")).first().split(QLatin1Char(',')).size(), 41);
}

TEST_F(SemOpTables, CreationWithTheJTypeColumnReadsTheThreeTables)
{
    table->WriteOpticsTable();
    table->WriteFactorTable();
    testenv::dialogs().clear();
    TFormSEMOpTable created;
    created.FormCreate(&created);
    EXPECT_TRUE(created.OpticsLoaded);
    EXPECT_TRUE(created.FactorLoaded);
    EXPECT_EQ(created.OpticsTable[37][7].AccV, 15000);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "SEM CL Table File not found." });

    // The files still exist, so the tables stay empty because of the absent column and not for
    // want of files.
    install("JSEM", false);
    TFormSEMOpTable without;
    without.FormCreate(&without);
    EXPECT_FALSE(without.OpticsLoaded);
    EXPECT_EQ(without.OpticsTable[37][7].AccV, 0);
}

TEST_F(SemOpTables, TheShippedTablesReadWholeWithinTheColumnsRangesAndBindTheConditionsToRegisteredCells)
{
    const QString shipped = shippeddata::Folder();
    ASSERT_FALSE(shipped.isEmpty());
    for (const char* name : { "SEMCLTable.csv", "SEMOpticsTable.csv", "SEMFactorTable.csv", "KYRInitData.INI" }) {
        // QFile::copy refuses to overwrite, so a file already in the folder is removed first.
        QFile::remove(path(QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(QDir(shipped).filePath(QStringLiteral("Data/") + QLatin1String(name)),
            path(QLatin1String(name))))
            << name;
    }
    testenv::dialogs().clear();
    table->FormCreate(table.get());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join(' ').toStdString();
    EXPECT_TRUE(table->OpticsLoaded);
    EXPECT_TRUE(table->FactorLoaded);
    for (int r = 0; r < kSemAccRows; ++r)
        for (int c = 0; c < kSemIPColumns; ++c) {
            const TSEMCLRecord& cl = table->CLTable[r][c];
            const double kV = SemAccVoltage(r) / 1000.0;
            ASSERT_EQ(cl.AccV, SemAccVoltage(r));
            EXPECT_GT(cl.CL1, 0.0) << r << "," << c;
            // The limit grows with the voltage and ends at 15: 500 V allows 1.5, and 15000 V
            // allows 15.0 instead of 16.0.
            EXPECT_LE(cl.CL1, std::min(kV + 1.0, 15.0)) << r << "," << c;
            // Scaled to 15 kV the value may reach 6. The limit on CL2 itself is therefore 0.4
            // times the kV, which is 0.2 at 500 V and 6.0 at 15000 V.
            EXPECT_LE(cl.CL2 * 15.0 / kV, 6.0) << r << "," << c;
            EXPECT_LE(cl.ACL, 6.0) << r << "," << c;
        }
    const IniFile ini(path(QStringLiteral("KYRInitData.INI")));
    for (int n = 1; n <= 6; ++n) {
        // The default -2 is neither a table code nor the -1 of a file condition, so a missing key
        // fails the range check, which also guards the indexing after it.
        const int acc = ini.ReadInteger(QStringLiteral("BEAM_CONDSETTING"), QStringLiteral("SEM%1_ACC_CODE").arg(n), -2);
        const int ip = ini.ReadInteger(QStringLiteral("BEAM_CONDSETTING"), QStringLiteral("SEM%1_IP_CODE").arg(n), -2);
        ASSERT_TRUE(acc >= 0 && acc < kSemAccRows && ip >= 0 && ip < kSemIPColumns) << n;
        EXPECT_EQ(table->OpticsTable[acc][ip].Available, 1) << n;
        EXPECT_EQ(table->FactorTable[acc].Available, 1) << "SEM" << n << " has a factor row at its voltage";
        EXPECT_DOUBLE_EQ(table->FactorTable[acc].Value(QStringLiteral("Ue_MAX")), 15.0);
        EXPECT_DOUBLE_EQ(table->FactorTable[acc].Value(QStringLiteral("Ub_MAX")), 25.0);
        EXPECT_NEAR(table->FactorTable[acc].Value(QStringLiteral("MagX_K")), 1.0, 0.05);
    }
}

TEST_F(SemOpTables, ACopyThatFailsIntoPlaceOrIntoTheBackupFolderIsReported)
{
    struct Case {
        const char* what;
        const char* blocker; // a folder where the copy must go
        const char* message;
    };
    const QString day = FormatDateTime(QStringLiteral("_dd"), Now());
    const Case cases[] = {
        { "into place", "SEMFactorTable.csv", "SEMFactorTable.csv could not be replaced" },
        { "into the backup folder", nullptr, "backup copy" },
    };
    for (const Case& c : cases) {
        TFormSEMOpTable t;
        t.FactorLoaded = true;
        const QString blocker = c.blocker ? path(QLatin1String(c.blocker))
                                          : path(QStringLiteral("SEM_BACKUP/SEMFactorTable%1.csv").arg(day));
        // A folder of the file's name, not empty because of x, cannot give way to a file, so the
        // copy to that place fails.
        ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/x"))) << c.what;
        testenv::dialogs().clear();
        t.SaveFactorTable();
        // A failed replacement brings a second message after the expected one; a failed backup
        // brings just its own.
        ASSERT_EQ(testenv::dialogs().texts().size(), c.blocker ? 2 : 1) << c.what;
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QLatin1String(c.message)))
            << c.what << ": " << testenv::dialogs().texts().first().toStdString();
        // The second case needs the table's own name free again.
        QDir(blocker).removeRecursively();
    }
}
