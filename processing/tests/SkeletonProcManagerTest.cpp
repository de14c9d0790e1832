/*
 * The tests drive the form as an operator would and check what it shows and what state it keeps:
 * the threshold, the generation request, the interval timer, the self-end target, the settings and
 * the brightness chart. The fixture puts a user record and access functions in place of the rest
 * of the program, then creates one form for each test. A press or a tick raises GenerateRequest,
 * and PatternGenerated takes it down again once a pattern is reported. Timer ticks are made by
 * calling the handler directly, so no test waits for real time.
 */
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "processing/SkeletonProcManagerForm.h"

namespace skeletonproctest
{
// Stands in for the process view: its own start button, scan control and area number are what the
// form sees through ProcessViewAccess, so a test can change the surroundings while the form is
// running.
class SkeletonProcWindowTest : public ::testing::Test
{
protected:
    // The form is created last, so that the user record, the start button and the access functions
    // are all in place when it is built.
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->UserLevel = 2;
        KyrSysInfo->LoggedIn = true;
        // A non-zero group makes a speed button stay down, and AllowAllUp lets the only button of
        // a group come up again. The test of processing that stops needs both.
        start.setGroupIndex(7);
        start.setAllowAllUp(true);
        start.setDown(true);
        ProcessViewAccess a;
        a.StartButton = [this] { return static_cast<TSpeedButton*>(&start); };
        // The lambda reads the member at each call, so a later change of currentArea reaches the
        // form without registering anew.
        a.CurrentProcIndex = [this] { return currentArea; };
        a.ScanControl = [this] { return &scan; };
        SetProcessViewAccess(std::move(a));
        CreateForm(FormSkeletonProcManager);
    }
    // The forms go first, while the access functions and the user record they may use still exist.
    // The access functions are then cleared because they hold a pointer to this fixture, which is
    // about to be destroyed.
    void TearDown() override
    {
        FreeForms();
        SetProcessViewAccess({});
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    // Sets the button's state before the click, so that the handler already finds it down or up as
    // the operator would have left it.
    static void press(TKyrBtn* b, bool down)
    {
        b->setDown(down);
        b->Click();
    }
    // Hands a carriage return straight to the key handler, past the event queue. Any edit other
    // than the threshold goes to the self-end handler, so only these two edits may be passed.
    static void enter(TEdit* e, const QString& text)
    {
        e->setText(text);
        char key = '\r';
        if (e == FormSkeletonProcManager->EditThresholdVal)
            FormSkeletonProcManager->EditThresholdValKeyPress(key);
        else
            FormSkeletonProcManager->EditSelfProcEndTargetKeyPress(key);
    }
    TKyrBtn start;
    TAxScanForm scan;
    // The area in view; a test changes it to act as the operator moving on to another area.
    int currentArea = 2;
};
} // namespace skeletonproctest

using skeletonproctest::SkeletonProcWindowTest;

// The rows depend on their order: a refused entry must show the value that the accepted row before
// it left in force. '300' therefore falls back to 77, and 'many' to 12.5.
TEST_F(SkeletonProcWindowTest, ANumberOutsideItsFieldIsRefusedByNameAndTheValueInForceStays)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    w.show();
    const struct {
        const char *edit, *typed, *shown, *message;
    } cases[] = {
        { "EditThresholdVal", "77", "  77", nullptr },
        { "EditThresholdVal", "300", "  77", "Threshold: '300' is not a whole number from 0 to 255." },
        { "EditThresholdVal", "-5", "  77", "Threshold: '-5' is not a whole number from 0 to 255." },
        { "EditThresholdVal", "abc", "  77", "Threshold: 'abc' is not a whole number from 0 to 255." },
        { "EditIntervalTime", "30", "    30", nullptr },
        { "EditIntervalTime", "0", "    30", "Interval Exec. (sec): '0' is not a whole number from 1 to 999999." },
        { "EditIntervalTime", "1e308", "    30",
            "Interval Exec. (sec): '1e308' is not a whole number from 1 to 999999." },
        { "EditSelfProcEndTarget", "12.5", "  12.5", nullptr },
        { "EditSelfProcEndTarget", "many", "  12.5", "Beam Proc. Area / Frame (%): 'many' is not a number from 0 to 100." },
        { "EditSelfProcEndTarget", "101", "  12.5", "Beam Proc. Area / Frame (%): '101' is not a number from 0 to 100." },
    };
    // The whole table runs twice, since Enter and leaving the box are separate ways to commit a
    // value and both must check it.
    for (const bool byEnter : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.edit) + " " + c.typed + (byEnter ? " Enter" : " leaving"));
            testenv::dialogs().clear();
            auto* edit = static_cast<TEdit*>(userinput::Get(&w, QLatin1String(c.edit)));
            ASSERT_TRUE(userinput::Retype(edit, QLatin1String(c.typed), byEnter));
            if (!byEnter) // the operator goes on to another box
                ASSERT_TRUE(userinput::Click(userinput::Get(&w, QStringLiteral("EditIntervalTime")) == edit
                        ? userinput::Get(&w, QStringLiteral("EditThresholdVal"))
                        : userinput::Get(&w, QStringLiteral("EditIntervalTime"))));
            // The dialogs were cleared for this row, so the lists match only if a refusal is
            // reported exactly once and an accepted value not at all.
            EXPECT_EQ(testenv::dialogs().texts(),
                c.message ? QStringList { QLatin1String(c.message) } : QStringList {});
            // After leaving with an accepted value only the absence of a message is checked, not
            // the text. Trimming both sides keeps the padding out of the comparison.
            if (c.message || byEnter)
                EXPECT_EQ(edit->Text().trimmed(), QLatin1String(c.shown).trimmed());
        }
    }
    EXPECT_EQ(w.ThresholdValue, 77);
    EXPECT_EQ(w.GetSelfProcEndTarget(), 12.5);
    // The switch does not run on an interval that is no number.
    testenv::dialogs().clear();
    // The bad text is still in the box when the switch is pressed. The press must bring up one
    // message, let the switch spring back and leave the timer off.
    ASSERT_TRUE(userinput::Retype(w.EditIntervalTime, QStringLiteral("x")));
    press(w.KyrBtnIntervalExecSwitch, true);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_FALSE(w.KyrBtnIntervalExecSwitch->Down());
    EXPECT_FALSE(w.TimerMakeSkeletonProcPattern->enabled());
}

// The same press is made before and after the login, so the difference comes from the user record
// alone.
TEST_F(SkeletonProcWindowTest, OnlyALoggedInUserRequestsAGeneration)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    KyrSysInfo->UserLevel = 0;
    KyrSysInfo->LoggedIn = false;
    press(w.KyrBtnMakeSkeletonProcPattern, true);
    EXPECT_FALSE(w.GenerateRequest);
    KyrSysInfo->UserLevel = 1;
    KyrSysInfo->LoggedIn = true;
    press(w.KyrBtnMakeSkeletonProcPattern, true);
    EXPECT_TRUE(w.GenerateRequest);
    // Any number other than 1 would do here; it makes visible that releasing the button puts the
    // frame average back to 1.
    scan.AddScanFrameAvgMax = 20;
    press(w.KyrBtnMakeSkeletonProcPattern, false);
    EXPECT_FALSE(w.GenerateRequest);
    EXPECT_EQ(scan.AddScanFrameAvgMax, 1);
}

// One full cycle runs first: a tick requests, PatternGenerated clears the request and notes area
// 2, and the next tick on the same area requests again. Only then does the area change.
TEST_F(SkeletonProcWindowTest, TheIntervalGenerationStaysOnTheAreaItStartedOn)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    w.EditIntervalTime->setText(QStringLiteral("5"));
    press(w.KyrBtnIntervalExecSwitch, true);
    EXPECT_TRUE(w.TimerMakeSkeletonProcPattern->enabled());
    // The box holds seconds and the timer takes milliseconds, so 5 becomes 5000.
    EXPECT_EQ(w.TimerMakeSkeletonProcPattern->interval(), 5000);
    w.TimerMakeSkeletonProcPatternTimer();
    EXPECT_TRUE(w.GenerateRequest);
    // The ratio has to be set before PatternGenerated, which writes it to the label with three
    // decimals, padded to eight characters.
    w.BeamOnPixelRatio = 40.0;
    w.PatternGenerated();
    EXPECT_FALSE(w.GenerateRequest);
    EXPECT_EQ(w.IntervalProcIndex, 2);
    EXPECT_EQ(w.KyrLabeBeamOnPixelRatio->Caption(), QStringLiteral("  40.000"));
    w.TimerMakeSkeletonProcPatternTimer();
    EXPECT_TRUE(w.GenerateRequest);

    // The view moves on: the next tick stops both the interval and the request.
    currentArea = 3;
    w.TimerMakeSkeletonProcPatternTimer();
    EXPECT_FALSE(w.KyrBtnIntervalExecSwitch->Down());
    EXPECT_FALSE(w.TimerMakeSkeletonProcPattern->enabled());
    EXPECT_FALSE(w.GenerateRequest);
    EXPECT_EQ(w.IntervalProcIndex, -1);
}

// The request here comes from the single button, not the interval switch, so a tick must look at
// the start button even when no interval is running.
TEST_F(SkeletonProcWindowTest, ProcessingThatStopsReleasesTheRequest)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    press(w.KyrBtnMakeSkeletonProcPattern, true);
    start.setDown(false);
    w.TimerMakeSkeletonProcPatternTimer();
    EXPECT_FALSE(w.GenerateRequest);
    EXPECT_FALSE(w.KyrBtnMakeSkeletonProcPattern->Down());
}

// The target itself counts as reached: with a target of 10, a ratio of 12 keeps the interval on,
// while 10 and 9.5 both release it.
TEST_F(SkeletonProcWindowTest, TheSelfEndReleasesTheIntervalAtOrBelowItsTarget)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    w.CheckBoxSelfEndEnable->setChecked(true);
    enter(w.EditSelfProcEndTarget, QStringLiteral("10"));
    EXPECT_EQ(w.EditSelfProcEndTarget->Text(), QStringLiteral("  10.0"));
    const std::pair<double, bool> cases[] = { { 12.0, true }, { 10.0, false }, { 9.5, false } };
    for (const auto& [ratio, stillOn] : cases) {
        // Pressed anew in each round, because a round that reaches the target leaves the switch
        // up.
        press(w.KyrBtnIntervalExecSwitch, true);
        w.BeamOnPixelRatio = ratio;
        w.PatternGenerated();
        EXPECT_EQ(w.KyrBtnIntervalExecSwitch->Down(), stillOn) << ratio;
    }
    enter(w.EditSelfProcEndTarget, QStringLiteral("many"));
    EXPECT_EQ(w.EditSelfProcEndTarget->Text(), QStringLiteral("  10.0"));
    EXPECT_EQ(w.GetSelfProcEndTarget(), 10.0);
}

TEST_F(SkeletonProcWindowTest, SettingsComeFromTheChosenItemsAndBoxes)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    EXPECT_EQ(w.GetAccumFrameCount(), 1);
    EXPECT_EQ(w.GetPreScanCount(), 3);
    EXPECT_EQ(w.GetNoiseReductionLevel(), 1);
    // The item's position is not the count: the item at index 13 stands for 100 frames.
    w.ComboBoxAccumFrameCount->setItemIndex(13);
    EXPECT_EQ(w.GetAccumFrameCount(), 100);
    w.CheckBoxReversePattern->setChecked(true);
    EXPECT_TRUE(w.ReversePattern);
    // The area form has to exist before the box is ticked, because ticking it switches that form
    // to masking, with its title and position.
    CreateForm(FormEditAcbArea);
    w.CheckBoxMaskSpecifiedArea->setChecked(true);
    EXPECT_TRUE(w.MaskSpecifiedArea);
    EXPECT_EQ(FormEditAcbArea->EditMode, 1);
    EXPECT_EQ(FormEditAcbArea->windowTitle(), QStringLiteral("Edit Masking Area"));
    EXPECT_EQ(FormEditAcbArea->pos(), QPoint(0, 0));
}

TEST_F(SkeletonProcWindowTest, AClickOnTheChartSetsTheThresholdUnderIt)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    w.show();
    std::vector<double> counts(256, 1.0);
    counts[40] = 50.0;
    w.SetHistogram(counts);
    QChart* chart = w.ChartBrightness->chart();
    // The pixel is worked out from level 200 through the chart's own mapping, so the test does not
    // depend on the size of the window.
    const QPointF at = chart->mapToPosition(QPointF(200, 0), chart->series().first());
    const int x = static_cast<int>(std::lround(at.x()));
    const int y = static_cast<int>(chart->plotArea().center().y());
    w.ChartBrightnessMouseMove(x, y);
    EXPECT_EQ(w.CursorLineX(), x);
    // This point lies outside the plot area, where there is no level to point at, and the cursor
    // line is reported as -1.
    w.ChartBrightnessMouseMove(1, 1);
    EXPECT_EQ(w.CursorLineX(), -1);
    w.ChartBrightnessMouseDown(Qt::LeftButton, x, y);
    // Released one pixel away from where it was pressed, the mouse has dragged rather than
    // clicked, and the threshold keeps its starting value of 128.
    w.ChartBrightnessMouseUp(Qt::LeftButton, x + 1, y);
    EXPECT_EQ(w.ThresholdValue, 128);
    w.ChartBrightnessMouseDown(Qt::LeftButton, x, y);
    w.ChartBrightnessMouseUp(Qt::LeftButton, x, y);
    EXPECT_EQ(w.ThresholdValue, 200);
    EXPECT_EQ(w.ThresholdLineX(), x);
    // A redraw draws the threshold line again at the edit's value.
    w.SetThresholdValue(100);
    w.ChartBrightnessAfterDraw();
    EXPECT_EQ(w.ThresholdLineX(),
        static_cast<int>(std::lround(chart->mapToPosition(QPointF(100, 0), chart->series().first()).x())));
}

TEST_F(SkeletonProcWindowTest, TheBarsOfTheProcessedSideOfTheThresholdStandOut)
{
    TFormSkeletonProcManager& w = *FormSkeletonProcManager;
    const auto* series = qobject_cast<QBarSeries*>(w.ChartBrightness->chart()->series().first());
    // Ends the test here if the cast failed, since the next line goes through the pointer.
    ASSERT_NE(series, nullptr);
    QBarSet* bars = series->barSets().first();
    // Being processed is expressed as the bar's selection, so the selected colour is that of the
    // processed side and the plain colour that of the kept side.
    EXPECT_EQ(bars->selectedColor(), TFormSkeletonProcManager::ProcessedBarColor());
    EXPECT_EQ(bars->color(), TFormSkeletonProcManager::KeptBarColor());
    // With a threshold of 100, levels 0 to 99 are processed, which makes 100; reversed, levels 100
    // to 255, which makes 156. A threshold of 0 has nothing below it, so it gives none, or all 256
    // when reversed.
    struct Case {
        int threshold;
        bool reverse;
        int processed; // how many levels are marked processed
        bool zeroProcessed; // level 0 among them
    };
    // Below the threshold mills, from it up when reversed; outside the grey
    // scale nothing is marked.
    for (const Case& c : { Case { 100, false, 100, true }, Case { 100, true, 156, false }, Case { 0, false, 0, false },
             Case { 0, true, 256, true }, Case { 255, false, 255, true }, Case { -1, false, 0, false },
             Case { 300, true, 0, false } }) {
        // The same bar set serves all cases, so each call must also drop the marks of the one
        // before, or the counts would not match.
        w.SetHistogram(std::vector<double>(256, 1.0), c.threshold, c.reverse);
        SCOPED_TRACE(testing::Message() << c.threshold << (c.reverse ? " reversed" : ""));
        EXPECT_EQ(bars->selectedBars().size(), c.processed);
        EXPECT_EQ(bars->isBarSelected(0), c.zeroProcessed);
        // Level T - 1 and level T must lie on different sides. The check is skipped where one of
        // the two does not exist, as at a threshold of 0.
        if (c.threshold > 0 && c.threshold < 256) {
            EXPECT_NE(bars->isBarSelected(c.threshold - 1), bars->isBarSelected(c.threshold)) << "the sides meet at T";
        }
    }
}
