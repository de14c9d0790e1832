/*
 * Checks three helpers that work on database tables below a test root. TVersionInfo reads a file's
 * version resource and records it as a row of the VersionInfo table; the tests register resources
 * for small made-up files. TDBFieldCtrl adds fields to an existing table and must leave its
 * records and its open state as they were. TParamHandle keeps named values in a table that it
 * creates once the operator agrees, so the answers to its dialogs are queued before the call that
 * asks.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "foundation/config/DBFieldCtrl.h"
#include "foundation/config/ParamHandle.h"
#include "foundation/config/VersionInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/testing/TestEnv.h"
#include "platform/version/FileVersion.h"

namespace {

// Language and code page are fixed for these resources. Written as four hexadecimal digits each
// and joined, they give the "041103A4" expected below.
FileVersionResource resource(std::map<QString, QString> strings)
{
    FileVersionResource r;
    r.language = 0x0411;
    r.codePage = 0x03a4;
    r.strings = std::move(strings);
    return r;
}

int versionRows()
{
    Table t("KyrDataBase", "VersionInfo");
    t.Open();
    return t.RecordCount();
}

}  // namespace

// --- Version information ---

TEST(VersionInfo, TheRunningExecutableCarriesTheVersionTheBuildEmbeds)
{
    const QString exe = QCoreApplication::applicationFilePath();
    TVersionInfo info;
    TVersionInfoRec rec;
    // Fills the record and writes the row in one call; the table file checked below comes into
    // being on the way.
    info.RecordVersion(exe, rec);
    EXPECT_EQ(rec.FileName, exe);
    EXPECT_EQ(rec.Language, "040904B0");
    // The file version has one part more than KYR_VERSION, and the short version is the file
    // version without that part.
    EXPECT_EQ(rec.FileVersion, QString(KYR_VERSION) + ".0");
    EXPECT_EQ(rec.ShortVersion, QString(KYR_VERSION));
    EXPECT_EQ(rec.ProductVersion, QString(KYR_VERSION));
    EXPECT_EQ(rec.FileSize, QFileInfo(exe).size());
    EXPECT_FALSE(rec.Loaded);
    EXPECT_TRUE(QFileInfo::exists(KyrDataBaseFolder() + "/VersionInfo.db"));

    Table t("KyrDataBase", "VersionInfo");
    t.Open();
    // Puts the cursor on the row of this file, so the field reads below refer to it. Without a
    // match they would say nothing about this executable, hence the stop.
    ASSERT_TRUE(t.Locate("FileName", exe));
    EXPECT_EQ(t.FieldByName("FileVersion").AsString(), rec.FileVersion);
    EXPECT_EQ(t.FieldByName("Size").AsInteger(), rec.FileSize);
    EXPECT_EQ(t.FieldNames().size(), 13);
}

TEST(VersionInfo, AFileWithoutVersionResourceChangesNothing)
{
    const QString plain = testenv::writeFile("plain.bin", "abc");
    TVersionInfo info;
    TVersionInfoRec rec;
    // Set beforehand, so that an overwritten or cleared record would show.
    rec.Comments = "mine";
    EXPECT_FALSE(info.ReadFileVersion(plain));
    info.RecordVersion(plain, rec);
    EXPECT_EQ(rec.Comments, "mine");
    EXPECT_EQ(rec.FileName, "");
    EXPECT_EQ(versionRows(), 0);  // the table was prepared, but holds nothing
}

// One object reads two files in turn. A string that the second resource lacks is not cleared:
// Comments keeps "first" from a.exe, although FileName already names b.exe.
TEST(VersionInfo, MissingKeysKeepTheValuesOfTheFileReadBefore)
{
    const QString a = testenv::writeFile("a.exe", "a");
    const QString b = testenv::writeFile("b.exe", "b");
    RegisterFileVersionResource(a, resource({{"Comments", "first"}, {"FileVersion", "1.2.3.4"}}));
    RegisterFileVersionResource(b, resource({{"FileVersion", "7"}}));
    TVersionInfo info;
    ASSERT_TRUE(info.ReadFileVersion(a));
    EXPECT_EQ(info.VersionRec.Language, "041103A4");
    EXPECT_EQ(info.VersionRec.ShortVersion, "1.2.3");
    ASSERT_TRUE(info.ReadFileVersion(b));
    EXPECT_EQ(info.VersionRec.Comments, "first");
    EXPECT_EQ(info.VersionRec.ShortVersion, "7");
    EXPECT_EQ(info.VersionRec.FileName, b);
}

TEST(VersionInfo, SizeAndDateTextsFollowTheirFormats)
{
    const QString big = testenv::writeFile("big.exe", QByteArray(1234567, 'x'));
    RegisterFileVersionResource(big, resource({{"FileVersion", "2.0"}}));
    TVersionInfo info;
    ASSERT_TRUE(info.ReadFileVersion(big));
    EXPECT_EQ(info.VersionRec.FileSize, 1234567);
    EXPECT_EQ(info.VersionRec.FileSizeText, "1,234,567 Bytes");
    const QDateTime modified = QFileInfo(big).lastModified();
    EXPECT_EQ(info.VersionRec.FileDateText, modified.toString("yyyy/MM/dd HH:mm:ss"));
    // The date is a count of days from 30 December 1899 with the time as a fraction, so noon on 1
    // January 1900 would be 2.5. The milliseconds are divided by the 86400000 of a day, and the
    // tolerance is below a tenth of a millisecond.
    EXPECT_NEAR(info.VersionRec.FileDate, QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(modified) / 86400000.0, 1e-9);
}

// The file name identifies the row, so a second recording replaces the values instead of adding a
// row.
TEST(VersionInfo, RecordingTheSameFileTwiceKeepsOneRowWithTheNewerValues)
{
    const QString file = testenv::writeFile("tool.exe", "1");
    RegisterFileVersionResource(file, resource({{"FileVersion", "1.0.0.1"}, {"CompanyName", "Old"}}));
    TVersionInfo info;
    TVersionInfoRec rec;
    info.RecordVersion(file, rec);
    // The file grows from one byte to five, so the stored size shows which of the two recordings
    // the row holds.
    testenv::writeFile("tool.exe", "12345");
    RegisterFileVersionResource(file, resource({{"FileVersion", "1.0.0.2"}, {"CompanyName", "New"}}));
    info.RecordVersion(file, rec);
    EXPECT_EQ(rec.FileVersion, "1.0.0.2");
    Table t("KyrDataBase", "VersionInfo");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("CompanyName").AsString(), "New");
    EXPECT_EQ(t.FieldByName("Size").AsInteger(), 5);
}

TEST(VersionInfo, MachineKindTwoKeepsTheTableUnderTheSecondAlias)
{
    // The second alias gets a folder of its own, so the path alone shows which alias the table was
    // created under.
    RegisterDatabaseAlias("PyxDataBase", testenv::root() + "/Pyx");
    const QString file = testenv::writeFile("p.exe", "p");
    RegisterFileVersionResource(file, resource({{"FileVersion", "3.1"}}));
    TVersionInfo info;
    // Must be set before RecordVersion, which chooses the alias when it prepares the table.
    info.MachineKind = 2;
    TVersionInfoRec rec;
    info.RecordVersion(file, rec);
    EXPECT_TRUE(QFileInfo::exists(testenv::root() + "/Pyx/VersionInfo.db"));
    EXPECT_FALSE(QFileInfo::exists(KyrDataBaseFolder() + "/VersionInfo.db"));
    // Aliases are registered by name outside this object, so this one is taken back before other
    // tests run.
    DeleteDatabaseAlias("PyxDataBase");
}

TEST(VersionInfo, AFileThatCannotBeOpenedRaisesAndABrokenTableIsKept)
{
    const QString gone = testenv::root() + "/gone.exe";
    // The version strings are found but there is no file behind them, so the failure comes from
    // opening the file itself.
    RegisterFileVersionResource(gone, resource({{"FileVersion", "1.0"}}));
    TVersionInfo info;
    EXPECT_THROW((void)info.ReadFileVersion(gone), EFOpenError);

    const QString broken = testenv::writeFile("Data/DBase/VersionInfo.db", "not a table");
    // A new object has to open the table for itself. The executable is still absent, yet the error
    // is now the engine's, which shows that the table is opened before the file.
    TVersionInfo other;
    EXPECT_THROW((void)other.ReadFileVersion(gone), EDBEngineError);
    EXPECT_EQ(testenv::readFile(broken), "not a table");
}

// --- Adding a field ---

namespace {

// Builds a table with the single field Title and two records, and leaves the caller's object open
// or closed as asked, since that state is part of what the tests compare.
QString makeOldTable(bool open, Table& t)
{
    t.SetDatabaseName("KyrDataBase");
    t.SetTableName("ImageDataFolder");
    t.FieldDefs().Add("Title", TFieldType::ftString, 40);
    t.IndexDefs().Add("", "Title");
    t.CreateTable();
    t.Open();
    t.AppendRecord({"one"});
    t.AppendRecord({"two"});
    if (!open)
        t.Close();
    return t.FilePath();
}

}  // namespace

TEST(DBFieldCtrl, AddsTheFieldKeepingRecordsAndTheOpenState)
{
    // Both starting states are tried, because AddField needs the table to itself and must
    // afterwards return it open or closed as it was.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        Table t;
        makeOldTable(open, t);
        TDBFieldCtrl ctrl;
        // The braces set the fields not assigned below to zero, the subtype among them.
        TFieldChangeRec change{};
        std::strcpy(change.FieldName, "JpegImage");
        change.FieldType = bde::fldPDXBINARYBLOB;
        change.Length = 1;
        ctrl.AddField(t, change);
        // The plain blob code leaves the kind open; its subtype makes this one a memo.
        ctrl.AddField(t, "Scribble", bde::fldBLOB, bde::fldstMEMO);
        ctrl.AddField(t, "Note", bde::fldZSTRING, 0, 128);
        EXPECT_EQ(t.Active(), open);
        // Exclusive use is only for the time of the change; if it stayed on, others could not open
        // the table.
        EXPECT_FALSE(t.Exclusive());
        t.Open();
        EXPECT_EQ(t.FieldNames(), QStringList({"Title", "JpegImage", "Scribble", "Note"}));
        EXPECT_EQ(t.FieldByName("JpegImage").DataType(), TFieldType::ftBlob);
        EXPECT_EQ(t.FieldByName("Scribble").DataType(), TFieldType::ftMemo);
        EXPECT_EQ(t.FieldByName("Note").Size(), 128);
        EXPECT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.FieldByName("Title").AsString(), "one");
        t.Close();
        // The next turn creates a table of the same name, so this one is closed and deleted first.
        t.DeleteTable();
    }
}

// Several codes may lead to one field type, as both timestamp codes do, and a blob depends on its
// subtype: graphic gives ftGraphic, binary gives ftBlob. FieldDefOf is static, so no table is
// needed.
TEST(DBFieldCtrl, TypeCodesGiveTheirFieldTypes)
{
    struct Case {
        uint16_t type;
        uint16_t subType;
        TFieldType expected;
    };
    using namespace bde;
    const std::vector<Case> cases = {
        {fldZSTRING, 0, TFieldType::ftString},       {fldBOOL, 0, TFieldType::ftBoolean},
        {fldINT32, 0, TFieldType::ftInteger},        {fldFLOAT, 0, TFieldType::ftFloat},
        {fldTIMESTAMP, 0, TFieldType::ftDateTime},   {fldPDXDATETIME, 0, TFieldType::ftDateTime},
        {fldBLOB, fldstGRAPHIC, TFieldType::ftGraphic}, {fldBLOB, fldstBINARY, TFieldType::ftBlob},
        {fldPDXGRAPHIC, 0, TFieldType::ftGraphic},   {fldPDXAUTOINC, 0, TFieldType::ftAutoInc},
        {fldINT16, 0, TFieldType::ftSmallint},       {fldDATE, 0, TFieldType::ftDate},
    };
    for (const Case& c : cases) {
        TFieldChangeRec change{};
        std::strcpy(change.FieldName, "F");
        change.FieldType = c.type;
        change.SubType = c.subType;
        EXPECT_EQ(TDBFieldCtrl::FieldDefOf(change).DataType, c.expected) << c.type;
    }
    TFieldChangeRec unknown{};
    // A code outside the known ones must raise an error and not fall back to some default type.
    unknown.FieldType = 0x7777;
    EXPECT_THROW((void)TDBFieldCtrl::FieldDefOf(unknown), EDatabaseError);
}

TEST(DBFieldCtrl, RefusedChangesLeaveTheTableAsItWas)
{
    Table t;
    makeOldTable(true, t);
    // The table is created first and only then, while closed, given the type that AddField has to
    // refuse.
    t.Close();
    t.SetTableType(TTableType::ttFoxPro);
    t.Open();
    TDBFieldCtrl ctrl;
    try {
        ctrl.AddField(t, "Extra", bde::fldINT32);
        // Reached only if AddField accepts the table; the handler below then has nothing to check.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.text, "Field altering can only occur on Paradox or dBASE tables");
    }
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.FieldCount(), 1);

    // Another user holds the table: it cannot be opened exclusively.
    Table other;
    other.SetDatabaseName("KyrDataBase");
    other.SetTableName("ImageDataFolder");
    EXPECT_THROW(ctrl.AddField(other, "Extra", bde::fldINT32), EDBEngineError);
    EXPECT_FALSE(other.Active());
    EXPECT_FALSE(other.Exclusive());
    EXPECT_THROW(ctrl.AddField(t, "Title", bde::fldZSTRING, 0, 5), EDatabaseError);  // already there
    EXPECT_TRUE(t.Active());
}

// --- Named parameters ---

TEST(ParamHandle, AMissingTableIsCreatedWhenTheOperatorAgrees)
{
    TParamHandle handle;
    handle.SetDataBaseName("KyrDataBase");
    handle.SetTableName("CPDpara.db");
    // Queued before Open, because the question is put during that call.
    testenv::dialogs().answer(mrYes);
    handle.Open();
    ASSERT_TRUE(handle.Opened());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({"DataBase not Exist. Create ?"}));
    EXPECT_EQ(testenv::dialogs().requests.back().buttons, mbYes | mbNo);
    EXPECT_TRUE(QFileInfo::exists(KyrDataBaseFolder() + "/CPDpara.db"));

    const QStringList names = {"I-IN", "I-BIAS", "I-SHIFT-X", "I-SHIFT-Y", "E-IN", "E-BIAS", "E-SHIFT-X", "E-SHIFT-Y"};
    // With an empty text the number is stored. E-IN has index 4 and so gets 4 * 1.5 = 6, kept as
    // "6.000000000000000E+0": one digit before the point, fifteen after it, and an exponent
    // without leading zeros.
    for (int i = 0; i < names.size(); ++i)
        handle.SetParam(names[i], "", i * 1.5);
    // Closing and opening again makes the values below come from the table, and the table now
    // exists, so no second question is asked.
    handle.Close();
    handle.Open();
    EXPECT_EQ(handle.GetParam("E-IN").toString(), "6.000000000000000E+0");
    EXPECT_EQ(handle.GetParam("I-IN").toString(), "0.000000000000000E+0");
    EXPECT_TRUE(VarIsNull(handle.GetParam("i-in")));  // names match exactly
    EXPECT_TRUE(VarIsNull(handle.GetParam("SE-VC")));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);  // asked only once
}

TEST(ParamHandle, WritesTheValueTextOrTheNumberInScientificForm)
{
    TParamHandle handle;
    handle.SetDataBaseName("KyrDataBase");
    handle.SetTableName("SEIDpara.db");
    testenv::dialogs().answer(mrYes);
    ASSERT_TRUE(handle.OpenTable());
    handle.Open();
    struct Case {
        QVariant value;
        double number;
        QString stored;
    };
    // The number counts only when the value's text is empty: "12" wins over 2.5, and the double
    // 0.75 is stored in its plain form "0.75" and not in scientific form.
    const std::vector<Case> cases = {
        {QString(""), 2.5, "2.500000000000000E+0"},
        {QString("12"), 2.5, "12"},
        {QString(""), -0.00012345, "-1.234500000000000E-4"},
        {QString(""), 6.02e23, "6.020000000000000E+23"},
        {0.75, 0, "0.75"},
    };
    for (const Case& c : cases) {
        // The same name is written in each round, so five calls must leave the single row counted
        // below.
        handle.SetParam("SE-VC", c.value, c.number);
        EXPECT_EQ(handle.GetParam("SE-VC").toString(), c.stored);
        EXPECT_EQ(handle.LastValue(), c.stored);
        EXPECT_EQ(handle.LastDataName(), "SE-VC");
    }
    Table t("KyrDataBase", "SEIDpara");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);  // rewritten in place
}

TEST(ParamHandle, AnsweringNoLeavesTheHandleUnopened)
{
    TParamHandle handle;
    // The names are given as Qt properties here, and the getter shows that they reach the same
    // state as the setters.
    handle.setProperty("dataBaseName", "KyrDataBase");
    handle.setProperty("tableName", "CPDpara.db");
    EXPECT_EQ(handle.GetTableName(), "CPDpara.db");
    testenv::dialogs().answer(mrNo);
    EXPECT_FALSE(handle.OpenTable());
    handle.Open();  // unanswered: the harmless answer, No
    EXPECT_FALSE(handle.Opened());
    // An unopened handle gives an invalid QVariant, whereas an open one answers an unknown name
    // with a null value.
    EXPECT_FALSE(handle.GetParam("I-IN").isValid());  // unassigned
    handle.SetParam("I-IN", "", 1.0);                // ignored
    EXPECT_FALSE(QFileInfo::exists(KyrDataBaseFolder() + "/CPDpara.db"));
}

// A table that exists but cannot be read must not be offered for creation, since that would
// overwrite it. Open raises nothing here: it shows one error message that names the file, and
// leaves the handle unopened.
TEST(ParamHandle, ABrokenTableIsReportedAndKept)
{
    const QString path = testenv::writeFile("Data/DBase/CPDpara.db", "garbage");
    TParamHandle handle;
    handle.SetDataBaseName("KyrDataBase");
    handle.SetTableName("CPDpara.db");
    handle.Open();
    EXPECT_FALSE(handle.Opened());
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains("CPDpara.db"));
    EXPECT_EQ(testenv::readFile(path), "garbage");
}
