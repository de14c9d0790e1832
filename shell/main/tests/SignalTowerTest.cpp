/*
 * Checks which lamps a signal tower lights for a given machine state, and how the clock panels
 * behave while the stage moves. The rule test passes TowerInputs straight to TowerRule. The other
 * tower tests go the whole way: an installed option selects the kind of tower, the simulator
 * supplies the machine state, a timer tick writes the lamps, and they are read back from the
 * output register. Options and simulator state have to be in place before the tick, and setLamps
 * comes last before it because it also empties the call log that writes() counts.
 */
#include <gtest/gtest.h>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/SignalTower.h"

namespace
{
class Tower : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
    }
    // The option is found by its exact text, including spaces and brackets.
    void install(const char* option) { KyrOption->SetOption(QLatin1String(option), true); }
    // Lamps 1, 2 and 4 as the output register holds them, "124" style.
    QString lamps()
    {
        QString s;
        s += com().GetTowerLamp1() ? QLatin1Char('1') : QLatin1Char('-');
        s += com().GetTowerLamp2() ? QLatin1Char('2') : QLatin1Char('-');
        // The third lamp is shown as 4, so "--4" means that it alone is lit.
        s += com().GetTowerLamp3() ? QLatin1Char('4') : QLatin1Char('-');
        return s;
    }
    // Sets the starting lamps, then clears the call log so that these writes are not counted as
    // the tick's.
    void setLamps(bool l1, bool l2, bool l4)
    {
        com().SetTowerLamp1(ToWordBool(l1));
        com().SetTowerLamp2(ToWordBool(l2));
        com().SetTowerLamp3(ToWordBool(l4));
        sim().clearCalls();
    }
    // Counts switching on and switching off alike, so a tick that should change nothing must give
    // 0.
    static int writes() { return callsOf("SetPortBits").size() + callsOf("ClearPortBits").size(); }
};
} // namespace

// Patlite and Vandis rules name one lamp to be lit alone; Korvane and TG Navi rules give a value
// for each of three lamps, where nullopt leaves a lamp as it is.
TEST(TowerRules, EachOptionLightsItsLampsFromTheMachineState)
{
    TowerInputs idle;
    TowerInputs beam = idle;
    beam.ionStatusCode = 1000;
    TowerInputs iau = idle;
    iau.iauPowerOn = true;
    TowerInputs held = idle;
    held.holderPosition = 3;
    // Copied from held, so the holder position is still 3: Patlite then gives lamp 1, which shows
    // that missing vacuum outranks the holder.
    TowerInputs vented = held;
    vented.vacuumNotReady = true;
    TowerInputs sem = idle;
    sem.emissionCurrent = 0.6;
    sem.accVoltage = -1.0;
    TowerInputs alarm = sem;
    alarm.alarm = true;
    auto alone = [](TowerKind k, const TowerInputs& in) { return TowerRule(k, in).alone; };
    EXPECT_EQ(alone(TowerKind::Patlite, vented), TowerLamp::L1);
    EXPECT_EQ(alone(TowerKind::Patlite, held), TowerLamp::L4);
    EXPECT_EQ(alone(TowerKind::Patlite, idle), TowerLamp::L2);
    EXPECT_EQ(alone(TowerKind::Vandis, iau), TowerLamp::L1);
    EXPECT_EQ(alone(TowerKind::Vandis, beam), TowerLamp::L1);
    EXPECT_EQ(alone(TowerKind::Vandis, held), TowerLamp::L4);
    EXPECT_EQ(alone(TowerKind::Vandis, idle), TowerLamp::L2);
    using L = std::array<std::optional<bool>, 3>;
    EXPECT_EQ(TowerRule(TowerKind::Korvane, sem).lamps, (L { true, false, true }));
    // Compared with the line before, the alarm lights the second lamp and puts out the third,
    // while the first stays lit.
    EXPECT_EQ(TowerRule(TowerKind::Korvane, alarm).lamps, (L { true, true, false }));
    EXPECT_EQ(TowerRule(TowerKind::Korvane, idle).lamps, (L { false, false, false }));
    TowerInputs semNoVacuum = sem;
    semNoVacuum.vacuumNotReady = true;
    // Without vacuum the third lamp goes out although the emission and voltage are unchanged.
    EXPECT_EQ(TowerRule(TowerKind::Korvane, semNoVacuum).lamps, (L { true, false, false }));
    // TG Navi changes lamp 1 only.
    EXPECT_EQ(TowerRule(TowerKind::TgNavi, idle).lamps, (L { false, std::nullopt, std::nullopt }));
    EXPECT_EQ(TowerRule(TowerKind::TgNavi, sem).lamps, (L { true, std::nullopt, std::nullopt }));
    EXPECT_EQ(TowerRule(TowerKind::TgNavi, beam).lamps, (L { true, std::nullopt, std::nullopt }));
}

TEST_F(Tower, PatliteLightsLampFourAloneWithTheHolderInTheMainChamber)
{
    install("PATLITE");
    sim().setVacuumStatus(3, 3);
    setLamps(true, true, false);
    Form_KyrMain->TowerTimerTimer(nullptr);
    EXPECT_EQ(lamps(), QStringLiteral("--4"));
}

TEST_F(Tower, ALampAlreadyLitAloneWritesNothingEvenWithAnotherLampOnByHand)
{
    install("PATLITE");
    sim().setVacuumStatus(3, 3);
    // Lamp 4 is the one the rule wants and is already lit, so the tick writes nothing and lamp 1,
    // lit as if by hand, stays on.
    setLamps(true, false, true);
    Form_KyrMain->TowerTimerTimer(nullptr);
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(lamps(), QStringLiteral("1-4"));
}

TEST_F(Tower, TgNaviTouchesOnlyLampOne)
{
    install("TG Navi Tower");
    setLamps(true, true, true);
    Form_KyrMain->TowerTimerTimer(nullptr);
    EXPECT_EQ(lamps(), QStringLiteral("-24"));
    // From all three lit, only lamp 1 is switched off, which takes a single write.
    EXPECT_EQ(writes(), 1);
}

TEST_F(Tower, VandisFollowsTheHolderWhileTheIonBeamIsOff)
{
    install("PATLITE(Vandis)");
    sim().setVacuumStatus(3, 0);
    setLamps(false, false, false);
    Form_KyrMain->TowerTimerTimer(nullptr);
    EXPECT_EQ(lamps(), QStringLiteral("-2-"));
    // Only the second value changes between the ticks: 0 gives lamp 2, and 3 gives lamp 4, as
    // holder position 3 does in the rule test.
    sim().setVacuumStatus(3, 3);
    Form_KyrMain->TowerTimerTimer(nullptr);
    EXPECT_EQ(lamps(), QStringLiteral("--4"));
}

TEST_F(Tower, KorvaneRaisesItsAlarmLampOnGroupNineteenOrAnAlarmInput)
{
    install("PATLITE(Korvane)");
    EXPECT_FALSE(Form_KyrMain->IsTowerAlarm());
    // Bits 0x40 and 0x10 are tried one at a time, since either alone must raise the alarm.
    sim().setInputPort(0, 0x40);
    EXPECT_TRUE(Form_KyrMain->IsTowerAlarm());
    sim().setInputPort(0, 0x10);
    EXPECT_TRUE(Form_KyrMain->IsTowerAlarm());
    // The inputs are cleared first so that the hardware errors are judged by themselves: 5 raises
    // no alarm, 20 does.
    sim().setInputPort(0, 0);
    sim().raiseHardwareError(5);
    EXPECT_FALSE(Form_KyrMain->IsTowerAlarm());
    sim().raiseHardwareError(20);
    EXPECT_TRUE(Form_KyrMain->IsTowerAlarm());
    // Error 20 is still standing, so the tick moves the light from the third lamp to the second.
    setLamps(false, false, true);
    Form_KyrMain->TowerTimerTimer(nullptr);
    EXPECT_EQ(lamps(), QStringLiteral("-2-"));
}

TEST_F(Tower, StartingTheTowerResetsItsLampsAndTicksEverySecond)
{
    // With no tower option installed, starting creates no timer.
    Form_KyrMain->StartSignalTower();
    EXPECT_EQ(Form_KyrMain->TowerTimer, nullptr);
    install("TG Navi Tower");
    setLamps(true, true, true);
    Form_KyrMain->StartSignalTower();
    // Lamps 2 and 4 go out too, which a TG Navi tick would not do, so the reset belongs to the
    // start itself.
    EXPECT_EQ(lamps(), QStringLiteral("---"));
    ASSERT_NE(Form_KyrMain->TowerTimer, nullptr);
    EXPECT_EQ(Form_KyrMain->TowerTimer->interval(), 1000);
    EXPECT_TRUE(Form_KyrMain->TowerTimer->enabled());
}

// ---------------------------------------------------------------- clock

TEST_F(Tower, TheClockShowsTheTimeAndBlinksStageMovingWhileAnAxisMoves)
{
    TForm_KyrMain& m = *Form_KyrMain;
    m.Timer_NowTimeTimer(nullptr);
    // In this format nn stands for minutes, because mm is the month.
    EXPECT_EQ(m.Panel_Time->Caption(), FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now()));
    ASSERT_NE(Form_KyrMainSub->Panel_Time, nullptr);
    EXPECT_EQ(Form_KyrMainSub->Panel_Time->Caption(), m.Panel_Time->Caption());
    EXPECT_FALSE(m.Panel_Time->isHidden());
    // The caption is there with the stage at rest as well, so movement is judged below by the
    // hidden panels and the changing colour.
    EXPECT_EQ(m.Panel_Version->Caption(), QStringLiteral("Stage Moving"));

    com().MoveStageAxis(0, 40000.0f); // a long way at the simulated stage's speed
    WaitWithMessages(200);
    // The checks below mean nothing unless the axis is still under way after the wait.
    ASSERT_TRUE(com().IsStageAxisMoving(0));
    m.Timer_NowTimeTimer(nullptr);
    EXPECT_TRUE(m.Panel_Time->isHidden());
    EXPECT_TRUE(m.Panel_Type->isHidden());
    EXPECT_TRUE(Form_KyrMainSub->Panel_Time->isHidden());
    const TColor first = m.Panel_Version->FontColor();
    m.Timer_NowTimeTimer(nullptr);
    const TColor second = m.Panel_Version->FontColor();
    EXPECT_NE(first, second);
    // The colour alternates from tick to tick between yellow, 0x00FFFF in blue-green-red order,
    // and white; either may come first.
    EXPECT_TRUE((first == 0x00FFFF && second == 0xFFFFFF) || (first == 0xFFFFFF && second == 0x00FFFF));
}
