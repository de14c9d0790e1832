/*
 * Drives the optics adjustment form against a simulated column: a test sets the column or a
 * control, then reads the calls the simulator recorded, the state of the controls and the dialogs
 * shown. The fixture makes the form for each test and drops the calls of its creation, so a
 * recorded list starts empty. Where a test needs one monitor pass it calls Timer_OptMonitorTimer
 * by hand instead of waiting for the timer. Calls a test makes through KyrCom land in the same
 * record, so they are cleared or counted past before the form's own calls are judged.
 */
#include "columns/fib/OptAdjForm.h"
#include "columns/fib/tests/FibFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/apctrl/ActiveApCtrl.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

class OptAdj : public FibTest
{
protected:
    void SetUp() override
    {
        FibTest::SetUp();
        CreateForm(FormOptAdj);
        // Calls made while the form is created would otherwise head each list, and the tests
        // compare whole lists.
        sim().clearCalls();
    }
    void TearDown() override
    {
        // The form is freed before the base fixture takes down its surroundings; the check skips a
        // form that was never made.
        if (FormOptAdj)
            FormOptAdj->Free();
        FibTest::TearDown();
    }
    TFormOptAdj& w() { return *FormOptAdj; }
    // Puts the drive at an aperture and lets it arrive.
    void apertureAt(int ap)
    {
        KyrCom->SelectAperture(ap);
        WaitWithMessages(5000);
        // A failed ASSERT_EQ returns from this helper alone: the calling test is marked as failed
        // but runs on.
        ASSERT_EQ(KyrCom->GetApNo(), ap);
    }
    // Steps count from 0 while the caption counts from 1, so step(5) shows "6: Probe Current". The
    // position is set along with the page so that a following click on the arrows goes on from
    // this step.
    void step(int s)
    {
        w().UpDownSeq->setPosition(s);
        w().ShowStep(s);
    }
};

TEST_F(OptAdj, ShowingSwitchesTheServerFunctionsOnInOrderAndClosingOff)
{
    w().show();
    // In each pair the second number is -1 for on and 0 for off. Comparing the whole list also
    // fixes the order, which closing repeats rather than reverses.
    EXPECT_EQ(callsOf("SetSystemSwitch"), (QStringList { "2,-1", "18,-1", "20,-1" }));
    EXPECT_TRUE(w().Timer_OptMonitor->enabled());
    EXPECT_FALSE(w().GrpCurMode->isVisible());
    EXPECT_EQ(w().ActiveApCtrl1->Count(), 20);
    sim().clearCalls();
    w().Close();
    EXPECT_EQ(callsOf("SetSystemSwitch"), (QStringList { "2,0", "18,0", "20,0" }));
    EXPECT_FALSE(w().Timer_OptMonitor->enabled());
}

TEST_F(OptAdj, TheSequenceShowsItsStepAndPageAndTheLensSlidersFollowTheSetValues)
{
    KyrCom->SetCL(2.5);
    KyrCom->SetOLCoarse(7.5);
    step(0);
    EXPECT_EQ(w().TxtSeq->Caption(), QStringLiteral("1: CL / OL"));
    EXPECT_EQ(w().PageOptAdj->ActivePage(), w().ShtFocus);
    // The sliders spread 10 units over 4096 counts: 2.5 * 4096 / 10 = 1024, and 7.5 gives 3072.
    EXPECT_EQ(w().ScrollCL->Position(), 1024);
    EXPECT_EQ(w().ScrollOLC->Position(), 3072);
    w().UpDownSeq->Click(TUDBtnType::btNext);
    EXPECT_EQ(w().TxtSeq->Caption(), QStringLiteral("2: Gun Alignment"));
    // A click leaves the arrows disabled until the mouse button is released, so a second click
    // needs MouseUp first.
    EXPECT_FALSE(w().UpDownSeq->isEnabled());
    w().UpDownSeq->MouseUp();
    EXPECT_TRUE(w().UpDownSeq->isEnabled());
    step(5);
    EXPECT_EQ(w().TxtSeq->Caption(), QStringLiteral("6: Probe Current"));
    // Comparing the right and bottom edges keeps the expected place independent of the form's size
    // at this step.
    EXPECT_EQ(w().x() + w().width(), 1278);
    EXPECT_EQ(w().y() + w().height(), 1022);
}

TEST_F(OptAdj, TheProbeCurrentShowsInPicoOrNanoAmperes)
{
    // Below 10 pA there is one decimal, from 10 pA none, from 1000 pA one decimal in nA. The
    // unrounded value picks the format, so 9.99 still gets its decimal and reads "10.0pA". From 10
    // pA on the number is padded to four places.
    const struct {
        double pA;
        const char* text;
    } cases[] = { { 9.99, "10.0pA" }, { 9.94, "9.9pA" }, { 10, "  10pA" }, { 999.4, " 999pA" }, { 1000, " 1.0nA" },
        { 25300, "25.3nA" } };
    for (const auto& c : cases)
        EXPECT_EQ(TFormOptAdj::ProbeCurrentText(c.pA), QLatin1String(c.text)) << c.pA;
}

TEST_F(OptAdj, HighAndLowSelectTheApertureOfThePresentPair)
{
    // Apertures 6 and 7 form one pair, 6 the high and 7 the low current. The rows cover a change
    // within the pair and a click on the side already in place, which still sends its Select.
    const struct {
        int present;
        TRadioButton* TFormOptAdj::*button;
        int selected;
    } cases[] = {
        { 7, &TFormOptAdj::RdIonCurHi, 6 },
        { 7, &TFormOptAdj::RdIonCurLow, 7 },
        { 6, &TFormOptAdj::RdIonCurLow, 7 },
        { 6, &TFormOptAdj::RdIonCurHi, 6 },
    };
    for (const auto& c : cases) {
        apertureAt(c.present);
        sim().clearCalls();
        w().RdoCurClick(w().*c.button);
        EXPECT_EQ(callsOf("Select"), QStringList { QString::number(c.selected) }) << c.present;
        EXPECT_EQ(KyrCom->GetApNo(), c.selected);
        EXPECT_TRUE(w().Timer_OptMonitor->enabled());
    }
}

TEST_F(OptAdj, TheMonitorFollowsTheApertureAndADisabledCurrentButtonOnlyBeeps)
{
    // The beep counter is compared with its value at the start, so earlier beeps do not matter.
    const int beeps = testenv::dialogs().beeps;
    apertureAt(7);
    sim().clearCalls();
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_TRUE(w().RdIonCurLow->Checked());
    // The monitor's own selection clicked a disabled button: a beep, no move.
    EXPECT_EQ(testenv::dialogs().beeps, beeps + 1);
    EXPECT_TRUE(callsOf("Select").isEmpty());
    apertureAt(4);
    sim().clearCalls();
    w().Timer_OptMonitorTimer(nullptr);
    // Aperture 4 is the high side of its pair, as 6 is of 6 and 7.
    EXPECT_TRUE(w().RdIonCurHi->Checked());
    EXPECT_EQ(testenv::dialogs().beeps, beeps + 2);
    EXPECT_TRUE(callsOf("Select").isEmpty());
    // While the drive travels the pages and panels are closed to the operator.
    sim().stickAperture(true);
    // Selected directly, because apertureAt would wait for an arrival that a stuck drive never
    // reports.
    KyrCom->SelectAperture(9);
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_FALSE(w().PageOptAdj->isEnabled());
    EXPECT_FALSE(w().PnlAdj->isEnabled());
}

TEST_F(OptAdj, AStuckDriveEndsTheWaitWithAMessageAndTheMonitorResumes)
{
    apertureAt(6);
    sim().stickAperture(true);
    const int64_t start = GetTickCount();
    // From 6 the low side is 7, so a real move is asked for; the call returns only after the wait
    // has run out.
    w().RdoCurClick(w().RdIonCurLow);
    EXPECT_GE(GetTickCount() - start, TFormOptAdj::kApertureWaitMs);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("30 s")));
    EXPECT_TRUE(w().Timer_OptMonitor->enabled());
    sim().stickAperture(false);
    WaitWithMessages(2000);
    // Once the drive is free and has had time to arrive, one monitor pass opens the pages again.
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_TRUE(w().PageOptAdj->isEnabled());
}

TEST_F(OptAdj, ADraggedSliderIsLeftAloneByTheMonitorUntilTheDragEnds)
{
    step(3);
    w().KyrBtnAdj->setDown(true);
    w().KyrBtnAdjClick(w().KyrBtnAdj);
    // The aligner slider spreads -10 to 10 V over 4096 counts: 3072 * 20 / 4096 - 10 = 5 V.
    w().ScrollAlignX->Scroll(TScrollCode::scTrack, 3072);
    EXPECT_TRUE(w().Dragging());
    EXPECT_EQ(w().TxtAlignX->Caption(), QStringLiteral(" 5.000V"));
    EXPECT_EQ(callsOf("SetAlignX"), QStringList { "5" });
    // The column reports something else meanwhile; the slider stays put.
    KyrCom->SetFineX(-2.0);
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_EQ(w().ScrollAlignX->Position(), 3072);
    w().ScrollAlignX->Scroll(TScrollCode::scEndScroll, 3072);
    EXPECT_FALSE(w().Dragging());
    EXPECT_TRUE(w().Timer_OptMonitor->enabled());
    // Sent again so that the column holds -2 V whatever the end of the drag sent; the next pass
    // may now move the slider, to 1638.
    KyrCom->SetFineX(-2.0);
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_EQ(w().ScrollAlignX->Position(), Round((-2.0 + 10) * 4096 / 20));
}

TEST_F(OptAdj, SwitchingToTheAlignerClosesTheScanModeGroupUntilTheColumnIsThere)
{
    step(1);
    KyrCom->SetScanMode(1);
    w().RdoScanMode->setItemIndex(1);
    // Entry 0 is the test's own SetScanMode(1), entry 1 the form's. Modes count from 1 and items
    // from 0, so item 1 sends "2". value(1) gives an empty string if the form sent nothing, which
    // fails the check without a crash.
    EXPECT_EQ(callsOf("SetScanMode").value(1), QStringLiteral("2"));
    EXPECT_FALSE(w().RdoScanMode->isEnabled());
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_TRUE(w().RdoScanMode->isEnabled());
    EXPECT_EQ(w().RdoScanMode->ItemIndex(), 1);
    // The column changed back by itself: the selection follows, nothing is sent.
    KyrCom->SetScanMode(1);
    // Drops the test's own call, so an entry found below could come only from the monitor pass.
    sim().clearCalls();
    w().Timer_OptMonitorTimer(nullptr);
    EXPECT_EQ(w().RdoScanMode->ItemIndex(), 0);
    EXPECT_TRUE(callsOf("SetScanMode").isEmpty());
}

TEST_F(OptAdj, TheApertureJogMovesByTheChosenStepAndTheWobblerSendsItsButtons)
{
    // Item 6 of the X list is a step of 300 and item 2 of the Y list one of 10; btPrev makes the
    // step negative.
    w().ComboBox_ApAdjust_APXIncValue->setItemIndex(6);
    w().ComboBox_ApAdjust_APYIncValue->setItemIndex(2);
    w().MoveAperture(w().UpDown_ApAdjust_ApX, TUDBtnType::btPrev);
    w().MoveAperture(w().UpDown_ApAdjust_ApY, TUDBtnType::btNext);
    EXPECT_EQ(callsOf("MoveBy"), (QStringList { "-300,0", "0,10" }));
    // A step that is no integer moves nothing and says so.
    w().ComboBox_ApAdjust_APXIncValue->setText(QStringLiteral("1O"));
    w().MoveAperture(w().UpDown_ApAdjust_ApX, TUDBtnType::btNext);
    EXPECT_EQ(callsOf("MoveBy").size(), 2);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);

    w().WobAmp1->setDown(true);
    w().WobSpdH->setDown(true);
    w().RadioWob->setItemIndex(2);
    // One call is expected for the three changes, carrying the whole wobbler setting.
    EXPECT_EQ(callsOf("SetWobbler"), QStringList { "2,0,2" });
}

TEST_F(OptAdj, AnApertureStepOutsideItsListsSpanIsRefusedByNameAndNothingMoves)
{
    // This test works through simulated mouse and keyboard input, so the form is shown and the
    // aperture page is brought to the front first.
    w().show();
    step(2);
    ASSERT_EQ(w().PageOptAdj->ActivePage(), w().ShtApAdj);
    ASSERT_TRUE(userinput::Click(w().KyrBtnAdj));
    const struct {
        const char *box, *upDown, *typed, *message;
    } cases[] = {
        { "ComboBox_ApAdjust_APXIncValue", "UpDown_ApAdjust_ApX", "1O",
            "Aperture X Step: '1O' is not a whole number from 1 to 3000." },
        { "ComboBox_ApAdjust_APXIncValue", "UpDown_ApAdjust_ApX", "9999",
            "Aperture X Step: '9999' is not a whole number from 1 to 3000." },
        { "ComboBox_ApAdjust_APXIncValue", "UpDown_ApAdjust_ApX", "0",
            "Aperture X Step: '0' is not a whole number from 1 to 3000." },
        { "ComboBox_ApAdjust_APYIncValue", "UpDown_ApAdjust_ApY", "-5",
            "Aperture Y Step: '-5' is not a whole number from 1 to 1000." },
        { "ComboBox_ApAdjust_APYIncValue", "UpDown_ApAdjust_ApY", "2.5",
            "Aperture Y Step: '2.5' is not a whole number from 1 to 1000." },
        { "ComboBox_ApAdjust_APYIncValue", "UpDown_ApAdjust_ApY", "1e308",
            "Aperture Y Step: '1e308' is not a whole number from 1 to 1000." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* box = static_cast<TComboBox*>(userinput::Get(&w(), QLatin1String(c.box)));
        QWidget* upDown = userinput::Get(&w(), QLatin1String(c.upDown));
        // An accepted step of 20 comes first in each row: it proves that the arrow works and gives
        // the box a known value to fall back to.
        ASSERT_TRUE(userinput::Retype(box, QStringLiteral("20")));
        sim().clearCalls();
        testenv::dialogs().clear();
        ASSERT_TRUE(userinput::Click(upDown->findChild<QWidget*>(QStringLiteral("UpButton"))));
        EXPECT_EQ(callsOf("MoveBy").size(), 1) << "a step of its list moves";
        ASSERT_TRUE(userinput::Retype(box, QLatin1String(c.typed)));
        sim().clearCalls();
        ASSERT_TRUE(userinput::Click(upDown->findChild<QWidget*>(QStringLiteral("UpButton"))));
        EXPECT_TRUE(callsOf("MoveBy").isEmpty());
        // The dialogs were cleared before the accepted step, so the single text also proves that
        // 20 raised no message.
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        EXPECT_EQ(box->Text(), QStringLiteral("20"));
    }
}
