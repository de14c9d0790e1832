/*
 * Exercises the wafer information store end to end: the PatternImage.db table, the side files kept
 * beside each record, and the windows that create, load, export and delete records. The tests call
 * window methods and handlers directly, then compare the table's current record, the files on disk
 * and the dialogs that were shown. The table has one current record that creating, finding,
 * loading and deleting move, so the order of the steps matters. Dialog answers are queued before
 * the call that asks.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/waferinfo/DieSelectFiles.h"
#include "linkage/waferinfo/FormLoadWaferInfoDlg.h"
#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "platform/base/Clock.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/UserInput.h"

using waferinfo_fixture::WaferInfoWindows;
using WaferInfoStore = WaferInfoWindows;

namespace waferinfo_test
{
QString patternImagePath() { return QDir(KyrDataBaseFolder()).filePath(QStringLiteral("PatternImage.db")); }

// Builds the same bytes for the same side each time, so a test can store one call's result and
// compare the field with another call's.
QByteArray bmp(int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return out;
}
} // namespace waferinfo_test

TEST_F(WaferInfoStore, OlderTablesGainTheirFieldsAndKeepTheirRecordsAndADamagedOneIsMovedAside)
{
    EXPECT_TRUE(table().Active());
    EXPECT_EQ(table().FieldCount(), 35);
    // The window goes before its table file is replaced, and the global pointer is cleared so that
    // nothing reaches the deleted window until a new one is made.
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
    QFile::remove(waferinfo_test::patternImagePath());
    {
        // The oldest layout: the first 29 fields, without DateTime and what follows.
        Table old(QStringLiteral("KyrDataBase"), QStringLiteral("PatternImage.db"));
        // Only these three fields are defined, so any other field found after reopening was added
        // by the window.
        old.FieldDefs().Add(QStringLiteral("WaferInfoID"), TFieldType::ftInteger, 0, true);
        old.FieldDefs().Add(QStringLiteral("Pattern Name"), TFieldType::ftString, 64, true);
        old.FieldDefs().Add(QStringLiteral("WaferSize"), TFieldType::ftFloat);
        old.CreateTable();
        old.Open();
        // The values follow the order in which the fields were added: ID, name, size. The end of
        // the block destroys this table object before the window opens the same file.
        old.AppendRecord({ 3, QStringLiteral("Prod A"), 200.0 });
    }
    FormWaferInfo = new TFormWaferInfo();
    ASSERT_TRUE(table().Active());
    // More than the three fields created above means that the upgrade ran; the single record and
    // its name show that it kept the data.
    EXPECT_GT(table().FieldCount(), 3);
    ASSERT_EQ(table().RecordCount(), 1);
    table().First();
    EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Prod A"));
    EXPECT_FALSE(table().FieldByName(QStringLiteral("UseSlantOffset")).AsBoolean());
    // An added field must hold a value in the old record too, not null.
    EXPECT_FALSE(table().FieldByName(QStringLiteral("SlantOffset")).IsNull());
    EXPECT_TRUE(table().FindField(QStringLiteral("DateTime")));

    delete FormWaferInfo;
    FormWaferInfo = nullptr;
    QFile::remove(waferinfo_test::patternImagePath());
    // writeFile takes a path relative to the test root, so the absolute path is converted first.
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(waferinfo_test::patternImagePath()), "garbage");
    FormWaferInfo = new TFormWaferInfo();
    EXPECT_TRUE(table().Active());
    EXPECT_TRUE(table().IsEmpty());
    // The unreadable file is kept byte for byte under its name plus ".bad", while an empty table
    // takes its place.
    EXPECT_EQ(testenv::readFile(waferinfo_test::patternImagePath() + QStringLiteral(".bad")), QByteArray("garbage"));
}

TEST_F(WaferInfoStore, SavingStoresDieCentresAndSideFilesAndARenameMovesThem)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Prod A")));
    info().FormShow(nullptr);
    // Clearing first leaves marker 0 as the only one placed by this test.
    info().DefectMap->ClearAlignDies();
    ASSERT_TRUE(info().DefectMap->SetAlignDiePosition(0, 10.0, 20.0));
    double x = 0.0, y = 0.0;
    // The place is read back from the map, and the checks below use what it reports instead of the
    // 10.0 and 20.0 passed in.
    ASSERT_TRUE(info().DefectMap->GetAlignDiePosition(0, x, y));
    info().SaveWaferInfo();
    // The record holds the die's centre while the map reports its corner; 5.0 is half of a die
    // pitch of 10.0.
    EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("Die1stX")).AsFloat(), x + 5.0);
    EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("Die1stY")).AsFloat(), y + 5.0);
    EXPECT_TRUE(table().FieldByName(QStringLiteral("DieRegistFlag")).AsBoolean());
    const QByteArray ddi = testenv::readFile(TFormWaferInfo::SideFile(QStringLiteral("Prod A"), QStringLiteral(".ddi")));
    // The .ddi file has one line for each die, starting with a tag and the die number padded with
    // blanks on the left.
    EXPECT_EQ(ddi.count('\n'), dies());
    EXPECT_TRUE(ddi.startsWith("DISP_DIE        0 = "));
    EXPECT_TRUE(QFile::exists(TFormWaferInfo::SideFile(QStringLiteral("Prod A"), QStringLiteral(".sdi"))));

    // Loading passes the stored centres back as the markers' dies.
    info().DefectMap->ClearAlignDies();
    info().LoadAlignDies();
    double lx = 0.0, ly = 0.0;
    ASSERT_TRUE(info().DefectMap->GetAlignDiePosition(0, lx, ly));
    EXPECT_DOUBLE_EQ(lx, x);
    EXPECT_DOUBLE_EQ(ly, y);

    // Renamed in the edit while the window is open, the side files follow.
    info().show();
    info().EditPatternName->setText(QStringLiteral("Prod B"));
    info().SaveWaferInfo();
    EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Prod B"));
    // All three side files must follow the new name, with none left under the old one.
    for (const char* ext : { ".ddi", ".dsi", ".sdi" }) {
        EXPECT_FALSE(QFile::exists(TFormWaferInfo::SideFile(QStringLiteral("Prod A"), QString::fromLatin1(ext)))) << ext;
        EXPECT_TRUE(QFile::exists(TFormWaferInfo::SideFile(QStringLiteral("Prod B"), QString::fromLatin1(ext)))) << ext;
    }
    // Names that would leave the side-file folder are refused.
    for (const char* bad : { "../x", "a/b", ".hidden", "a\x01" "b", "" }) {
        // Cleared for each name, so that the count below covers this refusal alone.
        testenv::dialogs().clear();
        info().EditPatternName->setText(QString::fromLatin1(bad));
        info().SaveWaferInfo();
        // A refused name leaves the record under its last accepted one.
        EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Prod B")) << bad;
        EXPECT_EQ(testenv::dialogs().texts().size(), 1) << bad;
    }
    info().hide();
}

TEST_F(WaferInfoStore, NewAfterIdSevenGivesEightWithTheImagesAndCancelTakesItBack)
{
    EXPECT_TRUE(info().NewWaferInfo(QStringLiteral("First")));
    // The first record of an empty table gets ID 0.
    EXPECT_EQ(table().FieldByName(QStringLiteral("WaferInfoID")).AsInteger(), 0);
    table().Edit();
    // Moving the ID to 7 tells "highest ID plus one" apart from "number of records": the next
    // record must get 8, not 1.
    table().FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(7);
    table().FieldByName(QStringLiteral("ImgA")).SetAsBytes(waferinfo_test::bmp(8));
    table().FieldByName(QStringLiteral("MagA")).SetAsInteger(12);
    table().Post();
    info().FormShow(nullptr);
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Second")));
    EXPECT_EQ(table().RecordCount(), 2);
    EXPECT_EQ(table().FieldByName(QStringLiteral("WaferInfoID")).AsInteger(), 8);
    EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Second"));
    // The new record starts with the image and magnification of the one that was current, not with
    // empty fields.
    EXPECT_EQ(table().FieldByName(QStringLiteral("ImgA")).AsBytes(), waferinfo_test::bmp(8));
    EXPECT_EQ(table().FieldByName(QStringLiteral("MagA")).AsInteger(), 12);
    // Cancel removes the record just made and makes the earlier one current again.
    info().BtnCancelClick(nullptr);
    EXPECT_EQ(table().RecordCount(), 1);
    EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("First"));
    // The side files written for the new name stay.
    EXPECT_TRUE(QFile::exists(TFormWaferInfo::SideFile(QStringLiteral("Second"), QStringLiteral(".ddi"))));
}

TEST_F(WaferInfoStore, AnExportImportsBackUnderItsFileNameAndForeignFilesChangeNothing)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Own")));
    table().Edit();
    // A value set by hand, so that the import can be seen to carry the field's content across.
    table().FieldByName(QStringLiteral("SlantOffset")).SetAsFloat(1.25);
    table().Post();
    linkMap().SetDieSelect(firstDie(true), true);
    info().SaveRefDieFile(QStringLiteral("Own"));
    const QString out = QDir(testenv::root()).filePath(QStringLiteral("out/Prod A.wid"));
    // The export's folder is made here, before ExportTo writes into it.
    QDir().mkpath(QFileInfo(out).absolutePath());
    ASSERT_TRUE(info().ExportTo(out));
    for (const char* ext : { ".dsi", ".sdi", ".ddi" })
        EXPECT_TRUE(QFile::exists(QDir(testenv::root()).filePath(QStringLiteral("out/Prod A") + QString::fromLatin1(ext))));
    {
        // The exported file is itself a table with a single record. Its pattern name is taken from
        // the file name, "Prod A", and not from the source record "Own". The block ends before the
        // import so that this table object is gone by then.
        Table wid(out);
        wid.Open();
        ASSERT_EQ(wid.RecordCount(), 1);
        EXPECT_EQ(wid.FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Prod A"));
    }
    // No record is called "Prod A" yet, so the import adds one without a question and makes it
    // current.
    ASSERT_TRUE(info().ImportFrom(out));
    EXPECT_EQ(table().RecordCount(), 2);
    EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Prod A"));
    EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("SlantOffset")).AsFloat(), 1.25);
    // The .dsi file has gone out under one name and come back under another; its bytes must be
    // unchanged.
    EXPECT_EQ(testenv::readFile(TFormWaferInfo::SideFile(QStringLiteral("Prod A"), QStringLiteral(".dsi"))),
        testenv::readFile(TFormWaferInfo::SideFile(QStringLiteral("Own"), QStringLiteral(".dsi"))));
    // Overwriting asks first; Cancel changes nothing.
    testenv::dialogs().answer(mrCancel);
    // "Prod A" exists by now, so the same import asks before replacing it, and the queued Cancel
    // makes it return false.
    EXPECT_FALSE(info().ImportFrom(out));
    EXPECT_EQ(table().RecordCount(), 2);

    const QString text = testenv::writeFile(QStringLiteral("out/Text.wid"), "not a table");
    // A well-formed table, but with a single field "A" that has nothing to do with wafer
    // information.
    Table other(QDir(testenv::root()).filePath(QStringLiteral("out/Other.wid")));
    other.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftInteger);
    other.CreateTable();
    other.Open();
    other.AppendRecord({ 1 });
    // Closed before the import tries the same file.
    other.Close();
    const QString dotted = testenv::writeFile(QStringLiteral("out/.hidden.wid"), "x");
    // Three kinds of refusal: a file that is no table, a table of other fields, and a name
    // starting with a dot. Each must show exactly one message and leave both records in place.
    for (const QString& file : { text, other.FilePath(), dotted }) {
        testenv::dialogs().clear();
        EXPECT_FALSE(info().ImportFrom(file)) << file.toStdString();
        EXPECT_EQ(testenv::dialogs().texts().size(), 1) << file.toStdString();
        EXPECT_EQ(table().RecordCount(), 2);
    }
}

TEST_F(WaferInfoStore, TheChooserLoadsTheClickedRecordAndDeleteTakesItsSideFilesAfterAsking)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("One")));
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Two")));
    TFormLoadWaferInfoDlg dlg;
    dlg.FormShow(nullptr);
    // OK stays disabled until a row has been clicked.
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
    // Ordering by ID puts "One" in row 0, because it was created first and has the lower ID.
    table().SetIndexName(QStringLiteral("WaferInfoID"));
    dlg.GridClick(0);
    EXPECT_TRUE(dlg.BtnOK->isEnabled());
    // The dialog was never run modally, so its handlers can still be called after OK.
    dlg.BtnOKClick(nullptr);
    EXPECT_EQ(info().LastName(), QStringLiteral("One"));
    testenv::dialogs().answer(mrCancel);
    dlg.BtnDeleteClick(nullptr);
    // With the question cancelled, the record stays.
    EXPECT_EQ(table().RecordCount(), 2);
    testenv::dialogs().answer(mrOk);
    dlg.BtnDeleteClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Delete Selecting Wafer Information"));
    EXPECT_EQ(table().RecordCount(), 1);
    // The delete takes the record and its side files together and leaves the files of "Two" alone.
    EXPECT_FALSE(table().Locate(QStringLiteral("Pattern Name"), QStringLiteral("One")));
    EXPECT_FALSE(QFile::exists(TFormWaferInfo::SideFile(QStringLiteral("One"), QStringLiteral(".ddi"))));
    EXPECT_TRUE(QFile::exists(TFormWaferInfo::SideFile(QStringLiteral("Two"), QStringLiteral(".ddi"))));
    // The deleted row was the chosen one, so there is nothing left for OK to load.
    EXPECT_FALSE(dlg.BtnOK->isEnabled());
}

TEST_F(WaferInfoStore, ShowingTheLinkageWindowMakesTheDefaultRecordAndLoadsAChangedOne)
{
    // The default record is made only for an empty table, so the test first makes sure that it
    // starts with one.
    ASSERT_TRUE(table().IsEmpty());
    FormLinkageApp->FormShow(nullptr);
    ASSERT_EQ(table().RecordCount(), 1);
    EXPECT_EQ(table().FieldByName(QStringLiteral("Pattern Name")).AsString(), QStringLiteral("Default Wafer Info."));
    EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("DiePitchX")).AsFloat(), 10.0);
    // Another record made current elsewhere is loaded into the linkage window.
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Wide")));
    table().Edit();
    table().FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(20.0);
    table().Post();
    // "Wide" became current when it was created. Going back to the default record first makes the
    // later switch to "Wide" a real change.
    ASSERT_TRUE(info().FindWaferInfo(QStringLiteral("Default Wafer Info.")));
    FormLinkageApp->FormShow(nullptr);
    EXPECT_EQ(info().LastName(), QStringLiteral("Default Wafer Info."));
    ASSERT_TRUE(info().FindWaferInfo(QStringLiteral("Wide")));
    FormLinkageApp->FormShow(nullptr);
    EXPECT_EQ(info().LastName(), QStringLiteral("Wide"));
    EXPECT_DOUBLE_EQ(linkMap().DiePitchX(), 20.0);
    // The edit shows five decimals in a width of ten: "20.00000" has eight characters, so two
    // blanks come before it.
    EXPECT_EQ(FormLinkageApp->EditDiePitchX->Text(), QStringLiteral("  20.00000"));
}

TEST_F(WaferInfoStore, DeletingATiltImageResetsTheTiltAngleAndAFlatOneLeavesIt)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Images")));
    table().Edit();
    // All four image slots are filled and all four magnifications set to 9, so a null or a zero
    // later can come only from a delete.
    for (const char* f : { "ImgA", "ImgB", "TiltImgA", "TiltImgB" })
        table().FieldByName(QString::fromLatin1(f)).SetAsBytes(waferinfo_test::bmp(4));
    for (const char* f : { "MagA", "MagB", "TiltMagA", "TiltMagB" })
        table().FieldByName(QString::fromLatin1(f)).SetAsInteger(9);
    table().FieldByName(QStringLiteral("TiltAngle")).SetAsFloat(45.0);
    table().Post();
    // One delete request: the view and slot it is aimed at, the answer given, the magnification
    // field to check, the expected question and the tilt angle expected afterwards.
    struct Case {
        bool tilt;
        bool fine;
        int answer;
        const char* mag;
        QString question;
        double tiltAngle;
    };
    // The cases share one record and run in order. The declined delete keeps 9 and 45.0, the flat
    // one clears its magnification but keeps 45.0, and only the tilt one resets the angle to 60.0.
    const Case cases[] = {
        { false, false, mrNo, "MagA", QStringLiteral("Delete Coarse Matching Image for Flat, OK ?"), 45.0 },
        { false, true, mrYes, "MagB", QStringLiteral("Delete Fine Matching Image for Flat, OK ?"), 45.0 },
        { true, false, mrYes, "TiltMagA", QStringLiteral("Delete Coarse Matching Image for Tilt, OK ?"), 60.0 },
    };
    // The view button that is down decides between flat and tilt, while the argument of
    // DeleteImage decides between coarse and fine.
    for (const Case& c : cases) {
        (c.tilt ? info().BtnTiltView : info().BtnFlatView)->setDown(true);
        testenv::dialogs().clear();
        testenv::dialogs().answer(c.answer);
        info().DeleteImage(c.fine);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { c.question });
        EXPECT_EQ(table().FieldByName(QString::fromLatin1(c.mag)).AsInteger(), c.answer == mrYes ? 0 : 9) << c.mag;
        EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("TiltAngle")).AsFloat(), c.tiltAngle) << c.mag;
    }
    // Only the coarse tilt image was deleted; the fine one beside it must still be there.
    EXPECT_TRUE(table().FieldByName(QStringLiteral("TiltImgA")).IsNull());
    EXPECT_FALSE(table().FieldByName(QStringLiteral("TiltImgB")).IsNull());
}

TEST_F(WaferInfoStore, RegistTakesTheCentrePictureIntoTheViewsSlotAndWithoutAScanControlNothing)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Regist")));
    // Kept so that the live settings can be put back after the picture has been taken.
    const auto before = debugsettings::Live();
    // No scan control and no debug bench: the record stays as it is.
    info().BtnFlatView->setDown(true);
    info().RegistImage(false);
    EXPECT_TRUE(table().FieldByName(QStringLiteral("ImgA")).IsNull());

    // Above debug mode 10 the record takes the prepared "TempImg.bmp".
    auto bench = before;
    bench.debugMode = 11;
    debugsettings::SetLive(bench);
    const QByteArray picture = waferinfo_test::bmp(100);
    QDir().mkpath(KyrHomeFolder());
    QFile f(QDir(KyrHomeFolder()).filePath(QStringLiteral("TempImg.bmp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(picture), picture.size());
    // Closing writes out what is still buffered, so RegistImage reads the whole picture.
    f.close();
    // Axis 3 is the tilt, in thousandths of a degree: 30000 must arrive in the record as 30.0. The
    // wait runs the message loop before the angle is used.
    SimInstrument::instance().setAxisPosition(3, 30000);
    WaitWithMessages(100);
    info().BtnTiltView->setDown(true);
    // Tilt view together with the fine slot selects TiltImgB.
    info().RegistImage(true);
    debugsettings::SetLive(before);
    EXPECT_EQ(table().FieldByName(QStringLiteral("TiltImgB")).AsBytes(), picture);
    EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("TiltAngle")).AsFloat(), 30.0);
    EXPECT_TRUE(table().FieldByName(QStringLiteral("ImgB")).IsNull()) << "the flat slot is not the one shown";
    EXPECT_FALSE(info().Image2nd->pixmap().isNull());
}

TEST_F(WaferInfoStore, TheChooserPaintsTheRememberedRowLimeAndTheSelectedRowNavy)
{
    TFormLoadWaferInfoDlg dialog;
    // The click alone makes row 2 the remembered one; no table row or visible grid is needed for
    // the colours.
    dialog.GridClick(2);
    using Colors = std::pair<TColor, TColor>;
    // The pair holds the text colour first, then the background.
    EXPECT_EQ(dialog.RowColors(2, false), (Colors { clBlack, clLime }));
    EXPECT_EQ(dialog.RowColors(2, true), (Colors { clBlack, clLime })) << "the remembered row wins";
    EXPECT_EQ(dialog.RowColors(1, true), (Colors { clWhite, clNavy }));
    EXPECT_FALSE(dialog.RowColors(0, false).has_value()) << "other rows as the grid paints them";
}

TEST_F(WaferInfoStore, NewInTheOpenWindowSavesARecordOfTheTimeWithTheWafersGeometryAndSideFiles)
{
    FormLinkageApp->show();
    WaitWithMessages(10);
    // The first pass starts from the table as it stands, the second from an emptied one, where no
    // current record can supply values.
    for (const bool emptyTable : { false, true }) {
        if (emptyTable)
            while (!table().IsEmpty())
                table().Delete();
        // Counted after the emptying, so "one more than before" holds in both passes.
        const int before = table().RecordCount();
        testenv::dialogs().clear();
        QString shownName;
        // Registered before the click, because the click opens the window modally and does not
        // return until it is closed. The handler ignores other windows; in this one it presses
        // New, notes the name shown and presses OK.
        userinput::OnModal([&shownName](QWidget* w) {
            if (w != FormWaferInfo)
                return false;
            EXPECT_TRUE(userinput::Click(info().BtnNew));
            shownName = info().EditPatternName->Text();
            EXPECT_TRUE(userinput::Click(info().BtnOK));
            return true;
        });
        ASSERT_TRUE(userinput::Click(FormLinkageApp->BtnSaveWaferInfo)) << emptyTable;
        // Drops the handler so that it cannot act on a later modal window.
        userinput::ClearModal();
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join(u'|').toStdString();
        EXPECT_EQ(table().RecordCount(), before + 1) << emptyTable;
        const QString name = table().FieldByName(QStringLiteral("Pattern Name")).AsString();
        // The name is the time to the second, with hyphens where a clock has colons, since it also
        // names the side files: 14:07:09 becomes 14-07-09.
        EXPECT_EQ(name, Now().toString(QStringLiteral("yyyy.MM.dd hh-mm-ss"))) << emptyTable;
        EXPECT_EQ(shownName, name) << emptyTable;
        EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("WaferSize")).AsFloat(), 200.0) << emptyTable;
        EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("DiePitchX")).AsFloat(), 10.0) << emptyTable;
        EXPECT_TRUE(table().FieldByName(QStringLiteral("DieRegistFlag")).AsBoolean()) << emptyTable;
        for (const char* ext : { ".ddi", ".dsi", ".sdi" })
            EXPECT_TRUE(QFile::exists(TFormWaferInfo::SideFile(name, QString::fromLatin1(ext)))) << ext;
        // Names differ only by the second, so the pause gives the next pass a new one, and the
        // side files it finds cannot be those of this pass.
        WaitWithMessages(2000);
    }
    FormLinkageApp->hide();
}

TEST_F(WaferInfoStore, EachSideFileLineWithoutItsTagShowsTheTagMessageOnce)
{
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Tags")));
    // Of these five lines, the second, fourth and fifth carry another tag, which makes three
    // messages; the two good lines add none.
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(TFormWaferInfo::SideFile(QStringLiteral("Tags"),
                           QStringLiteral(".ddi"))),
        "DISP_DIE 0 = 1\r\nXX 1 = 1\r\nDISP_DIE 2 = 1\r\nYY 3 = 0\r\nZZ 4 = 1\r\n");
    testenv::dialogs().clear();
    info().LoadDispDieFile(QStringLiteral("Tags"));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList(3, QStringLiteral("Tag Info. is Not Correct.")));
}
