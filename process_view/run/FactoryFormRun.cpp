// The start and the stop of processing: the checks made before anything
// moves, the preparation of every area, the hand-over to the state machine
// of Timer_ProcessMonit and the stop sequence that gives the instrument back.
#include <cmath>
#include <functional>

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/vcl/ExtCtrls.h"
#include "foundation/link/KyrCom.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "foundation/controls/KyrBtn.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"

// Takes a run from the operator's button, or from the automatic sequence, through its checks to
// the timer, and takes it down again. A start locks the view, sets beam and magnification, totals
// the time of the areas in PrepareProcessing, and then sets the tag of Timer_ProcessMonit to 0 and
// enables it; the ticks do the rest. A start refused after the lock must go through refuseStart,
// or the view stays locked. FAbortCode carries the reason for a refusal, FProcState the phase of
// the run, and FStartMode 2 marks a start that must not wait for an answer on the screen. The stop
// runs its instrument steps one by one through guarded.
Q_LOGGING_CATEGORY(lcProcessRun, "kyr.process.run")

namespace factoryformrun
{

// The tag that the stop leaves on Timer_ProcessMonit; a start writes 0 instead, so the two cannot
// be confused.
constexpr int kStateIdle = 40;

// Why a start finds nothing to process: no area, areas lying off the
// picture, or none enabled with a dose to give.
QString nothingToProcessText(const TKYRProc& list)
{
    // An empty list is asked about first, since the later texts speak of an area. One area off the
    // picture is enough for the second text, even when others are merely disabled.
    if (list.Count() == 0)
        return QStringLiteral("Process data is not exist.");
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetItem(i)->Status() == procstatus::OutArea)
            return QStringLiteral("Process area is out of the image.\r\n"
                                  "  Move the area into the image and start again.");
    return QStringLiteral("No process area to start.\r\n  Enable an area and give it a dose or a depth.");
}

// Runs one step of the stop; a failing instrument call is noted and the
// stop goes on.
void guarded(const std::function<void()>& step)
{
    // Exceptions derived from std::exception end here and go to the log, so the caller cannot tell
    // that a step failed. Use it just for steps whose failure must not keep the following ones
    // from running.
    try {
        step();
    } catch (const std::exception& e) {
        qCWarning(lcProcessRun) << "a step of the processing stop failed:" << e.what();
    }
}

// Kind 1 reads the second magnification index, any other kind the first. The value comes from the
// instrument link and not from the screen manager, so setStartBeam waits for the hardware itself;
// without a link it reads 0.
int hardwareMagIndex(uint8_t kind)
{
    if (!KyrCom)
        return 0;
    return kind == 1 ? KyrCom->GetMagIndex2() : KyrCom->GetMagIndex1();
}

// Level 0 stands for missing system information. It falls under the scan size limit of
// PrepareProcessing, which applies below level 3, but is not the level 1 that loses the Ignore
// button in askAbort.
int userLevel()
{
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

// "Abort" only for an operator, "Abort" and "Ignore" for the others; true on Abort.
bool askAbort(const QString& text)
{
    const TMsgDlgButtons buttons = userLevel() == 1 ? TMsgDlgButtons(mbAbort) : TMsgDlgButtons(mbAbort | mbIgnore);
    // Compared with Ignore rather than Abort, so that a box closed in some other way also counts
    // as an abort.
    return MessageDlg(text, TMsgDlgType::mtWarning, buttons) != mrIgnore;
}

} // namespace factoryformrun

// Without the vacuum log window the event is dropped silently, so a run does not depend on that
// window being there.
void TFactoryForm::LogProcessEvent(const QString& text)
{
    if (FormVacuumLog)
        (void)FormVacuumLog->AddEvent(QStringLiteral("Beam Processing"), text);
}

// Callers test the result for null, since a run must also work without an ion column control.
TActiveIonCtrlX* TFactoryForm::IonColumnControl()
{
    return StartupIonColumn();
}

// Picks the step whose field factor is nearest to the pitch as a ratio, not as a difference. With
// factors 2 and 5 and a pitch of 3.3, the logarithms give 0.50 against 0.42 and the step of 5
// wins, although 2 is nearer by subtraction. A tie keeps the lower index, and 0 comes back when
// the pitch or every factor is not positive.
int TFactoryForm::MagIndexForPitch(uint8_t beam, double pitch)
{
    int best = 0;
    double bestDiff = -1.0;
    for (int i = 0; i < 48; ++i) {
        const double f = GetFovFactor(beam, i);
        // Written as a negated comparison so that a NaN is skipped too; the logarithm below needs
        // a positive ratio.
        if (!(f > 0.0) || !(pitch > 0.0))
            continue;
        const double d = std::fabs(std::log(f / pitch));
        if (bestDiff < 0.0 || d < bestDiff) {
            bestDiff = d;
            best = i;
        }
    }
    return best;
}

// A deposition area takes its gas from the deposition list whatever its etch switch says; another
// kind has a gas just when GaeOnOff is set. Null means an area without gas, or a gas list that
// does not exist, and the callers treat both alike.
TGasGunData* TFactoryForm::AreaGas(const TProcParam& p)
{
    if (p.Kind == pkDepo)
        return gasguns::Depo() ? gasguns::Depo()->SelectGas(p.DepoGas) : nullptr;
    if (p.GaeOnOff)
        return gasguns::Etch() ? gasguns::Etch()->SelectGas(p.GaeGas) : nullptr;
    return nullptr;
}

// Takes microseconds and cuts to whole seconds. 3,725,000,000 gives 1 hour, leaving 125,000,000,
// then 2 minutes, leaving 5,000,000, then 5 seconds, shown as 1:02:05. Negative input counts as
// zero.
QString TFactoryForm::FormatProcTime(double microseconds)
{
    const double t = std::max(0.0, microseconds);
    int h = static_cast<int>(std::trunc(t / 3600000000.0));
    double r = t - h * 3600000000.0;
    int m = static_cast<int>(std::trunc(r / 60000000.0));
    r -= m * 60000000.0;
    int s = static_cast<int>(std::trunc(r / 1000000.0));
    // From 101 hours on the display shows 99:99:99, which keeps the text within its width and
    // marks the value as out of range.
    if (h > 100)
        h = m = s = 99;
    return Format(QStringLiteral("%2d:%0.2d:%0.2d"), { h, m, s });
}

// Gives the first area at or after From that can be processed, or -1. An aborted area counts, so
// that a new start can carry on with it. Areas marked Sub are passed over because they belong to a
// Main area, whose progress UpdateMergedProgress copies to them. A negative From begins at the
// first area.
int TFactoryForm::FindNextArea(int From) const
{
    TKYRProc* list = ProcArea->KYRProc();
    for (int i = std::max(0, From); i < list->Count(); ++i) {
        const TKYRProcData& a = *list->GetItem(i);
        if ((a.Status() == procstatus::Enable || a.Status() == procstatus::Aborted)
            && a.Param.PvecMarge != procmarge::Sub)
            return i;
    }
    return -1;
}

bool TFactoryForm::MgsLineActive(TGasGunData* gas)
{
    if (!gas || gas->MGSLine == 0 || gas->MGSLine == 6)
        return true;
    TMGSCtrl* mgs = CurrentMGSCtrl();
    // Port 3 has one active line for the whole system, so it must match exactly, and a missing
    // line control counts as not active.
    if (gas->GunPort == 3)
        return mgs && mgs->GetActiveLine() == gas->MGSLine;
    if (gas->GunPort == 4) {
        // The valve number is checked before it becomes an array index: valves 1 to 4 map to
        // entries 0 to 3.
        if (gas->MGSValveNo < 1 || gas->MGSValveNo > 4)
            return false;
        // The line the valve serves, 0 when it serves none yet.
        const uint8_t state = mgs ? mgs->ValveLine[static_cast<size_t>(gas->MGSValveNo - 1)] : 0;
        // A valve that serves no line yet is accepted, since OpenRunGas sets the active line
        // itself for port 4. Only a valve held by a different line blocks the start.
        return state == gas->MGSLine || state == 0;
    }
    return true;
}

// Adds up the run's times, checks gas and drift reference, and chooses the first area. False means
// the run must not start, and the caller then undoes its lock through refuseStart. In start mode 2
// no box is shown; the doubtful cases put to the operator otherwise are either refused or, for an
// injector not yet down, passed over.
bool TFactoryForm::PrepareProcessing()
{
    using namespace factoryformrun;
    TotalTime = 0.0;
    PlannedDoneTime = 0.0;
    ScanCount = 0;
    GasOpenedByRun = false;
    bool anyDrift = false;
    bool anyReference = false;
    TGasGunData* firstGas = nullptr;
    bool linesActive = true;
    // The program can switch this on but not off, so a value set before the start survives; the
    // stop clears it for the next run.
    if (FProgramFile && FProgramFile->GunOnTime)
        FGunOnTime = true;
    TKYRProc* list = ProcArea->KYRProc();
    for (int i = 0; i < list->Count(); ++i) {
        TKYRProcData& area = *list->GetItem(i);
        const TProcParam p = area.Param;
        // Scan count and done count are brought up to date for every area, also for those that
        // will not run. This comes before the status test and before the times below are read.
        CalcAreaScanCount(i);
        area.RecalcDoneCount();
        if (area.Status() != procstatus::Enable && area.Status() != procstatus::Aborted)
            continue;
        // Users below level 3 may not start an area of 1000 or more pitches along either axis. An
        // extent of 3000 at a pitch of 2 gives 1500 and is refused. The pitches are tested first,
        // as they are the divisors.
        if (userLevel() < 3 && area.ScanPitchX > 0 && area.ScanPitchY > 0
            && ((area.ScanRight - area.ScanLeft) / area.ScanPitchX >= 1000
                || (area.ScanBottom - area.ScanTop) / area.ScanPitchY >= 1000)) {
            // Codes set in this document: 1 for gas, 2 for drift, 6 for scan size, 7 for the
            // objective lens voltage, 8 for the SEM reference, 9 for magnification or beam
            // condition.
            FAbortCode = 6;
            if (FStartMode != 2)
                MessageDlg(QStringLiteral("Scan Size Over Error\r\n  Check Image Scale or Beam Size."),
                    TMsgDlgType::mtError, mbOK);
            return false;
        }
        // TotalTime holds the full time of each area that can run, and PlannedDoneTime the part of
        // it already done in an earlier run. A resumed run therefore starts its gauge above zero.
        TotalTime += area.EstimatedTime;
        PlannedDoneTime += CalcAreaTime(i, area.DoneCount(), false);
        if (TGasGunData* gas = AreaGas(p)) {
            // Once one line has failed the test, the others are no longer asked, so a later good
            // line cannot hide the failure.
            if (gas->GunPort >= 3 && gas->GunPort <= 5 && linesActive)
                linesActive = MgsLineActive(gas);
            if (!firstGas)
                firstGas = gas;
        }
        anyDrift = anyDrift || p.DriftOnOff;
        anyReference = anyReference || p.UseDriftReference;
    }
    if (!linesActive) {
        FAbortCode = 1;
        if (FStartMode != 2)
            MessageDlg(QStringLiteral("M.G.S. Injector Not Active. Abort Processing O.K. ?"), TMsgDlgType::mtWarning,
                mbOK);
        return false;
    }
    // The temperature is checked once, through the first gas found, and only with a link and a
    // hard state of 0. In mode 2 the test of the start mode comes first, so the question is not
    // asked.
    if (firstGas && GetHardState() == 0 && KyrCom
        && (KyrCom->GetGasTempPower() == 0 || KyrCom->IsGasTempReady() == 0)) {
        if (FStartMode == 2 || askAbort(QStringLiteral("Gas Injector Temperature Error. Abort Processing?"))) {
            FAbortCode = 1;
            return false;
        }
    }
    // Skipped when FGunOnTime is set. Start mode 2 passes too, without a question.
    if (firstGas && FStartMode != 2 && !FGunOnTime && !firstGas->IsGunDown()
        && askAbort(QStringLiteral("Gas Injector Not Ready. Abort Processing?"))) {
        FAbortCode = 1;
        return false;
    }
    // One area with its own drift reference is enough to pass, as is a reference already held by
    // the drift window.
    if (anyDrift && !anyReference && !(FormDriftCorrect && FormDriftCorrect->FRefExists)) {
        if (FStartMode == 2
            || MessageDlg(QStringLiteral("Reference Point Not Ready. Continue?"), TMsgDlgType::mtWarning,
                   mbYes | mbNo) != mrYes) {
            FAbortCode = 2;
            return false;
        }
        // The operator chose to go on without a reference, so both drift switches are turned off.
        CkBox_Drift->setChecked(false);
        CkBox_DriftLine->setChecked(false);
    }
    DoneTime = 0.0;
    FCurAreaIndex = FindNextArea(0);
    CurrentProcIndex = FCurAreaIndex;
    // Zero total time means that no area is enabled with something to do. Returning here also
    // keeps the gauge below from dividing by zero.
    if (!(TotalTime > 0.0)) {
        // A start the operator gave is never refused without a word.
        if (FStartMode != 2)
            MessageDlg(nothingToProcessText(*list), TMsgDlgType::mtError, mbOK);
        return false;
    }
    Label_PastTime->setVisible(GetDebugMode() >= 3);
    if (GetDebugMode() >= 3)
        Label_PastTime->setCaption(QStringLiteral(" P: ") + FormatProcTime(0.0));
    Label_TotalTime->setCaption(QStringLiteral(" T: ") + FormatProcTime(TotalTime));
    // ScanCount is 0 at this point, so the gauge shows mainly what earlier runs left done: with 30
    // of 120 seconds done it starts at 25 percent.
    KYRGauge_Total->setProgress(static_cast<int>(
        std::nearbyint(100.0 * (CalcAreaTime(FCurAreaIndex, ScanCount, false) + PlannedDoneTime) / TotalTime)));
    return true;
}

namespace factoryformrun
{

// The beam and magnification of a start: the beam's button on the view's
// screen, then the magnification step of the areas' scale. False when the
// step did not come within the time limit.
bool setStartBeam(TFactoryForm& view, uint8_t beam)
{
    // With no screen manager there is no beam or magnification to set, and the start goes on.
    if (!ScreenManager)
        return true;
    if (ScreenManager->GetBeamKindOfForm(&view) != beam) {
        ScreenManager->PressBeamButtonOfForm(&view, beam);
        ProcessMessages();
    }
    // The target follows from the areas' image scale, so the caller must have set that scale
    // before coming here.
    const int target = TFactoryForm::MagIndexForPitch(beam, view.ProcArea->ImageScale());
    const int64_t start = GetTickCount();
    // The step is requested again on each pass, with 100 ms between passes, until the hardware
    // reports it. Messages are processed meanwhile so the window stays alive, which also means
    // that other handlers can run during this wait.
    while (hardwareMagIndex(beam) != target) {
        if (GetTickCount() - start > TFactoryForm::kMagWaitLimitSeconds * 1000LL) {
            view.FAbortCode = 9;
            if (view.FStartMode != 2)
                MessageDlg(QStringLiteral("The magnification could not be set. Processing does not start."),
                    TMsgDlgType::mtError, mbOK);
            return false;
        }
        ScreenManager->SetMagIndexOfForm(&view, target);
        ProcessMessages();
        Sleep(100);
    }
    return true;
}

// The high-current lens shift taken back and, with a real frame grabber, the
// scan halted at once.
void haltProcessing(TFactoryForm& view, bool haltScan = true)
{
    if (TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr)
        ion->RemoveHighCurrentOLShift();
    // The scan is ended just when the genesis value is 0 and the caller allows it; the lens shift
    // above is taken back in either case.
    if (haltScan && GetGenesis() == 0 && ScreenManager)
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(&view))
            c->EndScan();
}

// A start refused after the view was locked: idle again, button up, unlocked.
void refuseStart(TFactoryForm& view)
{
    view.FProcState = 0;
    view.SPB_Start->setDown(false);
    if (ScreenManager)
        ScreenManager->UnlockScreenOfForm(&view);
    view.UnlockOperation();
}

void prepareBeam(uint8_t beam)
{
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->PrepareBeam(beam);
}

} // namespace factoryformrun

// The button's position, already changed by the click, decides the direction: up means stop, down
// means start. The start first makes the checks that need no lock, then locks, and from then on
// leaves through refuseStart if it fails.
void TFactoryForm::SPB_StartClick(QObject*)
{
    using namespace factoryformrun;
    if (!SPB_Start->Down()) {
        // The stop sequence. Each instrument step is tried on its own: one
        // failing call must not leave the stage owned or the gas open.
        guarded([] { LogProcessEvent(QStringLiteral("Stop")); });
        // A stopped run takes nothing more from the Rad & Idu utility: a sequence it waited for is aborted.
        guarded([] {
            if (FormCutSeeUtility && FormCutSeeUtility->IsBusy())
                FormCutSeeUtility->AbortSequence();
        });
        FGunOnTime = false;
        guarded([this] { haltProcessing(*this); });
        if (KyrCom) {
            guarded([this] {
                QString owner;
                KyrCom->GetStageOwnerName(owner);
                if (owner == QLatin1String("PROCESS_VIEW")) {
                    // The stage is released just when this view still owns it, so another owner
                    // keeps its hold. The key is read again from the link, and so belongs to the
                    // present ownership even if it was renewed after the start.
                    FStageOwnerKey = KyrCom->GetStageOwnerKey();
                    KyrCom->ReleaseStageOwner(FStageOwnerKey);
                }
            });
            guarded([this] {
                // The tilt goes back to its value at the start, but a difference of up to 2 is
                // left alone. From a start at 52, a stage at 53 stays and one at 0 is moved.
                if (std::fabs(KyrCom->GetStageAxisPosition(3) - FStartTilt) > 2.0)
                    KyrCom->MoveStageAxis(3, static_cast<float>(FStartTilt));
            });
            guarded([] { KyrCom->SetProcessSignal0(false); });
        }
        guarded([this] {
            // A magnification changed during the run is not put back. The view takes over the
            // present step, and the areas' scale follows it so they keep their place on the
            // picture.
            if (ScreenManager && ScreenManager->GetMagIndexOfForm(this) != FStartMagIndex) {
                FStartMagIndex = ScreenManager->GetMagIndexOfForm(this);
                ProcArea->SetImageScale(GetFovFactor(ScreenManager->GetBeamKindOfForm(this), FStartMagIndex));
            }
        });
        StopEndPointMonitor();
        StartStopProcessing(true);
        if (ScreenManager)
            ScreenManager->UnlockScreenOfForm(this);
        UnlockOperation();
        if (TActiveIonCtrlX* ion = IonColumnControl())
            (void)ion->LockAutoFlush(true);
        for (TKyrBtn* b : { SPB_DriftSpot, SPB_DriftScan, SPB_DriftLine, SPB_DriftScanLine })
            b->setEnabled(true);
        // A run stopped during a break leaves the break's controls behind: the pressed button, the
        // disabled start panel and the next line marker. They are put back here, or no new start
        // could be given from the panel.
        if (KyrBtn_ProcBreak->Down()) {
            KyrBtn_ProcBreak->setDown(false);
            KyrBtn_MonitorStart->setEnabled(true);
            Panel_StartBase->setEnabled(true);
            UpDown_NextLine->setEnabled(false);
            Shape_NextSliceLine->setVisible(false);
        }
        KyrBtn_ProcBreak->setEnabled(false);
        if (KyrCom) {
            // Optics mode and both signals end at their resting values whichever beam the run
            // used. Each call is guarded apart, so one failure does not leave the others set.
            guarded([] { KyrCom->SetOpticsMode(0); });
            guarded([] { KyrCom->SetProcessSignal0(false); });
            guarded([] { KyrCom->SetProcessSignal1(false); });
        }
        if (GetDebugMode() == 1)
            Memo_DriftInfo->appendPlainText(
                Format(QStringLiteral("Total X %6.3f , Y %6.3f"), { GetDriftTotalX(), GetDriftTotalY() }));
        return;
    }

    // Refused before anything is locked, so raising the button is all there is to undo.
    if (FArrayPaintBox && FArrayPaintBox->isVisible()) {
        SPB_Start->setDown(false);
        return;
    }
    EndAreaDrawing(this);
    // Mode 2 passes over both questions, since nobody may be there to answer.
    if (FStartMode != 2) {
        TActiveIonCtrlX* ion = IonColumnControl();
        if (ion && ion->IsFlushing() != 0) {
            MessageDlg(QStringLiteral("Flushing Now. Please Wait."), TMsgDlgType::mtWarning, mbOK);
            SPB_Start->setDown(false);
            return;
        }
        TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
        if (fib && fib->WideViewOn
            && MessageDlg(QStringLiteral("Wide View Now. Continue?"), TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes) {
            SPB_Start->setDown(false);
            return;
        }
    }
    // What a previous run left is cleared before the lock, so that FAbortCode tells only of this
    // start.
    FAbortCode = 0;
    FProcState = 1;
    FThicknessStopArmed = false;
    FThicknessStopStep = 0;
    FMonitorPending = false;
    if (ScreenManager)
        ScreenManager->LockScreenOfForm(this);
    LockOperation();
    // The scale is taken from the present image first, because setStartBeam works out its
    // magnification step from it.
    if (TImageInfo* info = ImageInfo())
        ProcArea->SetImageScale(info->GetDispPitch());
    TKYRProc* list = ProcArea->KYRProc();
    // The first area decides the beam of the start, even if it is disabled; an empty list gives
    // beam 0 and is refused later by PrepareProcessing.
    const uint8_t beam = list->Count() > 0 && list->GetItem(0)->Param.BeamType == 1 ? 1 : 0;
    const bool magSet = setStartBeam(*this, beam);
    if (magSet)
        prepareBeam(beam);
    // When the magnification failed, PrepareProcessing is not called, so the operator does not get
    // a second message on top of the first.
    if (!magSet || !PrepareProcessing()) {
        refuseStart(*this);
        return;
    }
    for (TKyrBtn* b : { SPB_DriftSpot, SPB_DriftScan, SPB_DriftLine, SPB_DriftScanLine })
        b->setEnabled(false);
    ResetDriftTotal();
    if (KyrCom) {
        // Kept for the stop, which returns the stage to this tilt and recognizes its ownership by
        // the same name.
        FStartTilt = KyrCom->GetStageAxisPosition(3);
        FStageOwnerKey = KyrCom->AcquireStageOwner(QStringLiteral("PROCESS_VIEW"));
    }
    // Read after setStartBeam, which may have changed the step. The drift window gets the same
    // value as its reference.
    if (ScreenManager)
        FStartMagIndex = ScreenManager->GetMagIndexOfForm(this);
    if (FormDriftCorrect)
        FormDriftCorrect->FRefMagIndex = FStartMagIndex;
    if (KyrCom) {
        // Beam 1 raises signal 1; the other beam raises signal 0 and lowers signal 1.
        if (beam == 1) {
            KyrCom->SetProcessSignal1(true);
        } else {
            KyrCom->SetProcessSignal0(true);
            KyrCom->SetProcessSignal1(false);
        }
    }
    if (ScreenManager)
        ScreenManager->SetSemCenteringMode(1);
    // The tag is set before the timer is enabled, so the first tick begins at state 0 and not at
    // the idle value of the last stop.
    SetTag(Timer_ProcessMonit, 0);
    Timer_ProcessMonit->setEnabled(true);
    if (FormMSEMImage) {
        FormMSEMImage->ResetAutoFocusCount();
        FormMSEMImage->SliceFeed = 0.0;
        // A record already going on keeps its folder and its count.
        if (FProgramData && FProgramData->ProgType == progtype::RadIdu)
            MonitorReviewStartRecord();
    }
}

// With false it starts a run without the button: it locks, sets the beam and prepares, but takes
// no stage ownership and resets no drift total. With true it performs the inner part of the stop,
// which leaves the unlocking to the caller.
void TFactoryForm::StartStopProcessing(bool Stop)
{
    using namespace factoryformrun;
    if (!Stop) {
        FAbortCode = 0;
        FProcState = 1;
        if (ScreenManager)
            ScreenManager->LockScreenOfForm(this);
        LockOperation();
        TKYRProc* list = ProcArea->KYRProc();
        // The beam follows the current area, not the first one; an index outside the list gives
        // beam 0. PrepareProcessing then chooses the area to start with anew.
        const TKYRProcData* area = FCurAreaIndex >= 0 && FCurAreaIndex < list->Count() ? list->GetItem(FCurAreaIndex)
                                                                                        : nullptr;
        const uint8_t beam = area && area->Param.BeamType == 1 ? 1 : 0;
        const bool magSet = setStartBeam(*this, beam);
        if (magSet && ScreenManager && ScreenManager->GetBeamKindOfForm(this) != 0)
            ScreenManager->PressBeamButtonOfForm(this, 0);
        if (magSet)
            prepareBeam(beam);
        if (!magSet || !PrepareProcessing()) {
            refuseStart(*this);
            return;
        }
        SetTag(Timer_ProcessMonit, 0);
        Timer_ProcessMonit->setEnabled(true);
        return;
    }
    // An engineer's argon scan or spot, running outside processing, goes on.
    const bool argonOwnsScan = KyrSysInfo && KyrSysInfo->UserLevel >= 3 && !SPB_Start->Down()
        && (KyrBtn_ArScan->Down() || KyrBtn_ArSpot->Down());
    guarded([this, argonOwnsScan] { haltProcessing(*this, !argonOwnsScan); });
    // The timer is switched off before the gas is closed and the drift values are restored, so no
    // tick acts on a run that is half taken down.
    Timer_ProcessMonit->setEnabled(false);
    SetTag(Timer_ProcessMonit, kStateIdle);
    TKYRProc* list = ProcArea->KYRProc();
    if (list->Count() > 0) {
        guarded([this] {
            // Either sign is enough to close: the run's own flag, or a valve that reads open. The
            // flag is cleared before the call, and no evacuation is asked for because no next area
            // follows.
            if (FCurGas && (GasOpenedByRun || FCurGas->IsValveOpen())) {
                GasOpenedByRun = false;
                CloseRunGas(FCurGas, false);
            }
        });
        if (FCurAreaIndex >= 0 && FCurAreaIndex < list->Count()) {
            if (TiltRecovered)
                RestoreStartBeamShift();
            if (TiltCorrected)
                RestoreSavedDrift();
            TKYRProcData& area = *list->GetItem(FCurAreaIndex);
            if (area.AreaStyle == procstyle::Bitmap || area.AreaStyle == procstyle::Vector)
                area.SetPatternReady(true);
        }
    }
    // State 3 is kept, so whoever reads ProcessingProgress can still tell it from an ordinary
    // stop, which leaves 2.
    if (FProcState != 3)
        FProcState = 2;
}
