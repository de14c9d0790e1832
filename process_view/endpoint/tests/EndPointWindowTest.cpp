/*
 * Tests the end-point monitor window together with the process view that mirrors it. Advancing the
 * simulated clock fires the sampling timer, whose points go into the curves of both windows;
 * buttons are worked by calling their handlers directly. The windows are globals shared by the
 * helpers and the tests, so a test has to set the ACB button, the user level and the areas before
 * it starts sampling, since these decide what is measured.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QValueAxis>
#include <QXYSeries>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/tests/MonitorWindowFixture.h"

namespace endpointwindowtest
{

using monitorwindows::MonitorWindowTest;

class EndPointWindowTest : public MonitorWindowTest
{
protected:
    static TFormEndPoint& monitor() { return *FormEndPoint; }
    static std::vector<QPointF> points(const QXYSeries* s)
    {
        // Copied into a vector so that curves can be compared whole and kept after the series
        // changes.
        const QList<QPointF> p = s->points();
        return { p.begin(), p.end() };
    }
    // Starts sampling over an area without the ACB, as the processing does.
    void startOnArea()
    {
        addArea(100, 50, 199, 99);
        // The button is released before the start, because a start with it down also puts the main
        // ACB on.
        monitor().KyrBtnAcb->setDown(false);
        // The corners are passed bottom right first, so the check of MonitoringArea also covers
        // their sorting.
        monitor().StartMonitoringArea(199, 99, 100, 50);
    }
};

TEST_F(EndPointWindowTest, SamplesFollowTheSimulatedClockIntoBothCharts)
{
    startOnArea();
    EXPECT_EQ(monitor().MonitoringArea, QRect(QPoint(100, 50), QPoint(199, 99)));
    // At one sample per 100 ms, 1100 ms gives eleven, at 0.0 to 1.0 s.
    testenv::clock().advance(1100);
    ASSERT_EQ(monitor().SeriesTemp->count(), 11);
    EXPECT_DOUBLE_EQ(monitor().SeriesTemp->at(10).x(), 1.0);
    EXPECT_EQ(points(FactoryForm->SeriesTemp), points(monitor().SeriesTemp));
    EXPECT_EQ(FactoryForm->DBChartEndPoint.bottom->min(), 0.0);

    // A pause skips five ticks; the time scale goes on where it stopped.
    monitor().PauseSampling();
    monitor().ResumeSampling();
    // These 500 ms are the five skipped ticks, so the count stays at 11; the next 100 ms bring the
    // twelfth sample, at 1.1 s.
    testenv::clock().advance(500);
    EXPECT_EQ(monitor().SeriesTemp->count(), 11);
    testenv::clock().advance(100);
    ASSERT_EQ(monitor().SeriesTemp->count(), 12);
    EXPECT_DOUBLE_EQ(monitor().SeriesTemp->at(11).x(), 1.1);

    monitor().StopMonitoring();
    EXPECT_FALSE(monitor().TimerSampBright->enabled());
    // A further second would add ten points if the timer were still running.
    testenv::clock().advance(1000);
    EXPECT_EQ(monitor().SeriesTemp->count(), 12);
}

TEST_F(EndPointWindowTest, NobodyLoggedInDrawsTheNegatedContrastEvenWithTheAcbUp)
{
    ASSERT_EQ(KyrSysInfo->GetUserLevel(), 0);
    KyrCom->SetContrast(6.5);
    // The contrast is read back, so the comparison uses the value KyrCom reports and not the 6.5
    // requested.
    const double contrast = KyrCom->GetContrast();
    startOnArea();
    testenv::clock().advance(300);
    ASSERT_GE(monitor().SeriesTemp->count(), 3);
    for (const QPointF& p : points(monitor().SeriesTemp))
        EXPECT_DOUBLE_EQ(p.y(), -contrast);
}

TEST_F(EndPointWindowTest, AServiceUserSamplesTheCentreHalfOfTheImage)
{
    // With this level and the ACB button up, the sample is the image's brightness instead of the
    // negated contrast.
    KyrSysInfo->UserLevel = 3;
    // The bright block starts at row 75, while the monitored area starts at row 50. Measuring the
    // area would mix in dark rows, so a mean of exactly 90 shows that the centre is what counts.
    paint(QColor(10, 10, 10), [](QPainter& p) { p.fillRect(100, 75, 200, 150, QColor(90, 90, 90)); });
    startOnArea();
    testenv::clock().advance(200);
    ASSERT_GE(monitor().SeriesTemp->count(), 1);
    EXPECT_DOUBLE_EQ(monitor().SeriesTemp->at(0).y(), 90.0);
}

TEST_F(EndPointWindowTest, TheSavedReferenceComesBackFromItsTable)
{
    startOnArea();
    testenv::clock().advance(500);
    monitor().StopMonitoring();
    const std::vector<QPointF> sampled = points(monitor().SeriesTemp);
    ASSERT_EQ(sampled.size(), 5u);
    // The button is down before saving, so the saved curve is shown at once; the next test saves
    // with it up and finds the curve hidden.
    monitor().BtnDispRef->setDown(true);
    monitor().BtnSaveRefClick(monitor().BtnSaveRef);
    EXPECT_TRUE(monitor().SeriesBase->isVisible());
    EXPECT_EQ(points(monitor().SeriesBase), sampled);
    EXPECT_EQ(points(FactoryForm->SeriesBase), sampled);
    EXPECT_EQ(FactoryForm->MenuDispRef->text(), QStringLiteral("Hide Reference Data"));

    // A new start empties the sampling curve but not the reference.
    monitor().StartMonitoringArea(100, 50, 199, 99);
    EXPECT_EQ(monitor().SeriesTemp->count(), 0);
    // setDown() sets the state and the call after it runs the handler, which is the part that
    // shows or hides the curve.
    monitor().BtnDispRef->setDown(false);
    monitor().BtnDispRefClick(monitor().BtnDispRef);
    EXPECT_FALSE(monitor().SeriesBase->isVisible());
    EXPECT_EQ(FactoryForm->MenuDispRef->text(), QStringLiteral("Show Reference Data"));
    monitor().BtnDispRef->setDown(true);
    monitor().BtnDispRefClick(monitor().BtnDispRef);
    // Hiding and showing again leaves the stored points as they were.
    EXPECT_EQ(points(monitor().SeriesBase), sampled);

    // Saving an empty curve leaves an empty reference.
    monitor().StopMonitoring();
    // No time passes between this start and the stop, so the sampling curve is empty when it is
    // saved.
    monitor().StartMonitoringArea(100, 50, 199, 99);
    monitor().StopMonitoring();
    monitor().BtnSaveRefClick(monitor().BtnSaveRef);
    EXPECT_EQ(monitor().SeriesBase->count(), 0);
}

TEST_F(EndPointWindowTest, TheViewSavesAndTogglesTheReferenceAsTheMonitorsButtonsDo)
{
    startOnArea();
    testenv::clock().advance(500);
    monitor().StopMonitoring();
    const std::vector<QPointF> sampled = points(monitor().SeriesTemp);
    EndPointSaveReference();
    EXPECT_FALSE(monitor().SeriesBase->isVisible()) << "saved, not yet shown";
    // The reference starts hidden, so the first toggle shows it. After each one the returned
    // value, the monitor's button, both charts and the menu text have to agree.
    for (const bool shown : { true, false, true }) {
        EXPECT_EQ(EndPointToggleReference(), shown);
        EXPECT_EQ(monitor().BtnDispRef->Down(), shown);
        EXPECT_EQ(monitor().SeriesBase->isVisible(), shown);
        EXPECT_EQ(FactoryForm->SeriesBase->isVisible(), shown);
        EXPECT_EQ(FactoryForm->MenuDispRef->text(),
            shown ? QStringLiteral("Hide Reference Data") : QStringLiteral("Show Reference Data"));
    }
    EXPECT_EQ(points(FactoryForm->SeriesBase), sampled);
}

TEST_F(EndPointWindowTest, TheViewStartsStopsPausesAndResumesTheMonitorWithItsPanel)
{
    addArea(100, 50, 199, 99);
    monitor().KyrBtnAcb->setDown(false);
    FactoryForm->Panel_EPMCtrl->show();
    FactoryForm->show();
    FactoryForm->StartEndPointMonitor(0);
    EXPECT_TRUE(monitor().BtnStart->Down());
    // The view hands over the corners of the only area there is.
    EXPECT_EQ(monitor().MonitoringArea, QRect(QPoint(100, 50), QPoint(199, 99)));
    FactoryForm->PauseEndPointMonitor();
    EXPECT_FALSE(monitor().TimerSampBright->enabled());
    // The pause sets the number of ticks to skip; they are used up once the timer runs again.
    EXPECT_EQ(monitor().SkipCount, 5);
    FactoryForm->ResumeEndPointMonitor();
    EXPECT_TRUE(monitor().TimerSampBright->enabled());
    FactoryForm->StopEndPointMonitor();
    EXPECT_FALSE(monitor().BtnStart->Down());
    EXPECT_FALSE(monitor().TimerSampBright->enabled());
}

TEST_F(EndPointWindowTest, TheAcbButtonPutsTheMainAcbOnOverTheFrameInTheArea)
{
    addArea(100, 50, 199, 99);
    // The main ACB has to be up beforehand, or finding it down after the start would prove
    // nothing.
    ASSERT_FALSE(Form_KyrMain->SPB_ACB->Down());
    monitor().StartMonitoringArea(100, 50, 199, 99);
    EXPECT_TRUE(Form_KyrMain->SPB_ACB->Down());
    // The editor's first frame over the 100 x 50 area is 80 x 40 at (10, 5).
    EXPECT_EQ(monitor().MeasuredRect(), QRect(110, 55, 80, 40));
    monitor().StopMonitoring();
    // With the monitor's own button up, the same start has to end with the main ACB up.
    monitor().KyrBtnAcb->setDown(false);
    monitor().StartMonitoringArea(100, 50, 199, 99);
    EXPECT_FALSE(Form_KyrMain->SPB_ACB->Down());
}

// A scan that never stops.
class StuckScan : public TAxScanForm
{
public:
    // Code that waits for the scan to end gets the same answer each time and runs into its time
    // limit.
    int16_t IsScanning() override { return 1; }
};

// Swaps the scan through makeScan, so the rest of the fixture works unchanged with one that stays
// busy.
class EndPointStuckScanTest : public EndPointWindowTest
{
protected:
    std::unique_ptr<TAxScanForm> makeScan() override { return std::make_unique<StuckScan>(); }
};

TEST_F(EndPointStuckScanTest, AFrameCountChangeWaitsTenSecondsForTheScanThenKeepsTheCount)
{
    // Gives the count a known value, so the check after the failed change shows that it was left
    // alone.
    scan->AddScanFrameAvgMax = 1;
    sm().SetEyeDownOfForm(FactoryForm, true);
    ASSERT_TRUE(sm().IsEyeDownOfForm(FactoryForm));
    const int64_t start = GetTickCount();
    monitor().ComboBoxFrameCount->setItemIndex(2);
    monitor().ComboBoxFrameCountChange(monitor().ComboBoxFrameCount);
    EXPECT_GE(GetTickCount() - start, 10000);
    // The second of slack allows for the steps in which the wait is made, while still catching a
    // wait that runs on or is done twice.
    EXPECT_LT(GetTickCount() - start, 11000);
    EXPECT_EQ(scan->AddScanFrameAvgMax, 1);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("10 seconds")));
}

TEST_F(EndPointWindowTest, AFrameCountChangeRestartsTheLiveImageWithTheNewCount)
{
    sm().SetEyeDownOfForm(FactoryForm, true);
    monitor().ComboBoxFrameCount->setItemIndex(3);
    monitor().ComboBoxFrameCountChange(monitor().ComboBoxFrameCount);
    // The entry at index 3 stands for 20 frames; the empty dialog list shows that the wait for the
    // scan did not run out.
    EXPECT_EQ(scan->AddScanFrameAvgMax, 20);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // Hiding the window puts the scan back to single frames.
    monitor().show();
    // The window is shown first because hiding one that is not visible sends no hide event in Qt.
    monitor().hide();
    EXPECT_EQ(scan->AddScanFrameAvgMax, 1);
    EXPECT_EQ(monitor().ComboBoxFrameCount->ItemIndex(), 0);
}

TEST_F(EndPointWindowTest, ChangingTheMonitoringAreaWithoutAreasIsRefused)
{
    monitor().KyrBtnChangeMonitoringAreaClick(monitor().KyrBtnChangeMonitoringArea);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Process data is not exist.") });
    EXPECT_FALSE(FormEditAcbArea->isVisible());
    addArea(10, 10, 59, 39);
    // The editor by itself refuses an index of -1, yet here it opens with the area's image, so the
    // button deals with the missing selection before the editor loads.
    FactoryForm->ProcArea->CurrentIndex = -1;
    monitor().KyrBtnChangeMonitoringAreaClick(monitor().KyrBtnChangeMonitoringArea);
    EXPECT_TRUE(FormEditAcbArea->isVisible());
    EXPECT_EQ(FormEditAcbArea->EditMode, 0);
    EXPECT_EQ(FormEditAcbArea->windowTitle(), QStringLiteral("Edit ACB Area"));
    // Both corners count: 10 to 59 is 50 pixels and 10 to 39 is 30.
    EXPECT_EQ(FormEditAcbArea->ImageSize(), QSize(50, 30));
}

} // namespace endpointwindowtest
