// The start-up screen's SEM Start: it switches the fitted SEM's source
// through the maintenance window's button of that kind.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/tfe/TFEData.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ACanLink.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/tests/SemAccelerationWait.h"
#include "shell/startup/tests/StartupCommandsFixture.h"

namespace
{

// Fits the simulated CAN column to the start-up screen, so that a press of SEM Start runs a real
// sequence against it. The windows are made first, then the link is opened, and the tests read the
// outcome from the column's state as well as from the buttons.
class ASemStartTest : public StartupCommandsTest
{
protected:
    QByteArray options() const override { return "ASEM=1\r\nMonitoring SEM=1\r\n"; }
    void SetUp() override
    {
        StartupCommandsTest::SetUp();
        form().TimerMonitor->setEnabled(false);
        CreateForm(MainteForm);
        CreateForm(FormZSemAdj);
        ASSERT_TRUE(OpenACanLink(KyrCom, std::make_unique<SimCanDriver>(500)));
        // The driver was moved into the link, so it is fetched back from there. The pointer does
        // not own it and is not to be used once the link is closed.
        driver_ = dynamic_cast<SimCanDriver*>(CanLoadedDriver().get());
        ASSERT_NE(driver_, nullptr);
        ASSERT_NE(FormZSemAdj->ZSEMData, nullptr);
        ASSERT_EQ(KyrCom->GetSemType(), 3);
        // The run-up test expects the supply to arrive at this same figure, 15000.
        CANCom->TargetEHT = 15000;
        // The supplies are on: the SEM start alone is looked at.
        form().BtnPowerOn->setDown(true);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The link goes before the base class tears down, while the windows made in SetUp still
        // exist.
        CloseACanLink();
        StartupCommandsTest::TearDown();
    }
    // Setting the button down does not run its handler, so both steps are needed. The state is set
    // first because the handler starts or stops the source according to it.
    static void press(bool down)
    {
        form().KyrBtn_SEMStart->setDown(down);
        form().KyrBtn_SEMStartClick(form().KyrBtn_SEMStart);
    }
    static TZSEMData& z() { return *FormZSemAdj->ZSEMData; }
    // Waits in steps of 100 up to 120000, that is at most 1200 waits, with messages running so
    // that the sequence can advance. It returns true at once when nothing is running, and true
    // also after a failed sequence, so callers check SequenceState when the outcome matters.
    static bool runToEnd()
    {
        for (int t = 0; t < 120000 && z().SequenceRunning(); t += 100)
            WaitWithMessages(100);
        return !z().SequenceRunning();
    }
    SimACanColumn& column() { return driver_->column(); }
    SimCanDriver* driver_ = nullptr;
};

class ASemMultiGasTest : public ASemStartTest
{
protected:
    QByteArray options() const override { return "ASEM=1\r\nMonitoring SEM=1\r\nMGS3=1\r\n"; }
};

} // namespace

TEST_F(ASemStartTest, SEMStartRunsTheEHTUpAndItsReleaseRunsItDown)
{
    press(true);
    // The maintenance window's button goes down within the press, before the sequence has ended.
    EXPECT_TRUE(MainteForm->KyrBtn_EHTOn->Down());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    // This is a copy of the column's state at one moment; it has to be fetched again after the
    // run-down below.
    SimACanColumn::State s = column().state();
    EXPECT_EQ(s.v3State, 1);
    EXPECT_TRUE(s.supplies.at('E').on);
    EXPECT_EQ(s.supplies.at('E').actual, 15000);
    EXPECT_TRUE(form().KyrBtn_SEMStart->Down());
    EXPECT_TRUE(MainteForm->KyrBtn_EHTOn->Down());
    EXPECT_FALSE(MainteForm->KyrBtn_EHTOn->Blinking());

    press(false);
    EXPECT_FALSE(MainteForm->KyrBtn_EHTOn->Down());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
    s = column().state();
    EXPECT_FALSE(s.supplies.at('E').on);
    EXPECT_FALSE(s.supplies.at('L').on);
    EXPECT_EQ(s.supplies.at('E').actual, 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

// The valve is made to stick before the press, so the sequence meets it on its way up. The
// operator gets one message, both buttons come up and the supply stays off.
TEST_F(ASemStartTest, AFailedEHTStartReleasesBothButtons)
{
    column().setV3Stuck(true);
    press(true);
    // True here means that the sequence has ended, not that it succeeded; the state checked next
    // tells the two apart.
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceFailed);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("EHT Start Failure !! Can not Open Separation Valve.") });
    EXPECT_FALSE(form().KyrBtn_SEMStart->Down());
    EXPECT_FALSE(MainteForm->KyrBtn_EHTOn->Down());
    EXPECT_FALSE(column().state().supplies.at('E').on);
}

TEST_F(ASemStartTest, TheStatusTickShowsSEMStartAsTheEHTButtonStands)
{
    form().show();
    ASSERT_TRUE(form().GroupBox_SEM->isVisible());
    // Three values give a change in both directions, so a tick that merely set the button once
    // would fail.
    for (const bool down : { true, false, true }) {
        MainteForm->KyrBtn_EHTOn->setDown(down);
        form().TimerMonitorTimer();
        form().TimerMonitor->setEnabled(false);
        EXPECT_EQ(form().KyrBtn_SEMStart->Down(), down);
    }
    // The tick copies the button's position and must not start a sequence by doing so.
    EXPECT_FALSE(z().SequenceRunning());
}

// Brings the source up, then evacuates a gas line and expects the source to be switched off
// without a dialog.
TEST_F(ASemMultiGasTest, ALineEvacuationStopsTheRunningEHT)
{
    press(true);
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(column().state().supplies.at('E').on);
    ASSERT_NE(FormMGSCtrl, nullptr);
    ASSERT_NE(FormMGSCtrl->MGS3Ctrl, nullptr);
    TKyrBtn* evac = FormMGSCtrl->Lines[0].Evac;
    // As in press(), the position is set before the click that acts on it.
    evac->setDown(true);
    evac->Click();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_FALSE(form().KyrBtn_SEMStart->Down());
    EXPECT_FALSE(MainteForm->KyrBtn_EHTOn->Down());
    // The buttons are released at once, but the supply needs its run-down sequence before it reads
    // zero, hence the second wait.
    ASSERT_TRUE(runToEnd());
    const SimACanColumn::State s = column().state();
    EXPECT_FALSE(s.supplies.at('E').on);
    EXPECT_EQ(s.supplies.at('E').actual, 0);
    evac->setDown(false);
    evac->Click();
    // The windows are freed here, while the link is still open; TearDown closes it afterwards.
    FreeForms();
}

namespace
{

// A source start that runs until it is stopped.
class EndlessStart : public TMGSThread
{
public:
    EndlessStart()
        : TMGSThread(TMGSThreadContext {})
    {
    }

protected:
    void Execute() override
    {
        // The loop ends on the terminate request alone, so a test that starts this thread must
        // also stop it. Yielding without sleeping lets the request be noticed promptly.
        while (!Terminated())
            QThread::yieldCurrentThread();
    }
};

// The field-emission source of the monitoring SEM (SEM kind 0).
class TfeSemStartTest : public StartupCommandsTest
{
protected:
    QByteArray options() const override { return "Monitoring SEM=1\r\n"; }
    void SetUp() override
    {
        StartupCommandsTest::SetUp();
        form().TimerMonitor->setEnabled(false);
        CreateForm(MainteForm);
        ASSERT_NE(MainteForm->TFEData, nullptr);
        form().BtnPowerOn->setDown(true);
        // The valve stands open from the start, so the close command found after a release was
        // sent by that release.
        KyrCom->OpenSEFEValve(true);
        // Cleared after the valve was opened, so that the recorded calls are those of the test
        // itself.
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    static void press(bool down)
    {
        form().KyrBtn_SEMStart->setDown(down);
        form().KyrBtn_SEMStartClick(form().KyrBtn_SEMStart);
    }
    // Lets the acceleration worker finish and its completion run.
    static bool waitAccDone() { return WaitSemAccelerationDone(); }
    // Lists the first argument of each call to the vacuum server, which is the command name the
    // tests search for.
    static QStringList vacuumCommands()
    {
        QStringList out;
        for (const SimCall& c : sim().callsTo(SockServer::Vacuum))
            out << c.args.value(0).toString();
        return out;
    }
};

// Uses the same press and wait with the J type column, which brings its own acceleration and CL1
// values.
class JSemStartTest : public TfeSemStartTest
{
protected:
    QByteArray options() const override { return "JSEM=1\r\nMonitoring SEM=1\r\n"; }
    void SetUp() override
    {
        TfeSemStartTest::SetUp();
        CreateForm(FormJSemAdj);
        ASSERT_NE(FormJSemAdj->JSEMData, nullptr);
        ASSERT_EQ(KyrCom->GetSemType(), 1);
        // These differ from the source's default target, so the test can see that the press took
        // them over from here.
        FormJSemAdj->JSEMData->Acc = 10.0;
        FormJSemAdj->JSEMData->CL1 = 9.0;
    }
};

class TfeMultiGasTest : public TfeSemStartTest
{
protected:
    QByteArray options() const override { return "Monitoring SEM=1\r\nMGS3=1\r\n"; }
};

} // namespace

// Ramps to a target set by the test and back to zero, with the valve closed on the way out.
TEST_F(TfeSemStartTest, SEMStartRampsTheSourceToItsTargetAndItsReleaseSwitchesItOff)
{
    MainteForm->TFEData->TargetAccV = 3.0;
    press(true);
    EXPECT_TRUE(MainteForm->KyrBtn_TFEAccOn->Down());
    // The ramp runs in a worker, so the voltage is read only after its completion.
    ASSERT_TRUE(waitAccDone());
    // The target is given as a positive number and read back negative: 3.0 becomes -3.0.
    EXPECT_NEAR(KyrCom->GetMSemAccV(), -3.0, 0.01);
    EXPECT_EQ(MainteForm->KyrLabel_TFEAccStatus->Caption(), QStringLiteral("Acc Setting Finish"));

    press(false);
    EXPECT_FALSE(MainteForm->KyrBtn_TFEAccOn->Down());
    // No wait stands between the release and this check: the voltage has to be zero when the
    // handler returns.
    EXPECT_NEAR(KyrCom->GetMSemAccV(), 0.0, 0.001);
    EXPECT_FALSE(KyrCom->IsJSemCL1PowerOn());
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("SE_VCLOSE_FE")));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(TfeSemStartTest, AccOnIsRefusedWhileASourceStartRuns)
{
    // The thread holder takes over the endless start and keeps it running, so the press below
    // meets a source start still in progress.
    MainteForm->TFEStartThread->Start(std::make_unique<EndlessStart>(), MainteForm);
    press(true);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Can not Acc On ,(TFE Starting)") });
    EXPECT_FALSE(MainteForm->KyrBtn_TFEAccOn->Down());
    EXPECT_FALSE(MainteForm->TFEAccRunning);
    EXPECT_NEAR(KyrCom->GetMSemAccV(), 0.0, 0.001);
    // The thread would otherwise run on past the test, as nothing else ends it.
    EXPECT_TRUE(MainteForm->TFEStartThread->StopAndJoin(5000));
}

TEST_F(TfeSemStartTest, TheStatusTickShowsSEMStartAsTheAccButtonStands)
{
    form().show();
    for (const bool down : { true, false }) {
        MainteForm->KyrBtn_TFEAccOn->setDown(down);
        form().TimerMonitorTimer();
        form().TimerMonitor->setEnabled(false);
        EXPECT_EQ(form().KyrBtn_SEMStart->Down(), down);
    }
    EXPECT_FALSE(MainteForm->TFEAccRunning) << "following runs no handler";
}

TEST_F(JSemStartTest, SEMStartRunsTheJTypeColumnToItsOwnAccelerationWithCL1)
{
    press(true);
    EXPECT_TRUE(MainteForm->KyrBtn_TFEAccOn->Down());
    // Checked before the wait, because the press itself copies the column's values, 10.0 and 9.0,
    // into the targets.
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetAccV, 10.0);
    EXPECT_DOUBLE_EQ(MainteForm->TFEData->TargetCL1, 9.0);
    ASSERT_TRUE(waitAccDone());
    EXPECT_TRUE(KyrCom->IsJSemCL1PowerOn());
    EXPECT_NEAR(KyrCom->GetMSemAccV(), -10.0, 0.01);
    EXPECT_NEAR(KyrCom->GetJSemCL1(), 9.0, 0.001);

    press(false);
    EXPECT_FALSE(KyrCom->IsJSemCL1PowerOn());
    EXPECT_NEAR(KyrCom->GetMSemAccV(), 0.0, 0.001);
    EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("SE_VCLOSE_FE")));
}

TEST_F(TfeMultiGasTest, ALineEvacuationStopsTheSourceAcceleration)
{
    press(true);
    ASSERT_TRUE(waitAccDone());
    // The test sets no target, so this is the one the set-up left in place.
    ASSERT_NEAR(KyrCom->GetMSemAccV(), -5.0, 0.01);
    ASSERT_NE(FormMGSCtrl, nullptr);
    ASSERT_NE(FormMGSCtrl->MGS3Ctrl, nullptr);
    TKyrBtn* evac = FormMGSCtrl->Lines[0].Evac;
    evac->setDown(true);
    evac->Click();
    EXPECT_FALSE(form().KyrBtn_SEMStart->Down());
    EXPECT_FALSE(MainteForm->KyrBtn_TFEAccOn->Down());
    // Unlike the CAN column, this source needs no second wait: it is at zero as soon as the click
    // returns.
    EXPECT_NEAR(KyrCom->GetMSemAccV(), 0.0, 0.001);
    evac->setDown(false);
    evac->Click();
    FreeForms();
}
