// The A-type column's hardware monitor on the simulated column: its polling
// and pages, and the cooling-water recovery driven tick by tick with the
// column's reports posted by the test.
#include <gtest/gtest.h>

#include "columns/asem/ZSemMonitorForm.h"
#include "columns/asem/tests/ZSEMSequenceFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace zsemmonitortest
{
// Fixture that drives the recovery by hand. Tests post reports into the link's mailbox and call
// the timer handlers directly, or advance the test clock where the timing itself matters.
class ZSemMonitorTest : public ZSEMSequenceTest
{
protected:
    void SetUp() override
    {
        ZSEMSequenceTest::SetUp();
        // The test posts the column's reports itself.
        column().setStatusInterval(0);
        create();
    }
    // The window and its wait window; the column's answers to the
    // creation's requests are dropped, so each test posts what it needs.
    void create()
    {
        // The wait window is made before the monitor, since the recovery writes its message there.
        // The dialog record is cleared in between, so texts counted by a test come from the
        // monitor's creation or later.
        CreateForm(Form_TimeWaitMessage);
        testenv::dialogs().clear();
        CreateForm(Form_ZSemMonitor);
        driver_->mailbox().clear();
        column().clearReceived();
        sim().clearCalls();
    }
    void TearDown() override
    {
        // The windows go first, while the link and the simulated column set up by the base fixture
        // still exist.
        FreeForms();
        ZSEMSequenceTest::TearDown();
    }
    static TForm_ZSemMonitor& mon() { return *Form_ZSemMonitor; }
    // Builds the 0x112 report: byte 0 is the water flow (0 for failed, 1 for flowing), byte 3 the
    // state of V3 and byte 6 the touch value.
    void postVac(uint8_t flow, uint8_t v3 = 0, uint8_t touch = 0)
    {
        driver_->mailbox().post(CanFrame(0x112, 8, { flow, 0, 0, v3, 0, 0, touch, 0 }));
    }
    // The reading travels in tenths of a degree as a 16-bit number, so 304 stands for 30.4.
    void postTemperature(uint16_t tenths)
    {
        TCanObject f = CanFrame(0x18B, 2);
        CanPut16(f, 0, tenths);
        driver_->mailbox().post(f);
    }
    // The water and power signals the column received, as "water 0", "power 1".
    std::vector<std::string> waterPowerSignals()
    {
        std::vector<std::string> out;
        for (const TCanObject& f : column().received())
            if (f.Id == 0x53D || f.Id == 0x53E)
                out.push_back((f.Id == 0x53D ? "water " : "power ") + std::to_string(f.Data[0]));
        return out;
    }
    // Keeps just the raising and clearing of the monitor's two recovery errors, which appear as
    // 125 and 75 in the tests, and drops the other calls the simulation recorded.
    static std::vector<std::string> systemErrorCalls()
    {
        std::vector<std::string> out;
        for (const SimCall& c : sim().calls())
            if ((c.method == QLatin1String("RaiseSystemError") || c.method == QLatin1String("ClearSystemError"))
                && (c.args.value(0).toInt() == TForm_ZSemMonitor::kErrWaterFlow
                    || c.args.value(0).toInt() == TForm_ZSemMonitor::kErrPowerRecover))
                out.push_back(c.method.toStdString() + " " + c.args.value(0).toString().toStdString());
        return out;
    }
    static QString waitText() { return Form_TimeWaitMessage->Label_Message->Caption(); }
    // A failure seen by the monitor and the first recovery step run.
    void failAndSwitchOff()
    {
        // Two handlers take part: the monitor's tick only notes the failure, and the recovery's
        // tick switches off and starts cooling. An ASSERT that fails in here leaves this helper
        // but not the calling test, which then goes on.
        postVac(0);
        mon().Timer_EOMonitorTimer();
        ASSERT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterFailed);
        mon().Timer_WaterFlowRecoverTimer();
        ASSERT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterCooling);
    }
    // Compared letter for letter with the window's caption, so spelling, spaces and line ends must
    // stay equal to the program's text.
    static constexpr const char* kWait = "Please Wait ...\r\n  SEM water flow has failed\r\n  Temperture : ";
};
} // namespace zsemmonitortest

using zsemmonitortest::ZSemMonitorTest;

TEST_F(ZSemMonitorTest, AWaterFailureRaises125SwitchesOffAndHalfASecondLaterReportsTheFlowFailed)
{
    // The watch is already running after creation; no test has to press the button first.
    EXPECT_TRUE(mon().KyrBtn_MonitorStart->Down());
    EXPECT_TRUE(mon().Timer_EOMonitor->enabled());
    postVac(0);
    mon().Timer_EOMonitorTimer();
    EXPECT_TRUE(mon().Timer_WaterFlowRecover->enabled());
    // -1 stands for no reading yet, and the wait window shows it as stars further down.
    EXPECT_DOUBLE_EQ(can().Temperature, -1.0);
    EXPECT_TRUE(waterPowerSignals().empty()) << "the monitor only notices";

    // One call does the whole first step, including the half second between the two signals, which
    // passes on the test clock.
    mon().Timer_WaterFlowRecoverTimer();
    EXPECT_EQ(systemErrorCalls(), std::vector<std::string> { "RaiseSystemError 125" });
    // The order matters here: power goes off first and the water 500 ms after it.
    EXPECT_EQ(waterPowerSignals(), (std::vector<std::string> { "power 0", "water 0" }));
    const std::vector<int64_t> at = column().receivedAt();
    // Stops the test before the two times are indexed, should a signal be lacking.
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[1] - at[0], 500);
    EXPECT_TRUE(Form_TimeWaitMessage->isVisible());
    EXPECT_EQ(waitText(), QLatin1String(kWait) + QStringLiteral("**.*")) << "no reading yet";
    // With no Cancel button the user cannot break off the wait from this window.
    EXPECT_FALSE(Form_TimeWaitMessage->Btn_Cancel->isVisible());
    EXPECT_TRUE(mon().Timer_WaterFlowRecover->enabled());

    // The first reading shows; the same whole degree does not redraw it.
    postTemperature(304);
    mon().Timer_WaterFlowRecoverTimer();
    EXPECT_EQ(waitText(), QLatin1String(kWait) + QStringLiteral("30.4"));
    // 30.1 has the same whole degree as 30.4, so the old text stays although the reading changed.
    // With 29.8 the whole degree drops from 30 to 29 and the text is written again.
    postTemperature(301);
    mon().Timer_WaterFlowRecoverTimer();
    EXPECT_EQ(waitText(), QLatin1String(kWait) + QStringLiteral("30.4"));
    postTemperature(298);
    mon().Timer_WaterFlowRecoverTimer();
    EXPECT_EQ(waitText(), QLatin1String(kWait) + QStringLiteral("29.8"));
}

TEST_F(ZSemMonitorTest, TheRecoveryGoesOnOnlyWhenCooledBetweenZeroAnd271AndTheColumnReportsFlowAgain)
{
    struct Case {
        int tenths; // -1: no reading
        uint8_t flow;
        int state;
    };
    // Both limits are exclusive, in tenths: 0 and 271 keep cooling, 1 and 270 go on. The row with
    // 270 and no flow shows that a good temperature is not enough by itself. The row without a
    // reading stands first, before a case has posted a temperature.
    const Case cases[] = {
        { -1, 1, TForm_ZSemMonitor::kWaterCooling },
        { 0, 1, TForm_ZSemMonitor::kWaterCooling },
        { 271, 1, TForm_ZSemMonitor::kWaterCooling },
        { 350, 1, TForm_ZSemMonitor::kWaterCooling },
        { 270, 0, TForm_ZSemMonitor::kWaterCooling },
        { 270, 1, TForm_ZSemMonitor::kWaterAskPower },
        { 1, 1, TForm_ZSemMonitor::kWaterAskPower },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tenths);
        // New windows for each case, because the state left by the previous one would keep
        // failAndSwitchOff() from starting at idle.
        FreeForms();
        create();
        failAndSwitchOff();
        // Drops the "power 0" and "water 0" of the switching off, so that only a signal from the
        // next step is compared.
        column().clearReceived();
        if (c.tenths >= 0)
            postTemperature(static_cast<uint16_t>(c.tenths));
        postVac(c.flow);
        mon().Timer_WaterFlowRecoverTimer();
        EXPECT_EQ(mon().WaterFlowState(), c.state);
        // The column is told "water 1" exactly when the state leaves cooling. The recovery timer
        // runs on in both outcomes, either to look again or to put the question.
        const bool told = c.state == TForm_ZSemMonitor::kWaterAskPower;
        EXPECT_EQ(waterPowerSignals(), told ? std::vector<std::string> { "water 1" } : std::vector<std::string> {});
        EXPECT_TRUE(mon().Timer_WaterFlowRecover->enabled());
    }
}

TEST_F(ZSemMonitorTest, CancelAsksAgainHalfASecondLaterAndOKPowersOnWithdrawsTheErrorsAndClosesTheWait)
{
    failAndSwitchOff();
    postTemperature(250);
    postVac(1);
    mon().Timer_WaterFlowRecoverTimer();
    ASSERT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterAskPower);
    column().clearReceived();
    sim().clearCalls();

    // The answer has to be queued before the clock moves, as the question is asked and answered
    // while advance() runs.
    testenv::dialogs().answer(mrCancel);
    testenv::clock().advance(500);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Water flow resumed. Power recover O.K. ?") });
    EXPECT_TRUE(waterPowerSignals().empty());
    // Pins the delay after a Cancel: at 499 ms there is still one question, and one more
    // millisecond brings the second.
    testenv::clock().advance(499);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    testenv::dialogs().answer(mrOk);
    testenv::clock().advance(1);
    EXPECT_EQ(testenv::dialogs().texts().size(), 2);
    EXPECT_EQ(waterPowerSignals(), std::vector<std::string> { "power 1" });
    // Both errors are withdrawn, although the switching off raised 125 alone.
    EXPECT_EQ(systemErrorCalls(), (std::vector<std::string> { "ClearSystemError 125", "ClearSystemError 75" }));
    EXPECT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterIdle);
    EXPECT_FALSE(mon().Timer_WaterFlowRecover->enabled());
    EXPECT_FALSE(Form_TimeWaitMessage->isVisible());

    // A later failure is taken up again.
    postVac(0);
    mon().Timer_EOMonitorTimer();
    EXPECT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterFailed);
}

TEST_F(ZSemMonitorTest, AFailureSeenDuringARecoveryStartsNoSecondOne)
{
    failAndSwitchOff();
    column().clearReceived();
    sim().clearCalls();
    // Repeated failure reports during cooling neither change the state nor send signals nor raise
    // the error again. A failure is taken up anew once the state is back at idle, as the test
    // before shows.
    for (int i = 0; i < 3; ++i) {
        postVac(0);
        mon().Timer_EOMonitorTimer();
    }
    EXPECT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterCooling);
    EXPECT_TRUE(waterPowerSignals().empty());
    EXPECT_TRUE(systemErrorCalls().empty());
}

TEST_F(ZSemMonitorTest, ReleasingMonitorStartStopsTheWatchAndAPressTakesTheIntervalChosenMeanwhile)
{
    mon().KyrBtn_MonitorStart->setDown(false);
    mon().KyrBtn_MonitorStartClick(mon().KyrBtn_MonitorStart);
    postVac(0);
    // Long enough for ten polls at the 500 ms interval, so a watch still running would have seen
    // the failure.
    testenv::clock().advance(5000);
    EXPECT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterIdle);
    EXPECT_TRUE(waterPowerSignals().empty());

    mon().SpinEdit_TimerInterval->setValue(1200);
    // While the watch is off the new value stays in the edit box. The timer keeps 500 until the
    // button is pressed, then takes 1200.
    EXPECT_EQ(mon().Timer_EOMonitor->interval(), 500);
    EXPECT_FALSE(mon().Timer_EOMonitor->enabled());
    mon().KyrBtn_MonitorStart->setDown(true);
    mon().KyrBtn_MonitorStartClick(mon().KyrBtn_MonitorStart);
    EXPECT_EQ(mon().Timer_EOMonitor->interval(), 1200);
    // The failure posted while the watch was off is still waiting in the mailbox, so the first
    // poll after 1200 ms finds it without a new report.
    testenv::clock().advance(1200);
    EXPECT_EQ(mon().WaterFlowState(), TForm_ZSemMonitor::kWaterFailed);

    // While polling, a new interval also asks the column for all values.
    column().clearReceived();
    mon().SpinEdit_TimerInterval->setValue(300);
    EXPECT_EQ(mon().Timer_EOMonitor->interval(), 300);
    EXPECT_FALSE(column().received().empty());
}

TEST_F(ZSemMonitorTest, TheShownPageShowsTheColumnsReportsAndTheOthersAreLeftAlone)
{
    struct V3Case {
        uint8_t state;
        const char* text;
    };
    // States 0 to 3 have texts of their own, and 7 stands in for a number outside them. The last
    // text must match the label as the program spells it.
    for (const V3Case c : { V3Case { 0, "Close" }, V3Case { 1, "Open" }, V3Case { 2, "Error(Open)" },
             V3Case { 3, "Error(Close)" }, V3Case { 7, "Unkown" } }) {
        postVac(1, c.state);
        mon().Timer_EOMonitorTimer();
        EXPECT_EQ(mon().ValueLabel(QStringLiteral("V3"))->Caption(), QLatin1String(c.text));
    }
    EXPECT_EQ(mon().Label_WaterFlowValue->Caption(), QStringLiteral("Good"));
    EXPECT_EQ(mon().Label_TouchValue->Caption(), QStringLiteral("NONE"));
    // Touch is set on the link itself here, not through the last argument of postVac().
    can().Touch = true;
    postTemperature(312);
    postVac(0);
    mon().Timer_EOMonitorTimer();
    EXPECT_EQ(mon().Label_WaterFlowValue->Caption(), QStringLiteral("No Flow"));
    EXPECT_EQ(mon().Label_WaterFlowValue->FontColor(), clRed);
    EXPECT_EQ(mon().Label_TouchValue->Caption(), QStringLiteral("ON"));
    EXPECT_EQ(mon().Label_TouchValue->FontColor(), clRed);
    EXPECT_EQ(mon().Label_TemperatureValue->Caption(), QStringLiteral("31.2"));

    // The EHT page is filled only once shown; the power word shows when a
    // status came.
    can().EHTMonit = 15000;
    // The value is there but its page is not shown, so the label stays empty. The power word still
    // reads -1, as no status report has come.
    mon().Timer_EOMonitorTimer();
    EXPECT_EQ(mon().ValueLabel(QStringLiteral("EHTMonitor"))->Caption(), QString());
    EXPECT_EQ(mon().Label_PowerValue->Caption(), QStringLiteral("-1"));
    mon().PageControl_HWMonitor->setActivePage(mon().TabSheet_EHT);
    // Byte 0, 0x84, appears as the power word "0084" and byte 1, 0x10, as the status "10", both in
    // hexadecimal. The values on the page are padded on the left to eight characters.
    driver_->mailbox().post(CanFrame(0x142, 8, { 0x84, 0x10 }));
    mon().Timer_EOMonitorTimer();
    EXPECT_EQ(mon().ValueLabel(QStringLiteral("EHTMonitor"))->Caption(), QStringLiteral("   15000"));
    EXPECT_EQ(mon().ValueLabel(QStringLiteral("EHT Status"))->Caption(), QStringLiteral("      10"));
    EXPECT_EQ(mon().Label_PowerValue->Caption(), QStringLiteral("0084"));
}
