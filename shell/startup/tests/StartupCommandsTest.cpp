// The start-up screen's power, beam, status and transfer commands on the
// simulated instrument.
#include <gtest/gtest.h>

#include "shell/startup/tests/StartupCommandsFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/Monitors.h"
#include "shell/startup/StartupMainForm.h"
#include "stage/StageEuCalc.h"
#include "platform/base/IniFile.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

TEST_F(StartupCommandsTest, IonColumnErrorTypesRaiseAndWithdrawTheirSystemErrors)
{
    // Types 25 and 0 share code 110, so the code alone does not tell those two apart.
    const std::vector<std::pair<int, int>> codes { { 30, 105 }, { 31, 106 }, { 32, 107 }, { 20, 108 }, { 21, 109 },
        { 25, 110 }, { 0, 110 } };
    for (const auto& [type, code] : codes)
        EXPECT_EQ(TStartupForm::IonErrorCode(type), code) << type;
    // The sign carries the direction: 31 raises code 106, and the same type negated withdraws it.
    form().ActiveIonCtrlX1Error(31);
    WaitWithMessages(50);
    EXPECT_EQ(sim().reportedSystemErrors(), std::vector<std::int32_t> { 106 });
    form().ActiveIonCtrlX1Error(-31);
    WaitWithMessages(50);
    EXPECT_TRUE(sim().reportedSystemErrors().empty());
}

TEST_F(StartupCommandsTest, TheAccelerationRequestWithoutAChoiceSendsThirtyKilovolts)
{
    // With nothing selected the request falls back to index 5. Item 1 goes out as 2, so the index
    // sent is not the item's own.
    form().Cb30k->setItemIndex(-1);
    form().SendAccVoltage();
    EXPECT_EQ(KyrCom->GetAccIndex(), 5);
    form().Cb30k->setItemIndex(1);
    form().SendAccVoltage();
    EXPECT_EQ(KyrCom->GetAccIndex(), 2);
}

TEST_F(StartupCommandsTest, GateValveWorkEndsAfterThreePulsesOnceTheVacuumIsReady)
{
    // The timer is stopped so that the pulses counted below come from the ticks called by hand.
    form().TimerMonitor->setEnabled(false);
    KyrCom->EvacMainChamber(false);
    WaitWithMessages(50);
    ASSERT_TRUE(KyrCom->IsVacuumNotReady());
    const int before = sim().interlockResetPulses(false);
    form().ValveWorkPending = true;
    form().InterlockResetCount = 0;
    // A tick while the vacuum is not ready must send no pulse, even with the valve work pending.
    form().TimerMonitorTimer();
    WaitWithMessages(300);
    EXPECT_EQ(sim().interlockResetPulses(false), before);
    KyrCom->EvacMainChamber(true);
    // Roughing and high vacuum follow one another, so the wait is the sum of both stages and a 200
    // ms margin.
    WaitWithMessages(SimInstrument::kChamberRoughingMs + SimInstrument::kChamberHighVacuumMs + 200);
    ASSERT_FALSE(KyrCom->IsVacuumNotReady());
    for (int i = 0; i < 3; ++i) {
        // Checked ahead of each tick: the work must still be pending after the first and second
        // pulse and may end only with the third.
        EXPECT_TRUE(form().ValveWorkPending) << i;
        form().TimerMonitorTimer();
        WaitWithMessages(300);
    }
    EXPECT_EQ(sim().interlockResetPulses(false), before + 3);
    EXPECT_FALSE(form().ValveWorkPending);
    // A fourth tick shows that the finished work sends nothing more.
    form().TimerMonitorTimer();
    WaitWithMessages(300);
    EXPECT_EQ(sim().interlockResetPulses(false), before + 3);
}

TEST_F(StartupCommandsTest, AVentingChamberPressesAndBlinksVentUntilItIsVented)
{
    form().TimerMonitor->setEnabled(false);
    form().GroupBoxSampleForNoSubChamber->show();
    KyrCom->EvacMainChamber(false);
    // This tick falls inside the simulated vent time, so the button must be both down and
    // blinking. The tick after kChamberVentMs has passed must end the blinking and find Power ON
    // disabled.
    form().TimerMonitorTimer();
    EXPECT_TRUE(form().BtnMainVent->Down());
    EXPECT_TRUE(form().BtnMainVent->Blinking());
    WaitWithMessages(SimInstrument::kChamberVentMs + 200);
    form().TimerMonitorTimer();
    EXPECT_FALSE(form().BtnMainVent->Blinking());
    EXPECT_FALSE(form().BtnPowerOn->isEnabled());
}

TEST_F(StartupCommandsTest, LoadRefusalsNameTheirCauseAndReleaseTheButton)
{
    // The arm and holder values go into vacuum status words 7 and 3, the gate valve's into valve
    // 9.
    struct Case {
        const char* name;
        int armWord;
        int gateValve;
        int holder;
        bool unload;
        QString text;
    };
    // Each row differs in one thing from arm 1, valve 0, holder 1 with Load, the state in which a
    // load is accepted, so only that difference can cause the refusal.
    const std::vector<Case> cases {
        { "arm in the chamber", 3, 0, 1, false, "Load/Unload Trouble. Arm in the Main Chamber !!" },
        { "gate valve open", 1, 2, 1, false, "Load/Unload Trouble. Gate Valve is Open !!" },
        { "load with the holder in the main chamber", 1, 0, 3, false, "Holder Wrong Position!!" },
        { "unload with the holder outside", 1, 0, 1, true, "Holder Wrong Position!!" },
    };
    for (const Case& c : cases) {
        sim().setVacuumStatus(7, c.armWord);
        sim().setValveState(9, c.gateValve);
        sim().setVacuumStatus(3, c.holder);
        // The new words need time to arrive before the click. The dialogs are cleared afterwards
        // so that the texts compared belong to this row alone.
        WaitWithMessages(50);
        testenv::dialogs().clear();
        TKyrBtn* b = c.unload ? form().BtnSampUnload : form().BtnSampLoad;
        // The handler is called directly, so the button has to be put down by hand; otherwise its
        // release after the refusal would prove nothing.
        b->setDown(true);
        form().BtnSampLoadClick(b);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { c.text }) << c.name;
        EXPECT_FALSE(b->Down()) << c.name;
        // A refused load must leave the status timer running, or the screen would stop following
        // the instrument.
        EXPECT_TRUE(form().TimerMonitor->enabled()) << c.name;
    }
}

TEST_F(StartupCommandsTest, PowerOnSwitchesOnlyTheSuppliesTheServiceWindowSetToAuto)
{
    IniFile ini(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("KYRInitData.INI")));
    // The start-up form already exists when these are written, so the results below depend on the
    // click reading the file afresh. AUTOMATIC is there to catch a comparison that looks only at
    // the beginning of the word.
    ASSERT_TRUE(ini.WriteStrings(QStringLiteral("POWER"),
        { { QStringLiteral("ION_GUN_CONTROLLER"), QStringLiteral("Auto") },
            { QStringLiteral("ION_ANALOG_UNIT"), QStringLiteral(" auto ") },
            { QStringLiteral("CL"), QStringLiteral("Manual") }, { QStringLiteral("PMT"), QStringLiteral("AUTOMATIC") },
            { QStringLiteral("SED"), QStringLiteral("AUTO") } }));
    form().TimerMonitor->setEnabled(false);
    form().BtnPowerOn->setDown(true);
    form().BtnPowerOnClick(form().BtnPowerOn);
    WaitWithMessages(100);
    // Only the exact "AUTO" counts: the service window reads "Auto" and " auto " as NONE.
    EXPECT_FALSE(KyrCom->GetIonGunPower());
    EXPECT_FALSE(KyrCom->GetIAUPower());
    EXPECT_TRUE(KyrCom->GetSED1Power());
    EXPECT_FALSE(KyrCom->GetCLPower());
    EXPECT_FALSE(KyrCom->GetPMT1Power());
    // The status timer takes over again once the commands are out.
    EXPECT_TRUE(form().TimerMonitor->enabled());
}

TEST_F(StartupCommandsTest, PowerOffKeepsTheIonGunOnlyWhileItsBeamIsOn)
{
    // The round with the beam on comes first. Both rounds power the gun, so the beam is the only
    // difference when the power goes off.
    for (const bool beam : { true, false }) {
        form().TimerMonitor->setEnabled(false);
        KyrCom->IAUPowerOn();
        if (beam)
            ionBeamOn();
        else
            KyrCom->IonGunPowerOn();
        ASSERT_EQ(form().ActiveIonCtrlX1->BeamON(), beam);
        // The same handler serves both directions: a button that is up means Power OFF.
        form().BtnPowerOn->setDown(false);
        form().BtnPowerOnClick(form().BtnPowerOn);
        WaitWithMessages(100);
        EXPECT_EQ(bool(KyrCom->GetIonGunPower()), beam) << beam;
        EXPECT_FALSE(KyrCom->GetIAUPower()) << beam;
        // The beam goes off and gets three seconds to settle, because the second round asserts
        // that it starts without one.
        form().ActiveIonCtrlX1->setBeamON(false);
        WaitWithMessages(3000);
    }
}

TEST_F(StartupCommandsTest, ALoadForgetsTheEucentricHeightOfTheSampleBefore)
{
    // The fixture does not create this form, so the test makes it, deletes it and clears the
    // global pointer. CalcDone set to true plays the height calculated for the previous sample.
    FormEuCalc = new TFormEuCalc();
    FormEuCalc->CalcDone = true;
    sim().setVacuumStatus(7, 1);
    sim().setValveState(9, 0);
    sim().setVacuumStatus(3, 1);
    WaitWithMessages(50);
    testenv::dialogs().clear();
    form().BtnSampLoad->setDown(true);
    form().BtnSampLoadClick(form().BtnSampLoad);
    // The dialog texts are printed because a refused load, which names its cause there, is a
    // likely reason for the flag to survive.
    EXPECT_FALSE(FormEuCalc->CalcDone) << testenv::dialogs().texts().join('|').toStdString();
    // The button is released through the same handler while the form still exists.
    form().BtnSampLoad->setDown(false);
    form().BtnSampLoadClick(form().BtnSampLoad);
    delete FormEuCalc;
    FormEuCalc = nullptr;
}
