/*
 * Follows a result file through the window: reading it into the tables and the map, filtering the
 * defects, recording class edits, images and added points, and exporting them into a new result
 * file. LinkageReview provides the window with open tables, and LinkageExport adds a loaded file,
 * a fixed clock and an output folder. Reading leaves a byte copy named Krf.dat in the editor's
 * work folder, and the export needs that copy. A read or an export that fails must leave the
 * earlier tables or the output folder as they were.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "foundation/controls/KyrBtn.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/KrfEditor.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/defectconvert/DefectConvert.h"
#include "platform/defectconvert/tests/KrfFixture.h"
#include "platform/testing/TestEnv.h"
#include "platform/tiffbmp/TiffBmp.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
class LinkageReview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database folder must exist before OpenTables puts its tables there.
        QDir().mkpath(KyrDataBaseFolder());
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->resize(1016, 997);
        FormLinkageApp->OpenTables();
        // Messages raised while the window starts must not count in the tests.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The filter dialog works on the window's table and panels, so it goes first. The window
        // may have been replaced during a test, and the global then points to the new one.
        delete FormFiltCtrlDlg;
        FormFiltCtrlDlg = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
    }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    static Table& defects() { return *FormLinkageApp->TableDefectData; }
    static QString path(const QString& name) { return QDir(testenv::root()).filePath(name); }
    // Every defect record as "ID x y sizeX sizeY [class]".
    static QStringList rows()
    {
        QStringList out;
        for (const QVariantList& r : defects().ReadRecords({ QStringLiteral("ID"), QStringLiteral("PosiX"),
                 QStringLiteral("PosiY"), QStringLiteral("SizeX"), QStringLiteral("SizeY"), QStringLiteral("Class") }))
            out << QStringLiteral("%1 %2 %3 %4 %5 [%6]")
                       .arg(r[0].toInt())
                       .arg(r[1].toDouble())
                       .arg(r[2].toDouble())
                       .arg(r[3].toDouble())
                       .arg(r[4].toDouble())
                       .arg(r[5].toString());
        return out;
    }
    // Writes the sample result file with two wafers and returns its path.
    static QString readFixture() { return testenv::writeFile(QStringLiteral("in/Result.krf"), krffixture::TwoWafers()); }
    // Makes a small one-coloured bitmap, so a test can attach images that differ in content.
    static QString picture(const QString& name, QRgb colour)
    {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        const QString p = path(name);
        image.save(p, "BMP");
        return p;
    }
};
} // namespace

TEST_F(LinkageReview, AResultFileFillsTheTablesWithItsFirstWafer)
{
    ASSERT_TRUE(app().ReadDefectFile(readFixture()));
    // Positions and sizes are in millimetres. The class is kept as text, right-aligned in five
    // places, which is why 1 appears as "    1".
    EXPECT_EQ(rows(),
        QStringList({ QStringLiteral("1 1.25 0.5 2.5 4 [    1]"), QStringLiteral("2 19 19 0.8 0.6 [    3]"),
            QStringLiteral("3 0.01 20.02 12 3 [    7]") }));
    Table& w = *app().TableWaferData;
    w.First();
    EXPECT_EQ(w.RecordCount(), 1);
    EXPECT_EQ(w.FieldByName(QStringLiteral("OrientType")).AsInteger(), 1);
    EXPECT_DOUBLE_EQ(w.FieldByName(QStringLiteral("WaferSize")).AsFloat(), 200.0);
    EXPECT_DOUBLE_EQ(w.FieldByName(QStringLiteral("DiePitchY")).AsFloat(), 20.0);
    EXPECT_DOUBLE_EQ(w.FieldByName(QStringLiteral("OrgOffsetY")).AsFloat(), -95.0);
    EXPECT_EQ(w.FieldByName(QStringLiteral("WaferID")).AsString(), QStringLiteral("W01"));
    EXPECT_EQ(w.FieldByName(QStringLiteral("SlotID")).AsInteger(), 1);
    EXPECT_EQ(w.FieldByName(QStringLiteral("EquipID")).AsInteger(), 0);
    EXPECT_EQ(app().LabelEquip->Caption(), QStringLiteral("KLA Result"));
    EXPECT_EQ(app().TextSlotID->Caption(), QStringLiteral("1"));
    EXPECT_EQ(app().TextDefectNumber->Caption(), QStringLiteral("3"));
    EXPECT_EQ(app().DefectMap->DefectData().Count(), 3);
    EXPECT_EQ(app().DefectMap->SlotID, 1);
    // The test plan's dies: (0, 0), (1, 0) and (0, 1) enabled, (1, 1) not
    // (die pitches 10 and 20 mm; a die's flag sits at its centre).
    const TDefectMap& map = *app().DefectMap;
    // A negative index means that no die lies at the point, so it is tested before the index is
    // used for the flag.
    const auto enabled = [&map](double x, double y) {
        TRect rect;
        const int die = map.FindDieAt(x, y, rect);
        return die >= 0 && map.GetDieEnable(die);
    };
    // With pitches of 10 and 20 mm the centre of die (0, 0) is (5, 10), that of (1, 0) is (15, 10)
    // and that of (0, 1) is (5, 30).
    EXPECT_TRUE(enabled(5.0, 10.0));
    EXPECT_TRUE(enabled(15.0, 10.0));
    EXPECT_TRUE(enabled(5.0, 30.0));
    EXPECT_FALSE(enabled(15.0, 30.0));
    // This point is the centre of die (2, 0), which the test plan does not name, so it has to be
    // off as well.
    EXPECT_FALSE(enabled(25.0, 10.0));
    // The work copy holds both wafers although the tables show just the first, because an export
    // has to give back the whole file.
    EXPECT_EQ(testenv::readFile(app().KrfEditor()->WorkFile(QStringLiteral("Krf.dat"))), krffixture::TwoWafers());
    EXPECT_EQ(app().KrfEditor()->GetImportPath(), path(QStringLiteral("in")));
}

TEST_F(LinkageReview, TheReviewCopyOfAResultFileIsMadeFromTheBytesTheReaderAlreadyRead)
{
    // The file itself is gone: only the bytes given can make the copy.
    const QByteArray bytes = krffixture::TwoWafers();
    // The folder "in" has not been written in this test, so an attempt to open the path would fail
    // and leave no copy.
    ASSERT_TRUE(app().KrfEditor()->ImportKrfFile(path(QStringLiteral("in/gone.krf")), bytes));
    EXPECT_EQ(testenv::readFile(app().KrfEditor()->WorkFile(QStringLiteral("Krf.dat"))), bytes);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(LinkageReview, AnInspectionListFillsTheTablesAsASquareSample)
{
    // A row reads as ID, X, Y, three values that do not reach the rows below, size X, size Y and
    // class. The first gives defect 1 at (1.5, -2.5) with size 3 by 4 and class 6.
    const QString list = testenv::writeFile(QStringLiteral("W3.ldf"),
        "LotID LOT7\nWaferID W3\nSampleSize 150.04\nInspectionDataList\n"
        "1 1.5 -2.5 0 0 0 3 4 6\n2 10 20 0 0 0 1 2 255\n;\n");
    ASSERT_TRUE(app().ReadDefectFile(list));
    EXPECT_EQ(rows(),
        QStringList({ QStringLiteral("1 1.5 -2.5 3 4 [    6]"), QStringLiteral("2 10 20 1 2 [  255]") }));
    Table& w = *app().TableWaferData;
    w.First();
    EXPECT_EQ(w.FieldByName(QStringLiteral("EquipID")).AsInteger(), 96);
    // The list names no slot, so -1 is stored instead of a real slot number.
    EXPECT_EQ(w.FieldByName(QStringLiteral("SlotID")).AsInteger(), -1);
    EXPECT_EQ(w.FieldByName(QStringLiteral("WaferType")).AsInteger(), 1);
    EXPECT_EQ(w.FieldByName(QStringLiteral("LotID")).AsString(), QStringLiteral("LOT7"));
    // The sample size of 150.04 is stored as 150.0, so small digits do not survive the reading.
    EXPECT_DOUBLE_EQ(w.FieldByName(QStringLiteral("WaferSize")).AsFloat(), 150.0);
    EXPECT_EQ(app().LabelEquip->Caption(), QStringLiteral("LDF"));
    EXPECT_EQ(app().DataSourceDefectData->headerData(4, Qt::Horizontal).toString(), QStringLiteral("ChNo"));
    // A list is not a result file that could be exported again, so no work copy is made.
    EXPECT_FALSE(QFile::exists(app().KrfEditor()->WorkFile(QStringLiteral("Krf.dat"))));
    // A window made afresh reads with a converter of its own.
    delete FormLinkageApp;
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    EXPECT_TRUE(app().ReadDefectFile(list));
}

TEST_F(LinkageReview, AFileThatCannotBeReadKeepsTheWaferReadBefore)
{
    ASSERT_TRUE(app().ReadDefectFile(readFixture()));
    // The state of a good read is noted first, since each bad file below has to leave exactly this
    // behind.
    const int defectsBefore = defects().RecordCount();
    const int mapBefore = app().DefectMap->DefectData().Count();
    const QString equipBefore = app().LabelEquip->Caption();
    ASSERT_GT(defectsBefore, 0);
    QByteArray twice = krffixture::TwoWafers();
    // Turns the second defect's ID 2 into 1, so the file holds a duplicate.
    twice.replace(" 2 9000.0", " 1 9000.0"); // two defects of ID 1
    QByteArray far = krffixture::TwoWafers();
    // 1e308 is still a finite double, so parsing the number succeeds and a range check has to
    // refuse it.
    far.replace("9000.0", "1e308");
    const struct {
        const char* name;
        QByteArray text;
        bool message;
    } cases[] = { { "not a result file", "hello", true }, { "two defects of one ID", twice, true },
        { "a position past any wafer", far, true },
        { "a damaged list", "FileVersion 1 1;\nWaferID \"W\";\nDefectList\n 1 2 ;\n", true } };
    const QString loaded = app().EditDefaultPath->Text();
    // The cases share one loaded state without reading the good file again, so damage done by one
    // of them would also show in those that follow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::dialogs().clear();
        EXPECT_FALSE(app().ReadDefectFile(testenv::writeFile(QStringLiteral("bad.krf"), c.text)));
        EXPECT_EQ(defects().RecordCount(), defectsBefore);
        EXPECT_EQ(app().TableWaferData->RecordCount(), 1);
        EXPECT_EQ(app().DefectMap->DefectData().Count(), mapBefore);
        EXPECT_EQ(app().LabelEquip->Caption(), equipBefore);
        // The refusal is said where the operator is, and the path box still
        // names the file the tables show.
        ASSERT_EQ(testenv::dialogs().texts().size(), c.message ? 1 : 0);
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("bad.krf")));
        // The box must go on naming the good file, not the refused one.
        EXPECT_EQ(app().EditDefaultPath->Text(), loaded);
    }
}

TEST_F(LinkageReview, TheFilterTakesUpToTenClassesAndASizeRange)
{
    // Two defects share class 12 but differ in size, so the class filter and the size filter can
    // be told apart by what they leave.
    const struct {
        int id;
        double size;
        int cls;
    } rs[] = { { 1, 0.5, 3 }, { 2, 5.0, 12 }, { 3, 50.0, 12 }, { 4, 0.7, 5 } };
    for (const auto& r : rs)
        defects().AppendRecord({ r.id, 0.0, 0.0, 0.0, r.size, r.size, QStringLiteral("%1").arg(r.cls, 5) });
    FormFiltCtrlDlg = new TFormFiltCtrlDlg();
    TFormFiltCtrlDlg& dlg = *FormFiltCtrlDlg;
    // Pressing means setting the button's state and then calling its handler, which is expected to
    // count the selection from that state.
    const auto press = [&dlg](int code) {
        dlg.ClassButtons[static_cast<size_t>(code)]->setDown(true);
        dlg.ClassBtnClick(code);
    };
    press(12);
    press(3);
    dlg.OKBtnClick();
    // Class 12 was pressed before 3, yet the condition lists the classes in rising order. The
    // values are padded to five places because the table stores them that way.
    EXPECT_EQ(dlg.FilterText, QStringLiteral("Class = '    3' or Class = '   12'"));
    EXPECT_EQ(app().PanelDispClassCode->Caption(), QStringLiteral("3, 12"));
    EXPECT_EQ(defects().RecordCount(), 4) << "the class switch is off";
    EXPECT_EQ(defects().IndexName(), QStringLiteral("ID"));

    app().BtnClassFiltSw->setDown(true);
    dlg.OKBtnClick();
    // Classes 3 and 12 keep defects 1, 2 and 3 and drop defect 4 with class 5.
    EXPECT_EQ(defects().RecordCount(), 3);
    EXPECT_EQ(app().DefectMap->DefectData().Count(), 3);

    app().BtnSizeFiltSw->setDown(true);
    dlg.EditSizeMin->setText(QStringLiteral("1.0"));
    dlg.EditSizeMax->setText(QStringLiteral("10"));
    dlg.OKBtnClick();
    EXPECT_EQ(app().PanelDispSizeRange->Caption(), QStringLiteral("1.0 <= Size(mm) <= 10"));
    // Of the three defects left by the class filter, with sizes 0.5, 5 and 50, just 5 lies between
    // 1 and 10. The two filters therefore work together.
    ASSERT_EQ(defects().RecordCount(), 1);
    EXPECT_EQ(defects().FieldByName(QStringLiteral("ID")).AsInteger(), 2);

    // A class text that would break a condition is only ever a bound value.
    for (int code = 20; code < 28; ++code)
        press(code);
    // Classes 3 and 12 are still held from above, so the eight from 20 to 27 fill the ten places.
    EXPECT_EQ(dlg.LabelSelCnt->Caption(), QStringLiteral("10/10"));
    press(40);
    EXPECT_FALSE(dlg.ClassButtons[40]->Down()) << "an eleventh class cannot stay down";
    EXPECT_EQ(dlg.SelectedCount, 10);
    // Releasing a button gives its place back, which the count then shows.
    dlg.ClassButtons[3]->setDown(false);
    dlg.ClassBtnClick(3);
    EXPECT_EQ(dlg.LabelSelCnt->Caption(), QStringLiteral("9/10"));
    dlg.ClearBtnClick();
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.FilterText, QString());
    EXPECT_EQ(app().PanelDispClassCode->Caption(), QStringLiteral("Non Specified"));
}

// --- The review result file ---

namespace
{
// Starts each export test from a read result file, with the editor ready and an empty output
// folder.
class LinkageExport : public LinkageReview
{
protected:
    void SetUp() override
    {
        // The base has to run first because it creates the window that is used below.
        LinkageReview::SetUp();
        // The time is fixed so that the timestamp written into the exported file can be compared
        // as text.
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)));
        // A fatal failure here makes gtest skip the test body, so no test runs with the editor
        // still null.
        ASSERT_TRUE(app().ReadDefectFile(readFixture()));
        editor = app().KrfEditor();
        out = path(QStringLiteral("out"));
        QDir().mkpath(out);
    }
    // Belongs to the window and is just borrowed here, so the fixture does not delete it.
    TFormKrfEditor* editor = nullptr;
    QString out;
};
} // namespace

TEST_F(LinkageExport, TheReviewGoesIntoTheResultFileAndItsPictures)
{
    // SetDefectClass works on the table's current row, so the cursor is placed before each edit.
    // The same defect is edited twice to show which edit the export takes.
    defects().Locate(QStringLiteral("ID"), 2);
    ASSERT_TRUE(app().SetDefectClass(9));
    defects().Locate(QStringLiteral("ID"), 2);
    ASSERT_TRUE(app().SetDefectClass(11));
    // Images go to the defect selected on the map.
    app().DefectMap->SetSelectedID(2);
    app().AppendImageToDefect(picture(QStringLiteral("a.bmp"), qRgb(255, 0, 0)));
    app().AppendImageToDefect(picture(QStringLiteral("b.bmp"), qRgb(0, 255, 0)));
    app().DefectMap->SetSelectedID(3);
    app().AppendImageToDefect(picture(QStringLiteral("c.bmp"), qRgb(0, 0, 255)));
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Append Image to the Selecting Defect ID ( 3 )."));
    // Traced into the section below: X 10.0125 mm lies in die 1 with 0.0125 mm left, written as
    // 12.500 um. Sizes 3 and 4 give the diagonal 5 and the area 12. The ID is 4 because the file
    // ends at 3.
    ASSERT_TRUE(app().AppendReviewPoint(10.0125, 0.5, 0.0, 3.0, 4.0, 21));
    testenv::dialogs().clear();
    ASSERT_TRUE(editor->ExportKrfFile(QStringLiteral("1"), QStringLiteral("M2"), out, QStringLiteral("r1")));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_EQ(editor->WrittenFiles,
        QStringList({ QStringLiteral("KrfDefect.dat"), QStringLiteral("AddFieldKrf.dat"), QStringLiteral("KrfClass.dat"),
            QStringLiteral("KrfHeader.dat"), QStringLiteral("ExportImages.tif"), QStringLiteral("ExportKrf.dat") }));

    // The added defects stand at the end of the first wafer, byte for byte.
    const QByteArray section = "DefectRecordSpec 13 DEFECTID XREL YREL XINDEX YINDEX X Y XSIZE YSIZE DSIZE DEFECTAREA "
                               "CLASSNUMBER TEST ;\n"
                               "DefectList\n"
                               "  4     12.500    500.000 1 0  10012.500    500.000      3.000      4.000      5.000 "
                               "    12.000  21 10 ;\n"
                               "SummarySpec 1 NDEFECT ;\n"
                               "SummaryList\n"
                               "  1 ;\n";
    const QByteArray withSection = testenv::readFile(editor->WorkFile(QStringLiteral("KrfDefect.dat")));
    // The section must stand after the last record of the first wafer and before the header of the
    // second, otherwise the new defect would belong to the wrong wafer.
    EXPECT_TRUE(withSection.contains(" 1 3 0.1 3 3;\n" + section + "WaferID \"W02\";\n"));

    const QByteArray result = testenv::readFile(QDir(out).filePath(QStringLiteral("r1.dat")));
    EXPECT_TRUE(result.contains("\nResultTimestamp 12-14-26 09:05:07;\n"));
    // The step line ends with ';' as every record of the inspection tool's format does:
    // the tool's reader takes a record up to its ';'.
    EXPECT_TRUE(result.contains("\nStepID \"M2\";\n"));
    EXPECT_TRUE(result.contains("\nTiffFileName r1.tif;\n"));
    // The delivered file is the same as the last work file, byte for byte.
    EXPECT_EQ(result, testenv::readFile(editor->WorkFile(QStringLiteral("ExportKrf.dat"))));
    // One page for each attached image: two for defect 2 and one for defect 3.
    EXPECT_EQ(tiffbmp::TiffPageCount(QDir(out).filePath(QStringLiteral("r1.tif"))), 3);

    // Our own reader takes the result back.
    defectconvert::DefectConvertLib lib;
    ASSERT_EQ(lib.PreConvert(QDir(out).filePath(QStringLiteral("r1.dat"))), 1) << lib.LastError().toStdString();
    ASSERT_EQ(lib.Convert(0), 1);
    ASSERT_EQ(lib.GetDefectCnt(), 4);
    // Positions in the list count from 0, so index 1 is defect 2, whose class went from 9 to 11.
    EXPECT_EQ(lib.GetDefectClass(1), "11") << "the later edit";
    EXPECT_EQ(lib.GetDefectID(3), 4);
    EXPECT_EQ(lib.GetDefectClass(3), "21");
    double x = 0;
    double y = 0;
    lib.GetDefectPosi(3, &x, &y);
    EXPECT_NEAR(x, 10.0125, 1e-9);
    EXPECT_NEAR(y, 0.5, 1e-9);
    // The reference is to the wafer converted last, so its counts are checked before the second
    // wafer is converted below.
    const std::vector<defectconvert::Defect>& read = lib.Current().defects;
    EXPECT_EQ(read[0].imageCount, 0);
    EXPECT_EQ(read[1].imageCount, 2);
    EXPECT_EQ(read[2].imageCount, 1);
    EXPECT_EQ(read[3].imageCount, 0);
    ASSERT_EQ(lib.Convert(1), 1);
    EXPECT_EQ(lib.GetDefectCnt(), 2) << "the second wafer keeps its defects";
}

TEST_F(LinkageExport, WithoutImagesNoPictureFileIsWritten)
{
    defects().Locate(QStringLiteral("ID"), 1);
    ASSERT_TRUE(app().SetDefectClass(4));
    ASSERT_TRUE(editor->ExportKrfFile(QStringLiteral("1"), QStringLiteral("S"), out, QStringLiteral("plain")));
    // Of the six files written by the full export three remain. KrfClass.dat is not among them
    // although a class was edited.
    EXPECT_EQ(editor->WrittenFiles,
        QStringList({ QStringLiteral("AddFieldKrf.dat"), QStringLiteral("KrfHeader.dat"), QStringLiteral("ExportKrf.dat") }));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({ QStringLiteral("plain.dat") }));
}

TEST_F(LinkageExport, AnExportThatCannotBeDoneSaysSoAndWritesNothing)
{
    // Each case carries a step to run before its export. Removing Krf.dat stands last because the
    // cases after it would fail for that reason alone.
    const struct {
        const char* name;
        QString slot;
        QString step;
        std::function<void()> before;
    } cases[] = {
        { "a quote in the step", QStringLiteral("1"), QStringLiteral("A\"B"), [] {} },
        { "a control character in the step", QStringLiteral("1"), QStringLiteral("A\nB"), [] {} },
        { "no wafer of the slot", QStringLiteral("7"), QStringLiteral("S"), [] {} },
        { "no result file read", QStringLiteral("1"), QStringLiteral("S"),
            [this] { QFile::remove(editor->WorkFile(QStringLiteral("Krf.dat"))); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        testenv::dialogs().clear();
        EXPECT_FALSE(editor->ExportKrfFile(c.slot, c.step, out, QStringLiteral("x")));
        // Exactly one message for each failure: the operator is told, but not twice.
        EXPECT_EQ(testenv::dialogs().requests.size(), 1u);
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(LinkageExport, FullListsWarnAndAnEighthImageIsRefused)
{
    // The same picture serves for each call, since the limit counts images and not different
    // files.
    const QString a = picture(QStringLiteral("a.bmp"), qRgb(9, 9, 9));
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(editor->AddImage(5, a), k);
    testenv::dialogs().clear();
    // The eighth call returns 7, the unchanged count, together with a warning. No eighth image
    // file may appear in the work folder.
    EXPECT_EQ(editor->AddImage(5, a), 7);
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("Too many Image data, please export KRF data to Server"));
    EXPECT_EQ(testenv::dialogs().requests[0].caption, QStringLiteral("Warning"));
    EXPECT_FALSE(QFile::exists(editor->WorkFile(QStringLiteral("KrfImage8.tif"))));

    testenv::dialogs().clear();
    // Fills all places but one, 511 of 512, and up to there no warning may come.
    for (int i = 1; i < TFormKrfEditor::kCapacity; ++i)
        editor->AddClassEdit(i, 1);
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    // The 512th edit is still stored but already warns, so the operator can export before anything
    // is lost. The next one is turned away with a second warning.
    EXPECT_EQ(editor->AddClassEdit(600, 2), 512);
    EXPECT_EQ(editor->AddClassEdit(601, 2), 512) << "a full list stores no more";
    ASSERT_EQ(testenv::dialogs().requests.size(), 2u);
    EXPECT_EQ(testenv::dialogs().requests[0].text,
        QStringLiteral("Too many edited Class Code, please export KRF data to Server"));
    testenv::dialogs().clear();
    // Fills the list exactly to its capacity, so the single warning comes from the last defect
    // added.
    for (int i = 1; i <= TFormKrfEditor::kCapacity; ++i)
        editor->AddDefect(i, 0, 0, 0, 0, 0, 0, 1, 1, 1);
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text,
        QStringLiteral("Too many added Defect data, please export KRF data to Server"));
}
