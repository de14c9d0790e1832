/*
 * Drives the TKyrHard facade against the simulated instrument and compares the recorded server
 * calls and the values read back with what each setting should produce. The fixture makes the
 * system information and points the global link at its own connection before it builds the facade,
 * and takes them down in reverse. The recorded calls pile up within a test, so a test that expects
 * an exact list after an earlier step clears them first.
 */
#include <gtest/gtest.h>

#include "columns/shower/KyrHard.h"
#include "columns/shower/tests/ShowerCalls.h"
#include "foundation/config/EGunValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/IniFile.h"

// The facade on the GUI thread's link to the simulated instrument, with the
// system information it takes its offset from.
class KyrHardFacade : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        KyrCom = &com();
        hard = std::make_unique<TKyrHard>();
    }
    void TearDown() override
    {
        // The facade goes while both globals still stand, because its end hands the offset to
        // KyrSysInfo.
        hard.reset();
        KyrCom = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        KyrComTest::TearDown();
    }
    static QStringList showerCalls() { return showercalls::Recorded(); }
    std::unique_ptr<TKyrHard> hard;
};

TEST_F(KyrHardFacade, EmissionSetValuesCarryTheOffsetFromTheFloorOn)
{
    struct Case {
        double set;
        const char* sent;
    };
    // With the offset of 2.5, 0.01 goes out as 2.51 and 3.0 as 5.5; below the floor of 0.01 the
    // value is sent bare.
    const Case cases[] = { { 0.005, "SetSetValue(0.005)" }, { 0.0, "SetSetValue(0)" }, { 0.01, "SetSetValue(2.51)" },
        { 3.0, "SetSetValue(5.5)" } };
    for (const Case& c : cases) {
        sim().clearCalls();
        hard->SetEmission(c.set);
        EXPECT_EQ(showerCalls(), QStringList { QLatin1String(c.sent) }) << c.set;
    }
}

TEST_F(KyrHardFacade, TheEmissionReadingLosesTheOffsetAndNeverGoesNegative)
{
    hard->SetEmission(1.0 - 2.5); // a set value of -1.5 is sent unchanged: the reading follows it
    EXPECT_DOUBLE_EQ(hard->GetEmission(), 0.0);
    hard->SetEmission(1.0); // 3.5 sent
    EXPECT_DOUBLE_EQ(hard->GetEmission(), 1.0);
}

TEST_F(KyrHardFacade, TheOffsetIsHeldBetweenZeroAndFive)
{
    // Values outside 0 to 5 are moved to the nearer end, not refused.
    const std::pair<double, double> cases[] = { { -1.0, 0.0 }, { 7.5, 5.0 }, { 3.3, 3.3 }, { 5.0, 5.0 } };
    for (const auto& [given, kept] : cases) {
        hard->SetEmiOffset(given);
        EXPECT_DOUBLE_EQ(hard->EmiOffset(), kept) << given;
    }
}

TEST_F(KyrHardFacade, ShowerOffSetsTheFilamentToZeroFirstOnlyWhenAsked)
{
    hard->SetShowerOn(false);
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(2)", "SetSetValue(0)" }));
    sim().clearCalls();
    // The log was cleared just before, so the list below covers both calls: only SetParam3(0) is
    // new, and it precedes the mode change.
    hard->SetFilamentOnOff(true);
    hard->SetShowerOn(false);
    EXPECT_EQ(showerCalls(), (QStringList { "SetParam3(0)", "SetMode(2)", "SetSetValue(0)" }));
}

TEST_F(KyrHardFacade, ShowerOnStartsAtFiveWithTheOffsetInControlMode)
{
    hard->SetShowerOn(true);
    // 7.5 is the starting value of 5 plus the offset of 2.5.
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(2)", "SetSetValue(7.5)" }));
}

TEST_F(KyrHardFacade, LensValuesGoOutNegatedAndSamplingSwitchesTheMode)
{
    hard->SetEGunCL(12.5);
    hard->SetEGunOL(-3.0);
    hard->SetSamplingMode(true);
    hard->SetSamplingMode(false);
    EXPECT_EQ(showerCalls(), (QStringList { "SetEGunCL(-12.5)", "SetParam4(3)", "SetMode(0)", "SetMode(2)" }));
}

TEST_F(KyrHardFacade, TheSpotModeIsReadBackFromTheInstrument)
{
    EXPECT_FALSE(hard->GetSpotMode());
    hard->SetSpotMode(true);
    EXPECT_TRUE(hard->GetSpotMode());
    hard->SetSpotMode(false);
    EXPECT_FALSE(hard->GetSpotMode());
    // Changes the instrument's item without the facade, so a remembered flag would fail here.
    putItem(10, 3, SimValue::word(1));
    EXPECT_TRUE(hard->GetSpotMode()) << "switched on elsewhere";
    KyrCom = nullptr;
    EXPECT_FALSE(hard->GetSpotMode()) << "no link: off";
}

TEST_F(KyrHardFacade, AChangedOffsetIsHandedBackToTheSystemInformationAtTheEnd)
{
    EXPECT_DOUBLE_EQ(hard->EmiOffset(), 2.5);
    hard->SetEmiOffset(3.3);
    // Destroys the facade now; the reset in TearDown then finds an empty pointer and does nothing.
    hard.reset();
    EXPECT_DOUBLE_EQ(appvalues::EGunEmiOffset(), 3.3);
    // A second object built afterwards also finds 3.3, so the value outlives the first one.
    const TKyrSysInfo reread;
    EXPECT_DOUBLE_EQ(appvalues::EGunEmiOffset(reread), 3.3);
}
