// The monitoring panel's interval, its refusals and the thickness control
// that shortens the last interval and then ends the argon milling.
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "screens/manager/ScreenManager.h"

namespace
{

// The dialogs are scripted, so the tests can play the operator's typing without a window waiting
// for input.
class MonitoringControlTest : public FactoryViewFixture
{
protected:
    // The answer has to be in place before the click, because the handler asks for the interval
    // and acts on it within the same call.
    void enter(const QString& text)
    {
        testenv::dialogs().answerInput(text);
        view().BtnMonitoringIntervalClick(nullptr);
    }
};

TEST_F(MonitoringControlTest, TheEnteredIntervalRunsTheTimerAndANegativeOneStopsIt)
{
    view().RadioButtonTimeInterval->setChecked(true);
    EXPECT_TRUE(view().BtnMonitoringInterval->isEnabled());
    EXPECT_TRUE(view().TimerMonitoring->enabled());
    enter(QStringLiteral("45"));
    // The entry is in seconds and the timer counts milliseconds, so 45 becomes 45 * 1000 = 45000.
    EXPECT_EQ(view().TimerMonitoring->interval(), 45000);
    EXPECT_TRUE(view().TimerMonitoring->enabled());
    EXPECT_EQ(view().BtnMonitoringInterval->Caption(), QStringLiteral("  45"));

    // A refused text keeps the last interval of 45 but still leaves the timer off, so a refusal
    // also ends the periodic presses.
    enter(QStringLiteral("abc"));
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Invalid Value! Please Retry.")));
    EXPECT_EQ(view().FMonitoringInterval, 45);
    EXPECT_FALSE(view().TimerMonitoring->enabled());

    // The empty optional is an input box left without an answer. The timer is already off from the
    // refusal above, so this shows that it is not started again.
    testenv::dialogs().answerInput(std::nullopt);
    view().BtnMonitoringIntervalClick(nullptr);
    EXPECT_EQ(view().FMonitoringInterval, 45);
    EXPECT_FALSE(view().TimerMonitoring->enabled());

    // A negative entry is stored as 0, not as -5.
    enter(QStringLiteral("-5"));
    EXPECT_EQ(view().FMonitoringInterval, 0);
    EXPECT_FALSE(view().TimerMonitoring->enabled()) << "no interval, no periodic cycles";
    // Going to one slice and back chooses the time mode anew. With an interval of 0 that choice
    // must not start the timer, as it did at the top of this test.
    view().RadioButtonOneSlice->setChecked(true);
    view().RadioButtonTimeInterval->setChecked(true);
    EXPECT_FALSE(view().TimerMonitoring->enabled());
}

TEST_F(MonitoringControlTest, ThicknessControlKeepsMonitoringOn)
{
    view().CheckBoxThicknessCtrl->setChecked(true);
    EXPECT_TRUE(view().CkBox_Monitoring->Checked());
    // The box ticks itself again. Comparing the whole list below also proves that this raises the
    // message just once.
    view().CkBox_Monitoring->setChecked(false);
    EXPECT_TRUE(view().CkBox_Monitoring->Checked());
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Cannot turn off because Thickness Control is available.") });
    // Thickness control has to go first; after that the monitoring box can be cleared.
    view().CheckBoxThicknessCtrl->setChecked(false);
    view().CkBox_Monitoring->setChecked(false);
    EXPECT_FALSE(view().CkBox_Monitoring->Checked());
}

TEST_F(MonitoringControlTest, TheLastIntervalIsTheForecastShareThenTheGunStops)
{
    armThicknessControl(45);

    // Ratios outside (0, 1) leave the interval and the gun alone.
    for (double r : { 1.0, 0.0 }) {
        FormThicknessAnalizer->ForecastSliceCount = r;
        view().ApplyThicknessControl();
        EXPECT_EQ(view().TimerMonitoring->interval(), 45000) << r;
        EXPECT_TRUE(view().ArMilling()) << r;
    }
    // 0.4 of 45000 ms is 18000 ms. The gun keeps milling through this shortened interval.
    FormThicknessAnalizer->ForecastSliceCount = 0.4;
    view().ApplyThicknessControl();
    EXPECT_EQ(view().TimerMonitoring->interval(), 18000);
    EXPECT_TRUE(view().ArMilling());
    // The ratio is unchanged, yet this call ends the milling and restores the full 45000 ms: the
    // method remembers that the last interval has already been given.
    view().ApplyThicknessControl();
    EXPECT_FALSE(view().ArMilling());
    EXPECT_EQ(view().TimerMonitoring->interval(), 45000);
    EXPECT_TRUE(view().TimerMonitoring->enabled());
}

TEST_F(MonitoringControlTest, TheZoomStaysWithinItsStepsAndFollowsTheBeamChoice)
{
    CreateForm(FormMonitoringProperty);
    TComboBox* list = FormMonitoringProperty->CbBox_Mag;
    // Index 22, the upper limit in the table below, must exist in the list.
    ASSERT_GT(list->Items().size(), 22);
    const struct {
        int from;
        TKyrBtn* TFactoryForm::*button;
        int to;
    } cases[] = {
        { 22, &TFactoryForm::SPB_SEMMagUp, 22 },
        { 21, &TFactoryForm::SPB_SEMMagUp, 22 },
        { 3, &TFactoryForm::SPB_SEMMagdown, 3 },
        { 4, &TFactoryForm::SPB_SEMMagdown, 3 },
    };
    for (const auto& c : cases) {
        list->setItemIndex(c.from);
        // The marker text shows whether a click wrote the label: 22 up and 3 down hit the limits
        // and leave it, while 21 to 22 replaces it with the list's text.
        view().Label_SEMMag->setCaption(QStringLiteral("unchanged"));
        view().SPB_SEMMagUpDownClick(view().*c.button);
        EXPECT_EQ(list->ItemIndex(), c.to) << c.from;
        EXPECT_EQ(view().Label_SEMMag->Caption(), c.from == c.to ? QStringLiteral("unchanged") : list->Text()) << c.from;
    }
    view().RdButton_SEMSelect->setChecked(true);
    EXPECT_TRUE(view().SPB_SEMMagUp->isEnabled());
    view().RdButton_SIMSelect->setChecked(true);
    EXPECT_FALSE(view().SPB_SEMMagUp->isEnabled());
    EXPECT_FALSE(view().SPB_SEMMagdown->isEnabled());
}

} // namespace
