/*
 * Drives the linkage window through its commands, menus and file reading on a simulated link, and
 * checks what the operator sees and what the database tables keep. The fixture builds a new world
 * for each test; a test may then prepare tables or settings before create() constructs the window
 * and runs FormCreate on them. Defect files written by a test go in through ReadDefectFile and are
 * followed into the tables, captions, maps and grids. Message boxes and modal windows are caught
 * by the shared testenv dialogs, whose texts pile up until cleared. Other windows live in global
 * pointers, and the test that uses one deletes it and sets the pointer back to null.
 */
#include <tuple>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "linkage/FormEditAlignPoints.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/om/tests/OmFileFixture.h"
#include "linkage/om/tests/OmRows.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormLoadWaferInfoDlg.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/DBImage.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/service/tests/WindowLockCheck.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/defectconvert/DefectConvert.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "stage/StageZMapDlg.h"
#include "tools/peers/om_sim/OmSimPeer.h"
#include "transfer/robot/CassetteMainte.h"

namespace linkagewindow_test
{
// An inspection tool's file as a test gives it: "*.tcv" files only, one wafer
// whose values test the window's roundings and the die map.
class TestToolReader : public defectconvert::Reader
{
public:
    // The reader stays registered for the tests that follow, so it must decline other names; the
    // bytes are ignored and the name's ending alone decides.
    defectconvert::ReadResult Read(
        const QString& fileName, const QByteArray&, std::vector<defectconvert::Wafer>& wafers, QString&) override
    {
        if (!fileName.endsWith(QLatin1String(".tcv")))
            return defectconvert::ReadResult::NotMine;
        defectconvert::Wafer w;
        w.equipId = 5;
        w.lotId = "L1";
        w.waferId = "W2";
        w.slotId = 7;
        w.orientType = 1;
        w.waferSize = 200.0;
        // The pitch is negative on purpose: the wafer table is expected to hold 10.0, without the
        // sign.
        w.diePitchX = -10.0;
        w.diePitchY = 20.0;
        w.orgOffsetX = -95.0;
        w.orgOffsetY = -90.0;
        // Sizes in millimetres: the window keeps micrometres.
        w.defects.push_back({ 3, 1.23456, -0.00004, 0.0000004e-3, 1.23456e-3, 9.0, 7, 0 });
        // The first size is 0.002 micrometres, just large enough to survive the rounding to
        // thousandths that turns the first defect's SizeX into zero.
        w.defects.push_back({ 9, 2.5, 3.5, 0.002e-3, 0.0, 0.0, 12, 0 });
        w.dieEnable = true;
        // The key takes the column first and then the row, so these two flags are neighbours in
        // die row 0.
        w.enabledDies.insert(defectconvert::Wafer::DieKey(0, 0));
        w.enabledDies.insert(defectconvert::Wafer::DieKey(1, 0));
        wafers.push_back(w);
        return defectconvert::ReadResult::Done;
    }
};

// Once per test program: the library keeps its readers.
void addTestToolReader()
{
    // The initialiser of a local static runs on the first call only, so any number of tests can
    // ask for the reader and one is added.
    static const bool added = [] {
        defectconvert::DefectConvertLib::Instance().AddReader(std::make_unique<TestToolReader>());
        return true;
    }();
    (void)added;
}

QString dbFile(const QString& name)
{
    return QDir(KyrDataBaseFolder()).filePath(name);
}

// The window as the main block makes it: constructed, then FormCreate, on
// whatever tables the test left in the database folder.
class LinkageWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The world comes first because the window is built on it; then the dialog texts are
        // emptied so that a test expecting none, or exactly one, counts from zero.
        world.emplace();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The window goes before the world it works on, and FormDestroy runs before the
        // destructor. A test that has already deleted the window leaves the pointer null, and this
        // block is skipped.
        if (FormLinkageApp) {
            FormLinkageApp->FormDestroy(nullptr);
            delete FormLinkageApp;
            FormLinkageApp = nullptr;
        }
        world.reset();
    }
    TFormLinkageApp& create()
    {
        // The global is set before FormCreate runs, so code reached from there can already find
        // the window through it. Whatever FormCreate is to read, such as old tables, must be in
        // place before this call.
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->FormCreate(nullptr);
        return *FormLinkageApp;
    }
    // A table of the database folder made with the fields given and one row.
    static void makeTable(const QString& name, const QList<TFieldDef>& fields, const QVariantList& row)
    {
        // The fields must be defined before CreateTable and the table opened before a row goes in.
        // The row's values follow the order of the fields, and an empty row leaves the table
        // empty. Closing it at the end leaves the file for the window to open.
        Table t(dbFile(name));
        for (const TFieldDef& f : fields)
            t.FieldDefs().Add(f.Name, f.DataType, f.Size);
        t.CreateTable();
        t.Open();
        if (!row.isEmpty())
            t.AppendRecord(row);
        t.Close();
    }
    // Built in SetUp and emptied in TearDown rather than with the fixture object, which lets
    // TearDown put the window's end before the world's.
    std::optional<linkagestagefixture::SimLinkWorld> world;
};
} // namespace linkagewindow_test

using linkagewindow_test::dbFile;
using linkagewindow_test::LinkageWindow;

TEST_F(LinkageWindow, AToolsFileIsRoundedAsStoredAndItsDieFlagsBecomeTheDieMap)
{
    linkagewindow_test::addTestToolReader();
    TFormLinkageApp& app = create();
    // Positions are kept to four decimals and sizes, turned into micrometres, to three: 1.23456
    // becomes 1.2346 and -0.00004 becomes 0, while a size of 1.23456e-3 mm is 1.23456 micrometres
    // and is stored as 1.235.
    ASSERT_TRUE(app.ReadDefectFile(testenv::writeFile(QStringLiteral("in/wafer.tcv"), "x")));
    const auto rows = app.TableDefectData->ReadRecords({ QStringLiteral("ID"), QStringLiteral("PosiX"),
        QStringLiteral("PosiY"), QStringLiteral("SizeX"), QStringLiteral("SizeY"), QStringLiteral("Class") });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 1.2346);
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 0.0); // below a thousandth of a micrometre
    EXPECT_DOUBLE_EQ(rows[0][4].toDouble(), 1.235);
    // The class is stored as text, right-aligned in five characters: four blanks before 7, three
    // before 12.
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("    7"));
    EXPECT_DOUBLE_EQ(rows[1][3].toDouble(), 0.002);
    EXPECT_EQ(rows[1][5].toString(), QStringLiteral("   12"));
    Table& w = *app.TableWaferData;
    // Field values are read from the current record, so the cursor is put on the wafer's record
    // first.
    w.First();
    EXPECT_DOUBLE_EQ(w.FieldByName(QStringLiteral("DiePitchX")).AsFloat(), 10.0);
    EXPECT_EQ(w.FieldByName(QStringLiteral("EquipID")).AsInteger(), 5);
    EXPECT_EQ(app.LabelEquip->Caption(), QStringLiteral("SFS5500"));
    EXPECT_EQ(app.TextSlotID->Caption(), QStringLiteral("7"));
    // The edit shows the pitch with five decimals, padded on the left to ten characters.
    EXPECT_EQ(app.EditDiePitchX->Text(), QStringLiteral("  10.00000"));
    // One die-map row per die row; the flagged dies of the first row are "1".
    const auto dies = app.TableDieMap->ReadRecords(
        { QStringLiteral("StartX"), QStringLiteral("StartY"), QStringLiteral("LineMap") });
    ASSERT_FALSE(dies.empty());
    // Character c of row r stands for die (startX + c, startY + r). If StartX were -9, the
    // characters at 9 and 10 would be dies 0 and 1. StartY is taken from the first row alone, so
    // the rows must come in rising order without gaps.
    const int startX = dies[0][0].toInt();
    const int startY = dies[0][1].toInt();
    for (int r = 0; r < static_cast<int>(dies.size()); ++r) {
        const QString line = dies[r][2].toString();
        for (int c = 0; c < line.size(); ++c) {
            const bool flagged = startY + r == 0 && (startX + c == 0 || startX + c == 1);
            if (flagged)
                EXPECT_EQ(line[c], QLatin1Char('1')) << r << "," << c;
            else
                EXPECT_EQ(line[c], QLatin1Char('0')) << r << "," << c;
        }
    }
}

// Reading shows the wait window with its gauge, and no map shows the wafer
// while it is half read: each is hidden until the read is over.
TEST_F(LinkageWindow, AReadShowsTheWaitWindowAndHidesTheMapsUntilTheWaferIsIn)
{
    linkagewindow_test::addTestToolReader();
    TFormLinkageApp& app = create();
    // The read finds both windows through their globals, so they must exist before ReadDefectFile
    // is called.
    FormMessage = new TFormMessage();
    FormActiveDieMap = new TFormActiveDieMap();
    FormActiveDieMap->show();
    // A widget that is not visible sends no hide event, so without this the watch below could not
    // tell a hidden map from an untouched one.
    ASSERT_TRUE(FormActiveDieMap->DefectMap->isVisible());
    // Once the read is over both windows are back in their resting state, so the checks have to be
    // made at the moment of hiding. The filter notes the first hiding of the map and whether the
    // wait window was up by then, and returns false so that the events go on to their widgets.
    struct Watch : QObject {
        bool mapHidden = false;
        bool waitShownThen = false;
        int gaugeAtEnd = -1;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Hide && o == FormActiveDieMap->DefectMap && !mapHidden) {
                mapHidden = true;
                waitShownThen = FormMessage->isVisible();
            }
            // The gauge is sampled as the wait window closes, because its progress is back at 0 by
            // the time the read returns.
            if (e->type() == QEvent::Hide && o == FormMessage)
                gaugeAtEnd = FormMessage->GaugeMessage->Progress();
            return false;
        }
    } watch;
    FormActiveDieMap->DefectMap->installEventFilter(&watch);
    FormMessage->installEventFilter(&watch);
    ASSERT_TRUE(app.ReadDefectFile(testenv::writeFile(QStringLiteral("in/wafer.tcv"), "x")));
    EXPECT_TRUE(watch.mapHidden);
    EXPECT_TRUE(watch.waitShownThen);
    EXPECT_EQ(watch.gaugeAtEnd, FormMessage->GaugeMessage->MaxValue());
    EXPECT_FALSE(FormMessage->isVisible());
    EXPECT_EQ(FormMessage->GaugeMessage->Progress(), 0);
    EXPECT_TRUE(FormActiveDieMap->DefectMap->isVisible());
    // isVisibleTo asks whether the map would show if the window did, so the window itself need not
    // be on the screen.
    EXPECT_TRUE(app.DefectMap->isVisibleTo(&app));
    // The filters come off before the windows are deleted: a hide event during the deletion would
    // run eventFilter, which reaches through the global pointers to windows being taken apart.
    FormActiveDieMap->DefectMap->removeEventFilter(&watch);
    FormMessage->removeEventFilter(&watch);
    delete FormActiveDieMap;
    FormActiveDieMap = nullptr;
    delete FormMessage;
    FormMessage = nullptr;
}

TEST_F(LinkageWindow, AFirstStartMakesTheThreeTablesAndShowsTheDataPage)
{
    TFormLinkageApp& app = create();
    // Nothing was put in the database folder, so these files can only come from FormCreate.
    for (const char* name : { "WaferData.db", "DieMap.db", "DefectData.db" })
        EXPECT_TRUE(QFile::exists(dbFile(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(app.TableWaferData->Active());
    EXPECT_TRUE(app.TableDefectData->Active());
    EXPECT_EQ(app.TableDefectData->IndexName(), QStringLiteral("ID"));
    EXPECT_EQ(app.PageCtrlLinkageApp->ActivePage(), app.SheetDataProc);
    // The coarse status already has its text although it belongs to another page and is hidden
    // while the data page is shown.
    EXPECT_FALSE(app.StatusCoarseLinkage->isVisibleTo(&app));
    EXPECT_EQ(app.StatusCoarseLinkage->SimpleText(), QStringLiteral("Coarse Linkage Status:    Non Alignment Data"));
    EXPECT_EQ(app.LabelEquip->Caption(), QStringLiteral("None Information"));
    windowlockcheck::ExpectLockedAtTopLeft(app);
    ASSERT_NE(app.AlignZmap, nullptr);
    EXPECT_TRUE(app.AlignZmap->GetCorrectWhenMove());
    EXPECT_EQ(app.AlignZmap->GetSurfaceType(), 1);
    // Missing tables are made without a word; the message is kept for a damaged one, as the next
    // test shows.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(LinkageWindow, ADamagedTableIsMovedAsideAndAFreshOneMade)
{
    // The damaged file must be there before create(), because FormCreate is what opens the tables.
    QFile f(dbFile(QStringLiteral("DefectData.db")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a table at all");
    f.close();
    TFormLinkageApp& app = create();
    // The old bytes are kept unchanged under the added ending, so a damaged table can still be
    // looked into later.
    QFile bad(dbFile(QStringLiteral("DefectData.db.bad")));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray("not a table at all"));
    EXPECT_TRUE(app.TableDefectData->Active());
    EXPECT_TRUE(app.TableDefectData->IsEmpty());
    // One damaged table gives one message, and the operator learns from it the ending under which
    // the old file was put aside.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().front().contains(QStringLiteral(".bad")));
}

TEST_F(LinkageWindow, AnOlderWaferTableGainsItsFieldsAndKeepsItsWafer)
{
    // The layout before sub-die pitches and the wafer type.
    QList<TFieldDef> old;
    for (const char* n : { "OrientType", "OrientDirec" })
        old << TFieldDef { QString::fromLatin1(n), TFieldType::ftInteger };
    for (const char* n : { "WaferSize", "DiePitchX", "DiePitchY", "OrgOffsetX", "OrgOffsetY" })
        old << TFieldDef { QString::fromLatin1(n), TFieldType::ftFloat };
    for (const char* n : { "DateTime", "LotID", "WaferID" })
        old << TFieldDef { QString::fromLatin1(n), TFieldType::ftString, 32 };
    old << TFieldDef { QStringLiteral("SlotID"), TFieldType::ftInteger }
        << TFieldDef { QStringLiteral("EquipID"), TFieldType::ftInteger }
        << TFieldDef { QStringLiteral("FileName"), TFieldType::ftString, 255 };
    // The values follow the order of the fields above: orientation type 1 and direction 2, the
    // wafer size, pitches and origin, an empty date, lot and wafer names, slot 4, equipment 98 and
    // the file name. The checks below look for these numbers in the window.
    makeTable(QStringLiteral("WaferData.db"), old,
        { 1, 2, 150.0, 5.0, 6.0, -1.0, 2.0, QString(), QStringLiteral("LOT"), QStringLiteral("W7"), 4, 98,
            QStringLiteral("x.omf") });
    TFormLinkageApp& app = create();
    Table& w = *app.TableWaferData;
    ASSERT_TRUE(w.Active());
    ASSERT_EQ(w.RecordCount(), 1);
    // The missing fields are added to the existing table instead of a new table being made, so the
    // single record is still there.
    for (const char* n : { "SubDiePitchX", "SubDiePitchY", "WaferType" })
        EXPECT_NE(w.FindField(QString::fromLatin1(n)), nullptr) << n;
    w.First();
    EXPECT_EQ(w.FieldByName(QStringLiteral("WaferID")).AsString(), QStringLiteral("W7"));
    // The window shows the kept wafer.
    EXPECT_EQ(app.LabelEquip->Caption(), QStringLiteral("VRT Series"));
    EXPECT_EQ(app.TextSlotID->Caption(), QStringLiteral("4"));
    EXPECT_EQ(app.DefectMap->WaferID, QStringLiteral("W7"));
    // A size taken from the table is written with three decimals in eight characters, and the
    // pitch with five decimals in ten.
    EXPECT_EQ(app.ComboWaferSize->Text(), QStringLiteral(" 150.000"));
    EXPECT_EQ(app.EditDiePitchX->Text(), QStringLiteral("   5.00000"));
    // The stored direction is used directly as the index in the list, and OrientDirecIndex must
    // agree with it.
    EXPECT_EQ(app.ComboOrientDirec->ItemIndex(), 2);
    EXPECT_EQ(app.OrientDirecIndex, 2);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}

TEST_F(LinkageWindow, TheEquipmentCodeNamesItsSourceAndTitlesTheGrid)
{
    TFormLinkageApp& app = create();
    // The codes 11, 100 and -1 have no name and fall back to the text for no information. Code 97
    // follows 96 so that the SizeX heading must also change back from ChNo.
    const struct {
        int code;
        const char* text;
        const char* sizeX;
    } cases[] = { { 0, "KLA Result", "SizeX" }, { 13, "TCP8500", "SizeX" }, { 11, "None Information", "SizeX" },
        { 96, "LDF", "ChNo" }, { 97, "CAD Navigation", "SizeX" }, { 98, "VRT Series", "SizeX" },
        { 99, "Optical Microscope", "SizeX" }, { 100, "None Information", "SizeX" },
        { -1, "None Information", "SizeX" } };
    // The position in the field list serves as the grid column, which holds as long as the grid
    // shows the table's fields in their order.
    const int sizeX = app.TableDefectData->FieldNames().indexOf(QStringLiteral("SizeX"));
    for (const auto& c : cases) {
        app.SetEquipment(c.code);
        // The code is kept as given even when it has no name; only the caption falls back.
        EXPECT_EQ(app.InspectionKind, c.code);
        EXPECT_EQ(app.LabelEquip->Caption(), QString::fromLatin1(c.text)) << c.code;
        EXPECT_EQ(app.DataSourceDefectData->headerData(sizeX, Qt::Horizontal).toString(), QString::fromLatin1(c.sizeX))
            << c.code;
    }
}

TEST_F(LinkageWindow, TheGridsShowEachFieldInItsPictureAndSizesAsWholeNumbersForInspectionLists)
{
    TFormLinkageApp& app = create();
    Table& d = *app.TableDefectData;
    // The grid cells are read from row 0 below, so the appended record must be the only one.
    d.EmptyTable();
    d.Append();
    d.FieldByName(QStringLiteral("ID")).SetAsInteger(7);
    d.FieldByName(QStringLiteral("PosiX")).SetAsFloat(12.5);
    d.FieldByName(QStringLiteral("PosiY")).SetAsFloat(-3.25);
    d.FieldByName(QStringLiteral("PosiZ")).SetAsFloat(0.0);
    d.FieldByName(QStringLiteral("SizeX")).SetAsFloat(3.0);
    d.FieldByName(QStringLiteral("SizeY")).SetAsFloat(0.5);
    d.FieldByName(QStringLiteral("Class")).SetAsString(QStringLiteral("   12"));
    d.Post();
    Table& w = *app.TableWaferData;
    // The wafer table may or may not hold a record at this point; either way the values must end
    // up in the record shown in row 0.
    if (w.IsEmpty())
        w.Append();
    else
        w.Edit();
    w.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(200.0);
    w.FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(12.5);
    w.Post();
    // A second grid on the defect table, as the main window's list is, shows the same.
    TableModel mainList(&d);
    // Each case sets its equipment code first, because the picture depends on it: a SizeX of 3.0
    // reads "3.000" under code 0 and "3" under 96. The second grid must follow although the window
    // was not told of it. The wafer size is shown as a whole number, unlike the pitch.
    const struct {
        int code;
        TableModel* model;
        const char* field;
        const char* shown;
    } cases[] = { { 0, app.DataSourceDefectData, "ID", "7" }, { 0, app.DataSourceDefectData, "PosiX", "12.500" },
        { 0, app.DataSourceDefectData, "PosiY", "-3.250" }, { 0, app.DataSourceDefectData, "SizeX", "3.000" },
        { 0, app.DataSourceDefectData, "SizeY", "0.500" }, { 0, &mainList, "PosiX", "12.500" },
        { 0, &mainList, "SizeY", "0.500" }, { 96, app.DataSourceDefectData, "SizeX", "3" },
        { 96, app.DataSourceDefectData, "PosiX", "12.500" }, { 96, &mainList, "SizeX", "3" },
        { 98, app.DataSourceDefectData, "SizeY", "0.500" }, { 0, app.DataSourceWaferData, "WaferSize", "200" },
        { 0, app.DataSourceWaferData, "DiePitchX", "12.500" } };
    for (const auto& c : cases) {
        app.SetEquipment(c.code);
        // The column is searched by its field name, not by its heading, since under code 96 the
        // SizeX column is titled ChNo. A column left at -1 means the field is not in the grid.
        int column = -1;
        for (int i = 0; i < c.model->columnCount(); ++i)
            if (c.model->headerData(i, Qt::Horizontal, TableModel::kFieldNameRole).toString() == QLatin1String(c.field))
                column = i;
        ASSERT_GE(column, 0) << c.field;
        const QModelIndex at = c.model->index(0, column);
        EXPECT_EQ(c.model->data(at).toString(), QString::fromLatin1(c.shown)) << c.code << " " << c.field;
    }
    // An edit starts from the value as stored.
    const QModelIndex posiX = app.DataSourceDefectData->index(0, 1);
    // Guards the fixed column number 1 used for the index above.
    ASSERT_EQ(app.DataSourceDefectData->headerData(1, Qt::Horizontal, TableModel::kFieldNameRole).toString(),
        QStringLiteral("PosiX"));
    // The edit role gives the number 12.5, not the text "12.500", so rounding for display does not
    // find its way into the stored value through an edit.
    EXPECT_DOUBLE_EQ(app.DataSourceDefectData->data(posiX, Qt::EditRole).toDouble(), 12.5);
}

TEST_F(LinkageWindow, ARefusedOmfKeepsThePreviousWafer)
{
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    // The centre is set before the file is read, because the read takes the wafer's origin from
    // it: 102.5 and 98.0 must come back as -102.5 and -98.0.
    KyrCom->SetRotCenterX(102.5);
    KyrCom->SetRotCenterY(98.0);
    TFormLinkageApp& app = create();
    // Three points and size code 3: the references of block 3 come first, the
    // wafer is 200 mm and its origin lies at minus the rotation centre.
    const QString good = testenv::writeFile(QStringLiteral("in/Good.omf"),
        omfixture::file({ { 1.0, 2.0, 3.0 }, { 4.0, 5.0, 6.0 }, { 7.0, 8.0, 9.0 } }, 3, 5));
    ASSERT_TRUE(app.ReadDefectFile(good));
    const int rows = app.TableDefectData->RecordCount();
    // The two references add to the three points. They take the IDs -2 and -1, which leaves 0 to 2
    // for the points themselves.
    ASSERT_EQ(rows, 5);
    QList<int> ids;
    for (const QVariantList& r : app.TableDefectData->ReadRecords({ QStringLiteral("ID") }))
        ids << r[0].toInt();
    EXPECT_EQ(ids, QList<int>({ -2, -1, 0, 1, 2 }));
    EXPECT_EQ(app.ComboWaferSize->Text(), QStringLiteral("200"));
    app.TableWaferData->First();
    EXPECT_DOUBLE_EQ(app.TableWaferData->FieldByName(QStringLiteral("WaferSize")).AsFloat(), 200.0);
    EXPECT_NEAR(app.TableWaferData->FieldByName(QStringLiteral("OrgOffsetX")).AsFloat(), -102.5, 1e-5);
    EXPECT_NEAR(app.TableWaferData->FieldByName(QStringLiteral("OrgOffsetY")).AsFloat(), -98.0, 1e-5);
    // The magic takes up the first four bytes, so changing the byte at index 3 spoils it while the
    // rest of the file stays as it was.
    QByteArray wrong = omfixture::file({ { 9.0, 9.0, 9.0 } });
    wrong[3] = 0;
    const QByteArray whole = omfixture::file({ { 9.0, 9.0, 9.0 }, { 8.0, 8.0, 8.0 } });
    QByteArray countTooBig = whole;
    countTooBig[4] = 50; // fifty points announced, two there
    QByteArray notBitmap = whole;
    // Seven is the length of the class name, and four more bytes stand between it and the start of
    // the picture.
    const qsizetype bmp = notBitmap.indexOf("TBitmap") + 7 + 4;
    notBitmap[bmp] = 'X'; // the picture's "BM" signature
    notBitmap[bmp + 1] = 'X';
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = { { "wrong magic", wrong }, { "cut record", whole.left(whole.size() - 20) },
        { "count beyond the bytes", countTooBig }, { "only the magic", whole.left(4) },
        { "a picture that is no bitmap", notBitmap } };
    // The good wafer read above stays loaded through all the cases, so each refused file is
    // checked against the same state: row count, wafer record, caption and map. The texts are
    // cleared each time so that exactly one message per file can be required.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::dialogs().clear();
        EXPECT_FALSE(app.ReadDefectFile(testenv::writeFile(QStringLiteral("in/Bad.omf"), c.bytes)));
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Invalid File !") });
        EXPECT_EQ(app.TableDefectData->RecordCount(), rows);
        ASSERT_EQ(app.TableWaferData->RecordCount(), 1);
        app.TableWaferData->First();
        EXPECT_EQ(app.TableWaferData->FieldByName(QStringLiteral("EquipID")).AsInteger(), 98);
        EXPECT_EQ(app.LabelEquip->Caption(), QStringLiteral("VRT Series"));
        EXPECT_EQ(app.DefectMap->DefectData().Count(), rows);
        // A refused read must not leave its transaction open, or later changes to the table would
        // become part of it.
        EXPECT_FALSE(app.TableDefectData->InTransaction());
    }
}

TEST_F(LinkageWindow, ATurnAboutTheRotationCentreNeedsAWholeDegree)
{
    TFormLinkageApp& app = create();
    const double cx = KyrCom->GetRotCenterX();
    const double cy = KyrCom->GetRotCenterY();
    double x = cx + 10.0;
    double y = cy;
    // Half a degree is accepted but not carried out: the call returns true and the point is
    // exactly where it was. It is therefore still the starting point for the turn by 90 degrees.
    EXPECT_TRUE(app.RotateAboutStageCentre(x, y, 0.5));
    EXPECT_EQ(x, cx + 10.0);
    EXPECT_EQ(y, cy);
    // The point is changed in place. An offset of (10, 0) from the centre becomes (0, 10), so a
    // positive angle turns from the X axis towards the Y axis.
    EXPECT_TRUE(app.RotateAboutStageCentre(x, y, 90.0));
    EXPECT_NEAR(x, cx, 1e-9);
    EXPECT_NEAR(y, cy + 10.0, 1e-9);
}

TEST_F(LinkageWindow, AZMapMoveGoesAsAMapMoveOfKindFourAndEndsWithTheStageThere)
{
    TFormLinkageApp& app = create();
    // Calls made while the window was being created are dropped, so that the list below holds this
    // move alone.
    SimInstrument::instance().clearCalls();
    // Both height values are set to something other than zero so that they would show in the
    // coordinates if this move applied them; the move is expected to go out exactly as asked.
    app.AlignSeq->HeightMatchX1 = 4.0;
    app.AlignSeq->AdjustHeight = -2.0;
    app.ZmapMoveStage(20000, 30000, 1000, 0, 0);
    QStringList moves;
    for (const SimCall& c : SimInstrument::instance().calls())
        if (c.method == QLatin1String("MoveAll")) {
            QStringList args;
            for (const QVariant& a : c.args)
                args << a.toString();
            moves << args.join(',');
        }
    // Comparing the whole list also rules out a second move. The first five values are the
    // coordinates given, and the last is the kind of move.
    EXPECT_EQ(moves, QStringList { QStringLiteral("20000,30000,1000,0,0,4") });
    // Kind 4 answers once the stage has arrived; the window's follow-up ends at its next look.
    EXPECT_FALSE(app.IsStageMoving());
    // The follow-up runs on a timer, which needs the message loop to turn. The loop gives up after
    // 60000 ms in steps of 100, so a timer that does not stop fails the check below instead of
    // hanging the test.
    for (int waited = 0; waited < 60000 && app.StageMoveTimer->enabled(); waited += 100)
        WaitWithMessages(100);
    EXPECT_FALSE(app.StageMoveTimer->enabled());
    int32_t x = 0, y = 0, z = 0, t = 0, r = 0;
    app.ZmapGetStagePosition(x, y, z, t, r);
    // Outside the relay block's own registration the map reads where the
    // stage stands, whatever the last block measured.
    EXPECT_EQ(x, 20000);
    EXPECT_EQ(y, 30000);
    EXPECT_EQ(z, 1000);
}

TEST_F(LinkageWindow, AFineStartOnDataWithoutADieGridGoesManualAndEndsWithTheButtonsUp)
{
    TFormLinkageApp& app = create();
    // A die pitch of zero leaves no grid to align on, although the start below is asked for in
    // automatic mode.
    app.DefectMap->SetDiePitchX(0.0);
    // The button is set down before Click because the handler goes by its state: a click with the
    // button down is a start, one with it up is a stop.
    app.BtnFineStartAuto->setDown(true);
    app.BtnFineStartAuto->Click();
    EXPECT_TRUE(app.BtnFineManu->Down());
    EXPECT_FALSE(app.BtnFineAuto->Down());
    EXPECT_FALSE(app.BtnFineStartAuto->Down());
    EXPECT_FALSE(app.BtnFineStartManu->Down());
    EXPECT_FALSE(app.BareFine);
    EXPECT_TRUE(app.StatusFineLinkage->SimplePanel());
    // Releasing a start button stops the alignment.
    app.AlignSeq->Aborted = false;
    // The coarse button was not set down, so this click counts as a release. Aborted was cleared
    // just before, so finding it true shows that the click set it.
    app.BtnCoarseStartManu->Click();
    EXPECT_TRUE(app.AlignSeq->Aborted);
}

// While the cassette transfer runs, or after it ended in error, neither
// alignment starts: its button comes up with the message.
TEST_F(LinkageWindow, AnAlignmentIsRefusedWhileTheCassetteTransferHasNotEndedWell)
{
    TFormLinkageApp& app = create();
    FormCassetteMainte = new TFormCassetteMainte();
    // Both results must be refused alike, for the coarse as well as the fine alignment, so all
    // four pairs are tried.
    for (const uint8_t result : { uint8_t(1), uint8_t(2) }) {
        SCOPED_TRACE(result);
        FormCassetteMainte->FResult = result;
        for (TKyrBtn* b : { app.BtnCoarseStartAuto, app.BtnFineStartAuto }) {
            testenv::dialogs().clear();
            b->setDown(true);
            b->Click();
            // The button was set down by the test, so the handler must have raised it again; left
            // down, it would read as a running alignment.
            EXPECT_FALSE(b->Down());
            // The message is looked for among the texts, so others beside it would not fail the
            // test.
            EXPECT_TRUE(testenv::dialogs().texts().contains(
                QStringLiteral("Loading... sample.\r\n\r\n   Please retry after loading sample.")));
        }
    }
    delete FormCassetteMainte;
    FormCassetteMainte = nullptr;
}

TEST_F(LinkageWindow, AManualFineStartAsksTheAlignmentTypeOnlyOnAUsableDieGrid)
{
    TFormLinkageApp& app = create();
    // The three settings are wrapped in one update so that the map takes them over together and
    // not with a half-set grid.
    app.DefectMap->BeginUpdate();
    app.DefectMap->SetWaferSize(200.0);
    app.DefectMap->SetDiePitchX(10.0);
    app.DefectMap->SetDiePitchY(10.0);
    app.DefectMap->EndUpdate();
    // With an invalid grid the fine start would not ask, and the counts below would fail for the
    // wrong reason.
    ASSERT_FALSE(app.IsDieGridInvalid());
    const struct {
        // The radio buttons are found by object name. The type 0 comes last, when AlignType still
        // holds 2 from the case before, so it has to be written to pass.
        const char* radio;
        int type;
    } cases[] = { { "RadioDefects", 1 }, { "RadioOneDie", 2 }, { "RadioDieReference", 0 } };
    for (const auto& c : cases) {
        int asked = 0;
        // Plays the operator: counts the question, picks the radio button of the case and closes
        // the dialog with OK.
        testenv::dialogs().onModal = [&](QWidget* dlg) {
            ++asked;
            dlg->findChild<TRadioButton*>(QString::fromLatin1(c.radio))->setChecked(true);
            return static_cast<int>(mrOk);
        };
        app.BtnFineManu->setDown(true);
        app.BtnFineStartManu->setDown(true);
        app.BtnFineStartManu->Click();
        // The hook holds references to the loop's variables, so it must be taken out before they
        // go out of scope.
        testenv::dialogs().onModal = nullptr;
        EXPECT_EQ(asked, 1) << c.radio;
        EXPECT_EQ(app.AlignType, c.type) << c.radio;
        EXPECT_FALSE(app.BtnFineStartManu->Down());
    }
    // In automatic mode, or with the microscope's points, nothing is asked.
    int asked = 0;
    // Answers OK like the hook above, so an unexpected question would be counted and not stop the
    // run.
    testenv::dialogs().onModal = [&](QWidget*) { return ++asked, static_cast<int>(mrOk); };
    app.BtnFineAuto->setDown(true);
    app.BtnFineStartAuto->setDown(true);
    app.BtnFineStartAuto->Click();
    // The grid is still usable and the mode is manual again, so equipment code 99 is the only
    // reason left for not asking.
    app.SetEquipment(99);
    app.BtnFineManu->setDown(true);
    app.BtnFineStartManu->setDown(true);
    app.BtnFineStartManu->Click();
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(asked, 0);
}

TEST_F(LinkageWindow, ThePagesFollowOneAnotherAndCarryTheImage)
{
    TFormLinkageApp& app = create();
    // The pages are reached by their Next buttons, data to coarse to fine, and each page brings
    // its own status line in place of the one before.
    app.BtnDataProcNext->Click();
    EXPECT_EQ(app.PageCtrlLinkageApp->ActivePage(), app.SheetCoarseAlign);
    EXPECT_TRUE(app.StatusCoarseLinkage->isVisibleTo(&app));
    EXPECT_FALSE(app.StatusDataProc->isVisibleTo(&app));
    // There is one image panel for both alignment pages. It is given a new parent on each page
    // change, so a page that did not take it over would show an empty holder.
    EXPECT_EQ(app.PanelCoarseDisp->parentWidget(), app.PanelCoarseDispP);
    app.BtnCoaseNext->Click();
    EXPECT_EQ(app.PageCtrlLinkageApp->ActivePage(), app.SheetFineAlign);
    EXPECT_TRUE(app.StatusFineLinkage->isVisibleTo(&app));
    EXPECT_EQ(app.PanelCoarseDisp->parentWidget(), app.PanelFineDispP);
    // The frame round the image is made from the bevels of the panel that holds it, so on the fine
    // page it is the fine holder that changes.
    app.ShowActiveFrame();
    EXPECT_EQ(app.PanelFineDispP->BevelOuter(), TPanelBevel::bvNone);
    app.HideActiveFrame();
    EXPECT_EQ(app.PanelFineDispP->BevelInner(), TPanelBevel::bvLowered);
}

namespace linkagewindow_test
{
// The microscope simulator answers on its terminal whenever the program waits.
class PeerPumpingClock : public SimClock
{
public:
    explicit PeerPumpingClock(OmSimPeer& peer)
        : peer_(peer)
    {
    }
    // The simulator is served before the time moves on, so its answer is on the terminal when the
    // program looks again after its wait. With the time alone moving, a request would run into its
    // timeout unanswered.
    void sleep(int64_t ms) override
    {
        peer_.Pump(2000);
        SimClock::sleep(ms);
    }

private:
    // The clock does not own the simulator, which must therefore live longer than the clock.
    OmSimPeer& peer_;
};
} // namespace linkagewindow_test

TEST_F(LinkageWindow, TheMicroscopesPointsComeOverATerminalAndSilenceKeepsTheWafer)
{
    OmSimPeer peer;
    QString why;
    ASSERT_TRUE(peer.Open(why)) << why.toStdString();
    // COM1 is pointed at the simulator's terminal. This has to be written before the port is
    // opened, and the device path is known only once the peer is open.
    IniFile(TSerialCom::SettingsPath())
        .WriteString(QStringLiteral("SERIAL_PORT"), QStringLiteral("COM1"), peer.DevicePath());
    linkagewindow_test::PeerPumpingClock clock(peer);
    // Installed before the window is made, so that the waits of the window and its serial link go
    // through the pumping clock.
    InstallClock(&clock);
    TFormLinkageApp& app = create();
    // The file is empty: its name alone sends the read to the microscope, and the points come over
    // the terminal.
    const QString entry = testenv::writeFile(QStringLiteral("in/OmLinkage"), {});
    peer.SetPoints(omrows::Points(3));
    // The simulator is told to expect a request before the read starts, since the read does not
    // return until the exchange is over.
    peer.ExpectRequest();
    ASSERT_TRUE(app.ReadDefectFile(entry)) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(peer.Requests(), QStringList { QStringLiteral("AD") });
    EXPECT_EQ(app.TableDefectData->RecordCount(), 3);
    EXPECT_EQ(app.LabelEquip->Caption(), QStringLiteral("Optical Microscope"));
    // The port is closed after a good read, and below after a failed one too, so that the next
    // read can open it again.
    EXPECT_FALSE(app.SerialCom->Opened());
    // The request goes out as before but gets no answer. The wait runs on the simulated clock, and
    // the three points of the first read must still be there afterwards.
    peer.SetFault(OmSimPeer::Fault::Silent);
    peer.ExpectRequest();
    testenv::dialogs().clear();
    EXPECT_FALSE(app.ReadDefectFile(entry));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Could not Recieve Reply.") });
    EXPECT_EQ(app.TableDefectData->RecordCount(), 3);
    EXPECT_EQ(app.TableWaferData->RecordCount(), 1);
    EXPECT_EQ(app.LabelEquip->Caption(), QStringLiteral("Optical Microscope"));
    EXPECT_FALSE(app.SerialCom->Opened());
    // The window is ended here and not in TearDown, because the peer and the clock it uses are
    // local to this test and are gone by then. The null pointer tells TearDown that the work is
    // done.
    app.FormDestroy(nullptr);
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
    // The installed clock is about to go out of scope, so the shared one is put back for whatever
    // runs next.
    InstallClock(&testenv::clock());
}

TEST_F(LinkageWindow, CancellingTheWaferInformationChoiceReturnsToTheRecordThatWasCurrent)
{
    TFormLinkageApp& app = create();
    FormWaferInfo = new TFormWaferInfo();
    ASSERT_TRUE(FormWaferInfo->NewWaferInfo(QStringLiteral("Prod A")));
    ASSERT_TRUE(FormWaferInfo->NewWaferInfo(QStringLiteral("Prod B")));
    Table& t = *FormWaferInfo->TableWaferInfo;
    // Record 1 is the one to come back to; after adding two records the cursor could be elsewhere.
    t.SetRecNo(1);
    int shown = 0;
    testenv::dialogs().onModal = [&](QWidget* dlg) {
        // The test does not make this dialog, only deletes it at the end, so the global is
        // compared when the hook runs and not before.
        if (dlg == FormLoadWaferInfoDlg) {
            ++shown;
            t.SetRecNo(2); // the operator looked at another record
        }
        return static_cast<int>(mrCancel);
    };
    app.BtnLoadWaferInfo->Click();
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(shown, 1);
    // The dialog works on the same table cursor as the rest of the program, so cancelling has to
    // move it back from record 2 to record 1.
    EXPECT_EQ(t.RecNo(), 1);
    // The wafer-information window opens modally.
    int modal = 0;
    testenv::dialogs().onModal = [&](QWidget* w) {
        // Only the wafer-information window is counted, so another modal window could not pass for
        // it.
        modal += w == FormWaferInfo ? 1 : 0;
        return static_cast<int>(mrCancel);
    };
    app.BtnSaveWaferInfo->Click();
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(modal, 1);
    delete FormLoadWaferInfoDlg;
    FormLoadWaferInfoDlg = nullptr;
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
}

TEST_F(LinkageWindow, TheActiveDieMapOpensAfreshInTheModeOfItsCommand)
{
    TFormLinkageApp& app = create();
    FormActiveDieMap = new TFormActiveDieMap();
    app.MenuEditActiveDieMapClick(nullptr);
    EXPECT_TRUE(FormActiveDieMap->isVisible());
    EXPECT_EQ(FormActiveDieMap->GetMode(), TFormActiveDieMap::kEditDies);
    // The window is still open from the first command, so this one has to switch the mode of a
    // window already on the screen.
    app.MenuNavigateSubDieRefClick(nullptr);
    EXPECT_TRUE(FormActiveDieMap->isVisible());
    EXPECT_EQ(FormActiveDieMap->GetMode(), TFormActiveDieMap::kNavigate);
    delete FormActiveDieMap;
    FormActiveDieMap = nullptr;
}

TEST_F(LinkageWindow, TheImageCarriesItsOverlaysAndMenusAndTheMapTheExternalPicture)
{
    TFormLinkageApp& app = create();
    // Both overlays cover the image and share the window's image information.
    ASSERT_NE(app.DispInfo, nullptr);
    ASSERT_NE(app.DragLine, nullptr);
    EXPECT_EQ(app.DispInfo->parentWidget(), app.AxGen_org);
    // The overlay starts at the image's corner and covers 500 by 500 pixels, so its own
    // coordinates are also those of the image.
    EXPECT_EQ(app.DragLine->geometry(), QRect(0, 0, 500, 500));
    // The overlays hold plain pointers to an object the window owns, so they depend on the window
    // for as long as they are used.
    EXPECT_EQ(app.DispInfo->ImageInfo, app.ImageInfo.get());
    EXPECT_EQ(app.DragLine->ImageInfo, app.ImageInfo.get());
    // Separators are written as "-", so that the comparison covers the grouping of the items as
    // well as their texts and order.
    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    EXPECT_EQ(texts(app.PopupMenuDefectList),
        QStringList({ "Edit Class Code", "Add New Review Point", "Export KRF File", "-", "Delete Selected Data",
            "Clear All Data", "-", "Edit Align Points", "Preset Move" }));
    // The first nine items are passed over; the comparison starts at the separator after them.
    EXPECT_EQ(texts(app.PopMenuWafer).mid(9),
        QStringList({ "-", "Clear All Data", "Edit Active Die Map", "Navigate Sub Die Reference", "Show External Image",
            "Send Image to L.View" }));
    EXPECT_TRUE(app.MenuNormalColor->isChecked());
    EXPECT_TRUE(app.MenuPointedPlace->isChecked());
    EXPECT_TRUE(app.MenuStageControl->isChecked());
    // The mouse modes of the map exclude one another: ticking one must take the tick off stage
    // control.
    app.MenuEditDieMap->setChecked(true);
    EXPECT_FALSE(app.MenuStageControl->isChecked());

    // The external picture shows over the map for microscope files only and follows the current defect.
    EXPECT_TRUE(app.DBImageDisp->isHidden());
    using omfixture::PointSpec;
    // The two pictures differ in size, 30 by 20 for ID 0 and 40 by 10 for ID 1, so the size alone
    // tells which defect is shown.
    const QString name = testenv::writeFile(
        QStringLiteral("in/two.omf"), omfixture::file({ { 1.0, 2.0, 3.0, { 30, 20 } }, { 4.0, 5.0, 6.0, { 40, 10 } } }));
    ASSERT_TRUE(app.ReadDefectFile(name));
    EXPECT_FALSE(app.DBImageDisp->isHidden());
    // Moving to ID 1 and then back to ID 0 shows that the picture follows the table's cursor in
    // both directions without a call from the test.
    ASSERT_TRUE(app.TableDefectData->Locate(QStringLiteral("ID"), 1));
    EXPECT_EQ(app.DBImageDisp->Picture().size(), QSize(40, 10));
    ASSERT_TRUE(app.TableDefectData->Locate(QStringLiteral("ID"), 0));
    EXPECT_EQ(app.DBImageDisp->Picture().size(), QSize(30, 20));
    app.SetEquipment(96);
    EXPECT_TRUE(app.DBImageDisp->isHidden());
}

TEST_F(LinkageWindow, TheMapMenuOffersItsPictureItemsByEquipmentAndItsItemsRunTheirCommands)
{
    TFormLinkageApp& app = create();
    // Not a microscope file: no picture items, the picture hidden.
    app.SetEquipment(96);
    // The picture is shown by hand so that the menu's opening has something to hide.
    app.DBImageDisp->show();
    app.PopMenuWaferPopup();
    EXPECT_TRUE(app.DBImageDisp->isHidden());
    EXPECT_FALSE(app.MenuShowExternalImage->isVisible());
    EXPECT_FALSE(app.MenuSendImagetoLView->isVisible());
    // The sub-die navigation only with both sub-die pitches above 0.001.
    for (const auto& [x, y, offered] : { std::tuple { "0.5", "0.5", true }, std::tuple { "0.5", "0.001", false },
             std::tuple { "abc", "0.5", false } }) {
        // Both edits are read each time the menu opens. A pitch of exactly 0.001 is not enough,
        // and text that is no number withdraws the item without a message.
        app.EditSubDiePitchX->setText(QString::fromLatin1(x));
        app.EditSubDiePitchY->setText(QString::fromLatin1(y));
        app.PopMenuWaferPopup();
        EXPECT_EQ(app.MenuNavigateSubDieRef->isVisible(), offered) << x << " " << y;
    }

    // A microscope file: the item names what it will do, sending only while shown.
    const QString name = testenv::writeFile(
        QStringLiteral("in/two.omf"), omfixture::file({ { 1.0, 2.0, 3.0, { 30, 20 } }, { 4.0, 5.0, 6.0, { 40, 10 } } }));
    ASSERT_TRUE(app.ReadDefectFile(name));
    app.PopMenuWaferPopup();
    EXPECT_EQ(app.MenuShowExternalImage->text(), QStringLiteral("Hide External Image"));
    EXPECT_TRUE(app.MenuSendImagetoLView->isVisible());
    app.MenuShowExternalImage->trigger();
    EXPECT_TRUE(app.DBImageDisp->isHidden());
    // The item's text and the send item are brought up to date when the menu opens, so the menu
    // must be opened again after the picture was switched.
    app.PopMenuWaferPopup();
    EXPECT_EQ(app.MenuShowExternalImage->text(), QStringLiteral("Show External Image"));
    EXPECT_FALSE(app.MenuSendImagetoLView->isVisible());
    app.MenuShowExternalImage->trigger();
    EXPECT_FALSE(app.DBImageDisp->isHidden());

    // Choosing a defect on the map shows its own picture.
    app.DefectMap->SetSelectedID(1);
    // Setting the selection in code is followed by the handler that a choice on the map would run.
    // The cursor moves with it, as the picture of ID 1 shows.
    app.DefectMapSelect(app.DefectMap);
    EXPECT_EQ(app.DBImageDisp->Picture().size(), QSize(40, 10));

    // The items reach their commands: colours tick and repaint, clearing asks.
    app.MenuSizeColor->trigger();
    EXPECT_TRUE(app.MenuSizeColor->isChecked());
    EXPECT_EQ(app.DefectMap->PaletteType(), TPaletteType::pltSize);
    // Each question gets its own answer in advance. Both are cancelled, so the two records must
    // survive.
    testenv::dialogs().answer(mrCancel);
    app.MenuListClearAllData->trigger();
    testenv::dialogs().answer(mrCancel);
    app.MenuDeleteSelectedData->trigger();
    // The texts were not cleared in this test, so the exact list also shows that reading the file
    // and using the menus raised no message.
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ QStringLiteral("Clear All Defect Data !"), QStringLiteral("Delete Selected Data !") }));
    EXPECT_EQ(app.TableDefectData->RecordCount(), 2);
}

TEST_F(LinkageWindow, MenuCommandsOfTheWindowRunTheirWindows)
{
    TFormLinkageApp& app = create();
    FormActiveDieMap = new TFormActiveDieMap();
    FormEditAlignPoints = new TFormEditAlignPoints();
    FormWaferInfo = new TFormWaferInfo();
    struct Case {
        QAction* item;
        QWidget* shown;
    };
    const Case cases[] = {
        { app.MenuEditActiveDieMap, FormActiveDieMap },
        { app.MenuEditAlignPoints, FormEditAlignPoints },
    };
    for (const Case& c : cases) {
        // Hidden first, so that being visible afterwards can only come from the menu item.
        c.shown->hide();
        c.item->trigger();
        EXPECT_TRUE(c.shown->isVisible()) << c.item->text().toStdString();
    }
    // The wafer-information window is shown modally.
    QWidget* modal = nullptr;
    // The modal window is noted and cancelled at once; without the hook nothing would tell the
    // test which window was opened.
    testenv::dialogs().onModal = [&modal](QWidget* w) {
        modal = w;
        return static_cast<int>(mrCancel);
    };
    app.MenuFineSaveWaferInfo->trigger();
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(modal, FormWaferInfo);
    delete FormActiveDieMap;
    FormActiveDieMap = nullptr;
    delete FormEditAlignPoints;
    FormEditAlignPoints = nullptr;
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
}

TEST_F(LinkageWindow, TheAlignmentZMapOpensOnADoubleClickFromLevelThree)
{
    TFormLinkageApp& app = create();
    KyrSysInfo = new TKyrSysInfo();
    // The event is sent straight to the group box, so neither the window nor the fine page has to
    // be on the screen.
    const auto doubleClick = [&app] {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(app.GroupFineAlign, &e);
    };
    // Levels 1 and 2 come first, while the map is still closed; once level 3 has opened it, a
    // refusal could no longer be seen.
    for (const uint8_t level : { 1, 2 }) {
        KyrSysInfo->UserLevel = level;
        doubleClick();
        EXPECT_FALSE(app.AlignZmap->isVisible()) << int(level);
    }
    KyrSysInfo->UserLevel = 3;
    doubleClick();
    EXPECT_TRUE(app.AlignZmap->isVisible());
    app.AlignZmap->hide();
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}

TEST_F(LinkageWindow, TheFinePageShowsTheWaferInformationsPicturesAndItsSlantSwitch)
{
    TFormLinkageApp& app = create();
    // Without wafer information the switch cannot be used.
    app.RefreshWaferInfoViews();
    // No wafer-information window exists yet, so there is no record for the switch to write to.
    EXPECT_FALSE(app.DBCheckBoxUseSlantOffset->isEnabled());
    FormWaferInfo = new TFormWaferInfo();
    ASSERT_TRUE(FormWaferInfo->NewWaferInfo(QStringLiteral("Prod A")));
    Table& t = *FormWaferInfo->TableWaferInfo;
    // The picture is encoded as a bitmap in memory because the table field holds the bytes of a
    // picture file. Its size of 12 by 9 identifies it later on.
    QImage picture(12, 9, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    t.Edit();
    t.FieldByName(QStringLiteral("ImgB")).SetAsBytes(bmp);
    t.FieldByName(QStringLiteral("UseSlantOffset")).SetAsBoolean(true);
    t.Post();
    // The test does not refresh the views after the post; turning the pages has to bring the
    // record's picture and switch onto the fine page.
    app.BtnDataProcNext->Click();
    app.BtnCoaseNext->Click();
    // Only the ImgB field was filled, and it belongs to the fine picture, so the coarse one must
    // stay empty.
    EXPECT_TRUE(app.DBImageCoarse->Picture().isNull());
    EXPECT_EQ(app.DBImageFine->Picture().size(), QSize(12, 9));
    EXPECT_TRUE(app.DBCheckBoxUseSlantOffset->isEnabled());
    EXPECT_TRUE(app.DBCheckBoxUseSlantOffset->Checked());
    // Showing the record wrote nothing; the operator's untick goes into it.
    app.DBCheckBoxUseSlantOffset->setChecked(false);
    // The test does not post anything itself, so the value read here was put into the record by
    // the untick.
    EXPECT_FALSE(t.FieldByName(QStringLiteral("UseSlantOffset")).AsBoolean());
    delete FormWaferInfo;
    FormWaferInfo = nullptr;
    // The table went with the window, so the refresh must go by the null global and disable the
    // switch again.
    app.RefreshWaferInfoViews();
    EXPECT_FALSE(app.DBCheckBoxUseSlantOffset->isEnabled());
}
