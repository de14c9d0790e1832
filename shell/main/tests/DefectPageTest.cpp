#include <gtest/gtest.h>

#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/map/DefectMap.h"
#include "linkage/map/MapMarkers.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/DefectDataModel.h"
#include "stage/StageControl.h"

namespace
{
// The linkage window's defect table with four defects, IDs 10, 20, 30 and
// 40 at x = 1, 2, 3, 4 mm, y = -1 mm and z = 0.5 mm each, in the page's
// list and map; no stage link, so a wafer position is taken as the stage's.
class DefectPage : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenDefectTable(QDir(home).filePath(QStringLiteral("Defects.db")));
        Table& t = table();
        for (int i = 1; i <= 4; ++i)
            t.AppendRecord({ i * 10, double(i), -1.0, 0.5, 1.0, 1.0, QStringLiteral("    1") });
        t.First();
        FormLinkageApp->DefectMap->LoadDefects(t);
        Form_KyrMain->ConnectDefectData();
        sim().clearCalls();
    }
    void TearDown() override
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    static Table& table() { return *FormLinkageApp->TableDefectData; }
    static TForm_KyrMain& main() { return *Form_KyrMain; }
    static void select(int id) { main().DefectMap->SetSelectedID(id); }
    // The stage moves sent: "x,y,z" in µm.
    static QStringList moves()
    {
        QStringList out;
        for (const QString& c : callsOf("MoveAxes")) {
            const QStringList a = c.split(',');
            out << QStringLiteral("%1,%2,%3").arg(a[0].toDouble()).arg(a[1].toDouble()).arg(a[2].toDouble());
        }
        return out;
    }
};
} // namespace

TEST_F(DefectPage, NextAndPrevWithNothingSelectedDoNothing)
{
    table().SetRecNo(2);
    main().SPB_NextIDClick(nullptr);
    main().SPB_PrevIDClick(nullptr);
    EXPECT_EQ(table().RecNo(), 2);
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(DefectPage, NextAndPrevStepFromTheSelectedDefectAndDriveThere)
{
    select(20);
    main().SPB_NextIDClick(nullptr);
    EXPECT_EQ(main().Label_DefectID->Caption(), QStringLiteral("30"));
    EXPECT_EQ(main().DefectMap->SelectedID, 30);
    EXPECT_EQ(FormLinkageApp->DefectMap->SelectedID, 30);
    // The defect's stored height (0.5 mm) is asked for and, confirmed, driven to.
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Target Address of Z Stage =    0.500 (mm). Moving OK ?") });
    EXPECT_EQ(moves(), QStringList { QStringLiteral("3000,-1000,500") });
    table().SetRecNo(4); // the cursor in the second half: the walk runs from the back
    main().SPB_PrevIDClick(nullptr);
    EXPECT_EQ(main().Label_DefectID->Caption(), QStringLiteral("20"));
}

TEST_F(DefectPage, NextOnTheLastDefectStaysAndDrivesThereAgain)
{
    select(40);
    main().SPB_NextIDClick(nullptr);
    EXPECT_EQ(main().Label_DefectID->Caption(), QStringLiteral("40"));
    EXPECT_EQ(moves(), QStringList { QStringLiteral("4000,-1000,500") });
}

TEST_F(DefectPage, ADeletedIdLeavesSelectionAndStage)
{
    select(30);
    table().SetRecNo(3);
    table().Delete();
    main().SPB_NextIDClick(nullptr);
    main().SPB_PrevIDClick(nullptr);
    EXPECT_EQ(main().DefectMap->SelectedID, 30);
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(DefectPage, OnlyTheSelectedDefectsRowIsLime)
{
    select(20);
    auto* model = static_cast<TDefectDataModel*>(main().DataSourceDefectData);
    for (int row = 0; row < 4; ++row) {
        const QVariant bg = model->data(model->index(row, 0), Qt::BackgroundRole);
        EXPECT_EQ(bg.isValid() && bg.value<QColor>() == QColor(0, 255, 0), row == 1) << row;
    }
}

TEST_F(DefectPage, AMapClickWithoutADefectDrivesToTheClickedPositionAtThePresentZ)
{
    TDefectMap& map = *main().DefectMap;
    // The 200 mm wafer fitted into (1, 1, 200, 200): 1 mm per pixel, the centre at (100.5, 100.5).
    map.resize(201, 201);
    sim().setAxisPosition(2, 7000.0);
    main().DefectMapMouseDown(&map, TMouseButton::mbLeft, {}, 150, 80);
    EXPECT_TRUE(map.PopInfo->Enabled);
    EXPECT_TRUE(map.DefectInfo->Enabled);
    EXPECT_EQ(moves(), QStringList { QStringLiteral("49500,20500,7000") });
    // Another button does nothing.
    sim().clearCalls();
    main().DefectMapMouseDown(&map, TMouseButton::mbRight, {}, 150, 80);
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(DefectPage, WithFineAlignmentDoneCancelSelectsButDoesNotMove)
{
    TDefectMap& map = *main().DefectMap;
    map.resize(200, 200);
    select(10);
    FormLinkageApp->BtnFineStartManu->setDown(true);
    FormLinkageApp->FineAlignmentDone = true;
    testenv::dialogs().answer(mrCancel);
    main().DefectMapMouseDown(&map, TMouseButton::mbLeft, {}, 10, 10);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Move Stage to the Target. OK ?") });
    EXPECT_EQ(FormLinkageApp->DefectMap->SelectedID, 10);
    EXPECT_EQ(main().Label_DefectID->Caption(), QStringLiteral("10"));
    EXPECT_TRUE(moves().isEmpty());
    // OK on data of inspection kind 98 adds the system offsets; Z is the defect's.
    FormLinkageApp->InspectionKind = 98;
    appvalues::SetOffsetX(0.25);
    appvalues::SetOffsetY(-0.5);
    testenv::dialogs().answer(mrOk);
    main().DefectMapMouseDown(&map, TMouseButton::mbLeft, {}, 10, 10);
    EXPECT_EQ(moves(), QStringList { QStringLiteral("1250,-1500,500") });
}

TEST_F(DefectPage, ATitleClickSortsByThatColumnsField)
{
    table().Last();
    main().DBGridDefectListTitleClick(1); // PosiX
    // The table's own index of the field, which carries its direction.
    EXPECT_EQ(table().IndexName(), QStringLiteral("PosiX"));
    EXPECT_EQ(table().RecNo(), 1);
    FormLinkageApp->DBGridDefectDataTitleClick(QStringLiteral("PosiX; DROP TABLE x"));
    EXPECT_EQ(table().IndexName(), QStringLiteral("PosiX"));
}

TEST_F(DefectPage, ADieEditedOnTheLinkageMapIsEditedOnThePagesMapToo)
{
    for (TDefectMap* map : { FormLinkageApp->DefectMap, main().DefectMap }) {
        map->SetWaferSize(200.0);
        map->SetDiePitchX(10.0);
        map->SetDiePitchY(10.0);
    }
    TRect rect;
    const int die = FormLinkageApp->DefectMap->FindDieAt(15.0, 25.0, rect);
    ASSERT_GE(die, 0);
    ASSERT_TRUE(main().DefectMap->GetDieEnable(die));
    FormLinkageApp->SubMenuEditDieMapClick(nullptr);
    int px = 0, py = 0;
    ASSERT_TRUE(FormLinkageApp->DefectMap->WaferData().WaferToPixel(15.0, 25.0, px, py));
    FormLinkageApp->DefectMapMouseDown(FormLinkageApp->DefectMap, TMouseButton::mbLeft, {}, px, py);
    EXPECT_FALSE(FormLinkageApp->DefectMap->GetDieEnable(die));
    EXPECT_FALSE(main().DefectMap->GetDieEnable(die));
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(DefectPage, TheFiltersOkReloadsThePagesMapFromTheWaferRecordToo)
{
    TFormLinkageApp& l = *FormLinkageApp;
    ASSERT_TRUE(TFormLinkageApp::OpenLinkageTable(*l.TableWaferData, QStringLiteral("WaferData.db"),
        &TFormLinkageApp::DefineWaferTable));
    Table& wafer = *l.TableWaferData;
    wafer.Append();
    wafer.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(200.0);
    wafer.FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(10.0);
    wafer.FieldByName(QStringLiteral("DiePitchY")).SetAsFloat(10.0);
    wafer.Post();
    main().ConnectDefectData();
    ASSERT_DOUBLE_EQ(main().DefectMap->WaferSize(), 200.0);
    // A change of the record alone only repaints the map.
    wafer.First();
    wafer.Edit();
    wafer.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(150.0);
    wafer.Post();
    ASSERT_DOUBLE_EQ(main().DefectMap->WaferSize(), 200.0);
    // The operator clicks the linkage window's size-range display and
    // confirms the filter dialog with OK.
    l.show();
    bool confirmed = false;
    userinput::OnModal([&confirmed](QWidget* w) {
        auto* d = qobject_cast<TFormFiltCtrlDlg*>(w);
        if (!d)
            return false;
        confirmed = userinput::Click(d->OKBtn);
        return confirmed;
    });
    EXPECT_TRUE(userinput::Click(l.PanelDispSizeRange));
    userinput::ClearModal();
    ASSERT_TRUE(confirmed);
    EXPECT_DOUBLE_EQ(main().DefectMap->WaferSize(), 150.0);
    delete FormFiltCtrlDlg;
    FormFiltCtrlDlg = nullptr;
}

// Machine type 0's stage window holds a stroke of 205 mm while the simulated
// stage travels 75 mm either side of its centre: the centre the stage itself
// reports puts the wafer there, so Next and Prev bring X and Y (a stored
// height aside, Z stays where the height maps say) to the defect.
TEST_F(DefectPage, NextAndPrevBringTheStageToTheDefectWithinAMicrometre)
{
    FormStageControl = new TFormStageControl();
    ASSERT_DOUBLE_EQ(FormStageControl->GetMapRangeX(), 205.0);
    Table& t = table();
    t.AppendRecord({ 50, -38.13, 28.62, 0.0, 1.0, 1.0, QStringLiteral("    1") });
    t.AppendRecord({ 60, 24.1, -6.7, 0.0, 1.0, 1.0, QStringLiteral("    1") });
    t.First();
    FormLinkageApp->DefectMap->LoadDefects(t);
    main().ConnectDefectData();
    sim().setAxisPosition(2, 7000.0);
    select(40);
    const struct {
        TKyrBtn* button;
        int id;
        double x, y; // mm
    } steps[] = { { main().SPB_NextID, 50, -38.13, 28.62 }, { main().SPB_NextID, 60, 24.1, -6.7 },
        { main().SPB_PrevID, 50, -38.13, 28.62 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        userinput::SendClick(step.button);
        WaitWithMessages(60000);
        EXPECT_EQ(main().Label_DefectID->Caption(), QString::number(step.id));
        EXPECT_NEAR(sim().stageAxis(0).position, step.x * 1000.0, 1.0);
        EXPECT_NEAR(sim().stageAxis(1).position, step.y * 1000.0, 1.0);
        EXPECT_NEAR(sim().stageAxis(2).position, 7000.0, 1.0);
    }
    delete FormStageControl;
    FormStageControl = nullptr;
}

// A defect chosen on the page's map, from either window, reads the live
// picture's information afresh; with the live image off the information
// stays that of the picture shown.
TEST_F(DefectPage, ADefectChosenOnThePagesMapRefreshesTheLiveImagesInformation)
{
    TImageInfo info;
    main().AppImageInfo = &info;
    sim().setAxisPosition(0, 3000.0);
    const struct {
        bool live;
        double posiX; // mm
    } cases[] = { { false, -7.0 }, { true, 3.0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live);
        info.PosiX = -7.0;
        main().SPB_Eye->setDown(c.live);
        select(20);
        EXPECT_DOUBLE_EQ(info.PosiX, c.posiX);
    }
    main().AppImageInfo = nullptr;
}

// Only the "Map" page, when it comes up, has the wafer-map window show the
// stage's place in wafer coordinates.
TEST_F(DefectPage, ShowingTheMapPageShowsTheStagesWaferPosition)
{
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    sim().setAxisPosition(0, 12500.0);
    sim().setAxisPosition(1, 21000.0);
    TForm_KyrMain& w = main();
    const QString stale = QStringLiteral("WX: stale");
    const struct {
        TTabSheet* page;
        QString wx;
        QString wy;
    } cases[] = { { w.Sheet_Status, stale, stale }, { w.Sheet_ImageCtrl, stale, stale },
        { w.Sheet_DieMap, QStringLiteral("WX:    2.500"), QStringLiteral("WY:    1.000") } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page->objectName().toStdString());
        FormLinkageApp->LabelWX->setCaption(stale);
        FormLinkageApp->LabelWY->setCaption(stale);
        w.PageCtrl_MultiOp->setActivePage(c.page);
        w.PageCtrl_MultiOpChange(w.PageCtrl_MultiOp);
        EXPECT_EQ(FormLinkageApp->LabelWX->Caption(), c.wx);
        EXPECT_EQ(FormLinkageApp->LabelWY->Caption(), c.wy);
    }
    w.TimerMonitor->setEnabled(false);
}
