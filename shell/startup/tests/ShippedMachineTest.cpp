// The machine the program ships as its default data: copied into a fresh
// root as the run command does, started in its real-hardware configuration
// against the simulated instrument, and brought up from the start-up screen
// as an operator does on the first day: Power ON, FIB Start, SEM Start.
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "columns/tfe/TFEData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/tests/SemAccelerationWait.h"
#include "shell/tests/ShippedData.h"
#include "shell/tests/SimulatedStartFixture.h"

namespace
{

class ShippedMachineTest : public SimulatedStartTest
{
protected:
    void SetUp() override
    {
        SimulatedStartTest::SetUp();
        const QString data = shippeddata::Folder();
        ASSERT_TRUE(QFileInfo(data).isDir()) << "no shipped data at " << data.toStdString();
        ASSERT_TRUE(shippeddata::CopyTo(data, testenv::root()));
        CreateForm(Form_KyrMain);
        CreateForm(Form_KyrMainSub);
        CreateForm(StartupForm);
        CreateForm(MainteForm);
        start().TimerMonitor->setEnabled(false);
        WaitWithMessages(100);
        testenv::dialogs().clear();
    }
    static TStartupForm& start() { return *StartupForm; }
    // One status tick, as the start-up screen's timer runs it.
    static void tick()
    {
        start().TimerMonitorTimer();
        start().TimerMonitor->setEnabled(false);
    }
    static void press(TKyrBtn* b, const std::function<void(QObject*)>& handler)
    {
        b->setDown(true);
        handler(b);
    }
};

} // namespace

TEST_F(ShippedMachineTest, IsADualBeamMachineOnRealHardwareWithItsHolderOnTheStage)
{
    EXPECT_EQ(GetHardState(), 0);
    ASSERT_NE(KyrOption, nullptr);
    EXPECT_TRUE(KyrOption->IsOption(QStringLiteral("Monitoring SEM")));
    EXPECT_TRUE(start().ActiveIonCtrlX1->Online());
    EXPECT_EQ(start().KyrBtnBeamOn->Caption(), QStringLiteral("FIB Start"));
    EXPECT_FALSE(start().KyrBtn_SEMStart->isHidden());
    EXPECT_FALSE(KyrCom->IsVacuumNotReady());
    EXPECT_EQ(KyrCom->GetHolderPosition(), 3);
    for (int axis = 0; axis < 5; ++axis)
        EXPECT_TRUE(KyrCom->IsStageAxisInitialized(axis)) << axis;
}

TEST_F(ShippedMachineTest, OffersTheMeasurementViewAndTheAutoExecutionWindowBesideTheSem)
{
    const TOption& option = *KyrOption;
    for (const char* name : { "Monitoring SEM", "Advanced Measure", "Auto Process App", "Auto Process App(Wafer Map)" })
        EXPECT_TRUE(option.IsOption(QString::fromLatin1(name))) << name;
    Form_KyrMain->ApplyOptionLayout();
    EXPECT_FALSE(Form_KyrMain->SPB_Measure->isHidden());
    EXPECT_FALSE(Form_KyrMain->SPB_AutoProc->isHidden());
}

TEST_F(ShippedMachineTest, PowerOnFibStartAndSemStartBringBothBeamsUpWithoutAnAlarm)
{
    // Power ON: the supplies set to come up do, and the button stays down.
    press(start().BtnPowerOn, [](QObject* s) { start().BtnPowerOnClick(s); });
    WaitWithMessages(500);
    tick();
    EXPECT_TRUE(start().BtnPowerOn->Down());
    EXPECT_TRUE(KyrCom->GetIonGunPower());
    EXPECT_TRUE(KyrCom->GetIAUPower());
    EXPECT_TRUE(KyrCom->GetCLPower());
    EXPECT_TRUE(KyrCom->GetPMT1Power());
    EXPECT_TRUE(KyrCom->GetSED1Power());
    EXPECT_TRUE(KyrCom->GetGasTempPower());

    // FIB Start: the ion beam comes on, no error reaches the instrument.
    ASSERT_TRUE(start().KyrGroupBeamCtrl2->isVisibleTo(&start()));
    press(start().KyrBtnBeamOn, [](QObject* s) { start().KyrBtnBeamOnClick(s); });
    WaitWithMessages(12000);
    tick();
    EXPECT_TRUE(start().ActiveIonCtrlX1->BeamON());
    EXPECT_TRUE(start().KyrBtnBeamOn->Down());
    EXPECT_TRUE(sim().reportedSystemErrors().empty());

    // SEM Start: the field-emission source runs up to its acceleration.
    tick();
    ASSERT_TRUE(start().KyrBtn_SEMStart->isEnabled());
    press(start().KyrBtn_SEMStart, [](QObject* s) { start().KyrBtn_SEMStartClick(s); });
    ASSERT_TRUE(WaitSemAccelerationDone());
    tick();
    EXPECT_TRUE(start().KyrBtn_SEMStart->Down());
    EXPECT_NEAR(KyrCom->GetMSemAccV(), -MainteForm->TFEData->TargetAccV, 0.01);
    EXPECT_TRUE(start().BtnPowerOn->Down());
    EXPECT_TRUE(start().ActiveIonCtrlX1->BeamON());

    // Both strips offer the SEM (once the login uncovers them).
    Form_KyrMain->AppIndex = 1;
    Form_KyrMain->ApplyOptionLayout();
    Form_KyrMainSub->ApplyOptionLayout();
    EXPECT_TRUE(Form_KyrMain->KyrBtn_EB->isEnabledTo(Form_KyrMain));
    EXPECT_TRUE(Form_KyrMainSub->KyrBtn_EB->isEnabledTo(Form_KyrMainSub));
    EXPECT_TRUE(sim().reportedSystemErrors().empty());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}

TEST_F(ShippedMachineTest, FibStartWithTheGunSupplyLeftOffReportsTheSupplyNotAnHVAlarm)
{
    // The service window set no supply to come up with the power.
    IniFile init(QDir(testenv::root()).filePath(QStringLiteral("Data/KYRInitData.INI")));
    ASSERT_TRUE(init.WriteString(QStringLiteral("POWER"), QStringLiteral("ION_GUN_CONTROLLER"), QStringLiteral("MANUAL")));
    press(start().KyrBtnBeamOn, [](QObject* s) { start().KyrBtnBeamOnClick(s); });
    WaitWithMessages(12000);
    tick();
    EXPECT_FALSE(start().ActiveIonCtrlX1->BeamON());
    EXPECT_FALSE(start().KyrBtnBeamOn->Down());
    EXPECT_EQ(start().ActiveIonCtrlX1->LabelStatus->text(), QStringLiteral("Gun Supply OFF"));
    EXPECT_TRUE(sim().reportedSystemErrors().empty());
}
