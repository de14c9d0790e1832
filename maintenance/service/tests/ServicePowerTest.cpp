// The "Power ON/OFF" group: hand switching of the ten supply units and the
// power-recover modes in "KYRInitData.INI", and the start-up power-on that
// follows them.
#include <gtest/gtest.h>

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "maintenance/utility/tests/ClickWithMouse.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Buttons.h"
#include "shell/main/KyrMainForm.h"
#include "transfer/gas/mgs/MGSThreads.h"

namespace servicepowertest
{
// The order is that of the unit index used throughout: PowerRecover, the mode and ON buttons and
// powerStates all count 2 as CL, 5 as CPD and 7 as SEID.
constexpr const char* kKeys[10] = { "ION_GUN_CONTROLLER", "ION_ANALOG_UNIT", "CL", "PMT", "SED", "CPD", "SED2",
    "SEID", "E-GUN", "TEMP_CONT" };

using maintenancetests::ClickWithMouse;

// Reads the ten supplies back from the link in the order of kKeys, so its result can be compared
// index by index with the modes.
std::array<bool, 10> powerStates(TKyrCom& k)
{
    return { k.GetIonGunPower() != 0, k.GetIAUPower() != 0, k.GetCLPower() != 0, k.GetPMT1Power() != 0,
        k.GetSED1Power() != 0, k.GetCPDPower() != 0, k.GetSED2Power() != 0, k.GetSEIDPower() != 0,
        k.GetEGunPower() != 0, k.GetGasTempPower() != 0 };
}
} // namespace servicepowertest

// Leaves making the window to the tests, because the power file has to be written before the
// window reads it.
class ServicePowerPage : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        KyrOption = new TOption(home);
    }
    void TearDown() override
    {
        delete KyrOption;
        KyrOption = nullptr;
        ServiceWindowTest::TearDown();
    }
    static void writePower(const QByteArray& body)
    {
        testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"), "[POWER]\r\n" + body);
    }
    static QString fileValue(const char* key)
    {
        // A missing key gives an empty string, which differs from "NONE", so a key that was not
        // written is noticed.
        return IniFile(TForm_Service::PowerRecoverFile()).ReadString(QStringLiteral("POWER"), QLatin1String(key), {});
    }
};

TEST_F(ServicePowerPage, FileValuesReadExactlyAndPutDownTheirModeButton)
{
    writePower("ION_GUN_CONTROLLER=AUTO\r\nION_ANALOG_UNIT=MANUAL\r\nCL=auto\r\nPMT=Manual\r\nSED=NONE\r\n"
               "CPD=junk\r\n");
    TForm_Service& s = makeService();
    // Modes are 2 for AUTO, 1 for MANUAL and 0 for NONE. Spelling is exact: "auto", "Manual" and
    // "junk" count as NONE, and so do the four keys missing from the file.
    const std::array<uint8_t, 10> expected { 2, 1, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(s.PowerRecover, expected);
    for (size_t i = 0; i < 10; ++i) {
        // The buttons of a row stand as AUTO, MANUAL, NONE, so the column is 2 minus the mode:
        // mode 2 is column 0, mode 0 is column 2.
        for (size_t m = 0; m < 3; ++m)
            EXPECT_EQ(s.PowerModeButtons[i][m]->Down(), m == static_cast<size_t>(2 - expected[i])) << i << ' ' << m;
    }
}

TEST_F(ServicePowerPage, AModePressRewritesAllTenKeys)
{
    writePower("ION_GUN_CONTROLLER=AUTO\r\nCL=MANUAL\r\n");
    TForm_Service& s = makeService();
    servicepowertest::ClickWithMouse(s.PowerModeButtons[4][0]); // SED1 "AUTO"
    EXPECT_EQ(s.PowerRecover[4], 2);
    EXPECT_TRUE(s.PowerModeButtons[4][0]->Down());
    EXPECT_FALSE(s.PowerModeButtons[4][2]->Down());
    // Only two keys were in the file and one row was pressed. The other seven are written too, as
    // NONE.
    const char* expected[10] = { "AUTO", "NONE", "MANUAL", "NONE", "AUTO", "NONE", "NONE", "NONE", "NONE", "NONE" };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(fileValue(servicepowertest::kKeys[i]), QLatin1String(expected[i])) << servicepowertest::kKeys[i];
}

TEST_F(ServicePowerPage, ReleasingTheModeButtonThatIsDownKeepsTheModeAndWritesItAgain)
{
    writePower("SEID=MANUAL\r\n");
    TForm_Service& s = makeService();
    // Someone else's edit of the file: the release writes the window's modes back.
    writePower("SEID=NONE\r\n");
    // The button is already down, so this click lets it up and leaves the row with no button down;
    // the mode stays 1.
    servicepowertest::ClickWithMouse(s.PowerModeButtons[7][1]);
    for (TSpeedButton* b : s.PowerModeButtons[7])
        EXPECT_FALSE(b->Down());
    EXPECT_EQ(s.PowerRecover[7], 1);
    EXPECT_EQ(fileValue("SEID"), QStringLiteral("MANUAL"));
}

TEST_F(ServicePowerPage, APressedOnButtonStaysDisabledUntilTheNextMonitorTick)
{
    TForm_Service& s = makeService();
    TSpeedButton* on = s.PowerOnButtons[2]; // CL
    ASSERT_FALSE(KyrCom->GetCLPower());
    servicepowertest::ClickWithMouse(on);
    EXPECT_FALSE(on->Enabled());
    EXPECT_TRUE(KyrCom->GetCLPower());
    // The second press of a quick double press is refused.
    servicepowertest::ClickWithMouse(on);
    // The button was disabled by the first press, so the second one is not taken as a switch-off.
    EXPECT_TRUE(on->Down());
    EXPECT_TRUE(KyrCom->GetCLPower());
    // The monitor enables the button again, and only then does the next press count and switch CL
    // off.
    s.MonitorPowerPage();
    EXPECT_TRUE(on->Enabled());
    servicepowertest::ClickWithMouse(on);
    EXPECT_FALSE(KyrCom->GetCLPower());
}

TEST_F(ServicePowerPage, PowerOnSwitchesOnlyTheAutoUnits)
{
    writePower("ION_GUN_CONTROLLER=AUTO\r\nPMT=AUTO\r\nCPD=MANUAL\r\nTEMP_CONT=AUTO\r\nSED=auto\r\n");
    TForm_Service& s = makeService();
    const std::array<bool, 10> before = servicepowertest::powerStates(*KyrCom);
    // All units are off at the start, so whatever is on below was switched on by the call.
    EXPECT_EQ(before, (std::array<bool, 10> {}));
    TForm_Service::SwitchOnAutoUnits(*KyrCom, s.PowerRecover);
    // On are units 0, 3 and 9. CPD is MANUAL and SED has "auto" in small letters, which reads as
    // NONE, so both stay off.
    const std::array<bool, 10> expected { true, false, false, true, false, false, false, false, false, true };
    EXPECT_EQ(servicepowertest::powerStates(*KyrCom), expected);

    // With all modes NONE nothing is switched on.
    s.PowerRecover = {};
    // The three units are switched off by hand first; otherwise a wrong switch-on could not be
    // told from the earlier one.
    KyrCom->IonGunPowerOff();
    KyrCom->PMT1PowerOff();
    KyrCom->GasTempPowerOff();
    TForm_Service::SwitchOnAutoUnits(*KyrCom, s.PowerRecover);
    EXPECT_EQ(servicepowertest::powerStates(*KyrCom), (std::array<bool, 10> {}));
}

TEST_F(ServicePowerPage, TheCpdOptionTurnsTheDetectorRowsAsTheOptionLayoutAsks)
{
    writePower("PMT=MANUAL\r\nSED=NONE\r\nCPD=NONE\r\nSED2=AUTO\r\n");
    TForm_Service& s = makeService();
    s.ApplyDetectorPowerRows(true);
    // PMT1 and SED1 to NONE; CPD to AUTO over its NONE; SED2 already AUTO.
    EXPECT_EQ(s.PowerRecover[3], 0);
    EXPECT_EQ(s.PowerRecover[4], 0);
    EXPECT_EQ(s.PowerRecover[5], 2);
    EXPECT_EQ(s.PowerRecover[6], 2);
    EXPECT_EQ(fileValue("CPD"), QStringLiteral("AUTO"));
    // The reverse call does not bring back the modes of the file: PMT was MANUAL there and becomes
    // AUTO.
    s.ApplyDetectorPowerRows(false);
    EXPECT_EQ(s.PowerRecover[3], 2);
    EXPECT_EQ(s.PowerRecover[4], 2);
    EXPECT_EQ(s.PowerRecover[5], 0);
    EXPECT_EQ(s.PowerRecover[6], 0);
    EXPECT_EQ(fileValue("SED2"), QStringLiteral("NONE"));
    // The buttons follow the modes as well; column 2 is the NONE button.
    EXPECT_TRUE(s.PowerModeButtons[6][2]->Down());
}

TEST_F(ServicePowerPage, TheMainWindowsOptionLayoutSetsTheDetectorRows)
{
    writePower("PMT=AUTO\r\nSED=AUTO\r\n");
    TForm_Service& s = makeService();
    KyrOption->SetOption(QStringLiteral("CPD"), true);
    // Goes the whole way from the option through the main window to the service window's modes and
    // its file, where the test above calls the last step itself.
    Form_KyrMain->ApplyOptionLayout();
    EXPECT_EQ(s.PowerRecover[3], 0);
    EXPECT_EQ(s.PowerRecover[5], 2);
    EXPECT_EQ(fileValue("CPD"), QStringLiteral("AUTO"));
}

TEST_F(ServicePowerPage, TheMultiGasWorkerTakesTheModesTheWindowHolds)
{
    writePower("CL=AUTO\r\nSEID=auto\r\n");
    // Without the window the file is read as the window would read it.
    TMGSThreadContext noWindow = TMGSThreadContext::Capture(false);
    EXPECT_EQ(noWindow.PowerRecover[2], 2);
    EXPECT_EQ(noWindow.PowerRecover[7], 0) << "only an exact AUTO counts";

    TForm_Service& s = makeService();
    // Changed in the window's array only and not saved, so a value of 2 in the capture cannot come
    // from the file.
    s.PowerRecover[7] = 2;
    // A file edited by hand since the window read it does not count.
    writePower("CL=NONE\r\n");
    const TMGSThreadContext c = TMGSThreadContext::Capture(false);
    EXPECT_EQ(c.PowerRecover, s.PowerRecover);
    // The file now says NONE for CL, but the window still holds the AUTO it read earlier, and that
    // is what the worker gets.
    EXPECT_EQ(c.PowerRecover[2], 2);
}
