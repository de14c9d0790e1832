/*
 * Drives the vacuum alert window against a simulated instrument and checks what it stores, when it
 * alarms and what it shuts down. The fixture supplies the start window, the vacuum log, the
 * automatic run's window and a stand-alone processing button, then each test creates the alert
 * window itself. Tests set the valve and gauge state, fire the watch timer once by hand, and
 * advance the test clock to let the decision time pass. Results are read back from the window's
 * fields, the recorded button clicks, the commands sent, the parameter file and the month's log
 * table.
 */
#include <gtest/gtest.h>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/IniFile.h"
#include "platform/db/TextTable.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/vacuum/FormVacuumAlert.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

// Shared by all tests here: the alert window is left out of SetUp because its parameters are
// loaded at creation, so a test can first choose the machine type or write the file.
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
        // A speed button alone in its group can be released by a click only when the group may
        // have none down, and the alert stops processing by such a release.
        processStart->setAllowAllUp(true);
        // Records the state after each click, so a stop shows as false. Setting the button down
        // from a test adds no entry, which keeps the list to the alert's own clicks.
        processStart->OnClick = [this](QObject*) { processClicks << processStart->Down(); };
        ProcessViewAccess access;
        access.StartButton = [this] { return static_cast<TSpeedButton*>(processStart); };
        // No current gas makes processing count as running without gas, the condition under which
        // its pressure is watched.
        access.CurrentGas = [] { return static_cast<TGasGunData*>(nullptr); };
        SetProcessViewAccess(access);
    }
    void TearDown() override
    {
        // Withdrawn first, since its function reads processStart through this fixture and the
        // button is deleted below.
        SetProcessViewAccess({});
        FreeForms();
        delete processStart;
        delete StartupForm;
        StartupForm = nullptr;
        TransferTest::TearDown();
    }
    void startAlert() { CreateForm(FormVacuumAlert); }
    // Counts the alarms in the log file itself, through a table object of its own, so it does not
    // depend on the log window's state. The minute's pressure lines carry the type Timer and are
    // not counted.
    static int alarms()
    {
        int n = 0;
        const auto table = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName());
        // The log creates its table with the first entry, so a missing file means no alarm yet.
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
        // Without the file, each pass starts from the machine's defaults; a file left by the
        // previous pass would supply its exponent instead.
        QFile::remove(TFormVacuumAlert::FilePath());
        setMachineType(machine, kHardReal);
        startAlert();
        const IniFile ini(TFormVacuumAlert::FilePath());
        EXPECT_EQ(ini.ReadSectionValues("ALERT_PARA"),
            (QStringList { "DecisionTime=10000", "LoadVacParaVal=1", QStringLiteral("LoadVacParaRatio=%1").arg(ratio),
                "ProcVacParaVal=1", "ProcVacParaRatio=-3" }))
            << int(machine);
        // The file holds milliseconds and the edit shows seconds, padded to three places: 10000
        // becomes " 10".
        EXPECT_EQ(FormVacuumAlert->EditDecisionTime->Text(), QStringLiteral(" 10"));
        FormVacuumAlert->Free();
    }
}

// The stored values are checked with the editors' ranges: one outside is
// refused, the window keeps its own value, and the file keeps what it holds.
TEST_F(VacuumAlertTest, AStoredValueOutsideItsEditorsRangeIsRefusedAndTheWindowKeepsItsOwn)
{
    setMachineType(0, kHardReal);
    IniFile ini(TFormVacuumAlert::FilePath());
    // Four of the five values lie outside their ranges: a negative time, 20 and 0.05 against 0.1
    // to 9.9, and 100 against -99 to 99. The loading exponent -2 is valid and must be taken
    // although its neighbours are refused.
    ASSERT_TRUE(ini.WriteStrings(QStringLiteral("ALERT_PARA"),
        { { QStringLiteral("DecisionTime"), QStringLiteral("-5000") },
            { QStringLiteral("LoadVacParaVal"), QStringLiteral("20") },
            { QStringLiteral("LoadVacParaRatio"), QStringLiteral("-2") },
            { QStringLiteral("ProcVacParaVal"), QStringLiteral("0.05") },
            { QStringLiteral("ProcVacParaRatio"), QStringLiteral("100") } }));
    startAlert();
    EXPECT_EQ(FormVacuumAlert->DecisionTime, 10000);
    EXPECT_DOUBLE_EQ(FormVacuumAlert->LoadVacParaVal, 1.0);
    EXPECT_EQ(FormVacuumAlert->LoadVacParaRatio, -2);
    EXPECT_DOUBLE_EQ(FormVacuumAlert->ProcVacParaVal, 1.0);
    EXPECT_EQ(FormVacuumAlert->ProcVacParaRatio, -3);
    EXPECT_EQ(IniFile(TFormVacuumAlert::FilePath())
                  .ReadString(QStringLiteral("ALERT_PARA"), QStringLiteral("LoadVacParaVal"), QString()),
        QStringLiteral("20"));
}

TEST_F(VacuumAlertTest, APressureRiseWhileLoadingTurnsThePanelYellowThenStopsEverythingOnceAfterTheDecisionTime)
{
    startAlert();
    // On real hardware the alarm is raised only while the optics power is on, so the button must
    // be down beforehand.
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
    // Loading uses 1.0 x 10^-3 Pa, so the 0.1 Pa reading is well above it.
    EXPECT_DOUBLE_EQ(FormVacuumAlert->Threshold, 1.0e-3);

    // 9 s is short of the 10 s decision time; the further 1.5 s brings the total to 10.5 s and
    // leaves room for the one-second watch step.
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
    // Virtual hardware lets the alert act without the optics power, which this test leaves off.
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
    // A lower bound, because with virtual hardware the power being off does not hold back later
    // steps.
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
    // The two high spells last 5 s and 8 s. Together they exceed the 10 s decision time, but
    // neither does alone, so an alarm here would mean the dip had not restarted the count.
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
    // Typed but not yet entered: a valid text counts at once, giving 5 x 10^-1 = 0.5 Pa.
    FormVacuumAlert->EditProcVacParaValue->setText(QStringLiteral("5"));
    FormVacuumAlert->EditProcVacParaRatio->setText(QStringLiteral("-1"));
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting) << "0.5 Pa is above the pressure";
    // The operator's Enter takes the mantissa.
    ASSERT_TRUE(FormVacuumAlert->TakeAlertEdit(FormVacuumAlert->EditProcVacParaValue));
    // The fallback must be the 5 just taken. The default mantissa 1 would give 0.1 Pa, which the
    // present pressure already reaches.
    FormVacuumAlert->EditProcVacParaValue->setText(QStringLiteral("x"));
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting) << "a threshold text that is no number leaves the last one taken, 0.5 Pa";
    FormVacuumAlert->EditProcVacParaValue->setText(QStringLiteral("5"));
    // 5 x 10^-2 = 0.05 Pa, now below the 0.1 Pa reading.
    FormVacuumAlert->EditProcVacParaRatio->setText(QStringLiteral("-2"));
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_TRUE(FormVacuumAlert->Alerting);

    processStart->setDown(false);
    // Cleared by hand so the next step has to decide afresh; the pressure is still above the last
    // threshold, and only the missing case keeps the alert off.
    FormVacuumAlert->Alerting = false;
    FormVacuumAlert->TimerVacAlert->fire();
    EXPECT_FALSE(FormVacuumAlert->Alerting) << "no loading, no processing: not watched";
}

TEST_F(VacuumAlertTest, AnAlertValueOutsideItsRangeIsRefusedByNameAndTheStoredValueStays)
{
    startAlert();
    FormVacuumAlert->show();
    // Messages are compared whole, so a changed label or range in the window must be changed here
    // too. The time limit of 2147483 s is the largest whole number of seconds whose milliseconds,
    // 2147483000, fit the 32-bit field.
    const struct {
        const char *edit, *typed, *key, *message;
    } cases[] = {
        { "EditDecisionTime", "abc", "DecisionTime", "Alert Dicision Time (Sec.): 'abc' is not a number from 0 to 2147483." },
        { "EditDecisionTime", "-1", "DecisionTime", "Alert Dicision Time (Sec.): '-1' is not a number from 0 to 2147483." },
        { "EditLoadVacParaValue", "0", "LoadVacParaVal",
            "Alert Threshold for Loading (Pa): '0' is not a number from 0.1 to 9.9." },
        { "EditLoadVacParaRatio", "-3.5", "LoadVacParaRatio",
            "Alert Threshold for Loading x 10^: '-3.5' is not a whole number from -99 to 99." },
        { "EditProcVacParaValue", "1e308", "ProcVacParaVal",
            "Alert Threshold for Processing (Pa): '1e308' is not a number from 0.1 to 9.9." },
        { "EditProcVacParaRatio", "400", "ProcVacParaRatio",
            "Alert Threshold for Processing x 10^: '400' is not a whole number from -99 to 99." },
    };
    // Each refusal is tried both by Enter and by the Save button; either way exactly one message
    // appears, the edit returns to its former text and the file is untouched.
    for (const bool byEnter : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byEnter ? " Enter" : " Save"));
            auto* edit = static_cast<TEdit*>(userinput::Get(FormVacuumAlert, QLatin1String(c.edit)));
            const QString shown = edit->Text();
            const QString stored = IniFile(TFormVacuumAlert::FilePath()).ReadString(QStringLiteral("ALERT_PARA"), QLatin1String(c.key), QString());
            testenv::dialogs().clear();
            ASSERT_TRUE(userinput::Retype(edit, QLatin1String(c.typed), byEnter));
            if (!byEnter)
                ASSERT_TRUE(userinput::Click(userinput::Get(FormVacuumAlert, QStringLiteral("BtnSave"))));
            EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
            EXPECT_EQ(edit->Text(), shown);
            EXPECT_EQ(IniFile(TFormVacuumAlert::FilePath())
                          .ReadString(QStringLiteral("ALERT_PARA"), QLatin1String(c.key), QString()),
                stored);
        }
    }
    // A value of the range is taken and saved.
    testenv::dialogs().clear();
    ASSERT_TRUE(userinput::Retype(FormVacuumAlert->EditDecisionTime, QStringLiteral("25"), true));
    ASSERT_TRUE(userinput::Click(FormVacuumAlert->BtnSave));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // 25 s typed is stored as 25000 ms.
    EXPECT_EQ(IniFile(TFormVacuumAlert::FilePath()).ReadInteger(QStringLiteral("ALERT_PARA"), QStringLiteral("DecisionTime"), 0),
        25000);
}

} // namespace
