// The J-type adjust window's panels: the value-position scales, the Enter
// protocol of the lens edits, the up-downs, the monitor and the wobblers.
#include <QApplication>

#include "columns/sem/JSemMappings.h"
#include "columns/sem/tests/JSemFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"


// Checks the scales between control positions and values, then the panels of the adjust window
// that use them. The mapping tests call plain functions; the window tests type, click or scroll
// and look at the record, the controls and the simulated column. Expected link calls are often
// recorded first by making the same calls on KyrCom directly, then compared with what the window
// sends. Such a recording really acts on the simulated column, so its effect has to be kept in
// mind or undone before the window's turn.
TEST(JSemMapping, PositionsAndValuesFollowTheirScales)
{
    using M = TJSemMapping;
    struct Case {
        M mapping;
        double value;
        int position;
    };
    // The two 16-bit scales spread their range over 65535 steps and subtract 32768. Signed16 runs
    // from -100 to 100: 100 gives 65535 - 32768 = 32767. Unsigned16 runs from 0 to 100: 50 gives
    // 32767.5 - 32768 = -0.5, which is cut to 0. The decimal scales multiply and round instead:
    // 1.2345 gives 1234.5 and so 1234.
    const Case positions[] = {
        { M::Scale10, 2.25, 22 }, // halves go to even
        { M::Scale10, 2.35, 24 },
        { M::Scale100, 3.05, 305 },
        { M::Scale100, -0.125, -12 },
        { M::Scale1000, 1.2345, 1234 },
        { M::Signed16, 0.0, 0 },    // 32767.5 - 32768 truncates toward zero
        { M::Signed16, 100.0, 32767 },
        { M::Signed16, -100.0, -32768 },
        { M::Unsigned16, 0.0, -32768 },
        { M::Unsigned16, 100.0, 32767 },
        { M::Unsigned16, 50.0, 0 },
    };
    for (const Case& c : positions)
        EXPECT_EQ(jsemmapping::PositionOf(c.mapping, c.value), c.position)
            << static_cast<int>(c.mapping) << " " << c.value;
    // The way back is not exact: 0.0 goes to position 0, but position 0 reads as about 0.0015,
    // because zero lies between two steps.
    EXPECT_NEAR(jsemmapping::ValueOf(M::Signed16, 0), 32768.0 / 65535 * 200 - 100, 1e-12);
    EXPECT_NEAR(jsemmapping::ValueOf(M::Signed16, 0), 0.0015, 0.0001);
    EXPECT_DOUBLE_EQ(jsemmapping::ValueOf(M::Unsigned16, 32767), 100.0);
    EXPECT_DOUBLE_EQ(jsemmapping::ValueOf(M::Scale100, 305), 3.05);
    EXPECT_DOUBLE_EQ(jsemmapping::ValueOf(M::Scale10, -480), -48.0);
}

TEST(JSemMapping, DetectorShiftAndRatioBars)
{
    // Contrast spreads 0 to 10 over 4096 steps and brightness -10 to 10: position 4000 gives
    // 9.765625 and 9.53125. The shift has 4000 steps from -20 to 20, which puts zero at 2000.
    EXPECT_DOUBLE_EQ(jsemmapping::ContrastOf(4000), 9.765625);
    EXPECT_DOUBLE_EQ(jsemmapping::BrightnessOf(4000), 4000 * 20.0 / 4096 - 10);
    EXPECT_EQ(jsemmapping::ContrastPosition(5.0), 2048);
    EXPECT_EQ(jsemmapping::BrightnessPosition(0.0), 2048);
    EXPECT_EQ(jsemmapping::ShiftPosition(0.0), 2000);
    EXPECT_DOUBLE_EQ(jsemmapping::ShiftOf(4000), 20.0);
    struct Case {
        int p;
        double k1, k2;
    };
    // At the middle both gains are 1. Past it K1 stays at 1 and K2 falls as (100 - p) / p, so 75
    // gives 25 / 75; at the ends one gain is 0.
    for (const Case c : { Case { 0, 0.0, 1.0 }, Case { 50, 1.0, 1.0 }, Case { 100, 1.0, 0.0 }, Case { 75, 1.0, 25.0 / 75 } }) {
        const auto g = jsemmapping::GainsOfRatio(c.p);
        EXPECT_DOUBLE_EQ(g.K1, c.k1) << c.p;
        EXPECT_DOUBLE_EQ(g.K2, c.k2) << c.p;
    }
}

class JSemAdjWindow : public JSemWindowTest
{
};

TEST_F(JSemAdjWindow, EnterSendsOnceAndMovesOnWhileLeavingWithTheMouseSendsNothing)
{
    showWindow();
    type(w().NumEdit_CL2, QStringLiteral("2.5"));
    const QStringList sent = calls([&] { press(w().NumEdit_CL2); });
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_FALSE(w().NumEdit_CL2->hasFocus()) << "the focus moved on";
    EXPECT_DOUBLE_EQ(data().CL2, 2.5);
    // A hundred positions to one unit on this up-down, so 2.5 stands at 250.
    EXPECT_EQ(w().UpDown_CL2->Position(), 250);
    // The note of the edit in which Enter was pressed must be gone once the focus has moved;
    // otherwise a later exit could pass for an Enter.
    EXPECT_EQ(w().EnteredEdit, nullptr);

    // Typed, then left with the mouse: nothing goes out, the text stays.
    type(w().NumEdit_CL2, QStringLiteral("4.0"));
    EXPECT_TRUE(calls([&] {
        w().PnlHVBase->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }).isEmpty());
    EXPECT_DOUBLE_EQ(data().CL2, 2.5);
    // Leaving still formats the typed 4.0 to two decimals, though the record keeps 2.5.
    EXPECT_EQ(w().NumEdit_CL2->Text().trimmed(), "4.00");
}

TEST_F(JSemAdjWindow, EnterInTheAccelerationEditMovesOnlyItsUpDown)
{
    showWindow();
    // Kept for comparison, since Enter here must change neither the record nor the column.
    const double acc = data().Acc;
    type(w().NumEdit_VAcc, QStringLiteral("5.0"));
    EXPECT_TRUE(calls([&] { press(w().NumEdit_VAcc); }).isEmpty());
    EXPECT_EQ(w().UpDown_VAcc->Position(), 50);
    EXPECT_DOUBLE_EQ(data().Acc, acc);
}

TEST_F(JSemAdjWindow, AnArrowSendsTheOldPositionAndTheReleaseTheNewOne)
{
    showWindow();
    w().UpDown_CL1->setPosition(300);
    // The click applies the position from before the step, 300 as 3.00, and then moves on by 5.
    // Only the release applies 305, so a test of the new value needs MouseUp too.
    w().UpDown_CL1->Click(TUDBtnType::btNext);
    EXPECT_DOUBLE_EQ(data().CL1, 3.00);
    EXPECT_EQ(w().UpDown_CL1->Position(), 305);
    w().UpDown_CL1->MouseUp();
    EXPECT_DOUBLE_EQ(data().CL1, 3.05);
    EXPECT_EQ(w().NumEdit_CL1->Text().trimmed(), "3.050");
}

TEST_F(JSemAdjWindow, AFocusedEditSurvivesMonitorPassesAndAPageChangeOverwritesIt)
{
    showWindow();
    data().SetCL2(1.5);
    // Typing gives this edit the focus, and that is what shields it from the monitor; CL2 has no
    // focus and takes the record's 1.5.
    type(w().NumEdit_CL1, QStringLiteral("9.999"));
    w().UpdateMonitor();
    w().UpdateMonitor();
    EXPECT_EQ(w().NumEdit_CL1->Text(), "9.999");
    EXPECT_EQ(w().NumEdit_CL2->Text().trimmed(), "1.50") << "an edit without the focus follows the column";
    // A page change, unlike the monitor, refreshes the focused edit as well and moves the focus to
    // the base panel, so unsent text is lost.
    w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    EXPECT_NE(w().NumEdit_CL1->Text(), "9.999");
    EXPECT_TRUE(w().PnlHVBase->hasFocus());
}

TEST_F(JSemAdjWindow, StatusLabelsTurnRedForANonZeroWordAndGreyAtZero)
{
    showWindow();
    sim().setInputPort(0xA00, 0x0001);
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_StatusValue->Caption(), "0001");
    EXPECT_EQ(w().Label_Status->Color(), clRed);
    EXPECT_EQ(w().Label_StatusValue->Color(), clRed);
    // The bit is masked out before the word is shown and judged, so a port that is not zero still
    // reads 0000 and turns the label grey.
    sim().setInputPort(0xA00, 0x0008); // outside the status mask
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_StatusValue->Caption(), "0000");
    EXPECT_EQ(w().Label_Status->Color(), clGrayText);
}

TEST_F(JSemAdjWindow, WithoutNewSemTheAclControlsShowAndTheHeaderReadsKilovolts)
{
    showWindow();
    EXPECT_FALSE(w().TabSheet_AlignerNew->TabVisible());
    // isVisibleTo asks about visibility within the window, so the answer does not hang on whether
    // the window itself is on the screen.
    EXPECT_TRUE(w().NumEdit_ACL->isVisibleTo(&w()));
    EXPECT_FALSE(w().NumEdit_CL3->isVisibleTo(&w()));
    EXPECT_FALSE(w().Rd_FocusCL3->isVisibleTo(&w()));
    EXPECT_EQ(w().LblACL->Caption(), "ACL");
    w().UpdateMonitor();
    EXPECT_TRUE(w().Label_MonValueACL->Caption().endsWith("KV")) << w().Label_MonValueACL->Caption().toStdString();
}

TEST_F(JSemAdjWindow, WithNewSemTheCl3ControlsTakeTheAclPlaces)
{
    // The option has to be installed before showWindow, so that the window comes up with the CL3
    // layout.
    install("NEW SEM");
    showWindow();
    EXPECT_TRUE(w().TabSheet_AlignerNew->TabVisible());
    EXPECT_FALSE(w().NumEdit_ACL->isVisibleTo(&w()));
    EXPECT_TRUE(w().NumEdit_CL3->isVisibleTo(&w()));
    // The hidden ACL controls keep their places, so their rows can be compared with those of the
    // CL3 controls.
    EXPECT_EQ(w().NumEdit_CL3->y(), w().NumEdit_ACL->y());
    EXPECT_EQ(w().KyrBtn_WobblerCL3->y(), w().KyrBtn_WobblerACL->y());
    EXPECT_TRUE(w().Rd_FocusCL3->isVisibleTo(&w()));
    EXPECT_FALSE(w().Rd_FocusACL->isVisibleTo(&w()));
    EXPECT_EQ(w().Rd_FocusCL3->y(), w().Rd_FocusACL->y());
    EXPECT_EQ(w().LblACL->Caption(), "CL3");
}

TEST_F(JSemAdjWindow, TheAlignerEditsMoveToTheAlignerPageAndBack)
{
    showWindow();
    w().PageControl_JSEMMain->setActivePage(w().TabSheet_Aligner);
    w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    // There is one set of aligner edits; the page change gives them a new parent instead of
    // keeping a second set in step.
    EXPECT_EQ(w().NumEdit_AL1ShiftX->parentWidget(), w().GroupBox_AL1);
    EXPECT_EQ(w().UpDown_AL4TiltY->parentWidget(), w().GroupBox_AL4);
    EXPECT_EQ(w().Label_AL1_UXDac->Caption(), "65535") << "virtual read-outs keep their text";
    // Goes straight from one borrowing page to another; back on the column page, the aligner and
    // the AFC edits must both be home again.
    w().PageControl_JSEMMain->setActivePage(w().TabSheet_AutoFocus);
    w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    EXPECT_EQ(w().NumEdit_AFC->parentWidget(), w().TabSheet_AutoFocus);
    w().PageControl_JSEMMain->setActivePage(w().TabSheet_Column);
    w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    EXPECT_EQ(w().NumEdit_AL1ShiftX->parentWidget(), w().GroupBox_Column);
    EXPECT_EQ(w().NumEdit_AFC->parentWidget(), w().GroupBox_Column);
}

TEST_F(JSemAdjWindow, TheAccelerationWobblerRangesGiveTheHardWobblersArguments)
{
    showWindow();
    struct Case {
        int item;
        int amplitude, division, interval;
    };
    // These three values count only for the last range, item 3; the other items bring fixed
    // arguments, whatever the spin edits hold.
    w().SpinEditn_AccWobRange->setValue(7);
    w().SpinEdit_AccWobDiv->setValue(9);
    w().SpinEdit_AccWobInterval->setValue(40);
    for (const Case c : { Case { 0, 1, 3, 25 }, Case { 1, 3, 3, 25 }, Case { 2, 10, 3, 25 }, Case { 3, 7, 9, 40 } }) {
        // Recording the expected call really starts the hard wobbler, so it is stopped again
        // before the window's own start is tested.
        const QStringList expected
            = calls([&] { KyrCom->SetSemHardWobbler(0, c.amplitude, c.division, c.interval, true); });
        (void)calls([&] { KyrCom->SetSemHardWobbler(0, 0, 0, 0, false); });
        w().RadioGroup_WobblerRangeVAcc->setItemIndex(c.item);
        EXPECT_EQ(calls([&] { clickToggle(w().KyrBtn_WobblerVAcc, true); }), expected) << c.item;
        EXPECT_TRUE(sim().hardWobblerRunning());
        // Let up in each round, so that the next range begins with the wobbler stopped.
        clickToggle(w().KyrBtn_WobblerVAcc, false);
        EXPECT_FALSE(sim().hardWobblerRunning()) << c.item;
    }
}

TEST_F(JSemAdjWindow, PressingAnotherWobblerShowsTheFirstUpAndSwitchesItOff)
{
    showWindow();
    clickToggle(w().KyrBtn_WobblerCL2, true);
    // The amplitude goes out before the wobbler is switched on, and the recorded list fixes that
    // order.
    const QStringList cl1On = calls([&] {
        KyrCom->SetJSemWobblerAmplitude(3);
        KyrCom->SetJSemWobblerCL1(true);
    });
    // The recordings have already switched CL2 off in the simulated column, yet its toggle in the
    // window is still down. The window must send the off call all the same.
    const QStringList cl2Off = calls([&] { KyrCom->SetJSemWobblerCL2(false); });
    // The toggles of one group: pressing CL1 lets CL2 up.
    w().KyrBtn_WobblerCL1->setDown(true);
    EXPECT_FALSE(w().KyrBtn_WobblerCL2->Down());
    // Letting CL2 up did not switch it off; the click handler of the newly pressed toggle does
    // that, and before it starts its own wobbler.
    const QStringList sent = calls([&] { w().KyrBtn_WobblerCL1->OnClick(w().KyrBtn_WobblerCL1); });
    EXPECT_EQ(sent, cl2Off + cl1On);

    // A hard wobbler behind a toggle let up is stopped too.
    clickToggle(w().KyrBtn_WobblerVAcc, true);
    EXPECT_TRUE(sim().hardWobblerRunning());
    clickToggle(w().KyrBtn_WobblerOL, true);
    EXPECT_FALSE(sim().hardWobblerRunning());
}

TEST_F(JSemAdjWindow, ClosingSwitchesOffEveryWobblerWhoseToggleWasDown)
{
    showWindow();
    clickToggle(w().KyrBtn_WobblerVAcc, true);
    ASSERT_TRUE(sim().hardWobblerRunning());
    w().Close();
    // Lets events still pending after Close run before the state is checked.
    QApplication::processEvents();
    EXPECT_FALSE(sim().hardWobblerRunning());
    EXPECT_FALSE(w().KyrBtn_WobblerVAcc->Down());
    EXPECT_FALSE(w().Timer_Monitor->enabled());
}

TEST_F(JSemAdjWindow, DetectorBarsSendTheirVoltagesAndTheRatioBarSetsTheGains)
{
    showWindow();
    // Same scale as in the mapping test: 4000 x 10 / 4096 = 9.765625.
    w().ScrollBar_SEDRCont->Scroll(TScrollCode::scPosition, 4000);
    EXPECT_DOUBLE_EQ(data().GetContrastR(), 9.765625);
    w().ScrollBar_UpperlowerRatio->Scroll(TScrollCode::scPosition, 0);
    EXPECT_DOUBLE_EQ(data().GetSedK1(), 0.0);
    EXPECT_DOUBLE_EQ(data().GetSedK2(), 1.0);
    // The ratio bar also moves the up-downs of the gains: K2 = 1.0 stands at 100, a hundred
    // positions to one unit.
    EXPECT_EQ(w().UpDown_SEDK_K2->Position(), 100);
    w().ScrollBar_UpperlowerRatio->Scroll(TScrollCode::scPosition, 100);
    EXPECT_DOUBLE_EQ(data().GetSedK1(), 1.0);
    EXPECT_DOUBLE_EQ(data().GetSedK2(), 0.0);
}
