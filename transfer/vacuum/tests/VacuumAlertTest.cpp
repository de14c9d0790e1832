#include <gtest/gtest.h>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/IniFile.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/vacuum/FormVacuumAlert.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class VacuumAlertTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        StartupForm = new TStartupForm();
        CreateForm(FormVacuumLog);
        CreateForm(FormAutoProc);
        processStart = new TKyrBtn();
        processStart->setGroupIndex(1);
        processStart->setAllowAllUp(true);
        processStart->OnClick = [this](QObject*) { processClicks << processStart->Down(); };
        ProcessViewAccess access;
        access.StartButton = [this] { return static_cast<TSpeedButton*>(processStart); };
        access.CurrentGas = [] { return static_cast<TGasGunData*>(nullptr); };
        SetProcessViewAccess(access);
    }
    void TearDown() override
    {
        SetProcessViewAccess({});
        FreeForms();
        delete processStart;
        delete StartupForm;
        StartupForm = nullptr;
        TransferTest::TearDown();
    }
    void startAlert() { CreateForm(FormVacuumAlert); }
    static int alarms()
    {
        int n = 0;
        const auto table = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName());
        if (!table->Exists())
            return 0;
        for (const QStringList& r : table->ReadRecords())
            n += r.value(1) == QLatin1String("Alarm") ? 1 : 0;
        return n;
    }

    TKyrBtn* processStart = nullptr;
    QList<bool> processClicks;
};

TEST_F(VacuumAlertTest, TheFirstStartWritesTheParameterFileWithTheMachinesLoadingExponent)
{
    for (const auto& [machine, ratio] : { std::pair<uint8_t, int> { 0, -3 }, { 1, -2 }, { 5, -3 } }) {
        QFile::remove(TFormVacuumAlert::FilePath());
        setMachineType(machine, kHardReal);
        startAlert();
        const IniFile ini(TFormVacuumAlert::FilePath());
        EXPECT_EQ(ini.ReadSectionValues("ALERT_PARA"),
            (QStringList { "DecisionTime=10000", "LoadVacParaVal=1", QStringLiteral("LoadVacParaRatio=%1").arg(ratio),
                "ProcVacParaVal=1", "ProcVacParaRatio=-3" }))
            << int(machine);
        EXPECT_EQ(FormVacuumAlert->EditDecisionTime->Text(), QStringLiteral(" 10"));
        FormVacuumAlert->Free();
    }
}

TEST_F(VacuumAlertTest, APressureRiseWhileLoadingTurnsThePanelYellowThenStopsEverythingOnceAfterTheDecisionTime)
{
    startAlert();
    StartupForm->BtnPowerOn->setDown(true);
    processStart->setDown(true);
    sim().setValveState(9, 2); // the sub-chamber gate valve is open: loading
    sim().setVacuumStatus(0, 2); // rough vacuum, 0.1 Pa
    sim().refresh();
    sim().clearCalls();

    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_TRUE(FormVacuumAlert->Alerting);
    EXPECT_EQ(FormVacuumAlert->PanelAlertOption->Color(), clYellow);
    EXPECT_EQ(FormVacuumAlert->TimerVacAlert->interval(), 1000);
    EXPECT_DOUBLE_EQ(FormVacuumAlert->Threshold, 1.0e-3);

    testenv::clock().advance(9000);
    EXPECT_EQ(alarms(), 0);
    EXPECT_TRUE(processClicks.isEmpty());
    testenv::clock().advance(1500);

    EXPECT_EQ(processClicks, QList<bool> { false }) << "processing stopped through its start button";
    EXPECT_FALSE(StartupForm->BtnPowerOn->Down());
    EXPECT_GE(methods().count(QStringLiteral("SetSupply")), 9) << "the column supplies switched off";
    const QStringList sent = vacuumCommands();
    EXPECT_TRUE(sent.contains(QStringLiteral("VCLOSE_IG")));
    EXPECT_TRUE(sent.contains(QStringLiteral("SE_VCLOSE_FE")));
    EXPECT_EQ(FormVacuumAlert->PageControl1->ActivePage(), FormVacuumAlert->TabSheetMessage);
    EXPECT_TRUE(FormVacuumAlert->isVisible());
    EXPECT_EQ(alarms(), 1);

    // With the power off on real hardware the following steps do nothing more.
    testenv::clock().advance(5000);
    EXPECT_EQ(alarms(), 1);
    EXPECT_EQ(processClicks.size(), 1);
}

TEST_F(VacuumAlertTest, AnAutomaticRunIsStoppedInsteadOfTheProcessingView)
{
    setMachineType(0, kHardVirtual);
    startAlert();
    FormAutoProc->KyrBtnStart->setDown(true);
    processStart->setDown(true);
    sim().setValveState(9, 2);
    sim().setVacuumStatus(0, 2);
    sim().refresh();
    FormVacuumAlert->TimerVacAlert->fire();
    testenv::clock().advance(10500);
    EXPECT_FALSE(FormAutoProc->KyrBtnStart->Down());
    EXPECT_TRUE(processStart->Down());
    EXPECT_GE(alarms(), 1);
}

TEST_F(VacuumAlertTest, ADipBelowTheThresholdEndsThePendingExcursion)
{
    startAlert();
    StartupForm->BtnPowerOn->setDown(true);
    sim().setValveState(9, 2);
    sim().setVacuumStatus(0, 2);
    sim().refresh();
    FormVacuumAlert->TimerVacAlert->fire();
    ASSERT_TRUE(FormVacuumAlert->Alerting);
    testenv::clock().advance(5000);
    sim().setVacuumStatus(0, 3); // 1e-4 Pa
    sim().refresh();
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting);
    EXPECT_EQ(FormVacuumAlert->PanelAlertOption->Color(), clBtnFace);
    sim().setVacuumStatus(0, 2);
    sim().refresh();
    testenv::clock().advance(8000);
    EXPECT_EQ(alarms(), 0) << "the decision time starts again";
    EXPECT_TRUE(StartupForm->BtnPowerOn->Down());
}

TEST_F(VacuumAlertTest, ProcessingIsWatchedWithTheTypedThresholdOnlyWhileNoGasFlows)
{
    startAlert();
    processStart->setDown(true);
    sim().setVacuumStatus(0, 2); // 0.1 Pa
    sim().refresh();
    FormVacuumAlert->EditProcVacParaValue->setText(QStringLiteral("5"));
    FormVacuumAlert->EditProcVacParaRatio->setText(QStringLiteral("-1"));
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting) << "0.5 Pa is above the pressure";
    FormVacuumAlert->EditProcVacParaValue->setText(QStringLiteral("x"));
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting) << "a threshold that is no number is 1.0 Pa for the step";
    FormVacuumAlert->EditProcVacParaValue->setText(QStringLiteral("5"));
    FormVacuumAlert->EditProcVacParaRatio->setText(QStringLiteral("-2"));
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_TRUE(FormVacuumAlert->Alerting);

    processStart->setDown(false);
    FormVacuumAlert->Alerting = false;
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting) << "no loading, no processing: not watched";
}

} // namespace
