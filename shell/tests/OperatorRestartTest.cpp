// An emission start cut short by an enforced exit: the next starts of the
// program reach the login, the first of them says once what it found, and
// the source starts again from the maintenance window's TFE page.
#include <gtest/gtest.h>

#include "platform/testing/TestEnv.h"

#include "columns/tfe/TFEData.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "shell/startup/FormExitMessage.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{
const QString kRetry = QStringLiteral("TFE Error. Retry TFE Start.");
} // namespace

class OperatorRestart : public OperatorDay
{
protected:
    static void openTfePage()
    {
        click(Form_KyrMain, "SPB_Mainte");
        ASSERT_TRUE(MainteForm->isVisible());
        ASSERT_TRUE(userinput::ClickTab(MainteForm->PageMainte, QStringLiteral("Electron Beam")));
        ASSERT_TRUE(userinput::ClickTab(MainteForm->PageControl_TFECtrl, QStringLiteral("TFE")));
        ASSERT_TRUE(MainteForm->KyrBtn_TFEStart->isVisible());
    }

    static void startEmission(int mode)
    {
        ASSERT_TRUE(userinput::Click(MainteForm->RadioGroup_TFEStartMode->Button(mode)));
        ASSERT_TRUE(userinput::Click(MainteForm->KyrBtn_TFEStart));
    }
};

TEST_F(OperatorRestart, AnEnforcedExitDuringAnEmissionStartLeavesTheNextStartsFreeAndTheRetryWorks)
{
    login();
    powerOnAndStartBothBeams();
    openTfePage();
    // A normal start takes most of an hour; the operator leaves at once. (Its
    // worker runs on the test's clock and may be further on, or done, by the
    // exit: what follows holds either way.)
    startEmission(1);
    EXPECT_TRUE(MainteForm->TFEStarting() || MainteForm->TFEData->Started);
    click(Form_KyrMain, "SPB_StartupSp");
    logout();
    ASSERT_FALSE(StartupForm->LoggedIn);
    userinput::OnModal([](QWidget* w) {
        if (w != FormExitMessage)
            return false;
        userinput::Click(userinput::Get(w, QStringLiteral("ButtonExit")));
        return true;
    });
    click(StartupForm, "BtnExit");
    userinput::ClearModal();

    // The first start after it says at most once that the source is not as
    // the start left it (the start may have ended just before the exit:
    // its worker runs on the test's clock), and goes on to the login.
    restartProgram();
    EXPECT_TRUE(Form_KyrMain->StartupFinished);
    EXPECT_LE(testenv::dialogs().texts().count(kRetry), 1) << testenv::dialogs().texts().join('|').toStdString();
    login();
    EXPECT_TRUE(StartupForm->LoggedIn);

    // The next start has nothing to say.
    restartProgram();
    EXPECT_TRUE(Form_KyrMain->StartupFinished);
    EXPECT_EQ(testenv::dialogs().texts().count(kRetry), 0) << testenv::dialogs().texts().join('|').toStdString();
    login();
    ASSERT_TRUE(StartupForm->LoggedIn);

    // Emission Start on the TFE page brings the source up again.
    click(StartupForm, "BtnPowerOn");
    openTfePage();
    startEmission(0);
    EXPECT_TRUE(waitUntil([] { return !MainteForm->TFEStarting(); }, 3600000, 1000)) << "the quick start did not end";
    EXPECT_TRUE(MainteForm->TFEData->Started);
    EXPECT_GT(KyrCom->GetMSemEmiA(), 1.0);
}
