// The high-voltage slow-up panel: parameters sent to the column controller,
// the computed curves, the two-minute recording and its automatic start.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineSeries>

#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/AppSelect.h"

// In the parameter grid column 1 is the upper limit, column 2 the time constant, and row n + 1
// belongs to SlowUpParam[n]: ion condenser, ion objective, SEM CL1, SEM CL2.
class ServiceSlowUpPanel : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        // The options must exist before the window is made, because its creation decides by them
        // which pairs to send. A test that needs JSEM sets it before makeService().
        KyrOption = new TOption(home);
    }
    void TearDown() override
    {
        // watchPowerTab() changes this index on the shared main form, so it is put back for the
        // next test.
        Form_KyrMain->AppIndex = 0;
        delete KyrOption;
        KyrOption = nullptr;
        ServiceWindowTest::TearDown();
    }
    // The last parameters sent for a pair, 0 for ion and 1 for SEM. Entries 1 and 3 are the scaled
    // upper limits, entries 2 and 4 the time constants. The list is empty if that pair was never
    // sent.
    static QVariantList sent(int beam)
    {
        return sim().storedValue(QStringLiteral("Hard3.HVSlowup%1").arg(beam)).toList();
    }
    // The service application on screen 1 with its "Power" tab shown.
    static void watchPowerTab(TForm_Service& s)
    {
        Form_KyrMain->AppIndex = appsel::kService;
        s.PageControlService->setActivePage(s.TabPower);
    }
};

TEST_F(ServiceSlowUpPanel, CreationSendsTheIonPairOnlyWithoutJSem)
{
    TForm_Service& s = makeService();
    const double clMin = KyrCom->GetCLMinKV(), clMax = KyrCom->GetCLMaxKV();
    const QVariantList ion = sent(0);
    ASSERT_EQ(ion.size(), 5);
    // The condenser's limit of 26 kV is placed within its range from minimum to maximum and scaled
    // to 10.
    EXPECT_DOUBLE_EQ(ion[1].toDouble(), (26.0 - clMin) / (clMax - clMin) * 10.0);
    EXPECT_DOUBLE_EQ(ion[2].toDouble(), 4.0);
    // The objective is scaled by 35 kV. Its limit of 53 gives about 15.1, so the value may go
    // above 10 and is not cut off.
    EXPECT_DOUBLE_EQ(ion[3].toDouble(), 53.0 / 35.0 * 10.0);
    EXPECT_DOUBLE_EQ(ion[4].toDouble(), 0.5);
    EXPECT_TRUE(sent(1).isEmpty());
    EXPECT_EQ(s.StringGrid_HVSlowupPara->Cells(1, 2), QStringLiteral("53.0"));
    EXPECT_EQ(s.StringGrid_HVSlowupPara->Cells(2, 2), QStringLiteral(" 0.5"));
    EXPECT_EQ(s.StringGrid_HVSlowupPara->Cells(0, 3), QStringLiteral("SEM CL1"));
}

TEST_F(ServiceSlowUpPanel, Ios2ScalesTheObjectiveBy45AndJSemSendsTheSemPair)
{
    useIos2();
    KyrOption->SetOption(QStringLiteral("JSEM"), true);
    makeService();
    // With the 45 kV scale the same limit of 53 gives about 11.8.
    EXPECT_DOUBLE_EQ(sent(0)[3].toDouble(), 53.0 / 45.0 * 10.0);
    const QVariantList sem = sent(1);
    ASSERT_EQ(sem.size(), 5);
    EXPECT_DOUBLE_EQ(sem[1].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(sem[2].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(sem[3].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(sem[4].toDouble(), 10.0);
}

TEST_F(ServiceSlowUpPanel, GridTextThatIsNoNumberLeavesTheValueAndSendTakesTheEditedOne)
{
    TForm_Service& s = makeService();
    // Row 2 is SlowUpParam[1]. The text starts with a number, but the trailing letter makes the
    // whole entry invalid: 12.5 is not taken from it, and the grid keeps what was typed.
    s.StringGrid_HVSlowupPara->setCells(1, 2, QStringLiteral("12.5x"));
    EXPECT_DOUBLE_EQ(s.SlowUpParam[1].UpperLimit, 53.0);
    EXPECT_EQ(s.StringGrid_HVSlowupPara->Cells(1, 2), QStringLiteral("12.5x"));
    s.StringGrid_HVSlowupPara->setCells(1, 2, QStringLiteral("35"));
    EXPECT_DOUBLE_EQ(s.SlowUpParam[1].UpperLimit, 35.0);
    // Nothing goes out before "Send".
    EXPECT_DOUBLE_EQ(sent(0)[3].toDouble(), 53.0 / 35.0 * 10.0);
    s.KyrBtn_HVSlowupParaSend->Click();
    // The edited limit of 35 on the 35 kV scale is exactly 10.
    EXPECT_DOUBLE_EQ(sent(0)[3].toDouble(), 10.0);
}

TEST_F(ServiceSlowUpPanel, CalculateDrawsTheSelectedPairAndTimeConstantZeroIsFlat)
{
    TForm_Service& s = makeService();
    // The time constant stands under the root, log10(sqrt(constant x t) + 1) x limit, so with 0
    // the logarithm is that of 1 and the curve stays at zero whatever the limit.
    s.SlowUpParam[2] = { 0.0, 15.0 }; // SEM CL1 without slow-up
    s.RadioGroup_HVSelect->setItemIndex(1);
    s.KyrBtn_HVSimulationStart->Click();
    // One point a second from 0 to 119, so index 119 is the last.
    ASSERT_EQ(s.Series_HVSumilation->count(), 120);
    for (const QPointF& p : s.Series_HVSumilation->points())
        EXPECT_EQ(p.y(), 0.0) << p.x();
    // SEM CL2 after 119 s: log10(sqrt(1190) + 1) x 6.
    EXPECT_NEAR(s.Series_HVSumilation2->at(119).y(), std::log10(std::sqrt(1190.0) + 1.0) * 6.0, 1e-12);
    // At time zero the root is 0 as well, so any pair of parameters starts from 0 kV.
    EXPECT_DOUBLE_EQ(TForm_Service::SlowUpVoltage(0.0, { 4.0, 26.0 }), 0.0);
}

TEST_F(ServiceSlowUpPanel, ARecordingStopsItselfAfter120SecondsWithAbout480Points)
{
    TForm_Service& s = makeService();
    s.KyrBtn_HVMonitorStart->setDown(true);
    s.KyrBtn_HVMonitorStart->Click();
    // Five seconds more than a recording lasts, so the stop has to come from the recording itself.
    WaitWithMessages(125000);
    EXPECT_FALSE(s.KyrBtn_HVMonitorStart->Down());
    const int n = s.Series_HVMonitor->count();
    // Four points a second for 120 s make 480; the bounds leave room for timer ticks lost or
    // gained at the ends.
    EXPECT_GE(n, 476);
    EXPECT_LE(n, 481);
    EXPECT_EQ(s.Series_HVMonitor2->count(), n);
    EXPECT_LE(s.Series_HVMonitor->at(n - 1).x(), 120.0);
}

TEST_F(ServiceSlowUpPanel, ReleasingMonitorStopsTheRecordingAtOnce)
{
    TForm_Service& s = makeService();
    s.KyrBtn_HVMonitorStart->setDown(true);
    s.KyrBtn_HVMonitorStart->Click();
    WaitWithMessages(10000);
    s.KyrBtn_HVMonitorStart->setDown(false);
    s.KyrBtn_HVMonitorStart->Click();
    const int n = s.Series_HVMonitor->count();
    // About 40 points are due after 10 s.
    EXPECT_GE(n, 38);
    // Another 5 s would add some 20 points if the recording were still running.
    WaitWithMessages(5000);
    EXPECT_EQ(s.Series_HVMonitor->count(), n);
}

TEST_F(ServiceSlowUpPanel, ARecordingAcrossMidnightStaysWhole)
{
    TForm_Service& s = makeService();
    // The test needs to set the time, which only the simulated clock allows; the cast gives null
    // for any other clock and the test ends there.
    auto* clock = dynamic_cast<SimClock*>(&KyrClock());
    ASSERT_NE(clock, nullptr);
    // Thirty seconds before midnight, so a recording of one minute has the day change in its
    // middle. Elapsed time taken from the time of day alone would jump back there.
    clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 30)));
    s.KyrBtn_HVMonitorStart->setDown(true);
    s.KyrBtn_HVMonitorStart->Click();
    WaitWithMessages(60000);
    EXPECT_TRUE(s.KyrBtn_HVMonitorStart->Down());
    // One minute at four points a second is 240, less a few for the timer.
    EXPECT_GE(s.Series_HVMonitor->count(), 236);
}

TEST_F(ServiceSlowUpPanel, TheAutomaticStartNeedsThePowerTabOfTheServiceApplicationAndMonitorUp)
{
    TForm_Service& s = makeService();
    // Not the service application: nothing.
    s.PageControlService->setActivePage(s.TabPower);
    s.AutoStartHVMonitor(1);
    EXPECT_FALSE(s.KyrBtn_HVMonitorStart->Down());
    // Another tab: nothing.
    Form_KyrMain->AppIndex = appsel::kService;
    s.PageControlService->setActivePage(s.TabSheetStage);
    s.AutoStartHVMonitor(1);
    EXPECT_FALSE(s.KyrBtn_HVMonitorStart->Down());

    watchPowerTab(s);
    // With the conditions met, the call selects the pair it was given, draws the computed curves
    // and presses Monitor.
    s.AutoStartHVMonitor(1);
    EXPECT_TRUE(s.KyrBtn_HVMonitorStart->Down());
    EXPECT_EQ(s.RadioGroup_HVSelect->ItemIndex(), 1);
    EXPECT_EQ(s.Series_HVSumilation->count(), 120);
    WaitWithMessages(2000);
    const int n = s.Series_HVMonitor->count();
    // Two seconds give about 8 points, which proves that the recording really runs.
    EXPECT_GE(n, 7);
    // A running recording is not restarted.
    s.AutoStartHVMonitor(0);
    // The second call asked for pair 0. Both the selection and the points recorded so far must
    // stay as they were.
    EXPECT_EQ(s.RadioGroup_HVSelect->ItemIndex(), 1);
    EXPECT_EQ(s.Series_HVMonitor->count(), n);
}

TEST_F(ServiceSlowUpPanel, ARecordingAfterASendFollowsTheComputedCurveUpToTheUpperLimit)
{
    KyrOption->SetOption(QStringLiteral("JSEM"), true);
    TForm_Service& s = makeService();
    // Without power the SEM condensers would not follow the curve in the second pass.
    KyrCom->SetJSemCL1Power(true);
    KyrCom->SetJSemCL2Power(true);
    // The ion lenses set to the tops of their supplies, each rising towards
    // its set voltage: the condenser's 27.5 kV, the objective's 34.965 kV.
    KyrCom->SetCL(10.0);
    for (auto set : { &TKyrCom::SetOLCoarse, &TKyrCom::SetOLFine, &TKyrCom::SetOLSuperFine })
        (KyrCom->*set)(10.0);
    // The objective's three set values add up to 0.999 of its 35 kV, that is 34.965. The SEM
    // condensers get a value so large that it never limits them.
    const double setVoltage[4] = { 27.5, (0.9 + 0.09 + 0.009) * 10.0 * 3.5, 1.0e9, 1.0e9 };
    // "FIB" records the ion condenser and objective, "SEM" the two J-type condensers.
    for (const int select : { 0, 1 }) {
        s.RadioGroup_HVSelect->setItemIndex(select);
        // Sending starts the rise in the instrument, so the recording has to be started right
        // after it for the two time scales to agree.
        s.KyrBtn_HVSlowupParaSendClick(&s);
        s.KyrBtn_HVSimulationStartClick(&s);
        s.KyrBtn_HVMonitorStart->setDown(true);
        s.KyrBtn_HVMonitorStart->Click();
        WaitWithMessages(60000);
        // The ion pair goes out before the send's 500 ms pause, the SEM pair after it.
        const double sentBefore = select == 0 ? 0.5 : 0.0;
        // The ion pair occupies rows 0 and 1 of the parameters, the SEM pair rows 2 and 3.
        const int firstRow = select == 0 ? 0 : 2;
        const TSlowUpParam first = s.SlowUpParam[firstRow];
        // A lens follows the curve until the lowest of three bounds is met. The ion condenser ends
        // at its limit of 26 kV, below its set 27.5; the objective ends at its set 34.965 kV,
        // below its limit of 53.
        const auto expected = [&](double t, int row) {
            const TSlowUpParam& p = s.SlowUpParam[row];
            return std::min({ TForm_Service::SlowUpVoltage(t, p), p.UpperLimit, setVoltage[row] });
        };
        ASSERT_GE(s.Series_HVMonitor->count(), 200) << select;
        int compared = 0;
        for (int i = 0; i < s.Series_HVMonitor->count(); ++i) {
            const double t = s.Series_HVMonitor->at(i).x() + sentBefore;
            // The curve is steepest at the start: the ion condenser, with constant 4 and limit 26,
            // gains log10(2) x 26, about 7.8 kV, in the first quarter second. A small lag there
            // would exceed the tolerance of 0.25.
            if (t < 5.0)
                continue;
            // The readings lag the curve by the instrument's publishing step
            // and the read-backs' resolution (0.05 kV for the SEM condensers).
            EXPECT_NEAR(s.Series_HVMonitor->at(i).y(), expected(t, firstRow), 0.25) << select << " " << t;
            EXPECT_NEAR(s.Series_HVMonitor2->at(i).y(), expected(t, firstRow + 1), 0.25) << select << " " << t;
            ++compared;
        }
        // Guards against a loop that passes because it skipped nearly everything; 55 s at four
        // points a second are about 220.
        EXPECT_GT(compared, 150) << select;
        // The first lens reaches its upper limit and holds it; the objective
        // stops at its set voltage.
        EXPECT_NEAR(s.Series_HVMonitor->at(s.Series_HVMonitor->count() - 1).y(), first.UpperLimit, 0.05) << select;
        if (select == 0)
            EXPECT_NEAR(s.Series_HVMonitor2->at(s.Series_HVMonitor2->count() - 1).y(), setVoltage[1], 0.05);
        // The recording must be stopped before the next pass, which starts a new one for the other
        // pair.
        s.KyrBtn_HVMonitorStart->setDown(false);
        s.KyrBtn_HVMonitorStart->Click();
    }
}
