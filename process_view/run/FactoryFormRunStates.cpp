// The processing state machine: one step per 200 ms tick of
// Timer_ProcessMonit, whose Tag holds the state. It walks the processable
// areas in order: gas, drift before processing, the area's scan, the watch of
// its scan count with periodic drift corrections, the gas closed between
// areas, and the end of the run through the Start button's stop sequence.
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/ScanModeSetDlg.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"

namespace factoryformstates
{

// States of Timer_ProcessMonit's Tag.
enum : int {
    // The values are part of the logic, not just labels: run() reaches the states between the
    // names by adding to them, such as kTiltOrNot + 1 to + 5 for 8 to 12, kDriftBeforeWait + 1 for
    // 15 and kPatternRefresh + 1 and + 2 for 21 and 22. A renumbering must keep these gaps free.
    kRunStart = 0,
    kAreaStart = 2,
    kOtherInjector = 4,
    kInjectorDown = 5,
    kValveOpen = 6,
    kTiltOrNot = 7,
    kDriftBefore = 13,
    kDriftBeforeWait = 14,
    kBuild = 16,
    kScanning = 17,
    kMonitorImage = 18,
    kMonitorImageEnd = 19,
    kPatternRefresh = 20,
    kPatternRefreshEnd = 23,
    kPeriodicStop = 24,
    kPeriodicScan = 25,
    kPeriodicResult = 26,
    kGasOff = 27,
    kInjectorUp = 28,
    kNextArea = 29,
    kSemReference = 30,
    kSemPosition = 31,
    kDriftReference = 32,
    kDriftReferenceEnd = 33,
    kPositionCheck = 34,
    kPositionCheckEnd = 38,
    kRunEnd = 39,
    kIdle = 40,
    kErrorStop = 41,
};

// The drift window's own step machine ends at this step.
constexpr int kDriftDone = 16;
// Failures in a row: periodicResult() sets the count back to 0 whenever the mark is found, so
// fail, fail, found, fail leaves it at 1.
constexpr int kDriftFailLimit = 3;
// Ticks between repeated stop requests while a scan refuses to end; at 200 ms a tick that is about
// every 2 seconds.
constexpr int kNonStopAskEvery = 10;

// A drift window that does not exist counts as done, so a wait on it ends at once instead of
// running into its time limit.
bool driftDone()
{
    return !DriftCorrectWindowExists() || DriftCorrectSequenceStep() == kDriftDone;
}

// Without the window the answer is false. Done and found are separate questions: a halted
// measurement is done but not found.
bool driftFound()
{
    return FormDriftCorrect && FormDriftCorrect->FLastOk;
}

bool driftReferenceMade()
{
    return FormDriftCorrect && FormDriftCorrect->FRefExists;
}

// The drift window's interval of its mark, in seconds.
int driftInterval(const TFactoryForm& view)
{
    // Mark kind 1 has its own interval box and its own check box; every other kind, and no window
    // at all, uses the general pair.
    const bool line = FormDriftCorrect && FormDriftCorrect->FMarkKind == 1;
    return line ? view.NumEditDriftIntLine->Value() : view.NumEditDriftInt->Value();
}

// The box is read each time scanning() checks for a due correction, so clearing it during an area
// holds back the periodic corrections without touching DriftActive.
bool driftSwitchOn(const TFactoryForm& view)
{
    const bool line = FormDriftCorrect && FormDriftCorrect->FMarkKind == 1;
    return line ? view.CkBox_DriftLine->Checked() : view.CkBox_Drift->Checked();
}

// A drift scan of the drift window's mark: its step machine from its first step.
void startDriftScan()
{
    if (FactoryForm)
        FactoryForm->StartDriftScan();
}

// The drift measurement given up: its step machine halted without a mark.
void haltDriftScan()
{
    // The step is set to kDriftDone by hand because a halted sequence no longer gets there itself,
    // and driftDone() would otherwise stay false.
    if (DriftCorrectWindowExists()) {
        DriftCorrectRunSequence(false);
        FormDriftCorrect->FLastOk = false;
        DriftCorrectSetSequenceStep(kDriftDone);
    }
}

// Presents a measurement as finished and failed without scanning. driftBefore() uses it at an
// unrecovered tilt so that the next tick goes directly to the search in driftBeforeWait().
void markDriftNotFound()
{
    if (DriftCorrectWindowExists()) {
        FormDriftCorrect->FLastOk = false;
        DriftCorrectSetSequenceStep(kDriftDone);
    }
}

QDateTime afterSeconds(const QDateTime& from, int seconds)
{
    // The cast comes before the product so that it is done in 64 bits: 3,000,000 seconds gives
    // 3,000,000,000 ms, which a 32-bit int cannot hold.
    return from.addMSecs(static_cast<int64_t>(seconds) * 1000);
}

// For the electron beam signal 0 is left as it stands. areaStart() has lowered it just before, so
// the two signals end up opposite for either beam only when the calls keep that order.
void setProcessLines(bool electron)
{
    if (!KyrCom)
        return;
    if (electron) {
        KyrCom->SetProcessSignal1(true);
    } else {
        KyrCom->SetProcessSignal0(true);
        KyrCom->SetProcessSignal1(false);
    }
}

} // namespace factoryformstates

// Returns the form's frame count unchanged, or 0 without a screen manager. The plausibility check
// in between runs only in debug mode and reports without correcting anything.
int TFactoryForm::ReadScanCount()
{
    const int count = ScreenManager ? ScreenManager->GetScanFrameCountOfForm(this) : 0;
    if (GetDebugMode() > 0) {
        const bool stepped = RunParam.Kind == pkSlope || RunParam.SlopeDepo || RunParam.ScanMethod == 1
            || RunParam.ScanMethod == 2 || RunParam.ScanMethod == 6;
        // A stepped scan is measured against the end of its current step, other scans against the
        // end of the whole area. The choice of methods matches the one in scanning().
        const int target = stepped ? StepTarget : ScanTarget;
        // A count may neither fall below the last one nor pass the target: with ScanCount 40 and a
        // target of 50, both 38 and 51 are reported, while 40 and 50 pass.
        if (count < ScanCount || count > target) {
            KYRStatusBar_Factory->Panels()[2].Text = QStringLiteral("Crt,Now,Tgt:") + QString::number(ScanCount)
                + QStringLiteral(", ") + QString::number(count) + QStringLiteral(", ") + QString::number(target);
            KYRStatusBar_Factory->update();
            if (GetDebugMode() > 1)
                MessageDlg(QStringLiteral("Processing Trouble : Invalid Scan Count: ") + QString::number(ScanCount)
                        + QStringLiteral(" < ") + QString::number(count) + QStringLiteral(" < ")
                        + QString::number(target),
                    TMsgDlgType::mtError, mbOK);
        }
    }
    return count;
}

namespace factoryformstates
{

// A gas on the line-switched multi-gas system flows only once the system
// reports its line open; the valve alone says nothing about the line.
bool mgsLineOpen(const TGasGunData& gas)
{
    // Only port 3 with a line other than 6 is checked against the line. The other gases count as
    // open here, so for them kValveOpen depends on the valve alone.
    if (gas.GunPort != 3 || gas.MGSLine == 6)
        return true;
    // Without a line controller there is nothing to ask, and the valve's own state has to be
    // enough.
    const TMGSCtrl* mgs = CurrentMGSCtrl();
    return !mgs || mgs->GetOpenLine() == gas.MGSLine;
}

// One tick of the machine: the state's step, and the next state. Returns
// false on the paths that leave the timer disabled (end, error stop, idle).
class RunTick
{
public:
    // A new object is made for every tick, so it can remember nothing between ticks. Whatever must
    // outlast a step belongs in the form or in the timer's Tag.
    explicit RunTick(TFactoryForm& view)
        : v(view)
    {
    }
    bool run(int state);

private:
    TFactoryForm& v;
    // Only stores the state for the next tick; the rest of the current step still runs. When a
    // step calls it more than once the last call wins, and several steps rely on that by setting a
    // normal successor first and replacing it later.
    void go(int state) { SetTag(v.Timer_ProcessMonit, state); }
    // Needs a valid FCurAreaIndex. The timer handler checks the range before a step, but
    // nextArea() changes the index, so there it may be used only after the test for a negative
    // index.
    TKYRProcData& area() { return *v.ProcArea->KYRProc()->GetItem(v.FCurAreaIndex); }
    bool hasGas() const { return v.RunParam.Kind == pkDepo || v.RunParam.GaeOnOff; }

    void areaStart();
    void gasStep();
    void beamAtAreaStart();
    void driftBefore();
    void driftBeforeWait();
    void areaBegin();
    void build();
    void scanning();
    void afterArea();
    void patternRefreshEnd();
    void periodicStop();
    void periodicScan();
    void periodicResult();
    // True while the drift measurement runs; one that ran past its limit is
    // halted and the run sent to its error stop.
    bool driftPending();
    void gasOff();
    void injectorUp();
    void nextArea();
    bool runEnd();
    bool errorStop();
    void saveBrightness();
    void restoreBrightness();
    // The state after an area (and after the gas is off), without the SEM position step.
    int choiceAfterArea() const;
};

// Runs the one step that belongs to the state. Waiting states leave the Tag alone and return true,
// so the same step is tried again on the next tick until its condition holds or its time limit
// passes.
bool RunTick::run(int state)
{
    switch (state) {
    case kRunStart:
        v.RunStartTime = Now();
        v.Label_SliceCount->setCaption(QString());
        go(kAreaStart);
        return true;
    case kAreaStart:
        areaStart();
        return true;
    case kOtherInjector:
        // The area's own injector is lowered only after the other one reports that it is no longer
        // down, so the two are not down together. FCurGas is set by then, as gasStep() fills it
        // before choosing this state.
        if (v.DownGas && !v.DownGas->IsGunDown()) {
            v.CbBox_GasSelect->setItemIndex(v.CbBox_GasSelect->Items().indexOf(v.FCurGas->GasName));
            v.FCurGas->SetGunDown(true);
            // The start time is taken again for each wait, so every movement of injector or valve
            // gets a time limit of its own rather than a share of one.
            v.GasStepTime = Now();
            go(kInjectorDown);
        } else if (v.GasStepTimedOut()) {
            go(kErrorStop);
        }
        return true;
    case kInjectorDown:
        if (v.FCurGas->IsGunDown()) {
            // An open valve lets the run skip the opening, except on port 5, which is sent through
            // OpenRunGas() even when its valve already reports open. gasStep() makes the same
            // exception.
            if (v.FCurGas->IsValveOpen() && v.FCurGas->GunPort != 5) {
                go(kTiltOrNot);
            } else {
                v.GasOpenedByRun = true;
                v.OpenRunGas(v.FCurGas);
                v.GasStepTime = Now();
                go(kValveOpen);
            }
        } else if (v.GasStepTimedOut()) {
            go(kErrorStop);
        }
        return true;
    case kValveOpen:
        if (v.FCurGas->IsValveOpen() && mgsLineOpen(*v.FCurGas)) {
            v.GasValveTime = Now();
            go(kTiltOrNot);
        } else if (v.GasStepTimedOut()) {
            go(kErrorStop);
        }
        return true;
    // States 7 to 12 and 15 belong to the tilt sequence, which lives in the form and returns the
    // next state itself. 15 is entered from driftBeforeWait() when the mark was not found at the
    // tilt.
    case kTiltOrNot:
    case kTiltOrNot + 1:
    case kTiltOrNot + 2:
    case kTiltOrNot + 3:
    case kTiltOrNot + 4:
    case kTiltOrNot + 5:
    case kDriftBeforeWait + 1:
        go(v.TiltRunState(state));
        return true;
    case kDriftBefore:
        driftBefore();
        return true;
    case kDriftBeforeWait:
        driftBeforeWait();
        return true;
    case kBuild:
        build();
        return true;
    case kScanning:
        scanning();
        return true;
    case kMonitorImage:
    case kMonitorImageEnd:
        go(v.SideSequenceTick(state));
        return true;
    case kPatternRefresh:
        // The gas goes off before the refresh image is taken.
        if (v.FCurGas && v.FCurGas->IsValveOpen()) {
            if (v.GasStepTimedOut())
                go(kErrorStop);
            return true;
        }
        // The high current shift is taken off for the refresh image. build() applies it again
        // before the next scan, so nothing needs to be restored here.
        if (TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr)
            ion->RemoveHighCurrentOLShift();
        go(kPatternRefresh + 1);
        return true;
    case kPatternRefresh + 1:
    case kPatternRefresh + 2:
    case kPatternRefreshEnd: {
        // The side sequence may return a marker instead of a state. It has to be caught before
        // go(), since kSideReselectGas asks for a new gas selection and is not a step of this
        // machine.
        const int next = v.SideSequenceTick(state);
        if (next == TFactoryForm::kSideReselectGas)
            patternRefreshEnd();
        else
            go(next);
        return true;
    }
    case kPeriodicStop:
        periodicStop();
        return true;
    case kPeriodicScan:
        periodicScan();
        return true;
    case kPeriodicResult:
        periodicResult();
        return true;
    case kGasOff:
        gasOff();
        return true;
    case kInjectorUp:
        injectorUp();
        return true;
    case kNextArea:
        nextArea();
        return true;
    case kSemReference:
    case kSemPosition:
    case kDriftReference:
    case kDriftReferenceEnd:
    case kPositionCheck:
    case kPositionCheck + 1:
    case kPositionCheck + 2:
    case kPositionCheck + 3:
    case kPositionCheckEnd:
        go(v.SideSequenceTick(state));
        return true;
    case kRunEnd:
        return runEnd();
    case kIdle:
        return false;
    case kErrorStop:
        return errorStop();
    default:
        // 1, 3 and values above 41 keep the timer running and do nothing.
        return true;
    }
}

void RunTick::areaStart()
{
    // Nothing is reset or recorded while blocks are still being flushed, so the values below are
    // taken on the tick on which the area really starts.
    if (v.FlushingBlocks())
        return;
    v.ConditionError = false;
    v.FAbortCode = 0;
    v.FOLLowCount = 0;
    v.TiltCorrected = false;
    v.TiltRecovered = false;
    v.MagLoweredForTilt = false;
    // Stage position and beam shift are recorded before any gas, beam or tilt step of this area
    // can change them.
    if (KyrCom) {
        v.FStartX = KyrCom->GetStageAxisPosition(0);
        v.FStartY = KyrCom->GetStageAxisPosition(1);
        v.FStartR = KyrCom->GetStageAxisPosition(4);
        v.AreaBeamShiftX = KyrCom->GetBeamShiftX();
        v.AreaBeamShiftY = KyrCom->GetBeamShiftY();
    }
    if (FormDriftCorrect)
        v.AreaDriftParams = FormDriftCorrect->Param;
    v.SaveOriginImage();
    // gasStep() has no return value, so its outcome is read from the Tag. On an error stop the
    // area is neither logged as started nor given a new status.
    const int before = static_cast<int>(GetTag(v.Timer_ProcessMonit));
    gasStep();
    const int after = static_cast<int>(GetTag(v.Timer_ProcessMonit));
    if (after == kErrorStop || after == before)
        return;
    // The area starts: logged once, not for every tick that waited.
    TFactoryForm::LogProcessEvent(QStringLiteral("Start"));
    // Must come before beamAtAreaStart(), which raises the same signal again for an ion beam area.
    if (KyrCom)
        KyrCom->SetProcessSignal0(false);
    v.DriftBeamChanged = false;
    beamAtAreaStart();
    // Read after the beam and its condition are chosen, so that nextArea() puts back the contrast
    // this area started with. The ACB state below is kept for the same purpose.
    v.AreaContrast = KyrCom ? KyrCom->GetContrastHw() : 0.0;
    v.AreaAcbDown = MainAcbOn();
    // The area's interval is copied into both boxes, and driftInterval() reads the boxes and not
    // RunParam. A value changed there during the area therefore counts from the next scheduling
    // on.
    v.NumEditDriftInt->setValue(v.RunParam.DriftInt);
    v.NumEditDriftIntLine->setValue(v.RunParam.DriftInt);
    v.StepIndex = 0;
    v.SpinEdit_ProcessID->setValue(v.FCurAreaIndex + 1);
    // The area is marked Aborted in advance and becomes Finished only in afterArea(). Whatever
    // ends the run in between leaves the right status without further work.
    area().SetStatus(procstatus::Aborted);
    v.KYRStatusBar_Factory->setProgress(0);
}

// Looks for the first thing the gas still needs, in the order other injector away, own injector
// down, valve open, and enters the state that waits for it. With the injector down and the valve
// closed that is kValveOpen. It also serves patternRefreshEnd(), so nothing tied to an area's
// start belongs here.
void RunTick::gasStep()
{
    if (!hasGas()) {
        // Clearing the pointer keeps the gas of an earlier area from being waited for or closed in
        // this one.
        v.FCurGas = nullptr;
        go(kTiltOrNot);
        return;
    }
    const QString name = v.RunParam.Kind == pkDepo ? v.RunParam.DepoGas : v.RunParam.GaeGas;
    v.FCurGas = TFactoryForm::AreaGas(v.RunParam);
    if (!v.FCurGas) {
        // A gas that the lists do not hold never comes: the run stops.
        if (v.FStartMode != 2)
            MessageDlg(QStringLiteral("Gas \"") + name + QStringLiteral("\" is not in the gas lists. Processing stops."),
                TMsgDlgType::mtError, mbOK);
        // Tells the causes of a stop apart: 1 for a gas that is not in the lists, 2 for a drift
        // mark lost too often.
        v.FAbortCode = 1;
        go(kErrorStop);
        return;
    }
    if (!v.ReleaseOtherInjector(v.FCurGas)) {
        v.GasStepTime = Now();
        go(kOtherInjector);
        return;
    }
    const int index = v.CbBox_GasSelect->Items().indexOf(v.FCurGas->GasName);
    if (!v.FCurGas->IsGunDown()) {
        v.CbBox_GasSelect->setItemIndex(index);
        v.FCurGas->SetGunDown(true);
        v.GasStepTime = Now();
        go(kInjectorDown);
        return;
    }
    if (!v.FCurGas->IsValveOpen() || v.FCurGas->GunPort == 5) {
        v.GasOpenedByRun = true;
        v.CbBox_GasSelect->setItemIndex(index);
        v.OpenRunGas(v.FCurGas);
        v.GasStepTime = Now();
        go(kValveOpen);
        return;
    }
    go(kTiltOrNot);
}

void RunTick::beamAtAreaStart()
{
    if (!ScreenManager)
        return;
    const bool electron = v.RunParam.BeamType == 1;
    const uint8_t beam = electron ? 1 : 0;
    if (ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->PrepareBeam(beam);
    if (ScreenManager->GetBeamKindOfForm(&v) != beam)
        ScreenManager->PressBeamButtonOfForm(&v, beam);
    Sleep(100);
    // The wanted index follows from the area's image scale and is compared with what the
    // instrument reports. Without a link the two are set equal, so no change is sent.
    const int target = TFactoryForm::MagIndexForPitch(beam, v.ProcArea->ImageScale());
    const int hardware = KyrCom ? (electron ? KyrCom->GetMagIndex2() : KyrCom->GetMagIndex1()) : target;
    if (target != hardware) {
        ScreenManager->SetMagIndexOfForm(&v, target);
        Sleep(100);
    }
    TScanCtrl* c = electron ? ScreenManager->GetEbScanCtrl() : ScreenManager->GetFibScanCtrl();
    // An ion area with drift correction starts in the drift condition, because the measurement
    // comes before its scan. areaBegin() then calls for the process condition.
    if (!electron && v.RunParam.DriftOnOff && driftReferenceMade()) {
        v.SelectDriftCondition();
    } else if (c && (!electron || c->CurrentIndex != 16)) {
        const int index = c->IndexOfConditionName(v.RunParam.ScanCondName);
        // A condition name that is not found gives a negative index; the current condition is then
        // kept and the run goes on.
        if (index >= 0)
            (void)c->SelectCondition(static_cast<uint8_t>(index));
    }
    setProcessLines(electron);
}

void RunTick::saveBrightness()
{
    v.SaveDriftBrightness();
}

void RunTick::restoreBrightness()
{
    v.RestoreDriftBrightness();
}

void RunTick::driftBefore()
{
    // Asked for again on every tick spent waiting here. The answer is not used, so a refusal does
    // not hold up the run.
    if (KyrCom)
        (void)KyrCom->AcquireStageOwner(QStringLiteral("PROCESS_VIEW"));
    if (!v.ProcessConditionReady())
        return;
    // Looked at only once the condition is ready, so an error found while it was being set up ends
    // the run here rather than in the middle of a scan.
    if (v.ConditionError) {
        go(kErrorStop);
        return;
    }
    v.DriftFailCount = 0;
    v.DriftActive = false;
    if (v.RunParam.DriftOnOff && driftReferenceMade()) {
        v.PauseSubScreenScan();
        v.ShowDriftPanel();
        saveBrightness();
        v.DriftActive = true;
        if (v.RunParam.TiltOn && !v.TiltRecovered) {
            markDriftNotFound();
        } else {
            // The next correction is timed from the start of this measurement: with 60 seconds and
            // a start at 10:00:00 it is due at 10:01:00, however long the measurement takes.
            v.NextDriftTime = afterSeconds(Now(), driftInterval(v));
            v.DriftWaitTime = Now();
            v.DriftWaitStep = -1;
            startDriftScan();
        }
        go(kDriftBeforeWait);
        // An interval of 0 means one measurement before processing and no periodic ones: the scan
        // has already been started above, and scanning() skips its drift check while the flag is
        // off.
        if (v.RunParam.DriftInt == 0)
            v.DriftActive = false;
        return;
    }
    areaBegin();
}

// The callers must return at once on true, also after a timeout. If they went on, their own go()
// would replace the kErrorStop set here.
bool RunTick::driftPending()
{
    if (driftDone())
        return false;
    if (!v.DriftWaitTimedOut())
        return true;
    // The measurement is halted first, so that it is no longer running when the process condition
    // and the brightness are put back.
    haltDriftScan();
    v.ResumeSubScreenScan();
    v.RestoreProcessCondition();
    restoreBrightness();
    go(kErrorStop);
    return true;
}

void RunTick::driftBeforeWait()
{
    if (driftPending())
        return;
    v.ResumeSubScreenScan();
    if (v.RunParam.TiltOn && !v.TiltRecovered && !driftFound() && FormDriftCorrect) {
        // The mark was not seen at the tilt: it is looked for again at a
        // lower magnification (or coarser step) before processing starts.
        v.DriftActive = true;
        // State and parameters are copied before StepDriftMeasurement() runs, so the copies hold
        // the values from before the coarser search.
        FormDriftCorrect->GetDriftState(v.SavedDriftState);
        v.SavedDriftParams = FormDriftCorrect->Param;
        v.StepDriftMeasurement();
        go(kDriftBeforeWait + 1);
        return;
    }
    restoreBrightness();
    go(kBuild);
    // kBuild has already been set, and a stop chosen here replaces it. The user is asked only when
    // the mark was not found.
    if (!driftFound() && v.AskReferenceNotFound()) {
        go(kErrorStop);
        return;
    }
    areaBegin();
}

// Done once the preparations are over and before the first build. Later steps and periodic
// corrections return straight to kBuild, so the start time, the drift total and the end point
// monitor carry on through the area.
void RunTick::areaBegin()
{
    v.RestoreProcessCondition();
    v.StartDriftTotal();
    v.AreaStartTime = Now();
    v.KYRStatusBar_Factory->Panels()[1].Text = QStringLiteral(" P: ") + TFactoryForm::FormatProcTime(0.0);
    v.KYRStatusBar_Factory->update();
    v.StartEndPointMonitor(v.FCurAreaIndex);
    go(kBuild);
}

// Prepares the next scan, whether it is the area's first, a further step, or a restart after a
// drift correction or a refresh. The checks up to the voltage test may hold it for several ticks,
// so nothing is built before they have passed.
void RunTick::build()
{
    // The end ratio is sent while there are no samples yet, or when it differs by 0.001 or more. A
    // change from 0.5000 to 0.5004 is ignored, so rounding alone does not set it again.
    if (v.RunParam.ThickMonit && v.RunParam.UsePer && FormThicknessAnalizer
        && (FormThicknessAnalizer->GetSampleCount() == 0
            || std::fabs(FormThicknessAnalizer->ProcessEndRatio - v.RunParam.ProcEndRatio) >= 0.001))
        FormThicknessAnalizer->SetProcessEndRatio(v.RunParam.ProcEndRatio);
    if (!v.ProcessConditionReady())
        return;
    if (v.ConditionError) {
        go(kErrorStop);
        return;
    }
    if (!v.GasSettled(true))
        return;
    if (v.ObjectiveVoltageLost()) {
        go(kErrorStop);
        return;
    }
    if (ScreenManager) {
        ScreenManager->LockScreenOfForm(nullptr);
        ScreenManager->UnlockScreenOfForm(nullptr);
        if (TScanCtrl* ion = ScreenManager->GetFibScanCtrl())
            ion->ApplyHighCurrentOLShift();
        // Frames are averaged only for a visible end point window. The limit is set on every build
        // because the periodic drift steps put it down to 1.
        if (GetGenesis() == 0)
            if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(&v))
                c->AddScanFrameAvgMax = FormEndPoint && FormEndPoint->isVisible() ? FormEndPoint->FrameCount() : 1;
    }
    const int method = v.RunParam.ScanMethod;
    v.KyrBtn_ProcBreak->setEnabled(method == 1 || method == 2 || method == 6);
    const int index = v.FCurAreaIndex;
    bool built = true;
    // The order of the tests decides: group membership comes before the area style, the style
    // before section mode, and that before slope and step scans. A bitmap area with step method 1
    // is therefore built as a bitmap. A group member builds nothing and still moves on to
    // kScanning.
    if (v.RunParam.PvecMarge == procmarge::Solo || v.RunParam.PvecMarge == procmarge::Main)
        built = v.PrepareRectToVector(index);
    else if (v.RunParam.PvecMarge != procmarge::None) {
        // A member is scanned with its group's head.
    } else if (area().AreaStyle == procstyle::Bitmap || area().AreaStyle == procstyle::Vector)
        built = v.PrepareBitmapArea(index, v.StepIndex);
    else if (ScanModeSetDlg && ScanModeSetDlg->CkBox_SectionMode->Checked())
        v.MakeSectionScanData(v.StepIndex, index);
    else if (v.RunParam.Kind == pkSlope || v.RunParam.SlopeDepo)
        v.MakeSlopeScanData(v.StepIndex, index);
    else if (method == 1 || method == 2 || method == 6)
        v.MakeStepScanData(v.StepIndex, index);
    else
        v.MakeAreaScanData(index);
    v.AddScanDebugText(Format(
        QStringLiteral("Current %d;Target %d;Dwell %5.0f;"), { v.ScanCount, v.ScanTarget, v.RunParam.Dwell }));
    // Most of the builders return nothing and can report failure only through FAbortCode, so both
    // the code and the result are tested.
    go(v.FAbortCode != 0 || !built ? kErrorStop : kScanning);
}

// The tests run by priority: area finished, drift correction due, next array copy, next step,
// pattern refresh. At most one is acted on in a tick, and with none of them the state stays and
// the scan continues.
void RunTick::scanning()
{
    bool stopped = true;
    if (GetGenesis() == 0) {
        v.ScanCount = v.ReadScanCount();
        stopped = !(ScreenManager && ScreenManager->IsScanningOfForm(&v));
        if (v.ObjectiveVoltageLost()) {
            go(kErrorStop);
            return;
        }
    } else {
        // No scan is asked here: each tick counts as one frame and the scan always as stopped, so
        // a target of 50 is reached after 50 ticks, about 10 seconds.
        ++v.ScanCount;
    }
    area().SetDoneCount(v.ScanCount);
    v.UpdateMergedProgress(v.FCurAreaIndex);
    v.UpdateProcessTime();
    const bool stepped = v.RunParam.Kind == pkSlope || v.RunParam.SlopeDepo || v.RunParam.ScanMethod == 1
        || v.RunParam.ScanMethod == 2 || v.RunParam.ScanMethod == 6;
    // The count alone is not enough; the scan must also have stopped. As this comes first, the
    // last step of a stepped area ends the area instead of asking for another build.
    if (v.ScanCount >= v.ScanTarget && stopped) {
        afterArea();
        return;
    }
    if (v.DriftActive && driftSwitchOn(v) && Now() > v.NextDriftTime) {
        const int interval = driftInterval(v);
        // The next time is counted from the due time, which keeps the rhythm. With 60 seconds and
        // 10:01:00 due, a check at 10:01:05 gives 10:02:00. A check at 10:02:30 finds that already
        // past and takes 10:03:30, so missed corrections are not made up one after another.
        v.NextDriftTime = afterSeconds(v.NextDriftTime, interval);
        if (Now() > v.NextDriftTime)
            v.NextDriftTime = afterSeconds(Now(), interval);
        if (ScreenManager)
            if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(&v))
                c->StopScan();
        v.PauseSubScreenScan();
        v.NonStopTicks = 0;
        go(kPeriodicStop);
        return;
    }
    if (v.RunParam.ArrayProcFlag && (area().AreaStyle == procstyle::Bitmap || area().AreaStyle == procstyle::Vector)) {
        // The next copy of the array.
        if (stopped && v.ScanCount >= v.StepTarget) {
            ++v.StepIndex;
            go(kBuild);
        }
        return;
    }
    // StepTarget is the total count at which the current step ends, while ScanTarget ends the
    // area. Raising StepIndex is what makes the next build prepare the following step.
    if (stepped && stopped && v.ScanCount >= v.StepTarget) {
        v.UpdateProjectionChart();
        ++v.StepIndex;
        const bool sliceMonitoring = (v.CkBox_Monitoring->Checked() || v.RunParam.ThickMonit)
            && v.RunParam.Kind != pkSlope && v.RadioButtonOneSlice->Checked();
        if (sliceMonitoring || v.RunParam.MonitorSemOn) {
            // Notes whether afterArea() still owes a monitor image at the end of the area. None is
            // owed once thickness control is on and its stop is armed.
            v.FMonitorPending
                = !((v.CheckBoxThicknessCtrl->Checked() || v.RunParam.ThickMonit) && v.FThicknessStopArmed);
            go(kMonitorImage);
        } else {
            v.FMonitorPending = false;
            go(kBuild);
        }
        return;
    }
    TFormSkeletonProcManager* generator = FormSkeletonProcManager;
    if ((v.RunParam.Kind == pkEtch || v.RunParam.Kind == pkDepo) && generator && generator->GenerateRequest) {
        if (ScreenManager)
            if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(&v))
                c->StopScan();
        v.NonStopTicks = 0;
        // With the generator's gas control an open gas is closed for the
        // refresh whatever the next area needs (else the run would wait here
        // for ever with its scan stopped); without a gas the refresh begins.
        if (hasGas() && generator->CheckBoxGasGunControl->Checked() && v.FCurGas) {
            // Cleared before closing, so the flag no longer claims a gas that the run itself has
            // shut. gasStep() sets it again if it reopens the valve.
            v.GasOpenedByRun = false;
            v.CloseRunGas(v.FCurGas, v.NextAreaGas() != nullptr);
            v.GasStepTime = Now();
            go(kPatternRefresh);
        } else {
            go(kPatternRefresh + 1);
        }
    }
}

// After the refresh image: the area's gas selected again as at the area start.
void RunTick::patternRefreshEnd()
{
    if (hasGas()) {
        gasStep();
        // A gas that is ready at once goes straight back to the scan. Otherwise the waiting state
        // chosen by gasStep() is left in place.
        if (static_cast<int>(GetTag(v.Timer_ProcessMonit)) == kTiltOrNot)
            go(kBuild);
        return;
    }
    go(kBuild);
}

int RunTick::choiceAfterArea() const
{
    if (v.RunParam.SemRefGetEnabled)
        return kSemReference;
    if (v.RunParam.UseDriftReference)
        return kDriftReference;
    return kNextArea;
}

void RunTick::afterArea()
{
    v.StopDriftTotal();
    v.UpdateProjectionChart();
    if (v.FMonitorPending && (v.CkBox_Monitoring->Checked() || v.RunParam.MonitorSemOn || v.RunParam.ThickMonit)) {
        // Cleared before the image is taken; otherwise coming back to this step would ask for the
        // same image again and the area would not end.
        v.FMonitorPending = false;
        go(kMonitorImage);
        return;
    }
    if (v.RunParam.TiltOn) {
        // The tilt back is only begun here. nextArea() waits for it to settle before another area
        // is chosen.
        v.TiltBack();
        if (v.TiltCorrected)
            v.RestoreSavedDrift();
    }
    if (v.NextAreaNeedsSemPosition()) {
        v.PrepareSemPosition();
        if (FormCutSeeUtility)
            (void)FormCutSeeUtility->StartShiftCalculationWithCapture(v.FSectionAreaWidth, v.FSectionAreaHeight);
        v.SemRefTime = Now();
        go(kSemPosition);
    } else if (v.RunParam.SemRefGetEnabled) {
        if (FormCutSeeUtility)
            (void)FormCutSeeUtility->StartReferenceCapture();
        v.SemRefTime = Now();
        go(kSemReference);
    } else if (v.RunParam.UseDriftReference) {
        if (v.FDriftRefCondition != 16 && ScreenManager && ScreenManager->GetFibScanCtrl())
            (void)ScreenManager->GetFibScanCtrl()->SelectCondition(v.FDriftRefCondition);
        go(kDriftReference);
    } else {
        go(kNextArea);
    }
    // The gas stays open when the next area uses the same one. If it needs another gas or none,
    // kGasOff replaces the state chosen above, and injectorUp() makes the choice afterwards. The
    // status and time entries below are made either way.
    if (hasGas() && v.FCurGas) {
        TGasGunData* next = v.NextAreaGas();
        if (next != v.FCurGas) {
            v.GasOpenedByRun = false;
            v.CloseRunGas(v.FCurGas, next != nullptr);
            v.GasStepTime = Now();
            go(kGasOff);
        }
    }
    TKYRProcData& a = area();
    if (a.AreaStyle == procstyle::Bitmap || a.AreaStyle == procstyle::Vector)
        a.SetPatternReady(true);
    a.SetStatus(procstatus::Finished);
    // Members of the group were scanned with their head and do not pass through this step
    // themselves, so the head's end marks them all.
    if (a.Param.PvecMarge == procmarge::Main)
        v.SetAreaStatusOfGroup(v.FCurAreaIndex, procstatus::Finished);
    v.KYRStatusBar_Factory->setProgress(0);
    // Adds the calculated time for the area's full target, not the time that has passed on the
    // clock.
    v.DoneTime += v.CalcAreaTime(v.FCurAreaIndex, v.ScanTarget, false);
    // Keeps the old total from being compared with the first counts of the next area, which
    // ReadScanCount() would report as a fall.
    v.ScanCount = 0;
}

void RunTick::periodicStop()
{
    if (GetGenesis() != 0) {
        go(kPeriodicScan);
        return;
    }
    TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControlOfForm(&v) : nullptr;
    if (c && c->IsScanning() != 0) {
        // A scan that goes on is not asked to stop on each tick: ticks 1 to 9 only wait, and the
        // request is repeated on tick 10, 20 and so on.
        ++v.NonStopTicks;
        if (v.NonStopTicks % kNonStopAskEvery == 0)
            c->StopScan();
        if (GetDebugMode() == 2)
            v.KYRStatusBar_Factory->Panels()[2].Text = QStringLiteral("Non Stop Scan :") + QString::number(v.NonStopTicks);
        return;
    }
    v.NonStopTicks = 0;
    // The area may reach its target while it is being stopped. A correction would then serve no
    // further scan, so control returns to scanning(), which ends the area.
    if (c && c->FrameCount() >= v.ScanTarget) {
        if (GetDebugMode() > 0)
            v.Memo_DriftInfo->appendPlainText(QStringLiteral("From Drift And ProcEnd"));
        go(kScanning);
        return;
    }
    saveBrightness();
    v.PauseEndPointMonitor();
    if (c)
        c->AddScanFrameAvgMax = 1;
    go(kPeriodicScan);
}

void RunTick::periodicScan()
{
    v.SelectDriftCondition();
    if (ScreenManager) {
        ScreenManager->SetIntegration(0, true);
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(&v))
            c->AddScanFrameAvgMax = 1;
    }
    // The wait is reset just before the scan starts, so the time spent stopping the process scan
    // does not count against the measurement's limit.
    v.DriftWaitTime = Now();
    v.DriftWaitStep = -1;
    startDriftScan();
    go(kPeriodicResult);
}

void RunTick::periodicResult()
{
    if (driftPending())
        return;
    v.ResumeSubScreenScan();
    v.RestoreProcessCondition();
    if (driftFound()) {
        v.DriftFailCount = 0;
        // The interrupted scan is not resumed but built again. StepIndex has not changed, so the
        // same step continues, now after the correction.
        go(kBuild);
        if (GetDebugMode() > 0)
            v.Memo_DriftInfo->appendPlainText(QStringLiteral("From Drift End"));
    } else if (++v.DriftFailCount >= kDriftFailLimit) {
        if (v.FStartMode != 2)
            MessageDlg(QStringLiteral("Proccessing STOP!! Reference Error"), TMsgDlgType::mtError, mbOK);
        v.FAbortCode = 2;
        go(kErrorStop);
    } else {
        go(kBuild);
        if (GetDebugMode() > 0)
            v.Memo_DriftInfo->appendPlainText(QStringLiteral("From Drift Error"));
    }
    // Runs for a found mark, a tolerated failure and the final one alike, since go() has only set
    // the Tag. An early return in a branch above would leave the drift brightness on and the end
    // point monitor paused.
    restoreBrightness();
    v.ResumeEndPointMonitor();
}

void RunTick::gasOff()
{
    if (v.FCurGas && v.FCurGas->IsValveOpen()) {
        if (v.GasStepTimedOut())
            go(kErrorStop);
        return;
    }
    // The injector is raised only after the valve reports closed, and only when FGunOnTime is set.
    // Otherwise it stays down and injectorUp() does not wait for it.
    if (v.FGunOnTime && v.FCurGas) {
        v.FCurGas->SetGunDown(false);
        v.GasStepTime = Now();
    }
    v.GasValveTime = Now();
    go(kInjectorUp);
}

void RunTick::injectorUp()
{
    if (v.FGunOnTime && v.FCurGas && v.FCurGas->IsGunDown()) {
        if (v.GasStepTimedOut())
            go(kErrorStop);
        return;
    }
    if (!v.GasSettled(false))
        return;
    go(choiceAfterArea());
}

// The waits come first and change nothing, so this step can repeat until gas and tilt have
// settled. The index moves on only after that.
void RunTick::nextArea()
{
    if (!v.GasSettled(false))
        return;
    if (v.RunParam.TiltOn && !v.TiltSettled())
        return;
    if (TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl())
        (void)ion->LockAutoFlush(true);
    // Contrast and ACB go back to their values from the start of the area, so changes made during
    // it are not taken as the next area's starting values.
    if (KyrCom)
        KyrCom->SetFibContrast(v.AreaContrast);
    if (MainStripWindow() && MainAcbOn() != v.AreaAcbDown)
        SwitchMainAcb(v.AreaAcbDown);
    // The search begins behind the current area. A negative result means no area is left; the
    // timer handler lets kRunEnd through with such an index.
    v.FCurAreaIndex = v.FindNextArea(v.FCurAreaIndex + 1);
    v.CurrentProcIndex = v.FCurAreaIndex;
    if (v.FCurAreaIndex < 0) {
        go(kRunEnd);
        return;
    }
    if (v.CkBox_Pause->Checked() && v.FStartMode != 2) {
        if (MessageDlg(QStringLiteral("Continue Processing?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
            go(kErrorStop);
            return;
        }
        // The beam type is read from the area itself, because RunParam still holds the previous
        // area and is refilled only on the next tick.
        if (ScreenManager && ScreenManager->BeamCtrl)
            ScreenManager->BeamCtrl->PrepareBeam(area().Param.BeamType == 1 ? 1 : 0);
    }
    go(kAreaStart);
}

bool RunTick::runEnd()
{
    // The result is stored and the button released before its click handler is called directly, as
    // the handler finds both already set. 3 stands for a run that came to its end, 2 for an error
    // stop.
    v.FProcState = 3;
    go(kIdle);
    v.SPB_Start->setDown(false);
    v.SPB_StartClick(&v);
    // A section program that asks for a scan after it tilts for the review at once.
    if (v.FProgramFile->PostScanOn && v.FProgramFile->ProgType == progtype::Cross
        && v.ProcArea->KYRProc()->Count() > 0) {
        v.SPB_Review->setDown(true);
        v.SPB_ReviewClick(v.SPB_Review);
    }
    if (v.FStartMode != 2) {
        // 900 Hz for 500 ms, then 700 Hz for 100 ms.
        Beep();
        Beep();
    }
    return false;
}

// Ends the run through the same Start button handler as a normal end, but with FProcState 2. It
// returns false, so the timer is not started again from here.
bool RunTick::errorStop()
{
    TFactoryForm::LogProcessEvent(QStringLiteral("Error Stop"));
    if (TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl())
        (void)ion->LockAutoFlush(true);
    v.FProcState = 2;
    v.SPB_Start->setDown(false);
    v.SPB_StartClick(&v);
    return false;
}

} // namespace factoryformstates

void TFactoryForm::Timer_ProcessMonitTimer(QObject*)
{
    using namespace factoryformstates;
    // Off while the step runs: a message box handles events while it is open, and a timer still
    // running could then start a second step inside the first.
    Timer_ProcessMonit->setEnabled(false);
    int state = static_cast<int>(GetTag(Timer_ProcessMonit));
    TKYRProc* list = ProcArea->KYRProc();
    // Without a valid area only the two ending states may run, as they do not use the current
    // area. Any other state becomes idle with the timer left off.
    if (FCurAreaIndex < 0 || FCurAreaIndex >= list->Count()) {
        if (state != kRunEnd && state != kErrorStop) {
            SetTag(Timer_ProcessMonit, kIdle);
            return;
        }
    } else {
        // Fetched again on every tick, so a step works with the area's present parameters, and a
        // change made only to RunParam lasts no longer than the tick.
        ProcArea->GetProcParam(FCurAreaIndex, RunParam);
    }
    bool again = false;
    try {
        again = RunTick(*this).run(state);
    } catch (const std::exception& e) {
        // A failing scan control or link call must not leave a run going
        // with the gas open and the stage owned but no timer to end it.
        if (FStartMode != 2)
            MessageDlg(QStringLiteral("Proccessing STOP!! ") + QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
        // The failed step may already have set a successor, so the Tag is overwritten before the
        // stop runs. The stop follows directly and not on a later tick, because the timer is off
        // at this point.
        SetTag(Timer_ProcessMonit, kErrorStop);
        // The stop sequence tries each of its instrument steps on its own.
        again = RunTick(*this).run(kErrorStop);
    }
    // Started again only after the step is over, so a slow step delays the next tick and does not
    // pile up several.
    if (again)
        Timer_ProcessMonit->setEnabled(true);
}
