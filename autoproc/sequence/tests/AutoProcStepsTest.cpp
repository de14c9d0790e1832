// The gas, scan, magnification, brightness and focus steps of the automatic
// sequence and the one-point search, on the simulated instrument: the main
// window's screen 1 scans with a real frame grabber, the process view holds
// the areas and the injector buttons, the maintenance window the gas lists.
#include <memory>
#include <utility>

#include <QDir>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcParam.h"
#include "screens/manager/ViewTables.h"
#include "autoproc/sequence/tests/ScreenStepsFixture.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace autoprocstepstest
{

// Gives the steps two gas lists, Pt for etching and W for deposition, on top of the screen
// fixture. The maintenance window and the process view hold plain pointers into this object, so
// TearDown has to take them back while those windows still exist.
class Steps : public ScreenStepsTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the windows and the scan board used below are set up by
        // it.
        ScreenStepsTest::SetUp();
        MainteForm->EtchGasGun = &etch_;
        MainteForm->DepoGasGun = &depo_;
        pt = etch_.AddGas();
        pt->GasName = QStringLiteral("Pt");
        pt->SetGunPort(0);
        w = depo_.AddGas();
        w->GasName = QStringLiteral("W");
        // The two gases sit on different ports, so a change from Pt to W concerns two separate
        // injectors.
        w->SetGunPort(2);
        // The boards' start and stop reach the main window as on the
        // instrument: a scan that ends puts the eye (and a photo) up.
        scan1.OnScanStartStop = [](int board, int trigger, int type, int display) {
            Form_KyrMain->ScanBoardStartStop(nullptr, board, trigger, type, display);
        };
        // The ion beam runs its first condition, whose skip-check flag the scan steps set.
        sm().GetFibScanCtrl()->CurrentIndex = 0;
        // A fatal failure in SetUp keeps the test body from running, so no scan step is tried
        // without a current condition.
        ASSERT_NE(sm().GetFibScanCtrl()->GetCurrentCondition(), nullptr);
        // Several tests compare the complete list of dialog texts, so messages raised during
        // set-up must not remain in it.
        testenv::dialogs().clear();
    }
    // Withdraws the callback and the pointers in SetUp before the base takes the windows down.
    // CurrentGas may point to pt or w, whose lists are members of this fixture.
    void TearDown() override
    {
        scan1.OnScanStartStop = nullptr;
        if (FactoryForm)
            FactoryForm->CurrentGas = nullptr;
        MainteForm->EtchGasGun = nullptr;
        MainteForm->DepoGasGun = nullptr;
        ScreenStepsTest::TearDown();
    }
    // An enabled area asking for a gas (nullptr: an etch without gas).
    static void addArea(uint8_t kind, const QString& gas)
    {
        TKYRProcData* a = FactoryForm->ProcArea->KYRProc()->Add();
        a->Param.Kind = kind;
        // The two kinds name their gas in different fields. An etch asks for one through GaeOnOff
        // as well, so an empty name leaves that switch untouched.
        if (kind == pkDepo) {
            a->Param.DepoGas = gas;
        } else if (!gas.isEmpty()) {
            a->Param.GaeOnOff = true;
            a->Param.GaeGas = gas;
        }
    }
    // addArea appends, so a test that wants a different gas has to empty the list before it adds
    // the next area.
    static void clearAreas()
    {
        FactoryForm->ProcArea->KYRProc()->Clear();
    }
    // The board answers its present contrast and brightness, so an ACB can start.
    void boardAnswers()
    {
        // Every request gets the same 40.0, whichever value it asks for. The callback captures the
        // fixture.
        scan1.OnGetExternalReq = [this](int, int, int) { scan1.SetRequestedValue(40.0); };
    }

    TGasGunCtrl etch_;
    TGasGunCtrl depo_;
    // Both point to entries made by AddGas and are not deleted here.
    TGasGunData* pt = nullptr;
    TGasGunData* w = nullptr;
};

} // namespace autoprocstepstest

using autoprocstepstest::Steps;

// ---------------------------------------------------------------- gas

TEST_F(Steps, TheInjectorGoesUpOnlyWhenDownAndChangesOnlyForAnotherGas)
{
    // The raising step works on the current gas, so this choice decides which nozzle is looked at.
    FactoryForm->CurrentGas = pt;
    // Up: nothing to do while the nozzle is up; the wait then returns at once.
    EXPECT_EQ(seq().StepGasGunUp(), 1);
    // GasGunMoved records whether the last step gave a command. The waiting step is expected to
    // finish at once when it did not.
    EXPECT_FALSE(seq().GasGunMoved);
    EXPECT_EQ(seq().StepWaitGasGunUp(), 1);

    pt->SetGunDown(true);
    // The nozzle needs time to travel, so the clock is moved 3 s on before its position is
    // trusted.
    testenv::clock().advance(3000);
    ASSERT_TRUE(pt->IsGunDown());
    EXPECT_EQ(seq().StepGasGunUp(), 1);
    EXPECT_TRUE(seq().GasGunMoved);
    // The tag tells the direction of the command: 2 here for up, and 1 after the lowering step in
    // the next test.
    EXPECT_EQ(FactoryForm->GasGunMonitorTag, 2);
    EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitGasGunUp), 1);
    EXPECT_TRUE(pt->IsGunUp());
    EXPECT_TRUE(logTexts(TAutoProcSequence::kStatus).contains(QStringLiteral("Completed GasGun UP")));

    // For a change: Pt is down; the point asks for Pt (stays), an unknown gas
    // (stays), no gas (stays), then W (Pt goes up).
    struct Case {
        uint8_t kind;
        const char* gas;
        bool raised;
    } cases[] = { { pkEtch, "Pt", false }, { pkDepo, "Xe", false }, { pkEtch, "", false }, { pkDepo, "W", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gas);
        // Pt is lowered again in each pass, because a pass that raises it would leave nothing to
        // raise for the next one.
        pt->SetGunDown(true);
        testenv::clock().advance(3000);
        ASSERT_TRUE(pt->IsGunDown());
        clearAreas();
        addArea(c.kind, QLatin1String(c.gas));
        EXPECT_EQ(seq().StepGasGunUpForChange(), 1);
        EXPECT_EQ(seq().GasGunMoved, c.raised);
        // The wait gives 1 in all four cases, whether or not a nozzle was moved, so the sequence
        // can run it without asking first.
        EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitGasGunUp), 1);
        EXPECT_EQ(pt->IsGunUp(), c.raised);
    }
}

TEST_F(Steps, TheInjectorGoesDownWithThePointsGasUnlessOnTimeControlOrAnUnknownGas)
{
    FactoryForm->RefreshGasSelection();
    FactoryForm->CurrentGas = pt;
    // A disabled area is passed over; the deposition after it asks for W.
    addArea(pkEtch, QStringLiteral("Pt"));
    FactoryForm->ProcArea->KYRProc()->GetItem(0)->SetStatus(procstatus::Disable);
    addArea(pkDepo, QStringLiteral("W"));
    // The search passes the disabled etch at index 0 and takes the deposition's gas from the
    // deposition list, hence w and not pt.
    EXPECT_EQ(seq().FindGasGunData(), w);

    // "On-time Control": the process view lowers the injector itself.
    ASSERT_TRUE(MainteForm->AutoProcPara->SetOnTimeCtrl(true));
    // Emptying the log lets the next check show that the step returned before it wrote a single
    // line.
    clearLog();
    EXPECT_EQ(seq().StepGasGunDown(), 1);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(FactoryForm->CurrentGas, pt);
    ASSERT_TRUE(MainteForm->AutoProcPara->SetOnTimeCtrl(false));

    // A gas no list holds leaves the injector and the gas as they are.
    clearAreas();
    addArea(pkDepo, QStringLiteral("Unknown"));
    // An unknown gas is no failure for the run: the step gives 1, logs a status and moves nothing.
    EXPECT_EQ(seq().StepGasGunDown(), 1);
    EXPECT_FALSE(seq().GasGunMoved);
    EXPECT_EQ(FactoryForm->CurrentGas, pt);
    EXPECT_TRUE(logTexts(TAutoProcSequence::kStatus).contains(QStringLiteral("Gas Gun Data is Nothing.")));

    clearAreas();
    addArea(pkDepo, QStringLiteral("W"));
    // The change from Pt to W has to reach three places together: the current gas, the text of the
    // selection box and the monitor tag.
    EXPECT_EQ(seq().StepGasGunDown(), 1);
    EXPECT_TRUE(seq().GasGunMoved);
    EXPECT_EQ(FactoryForm->CurrentGas, w);
    EXPECT_EQ(FactoryForm->CbBox_GasSelect->Text(), QStringLiteral("W"));
    EXPECT_EQ(FactoryForm->GasGunMonitorTag, 1);
    EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitGasGunDown), 1);
    EXPECT_TRUE(w->IsGunDown());
    EXPECT_TRUE(logTexts(TAutoProcSequence::kAction).contains(QStringLiteral("GasGun DOWN")));
    EXPECT_TRUE(logTexts(TAutoProcSequence::kStatus).contains(QStringLiteral("Completed GasGun DOWN")));

    // Already down with that gas: nothing moves.
    EXPECT_EQ(seq().StepGasGunDown(), 1);
    EXPECT_FALSE(seq().GasGunMoved);
}

TEST_F(Steps, AnInjectorThatIsLateIsWaitedForAndOneThatIsStuckEndsTheRun)
{
    FactoryForm->CurrentGas = pt;
    addArea(pkEtch, QStringLiteral("Pt"));
    // 20 s is far longer than the 3 s that suffices in the other tests, but still ends inside
    // kGasGunWaitMs, so the wait succeeds without an abort.
    sim().setGasDriveDelay(20000);
    ASSERT_EQ(seq().StepGasGunDown(), 1);
    EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitGasGunDown), 1);
    EXPECT_FALSE(seq().IsAborted());
    EXPECT_TRUE(pt->IsGunDown());

    // With -1 the nozzle does not arrive. Pt is down from the part before, so the step has a real
    // movement to command.
    sim().setGasDriveDelay(-1);
    // The command itself still gives 1; the missing movement is found by the waiting step alone.
    ASSERT_EQ(seq().StepGasGunUp(), 1);
    const int64_t start = GetTickCount();
    EXPECT_EQ(runStep(&TAutoProcSequence::StepWaitGasGunUp), 0);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_GE(GetTickCount() - start, TAutoProcSequence::kGasGunWaitMs);
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).contains(QStringLiteral("Time Over for GasGun UP")));
    sim().setGasDriveDelay(0);
}

// ---------------------------------------------------------------- scans

TEST_F(Steps, ScansWaitWhileTheSourceFlushesOrRefusesTheLockAndGiveUpAfterHalfAnHour)
{
    TActiveIonCtrlX& ion = ionControl();
    using Step = int32_t (TAutoProcSequence::*)();
    const struct {
        Step step;
        const char* name;
    } steps[] = { { &TAutoProcSequence::StepStartScan, "StepStartScan" },
        { &TAutoProcSequence::StepStartFrameScan, "StepStartFrameScan" } };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Each pass ends with an aborted sequence, and the flag would stop runStep after its first
        // call in the next one.
        seq().ClearAbort();
        clearLog();
        // Starts are compared with a count taken beforehand, because the board goes on counting
        // through the whole test.
        const int starts = scan1.StartCalls;
        ion.Source().setFlushing(true);
        // The step is called through its member pointer, so both scan steps go through the same
        // checks. 0 means that it is waiting for the flush.
        EXPECT_EQ((seq().*s.step)(), 0);
        // The flush ends within the half hour: the step goes on.
        TTimer end;
        // 600000 ms is 10 minutes, well within the half hour. The timer fires while runStep lets
        // time pass.
        end.setInterval(600000);
        end.OnTimer = [&] { ion.Source().setFlushing(false); };
        end.setEnabled(true);
        EXPECT_EQ(runStep(s.step), 1);
        // The timer would fire again every 10 minutes and end the long flush at the bottom of this
        // loop before its limit.
        end.setEnabled(false);
        EXPECT_FALSE(seq().IsAborted());
        // The lock stays held once the scan has started, so that no flush begins during it.
        EXPECT_TRUE(ion.Source().autoFlushLocked());
        EXPECT_GT(scan1.StartCalls, starts);
        // The scan is stopped and the eye button put up, so that the next call has to start a scan
        // anew.
        scan1.StopScanning();
        sm().SetEyeDown(1, false);
        (void)ion.LockAutoFlush(true);

        // A refused lock is told and waited on like a flush.
        ion.Source().setFlushLockRefused(true);
        clearLog();
        const int scans = scan1.StartCalls;
        EXPECT_EQ((seq().*s.step)(), 0);
        // Comparing the whole list shows that the refusal was logged exactly once for this one
        // call.
        EXPECT_EQ(logTexts(TAutoProcSequence::kError), QStringList { QStringLiteral("Auto Flush Locking Failure") });
        EXPECT_EQ(scan1.StartCalls, scans) << "no scan without the lock";
        // The refusal is taken back first, so that the flush is the one thing holding the step in
        // the next part.
        ion.Source().setFlushLockRefused(false);

        // A flush of more than 30 minutes ends the run naming the step.
        ion.Source().setFlushing(true);
        const int64_t start = GetTickCount();
        EXPECT_EQ(runStep(s.step), 0);
        EXPECT_TRUE(seq().IsAborted());
        // The two bounds together place the abort within one second after kFlushWaitMs.
        EXPECT_GT(GetTickCount() - start, TAutoProcSequence::kFlushWaitMs);
        EXPECT_LT(GetTickCount() - start, TAutoProcSequence::kFlushWaitMs + 1000);
        const QStringList errors = logTexts(TAutoProcSequence::kError);
        // last() needs a list that is not empty, so this check has to be fatal.
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.last().startsWith(QLatin1String(s.name) + QLatin1Char(':'))) << errors.last().toStdString();
        ion.Source().setFlushing(false);
    }
}

TEST_F(Steps, AScanThatDoesNotStartWithinFiftyOnePollsAbortsTheRun)
{
    EXPECT_EQ(seq().StepStartScan(), 1);
    EXPECT_TRUE(scan1.IsScanning());
    EXPECT_FALSE(seq().IsAborted());
    EXPECT_EQ(logTexts(TAutoProcSequence::kAction), QStringList { QStringLiteral("Start Scan !") });
    // With the first scan still running, the step below could take it for its own and the failure
    // would not appear.
    scan1.StopScanning();
    sm().SetEyeDown(1, false);

    // A screen whose eye button starts nothing.
    const auto click = std::exchange(Form_KyrMain->SPB_Eye->OnClick, [](QObject*) { });
    const int64_t start = GetTickCount();
    // The step polls inside itself and gives 1 even when the scan fails to start. The abort flag
    // is what ends the run.
    EXPECT_EQ(seq().StepStartScan(), 1);
    // 51 polls have 50 pauses between them, and 50 * 100 ms is 5000 ms. The equality can be exact
    // because the test runs on a simulated clock.
    EXPECT_EQ(GetTickCount() - start, 5000) << "51 polls, 0.1 s between";
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).contains(QStringLiteral("Start Scan Failure")));
    Form_KyrMain->SPB_Eye->OnClick = click;
}

TEST_F(Steps, AFrameScanRunsTheRecipesFramesOneWhenIntegratingAndThePhotoAtPhotoSpeeds)
{
    setRecipe("ScanCntMin", 3);
    // With ScanCntMin at 3 the board starts three times. With integration on, one start is
    // expected instead.
    struct Case {
        bool integration;
        int starts;
    } cases[] = { { false, 3 }, { true, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.integration);
        // Integration is set in each pass because the step switches it off when it is done.
        sm().SetIntegration(1, c.integration);
        const int before = scan1.StartCalls;
        EXPECT_EQ(seq().StepStartFrameScan(), 1);
        EXPECT_EQ(scan1.StartCalls - before, c.starts);
        EXPECT_FALSE(sm().IsIntegration(1)) << "integration is switched off after the frames";
        EXPECT_FALSE(scan1.IsScanning());
    }
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).isEmpty());

    // Speed number 6 is a photo: the main window's photo button scans it.
    setRecipe("CaptImgScanSpeed", 6);
    // The photo path depends on SlowScan, which is set by this step and not by the recipe field,
    // so it has to run before the frame scan.
    EXPECT_EQ(seq().StepSetCaptureScanSpeed(), 1);
    ASSERT_EQ(seq().SlowScan, 1);
    const int before = scan1.StartCalls;
    EXPECT_EQ(seq().StepStartFrameScan(), 1);
    EXPECT_GT(scan1.StartCalls, before);
    EXPECT_FALSE(Form_KyrMain->SPB_PhotoScanA->Down()) << "released when the photo is done";
}

TEST_F(Steps, AFrameThatNeverEndsIsStoppedAfterTwoHundredFortyPolls)
{
    setRecipe("ScanCntMin", 2);
    // The eye button is held down, as by a screen that never reports the end of its scan.
    const auto click = std::exchange(Form_KyrMain->SPB_Eye->OnClick, [](QObject*) { });
    const int64_t start = GetTickCount();
    EXPECT_EQ(seq().StepStartFrameScan(), 1);
    Form_KyrMain->SPB_Eye->OnClick = click;
    // Each of the 2 frames uses up its own limit of 240 polls at 500 ms, 120 s a frame and 240 s
    // in all. The log therefore holds the message twice.
    EXPECT_EQ(GetTickCount() - start, 2 * 240 * 500);
    EXPECT_EQ(logTexts(TAutoProcSequence::kError),
        (QStringList { QStringLiteral("Time Over for Frame Scan"), QStringLiteral("Time Over for Frame Scan") }));
    // Unlike a scan that does not start, a frame that runs out of time is logged and left behind.
    EXPECT_FALSE(seq().IsAborted()) << "the sequence goes on";
}

// ---------------------------------------------------------------- magnification and speeds

TEST_F(Steps, MagnificationStaysWithinItsStepsAndTheFineStageScalesTheAreas)
{
    const int own = GetMagIndexFromFov(2, 50.0);
    // The step down is subtracted from the point's own index and the result is held in 0 to 23: 40
    // steps down end at 0, and -40, which counts upward, ends at 23.
    struct Case {
        int down;
        int expected;
    } cases[] = { { 0, own }, { 2, std::max(0, own - 2) }, { 40, 0 }, { -40, 23 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down);
        setRecipe("MagDownStep", c.down);
        EXPECT_EQ(seq().StepAdjustMagForCoarse(), 1);
        EXPECT_EQ(sm().GetMagIndex(1), c.expected);
    }
    // MagDownStep still holds -40 from the last case, so reaching the own index shows that the
    // fine step does not use it.
    EXPECT_EQ(seq().StepAdjustMagForFine(), 1);
    EXPECT_EQ(sm().GetMagIndex(1), own);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ImageScale(), GetFovFactor(sm().GetBeamKind(1), KyrCom->GetMagIndex1()));

    // Without a point there is nothing to magnify: told, and the run ends.
    points().Delete();
    testenv::dialogs().clear();
    EXPECT_EQ(seq().StepAdjustMagForCoarse(), 0);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Cannot find process data") });
}

TEST_F(Steps, ScanSpeedNumbersCountFromOneAndPhotoSpeedsSetTheSlowScanFlag)
{
    using Step = int32_t (TAutoProcSequence::*)();
    // Recipe numbers count from one and the screen's speeds from zero, so 6 is stored as 5.
    // Numbers 6 and 7 set the flag and 2 and 5 clear it, while the matching speed leaves it alone
    // even at 7.
    const struct {
        Step step;
        const char* field;
        int number;
        int slow; // -1: the flag is not touched
    } cases[] = {
        { &TAutoProcSequence::StepSetCaptureScanSpeed, "CaptImgScanSpeed", 6, 1 },
        { &TAutoProcSequence::StepSetThickCtrlScanSpeed, "ThickCtrlScanSpeed", 5, 0 },
        { &TAutoProcSequence::StepSetMeasureScanSpeed, "MeasureScanSpeed", 7, 1 },
        { &TAutoProcSequence::StepSetAcbScanSpeed, "AcbScanSpeed", 1, -1 },
        { &TAutoProcSequence::StepSetMeasureCoarseScanSpeed, "MeasureCoarseScanSpeed", 2, 0 },
        { &TAutoProcSequence::StepSetMatchScanSpeed, "MatchImgScanSpeed", 7, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        setRecipe(c.field, c.number);
        // 9 is neither of the two values the steps write, so it survives exactly where the flag is
        // not touched.
        seq().SlowScan = 9;
        EXPECT_EQ((seq().*c.step)(), 1);
        EXPECT_EQ(sm().GetScanSpeed(1), c.number - 1);
        EXPECT_EQ(seq().SlowScan, c.slow < 0 ? 9 : c.slow);
    }
}

TEST_F(Steps, RelaySpeedsIntegrateTheParametersFramesOnlyAtShortDwell)
{
    // The two frame counts differ, so a step that took the other one's count would be noticed.
    ASSERT_TRUE(FormAutoProc->AutoProcPara->SetFrameCountSIM(4));
    ASSERT_TRUE(FormAutoProc->AutoProcPara->SetFrameCountSEM(6));
    // Speeds 1 and 2 dwell below 0.3 us.
    const double dwells[] = { 0.1, 0.2, 0.5, 2.0, 8.0 };
    for (int i = 0; i < 5; ++i)
        sm().GetFibScanCtrl()->SetSpeedDwell(i, dwells[i]);
    int shortDwells = 0;
    for (int number = 1; number <= 5; ++number) {
        ASSERT_TRUE(FormAutoProc->AutoProcPara->SetScanSpeedSIM(number));
        ASSERT_TRUE(FormAutoProc->AutoProcPara->SetScanSpeedSEM(number));
        for (bool sem : { false, true }) {
            // The trace joins both loop values: 31 is speed 3 on the SEM, 30 the same speed on the
            // SIM.
            SCOPED_TRACE(number * 10 + sem);
            // Averaging is switched on beforehand so that the step has to switch it off, at long
            // dwell times as well as short ones.
            sm().SetMovingAverage(1, true);
            EXPECT_EQ(sem ? seq().StepSetRelaySemScanSpeed() : seq().StepSetRelaySimScanSpeed(), 1);
            EXPECT_EQ(sm().GetScanSpeed(1), number - 1);
            // This has to be read after the step, because it depends on the scan speed the step
            // has just chosen.
            const bool fast = Form_KyrMain->IsShortDwell();
            shortDwells += fast;
            EXPECT_FALSE(sm().IsMovingAverage(1));
            EXPECT_EQ(sm().IsIntegration(1), fast);
            // The frame count is kept apart for the SIM at index 0 and the SEM at index 1. It is 0
            // when the dwell is long.
            EXPECT_EQ(sm().GetIntegrationFrames(sem ? 1 : 0), fast ? (sem ? 6 : 4) : 0);
        }
    }
    // Two short speeds on two beams make 4. The total guards against a loop in which no speed, or
    // every speed, counted as short.
    EXPECT_EQ(shortDwells, 4);
}

TEST_F(Steps, AcbTargetsAreSavedAndOnlyARealOneIsRestored)
{
    // The target before the step differs from the recipe's 140, so the saved value can be told
    // from the new one.
    sm().SetAcbTargetIntensity(1, 90);
    setRecipe("MeasureAcbTarget", 140);
    EXPECT_EQ(seq().StepSetAcbTargetForMeasure(), 1);
    EXPECT_EQ(sm().GetAcbTargetIntensity(1), 140);
    EXPECT_EQ(seq().SavedAcbTarget, 90);
    EXPECT_EQ(seq().StepRestoreAcbTarget(), 1);
    EXPECT_EQ(sm().GetAcbTargetIntensity(1), 90);
    // 0 and 1 do not count as saved targets. The screen stands at 90 at this point, so writing
    // either of them would show.
    for (int saved : { 0, 1 }) {
        seq().SavedAcbTarget = saved;
        EXPECT_EQ(seq().StepRestoreAcbTarget(), 1);
        EXPECT_EQ(sm().GetAcbTargetIntensity(1), 90) << saved;
    }
}

TEST_F(Steps, ThicknessControlFieldIsTheMonitoringSemFieldAcrossEightHundredPixelsWithoutAnImageControl)
{
    // The image view is taken out for this test and put back at the end, which forces the field to
    // be worked out from the monitoring SEM's magnification.
    TAxScanForm* view = std::exchange(FactoryForm->FImageView, nullptr);
    setRecipe("ThickCtrlMagDownStep", 3);
    // The expected field is the factor for the default MagCode times 800 pixels. The fine step
    // uses its index as it is, the coarse one goes 3 lower within 0 to 23.
    const int own = GetMagIndexFromFov(2, GetFovFactor(1, TSliceImagingParam().MagCode) * 800);
    EXPECT_EQ(seq().StepAdjustThickCtrlMagForFine(), 1);
    EXPECT_EQ(sm().GetMagIndex(1), own);
    EXPECT_EQ(seq().StepAdjustThickCtrlMagForCoarse(), 1);
    EXPECT_EQ(sm().GetMagIndex(1), std::clamp(own - 3, 0, 23));
    FactoryForm->FImageView = view;
}

// ---------------------------------------------------------------- brightness and focus

TEST_F(Steps, AnAcbAtItsLevelStillWaitsForTheSecondFrameAndOneNeverThereFailsAfterItsLimit)
{
    // The ACB needs an answer from the board before it can begin, so this comes ahead of the first
    // adjustment.
    boardAnswers();
    sm().SetScanSpeed(1, 4);
    ASSERT_EQ(seq().StepStartScan(), 1);
    ASSERT_TRUE(scan1.IsScanning());
    // Level 0: the evaluation is at its level from the first frame on.
    ASSERT_TRUE(MainteForm->AutoProcPara->SetAcbEvaluationScore(0.0));
    const int framesBefore = sm().GetScanFrameCount(1);
    // Fewer than two frames at this point make the check after the step meaningful: the second
    // frame has to arrive while the step waits.
    EXPECT_LT(framesBefore, 2);
    EXPECT_EQ(seq().StepAdjustAcb(), 1);
    EXPECT_GE(sm().GetScanFrameCount(1), 2);
    EXPECT_FALSE(scan1.IsAcbRunning());
    EXPECT_FALSE(Form_KyrMain->SPB_ACB->Down());
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).isEmpty());

    // Never at its level: the plain step's limit is 30 s, 1 s in debug mode 3,
    // where the coarse and fine steps keep 30 s.
    scan1.AcbNeverEnds = true;
    // A score of 90 replaces the 0 used above, so the evaluation no longer counts as reached from
    // the first frame.
    ASSERT_TRUE(MainteForm->AutoProcPara->SetAcbEvaluationScore(90.0));
    // The coarse and fine steps do nothing unless their recipe switch is on, so without these two
    // lines their limits would not be tested.
    setRecipe("CoarseAcbEnabled", true);
    setRecipe("FineAcbEnabled", true);
    using Step = int32_t (TAutoProcSequence::*)();
    // Debug mode 3 shortens the plain step from 30000 to 1000 ms and leaves the other two at
    // 30000, which is why each of them is run in that mode.
    const struct {
        Step step;
        int debugMode;
        int64_t limit;
        const char* text;
    } cases[] = {
        { &TAutoProcSequence::StepAdjustAcb, 0, 30000, "Adjust ACB" },
        { &TAutoProcSequence::StepAdjustAcb, 3, 1000, "Adjust ACB" },
        { &TAutoProcSequence::StepAdjustAcbForCoarse, 3, 30000, "Adjust ACB for Coarse" },
        { &TAutoProcSequence::StepAdjustAcbForFine, 3, 30000, "Adjust ACB for Fine" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QByteArray(c.text) + QByteArray::number(c.debugMode)).constData());
        setDebugMode(c.debugMode);
        clearLog();
        const int64_t start = GetTickCount();
        EXPECT_EQ((seq().*c.step)(), 1);
        EXPECT_GT(GetTickCount() - start, c.limit);
        EXPECT_LT(GetTickCount() - start, c.limit + 500);
        // The whole log is compared in order: the action, the begin mark, the failure and the end
        // mark. The end mark is written after a failure too.
        EXPECT_EQ(logTexts(),
            (QStringList { QLatin1String(c.text), QStringLiteral("[BEGIN] ") + QLatin1String(c.text),
                QStringLiteral("Adjust ACB Failure"), QStringLiteral("[END] ") + QLatin1String(c.text) }));
        EXPECT_FALSE(seq().IsAborted()) << "a failed ACB leaves the image and goes on";
    }
    setDebugMode(0);
    scan1.AcbNeverEnds = false;
    // The callback captures this fixture, so it is removed before the object goes away.
    scan1.OnGetExternalReq = nullptr;
}

TEST_F(Steps, StepsTheRecipeDoesNotAskForAndAVirtualGrabberDoNothing)
{
    using Step = int32_t (TAutoProcSequence::*)();
    // These four have a switch of their own in the recipe, and each is expected to give 1 without
    // a log line while it is off.
    const Step switched[] = { &TAutoProcSequence::StepAdjustAcbForCoarse, &TAutoProcSequence::StepAdjustAcbForFine,
        &TAutoProcSequence::StepAdjustAfForCoarse, &TAutoProcSequence::StepAdjustAfForFine };
    for (const char* f : { "CoarseAcbEnabled", "FineAcbEnabled", "CoarseAfEnabled", "FineAfEnabled" })
        setRecipe(f, false);
    for (Step s : switched)
        EXPECT_EQ((seq().*s)(), 1);
    EXPECT_TRUE(logTexts().isEmpty());

    // The live settings are copied, changed in one field and put back whole, so the other debug
    // values stay as they were.
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 1;
    debugsettings::SetLive(v);
    // The switches are turned on again so that the changed debug setting is the one reason left
    // for the steps to do nothing.
    for (const char* f : { "CoarseAcbEnabled", "FineAcbEnabled", "CoarseAfEnabled", "FineAfEnabled" })
        setRecipe(f, true);
    const int64_t start = GetTickCount();
    for (Step s : switched)
        EXPECT_EQ((seq().*s)(), 1);
    EXPECT_EQ(seq().StepAdjustAcb(), 1);
    EXPECT_EQ(seq().StepAdjustAf(), 1);
    // The simulated clock has not moved, so none of the six calls waited, not even for one poll.
    EXPECT_EQ(GetTickCount(), start);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_FALSE(Form_KyrMain->SPB_AF->Down());
}

TEST_F(Steps, AnAutoFocusEndsByItselfOrByHandAndOneThatHangsAbortsTheRunAfterAMinute)
{
    boardAnswers();
    ASSERT_EQ(seq().StepStartScan(), 1);
    EXPECT_EQ(seq().StepAdjustAf(), 1);
    EXPECT_FALSE(seq().IsAborted());
    EXPECT_FALSE(Form_KyrMain->SPB_AF->Down());
    EXPECT_EQ(logTexts(TAutoProcSequence::kStatus),
        (QStringList { QStringLiteral("[BEGIN] Adjust AF"), QStringLiteral("AF Button OFF"),
            QStringLiteral("[END] Adjust AF") }));

    // The operator releases the button while the focus runs.
    scan1.AutoFocusNeverEnds = true;
    // The coarse step is skipped without its switch, and then the operator's release would have
    // nothing to end.
    setRecipe("CoarseAfEnabled", true);
    clearLog();
    TTimer operatorHand;
    operatorHand.setInterval(5000);
    operatorHand.OnTimer = [&operatorHand] {
        // The timer stops itself first, so the release happens once, 5 s into the focus.
        operatorHand.setEnabled(false);
        // The button is put up before the click handler runs, so the handler finds it released.
        Form_KyrMain->SPB_AF->setDown(false);
        Form_KyrMain->SPB_AFClick(Form_KyrMain->SPB_AF);
    };
    operatorHand.setEnabled(true);
    EXPECT_EQ(seq().StepAdjustAfForCoarse(), 1);
    EXPECT_FALSE(seq().IsAborted());
    // A release by hand leaves the same three status lines as a focus that ends by itself, and the
    // run goes on.
    EXPECT_EQ(logTexts(TAutoProcSequence::kStatus),
        (QStringList { QStringLiteral("[BEGIN] Adjust AF for Corase"), QStringLiteral("AF Button OFF"),
            QStringLiteral("[END] Adjust AF for Corase") }));

    // Nobody ends it.
    clearLog();
    const int64_t start = GetTickCount();
    // The step gives 1 here as well; the abort flag and the error text are what tell the hang from
    // a normal end.
    EXPECT_EQ(seq().StepAdjustAf(), 1);
    EXPECT_GT(GetTickCount() - start, 60000);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_FALSE(Form_KyrMain->SPB_AF->Down());
    EXPECT_FALSE(Form_KyrMain->AutoFocusRunning) << "the focus was stopped";
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).contains(QStringLiteral("Adjust AF Failure")));
    scan1.AutoFocusNeverEnds = false;
}

// ---------------------------------------------------------------- one-point search

TEST_F(Steps, TheOnePointSearchRunsTheDriftWindowFromSeventeenToSixteenAndGivesTheBrightnessBack)
{
    CreateForm(FormDriftCorrect);
    TFormDriftCorrect& drift = *FormDriftCorrect;
    TFormAutoProc& w = *FormAutoProc;
    sm().SetMagIndex(1, 10);
    drift.SetDriftState({ 2.0, 40, -20, 8.0, -4.0, 5.0, 0.0 });
    // r is the ratio of the fields at indices 12 and 10, since the found pass asks for a search
    // two steps above the current 10. Lengths in the drift state scale by r and the area ratio by
    // r squared.
    const double r = GetFovFactor(sm().GetBeamKind(1), 12) / GetFovFactor(sm().GetBeamKind(1), 10);
    struct Case {
        bool found;
        double x, y; // the shift answered
    } cases[] = { { true, 3.0, -2.0 }, { false, 0.0, 0.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        KyrCom->SetBrightness(5.0);
        // The brightness is read back rather than taken as 5.0, so the later comparison does not
        // depend on how exactly the link returns a set value.
        const double before = KyrCom->GetBrightness();
        w.SetOnePointSearchParams(c.found ? 2 : 0);
        // Tag 17 is where the drift window's machine starts and 16 is where it ends; the auto
        // execution window follows the search by this number.
        EXPECT_EQ(GetTag(drift.Timer_DriftCorrect), 17);
        EXPECT_TRUE(drift.Timer_DriftCorrect->enabled());
        EXPECT_TRUE(w.SeqTimer->enabled());
        EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), 0.0);
        EXPECT_EQ(drift.FRefMagIndex, 10);
        // These values are checked in the pass with two steps alone, as that is the scale r was
        // worked out for. The centre is rounded to a whole number after scaling.
        if (c.found) {
            TDriftState s;
            drift.GetDriftState(s);
            EXPECT_DOUBLE_EQ(s.BestRatio, std::max(2.0 * r * r, 0.0005));
            EXPECT_EQ(s.CenterX, static_cast<int>(std::nearbyint(40 * r)));
            EXPECT_DOUBLE_EQ(drift.Param.MaxDiffDot, 50.0);
            EXPECT_DOUBLE_EQ(drift.Param.MaxDiffUm, 10.0);
            EXPECT_DOUBLE_EQ(drift.FMagRatio, r);
        }
        // The window's machine ends; the auto execution window's timer sees it.
        drift.Timer_DriftCorrect->setEnabled(false);
        w.RestartSeqTimer();
        EXPECT_TRUE(w.SeqTimer->enabled());
        EXPECT_EQ(w.GetOnePointSearchResult(), 0);
        // The result has to be in place before the tag becomes 16, because the restart below looks
        // at the tag at once, without any time passing.
        drift.FLastOk = c.found;
        drift.FLastDriftX = 3.0;
        drift.FLastDriftY = 2.0;
        SetTag(drift.Timer_DriftCorrect, 16);
        w.RestartSeqTimer();
        EXPECT_FALSE(w.SeqTimer->enabled());
        // The result is 0 while searching, 1 when found and 2 when not found.
        EXPECT_EQ(w.GetOnePointSearchResult(), c.found ? 1 : 2);
        FactoryForm->ResetDriftOffset();
        FactoryForm->AddDriftDotX(3.0);
        // Starting at 9.0 shows that both values are written in either pass. A drift of 3 and 2
        // comes back as 3 and -2, with Y turned round, and a failed search gives 0 and 0.
        double x = 9.0, y = 9.0;
        w.GetOnePointShift(x, y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_NEAR(FactoryForm->GetDriftDotX(), c.found ? 0.0 : 3.0, 1e-9) << "the stage takes the shift";
        EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), before) << "found or not, the image is not left dark";
    }

    // Start released during a search: the brightness comes back too.
    KyrCom->SetBrightness(7.0);
    const double before = KyrCom->GetBrightness();
    w.SetOnePointSearchParams(0);
    EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), 0.0);
    drift.Timer_DriftCorrect->setEnabled(false);
    // Stopping the window's timer is enough to restore the brightness; no result is fetched in
    // this part.
    w.StopSeqTimer();
    EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), before);
}

TEST_F(Steps, TheOnePointSearchStepsNeedAMarkHoldTheFlushLockAndAFailureEndsTheRun)
{
    CreateForm(FormDriftCorrect);
    // The test root holds no contrast data: its message is not what is tested.
    testenv::dialogs().clear();
    TFormDriftCorrect& drift = *FormDriftCorrect;
    TActiveIonCtrlX& ion = ionControl();
    // Without a reference the step gives 0, shows its message and aborts before a search begins.
    drift.FRefExists = false;
    EXPECT_EQ(seq().StepOnePointSearchFine(), 0);
    EXPECT_TRUE(seq().IsAborted());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("One point data is nothing !") });

    struct Case {
        bool found;
        int32_t result;
    } cases[] = { { true, 1 }, { false, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        seq().ClearAbort();
        testenv::dialogs().clear();
        // The drift state is supplied anew in each pass, after FRefExists was cleared above and
        // before the search starts.
        drift.SetDriftState({ 2.0, 0, 0, 0.0, 0.0, 5.0, 0.0 });
        KyrCom->SetBrightness(5.0);
        const double before = KyrCom->GetBrightness();
        EXPECT_EQ(seq().StepOnePointSearchCoarse(), 1);
        EXPECT_TRUE(ion.Source().autoFlushLocked());
        EXPECT_EQ(GetTag(drift.Timer_DriftCorrect), 17);
        // The timer is stopped so that the tag stays at 17 until the test changes it, which gives
        // the check below a search that is still open.
        drift.Timer_DriftCorrect->setEnabled(false);
        EXPECT_EQ(seq().StepCheckOnePointSearch(), 0) << "still searching";
        EXPECT_FALSE(seq().IsAborted());
        drift.FLastOk = c.found;
        SetTag(drift.Timer_DriftCorrect, 16);
        // A failed search gives 0 just like an open one, so the abort flag and the dialog in the
        // next lines make the difference.
        EXPECT_EQ(seq().StepCheckOnePointSearch(), c.result);
        EXPECT_EQ(seq().IsAborted(), !c.found);
        EXPECT_FALSE(ion.Source().autoFlushLocked()) << "released either way";
        EXPECT_EQ(testenv::dialogs().texts(),
            c.found ? QStringList() : QStringList { QStringLiteral("One Point Search Failure !") });
        // The found pass fetches the shift before the brightness is compared; the failed pass has
        // it back without that call.
        if (c.found) {
            double x = 0.0, y = 0.0;
            FormAutoProc->GetOnePointShift(x, y);
        }
        EXPECT_DOUBLE_EQ(KyrCom->GetBrightness(), before);
    }

    // A search that keeps stepping is waited for past the bound and ends
    // as it ends; one that stops stepping fails ten minutes later.
    seq().ClearAbort();
    testenv::dialogs().clear();
    ASSERT_EQ(seq().StepOnePointSearchFine(), 1);
    drift.Timer_DriftCorrect->setEnabled(false);
    for (int minute = 0; minute < 30; ++minute) {
        // The tag changes every fifth minute, to 18 at minute 4, 19 at minute 9, 18 at minute 14
        // and so on. No stretch without a step reaches ten minutes, though the search lasts
        // thirty.
        if (minute % 5 == 4)
            SetTag(drift.Timer_DriftCorrect, 18 + minute % 2);
        ASSERT_EQ(seq().StepCheckOnePointSearch(), 0) << minute;
        testenv::clock().advance(60'000);
    }
    EXPECT_FALSE(seq().IsAborted());
    drift.FLastOk = true;
    // The end is accepted after thirty minutes, so the limit counts from the last step and not
    // from the start of the search.
    SetTag(drift.Timer_DriftCorrect, 16);
    EXPECT_EQ(seq().StepCheckOnePointSearch(), 1);

    seq().ClearAbort();
    testenv::dialogs().clear();
    ASSERT_EQ(seq().StepOnePointSearchFine(), 1);
    // Here the tag is left alone, so the search shows no progress from the beginning and the limit
    // can run out.
    drift.Timer_DriftCorrect->setEnabled(false);
    const int64_t start = GetTickCount();
    EXPECT_EQ(runStep(&TAutoProcSequence::StepCheckOnePointSearch), 0);
    // The start time is read after the search was started, so the measured wait may fall slightly
    // short of the limit; one second is allowed for that.
    EXPECT_GT(GetTickCount() - start, TAutoProcSequence::kOnePointSearchMs - 1000);
    EXPECT_TRUE(seq().IsAborted());
    // The failure also has to stop the auto execution window's own timer, which would otherwise go
    // on watching the search.
    EXPECT_FALSE(FormAutoProc->SeqTimer->enabled());
    EXPECT_TRUE(logTexts(TAutoProcSequence::kError).contains(QStringLiteral("Failure for One Point Search")));
}
