/*
 * Switches the ion column between beam conditions, and runs the overlay's SEM watch, on the
 * simulated instrument and clock. Most tests place the column with columnAt, set CurrentIndex to
 * match and call SelectCondition; it shows the overlay modally, and the fixture's runModal passes
 * time until the overlay ends, so the outcome can be read straight after the call. Condition i
 * uses aperture i + 1, which is why columnAt(2) goes with CurrentIndex 1. columnAt also clears the
 * recorded calls, so what is counted afterwards belongs to the switch. The SEM watch is modeless,
 * and its tests advance the clock themselves.
 */
#include "columns/fib/FibAdjForm.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/JSEMData.h"
#include "foundation/config/DebugSettings.h"
#include "process_view/FactoryForm.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "shell/strips/AppSelect.h"
#include "screens/ioncondition/tests/IonConditionFixture.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/BeamSwitch.h"

namespace
{
// Counts the calls of method 12 on the aperture server since the last clearCalls; their first
// argument is the aperture number.
int apertureSelects(SimInstrument& sim)
{
    return static_cast<int>(sim.callsTo(SockServer::Aperture, 12).size());
}
} // namespace

TEST_F(IonConditionTest, ASelectionSwitchesTheColumnWaitsForItAndTellsTheOwnerOnce)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    const int64_t start = GetTickCount();

    EXPECT_TRUE(fib().SelectCondition(2));

    EXPECT_EQ(fib().CurrentIndex, 2);
    EXPECT_EQ(fib().AppliedApNo, 3);
    EXPECT_FALSE(fib().ChangeFailed);
    EXPECT_EQ(owner.conditionChanged, 1);
    EXPECT_EQ(modalShows.value("Form_OverlayMessage"), 1);
    EXPECT_EQ(com().GetApNo(), 3);
    // The overlay stayed until the drive arrived (one second in the simulated column).
    EXPECT_GE(GetTickCount() - start, 1000);
    // The drive needs 1000 ms and the overlay looks every 100 ms, so the end falls shortly after
    // one second. A watch that missed the arrival would run for more than 60 s.
    EXPECT_LT(GetTickCount() - start, 2000);
    ASSERT_EQ(apertureSelects(sim()), 1);
    EXPECT_EQ(sim().callsTo(SockServer::Aperture, 12)[0].args.value(0).toInt(), 3);
    // The optics selection is released for the switch and taken back after it.
    const auto selects = sim().callsTo(SockServer::Optics, 21);
    ASSERT_GE(selects.size(), 2u);
    EXPECT_EQ(selects.front().args.value(0).toInt(), -1);
    EXPECT_EQ(selects.back().args.value(0).toInt(), 0);
    // The acceleration voltage did not change: nothing was sent for it.
    EXPECT_TRUE(sim().callsTo(SockServer::Hard3, 20).empty());
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
}

// The slow-up of the lens voltages happens while the column switches, so
// the service window's recording is already running under the overlay.
TEST_F(IonConditionTest, TheServiceWindowsSlowUpRecordingRunsWhileTheColumnSwitches)
{
    Form_Service = new TForm_Service();
    Form_Service->DoCreate();
    // The service window must be the current application with its power page in front before the
    // selection is made; the recording is tied to that state.
    Form_KyrMain->AppIndex = appsel::kService;
    Form_Service->PageControlService->setActivePage(Form_Service->TabPower);
    columnAt(2);
    fib().CurrentIndex = 1;
    bool recording = false;
    // runModal calls this before it advances the clock, so at t = 0 the overlay's timer has not
    // ticked yet. A recording found running here was started before the wait.
    duringOverlay = [&](int64_t t) {
        if (t == 0)
            recording = Form_Service->KyrBtn_HVMonitorStart->Down();
    };
    EXPECT_TRUE(fib().SelectCondition(2));
    EXPECT_TRUE(recording);
    EXPECT_EQ(Form_Service->RadioGroup_HVSelect->ItemIndex(), 0);
    // The function refers to the local variable recording, so it is taken off before that variable
    // goes away.
    duringOverlay = nullptr;
    Form_KyrMain->AppIndex = 0;
    delete Form_Service;
    Form_Service = nullptr;
}

// The same from the operator's hand: screen 1's condition button clicked
// while the service window shows its power page.
TEST_F(IonConditionTest, TheStripsConditionButtonStartsTheSlowUpRecordingBeforeTheColumnSwitches)
{
    Form_Service = new TForm_Service();
    Form_Service->DoCreate();
    Form_KyrMain->AppIndex = appsel::kService;
    Form_Service->PageControlService->setActivePage(Form_Service->TabPower);
    columnAt(2);
    fib().CurrentIndex = 1;
    bool recording = false;
    duringOverlay = [&](int64_t t) {
        if (t == 0)
            recording = Form_Service->KyrBtn_HVMonitorStart->Down();
    };
    // Screen 1 serves the ion beam: its condition buttons are usable.
    beamswitch::EnableIonConditions(Form_KyrMain, *Form_KyrMain);
    // The whole switch, including the modal wait, runs inside the click, so the results can be
    // checked on the next line.
    userinput::SendClick(Form_KyrMain->IonConditionButton(2));
    EXPECT_EQ(fib().CurrentIndex, 2);
    EXPECT_TRUE(recording);
    duringOverlay = nullptr;
    Form_KyrMain->AppIndex = 0;
    delete Form_Service;
    Form_Service = nullptr;
}

// In debug mode 1 the maintenance window's status bar shows each new
// acceleration index of a condition the operator picks on the strip.
TEST_F(IonConditionTest, InDebugModeOneTheMaintenanceStatusBarShowsTheNewAccelerationIndex)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    // Conditions 3 and 4 go to 10 kV while condition 2 stays at 30 kV. Clicking 3 and then 2
    // therefore moves the acceleration index from 5 to 1 and back to 5, a new index both times.
    fib().GetCondition(3)->AccVolt = 10;
    fib().GetCondition(4)->AccVolt = 10;
    beamswitch::EnableIonConditions(Form_KyrMain, *Form_KyrMain);
    TStatusPanel& panel = MainteForm->StatusBar_Mainte->Panels().at(0);
    // A marker that stays when nothing writes to the status bar.
    panel.Text = QStringLiteral("-");
    debugsettings::Values v = debugsettings::Live();
    const int32_t kept = v.debugMode;
    v.debugMode = 0;
    debugsettings::SetLive(v);
    userinput::SendClick(Form_KyrMain->IonConditionButton(3));
    // The index did change, so the untouched marker below is due to debug mode 0 and not to a
    // switch that never happened.
    ASSERT_EQ(Form_KyrMain->AccIndex, 1);
    EXPECT_EQ(panel.Text, QStringLiteral("-"));

    v.debugMode = 1;
    debugsettings::SetLive(v);
    userinput::SendClick(Form_KyrMain->IonConditionButton(2));
    ASSERT_EQ(Form_KyrMain->AccIndex, 5);
    EXPECT_EQ(MainteForm->StatusBar_Mainte->Panels().at(0).Text, QStringLiteral("5"));

    v.debugMode = kept;
    debugsettings::SetLive(v);
}

// Whoever selects the condition (here as the processing view does, without
// the main window's button), the monitoring SEM's neutraliser that is on
// follows the new aperture's condition.
TEST_F(IonConditionTest, ARunningNeutraliserOfTheMonitoringSemFollowsTheNewCondition)
{
    KyrOption->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    const QString file = testenv::writeFile(QStringLiteral("Data/Neutral.sem"), "[SEM]\r\n");
    // The conditions below the wide view share one neutraliser file, so the old and the new
    // condition both have one.
    for (int i = 0; i < kWideViewIndex; ++i)
        fib().GetCondition(i)->NeutralizeFile = file;
    Form_KyrMain->StartupFinished = true;
    ASSERT_TRUE(Form_KyrMain->SPB_EShower);
    Form_KyrMain->SPB_EShower->setDown(true);
    // Starts at the condition being left, so the 2 found after the switch must have been written
    // by it.
    Form_KyrMain->LastNeutralizeCondition = 1;
    columnAt(2);
    fib().CurrentIndex = 1;

    EXPECT_TRUE(fib().SelectCondition(2));

    EXPECT_EQ(Form_KyrMain->LastNeutralizeCondition, 2);
    EXPECT_TRUE(Form_KyrMain->SPB_EShower->Down());
    Form_KyrMain->SPB_EShower->setDown(false);
    Form_KyrMain->StartupFinished = false;
}

TEST_F(IonConditionTest, TheLeavingApertureKeepsTheImageLevelsAndTheNewOneBringsItsOwn)
{
    MainteForm->SelectApTable(5);
    Table& t = *MainteForm->Table_ApData;
    ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), 3));
    t.Edit();
    t.FieldByName(QStringLiteral("Contrast")).SetValue(4.0);
    t.FieldByName(QStringLiteral("Brightness")).SetValue(-1.5);
    t.Post();
    com().SetSemType(1); // the ion image levels read back through the optics server
    columnAt(2);
    fib().CurrentIndex = 1;
    // The levels on screen differ from those in row 3 so that the exchange can be seen: 2.5 and
    // 0.75 have to end up in row 2, while 4.0 and -1.5 from row 3 become the live levels.
    sm().SetContrastOfKind(beamkind::Fib, 2.5);
    sm().SetBrightnessOfKind(beamkind::Fib, 0.75);

    EXPECT_TRUE(fib().SelectCondition(2));

    EXPECT_NEAR(t.Lookup(QStringLiteral("AP-No"), { 2 }, QStringLiteral("Contrast")).toDouble(), 2.5, 0.01);
    EXPECT_NEAR(t.Lookup(QStringLiteral("AP-No"), { 2 }, QStringLiteral("Brightness")).toDouble(), 0.75, 0.01);
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Fib), 4.0, 0.01);
    EXPECT_NEAR(sm().GetBrightnessOfKind(beamkind::Fib), -1.5, 0.01);
}

TEST_F(IonConditionTest, SelectingTheConditionTheColumnHasSendsNothingAndNoMessage)
{
    columnAt(3);
    fib().CurrentIndex = 2;
    // Aperture 3 at 30 kV is just what condition 2 asks for, so the call returns true without
    // sending a command or showing the overlay.
    EXPECT_TRUE(fib().SelectCondition(2));
    EXPECT_EQ(owner.conditionChanged, 0);
    EXPECT_EQ(apertureSelects(sim()), 0);
    EXPECT_EQ(modalShows.value("Form_OverlayMessage"), 0);
}

TEST_F(IonConditionTest, IndexesAboveTheWideViewChangeNothing)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    for (uint8_t index : { uint8_t(10), uint8_t(15), kNoCondition }) {
        // The wide view, index 8, is the last condition. A higher index also gives true, so true
        // does not prove that the index asked for is now current.
        EXPECT_TRUE(fib().SelectCondition(index)) << index;
        EXPECT_EQ(fib().CurrentIndex, 1) << index;
    }
    EXPECT_EQ(owner.conditionChanged, 0);
    EXPECT_EQ(apertureSelects(sim()), 0);
}

TEST_F(IonConditionTest, ANewVoltageGoesToTheColumnTheControlTheMainWindowAndTheApertureTables)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    fib().GetCondition(3)->AccVolt = 10;

    EXPECT_TRUE(fib().SelectCondition(3));

    // One command, with the voltage in kV as its argument. The indexes checked below are 1, which
    // stands for 10 kV, and they have to agree in the control, the main window and the aperture
    // tables.
    ASSERT_EQ(sim().callsTo(SockServer::Hard3, 20).size(), 1u);
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 20)[0].args.value(0).toDouble(), 10.0);
    EXPECT_EQ(com().GetAccIndex(), 1);
    EXPECT_EQ(Form_KyrMain->AccIndex, 1);
    EXPECT_EQ(MainteForm->ApTableAccIndex, 1);
    // addApRow stores 10 * (ap + 1) as the probe current, which is 50 for aperture 4.
    EXPECT_EQ(Form_KyrMain->ProbeCurrent, 50.0); // the 10 kV table's row of aperture 4
    EXPECT_EQ(owner.conditionChanged, 1);
}

TEST_F(IonConditionTest, OnIos2TheBeamShiftCarriesOverAndTheNewAperturesAlignmentIsSent)
{
    SimConfig config = sim().config();
    config.iosType = 1;
    sim().setConfig(config);
    addApRow(5, 2, 1.0, 2.0);
    // The first four values are the first alignment, the last four the second. The second is
    // filled with nonzero values so that the zeros expected at the end show it was held back.
    addApRow(5, 3, -1.0, 0.5, { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 });
    columnAt(2);
    com().SetBeamShift(1.5, 2.5); // the operator moved 0.5, 0.5 off the aperture's own shift
    fib().CurrentIndex = 1;

    EXPECT_TRUE(fib().SelectCondition(2));

    // The operator's offset is added to the new aperture's own shift: -1.0 + 0.5 = -0.5 in X and
    // 0.5 + 0.5 = 1.0 in Y.
    EXPECT_NEAR(com().GetBeamShiftX(), -0.5, 1e-9);
    EXPECT_NEAR(com().GetBeamShiftY(), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(com().GetFibAlign1ShiftX(), 0.1);
    EXPECT_DOUBLE_EQ(com().GetFibAlign1ShiftY(), 0.2);
    EXPECT_DOUBLE_EQ(com().GetFibAlign1TiltX(), 0.3);
    EXPECT_DOUBLE_EQ(com().GetFibAlign1TiltY(), 0.4);
    // Without the J-type SEM's intermediate voltage the second alignment is zero.
    EXPECT_DOUBLE_EQ(com().GetFibAlign2ShiftX(), 0.0);
    EXPECT_DOUBLE_EQ(com().GetFibAlign2ShiftY(), 0.0);
}

TEST_F(IonConditionTest, BelowTwentySevenAndAHalfKilovoltsTheJTypeSemsIntermediateVoltageSendsTheSecondAlignment)
{
    SimConfig config = sim().config();
    config.iosType = 1;
    sim().setConfig(config);
    com().SetSemConstInt(37, 1); // the J-type SEM
    FormJSemAdj = new TFormJSemAdj();
    FormJSemAdj->JSEMData = std::make_unique<TJSEMData>();
    // The rows go into the 10 kV table, because the new condition's voltage decides which table
    // the alignment is taken from.
    addApRow(1, 2, 0.0, 0.0);
    addApRow(1, 3, 0.0, 0.0, { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 });
    struct Case {
        const char* name;
        double vInt;
        double align2X;
    };
    // The same row is used twice: at 2.0 its second alignment is sent, while exactly 1.0 counts as
    // off and gives zeros.
    const Case cases[] = {
        { "intermediate voltage on", 2.0, 0.5 },
        { "intermediate voltage at 1 kV", 1.0, 0.0 },
    };
    for (const Case& c : cases) {
        FormJSemAdj->JSEMData->VInt = c.vInt;
        // The first pass leaves the column at aperture 3 and 10 kV. Without moving it back, the
        // second selection would find nothing to switch and send no alignment.
        columnAt(2);
        fib().GetCondition(2)->SetAccIndex(1); // 10 kV
        fib().CurrentIndex = 1;
        EXPECT_TRUE(fib().SelectCondition(2)) << c.name;
        EXPECT_DOUBLE_EQ(com().GetFibAlign2ShiftX(), c.align2X) << c.name;
        EXPECT_DOUBLE_EQ(com().GetFibAlign2ShiftY(), c.align2X == 0.0 ? 0.0 : 0.6) << c.name;
    }
    delete FormJSemAdj;
    FormJSemAdj = nullptr;
}

TEST_F(IonConditionTest, AColumnThatNeverArrivesFailsAfterSixtySecondsAndTheCallerIsToldSo)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    // The drive no longer reaches its target, so the watch can end only by giving up or by Cancel.
    sim().stickAperture(true);
    // The objective stands far from its target: the column has not settled.
    sim().setObjectiveLensReading(0.3);
    const int64_t start = GetTickCount();

    EXPECT_FALSE(fib().SelectCondition(2));

    const int64_t waited = GetTickCount() - start;
    EXPECT_GT(waited, 60000);
    // The watch has to get past 60 whole seconds, which takes up to 61 s. The failure message then
    // stays for kFailureMessageS, 3 s, and 200 ms are left for two ticks.
    EXPECT_LT(waited, 61000 + 3000 + 200); // the give-up tick and the 3 s failure message
    EXPECT_TRUE(fib().ChangeFailed);
    EXPECT_EQ(timedMessages, QStringList { "Beam Condition Change Failure" });
    // AppliedApNo names confirmed apertures, so it must not take the new number. That keeps the
    // condition open for another attempt although CurrentIndex already shows it.
    EXPECT_NE(fib().AppliedApNo, 3);
    // The commands were sent and stay sent: the model shows the condition the
    // column was told, and the owner is told of it once.
    EXPECT_EQ(fib().CurrentIndex, 2);
    EXPECT_EQ(owner.conditionChanged, 1);

    // Selecting the condition again sends it again rather than taking the
    // unconfirmed change for done.
    sim().clearCalls();
    EXPECT_FALSE(fib().SelectCondition(2));
    EXPECT_EQ(apertureSelects(sim()), 1);

    // Once the drive has arrived, the same selection has nothing left to do.
    sim().stickAperture(false);
    sim().clearCalls();
    EXPECT_TRUE(fib().SelectCondition(2));
    EXPECT_EQ(apertureSelects(sim()), 0);
}

TEST_F(IonConditionTest, AnApertureNumberThatNeverMatchesWithSettledLensesEndsAfterSixtySecondsWithoutFailure)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    sim().stickAperture(true);
    // Zero lens settings: the condenser reads its target, the lower end.
    OleCheck(CoSockOptics::Create()->SetCL(0.0));

    // The drive is as stuck as in the test before, but the lenses stand on their targets. They
    // decide how the timeout is judged: here it counts as done, with no message and no failure
    // mark.
    EXPECT_TRUE(fib().SelectCondition(2));
    EXPECT_TRUE(timedMessages.isEmpty());
    EXPECT_FALSE(fib().ChangeFailed);
}

TEST_F(IonConditionTest, CancelKeepsTheNewConditionTheColumnWasToldAndReportsNotDone)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    sim().stickAperture(true);
    // The click comes after five ticks. The stuck drive makes sure that the overlay has not ended
    // by itself before then.
    duringOverlay = [](int64_t t) {
        if (t == 500)
            Form_OverlayMessage->Btn_Cancel->Click();
    };

    EXPECT_FALSE(fib().SelectCondition(2));

    // Cancel is an outcome of its own, apart from giving up: the caller gets false, but
    // ChangeFailed stays clear and no failure message appears.
    EXPECT_EQ(Form_OverlayMessage->ApertureWatchEnd, TForm_OverlayMessage::TWatchEnd::Cancelled);
    EXPECT_FALSE(fib().ChangeFailed);
    EXPECT_EQ(fib().CurrentIndex, 2);
    EXPECT_EQ(owner.conditionChanged, 1);
    EXPECT_TRUE(timedMessages.isEmpty());
    EXPECT_EQ(Form_OverlayMessage->AccWaitTime, 0);
}

TEST_F(IonConditionTest, AClickOnThePanelDoesNotEndAPendingWatch)
{
    columnAt(2);
    fib().CurrentIndex = 1;
    // The click is made at t = 0 and checked one tick later, so a close that took effect with a
    // delay would be noticed too. close() is refused for as long as the watch is pending, and the
    // arrival then ends the window normally.
    duringOverlay = [](int64_t t) {
        if (t == 0)
            Form_OverlayMessage->FormClick(Form_OverlayMessage);
        if (t == 100) {
            EXPECT_TRUE(Form_OverlayMessage->isVisible());
            EXPECT_FALSE(Form_OverlayMessage->close());
        }
    };
    EXPECT_TRUE(fib().SelectCondition(2));
    EXPECT_EQ(Form_OverlayMessage->ApertureWatchEnd, TForm_OverlayMessage::TWatchEnd::Arrived);
}

TEST_F(IonConditionTest, ARiseOfTheVoltageDuringProcessingWaitsItsSettleTimeAfterTheApertureArrived)
{
    FactoryForm = new TFactoryForm();
    // The pressed start button is what marks processing as running; the settle time is waited for
    // in that state.
    FactoryForm->SPB_Start->setDown(true);
    fib().AccWaitTime20kV = 30;
    // addApRow also leaves the 10 kV table selected. With the control, the main window and
    // condition 1 set to 10 kV as well, the starting point is consistent and the switch is a true
    // rise.
    addApRow(1, 2, 0.0, 0.0);
    com().SetAccIndex(1);
    Form_KyrMain->AccIndex = 1;
    columnAt(2);
    fib().CurrentIndex = 1;
    fib().GetCondition(1)->AccVolt = 10;
    const int64_t start = GetTickCount();

    EXPECT_TRUE(fib().SelectCondition(2)); // 10 kV to 30 kV

    // One second for the drive, then more than 30 whole seconds of settling.
    const int64_t waited = GetTickCount() - start;
    // The settle time must be exceeded in whole seconds, so 30 turns into 31 s, on top of one
    // second for the drive.
    EXPECT_GE(waited, 1000 + 31000);
    EXPECT_LT(waited, 1000 + 32000);
    delete FactoryForm;
    FactoryForm = nullptr;
}

// The wait depends on the size of the rise, with steps at 20, 10 and 5 kV. From 10 to 30 kV is a
// rise of 20 and takes 90 s; from 3 to 10 kV is 7 and takes the 5 kV time of 10 s; from 1 to 5 kV
// is only 4 and takes none. A fall or an unchanged voltage needs no wait.
TEST_F(IonConditionTest, SettleTimesFollowTheRiseOfTheVoltage)
{
    fib().AccWaitTime20kV = 90;
    fib().AccWaitTime10kV = 30;
    fib().AccWaitTime05kV = 10;
    // from, to (acc indexes: 0 5 kV, 1 10 kV, 2 15 kV, 5 30 kV, 6 1 kV, 8 3 kV), seconds
    const std::tuple<uint8_t, uint8_t, int> cases[] = {
        { 1, 5, 90 }, { 5, 1, 0 }, { 1, 3, 30 }, { 0, 1, 10 }, { 6, 0, 0 }, { 8, 1, 10 }, { 2, 2, 0 }, { 6, 5, 90 },
    };
    for (auto [from, to, seconds] : cases)
        EXPECT_EQ(fib().GetAccWaitTime(from, to), seconds) << int(from) << "->" << int(to);
}

TEST_F(IonConditionTest, TheHighCurrentObjectiveShiftIsAppliedAndRemovedOnce)
{
    fib().CurrentIndex = 2;
    fib().DefocusProc = true;
    addApRow(5, 3, 0.0, 0.0);
    MainteForm->SelectApTable(5);
    Table& t = *MainteForm->Table_ApData;
    ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), 3));
    t.Edit();
    t.FieldByName(QStringLiteral("ProbeCurrent")).SetValue(10000.0);
    t.Post();
    OleCheck(CoSockOptics::Create()->SetOLFine(5.0));

    fib().ApplyHighCurrentOLShift(); // exactly 10 nA: a shift of 0, still marked
    EXPECT_TRUE(fib().GetCondition(2)->OLShifted);
    EXPECT_DOUBLE_EQ(com().GetOLFSet(), 5.0);

    fib().RemoveHighCurrentOLShift();
    // Edit works on the current row, and the calls in between may have moved it, so row 3 is
    // located again.
    ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), 3));
    t.Edit();
    t.FieldByName(QStringLiteral("ProbeCurrent")).SetValue(20000.0);
    t.Post();
    // For 20000 this is 0.0073 * 20000 + 5.2 = 151.2, which gives about 0.373, so the objective
    // goes from 5.0 to about 4.627. The formula holds above 10000 only: there it would give about
    // 0.193, but the shift expected above is 0.
    const double d = (0.0073 * 20000.0 + 5.2) / 1000.0 / 4.05 * 10.0;
    fib().ApplyHighCurrentOLShift();
    // The second call must do nothing. OLShifted records that the shift is in place; without it
    // the shift would be subtracted twice, and the paired removals below would add it twice.
    fib().ApplyHighCurrentOLShift();
    EXPECT_NEAR(com().GetOLFSet(), 5.0 - d, 1e-9);
    fib().RemoveHighCurrentOLShift();
    fib().RemoveHighCurrentOLShift();
    EXPECT_NEAR(com().GetOLFSet(), 5.0, 1e-9);
    EXPECT_FALSE(fib().GetCondition(2)->OLShifted);
}

TEST_F(IonConditionTest, WideViewSendsItsDialTableScanModeAndMagnificationLimit)
{
    fib().DialTableWide.fill(7);
    fib().SetWideView(true);
    EXPECT_TRUE(fib().WideViewOn);
    // The lowest magnification index drops from 8 to 3 in the wide view, and leaving the view has
    // to bring 8 back.
    EXPECT_EQ(fib().MagIndexMin, 3); // table set B
    std::vector<int32_t> table;
    com().GetDialTuneTable(0, table);
    ASSERT_EQ(table.size(), 32u);
    EXPECT_EQ(table[0], 7);
    fib().SetWideView(false);
    EXPECT_FALSE(fib().WideViewOn);
    EXPECT_EQ(fib().MagIndexMin, 8);
}

TEST_F(IonConditionTest, WideViewResendsTheSignalSelectOfTheMagnificationStepEachWay)
{
    com().SetSignalInput0(6);
    for (bool on : { true, false }) {
        sim().clearCalls();
        fib().SetWideView(on);
        const auto selects = sim().callsTo(SockServer::Optics, 21);
        ASSERT_EQ(selects.size(), 1u) << on;
        // The expected index is read after the switch, so it is the step then in force.
        EXPECT_EQ(selects[0].args.value(0).toInt(), com().GetMagIndex1()) << on;
    }
}

// Screen 1's Wide View button, pressed and released by the operator.
TEST_F(IonConditionTest, TheStripsWideViewButtonResendsTheSignalSelectEachWay)
{
    com().SetSignalInput0(6);
    fib().CurrentIndex = 1;
    // Screen 1 serves the ion beam on a column with the wide view.
    Form_KyrMain->KyrBtn_WideView->setVisible(true);
    beamswitch::EnableIonConditions(Form_KyrMain, *Form_KyrMain);
    for (bool on : { true, false }) {
        SCOPED_TRACE(on);
        sim().clearCalls();
        userinput::SendClick(Form_KyrMain->KyrBtn_WideView);
        ASSERT_EQ(fib().WideViewOn, on);
        // The condition change selects its own optics too; the magnification
        // step's select is among them.
        QList<int> selected;
        for (const SimCall& c : sim().callsTo(SockServer::Optics, 21))
            selected << c.args.value(0).toInt();
        EXPECT_TRUE(selected.contains(com().GetMagIndex1())) << selected.size();
    }
}

TEST_F(IonConditionTest, WideViewSwapsTheColumnsScanFactorsOnceEachWay)
{
    debugsettings::Values v = debugsettings::Live();
    v.hardState = kHardVirtual;
    debugsettings::SetLive(v);
    CreateForm(FormFibAdj);
    TFIBData& d = *FormFibAdj->FIBData;
    d.WideView = TFIBData::WideViewDefaults();
    d.SetMagGainXK(1.0);
    fib().SetWideView(true);
    // Entering the wide view replaces the normal factor 1.0 with 0.2 from the wide view defaults
    // and keeps 1.0 in NormalView. Saving again on the second call would store 0.2 there and lose
    // the normal factor.
    EXPECT_DOUBLE_EQ(d.GetMagGainXK(), 0.2);
    // Told twice, the column keeps the normal factors it saved the first time.
    fib().SetWideView(true);
    EXPECT_DOUBLE_EQ(d.NormalView.MagGainX, 1.0);
    fib().SetWideView(false);
    EXPECT_DOUBLE_EQ(d.GetMagGainXK(), 1.0);
    fib().SetWideView(false);
    EXPECT_DOUBLE_EQ(d.GetMagGainXK(), 1.0);
    FormFibAdj->Free();
}

TEST_F(IonConditionTest, LeavingTheWideViewStoresItsLensValuesInTheApertureRow)
{
    // The lens value is stored in the row of aperture 18, where the column stands, not in row 9,
    // which the fixture gives condition 8.
    columnAt(18);
    fib().CurrentIndex = kWideViewIndex;
    fib().WideViewOn = true;
    fib().GetCondition(kWideViewIndex)->Name = QStringLiteral("Wide View");
    OleCheck(CoSockOptics::Create()->SetOLFine(1.25));

    EXPECT_TRUE(fib().SelectCondition(2));

    EXPECT_DOUBLE_EQ(MainteForm->Table_ApData->Lookup(QStringLiteral("AP-No"), { 18 }, QStringLiteral("O.L.F")).toDouble(), 1.25);
    // The overlay's first tick takes the column out of wide view.
    EXPECT_FALSE(fib().WideViewOn);
}

TEST_F(IonConditionTest, TheFirstConditionIsTheOneWhoseApertureTheColumnHolds)
{
    columnAt(5);
    Form_KyrMain->AccIndex = 5;
    // Nothing is selected yet, so the condition has to be found from the aperture and the voltage
    // alone.
    fib().CurrentIndex = kNoCondition;
    fib().InitFromColumn();
    EXPECT_EQ(fib().CurrentIndex, 4); // condition 4 uses aperture 5 at 30 kV
    // The index is the same as before the call and cannot show that the voltage was switched in
    // between; the recorded voltage commands do.
    EXPECT_EQ(Form_KyrMain->AccIndex, 5);
    EXPECT_EQ(owner.conditionChanged, 1);
    // The voltage was really switched away and back.
    EXPECT_FALSE(sim().callsTo(SockServer::Hard3, 20).empty());
}

TEST_F(IonConditionTest, TheSemWatchEndsOnItsFirstTickOnVirtualHardware)
{
    debugsettings::Values v = debugsettings::Live();
    v.hardState = kHardVirtual;
    debugsettings::SetLive(v);
    TScanCtrl& eb = *sm().GetEbScanCtrl();
    eb.CurrentIndex = 12;
    eb.AppliedSemIndex = kNoCondition;
    // The watch is set up before the window is shown. Applied and current index differ here, so
    // the test can tell whether the watch confirmed the condition.
    Form_OverlayMessage->StartWatch(1);
    Form_OverlayMessage->Show();
    testenv::clock().advance(100);
    EXPECT_FALSE(Form_OverlayMessage->WatchSem);
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
    // On virtual hardware there is nothing to wait for: the first tick takes the current index
    // over as applied.
    EXPECT_EQ(eb.AppliedSemIndex, 12);
}

TEST_F(IonConditionTest, CancelDuringASemWatchLeavesNoAppliedConditionAndNoFailure)
{
    TScanCtrl& eb = *sm().GetEbScanCtrl();
    eb.CurrentIndex = 12;
    eb.AppliedSemIndex = kNoCondition;
    Form_OverlayMessage->StartWatch(1);
    Form_OverlayMessage->Show();
    // On real hardware the SEM has not settled after ten ticks, so the watch is still pending when
    // Cancel is clicked.
    testenv::clock().advance(1000);
    EXPECT_TRUE(Form_OverlayMessage->isVisible());
    Form_OverlayMessage->Btn_Cancel->Click();
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
    EXPECT_EQ(eb.AppliedSemIndex, kNoCondition);
    EXPECT_FALSE(eb.ChangeFailed);
}

TEST_F(IonConditionTest, ASemWatchThatNeverSettlesGivesUpAfterThirtyFiveSecondsAndReportsTheChangeAsFailed)
{
    TScanCtrl& eb = *sm().GetEbScanCtrl();
    // SetUp gives the owner to the ion beam's control only, so the SEM's control needs it here for
    // its message to be counted.
    eb.Owner = &owner;
    eb.CurrentIndex = 12;
    eb.AppliedSemIndex = kNoCondition;
    Form_OverlayMessage->StartWatch(1);
    Form_OverlayMessage->Show();
    testenv::clock().advance(35000);
    EXPECT_TRUE(Form_OverlayMessage->isVisible());
    // At exactly 35 s the window is still up, because the limit has to be exceeded in whole
    // seconds. Another 1100 ms reaches 36 s with one tick to spare.
    testenv::clock().advance(1100);
    EXPECT_FALSE(Form_OverlayMessage->isVisible());
    EXPECT_TRUE(eb.ChangeFailed);
    // Not applied: the condition the column never confirmed is not shown as reached.
    EXPECT_EQ(eb.AppliedSemIndex, kNoCondition);
    EXPECT_EQ(timedMessages, QStringList { "Beam Condition Change Failure" });
    // The owner is told of the change even though it failed.
    EXPECT_EQ(owner.conditionChanged, 1);
}

TEST_F(IonConditionTest, ASelectionStartsTheServiceWindowsSlowUpRecordingOfTheIonBeamOnItsPowerTab)
{
    Form_Service = new TForm_Service();
    Form_Service->DoCreate();
    Form_KyrMain->AppIndex = appsel::kService;
    Form_Service->PageControlService->setActivePage(Form_Service->TabPower);
    // Starts on the other entry, so the 0 found afterwards shows that the selection itself moved
    // the choice to the ion beam.
    Form_Service->RadioGroup_HVSelect->setItemIndex(1);
    columnAt(2);
    fib().CurrentIndex = 1;
    EXPECT_TRUE(fib().SelectCondition(2));
    EXPECT_TRUE(Form_Service->KyrBtn_HVMonitorStart->Down());
    EXPECT_EQ(Form_Service->RadioGroup_HVSelect->ItemIndex(), 0);
    // Puts the button up and runs its handler by hand before the service window is deleted, as the
    // switch left the recording running.
    Form_Service->KyrBtn_HVMonitorStart->setDown(false);
    Form_Service->KyrBtn_HVMonitorStartClick(Form_Service->KyrBtn_HVMonitorStart);
    Form_KyrMain->AppIndex = 0;
    delete Form_Service;
    Form_Service = nullptr;
}
