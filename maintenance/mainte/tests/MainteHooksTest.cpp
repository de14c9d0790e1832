// What other windows do to the maintenance window: the A-type gun start
// button and field-emission values, the tip type, the option tabs, and the
// main window's login and logout hooks.
#include <gtest/gtest.h>

#include <QDir>

#include "columns/asem/ASEMTFEData.h"
#include "columns/asem/ZSEMData.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"

// Builds on the plain world and makes its window in SetUp, without applying a login;
// MainteWorldTest::TearDown frees it. Options are therefore changed while the window already
// exists, which is how the hooks are meant to be met.
class MainteHooks : public MainteWorldTest
{
protected:
    void SetUp() override
    {
        MainteWorldTest::SetUp();
        MainteForm = new TMainteForm();
        MainteForm->DoCreate();
    }
    static TKyrBtn& gunStart() { return *MainteForm->KyrBtn_ASEMGunStart; }
    // Puts the button in the state of a sequence under way: down, captioned for stopping and
    // blinking. A successful start then has to end only the blinking, while a failed start or a
    // stop must also release the button and change its caption.
    static void pressGunStart()
    {
        gunStart().setVisible(true);
        gunStart().setDown(true);
        gunStart().setCaption(QStringLiteral("Emission Stop"));
        gunStart().StartBlink();
    }
};

TEST_F(MainteHooks, TheEmissionSequencesEndsSetTheGunStartButton)
{
    const struct {
        void (*end)();
        bool down;
        const char* caption;
    } cases[] = { { EndEmissionStart, true, "Emission Stop" }, { EndEmissionStartFailed, false, "Emission Start" },
        { EndEmissionStop, false, "Emission Start" } };
    for (const auto& c : cases) {
        // Set again in each round, because the case before has left the button changed.
        pressGunStart();
        ASSERT_TRUE(gunStart().Blinking());
        c.end();
        EXPECT_FALSE(gunStart().Blinking());
        EXPECT_EQ(gunStart().Down(), c.down);
        EXPECT_EQ(gunStart().Caption(), QLatin1String(c.caption));
    }
}

TEST_F(MainteHooks, TheTipTypeOfTheATypeGunDataIsShown)
{
    // Each value differs from the one before, so a group left untouched by the load would fail. -1
    // is the index of a group with nothing chosen.
    for (int type : { 1, 0, -1 }) {
        testenv::writeFile(QStringLiteral("Data/KYRZTFETime.INI"),
            QStringLiteral("[__TIME_INFOMATION]\r\nTFE_TIP_TYPE=%1\r\n").arg(type).toLatin1());
        TASEMTFEData data;
        // Loading the data is enough to update the window: the test itself never touches the radio
        // group.
        data.Load(home);
        EXPECT_EQ(MainteForm->RdGroup_TipType->ItemIndex(), type);
    }
}

TEST_F(MainteHooks, TheOptionLayoutShowsTheNeutraliserCPDAndSEIDTabs)
{
    const struct {
        const char* option;
        // A pointer to member, so the table names the tab and the loop reads it from the current
        // window.
        TTabSheet* TMainteForm::*tab;
    } cases[] = { { "Charge Neutralizer", &TMainteForm::TabOpticsEShower }, { "CPD", &TMainteForm::TabOpticsCPD },
        { "SEID", &TMainteForm::TabOpticsSEID } };
    for (const auto& c : cases) {
        // On and then off tests both directions and leaves the option off for the next case.
        for (bool on : { true, false }) {
            KyrOption->SetOption(QLatin1String(c.option), on);
            Form_KyrMain->ApplyOptionLayout();
            EXPECT_EQ((MainteForm->*c.tab)->TabVisible(), on) << c.option;
        }
    }
}

TEST_F(MainteHooks, OnlyTheChargeNeutraliserShowsTheNeutraliserTabWhileEitherEnablesTheShowerButton)
{
    // All four combinations: the tab follows charge alone, the button follows charge or msem2.
    // With only msem2 set, the tab is hidden and the button enabled.
    const struct {
        bool charge, msem2, tab, button;
    } cases[] = { { false, false, false, false }, { true, false, true, true }, { false, true, false, true },
        { true, true, true, true } };
    for (const auto& c : cases) {
        KyrOption->SetOption(QStringLiteral("Charge Neutralizer"), c.charge);
        KyrOption->SetOption(QStringLiteral("MSEM2 Neutralizer"), c.msem2);
        Form_KyrMain->ApplyOptionLayout();
        EXPECT_EQ(MainteForm->TabOpticsEShower->TabVisible(), c.tab) << c.charge << c.msem2;
        EXPECT_EQ(!Form_KyrMain->SPB_EShower->testAttribute(Qt::WA_Disabled), c.button) << c.charge << c.msem2;
    }
}

TEST_F(MainteHooks, TheMainWindowsLoginGatesThisWindowAndItsLogoutAbortsTheSequences)
{
    KyrSysInfo->UserLevel = 1;
    Form_KyrMain->ApplyLogin();
    EXPECT_FALSE(MainteForm->TabSecurity->TabVisible());
    // At level 1 two more rows are fixed than at level 3, so rows 1 and 2 of the limits count as
    // headings there.
    EXPECT_EQ(MainteForm->StringGridStageMovingLimit->FixedRows(), 3);
    KyrSysInfo->UserLevel = 3;
    Form_KyrMain->ApplyLogin();
    EXPECT_TRUE(MainteForm->TabSecurity->TabVisible());
    EXPECT_EQ(MainteForm->StringGridStageMovingLimit->FixedRows(), 1);

    // A running step is released at logout, its click handler told.
    auto* step = MainteForm->ControlAs<TKyrBtn>("KyrBtn_Start_ASEMGunApAtAdjust");
    int stops = 0;
    step->OnClick = [&stops](QObject*) { ++stops; };
    step->setDown(true);
    Form_KyrMain->ApplyLogout();
    EXPECT_FALSE(step->Down());
    EXPECT_EQ(stops, 1);
    // The step is already up, so a second logout must not call its handler again.
    Form_KyrMain->ApplyLogout();
    EXPECT_EQ(stops, 1);
}
