/*
 * Drives the linkage window's map, grid and menus by calling the form's handlers, or by sending Qt
 * events in the drop and palette tests. The results are read back from the stage moves of the
 * simulated instrument, the recorded dialog texts and the defect and wafer tables. The shared
 * fixture loads three defects and then empties both recordings, so a test can compare a whole list
 * with just what its own steps caused. Positions go in as millimetres on the wafer and come out as
 * micrometres on the stage. A queued dialog answer has to be set before the call that raises the
 * question.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTableView>

#include "autoproc/planning/FormProcPlanning.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/KrfEditor.h"
#include "linkage/map/DefectColorPaletteForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"

namespace linkagemapclick_test
{
// The linkage window over a 200 mm wafer of 10 mm dies with three defects,
// no stage fit, on the simulated instrument.
class LinkageMapClick : public ::testing::Test
{
protected:
    // The world comes first because app() dereferences the global window. The map is loaded after
    // the records are appended, and the recordings are cleared last, so that nothing done here
    // counts in a test.
    void SetUp() override
    {
        world.emplace();
        app().resize(1016, 997);
        app().ApplyWaferInfo();
        Table& d = defects();
        // The IDs, positions and sizes are chosen so that each sort gives another order: by ID 3,
        // 8, 17, by X 3, 17, 8 and by falling size 8, 3, 17. Changing one value can make two sorts
        // look alike.
        d.AppendRecord({ 17, 15.0, 25.0, 0.0, 2.0, 1.0, QStringLiteral("    3") });
        d.AppendRecord({ 3, -5.0, 5.0, 0.0, 4.0, 1.0, QStringLiteral("    1") });
        d.AppendRecord({ 8, 35.0, -15.0, 0.0, 9.0, 1.0, QStringLiteral("    7") });
        d.First();
        app().DefectMap->LoadDefects();
        testenv::dialogs().clear();
        SimInstrument::instance().clearCalls();
    }
    // The extra forms go before the world that holds the window. Deleting a null pointer does
    // nothing, so tests that never made these forms need no check, and setting the globals to null
    // keeps a dangling pointer from the next test.
    void TearDown() override
    {
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormFiltCtrlDlg;
        FormFiltCtrlDlg = nullptr;
        delete FormActiveDieMap;
        FormActiveDieMap = nullptr;
        world.reset();
    }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    static Table& defects() { return *FormLinkageApp->TableDefectData; }
    // The stage moves sent: "x,y,z" in um.
    static QStringList moves() { return linkagestagefixture::StageMoves(); }
    // A left click on the map at a wafer point (mm).
    static void click(double x, double y)
    {
        int px = 0, py = 0;
        // Converts the wafer point to the pixels a mouse handler gets. A failed assertion leaves
        // just this helper, not the calling test, which then goes on without the click.
        ASSERT_TRUE(app().DefectMap->WaferData().WaferToPixel(x, y, px, py));
        app().DefectMapMouseDown(app().DefectMap, TMouseButton::mbLeft, Qt::NoModifier, px, py);
    }
    // Edits the record through the table and leaves the cursor on it, so code that reads the
    // current row afterwards sees this defect.
    static void setHeight(int id, double z)
    {
        ASSERT_TRUE(defects().Locate(QStringLiteral("ID"), id));
        defects().Edit();
        defects().FieldByName(QStringLiteral("PosiZ")).SetAsFloat(z);
        defects().Post();
    }
    // Lists the IDs in the order the table currently gives them, which is how the sort tests see
    // the effect of a title click.
    static QList<int> ids()
    {
        QList<int> out;
        for (const QVariantList& r : defects().ReadRecords({ QStringLiteral("ID") }))
            out << r[0].toInt();
        return out;
    }
    // Held as an optional so that SetUp decides when the world starts and TearDown ends it after
    // the forms are gone.
    std::optional<linkagestagefixture::LinkageStageWorld> world;
};
} // namespace linkagemapclick_test

using linkagemapclick_test::LinkageMapClick;

TEST_F(LinkageMapClick, APointedDefectTakesItsStoredHeightOnlyFromAMicrometre)
{
    // Axis 2 is the height in micrometres, so the stage stands at 7 mm. This is the Z a move is
    // expected to keep when no stored height is used.
    SimInstrument::instance().setAxisPosition(2, 7000.0);
    // posiZ is in millimetres and z in micrometres. The limit is inclusive: 0.001 mm is asked for
    // and sent as 1, while 0.0005 mm asks nothing and keeps 7000. The order matters, because the
    // last case leaves height 0 and equipment 98 for the check after the loop.
    const struct {
        double posiZ;
        int equipment;
        bool asks;
        double z;
    } cases[] = { { 0.0005, 0, false, 7000.0 }, { 0.001, 0, true, 1.0 }, { 0.0, 98, false, 7000.0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posiZ);
        setHeight(17, c.posiZ);
        app().SetEquipment(c.equipment);
        testenv::dialogs().clear();
        // Both recordings are emptied for each case, otherwise the exact list comparisons below
        // would also see the earlier cases.
        SimInstrument::instance().clearCalls();
        app().DefectMap->SetSelectedID(17);
        click(15.0, 25.0);
        EXPECT_EQ(testenv::dialogs().texts(),
            c.asks ? QStringList { QStringLiteral("Target Address of Z Stage =    0.001 (mm). Moving OK ?") }
                   : QStringList {});
        // No fit yet: the wafer point plus the map's origin offsets (the stage centre is 0 here).
        EXPECT_EQ(moves(), QStringList { QStringLiteral("15000,25000,%1").arg(c.z) });
    }
    // The height question of the OM-file source comes even for a defect without height.
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrCancel);
    // Runs on what the last case left behind: equipment 98 and a stored height of 0. The question
    // is cancelled, and the result is the present height, 7000 um given back as 7.0 mm.
    EXPECT_DOUBLE_EQ(app().ConfirmTargetZ(1), 7.0);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Target Address of Z Stage =    0.000 (mm). Moving OK ?") });
}

TEST_F(LinkageMapClick, WithoutAFitTheOriginOffsetsShiftTheTargetAndADieReferenceGoesToTheCornerPlusItsOffset)
{
    app().EditOrgOffsetX->setText(QStringLiteral("5"));
    app().ApplyWaferInfo();
    // X is 1 mm plus the 5 mm offset, sent as 6000 um. Y has no offset, so 2 mm is sent as 2000.
    app().MoveToWaferPoint(1.0, 2.0);
    EXPECT_EQ(moves(), QStringList { QStringLiteral("6000,2000,0") });
    SimInstrument::instance().clearCalls();
    // The offset goes back to zero and is applied again, so that the die corner expected below is
    // not shifted by 5 mm.
    app().EditOrgOffsetX->setText(QStringLiteral("0"));
    app().ApplyWaferInfo();
    app().EditRefOffsetX->setText(QStringLiteral("1.5"));
    app().EditRefOffsetY->setText(QStringLiteral("2.5"));
    app().SubMenuDieRefClick(nullptr);
    // With 10 mm dies the point (13, 27) lies in the die whose corner is (10, 20). Adding the
    // reference offsets gives (11.5, 22.5) mm, so the clicked place inside the die does not
    // matter.
    click(13.0, 27.0);
    EXPECT_EQ(moves(), QStringList { QStringLiteral("11500,22500,0") });
    double mx = 0.0, my = 0.0;
    // The die reference click also leaves a marker on the map, not just a stage move.
    EXPECT_TRUE(app().DefectMap->GetDieMarkerPosition(mx, my));
}

TEST_F(LinkageMapClick, SortingBySizeGivesTheLargestFirstAndReleasesTheSizeFilter)
{
    app().BtnSizeFiltSw->setDown(true);
    app().DBGridDefectDataTitleClick(QStringLiteral("SizeX"));
    EXPECT_FALSE(app().BtnSizeFiltSw->Down());
    // Sizes 9, 4 and 2 belong to defects 8, 3 and 17, so this sort runs downwards, while the ID
    // and PosiX sorts below run upwards.
    EXPECT_EQ(ids(), QList<int>({ 8, 3, 17 }));
    // The sort also puts the cursor on the first row of the new order.
    EXPECT_EQ(defects().FieldByName(QStringLiteral("ID")).AsInteger(), 8);
    app().DBGridDefectDataTitleClick(QStringLiteral("ID"));
    EXPECT_EQ(ids(), QList<int>({ 3, 8, 17 }));
    app().DBGridDefectDataTitleClick(QStringLiteral("PosiX"));
    EXPECT_EQ(ids(), QList<int>({ 3, 17, 8 }));
    // The grid's title gives the field whatever the title reads.
    app().SetEquipment(96);
    // The column is checked by its field name role because the shown title depends on the
    // equipment: for 96 this column reads "ChNo".
    EXPECT_EQ(app().DataSourceDefectData->headerData(4, Qt::Horizontal, TableModel::kFieldNameRole).toString(),
        QStringLiteral("SizeX"));
}

TEST_F(LinkageMapClick, EditingTheDieMapTurnsTheClickedDieOnEveryMapAndANoDieWaferRefusesTheMode)
{
    // These two forms carry maps of their own that must follow an edit made in the window. The
    // fixture's TearDown deletes them.
    FormActiveDieMap = new TFormActiveDieMap();
    FormActiveDieMap->DefectMap->Reload();
    FormProcPlanning = new TFormProcPlanning();
    TDefectMap& planning = *FormProcPlanning->DefectMap;
    // One die index is used on all three maps below, so the planning map needs the same wafer size
    // and pitches as the window's map. With other values the index would mean another die.
    planning.SetWaferSize(200.0);
    planning.SetDiePitchX(10.0);
    planning.SetDiePitchY(10.0);
    TRect rect;
    const int die = app().DefectMap->FindDieAt(15.0, 25.0, rect);
    ASSERT_GE(die, 0);
    // The die has to start enabled, or the first click would not show a change to disabled.
    ASSERT_TRUE(app().DefectMap->GetDieEnable(die));
    // The button state is set first and the handler called after it, as on a real click. The
    // handler is expected to take the mode from that state.
    app().KyrBtnEditDieMap->setDown(true);
    app().KyrBtnEditDieMapClick(app().KyrBtnEditDieMap);
    ASSERT_TRUE(app().EditDieMapMode);
    click(15.0, 25.0);
    EXPECT_FALSE(app().DefectMap->GetDieEnable(die));
    EXPECT_FALSE(FormActiveDieMap->DefectMap->GetDieEnable(die));
    EXPECT_FALSE(planning.GetDieEnable(die));
    EXPECT_TRUE(moves().isEmpty()) << "editing the die map drives nothing";
    // A second click on the same die turns it back on, so the edit is a toggle.
    click(15.0, 25.0);
    EXPECT_TRUE(FormActiveDieMap->DefectMap->GetDieEnable(die));
    app().KyrBtnEditDieMap->setDown(false);
    app().KyrBtnEditDieMapClick(app().KyrBtnEditDieMap);
    EXPECT_FALSE(app().EditDieMapMode);

    // A pitch of zero means a wafer without dies. Entering the mode is then refused with a
    // message, and the button is released again so that it agrees with the mode.
    app().EditDiePitchX->setText(QStringLiteral("0"));
    app().ApplyWaferInfo();
    app().KyrBtnEditDieMap->setDown(true);
    app().KyrBtnEditDieMapClick(app().KyrBtnEditDieMap);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("There is no DIE (Chip), so cannot operate this button.") });
    EXPECT_FALSE(app().KyrBtnEditDieMap->Down());
    EXPECT_FALSE(app().EditDieMapMode);
}

TEST_F(LinkageMapClick, TheStagePositionIsShownInWaferCoordinatesOnceTheLinkIsFitted)
{
    SimInstrument::instance().setAxisPosition(0, 12500.0);
    SimInstrument::instance().setAxisPosition(1, 21000.0);
    app().UpdateCursorPosition();
    // Without a fitted link there is no wafer position to show, so the label keeps dashes instead
    // of a number.
    EXPECT_EQ(app().LabelWX->Caption(), QStringLiteral("WX:  ---.---"));
    linkagestagefixture::FitWaferLink(app().StageLink);
    app().UpdateCursorPosition();
    // The stage at (12.5, 21) mm reads as (2.5, 1) on the wafer, a shift of 10 and 20 mm under the
    // link fitted here.
    EXPECT_EQ(app().LabelWX->Caption(), QStringLiteral("WX:    2.500"));
    EXPECT_EQ(app().LabelWY->Caption(), QStringLiteral("WY:    1.000"));
    // Zooming keeps the marker on the stage's place.
    app().MenuZoomINClick(nullptr);
    EXPECT_EQ(app().LabelWX->Caption(), QStringLiteral("WX:    2.500"));
}

TEST_F(LinkageMapClick, DroppingOntoTheMapAppliesTheWaferInformation)
{
    app().EditDiePitchX->setText(QStringLiteral("12.5"));
    QMimeData data;
    // The payload is empty: the format name alone marks the drop, and the values come from the
    // window's edits. The events do not own the mime data, so it has to outlive both of them.
    data.setData(QStringLiteral("application/x-kyr-wafer-information"), QByteArray());
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app().DefectMap, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app().DefectMap, &drop);
    Table& w = *app().TableWaferData;
    w.First();
    // The typed pitch has to reach the wafer table as well as the map, because both are read from.
    EXPECT_DOUBLE_EQ(w.FieldByName(QStringLiteral("DiePitchX")).AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(app().DefectMap->DiePitchX(), 12.5);
}

TEST_F(LinkageMapClick, ClearAllDataEmptiesTheDefectsAndLeavesTheWaferWithoutInformation)
{
    // One answer is queued and the first question uses it up. The second call gets the test
    // environment's default answer, which lets the clearing go ahead.
    testenv::dialogs().answer(mrCancel);
    app().MenuRemoveDefectDataClick(nullptr);
    EXPECT_EQ(defects().RecordCount(), 3);
    app().MenuRemoveDefectDataClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Clear All Defect Data !"));
    EXPECT_EQ(defects().RecordCount(), 0);
    // The defect table is emptied but stays open, so later reads and appends still work on it.
    EXPECT_TRUE(defects().Active());
    Table& w = *app().TableWaferData;
    w.First();
    // The wafer table keeps one record, marked with equipment 100, rather than becoming empty.
    EXPECT_EQ(w.RecordCount(), 1);
    EXPECT_EQ(w.FieldByName(QStringLiteral("EquipID")).AsInteger(), 100);
    EXPECT_EQ(app().LabelEquip->Caption(), QStringLiteral("None Information"));
    EXPECT_EQ(app().DefectMap->DefectData().Count(), 0);
}

TEST_F(LinkageMapClick, DeletingTheSelectedRowAsksFirstAndTheMapsFollow)
{
    // The command acts on the table's current row, so the cursor is put on defect 8 first.
    ASSERT_TRUE(defects().Locate(QStringLiteral("ID"), 8));
    testenv::dialogs().answer(mrCancel);
    app().ListMenuDeleteSelectedDataClick(nullptr);
    EXPECT_EQ(defects().RecordCount(), 3);
    app().ListMenuDeleteSelectedDataClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ QStringLiteral("Delete Selected Data !"), QStringLiteral("Delete Selected Data !") }));
    EXPECT_EQ(ids(), QList<int>({ 3, 17 }));
    // An index of -1 means that the map no longer holds the defect, so it was reloaded along with
    // the table.
    EXPECT_EQ(app().DefectMap->IndexOfDefectID(8), -1);
}

TEST_F(LinkageMapClick, ReviewPointsTakeTheNextNumberTheirDieAndAClassUpTo255)
{
    TFormKrfEditor& krf = *app().KrfEditor();
    // Empties the editor's lists so that the new points are found at Added[0] and Added[1].
    krf.ClearEditData();
    app().BtnClassFiltSw->setDown(true);
    ASSERT_TRUE(app().AppendReviewPoint(25.3, -4.0, 0.0, 1.0, 2.0, 255));
    EXPECT_FALSE(app().BtnClassFiltSw->Down()) << "a new point is never hidden by the filter";
    EXPECT_EQ(ids().last(), 18) << "after the highest, 17, whatever order the grid showed";
    ASSERT_EQ(krf.AddedCount, 1);
    EXPECT_EQ(krf.Added[0].DefectId, 18);
    // The index rounds down and the rest counts from the die corner. X 25.3 gives die 2 and 5.3,
    // and Y -4 gives die -1 and 6.0, since -10 + 6 = -4. Rounding towards zero would give die 0
    // and a negative rest.
    EXPECT_EQ(krf.Added[0].XIndex, 2);
    EXPECT_NEAR(krf.Added[0].XRel, 5.3, 1e-9);
    EXPECT_EQ(krf.Added[0].YIndex, -1);
    EXPECT_NEAR(krf.Added[0].YRel, 6.0, 1e-9);
    EXPECT_EQ(krf.Added[0].ClassNumber, 255);

    // 256 and -1 lie just outside the accepted classes 0 to 255, and -0.1 is a negative size.
    const struct {
        double sizeX;
        int classCode;
        const char* refusal;
    } refused[] = { { 1.0, 256, "Incorrect Class Parameter! Please Retry to Enter" },
        { 1.0, -1, "Incorrect Class Parameter! Please Retry to Enter" },
        { -0.1, 1, "Incorrect Size Parameter! Please Retry to Enter" } };
    for (const auto& r : refused) {
        testenv::dialogs().clear();
        EXPECT_FALSE(app().AppendReviewPoint(1.0, 1.0, 0.0, r.sizeX, 1.0, r.classCode));
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QString::fromLatin1(r.refusal) });
    }
    // Three defects plus the one accepted point: the refused calls added no record.
    EXPECT_EQ(defects().RecordCount(), 4);

    // Without a die grid the index is 0 and the position stays whole.
    app().EditDiePitchX->setText(QStringLiteral("0"));
    app().ApplyWaferInfo();
    ASSERT_TRUE(app().AppendReviewPoint(25.3, 0.0, 0.0, 1.0, 2.0, 1));
    EXPECT_EQ(krf.Added[1].XIndex, 0);
    EXPECT_NEAR(krf.Added[1].XRel, 25.3, 1e-9);
}

TEST_F(LinkageMapClick, AReviewPointOnAnEmptyTableIsOne)
{
    defects().EmptyTable();
    // With no highest ID to follow, numbering starts at 1. Class 0, the lower end of the range, is
    // accepted.
    ASSERT_TRUE(app().AppendReviewPoint(1.0, 2.0, 0.0, 1.0, 1.0, 0));
    EXPECT_EQ(ids(), QList<int>({ 1 }));
}

TEST_F(LinkageMapClick, TheAppendedImageIsTheScratchFileOfTheCommonDataLocation)
{
    // A common data location moved away from the data folder takes the scratch image with it.
    const QString home = QDir(KyrRoot()).filePath(QStringLiteral("Common"));
    ASSERT_TRUE(QDir().mkpath(home));
    const auto info = std::make_unique<TKyrSysInfo>();
    KyrSysInfo = info.get();
    KyrSysInfo->HomePath = home;
    // The two folders must differ here, otherwise the last comparison could not tell which one the
    // scratch file follows.
    ASSERT_NE(QFileInfo(KyrSysInfo->GetDataPath()).absoluteFilePath(), QFileInfo(home).absoluteFilePath());
    const QString file = app().GetAppendImageFile();
    KyrSysInfo = nullptr;
    EXPECT_EQ(QFileInfo(file).absoluteFilePath(), QFileInfo(QDir(home).filePath(QStringLiteral("AppendKrfImage.bmp"))).absoluteFilePath());
}

TEST_F(LinkageMapClick, ClassEditsAndImagesNeedASelectedDefectAboveZero)
{
    // A selected ID of 0 counts as no selection for both commands called below.
    app().DefectMap->SetSelectedID(0);
    app().MenuEditClassCodeClick(nullptr);
    app().AppendImageToDefect(app().GetAppendImageFile());
    ASSERT_EQ(testenv::dialogs().requests.size(), 2u);
    for (const auto& r : testenv::dialogs().requests) {
        EXPECT_EQ(r.text, QStringLiteral("None Selecting Defect Data."));
        EXPECT_EQ(r.caption, QStringLiteral("Error"));
    }
    // A selected defect becomes the table's current row before the question.
    app().DefectMap->SetSelectedID(8);
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrCancel);
    app().AppendImageToDefect(app().GetAppendImageFile());
    EXPECT_EQ(
        testenv::dialogs().texts(), QStringList { QStringLiteral("Append Image to the Selecting Defect ID ( 8 ).") });
    // The question was cancelled, so the row can only have moved before the answer came. This
    // keeps the number in the question and the current record in step.
    EXPECT_EQ(defects().FieldByName(QStringLiteral("ID")).AsInteger(), 8);
}

namespace linkagemapclick_test
{

TEST_F(LinkageMapClick, OtherWindowsOrderTheTableAndReadTheFineAlignmentThroughTheWindow)
{
    LinkageOrderDefectsBy(QStringLiteral("ID"));
    EXPECT_EQ(defects().FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    LinkageOrderDefectsBy(QStringLiteral("NoSuchField"));
    EXPECT_EQ(defects().FieldByName(QStringLiteral("ID")).AsInteger(), 3) << "a name not of the table is ignored";

    const struct {
        bool manual, automatic;
    } cases[] = { { false, false }, { true, false }, { false, true } };
    for (const auto& c : cases) {
        app().BtnFineStartManu->setDown(c.manual);
        app().BtnFineStartAuto->setDown(c.automatic);
        // Either button counts as a running fine alignment, while the automatic query answers for
        // the automatic button alone.
        EXPECT_EQ(LinkageFineAlignDown(), c.manual || c.automatic) << c.manual << c.automatic;
        EXPECT_EQ(LinkageAutoFineAlignDown(), c.automatic) << c.manual << c.automatic;
    }
    app().BtnFineStartAuto->setDown(false);

    LinkageEnableFineNext(false);
    EXPECT_FALSE(app().BtnFineNext->isEnabled());
    LinkageEnableFineNext(true);
    EXPECT_TRUE(app().BtnFineNext->isEnabled());

    app().EditRefOffsetX->setText(QStringLiteral(" 1.5"));
    app().EditRefOffsetY->setText(QStringLiteral("-2"));
    // The leading blank is kept: the texts are handed on as typed, without trimming or conversion.
    EXPECT_EQ(LinkageRefOffsetXText(), QStringLiteral(" 1.5"));
    EXPECT_EQ(LinkageRefOffsetYText(), QStringLiteral("-2"));
}

} // namespace linkagemapclick_test

// The map's pop-up menu opens the colour palette; what the operator types
// there and confirms with OK colours the map.
TEST_F(LinkageMapClick, TheMapsMenuOpensTheColourPaletteAndOkKeepsItsRows)
{
    app().show();
    // The handler has to be in place before the menu opens the palette, because a modal dialog
    // holds the calling code until it is closed. Returning false leaves a widget that is not the
    // palette unhandled.
    userinput::OnModal([](QWidget* w) {
        auto* d = qobject_cast<TFormColorPalette*>(w);
        if (!d)
            return false;
        EXPECT_TRUE(userinput::Retype(d->EditSizeB[0], QStringLiteral("7.5"), true));
        return userinput::Click(d->OKBtn);
    });
    ASSERT_TRUE(userinput::ContextMenuAt(app().DefectMap, app().DefectMap->rect().center()));
    QMenu* menu = userinput::ShownMenu();
    ASSERT_NE(menu, nullptr);
    // "Defect Color" picked and its sub-menu opened with the arrow key.
    ASSERT_TRUE(userinput::ClickMenuItem(menu, QStringLiteral("Defect Color")));
    userinput::Key(menu, Qt::Key_Right);
    auto* colour = menu->findChild<QMenu*>(QStringLiteral("MenuDefectColor"));
    ASSERT_NE(colour, nullptr);
    ASSERT_TRUE(colour->isVisible());
    EXPECT_TRUE(userinput::ClickMenuItem(colour, QStringLiteral("Open Palette")));
    // Takes the handler away again so that it cannot act on later dialogs.
    userinput::ClearModal();
    EXPECT_DOUBLE_EQ(app().DefectMap->PaintSizeRangeB1, 7.5);
}
