// The J-type adjust window's commands: what each button, box and radio
// button sends to the column, and what the pages show of the link's state.
#include <cmath>

#include <QRadioButton>

#include "columns/fib/FocusStigmaChecker.h"
#include "columns/sem/tests/JSemFixture.h"
#include "screens/conditions/BeamCtrl.h"
#include "maintenance/service/ServiceMain.h"
#include "stage/StageLimit.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

// Each test drives the J-type adjust window against a simulated link and checks what goes out. In
// most tests calls() records what a direct KyrCom command sends, then records the window's own
// action, and the two lists are compared; stage moves are instead compared with argument text
// written in the test. The window is made first, by showWindow() or createWindow(), before w() is
// used. The tests share program-wide objects such as KyrCom, ScreenManager, Form_Service and
// StageLimit, so what one test creates or sets can reach the next unless it is put back.
class JSemAdjCommands : public JSemWindowTest
{
protected:
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so tests that made neither object pass through
        // here too. The pointers are nulled because panelGrid() builds a new form only when it
        // finds null.
        delete StageLimit;
        StageLimit = nullptr;
        delete Form_Service;
        Form_Service = nullptr;
        JSemWindowTest::TearDown();
    }
    // The stage at rest where the test puts it (um, thousandths of a degree).
    void placeStage(double y, double z, double tilt)
    {
        // Axis 0 (X) and axis 4 (rotation) are left as they are; a test that needs them sets them
        // itself.
        sim().setAxisPosition(1, y);
        sim().setAxisPosition(2, z);
        sim().setAxisPosition(3, tilt);
        WaitWithMessages(100);
    }
    // The arguments of the stage move the work made, empty when none.
    QString stageMoveOf(const std::function<void()>& work)
    {
        // Only the first move is returned; later ones in the same work are ignored. The prefix has
        // 9 characters and the closing bracket 1, so "MoveAxes(0,1000)" would give "0,1000".
        for (const QString& c : calls(work))
            if (c.startsWith(QStringLiteral("MoveAxes(")))
                return c.mid(9).chopped(1);
        return {};
    }
    // The service window's operation-panel grid with every cell of the
    // dial columns set.
    TStringGrid& panelGrid(const QStringList& column7, const QStringList& column1)
    {
        // The form is built once per test and then reused, so a second call only refills the
        // cells.
        if (!Form_Service)
            Form_Service = new TForm_Service();
        TStringGrid& g = *Form_Service->GridOpPnl;
        for (int row = 1; row <= 7; ++row) {
            // Grid rows count from 1 and the lists from 0. value() gives an empty string past the
            // end of a list, so passing {} blanks that column.
            g.setCells(7, row, column7.value(row - 1));
            g.setCells(1, row, column1.value(row - 1));
        }
        // The mark is set after the cells are filled, so that a test can see the window clear it.
        SetTag(&g, 1);
        return g;
    }
};

TEST_F(JSemAdjCommands, TheDeflectorButtonsSelectTheirStages)
{
    showWindow();
    struct Case {
        bool upper, lower;
        int mode;
    };
    for (const Case c : { Case { true, true, 0 }, Case { true, false, 1 }, Case { false, true, 2 },
             Case { false, false, 3 } }) {
        // The expected calls come from the command itself: mode 0 is both stages, 1 the upper
        // alone, 2 the lower alone and 3 neither.
        const QStringList expected = calls([&] { KyrCom->SetSemDefUpperLower(static_cast<uint8_t>(c.mode)); });
        w().KyrBtn_DEFUpper->setDown(c.upper);
        w().KyrBtn_DEFLower->setDown(c.lower);
        // Only the lower button's handler is run, so it has to read the state of both buttons to
        // arrive at the right mode. The buttons are set outside the recording, which keeps
        // anything that causes out of the comparison.
        EXPECT_EQ(calls([&] { w().KyrBtn_DEFLower->OnClick(w().KyrBtn_DEFLower); }), expected) << c.mode;
    }
}

TEST_F(JSemAdjCommands, TheSedModeButtonsSendAddSubAndNone)
{
    showWindow();
    struct Case {
        TKyrBtn* button;
        bool upper;
        int op;
    };
    // The operation codes are 0 for add, 1 for none and 2 for subtract, the same for the R and W
    // commands.
    const Case cases[] = {
        { w().KyrBtn_SEDRSub, true, 2 },
        { w().KyrBtn_SEDRNone, true, 1 },
        { w().KyrBtn_SEDRAdd, true, 0 },
        { w().KyrBtn_SEDWNone, false, 1 },
        { w().KyrBtn_SEDWSub, false, 2 },
    };
    for (const Case& c : cases) {
        const QStringList expected = calls([&] {
            if (c.upper)
                KyrCom->SetSedOperationR(static_cast<uint8_t>(c.op));
            else
                KyrCom->SetSedOperationW(static_cast<uint8_t>(c.op));
        });
        const QStringList sent = calls([&] { clickToggle(c.button, true); });
        // first() on an empty list is not allowed, so the test stops here if the click sent
        // nothing. Only the first call is compared; others may follow it.
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first(), expected.first()) << c.button->objectName().toStdString();
    }
}

TEST_F(JSemAdjCommands, GoHrMovesAlongTheSemAxisAndLowersTheWorkingDistance)
{
    showWindow();
    data().HRDeltaZ = 2.0;
    data().SetWD(8.0);
    // Tilt 55 against the column's 55 degrees: straight up in Z.
    placeStage(1000.0, 3000.0, 55000.0);
    // The first five arguments are the axis values X, Y, Z, tilt and rotation, the last five their
    // selectors, where 0 moves the axis and 2 leaves it. HRDeltaZ of 2.0 is 2000 um, so Z goes
    // from 3000 to 5000 and the working distance from 8 to 6.
    EXPECT_EQ(stageMoveOf([&] { w().KyrBtn_HRClick(w().KyrBtn_HR); }), "0,1000,5000,0,0,2,0,0,2,2");
    EXPECT_DOUBLE_EQ(w().HRSavedY, 1000.0);
    EXPECT_DOUBLE_EQ(w().HRSavedZ, 3000.0);
    EXPECT_DOUBLE_EQ(data().GetWD(), 6.0);
    EXPECT_FALSE(KyrCom->GetZSafety()) << "the Z safety comes back as it was";
    // A second press before "Go Eucentric" is refused: no move, no change of WD.
    placeStage(1000.0, 5000.0, 55000.0);
    // Earlier messages are dropped so that the count of one below belongs to the refused press
    // alone.
    testenv::dialogs().clear();
    EXPECT_EQ(stageMoveOf([&] { w().KyrBtn_HRClick(w().KyrBtn_HR); }), "");
    EXPECT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_DOUBLE_EQ(data().GetWD(), 6.0);
    EXPECT_DOUBLE_EQ(w().HRSavedZ, 3000.0) << "the eucentric position is kept";
    // Back at the eucentric position, "Go HR" moves again.
    EXPECT_EQ(stageMoveOf([&] { w().KyrBtn_EucentricClick(w().KyrBtn_Eucentric); }), "0,1000,3000,0,0,2,0,0,2,2");
    EXPECT_DOUBLE_EQ(data().GetWD(), 8.0);
    placeStage(1000.0, 3000.0, 55000.0);
    EXPECT_EQ(stageMoveOf([&] { w().KyrBtn_HRClick(w().KyrBtn_HR); }), "0,1000,5000,0,0,2,0,0,2,2");
}

TEST_F(JSemAdjCommands, GoHrBringsTheTiltIntoItsLimitsOnlyWhenOutside)
{
    showWindow();
    data().HRDeltaZ = 1.0;
    data().HRMinTilt = 15.0;
    data().HRMaxTilt = 55.0;
    struct Case {
        double tilt;
        const char* move; // the tilt and its selector, or the tilt left
    };
    // A tilt of 10 degrees is raised to 15 and one of 60 lowered to 55, both with tilt selector 0.
    // 30 degrees lies inside the limits, so the tilt is left alone with selector 2.
    for (const Case c : { Case { 10000.0, "15000,0,2,0,0,0,2" }, Case { 30000.0, "0,0,2,0,0,2,2" },
             Case { 60000.0, "55000,0,2,0,0,0,2" } }) {
        placeStage(0.0, 3000.0, c.tilt);
        const QStringList args = stageMoveOf([&] { w().KyrBtn_HRClick(w().KyrBtn_HR); }).split(QLatin1Char(','));
        // Splitting an empty string gives one element, so a refused move stops here before the
        // arguments are indexed.
        ASSERT_EQ(args.size(), 10) << c.tilt;
        // The direction follows the tilt after it is limited, not the one the stage started with.
        // At 30 degrees theta is 25, so Y is about 422.6 and Z about 3906.3; at 60 the limited
        // tilt is 55, theta is 0 and the move is straight up to 4000.
        const double theta = (55.0 - std::clamp(c.tilt / 1000, 15.0, 55.0)) * M_PI / 180;
        EXPECT_NEAR(args[1].toDouble(), 1000 * std::sin(theta), 0.01) << c.tilt;
        EXPECT_NEAR(args[2].toDouble(), 3000 + 1000 * std::cos(theta), 0.01) << c.tilt;
        EXPECT_EQ(QStringList(args.mid(3)).join(QLatin1Char(',')), QString::fromLatin1(c.move)) << c.tilt;
        // Without going back, the next case's press would be refused as a second "Go HR".
        w().KyrBtn_EucentricClick(w().KyrBtn_Eucentric);
    }
}

TEST_F(JSemAdjCommands, TheFocusDialTakesItsLensCodeAndFullScale)
{
    showWindow();
    // Rows 5 to 7 of column 7 supply the last three arguments: the -3 goes out as -1, while 2 and
    // 100 go out as they stand. The lens code and full scale come from the chosen button.
    panelGrid({ "0", "0", "0", "0", "-3", "2", "100" }, {});
    // Starting from mode 0 makes the 1 read after the first choice a real change.
    KyrCom->SetBeamCtrlMode(0);
    struct Case {
        TRadioButton* button;
        int code, fullScale;
    };
    const Case cases[] = {
        { w().Rd_FocusAFC, 35, 4095 },
        { w().Rd_FocusCL1, 4, 65535 },
        { w().Rd_FocusCL2, 5, 65535 },
        { w().Rd_FocusOL, 24, 65535 },
    };
    for (const Case& c : cases) {
        const QStringList expected
            = calls([&] { KyrCom->ConfigHard3Dac(6, 10, c.code, 0, c.fullScale, -1, 2, 100); });
        ASSERT_EQ(expected.size(), 1);
        // Checking the button is enough to run its handler. Other calls may go out with the dial's
        // configuration, so the test looks for it among them instead of comparing whole lists.
        const QStringList sent = calls([&] { c.button->setChecked(true); });
        EXPECT_TRUE(sent.contains(expected.first())) << c.code << ": " << sent.join(' ').toStdString();
        EXPECT_EQ(KyrCom->GetBeamCtrlMode(), 1) << "the panel is handed to the dials first";
        EXPECT_EQ(GetTag(Form_Service->GridOpPnl), 0) << "the grid's edit mark is cleared";
        // The mark is set again so that the next case has something to clear.
        SetTag(Form_Service->GridOpPnl, 1);
        for (const TRadioGroup* range : { w().RadioGroup_WobblerRangeVAcc, w().RadioGroup_WobblerRangeACL,
                 w().RadioGroup_WobblerRangeVInt, w().RadioGroup_WobblerRangeAFC })
            EXPECT_TRUE(range->Button(0)->isChecked()) << "the range groups keep their choice";
    }
    // Code 25 is given to SetFocusDial() directly, without a radio button, and takes the 65535
    // full scale.
    const QStringList cl3 = calls([&] { KyrCom->ConfigHard3Dac(6, 10, 25, 0, 65535, -1, 2, 100); });
    EXPECT_TRUE(calls([&] { w().SetFocusDial(25); }).contains(cl3.first()));
}

TEST_F(JSemAdjCommands, AFocusDialOutsideItsRangesOrWithABadCellSendsNothing)
{
    showWindow();
    // This call serves only to learn the name under which the command appears in the record, the
    // text before the first bracket. Its argument values do not matter.
    const QStringList configure = calls([&] { KyrCom->ConfigHard3Dac(6, 10, 24, 0, 65535, 1, 1, 1); });
    const QString method = configure.last().section(QLatin1Char('('), 0, 0);
    // The first column has 0 in row 6 and the second 4096 in row 7, each outside its range. The
    // third has a bad cell in row 3, which is not among the rows the dial sends, yet it still
    // stops the command.
    for (const QStringList& column : { QStringList { "0", "0", "0", "0", "0", "0", "100" },
             QStringList { "0", "0", "0", "0", "0", "1", "4096" }, QStringList { "0", "0", "x", "0", "0", "1", "5" } }) {
        panelGrid(column, {});
        // Clearing on each pass means the check after the loop sees only the messages of the last
        // column, the one with "x".
        testenv::dialogs().clear();
        const QStringList sent = calls([&] { w().SetFocusDial(24); });
        for (const QString& c : sent)
            EXPECT_FALSE(c.startsWith(method)) << column.join(' ').toStdString();
    }
    EXPECT_FALSE(testenv::dialogs().texts().isEmpty()) << "a cell that is no integer is reported";
}

TEST_F(JSemAdjCommands, TheBrightnessGainSendsOnlyANewWholeNumber)
{
    showWindow();
    panelGrid({}, { "1", "2", "3", "4", "5", "6", "7" });
    auto enter = [&](const QString& text) {
        w().NumEdit_BrightnessGain->setText(text);
        // 13 is the Enter key. It is passed as a variable because the handler may change it, which
        // the end of this test looks at.
        char key = 13;
        return calls([&] { w().NumEdit_BrightnessGainKeyPress(w().NumEdit_BrightnessGain, key); });
    };
    EXPECT_TRUE(enter(QStringLiteral("10")).isEmpty()) << "the present gain";
    // After the leading 0, the first six cells go out as 1 to 6, and the typed 40 takes the place
    // of the seventh cell, 7.
    const QStringList expected = calls([&] { KyrCom->ConfigHard3Dac(0, 1, 2, 3, 4, 5, 6, 40); });
    EXPECT_EQ(enter(QStringLiteral("40")), expected);
    // One entry for each way to fail: not whole, above 200 and below 0. Each must send nothing and
    // give exactly one message quoting the typed text.
    for (const char* typed : { "4.5", "300", "-1" }) {
        testenv::dialogs().clear();
        EXPECT_TRUE(enter(QLatin1String(typed)).isEmpty()) << typed;
        EXPECT_EQ(testenv::dialogs().texts(),
            QStringList { QStringLiteral("Gain: '%1' is not a whole number from 0 to 200.").arg(QLatin1String(typed)) });
    }
    char key = 13;
    w().NumEdit_BrightnessGain->setText(QStringLiteral("abc"));
    w().NumEdit_BrightnessGainKeyPress(w().NumEdit_BrightnessGain, key);
    EXPECT_EQ(key, 13) << "after the message the key goes on to the edit";
}

TEST_F(JSemAdjCommands, TheSpotShowsTheProbeCurrentUntilClosingEndsIt)
{
    showWindow();
    const QStringList spotOn = calls([&] { KyrCom->SetSpotMode(kWordTrue); });
    const QStringList sent = calls([&] { clickToggle(w().KyrBtn_Spot, true); });
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), spotOn.first());
    EXPECT_TRUE(w().KyrBtn_SaveProbe->isEnabled());
    w().UpdateMonitor();
    // The expected caption is built from the same reading and format as the label, so the test
    // does not depend on what current the simulation gives.
    const QString now = Format(QStringLiteral("%8.2fpA"), { KyrCom->GetProbeCurrent() });
    EXPECT_EQ(w().Label_ProbeNowValue->Caption(), now);
    w().KyrBtn_SaveProbeClick(w().KyrBtn_SaveProbe);
    EXPECT_EQ(w().Label_ProbeSavedValue->Caption(), now);
    EXPECT_DOUBLE_EQ(data().Ip, KyrCom->GetProbeCurrent());

    // Recording this already switches the spot off on the link, but the window's button is still
    // down, so closing has to send the command by itself.
    const QStringList spotOff = calls([&] { KyrCom->SetSpotMode(kWordFalse); });
    const QStringList closing = calls([&] {
        w().Close();
        // Events queued by the closing are run inside the recording, so that calls they make are
        // counted.
        QApplication::processEvents();
    });
    EXPECT_TRUE(closing.contains(spotOff.first()));
    EXPECT_FALSE(w().KyrBtn_Spot->Down());
    EXPECT_FALSE(w().KyrBtn_SaveProbe->isEnabled());
}

TEST_F(JSemAdjCommands, PowerTogglesSwitchTheirSuppliesAndThePageShowsTheColumnsState)
{
    showWindow();
    struct Case {
        TKyrBtn* button;
        // A pointer to a member function pairs each button with the query that tells whether its
        // supply is on.
        bool (TKyrCom::*isOn)();
    };
    const Case cases[] = {
        { w().KyrBtn_CL1Power, &TKyrCom::IsJSemCL1PowerOn },
        { w().KyrBtn_CL2Power, &TKyrCom::IsJSemCL2PowerOn },
        { w().KyrBtn_ACLPower, &TKyrCom::IsJSemACLPowerOn },
        { w().KyrBtn_VIntPower, &TKyrCom::IsJSemVIntPowerOn },
        { w().KyrBtn_SampleBiasPower, &TKyrCom::IsJSemSampleBiasPowerOn },
    };
    for (const Case& c : cases) {
        clickToggle(c.button, true);
        EXPECT_TRUE((KyrCom->*c.isOn)()) << c.button->objectName().toStdString();
    }
    // One supply goes off again by its button and, below, another by a direct command, so the page
    // has to show a mixture and cannot pass by showing all buttons alike.
    clickToggle(w().KyrBtn_CL2Power, false);
    EXPECT_FALSE(KyrCom->IsJSemCL2PowerOn());
    // The page shows what the column holds, without sending.
    KyrCom->SetJSemVIntPower(false);
    w().PageControl_SEMAdjust->setActivePage(w().TabSheet_Power);
    // Other traffic on the page change is allowed; only calls with PortBits in their text fail the
    // test.
    EXPECT_TRUE(calls([&] { w().PageControl_SEMAdjustChange(w().PageControl_SEMAdjust); }).filter("PortBits").isEmpty());
    EXPECT_TRUE(w().KyrBtn_CL1Power->Down());
    EXPECT_FALSE(w().KyrBtn_CL2Power->Down());
    EXPECT_FALSE(w().KyrBtn_VIntPower->Down());
}

TEST_F(JSemAdjCommands, OnlyTheOperatorsClickSwitchesASedFactorAndTheMonitorShowsTheLinks)
{
    showWindow();
    w().PageControl_JSEMMain->setActivePage(w().TabSheet_Detector);
    w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    // The box numbers do not follow the link's indexes: CheckBox_SEDK_Use2 switches index 0, and
    // CheckBox_SEDK_Use1 shows index 2.
    w().CheckBox_SEDK_Use2->click();
    EXPECT_TRUE(KyrCom->GetSedKUse(0));
    EXPECT_FALSE(KyrCom->GetSedKUse(2));
    // Both states are now reversed behind the window's back. Showing them changes both boxes, and
    // if that counted as a click the link's values checked below would be at risk.
    KyrCom->SetSedKUse(2, true);
    KyrCom->SetSedKUse(0, false);
    w().UpdateMonitor();
    EXPECT_TRUE(w().CheckBox_SEDK_Use1->Checked());
    EXPECT_FALSE(w().CheckBox_SEDK_Use2->Checked());
    EXPECT_TRUE(KyrCom->GetSedKUse(2)) << "showing the state sends nothing";
    EXPECT_FALSE(KyrCom->GetSedKUse(0));
    EXPECT_FALSE(w().CheckBox_SEDK_Use3->isEnabled());
}

TEST_F(JSemAdjCommands, TheLinkBoxesUnlinkTheirAlignersAndTheColumnPageShowsTheFlags)
{
    showWindow();
    // The boxes mean the opposite of the flags: a checked box is a linked aligner, so unchecking
    // one sets its unlink flag.
    w().CkBox_A1Ulink->setChecked(false);
    EXPECT_TRUE(KyrCom->IsJSemAlign1Unlink());
    w().CkBox_A23Ulink->setChecked(false);
    EXPECT_TRUE(KyrCom->IsJSemAlign23Unlink());
    // The flags are changed directly, so the boxes can only follow through RefreshPage().
    KyrCom->SetJSemAlign1Unlink(false);
    KyrCom->SetJSemAlign4Unlink(true);
    w().RefreshPage();
    EXPECT_TRUE(w().CkBox_A1Ulink->Checked());
    EXPECT_FALSE(w().CkBox_A4Ulink->Checked());
}

TEST_F(JSemAdjCommands, SurfaceIsReappliedOnlyWhenTheMagnificationStepChanges)
{
    showWindow();
    clickToggle(w().KyrBtn_AFCSurface, true);
    EXPECT_EQ(ScreenManager->AfcMode, 0);
    const int step = KyrCom->GetMagIndex2();
    // Another window chose another correction meanwhile.
    ScreenManager->AfcMode = 2;
    w().LastMagIndex = step;
    w().Timer_MonitorTimer();
    EXPECT_EQ(ScreenManager->AfcMode, 2) << "the same step re-applies nothing";
    // Altering the remembered step makes the present one look new without touching the
    // magnification. The timer then writes 0 again and remembers the real step, so the next tick
    // would re-apply nothing.
    w().LastMagIndex = step + 1;
    w().Timer_MonitorTimer();
    EXPECT_EQ(ScreenManager->AfcMode, 0);
    EXPECT_EQ(w().LastMagIndex, step);
    clickToggle(w().KyrBtn_AFCCross, true);
    EXPECT_EQ(ScreenManager->AfcMode, 1);
    w().LastMagIndex = step + 1;
    w().Timer_MonitorTimer();
    EXPECT_EQ(ScreenManager->AfcMode, 1) << "only with Surface down";
}

TEST_F(JSemAdjCommands, SetSendsTheAccelerationAndBlankingSwitchesTheBeamMode)
{
    showWindow();
    w().NumEdit_VAcc->setDoubleValue(5.0);
    w().KyrBtn_AccSet->OnClick(w().KyrBtn_AccSet);
    EXPECT_DOUBLE_EQ(data().GetAcc(), 5.0);
    // The up-down control counts in tenths, so 5.0 stands at position 50.
    EXPECT_EQ(w().UpDown_VAcc->Position(), 50);
    EXPECT_TRUE(w().PnlHVBase->hasFocus());
    for (const bool down : { true, false }) {
        // Blanking on sends beam mode 1 and blanking off sends 3.
        const QStringList expected = calls([&] { KyrCom->SetSemBeamMode(down ? 1 : 3); });
        EXPECT_EQ(calls([&] { clickToggle(w().KyrBtn_BlankingOn, down); }), expected) << down;
    }
}

TEST_F(JSemAdjCommands, OnRealHardwareTheAlignerPageShowsTheDacCodesAndNewSemTheCl3Current)
{
    // The column type and hardware state are set before the window is shown, so it is built for
    // them.
    install("NEW SEM");
    setHardState(0);
    showWindow();
    data().SetAlign1ShiftX(20.0);
    w().PageControl_JSEMMain->setActivePage(w().TabSheet_Aligner);
    w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_AL1_UXDac->Caption(), Format(QStringLiteral("%5.0f"), { KyrCom->GetSemAlign1UpperXCode() }));
    EXPECT_EQ(w().Label_AL4_LYDac->Caption(), Format(QStringLiteral("%5.0f"), { KyrCom->GetSemAlign4LowerYCode() }));
    EXPECT_NE(w().Label_AL1_UXDac->Caption(), "65535");
    data().SetCL3(50.0);
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_MonValueACL->Caption(), Format(QStringLiteral("%5.1fmA"), { KyrCom->GetJSemACLCurrent() }));
    EXPECT_TRUE(w().Label_MonValueACL->Caption().endsWith("mA"));
    // A current above zero shows that the caption comparison was not just between two zeros.
    EXPECT_GT(KyrCom->GetJSemACLCurrent(), 0.0);
}

TEST_F(JSemAdjCommands, GoToFaradayCupMovesTheStageToTheCupAtFiftyFiveDegreesUnlessItIsThere)
{
    showWindow();
    MainteForm = new TMainteForm();
    const auto place = [this](double x, double y, double z, double t) {
        sim().setAxisPosition(0, x);
        placeStage(y, z, t);
    };
    // The stage is put at the cup and its position registered there. The rotation is turned only
    // afterwards, so a move that altered it would show.
    place(1500.0, -2500.0, 3000.0, 10000.0);
    KyrCom->RegisterFCupPosition();
    sim().setAxisPosition(4, 45000.0);
    place(0.0, 0.0, 0.0, 0.0);
    w().KyrBtn_GoFCupClick(w().KyrBtn_GoFCup);
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    EXPECT_NEAR(x, 1500.0, 1.0);
    EXPECT_NEAR(y, -2500.0, 1.0);
    EXPECT_NEAR(z, 3000.0, 1.0);
    EXPECT_NEAR(t, 55000.0, 1.0) << "the SEM looks at the cup at 55 degrees, not at the cup's own tilt";
    EXPECT_NEAR(r, 45000.0, 1.0) << "the rotation stays";
    // The record is emptied so that stage calls from the first trip do not count against the
    // second click, made when the stage already stands at the cup.
    sim().clearCalls();
    w().KyrBtn_GoFCupClick(w().KyrBtn_GoFCup);
    EXPECT_TRUE(sim().callsTo(SockServer::Stage).empty()) << "at the cup nothing moves";
}

TEST_F(JSemAdjCommands, GoHrAndGoEucentricReturnOnlyOnceTheStageStandsAtItsNewPlace)
{
    showWindow();
    data().HRDeltaZ = 2.0;
    data().SetWD(8.0);
    placeStage(1000.0, 3000.0, 55000.0);
    // The safety is on beforehand here, unlike in the earlier test, to show that the move restores
    // the previous value instead of always ending with it off.
    KyrCom->SetZSafety(true);
    w().KyrBtn_HR->Click();
    // The axes are read straight after the click, with no wait in the test, so the handler itself
    // must wait for the stage to arrive.
    EXPECT_NEAR(sim().axisPosition(2), 5000.0, 1.0);
    EXPECT_FALSE(sim().axisMoving(2));
    EXPECT_NEAR(sim().axisPosition(1), 1000.0, 1.0);
    EXPECT_TRUE(KyrCom->GetZSafety()) << "a Z safety that was on stays on";
    w().KyrBtn_Eucentric->Click();
    EXPECT_NEAR(sim().axisPosition(2), 3000.0, 1.0);
    EXPECT_FALSE(sim().axisMoving(2));
    EXPECT_DOUBLE_EQ(data().GetWD(), 8.0);
}

TEST_F(JSemAdjCommands, GoToFaradayCupFirstAsksToLeaveTheMinusTiltState)
{
    showWindow();
    MainteForm = new TMainteForm();
    StageLimit = new TStageLimit();
    // The cup lies inside every axis's limits: a move past one is refused whole.
    sim().setAxisPosition(0, 1500.0);
    placeStage(2500.0, 3000.0, 10000.0);
    KyrCom->RegisterFCupPosition();
    sim().setAxisPosition(0, 0.0);
    placeStage(0.0, 0.0, -5000.0);
    // Bit 2 of the mask is the limit that IsLimitEnabled(2) reads; it stands for the minus-tilt
    // state that the click must ask about.
    StageLimit->EnableMask = 1u << 2;

    // The answer is set before the click because the question is asked and answered while the
    // handler runs.
    testenv::dialogs().answer(mrNo);
    w().KyrBtn_GoFCupClick(w().KyrBtn_GoFCup);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].startsWith(QStringLiteral("Stage moving is restricted")));
    EXPECT_NEAR(sim().axisPosition(3), -5000.0, 1.0) << "refused: nothing moves";
    EXPECT_NEAR(sim().axisPosition(0), 0.0, 1.0);

    testenv::dialogs().answer(mrYes);
    w().KyrBtn_GoFCupClick(w().KyrBtn_GoFCup);
    // Agreeing switches the limit off before the trip, which then ends at the cup's X and at 55
    // degrees, not the 10 it was registered with.
    EXPECT_FALSE(StageLimit->IsLimitEnabled(2));
    EXPECT_NEAR(sim().axisPosition(0), 1500.0, 1.0);
    EXPECT_NEAR(sim().axisPosition(3), 55000.0, 1.0);
    EXPECT_FALSE(sim().axisMoving(3)) << "the click returns once the stage has arrived";
}

TEST_F(JSemAdjCommands, EveryButtonOfTheWindowAnswersItsClick)
{
    showWindow();
    // findChildren() searches all levels, so buttons on hidden pages are included. An empty
    // handler converts to false; none of the handlers is run.
    for (const TKyrBtn* b : w().findChildren<TKyrBtn*>())
        EXPECT_TRUE(static_cast<bool>(b->OnClick)) << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
}

TEST_F(JSemAdjCommands, TheFocusStigmaCheckerReadsAndWritesTheJTypeColumnInItsTenths)
{
    createWindow();
    TFocusStigCheckDlg checker;
    // The beam kind is set before the first access, since the same checker calls are used for
    // whichever beam it names.
    checker.FBeamKind = beamkind::Eb;
    checker.SetOpticsFocus(1.5);
    EXPECT_DOUBLE_EQ(data().GetOL(), 15.0) << "the J-type lens holds tenths of the checker's figure";
    EXPECT_DOUBLE_EQ(checker.GetOpticsFocus(), 1.5);
    // The negative value shows that the sign survives the factor of ten in both directions.
    checker.SetOpticsStigmaX(-0.7);
    EXPECT_DOUBLE_EQ(data().GetStigmaX(), -7.0);
    EXPECT_DOUBLE_EQ(checker.GetOpticsStigmaX(), -0.7);
}
