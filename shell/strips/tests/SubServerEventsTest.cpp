/*
 * Sends numbered server events to the side panel's HandleServerEvent and checks how buttons,
 * valve, blanking, magnification and image information react. The fixture gives both strip windows
 * a host and a scan control, because some reactions depend on what the other screen is doing. The
 * panel stands for screen 0 and the main window for screen 1. A test first puts buttons, records
 * and AppIndex into a known state, as the same code can act differently depending on them.
 */
#include <memory>

#include <QWidget>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/toolwin/FormPreScanProperty.h"

class SubServerEventsTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMainSub->StartupFinished = true;
        Form_KyrMain->StartupFinished = true;
        // The first tuple spells out its type so that both windows are held as TScreenTools
        // pointers and the second entry can be a plain list.
        for (auto [tools, host, scan, screen] : { std::tuple<TScreenTools*, QWidget*, TAxScanForm*, int> {
                                                      Form_KyrMainSub, &host0, &scan0, 0 },
                 { Form_KyrMain, &host1, &scan1, 1 } }) {
            // Screen 0's host covers x 300 to 1299 and screen 1's begins at 1300, so the two do
            // not overlap.
            host->setGeometry(screen == 0 ? 300 : 1300, 0, 1000, 1000);
            scan->resize(1000, 1000);
            tools->AppForm = host;
            tools->AppScanControl = scan;
            TScreenCtrl* r = sm().RecordOf(screen);
            r->ImageForm = host;
            r->ScanCtrl = scan;
            r->BeamKind = beamkind::Fib;
        }
        photo = Form_KyrMainSub->SPB_PhotoScanA;
    }
    void TearDown() override
    {
        // The column object goes first, then the global pointer to it, and the driver it was built
        // over is unloaded last.
        can_.reset();
        CANCom = nullptr;
        UnloadCanDriver();
        // The records forget the fixture's widgets before the scans are stopped and the widgets
        // destroyed.
        for (int s : { 0, 1 }) {
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        scan0.StopScanning();
        scan1.StopScanning();
        ScreenManagerTest::TearDown();
    }
    // The constant is set and the simulated driver loaded before the CAN object is built on them.
    // CANCom only borrows it; can_ is the owner.
    void useATypeColumn()
    {
        com().SetSemConstInt(37, 3);
        ASSERT_TRUE(LoadCanDriver(std::make_unique<SimCanDriver>()));
        can_ = std::make_unique<TCANCom>(&com());
        CANCom = can_.get();
    }
    static TForm_KyrMainSub& panel() { return *Form_KyrMainSub; }

    QWidget host0;
    QWidget host1;
    TAxScanForm scan0;
    TAxScanForm scan1;
    TKyrBtn* photo = nullptr;
    std::unique_ptr<TCANCom> can_;
};

TEST_F(SubServerEventsTest, CodesOutsideTheScreenRangeAndBeforeTheStartUpChangeNothing)
{
    panel().SPB_Eye->setDown(true);
    // 1127 and 1140 lie just outside the handled codes, as 1128 and 1139 have an effect in a later
    // test.
    for (int code : { 1140, 1145, 1127 }) {
        panel().HandleServerEvent(code);
        EXPECT_TRUE(panel().SPB_Eye->Down()) << code;
    }
    // 1135 would release the eye button, so finding it still down shows that the event was ignored
    // before start-up had finished.
    panel().StartupFinished = false;
    panel().HandleServerEvent(1135);
    EXPECT_TRUE(panel().SPB_Eye->Down());
}

TEST_F(SubServerEventsTest, AScanStopOnTheArgonBeamClosesTheStopValve)
{
    sm().RecordOf(0)->BeamKind = beamkind::Ar;
    // The valve is opened and checked first, so finding it closed later can only be the work of
    // the stop event.
    KyrCom->SetArStopValve(true);
    ASSERT_TRUE(KyrCom->IsArStopValveOpen());
    panel().SPB_Eye->setDown(true);
    panel().HandleServerEvent(1135);
    EXPECT_FALSE(KyrCom->IsArStopValveOpen());
    EXPECT_FALSE(panel().SPB_Eye->Down());
}

TEST_F(SubServerEventsTest, APhotoScanThatStoppedTheLiveImageGoesOnOnceThenEnds)
{
    photo->setDown(true);
    sm().SetPhotoScan(0, true);
    // The first stop uses up this flag and leaves the photo scan running. The second finds it
    // false, releases the button and clears the record.
    panel().PhotoScanKeepOnce = true;
    panel().HandleServerEvent(1135);
    EXPECT_TRUE(photo->Down());
    EXPECT_FALSE(panel().PhotoScanKeepOnce);
    EXPECT_TRUE(sm().RecordOf(0)->PhotoScan);
    panel().HandleServerEvent(1135);
    EXPECT_FALSE(photo->Down());
    EXPECT_FALSE(sm().RecordOf(0)->PhotoScan);
}

TEST_F(SubServerEventsTest, TheEndOfAPhotoScanReleasesThePreScansScanButtons)
{
    CreateForm(FormPreScanProperty);
    FormPreScanProperty->KyrBtn_ScanSEM->setDown(true);
    photo->setDown(true);
    panel().HandleServerEvent(1135);
    EXPECT_FALSE(FormPreScanProperty->KyrBtn_ScanSEM->Down());
    FormPreScanProperty->Free();
    FormPreScanProperty = nullptr;
}

TEST_F(SubServerEventsTest, StageScanAndConditionEventsRefreshScreenZerosImageInformation)
{
    TImageInfo info;
    panel().AppImageInfo = &info;
    const QString stale = QStringLiteral("stale");
    struct Case {
        int code;
        bool eyeDown;
        bool refreshed;
    };
    // 1128 and 1139 refresh only while the eye is down, so each appears with both states.
    const Case cases[] = {
        { 1128, true, true }, { 1128, false, false }, { 1139, true, true }, { 1139, false, false },
        { 1134, false, true }, { 1135, false, true }, // start and stop refresh whatever the eye showed
    };
    for (const Case& c : cases) {
        // The marker is written again for every case, so a refresh in one row cannot pass for a
        // refresh in the next.
        info.DateTime = stale;
        panel().SPB_Eye->setDown(c.eyeDown);
        panel().HandleServerEvent(c.code);
        EXPECT_EQ(info.DateTime != stale, c.refreshed) << c.code << (c.eyeDown ? " live" : " not live");
    }
    panel().AppImageInfo = nullptr;
}

TEST_F(SubServerEventsTest, TheATypeBeamStaysUnblankedWhileScreen1StillScansIt)
{
    useATypeColumn();
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    sm().RecordOf(1)->BeamKind = beamkind::Eb;
    // Both screens share one column. The start event unblanks it, a stop while screen 1 still
    // scans must leave it so, and the stop after scan1 has ended blanks it.
    panel().HandleServerEvent(1134);
    EXPECT_FALSE(can_->Blanked);
    Form_KyrMain->SPB_Eye->setDown(true);
    Form_KyrMain->SPB_EyeClick(Form_KyrMain->SPB_Eye);
    ASSERT_TRUE(sm().IsScanningOfForm(&host1));
    panel().HandleServerEvent(1135);
    EXPECT_FALSE(can_->Blanked);
    scan1.StopScanning();
    panel().HandleServerEvent(1135);
    EXPECT_TRUE(can_->Blanked);
}

TEST_F(SubServerEventsTest, AMagnificationChangeKeepsTheLowestIndexButLeavesAnOpenListAlone)
{
    TScanCtrl& fib = *sm().GetFibScanCtrl();
    // Index 3 lies below the minimum of 8, so the event raises it to 8 even while the list is
    // open. The box keeps showing 20 until the list has closed and a second event arrives.
    fib.MagIndexMin = 8;
    fib.MagIndexMax = 47;
    QStringList items;
    for (int i = 0; i < 48; ++i)
        items << QString::number(i);
    panel().CbBox_Mag->setItems(items);
    panel().CbBox_Mag->setItemIndex(20);
    sm().SetFibMagIndex(3);
    panel().MagListDropped = true;
    panel().HandleServerEvent(1138);
    EXPECT_EQ(sm().GetFibMagIndex(), 8);
    EXPECT_EQ(panel().CbBox_Mag->ItemIndex(), 20);
    panel().MagListDropped = false;
    panel().HandleServerEvent(1138);
    EXPECT_EQ(panel().CbBox_Mag->ItemIndex(), 8);
}

TEST_F(SubServerEventsTest, AScanStopWithTheMeasureViewShownGivesItsLinesTheImagesPitch)
{
    auto view = std::make_unique<TMeasureForm>();
    MeasureForm = view.get();
    view->ImageInfo->Pitch = 0.037;
    view->ImageInfo->ZoomRatio = 1.0;
    // With application 2 the stop must leave the scale at 1.0. With 6, the measure view, it
    // becomes the image's pitch of 0.037 at zoom 1.0.
    panel().AppIndex = 2;
    panel().HandleServerEvent(1135);
    EXPECT_DOUBLE_EQ(view->MeasureArea->Scale(), 1.0);
    panel().AppIndex = 6;
    panel().HandleServerEvent(1135);
    EXPECT_DOUBLE_EQ(view->MeasureArea->Scale(), 0.037);
    panel().AppIndex = 0;
}

TEST_F(SubServerEventsTest, AScanStopGivesTheProcessViewsAreasTheImagesPitchWhileItIsTheApplication)
{
    auto view = std::make_unique<TFactoryForm>();
    FactoryForm = view.get();
    TImageInfo image;
    image.Pitch = 0.04;
    image.ZoomRatio = 1.0;
    Form_KyrMain->AppImageInfo = &image;
    Form_KyrMainSub->AppImageInfo = &image;
    // Remembered so that the stop with application 0 can be shown to change nothing, and the one
    // with application 2 to change it.
    const double before = FactoryForm->ProcArea->ImageScale();
    panel().AppIndex = 0;
    panel().HandleServerEvent(1135);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ImageScale(), before);
    // A group of two areas, its second one current: the new scale rebuilds the groups.
    TKYRProcData& head = *FactoryForm->ProcArea->KYRProc()->Add();
    TKYRProcData& member = *FactoryForm->ProcArea->KYRProc()->Add();
    head.GroupId = member.GroupId = 3;
    member.SetSelect(true);
    // Index 1 is the second area, which is also the selected one. After the rebuild the selection
    // has moved to the head of the group and no area is current, hence -1.
    FactoryForm->ProcArea->CurrentIndex = 1;
    panel().AppIndex = 2;
    panel().HandleServerEvent(1135);
    const TImageInfo* info = FactoryForm->ImageInfo();
    ASSERT_NE(info, nullptr);
    // If the new pitch equalled the old scale, the next comparison would pass without any update,
    // so the test stops here in that case.
    ASSERT_NE(info->GetDispPitch(), before);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ImageScale(), info->GetDispPitch());
    EXPECT_TRUE(head.Select());
    EXPECT_FALSE(member.Select());
    EXPECT_EQ(FactoryForm->ProcArea->CurrentIndex, -1);
    panel().AppIndex = 0;
    // image and view end with this test, so the global pointers to them are cleared while both
    // still exist.
    Form_KyrMain->AppImageInfo = nullptr;
    Form_KyrMainSub->AppImageInfo = nullptr;
    FactoryForm = nullptr;
}
