/*
 * Drives the screen manager's picture-signal settings against the simulated instrument: contrast
 * and brightness per beam kind, the detector mix, the stored grey-level targets, the ion levels
 * kept per aperture, and the viewer overlay. Each test sets a value through the manager, then
 * checks what reached the instrument, a settings file or a scan control. Persistence is proved by
 * destroying the manager and making a new one in the same home folder, so what is read afterwards
 * has come from disk.
 */
#include <QFileInfo>

#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/db/Table.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class ScreenSignals : public ScreenManagerTest
{
protected:
    // The base set-up must run first, because the debug settings and the simulator calls below
    // build on it. The recorded calls are cleared last, so that those made during set-up do not
    // appear in the lists the tests compare.
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrCom->SetSemConst(37, 1.0); // J type: the contrast is the column's
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        sim().clearCalls();
    }
    QString sedFile() const { return JoinPath(home, QStringLiteral("SEM/SED_FACTOR.ssf")); }
};

// The lower limit is inclusive: -100 is dropped, while -99 itself goes out as the single recorded
// call. Kind 4 and Om record no contrast call at all, and reading Om's contrast gives 0.
TEST_F(ScreenSignals, ContrastBelowTheNoneSavedValueAndOfOtherKindsIsNotWritten)
{
    sm().SetContrastOfKind(beamkind::Fib, -100.0);
    sm().SetContrastOfKind(4, 5.0);
    sm().SetContrastOfKind(beamkind::Om, 5.0);
    EXPECT_TRUE(callsOf("SetContrast").isEmpty());
    sm().SetContrastOfKind(beamkind::Fib, -99.0);
    EXPECT_EQ(callsOf("SetContrast"), QStringList({ "-99" }));

    sm().SetBrightnessOfKind(4, 5.0);
    EXPECT_NEAR(KyrCom->GetBrightnessHw(), 5.0, 0.01) << "any other kind is the ion beam's brightness";
    EXPECT_NEAR(sm().GetBrightnessOfKind(beamkind::Ar), 5.0, 0.01);
    EXPECT_EQ(sm().GetContrastOfKind(beamkind::Om), 0.0);
}

// The two weights add up to 1.6 and the ratio splits them: 30 percent of 1.6 is 0.48, and the
// remaining 70 percent is 1.12. The contrast set before the ratio must read back unchanged after
// it.
TEST_F(ScreenSignals, DetectorRatioSendsTheTwoWeightsAndKeepsTheActiveContrast)
{
    sm().Screen1->BeamKind = beamkind::Fib;
    sm().SetActiveContrast(4.0);
    sm().SetUpperLowerRatio(30.0);
    EXPECT_NEAR(KyrCom->SedAddK1, 0.48, 1e-12);
    EXPECT_NEAR(KyrCom->SedAddK2, 1.12, 1e-12);
    EXPECT_NEAR(sm().GetActiveContrast(), 4.0, 0.01);
    EXPECT_EQ(sm().GetUpperLowerRatio(), 30.0);
    EXPECT_EQ(sm().PreviousUpperLowerRatio, 0.0);
}

TEST_F(ScreenSignals, SedFactorIsWrittenOnlyForAChangeOfATenthOrMore)
{
    sm().SaveSedFactor();
    EXPECT_FALSE(QFileInfo::exists(sedFile())) << "never changed";

    // The field is written directly to give a known start of 50. The three steps that follow
    // differ from the value before them by 0.05, 0.05 and 0.09, all under 0.1, so no file may
    // appear.
    sm().UpperLowerRatio = 50.0;
    sm().SetUpperLowerRatio(50.05);
    sm().SetUpperLowerRatio(50.0);
    sm().SetUpperLowerRatio(50.09);
    sm().SaveSedFactor();
    EXPECT_FALSE(QFileInfo::exists(sedFile()));

    sm().SetUpperLowerRatio(60.0);
    freeManager(); // the run ends
    EXPECT_EQ(IniFile(sedFile()).ReadString("SEM_SED_FACTOR", "SEM_SEDK_RATIO", ""), "60");
    makeManager();
}

// A target is a grey level of the 8-bit picture: one outside 0 to 255 is
// refused with the settings' message and the default 128 is used.
TEST_F(ScreenSignals, AnAcbTargetOutsideTheGreyLevelsIsRefused)
{
    struct Case {
        const char* stored;
        int read;
    };
    // 0 and 255 are the accepted ends, and 256 and -1 lie one step outside them. The last text
    // does not fit a 32-bit integer. Screen 1 holds 100 throughout, which shows that a refusal for
    // one screen leaves the other alone.
    for (const Case& c : { Case { "255", 255 }, Case { "0", 0 }, Case { "256", 128 }, Case { "-1", 128 },
             Case { "99999999999", 128 } }) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(IniFile(sm().GetAcbFileName(0)).WriteString("Contrast", "TargetIntensity", c.stored));
        ASSERT_TRUE(IniFile(sm().GetAcbFileName(1)).WriteString("Contrast", "TargetIntensity", "100"));
        freeManager();
        makeManager();
        EXPECT_EQ(sm().GetStoredAcbTarget(0), c.read);
        EXPECT_EQ(sm().GetStoredAcbTarget(1), 100);
    }
}

TEST_F(ScreenSignals, AcbTargetsRoundTripThroughTheirFilesPerScreen)
{
    // -1 means that no target has been stored for the screen yet.
    EXPECT_EQ(sm().GetStoredAcbTarget(1), -1);
    TAxScanForm viewer;
    sm().ImageViewerScanCtrl = &viewer;
    sm().SetStoredAcbTarget(1, 140);
    EXPECT_EQ(sm().GetStoredAcbTarget(1), 140);
    EXPECT_EQ(IniFile(sm().GetAcbFileName(1)).ReadInteger("Contrast", "TargetIntensity", 0), 140);
    EXPECT_EQ(viewer.ActiveBoardId(), 1);
    EXPECT_EQ(viewer.ACBTargetIntensity(), 140);
    EXPECT_TRUE(sm().GetAcbFileName(0).endsWith("/KYRACBData0.ini"));
    EXPECT_TRUE(sm().GetAcbFileName(2).isEmpty());
    // Screen 2 has no file name, so its 99 must not turn up under another screen; the reads after
    // the restart still give 140 and 90.
    sm().SetStoredAcbTarget(2, 99);
    sm().SetStoredAcbTarget(0, 90);
    // The viewer is a local of this test, so the manager must let go of its address before the
    // test ends.
    sm().ImageViewerScanCtrl = nullptr;

    freeManager();
    makeManager();
    EXPECT_EQ(sm().GetStoredAcbTarget(1), 140);
    EXPECT_EQ(sm().GetStoredAcbTarget(0), 90);
    EXPECT_EQ(sm().GetStoredAcbTarget(5), 90) << "any other screen is screen 0";

    // Another program's file is read once both are known only when asked again.
    IniFile(sm().GetAcbFileName(0)).WriteInteger("Contrast", "TargetIntensity", 77);
    EXPECT_EQ(sm().GetStoredAcbTarget(0), 90);
}

TEST_F(ScreenSignals, IonLevelsAreKeptWithTheApertureRowOfTheVoltage)
{
    MainteForm = new TMainteForm();
    MainteForm->SelectApTable(5);
    ASSERT_TRUE(MainteForm->Table_ApData);
    MainteForm->Table_ApData->AppendRecord({ 3, 20000.0, 0.5 });
    Form_KyrMain->AccIndex = 5;

    sm().SetContrastOfKind(beamkind::Fib, 2.5);
    sm().SetBrightnessOfKind(beamkind::Fib, -1.5);
    sm().SaveFibSignalLevels(3);
    // Different levels are put in force between saving and restoring, so that the restored 2.5 and
    // -1.5 cannot simply be left over.
    sm().SetContrastOfKind(beamkind::Fib, 7.0);
    sm().SetBrightnessOfKind(beamkind::Fib, 4.0);

    sm().RestoreFibSignalLevels(3, 5);
    EXPECT_NEAR(sm().SavedFibContrast, 2.5, 0.01);
    EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Fib), 2.5, 0.01);
    EXPECT_NEAR(sm().GetBrightnessOfKind(beamkind::Fib), -1.5, 0.01);

    // An aperture that keeps no levels (no row, or a row seeded without
    // them) leaves the levels in force: the picture does not go dark.
    MainteForm->Table_ApData->AppendRecord({ 6, 20000.0, 0.5 });
    for (int32_t apNo : { 4, 6 }) {
        sm().RestoreFibSignalLevels(apNo, 5);
        EXPECT_NEAR(sm().GetContrastOfKind(beamkind::Fib), 2.5, 0.01) << apNo;
        EXPECT_NEAR(sm().GetBrightnessOfKind(beamkind::Fib), -1.5, 0.01) << apNo;
    }
    // The global is cleared with the delete, since later tests in the same process would otherwise
    // find a dangling pointer.
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(ScreenSignals, ViewerDisplayOptionReachesTheViewerOnlyWithTheRealGrabber)
{
    sm().SetViewerDisplayOption(1, 0x123456, 50); // no viewer: nothing to do
    TAxScanForm viewer;
    sm().ImageViewerScanCtrl = &viewer;
    sm().SetViewerDisplayOption(1, 0x123456, 50);
    EXPECT_TRUE(viewer.DdrawMode);
    // The colour comes back with a full alpha byte in front: 0x123456 is held as 0xFF123456.
    EXPECT_EQ(viewer.DdrawColorKey(), 0xFF123456u);
    EXPECT_EQ(viewer.OverlayOpacity(), 50);

    debugsettings::Values v = debugsettings::Live();
    v.genesis = 1;
    debugsettings::SetLive(v);
    sm().SetViewerDisplayOption(0, 0x654321, 20);
    EXPECT_TRUE(viewer.DdrawMode) << "the virtual grabber has no viewer display";
    EXPECT_EQ(viewer.OverlayOpacity(), 50);
    sm().ImageViewerScanCtrl = nullptr;
}
