// The start-up screen's Exit: a running ion beam asks first, and the A-type
// column's shutdown waits are bounded.
#include <memory>
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "columns/can/ZSEMCanIF.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/window/LinkageForm.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/FormExitMessage.h"
#include "shell/startup/tests/StartupCommandsFixture.h"

namespace
{

class StartupExitTest : public StartupCommandsTest
{
protected:
    void SetUp() override
    {
        StartupCommandsTest::SetUp();
        // Created only when absent, so a form left by an earlier test is used again.
        if (!FormExitMessage)
            CreateForm(FormExitMessage);
        if (!DebugDialog)
            CreateForm(DebugDialog);
        // The exit asks the instrument's server to quit: the call record shows
        // that the exit went all the way.
        DebugDialog->OS9RadioGroup->setItemIndex(1);
        // No status tick of its own accord should change buttons or states between a test's steps.
        form().TimerMonitor->setEnabled(false);
    }
    static void beamOn()
    {
        ionBeamOn();
        ASSERT_TRUE(form().ActiveIonCtrlX1->BeamON());
        // Cleared after the beam is up, so that a later count of QuitServer covers the exit alone.
        sim().clearCalls();
    }
    // A log that cannot be opened counts as not containing the text.
    static bool logSays(const QString& text)
    {
        QFile f(OperationLogPath());
        return f.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(f.readAll()).contains(text);
    }
};

// Adds the A-type column to the exit tests, on a simulated CAN driver. The tests then set EHTOn
// and V3Open to choose which part of the shutdown fails.
class AsemExitTest : public StartupExitTest
{
protected:
    // The base SetUp writes these lines to Option.ini before it creates the forms, so the option
    // is in place when they are built.
    QByteArray options() const override { return "ASEM=1\r\n"; }
    void SetUp() override
    {
        StartupExitTest::SetUp();
        // The driver is loaded before the TCANCom object is made, and TearDown goes the other way
        // round: object first, then driver.
        ASSERT_TRUE(LoadCanDriver(std::make_unique<SimCanDriver>()));
        can_ = std::make_unique<TCANCom>(KyrCom);
        CANCom = can_.get();
        WaitWithMessages(200);
        CANCom->EHTActual = 0;
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        can_.reset();
        // CANCom only borrows the object that can_ owns, so it is cleared before the base TearDown
        // can run with a dangling pointer.
        CANCom = nullptr;
        UnloadCanDriver();
        StartupExitTest::TearDown();
    }
    std::unique_ptr<TCANCom> can_;
};

} // namespace

TEST_F(StartupExitTest, WithTheBeamOnOkStaysInTheProgramAndEnforcedExitLeavesALogLine)
{
    beamOn();
    // mrOk is the answer that stays: the button comes up again, remains enabled, and the server is
    // not told to quit.
    testenv::dialogs().answer(mrOk);
    form().BtnExit->setDown(true);
    form().BtnExitClick(form().BtnExit);
    EXPECT_FALSE(form().BtnExit->Down());
    EXPECT_TRUE(form().BtnExit->isEnabled());
    EXPECT_EQ(callCount("QuitServer"), 0);
    EXPECT_FALSE(logSays(QStringLiteral("Enforced Exit")));
    EXPECT_EQ(FormExitMessage->ButtonExit->Caption(), QStringLiteral("Enforced Exit"));

    // mrCancel is the answer that forces the exit. The button then stays disabled, since the
    // program is on its way out.
    testenv::dialogs().answer(mrCancel);
    form().BtnExitClick(form().BtnExit);
    EXPECT_FALSE(form().BtnExit->isEnabled());
    EXPECT_EQ(callCount("QuitServer"), 1);
    EXPECT_TRUE(logSays(QStringLiteral("Enforced Exit")));
}

TEST_F(StartupExitTest, LoggedOutWithTheBeamOnExitOffersToSwitchTheBeamOffAndThenEnds)
{
    beamOn();
    ASSERT_FALSE(form().LoggedIn);
    bool offered = false;
    // The hook runs while the dialog is open. The offer has to be examined here because the button
    // is hidden again once the exit is over.
    testenv::dialogs().onModal = [&offered](QWidget* dialog) {
        // Visible is not enough: the button's lower edge, its own height added to its position,
        // must also lie within the dialog's height.
        offered = dialog == FormExitMessage && FormExitMessage->ButtonBeamOff->isVisibleTo(dialog)
            && FormExitMessage->ButtonBeamOff->rect().bottom() + FormExitMessage->ButtonBeamOff->y()
                < FormExitMessage->height();
        // Clicking the real button lets its own handler set the modal result that the exit acts
        // on.
        FormExitMessage->ButtonBeamOff->Click();
        return FormExitMessage->ModalResult();
    };
    form().BtnExit->setDown(true);
    form().BtnExitClick(form().BtnExit);
    // The hook holds a reference to a local variable, so it is removed before the test returns.
    testenv::dialogs().onModal = nullptr;
    EXPECT_TRUE(offered);
    EXPECT_FALSE(form().ActiveIonCtrlX1->BeamON());
    EXPECT_EQ(callCount("QuitServer"), 1);
    EXPECT_TRUE(logSays(QStringLiteral("the ion beam turned OFF before the exit")));
    EXPECT_FALSE(logSays(QStringLiteral("Enforced Exit")));
    // The vent's warning, which shares the dialog, does not offer it.
    EXPECT_TRUE(FormExitMessage->ButtonBeamOff->isHidden());
}

// A stop signal's answer for the operator (the process-level test sends the
// signal itself): the beam off, and the log says a stop signal did it.
TEST_F(StartupExitTest, AStopTurnsTheIonBeamOffAndTheLogSaysAStopSignalDidIt)
{
    beamOn();
    form().SwitchBeamsOffForStop();
    EXPECT_FALSE(form().ActiveIonCtrlX1->BeamON());
    EXPECT_TRUE(logSays(QStringLiteral("Exit : the ion beam turned OFF by a stop signal")));
    EXPECT_FALSE(logSays(QStringLiteral("Enforced Exit")));
}

// A stop while the ion beam is still coming up (its emission warming up, or
// its last stage under way) stops the start: the beam never comes on behind
// the exit, and the log says a stop signal turned it off.
TEST_F(StartupExitTest, AStopWhileTheIonBeamComesUpStopsItsStart)
{
    // Two moments in the same start, half a second and six seconds in. The assertions below make
    // sure that at both the beam is still off but already starting.
    for (const int64_t afterMs : { 500, 6000 }) {
        TActiveIonCtrlX& ion = *form().ActiveIonCtrlX1;
        if (!ion.Online()) {
            ion.ipAddress = QStringLiteral("127.0.0.1");
            ion.StartControl();
        }
        KyrCom->IonGunPowerOn();
        // From a source wholly off: emission, high voltage, then the beam.
        ion.setBeamON(false);
        // Gives the source time to go down from the previous round, so that each start runs
        // through all its stages.
        WaitWithMessages(5000);
        ion.setBeamON(true);
        WaitWithMessages(afterMs);
        ASSERT_FALSE(ion.BeamON()) << afterMs;
        ASSERT_TRUE(ion.Source().beamStarting()) << afterMs;
        // Removed in each round, so the line written in the first cannot satisfy the check in the
        // second.
        QFile::remove(OperationLogPath());

        form().SwitchBeamsOffForStop();
        // Longer than the 12 seconds ionBeamOn allows for a whole start, so a start that was not
        // stopped would show up as a beam that is on.
        WaitWithMessages(15000);
        EXPECT_FALSE(ion.BeamON()) << afterMs;
        EXPECT_FALSE(ion.Source().beamStarting()) << afterMs;
        EXPECT_TRUE(logSays(QStringLiteral("Exit : the ion beam turned OFF by a stop signal"))) << afterMs;
    }
}

TEST_F(StartupExitTest, ExitStopsTheRunningAlignmentAndAutomaticProcessing)
{
    CreateForm(FormLinkageApp);
    CreateForm(FormAutoProc);
    TFormLinkageApp& linkage = *FormLinkageApp;
    const std::vector<TKyrBtn*> alignButtons { linkage.BtnCoarseStartAuto, linkage.BtnCoarseStartManu,
        linkage.BtnFineStartAuto, linkage.BtnFineStartManu };
    // Pressed start buttons stand for running sequences. The assertions that neither is aborted
    // yet make the flags checked later the work of the exit.
    for (TKyrBtn* b : alignButtons)
        b->setDown(true);
    FormAutoProc->KyrBtnStart->setDown(true);
    ASSERT_FALSE(linkage.AlignSeq->Aborted);
    ASSERT_FALSE(FormAutoProc->AutoProcSeq->IsAborted());

    form().BtnExitClick(form().BtnExit);
    for (TKyrBtn* b : alignButtons)
        EXPECT_FALSE(b->Down()) << qPrintable(b->objectName());
    EXPECT_TRUE(linkage.AlignSeq->Aborted);
    EXPECT_FALSE(FormAutoProc->KyrBtnStart->Down());
    EXPECT_TRUE(FormAutoProc->AutoProcSeq->IsAborted());
    EXPECT_EQ(callCount("QuitServer"), 1);
    // The test created both forms itself, so it frees them and clears the globals for the tests
    // that follow.
    FormAutoProc->Free();
    FormAutoProc = nullptr;
    FormLinkageApp->Free();
    FormLinkageApp = nullptr;
}

TEST_F(StartupExitTest, WithTheBeamOffNothingIsAsked)
{
    form().BtnExitClick(form().BtnExit);
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    // Shows that the silence is that of a completed exit and not of a click that did nothing.
    EXPECT_EQ(callCount("QuitServer"), 1);
}

TEST_F(AsemExitTest, AHighVoltageThatStaysOnIsReportedAfterTenSecondsAndTheExitGoesOn)
{
    CANCom->EHTOn = true;
    // The handler returns only after its wait, so the time around the call measures it: at least
    // the ten seconds of the limit, with three more allowed for the rest of the exit.
    const int64_t start = GetTickCount();
    form().BtnExitClick(form().BtnExit);
    EXPECT_GE(GetTickCount() - start, 10000);
    EXPECT_LT(GetTickCount() - start, 13000);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("EHT Shutdown Failure !!") });
    EXPECT_EQ(callCount("QuitServer"), 1);
}

TEST_F(AsemExitTest, ASeparationValveThatStaysOpenIsReportedAndTheExitGoesOn)
{
    // With the high voltage off, the valve's message is the only one expected.
    CANCom->EHTOn = false;
    // The valve reports open again whatever it is told.
    TTimer stuck;
    // A valve closed by the exit is open again at the next 100 ms tick, which keeps it from
    // staying shut while the exit waits.
    stuck.setInterval(100);
    stuck.OnTimer = [] { CANCom->V3Open = true; };
    stuck.setEnabled(true);
    CANCom->V3Open = true;
    form().BtnExitClick(form().BtnExit);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Separation Valve Close Failure !!") });
    EXPECT_EQ(callCount("QuitServer"), 1);
}

TEST_F(AsemExitTest, AColumnThatShutsDownEndsTheExitWithoutAMessage)
{
    // With the voltage off and the valve closed from the start there is nothing to wait for, so
    // either failure message would be a false report.
    CANCom->EHTOn = false;
    CANCom->V3Open = false;
    form().BtnExitClick(form().BtnExit);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_FALSE(CANCom->V3Open);
    EXPECT_EQ(callCount("QuitServer"), 1);
}
