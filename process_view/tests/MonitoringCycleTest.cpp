// The monitoring cycle of "Monit. Scan" and what the monitoring panel, the
// sub-panels and the annotation layer hand to other windows: the interval
// that presses the button, the kept ion image, the thumbnail strip, the
// monitor review, the split of the two screens, the lamps, the brightness
// chart's zoom and the active screen's frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QValueAxis>
#include <QXYSeries>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/manager/ViewTables.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/subview/SEMMonitorImage.h"
#include "shell/main/KyrMainForm.h"

namespace monitoringcycletest
{

// A scan control whose scanning the test decides.
class HeldScan : public TAxScanForm
{
public:
    int16_t IsScanning() override { return scanning ? 1 : 0; }
    // Starts as false, so a cycle finds its image finished unless a test holds the scan.
    bool scanning = false;
};

// Every pixel has the same value, so reading one pixel back later tells which image is in a file
// or in the scan control.
QImage Grey(int value)
{
    QImage image(200, 200, QImage::Format_Grayscale8);
    image.fill(value);
    return image;
}

} // namespace monitoringcycletest

// Gives each test the view together with a scan control it steers itself. The cycle is moved on by
// calling the timer's handler by hand, one step per call, so no test depends on real time.
class MonitoringCycleTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormMSEMImage);
        // With 1 here the view would keep no ion image, which most checks of the origin file rely
        // on.
        setGenesis(0);
        ScanChain::instance().SetSource(nullptr);
        scan.resize(200, 200);
        // The screen record gets the address of a fixture member and does not own it; TearDown
        // takes it back.
        viewRecord()->ScanCtrl = &scan;
        if (!KyrOption)
            KyrOption = new TOption(home);
        // Drops whatever was said during set-up, so that a test sees just its own messages.
        testenv::dialogs().clear();
    }
    // Both records let go of the scan control before the base class takes its part down, since the
    // pointer leads to a member of this fixture.
    void TearDown() override
    {
        sm().Screen0->ScanCtrl = nullptr;
        sm().Screen1->ScanCtrl = nullptr;
        FactoryViewFixture::TearDown();
    }
    // Finds the record of the screen that holds the view, as the view may sit on either one. Any
    // answer other than 0 gives Screen1.
    TScreenCtrl* viewRecord()
    {
        return sm().GetScreenNo(&view()) == 0 ? sm().Screen0.get() : sm().Screen1.get();
    }
    // The cycle keeps its state in the timer's tag: 0 at rest, 1 started, 2 waiting for the run to
    // rest, 3 waiting for the monitoring image.
    static int cycleState() { return static_cast<int>(GetTag(view().Timer_MonitorSequence)); }
    // The button must be down before the handler is called, because the handler goes by its
    // position: the same call with the button up ends a cycle instead of starting one.
    static void pressMonitorScan()
    {
        view().KyrBtn_MonitorStart->setDown(true);
        view().KyrBtn_MonitorStartClick(view().KyrBtn_MonitorStart);
    }
    static void option(bool monitoringSem)
    {
        KyrOption->SetOption(QStringLiteral("Monitoring SEM"), monitoringSem);
    }
    // The view names the file by a Windows path, which has to be mapped before Qt's file classes
    // can find it on the test machine.
    static QString originFile() { return MapWindowsPath(TFactoryForm::DataFile(QStringLiteral("OriginSIM.bmp"))); }
    // Adds one area of 30 by 30 to the view. Several tests need just its presence, for example
    // because the kept image is put back only over areas.
    static void addArea()
    {
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Left = 10;
        a.Top = 10;
        a.Right = 40;
        a.Bottom = 40;
    }
    monitoringcycletest::HeldScan scan;
};

TEST_F(MonitoringCycleTest, OneCycleWaitsForTheRunToRestAndForItsImageThenHandsTheControlsBack)
{
    // The monitoring SEM option is what makes the view keep its ion image, and the old file is
    // removed so that finding one later proves this cycle wrote it.
    option(true);
    addArea();
    QFile::remove(originFile());
    view().RdButton_SIMSelect->setChecked(true);
    pressMonitorScan();
    ASSERT_EQ(cycleState(), 1);

    // A run still going keeps the cycle waiting for it to come to rest.
    view().FProcState = 1;
    // The first step leaves state 1 even though the run is still going; the second finds it still
    // going and stays at 2, with the timer left on to ask again.
    view().Timer_MonitorSequenceTimer();
    EXPECT_EQ(cycleState(), 2);
    view().Timer_MonitorSequenceTimer();
    EXPECT_EQ(cycleState(), 2);
    EXPECT_TRUE(view().Timer_MonitorSequence->enabled());
    // With the run at rest the next step may pass from 2 to 3.
    view().FProcState = 2;
    view().Timer_MonitorSequenceTimer();
    EXPECT_EQ(cycleState(), 3) << "the monitoring image is asked for";

    // The image scans: the cycle waits; then the ion image is kept.
    scan.scanning = true;
    // The picture is already in the scan control while the scan goes on. The missing file below
    // shows that the cycle does not store it before the scan has ended.
    scan.SetImage(monitoringcycletest::Grey(77));
    view().Timer_MonitorSequenceTimer();
    EXPECT_EQ(cycleState(), 3);
    EXPECT_FALSE(QFileInfo::exists(originFile()));
    // The end of the scan lets one step do all the rest: store the image, go back to 0, stop the
    // timer, release the button and enable the start panel.
    scan.scanning = false;
    view().Timer_MonitorSequenceTimer();
    EXPECT_EQ(cycleState(), 0);
    EXPECT_FALSE(view().Timer_MonitorSequence->enabled());
    EXPECT_FALSE(view().KyrBtn_MonitorStart->Down());
    EXPECT_TRUE(view().Panel_StartBase->isEnabled());
    QImage kept;
    ASSERT_TRUE(kept.load(originFile()));
    // The value 77 proves that the file holds the scanned image and not just that some file was
    // written.
    EXPECT_EQ(qGray(kept.pixel(100, 100)), 77);
}

TEST_F(MonitoringCycleTest, ACycleInTimeModeShortensTheLastIntervalThenStopsTheGun)
{
    // The virtual frame grabber is used here, so the cycles run without keeping an ion image.
    setGenesis(1);
    armThicknessControl(45);
    FormThicknessAnalizer->ForecastSliceCount = 0.4;
    const auto cycle = [] {
        pressMonitorScan();
        EXPECT_FALSE(view().TimerMonitoring->enabled()) << "no periodic press while a cycle runs";
        // Three steps are enough to go from 1 through 2 and 3 back to 0. The bound keeps a stuck
        // cycle from looping for ever, and the check after it reports the failure.
        for (int i = 0; i < 3 && cycleState() != 0; ++i)
            view().Timer_MonitorSequenceTimer();
        EXPECT_EQ(cycleState(), 0);
        EXPECT_TRUE(view().TimerMonitoring->enabled());
    };
    // The timer starts off, so finding it on after the cycle is the cycle's own doing.
    view().TimerMonitoring->setEnabled(false);
    // The first cycle gives the last interval, 45000 * 0.4 = 18000 ms, with the gun still on; the
    // second finds that interval used up, stops the gun and sets 45000 ms again.
    cycle();
    EXPECT_EQ(view().TimerMonitoring->interval(), 18000);
    EXPECT_TRUE(view().KyrBtn_ArSpot->Down());
    cycle();
    EXPECT_EQ(view().TimerMonitoring->interval(), 45000);
    EXPECT_FALSE(view().KyrBtn_ArSpot->Down()) << "the argon gun stopped";
}

TEST_F(MonitoringCycleTest, TheIntervalPressesMonitScanOnlyWhileTheImageScansWithMonitoringOn)
{
    struct Case {
        uint8_t level;
        bool running;
        bool scanning;
        bool monitoring;
        bool pressed;
    };
    // A press needs a scanning image, monitoring switched on, and either level 3 or a run. Rows
    // two and three differ just in the run, which is what lets level 2 through.
    const Case cases[] = {
        { 3, false, true, true, true },
        { 2, false, true, true, false }, // below level 3 only during a run
        { 2, true, true, true, true },
        { 3, false, false, true, false },
        { 3, false, true, false, false },
    };
    for (const Case& c : cases) {
        // A press followed by a release brings the cycle back to rest, whatever the case before
        // left behind. A case that pressed the button also left the interval timer off, and the
        // assertion below needs it on.
        pressMonitorScan();
        view().KyrBtn_MonitorStart->setDown(false);
        view().KyrBtn_MonitorStartClick(view().KyrBtn_MonitorStart);
        KyrSysInfo->UserLevel = c.level;
        view().SPB_Start->setDown(c.running);
        scan.scanning = c.scanning;
        view().CkBox_Monitoring->setChecked(c.monitoring);
        view().RadioButtonTimeInterval->setChecked(true);
        ASSERT_TRUE(view().TimerMonitoring->enabled());
        // The handler is called directly, so the interval does not have to pass.
        view().TimerMonitoring->OnTimer();
        EXPECT_EQ(view().KyrBtn_MonitorStart->Down(), c.pressed) << int(c.level) << c.running << c.scanning;
        EXPECT_EQ(cycleState(), c.pressed ? 1 : 0);
        // A started cycle holds the interval timer off, so that no second press can fall into it.
        EXPECT_EQ(view().TimerMonitoring->enabled(), !c.pressed);
    }
    view().SPB_Start->setDown(false);
}

TEST_F(MonitoringCycleTest, ASemImageOnTheViewsOwnScreenGivesBackTheIonBeamItsScaleAndItsImage)
{
    option(true);
    addArea();
    const int screen = sm().GetScreenNo(&view());
    // The value 60 marks the ion image and 200, further down, the SEM image that takes its place.
    scan.SetImage(monitoringcycletest::Grey(60));
    view().RdButton_SIMSelect->setChecked(true);
    // The ion image has to be kept while the ion beam is still chosen. Its pitch and the
    // magnification index are noted next, to be compared after the cycle.
    view().SaveOriginImage();
    const double ionPitch = view().FImageInfo->Pitch;
    const int mag = sm().GetMagIndexOfKind(0);

    // Screen 0 has no scan control, so the SEM image is taken on the view's screen.
    view().RdButton_SEMSelect->setChecked(true);
    pressMonitorScan();
    // Two steps take the cycle from 1 to 3, as no run is going.
    view().Timer_MonitorSequenceTimer();
    view().Timer_MonitorSequenceTimer();
    ASSERT_EQ(cycleState(), 3);
    scan.SetImage(monitoringcycletest::Grey(200));
    // A pitch three times as large plays the scale that the SEM image brings along; the closing
    // step has to undo it.
    view().FImageInfo->Pitch = ionPitch * 3.0;
    view().Timer_MonitorSequenceTimer();
    EXPECT_EQ(cycleState(), 0);
    EXPECT_EQ(sm().GetBeamKind(screen), 0) << "the ion beam is back";
    EXPECT_EQ(sm().GetMagIndexOfKind(0), mag);
    EXPECT_EQ(qGray(scan.Image().pixel(100, 100)), 60) << "the kept ion image is shown again";
    EXPECT_DOUBLE_EQ(view().FImageInfo->Pitch, ionPitch);
    // The areas are drawn with the display pitch, so their scale must return with the image or
    // they would no longer lie on what they mark.
    EXPECT_DOUBLE_EQ(view().ProcArea->ImageScale(), view().FImageInfo->GetDispPitch());
}

TEST_F(MonitoringCycleTest, TheOriginImageIsKeptOnlyWithTheMonitoringSemAndPutBackOnlyOverAreas)
{
    QFile::remove(originFile());
    scan.SetImage(monitoringcycletest::Grey(90));
    // Each of the first two attempts fails for one reason: first the option is off, then the
    // option is on but the virtual frame grabber is in use. The third attempt has neither
    // obstacle.
    option(false);
    view().SaveOriginImage();
    EXPECT_FALSE(QFileInfo::exists(originFile()));
    option(true);
    setGenesis(1);
    view().SaveOriginImage();
    EXPECT_FALSE(QFileInfo::exists(originFile())) << "no image with the virtual frame grabber";
    setGenesis(0);
    view().SaveOriginImage();
    ASSERT_TRUE(QFileInfo::exists(originFile()));

    // The kept file holds 90 and the screen now 10, so the pixel tells after each call whether the
    // image was put back.
    scan.SetImage(monitoringcycletest::Grey(10));
    view().RdButton_SEMSelect->setChecked(true);
    view().RestoreOriginImage();
    EXPECT_EQ(qGray(scan.Image().pixel(5, 5)), 10) << "no areas: nothing put back";
    addArea();
    // There is an area now, so the ion beam is the one thing left that holds the image back.
    view().RdButton_SIMSelect->setChecked(true);
    view().RestoreOriginImage();
    EXPECT_EQ(qGray(scan.Image().pixel(5, 5)), 10) << "an ion monitoring image stays";
    view().RdButton_SEMSelect->setChecked(true);
    view().RestoreOriginImage();
    EXPECT_EQ(qGray(scan.Image().pixel(5, 5)), 90);
}

TEST_F(MonitoringCycleTest, TheThumbnailChoiceLaysOutTheSideViewsStripAndEveryRecordedImageAppliesItAgain)
{
    CreateForm(ViewFormSub);
    TSEMMonitor& strip = *ViewFormSub->FSEMMonitor;
    // Each row gives the choice's index, the number of thumbnails and whether the strip is wanted:
    // index 1 gives 4, index 2 gives 16, and index 0 falls back to 1 with the strip not wanted.
    for (const auto& [index, mode, wanted] : { std::tuple { 1, 4, true }, std::tuple { 2, 16, true },
             std::tuple { 0, 1, false } }) {
        view().RadioGroup_SEMDivNum->setItemIndex(index);
        EXPECT_EQ(strip.Mode(), mode);
        EXPECT_EQ(strip.Wanted(), wanted);
    }
    // The strip's own double click changed the layout; the next slice image lays it out again.
    view().RadioGroup_SEMDivNum->setItemIndex(2);
    // Moves the strip away from the chosen 16, so that 16 at the end can come only from the
    // recorded image.
    strip.SetDisplayMode(1);
    scan.SetImage(monitoringcycletest::Grey(30));
    TImageInfo semInfo;
    // Marks the image as a SEM image, the kind that the monitor capture is to record here.
    semInfo.BeamSrc = 1;
    Form_KyrMain->AppImageInfo = &semInfo;
    Form_KyrMainSub->AppImageInfo = &semInfo;
    FormMSEMImage->Param.ImagePath = KyrSysInfo->GetHomePath() + QStringLiteral("\\Rec");
    // The record folder has to be ready before the capture writes into it.
    FormMSEMImage->PrepareRecordFolder(-1);
    FormMSEMImage->CaptureMonitorImage(&view());
    // Both main windows point to a local object, so the pointers are cleared before it goes out of
    // scope.
    Form_KyrMain->AppImageInfo = nullptr;
    Form_KyrMainSub->AppImageInfo = nullptr;
    // Makes sure that an image was really recorded; without one the layout check below would say
    // nothing about recording.
    ASSERT_EQ(FormMSEMImage->ImageCount, 1);
    EXPECT_EQ(strip.Mode(), 16);
}

TEST_F(MonitoringCycleTest, MonitorReviewOpensOnItsReviewPageWithTheRecordingsName)
{
    TFormMSEMImage& review = *FormMSEMImage;
    // Two different names show which one the window took when it opened.
    review.Param.ImageName = QStringLiteral("Other");
    review.CurrentImageName = QStringLiteral("Slice");
    // Without images the name chosen stays.
    view().Menu_SubMonitoringSEM->trigger();
    EXPECT_TRUE(review.isVisible());
    EXPECT_EQ(review.Param.ImageName, QStringLiteral("Other"));
    EXPECT_EQ(review.PageControl_MSEM->ActivePage()->objectName(), QStringLiteral("TabSheet_Review"));
    // The window is hidden after each check, so the next isVisible proves a new opening.
    review.hide();
    // A count above 0 is what makes the review take over the recording's current name, here Slice
    // in place of Other.
    review.ImageCount = 3;
    view().KyrBtn_ReviewOpen->Click();
    EXPECT_TRUE(review.isVisible());
    EXPECT_EQ(review.Param.ImageName, QStringLiteral("Slice"));
    review.hide();
    review.Param.ImageName = QStringLiteral("Other");
    // Three images are still counted, so Other stays because of the way the window is opened and
    // not for lack of a recording.
    view().KyrBtn_MSEMReviewClick(nullptr);
    EXPECT_TRUE(review.isVisible());
    EXPECT_EQ(review.Param.ImageName, QStringLiteral("Other")) << "the review button skips the name";
}

TEST_F(MonitoringCycleTest, WithTwoMonitorsAndAMonitoringSemOneScreenShowsTheSem)
{
    const int mine = sm().GetScreenNo(&view());
    const int other = mine == 0 ? 1 : 0;
    struct Case {
        bool option;
        uint8_t mine, other, expected;
    };
    // With the option on, the other screen gets kind 1, the SEM, unless the view's own screen
    // already has it; then the other one gets 0, the ion beam. So 3 and 3 gives 1, while 1 and 1
    // gives 0. With the option off nothing changes.
    for (const Case& c : { Case { true, 0, 0, 1 }, Case { true, 3, 3, 1 }, Case { true, 1, 1, 0 },
             Case { true, 0, 1, 1 }, Case { false, 0, 0, 0 } }) {
        option(c.option);
        sm().SetBeamKind(mine, c.mine);
        sm().SetBeamKind(other, c.other);
        view().SplitMonitorScreens();
        EXPECT_EQ(sm().GetBeamKind(other), c.expected) << c.option << int(c.mine) << int(c.other);
        // The view's own screen keeps its beam in every case; the split changes the other one.
        EXPECT_EQ(sm().GetBeamKind(mine), c.mine);
    }
    // One monitor: nothing to split.
    option(true);
    // Both screens at 0 with the option on gave a split in the first case above, so the single
    // monitor is the one reason for none here.
    SetMonitorProvider(oneMonitor);
    sm().SetBeamKind(other, 0);
    sm().SetBeamKind(mine, 0);
    view().SplitMonitorScreens();
    EXPECT_EQ(sm().GetBeamKind(other), 0);
}

TEST_F(MonitoringCycleTest, TheHardwareMonitorsLampsFollowTheMainWindowsLamps)
{
    // Opening the hardware monitor starts the timer whose handler copies the lamps.
    view().Menu_HardMonitorClick(nullptr);
    ASSERT_TRUE(view().Timer_HardMonitor->enabled());
    Form_KyrMain->SLabel_IonNow->setState(TKYRStatus::ssGood);
    Form_KyrMain->SLabel_IonNow->setCaption(QStringLiteral(" GOOD"));
    Form_KyrMain->SLabel_IonNow->setToolTip(QStringLiteral("Ion Beam On"));
    Form_KyrMain->SLabel_VacNow->setState(TKYRStatus::ssError);
    view().Timer_HardMonitorTimer();
    EXPECT_EQ(view().Label_IonStatus->State(), TKYRStatus::ssGood);
    EXPECT_EQ(view().Label_IonStatus->toolTip(), QStringLiteral("Ion Beam On"));
    EXPECT_EQ(view().Label_VacStatus->State(), TKYRStatus::ssError);
    // A second change and a second tick show that the lamps are copied again each time and not
    // just when the panel opens.
    Form_KyrMain->SLabel_VacNow->setState(TKYRStatus::ssWarning);
    view().Timer_HardMonitorTimer();
    EXPECT_EQ(view().Label_VacStatus->State(), TKYRStatus::ssWarning);
}

TEST_F(MonitoringCycleTest, UndoingTheBrightnessChartsZoomScalesItsLeftAxisToThePointsAgain)
{
    CreateForm(FormEndPoint);
    view().MakeEndPointChart();
    monitorchart::Chart& chart = view().DBChartEndPoint;
    view().SeriesTemp->append(1.0, 40.0);
    view().SeriesTemp->append(2.0, 60.0);
    // This range leaves out both points, 40 and 60, as a zoom would. The checks allow a wider axis
    // afterwards, as long as both points lie on it.
    chart.left->setRange(45.0, 50.0);
    view().DBChartEndPointUndoZoom();
    EXPECT_LE(chart.left->min(), 40.0);
    EXPECT_GE(chart.left->max(), 60.0);
}

TEST_F(MonitoringCycleTest, ADragTowardsTheTopLeftOnTheShownChartUndoesItsZoom)
{
    view().MakeEndPointChart();
    monitorchart::Chart& chart = view().DBChartEndPoint;
    view().SeriesTemp->append(1.0, 40.0);
    view().SeriesTemp->append(2.0, 60.0);
    chart.left->setRange(45.0, 50.0);
    // The operator can press only a chart on screen (the chart view needs
    // to have been shown before it takes a press).
    view().show();
    // Qt shows a widget only when all its parents are shown, so the whole chain above the chart
    // view is made visible.
    for (QWidget* w = chart.view; w; w = w->parentWidget())
        w->show();
    QWidget* vp = chart.view->viewport();
    // A graphics view takes its mouse input through its viewport, so the events go there. The held
    // buttons are those after the event: left on the press, none on the release.
    const auto send = [vp](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    // The release lies 40 pixels further left and 40 higher than the press, which makes it the
    // drag that undoes the zoom.
    send(QEvent::MouseButtonPress, QPointF(60, 60), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(20, 20), Qt::NoButton);
    // Lets queued work run before the axis is read.
    QCoreApplication::processEvents();
    EXPECT_LE(chart.left->min(), 40.0);
    EXPECT_GE(chart.left->max(), 60.0);
}

TEST_F(MonitoringCycleTest, TheScreenManagerMarksTheViewsFrameWhenItsScreenBecomesActive)
{
    TPanel* frame = view().Panel_ImageAreaP;
    const int screen = sm().GetScreenNo(&view());
    TScreenCtrl* record = viewRecord();
    // The record needs its form, its scan control and its beam before the manager can treat the
    // view as the window of this screen.
    record->ImageForm = &view();
    record->ScanCtrl = &scan;
    record->BeamKind = 0;
    // The refresh sets the look of a screen that is not active, so the lime frame below is known
    // to come from the activation.
    sm().RefreshAppWindows();
    EXPECT_EQ(frame->Color(), clBtnFace);
    EXPECT_EQ(frame->BevelOuter(), TPanelBevel::bvRaised);
    ASSERT_TRUE(sm().ActivateScreen(screen));
    EXPECT_EQ(frame->Color(), clLime);
    EXPECT_EQ(frame->BevelInner(), TPanelBevel::bvNone);
    EXPECT_EQ(frame->BevelOuter(), TPanelBevel::bvNone);
    // The record is given a pointer to the view just for this test, so it is taken back at the
    // end.
    record->ImageForm = nullptr;
}

TEST_F(MonitoringCycleTest, TheAnnotationLayerHandsItsLeftPressToTheMemoToolsAndActivatesTheScreenOnRelease)
{
    CreateForm(KYRPropertyDlg_Scratch);
    TScratchPad* pad = view().FScratchPad;
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->parentWidget(), view().DragLine->parentWidget());
    // With the line tool down, a left press starts a line. The right press comes first to show
    // that it adds nothing.
    KYRPropertyDlg_Scratch->KyrBtn_LineAdd->setDown(true);
    pad->OnMouseDown(Qt::RightButton, Qt::NoModifier, 10, 10);
    EXPECT_EQ(pad->Items->Count(), 0);
    pad->OnMouseDown(Qt::LeftButton, Qt::NoModifier, 10, 10);
    EXPECT_EQ(pad->Items->Count(), 1);
    EXPECT_EQ(pad->AddMode, 1);

    const int screen = sm().GetScreenNo(&view());
    const int other = screen == 0 ? 1 : 0;
    TScreenCtrl* record = viewRecord();
    record->ImageForm = &view();
    record->ScanCtrl = &scan;
    record->BeamKind = 0;
    // The other screen is made active and the edit button is raised, so both checks after the
    // release show what the release itself did.
    sm().SetActiveScreen(other);
    KYRPropertyDlg_Scratch->KyrBtn_Edit->setDown(false);
    pad->OnMouseUp(Qt::LeftButton, Qt::NoModifier, 20, 20);
    EXPECT_EQ(sm().ActiveScreen, screen);
    EXPECT_TRUE(KYRPropertyDlg_Scratch->KyrBtn_Edit->Down());
    record->ImageForm = nullptr;
}

TEST_F(MonitoringCycleTest, MonitoringImagesAreThicknessSamplesWithThicknessControlOrAThicknessArea)
{
    EXPECT_FALSE(view().IsThicknessMonitoring()) << "no areas";
    // Thickness control is enough by itself: there is no area yet and no run.
    view().CheckBoxThicknessCtrl->setChecked(true);
    EXPECT_TRUE(view().IsThicknessMonitoring()) << "outside a run too";
    view().CheckBoxThicknessCtrl->setChecked(false);
    addArea();
    // A current area is not enough; its ThickMonit flag has to be set as well.
    view().FCurAreaIndex = 0;
    EXPECT_FALSE(view().IsThicknessMonitoring());
    view().ProcArea->KYRProc()->GetItem(0)->Param.ThickMonit = true;
    EXPECT_TRUE(view().IsThicknessMonitoring());
    // An index of -1 means no current area, so the flag still set on area 0 no longer counts.
    view().FCurAreaIndex = -1;
    EXPECT_FALSE(view().IsThicknessMonitoring());
}

TEST_F(MonitoringCycleTest, InAutomaticModeThePropertiesShownAreACopyOfTheCurrentPointsFile)
{
    CreateForm(FormMonitoringProperty);
    FormAutoProc = new TFormAutoProc();
    ASSERT_TRUE(FormAutoProc->AppendNewRecipe());
    Table& recipes = *FormAutoProc->TableAutoProcRecipe;
    const int recipe = recipes.FieldByName(QStringLiteral("RecipeID")).AsInteger();
    // The parameter file's name is derived from the point's process file, so the view can find it
    // from the ProcFile field alone.
    const QString proc = KyrSysInfo->GetHomePath() + QStringLiteral("\\AutoProcData\\R\\ProcData1.prc");
    const QString msp = MapWindowsPath(TFormAutoProc::GetMspFileName(proc));
    // QFile does not create missing folders, so the folder has to exist before the file is opened
    // for writing.
    QDir().mkpath(QFileInfo(msp).absolutePath());
    {
        QFile f(msp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SLICE_IMAGING_PARAMETER]\r\nImageName=Point\r\n");
    }
    Table& points = *FormAutoProc->TableAutoProcData;
    points.Append();
    // The fields are filled between Append and Post. RecipeID ties the point to the recipe made
    // above, and ProcFile leads to its parameter file.
    points.FieldByName(QStringLiteral("ProcID")).SetAsInteger(0);
    points.FieldByName(QStringLiteral("RecipeID")).SetAsInteger(recipe);
    points.FieldByName(QStringLiteral("ProcFile")).SetAsString(proc);
    points.Post();
    ASSERT_GT(points.RecordCount(), 0);
    const QString before = FormMSEMImage->SliceParaFileName;

    // Not in automatic mode: the window's own file.
    view().KyrBtnDispParaClick(nullptr);
    EXPECT_EQ(FormMSEMImage->SliceParaFileName, before);
    EXPECT_TRUE(FormMonitoringProperty->isVisible());

    Form_KyrMain->SPB_AutoProc->setDown(true);
    view().KyrBtnDispParaClick(nullptr);
    const QString copy = TFactoryForm::DataFile(QStringLiteral("TempMonitoringProp.msp"));
    // The window now works on the temporary copy, so the name differs from that of the point's own
    // file, while the content is the same.
    EXPECT_EQ(FormMSEMImage->SliceParaFileName, copy);
    QFile read(MapWindowsPath(copy));
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_TRUE(read.readAll().contains("ImageName=Point"));
    EXPECT_TRUE(FormMonitoringProperty->isVisible());
    // The button comes up before the window is deleted, so that the view is out of automatic mode
    // when FormAutoProc goes.
    Form_KyrMain->SPB_AutoProc->setDown(false);
    delete FormAutoProc;
    FormAutoProc = nullptr;
}
