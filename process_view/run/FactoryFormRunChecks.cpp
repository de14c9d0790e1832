// The small questions and steps the processing ticks ask and take: gas
// injector and valve steps and their time-outs, the objective-lens voltage
// and flushing watches, the beam condition of the area and of a drift
// correction, and the progress displays.
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGS3Ctrl.h"

namespace factoryformchecks
{

// Answers the questions that the processing ticks ask while they wait, and carries out the small
// steps between them. The functions look at the present state, perhaps start something, and return
// at once, so the caller repeats the question on a later tick. Waits are measured from moments the
// run has stored, such as GasStepTime or SemRefTime, and one that lasts too long sets FAbortCode.
// RunParam and FCurAreaIndex tell which area is meant, and DriftBeamChanged tells whether the beam
// of the area or that of the drift correction is wanted. In start mode 2 faults are recorded
// without a message box.
constexpr int kGasStepLimitSeconds = 20;
constexpr int kSemReferenceLimitSeconds = 300;
// A drift measurement scans its mark a few times, moving from step to step;
// one that has stood on one step this long never ends, and the run must not
// hold the beam on the area for ever.
constexpr int kDriftWaitLimitSeconds = 300;
// Compared with the size of the reading, without its sign.
constexpr double kOLVoltageMin = 0.6;
// Readings in a row, so the time this stands for depends on how often the ticks ask.
constexpr int kOLLowTicks = 3;

// Whole seconds since a moment, cut toward zero.
int64_t secondsSince(const QDateTime& from)
{
    // A moment not yet set gives zero seconds, so a wait that has not begun cannot run out.
    if (!from.isValid())
        return 0;
    return static_cast<int64_t>(std::trunc(static_cast<double>(from.msecsTo(Now())) / 1000.0));
}

// The box stays away in mode 2, where it would hold up the automatic sequence; the code set by the
// caller then carries the reason alone.
void errorStopMessage(const TFactoryForm& view, const QString& text)
{
    if (view.FStartMode != 2)
        MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

// A wait of the run that has lasted more than its limit: reported, with the
// reason the run stops for.
bool waitedTooLong(TFactoryForm& view, const QDateTime& since, int limitSeconds, const QString& text, uint8_t code)
{
    // The limit itself is still allowed. With a limit of 20, a wait of 20.9 seconds is cut to 20
    // and goes on, and one of 21 seconds ends.
    if (secondsSince(since) <= limitSeconds)
        return false;
    errorStopMessage(view, text);
    view.FAbortCode = code;
    return true;
}

// The gas whose injector counts as down in a list: on the multi-gas systems
// the gas of the active line; a single injector ends the search only in the
// etch list (firstEnds).
// The multi-gas panel's line control (gases on port 5), when the panel exists.
TMGS3Ctrl* secondMGS()
{
    return FormMGSCtrl ? FormMGSCtrl->MGS3Ctrl : nullptr;
}

// Walks the list for gases whose injector is down. Without firstEnds a later single injector
// replaces an earlier one, while a gas on ports 3 to 5 ends the search in both lists. Null means
// that no injector is down or that the list is missing.
TGasGunData* downGasOf(TGasGunCtrl* list, bool firstEnds)
{
    if (!list)
        return nullptr;
    TGasGunData* found = nullptr;
    for (int i = 0; i < list->Count(); ++i) {
        TGasGunData* g = list->GetGas(i);
        if (!g || !g->IsGunDown())
            continue;
        found = g;
        if (g->GunPort == 5) {
            // The second system knows its line's gas itself.
            TMGS3Ctrl* second = secondMGS();
            // If the active line has no gas, the gas found by its lowered injector stands in.
            TGasGunData* lineGas = second ? second->GetLineGas(second->GetActiveLine()) : nullptr;
            return lineGas ? lineGas : found;
        }
        if (g->GunPort >= 3 && g->GunPort <= 4) {
            TMGSCtrl* mgs = CurrentMGSCtrl();
            const uint8_t line = mgs ? mgs->GetActiveLine() : 0;
            for (int k = 0; k < list->Count(); ++k) {
                TGasGunData* o = list->GetGas(k);
                if (o && o->GunPort == g->GunPort && o->MGSLine == (line == 0 ? 6 : line)) {
                    found = o;
                    break;
                }
            }
            return found;
        }
        if (firstEnds)
            return found;
    }
    return found;
}

} // namespace factoryformchecks

// Clears the way for the given gas; a null gas means that no injector may stay down. True means
// nothing is left to raise. False means an injector has just been told to go up, and the caller
// has to wait and ask again.
bool TFactoryForm::ReleaseOtherInjector(TGasGunData* gas)
{
    using namespace factoryformchecks;
    DownGas = nullptr;
    DownGas = downGasOf(gasguns::Depo(), false);
    if (!DownGas)
        DownGas = downGasOf(gasguns::Etch(), true);
    // The wanted gas being down already is no obstacle, so its valve is not touched.
    if (!DownGas || DownGas == gas)
        return true;
    // The valve is closed before the injector moves, so no gas flows during the way up. Evacuation
    // is asked for when another gas is to follow.
    if (DownGas->IsValveOpen())
        CloseRunGas(DownGas, gas != nullptr);
    // Gases on the same port share the injector, so it stays down. Going from port 1 to port 2
    // raises it and returns false; going to another gas on port 1 returns true at once.
    if (!gas || DownGas->GunPort != gas->GunPort) {
        DownGas->SetGunDown(false);
        return false;
    }
    return true;
}

void TFactoryForm::OpenRunGas(TGasGunData* gas)
{
    if (!gas)
        return;
    TMGSCtrl* mgs = CurrentMGSCtrl();
    if (gas->GunPort == 3 && gas->MGSLine != 6 && mgs) {
        (void)mgs->OpenLine();
    } else if (gas->GunPort == 4 && gas->MGSLine != 6 && mgs) {
        // The line is chosen before it is opened, because OpenLine takes no argument and works on
        // the active one. Port 5 follows the same order with SetGas.
        mgs->SetActiveLine(gas->MGSLine);
        (void)mgs->OpenLine();
        gas->SetValveOpen(true);
    } else if (gas->GunPort == 5) {
        if (TMGS3Ctrl* second = factoryformchecks::secondMGS()) {
            second->SetGas(gas);
            second->OpenLine();
        }
    } else {
        gas->SetValveOpen(true);
    }
}

// Takes back what OpenRunGas did for the same gas. The evacuation request has an effect on port 5
// alone.
void TFactoryForm::CloseRunGas(TGasGunData* gas, bool evacuateNext)
{
    if (!gas)
        return;
    TMGSCtrl* mgs = CurrentMGSCtrl();
    if (gas->GunPort == 3 && gas->MGSLine != 6 && mgs) {
        mgs->CloseLine();
    } else if (gas->GunPort == 4 && gas->MGSLine != 6 && mgs) {
        // The line is closed first and the gas's own valve after it, the order in which they were
        // opened.
        mgs->CloseLine();
        gas->SetValveOpen(false);
    } else if (gas->GunPort == 5) {
        // The next area's gas must not meet this one in the injector.
        if (TMGS3Ctrl* second = factoryformchecks::secondMGS()) {
            second->CloseLine();
            if (evacuateNext)
                second->InjectorEvac();
        }
    } else {
        gas->SetValveOpen(false);
    }
}

// Measures from GasStepTime, so each new gas step has to set that moment again or it inherits the
// time of the step before.
bool TFactoryForm::GasStepTimedOut()
{
    using namespace factoryformchecks;
    return waitedTooLong(*this, GasStepTime, kGasStepLimitSeconds, QStringLiteral("Gas Injector Trouble"), 1);
}

bool TFactoryForm::DriftWaitTimedOut()
{
    using namespace factoryformchecks;
    // The bound counts from the measurement's last step, so a slow one that
    // still advances is never cut off.
    if (DriftCorrectWindowExists()) {
        const intptr_t step = DriftCorrectSequenceStep();
        // A new step restarts the clock. A measurement that changes its step after 250 seconds
        // gets the full 300 again, while one that stays on it is given up.
        if (step != DriftWaitStep) {
            DriftWaitStep = step;
            DriftWaitTime = Now();
        }
    }
    return waitedTooLong(*this, DriftWaitTime, kDriftWaitLimitSeconds, QStringLiteral("Drift Correction Time out"), 2);
}

// Tells whether the settling time after a valve movement is over. With an open wait of 5 seconds,
// a valve that reads open gives false at 3 seconds and true at 5. A valve that does not read as
// asked gives true at once, so the answer speaks of the waiting time and not of the valve's
// position.
bool TFactoryForm::GasSettled(bool opening)
{
    using namespace factoryformchecks;
    if (!FCurGas)
        return true;
    const int64_t elapsed = secondsSince(GasValveTime);
    const bool open = FCurGas->IsValveOpen();
    if (opening)
        return !(open && elapsed < FCurGas->OpenWaitTime);
    return !(!open && elapsed < FCurGas->CloseWaitTime);
}

// Looks past the current area with the same rule as the run itself, so disabled and Sub areas do
// not count. Null stands both for no further area and for a next area without gas.
TGasGunData* TFactoryForm::NextAreaGas()
{
    const int next = FindNextArea(FCurAreaIndex + 1);
    if (next < 0)
        return nullptr;
    return AreaGas(ProcArea->KYRProc()->GetItem(next)->Param);
}

bool TFactoryForm::NextAreaNeedsSemPosition()
{
    const int next = FindNextArea(FCurAreaIndex + 1);
    return next >= 0 && ProcArea->KYRProc()->GetItem(next)->Param.SemPosSetEnabled;
}

bool TFactoryForm::SemReferenceTimedOut()
{
    using namespace factoryformchecks;
    return waitedTooLong(*this, SemRefTime, kSemReferenceLimitSeconds, QStringLiteral("SEM Reference Time out"), 8);
}

bool TFactoryForm::ObjectiveVoltageLost()
{
    using namespace factoryformchecks;
    // With the ion beam off the lens has nothing to hold.
    if (TActiveIonCtrlX* ion = IonColumnControl(); ion && ion->IntProperty(TActiveIonCtrlX::kStatusCodeProperty) == 1011)
        return false;
    if (!KyrCom)
        return false;
    if (std::fabs(KyrCom->GetOLValue()) >= kOLVoltageMin) {
        FOLLowCount = 0;
        return false;
    }
    if (++FOLLowCount < kOLLowTicks)
        return false;
    // The valve is acted on before the message, because the box waits for the operator.
    KyrCom->OpenIGValve(false);
    errorStopMessage(*this, QStringLiteral("FIB Optics Trouble, O.L. Voltage Down"));
    FAbortCode = 7;
    return true;
}

// True means the area must wait. It concerns source kind 4; other sources and a missing ion
// control do not block.
bool TFactoryForm::FlushingBlocks()
{
    using namespace factoryformchecks;
    TActiveIonCtrlX* ion = IonColumnControl();
    if (!ion)
        return false;
    if (KyrCom->GetSourceKind() != 4)
        return false;
    // A flush due within ten seconds counts as begun: an area started now
    // would be cut by it.
    constexpr double kImminentHours = 1.0 / 360.0;
    // The property is in hours, and 1/360 hour is 10 seconds: 0.002 hours, or 7.2 seconds, blocks,
    // while 0.003 hours, or 10.8 seconds, does not.
    const bool imminent = ion->BoolProperty(TActiveIonCtrlX::kAutoFlushOnProperty)
        && ion->DoubleProperty(TActiveIonCtrlX::kHoursToFlushProperty) < kImminentHours;
    if (ion->IsFlushing() != 0 || imminent) {
        KYRStatusBar_Factory->Panels()[2].Text = QStringLiteral("Flushing Now. Please Wait.");
        KYRStatusBar_Factory->update();
        return true;
    }
    // With no flush running or near, the column is asked about its automatic flush through this
    // call. Any answer other than 0 blocks as well, and the next tick asks again.
    return ion->LockAutoFlush(false) != 0;
}

// Brings the beam to the condition that the area, or its drift correction, needs. False means a
// change is on its way and the question has to be repeated. True ends the wait, but it is also the
// answer after a failed change, so the caller must look at ConditionError before going on.
bool TFactoryForm::ProcessConditionReady()
{
    if (!ScreenManager)
        return true;
    const bool electron = RunParam.BeamType == 1;
    TScanCtrl* c = electron ? ScreenManager->GetEbScanCtrl() : ScreenManager->GetFibScanCtrl();
    if (!c)
        return true;
    // A failed change is reported as true with the error set, since false would keep the run
    // waiting without end.
    if (c->ChangeFailed) {
        FAbortCode = 9;
        ConditionError = true;
        return true;
    }
    const int named = c->IndexOfConditionName(RunParam.ScanCondName);
    int wanted = named < 0 ? c->GetConditionIndexByName(RunParam.ScanCondName) : named;
    // During a drift correction with a changed beam the area's own condition is not the one to
    // wait for, and choosing it would undo SelectDriftCondition.
    if (!electron && DriftBeamChanged && FormDriftCorrect)
        wanted = FormDriftCorrect->Param.SubScanCondButton;
    if (electron) {
        if (c->CurrentIndex == wanted && c->AppliedSemIndex != 16)
            return true;
        // While the applied index is 16 no further selection is sent, and the answer stays false
        // until that value changes.
        if (c->AppliedSemIndex != 16)
            (void)c->SelectCondition(static_cast<uint8_t>(wanted));
        return false;
    }
    if (c->CurrentIndex == wanted)
        return true;
    // A selection refused without the failure flag is not an error; it is tried again on the next
    // call.
    if (!c->SelectCondition(static_cast<uint8_t>(wanted)) && c->ChangeFailed) {
        FAbortCode = 9;
        ConditionError = true;
        return true;
    }
    return false;
}

// Chooses the beam for a drift correction. The smaller condition is used when the switch is on,
// its button is at most 8, and the area's probe current lies above the limit: with a limit of 500,
// an area at 1000 changes and one at 500 keeps its beam.
void TFactoryForm::SelectDriftCondition()
{
    DriftBeamChanged = false;
    TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!ion)
        return;
    const TScanData* area = ion->GetConditionByName(RunParam.ScanCondName);
    const uint8_t sub = FormDriftCorrect ? FormDriftCorrect->Param.SubScanCondButton : 16;
    if (FormDriftCorrect && FormDriftCorrect->Param.UseChangeBeam && area
        && area->GetProbeCurrent() > FormDriftCorrect->Param.ChangeLimitCurrent && sub <= 8) {
        // Set together with the selection, so that ProcessConditionReady waits for the drift
        // condition and not for that of the area.
        DriftBeamChanged = true;
        (void)ion->SelectCondition(sub);
        return;
    }
    (void)ion->SelectCondition(ion->GetConditionIndexByName(RunParam.ScanCondName));
}

// The flag is cleared before the early return, so ProcessConditionReady goes back to the area's
// condition even when nothing has to be selected here.
void TFactoryForm::RestoreProcessCondition()
{
    DriftBeamChanged = false;
    TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!ion || !FormDriftCorrect || !FormDriftCorrect->Param.UseChangeBeam)
        return;
    const uint8_t named = ion->GetConditionIndexByName(RunParam.ScanCondName);
    // Selected only on a difference, which spares a needless change of the beam.
    if (ion->CurrentIndex != named)
        (void)ion->SelectCondition(named);
}

// Concerns the ion beam; an area for the electron beam answers false.
bool TFactoryForm::IsLowAccCondition()
{
    if (RunParam.BeamType == 1 || !ScreenManager)
        return false;
    const TScanCtrl* ion = ScreenManager->GetFibScanCtrl();
    const TScanData* d = ion ? ion->GetCurrentCondition() : nullptr;
    // The top bit is masked off before the comparison, so a code of 134 counts as 6 and is low.
    // Without a current condition the code is -1, which matches none of the listed values.
    const int acc = d ? (d->GetAccIndex() & 0x7F) : -1;
    const bool low = acc == 0 || acc == 1 || acc == 6 || acc == 7 || acc == 8;
    if (GetDebugMode() == 1)
        Memo_DriftInfo->appendPlainText(
            Format(low ? QStringLiteral("checkLowAcc: ON AccCode %d") : QStringLiteral("checkLowAcc: OFF AccCode %d"),
                { acc }));
    return low;
}

void TFactoryForm::UpdateProcessTime()
{
    TKYRProc* list = ProcArea->KYRProc();
    if (FCurAreaIndex < 0 || FCurAreaIndex >= list->Count())
        return;
    const TKYRProcData& area = *list->GetItem(FCurAreaIndex);
    const double areaTime = CalcAreaTime(FCurAreaIndex, ScanCount, false);
    // Guards the division below; an area without an estimate leaves the status bar as it was.
    if (area.EstimatedTime > 0.0) {
        // A Main area stands for its Sub areas too, so its own progress ratio is shown. Others go
        // by time: 30 of 120 seconds make 25 percent.
        const double percent = area.Param.PvecMarge == procmarge::Main ? area.ProgressRatio() * 100.0
                                                                        : areaTime * 100.0 / area.EstimatedTime;
        KYRStatusBar_Factory->setProgress(static_cast<int>(std::nearbyint(percent)));
        // Milliseconds times 1000 give the microseconds that FormatProcTime expects. This is time
        // on the clock, waits included, unlike the computed processing time behind the percentage.
        KYRStatusBar_Factory->Panels()[1].Text
            = QStringLiteral(" P: ") + FormatProcTime(AreaStartTime.msecsTo(Now()) * 1000.0);
        KYRStatusBar_Factory->update();
    }
    if (!(TotalTime > 0.0))
        return;
    // The current area's time is added to DoneTime, which starts at zero in PrepareProcessing, and
    // is set against the total of the run.
    KYRGauge_Total->setProgress(static_cast<int>(std::nearbyint((areaTime + DoneTime) * 100.0 / TotalTime)));
    if (GetDebugMode() >= 3)
        Label_PastTime->setCaption(QStringLiteral(" P: ") + FormatProcTime(RunStartTime.msecsTo(Now()) * 1000.0));
}

// Copies the progress of a Main area to the Sub areas with the same merge id, because the run
// passes over those and they would otherwise show none. An index outside the list or an area that
// is not Main changes nothing.
void TFactoryForm::UpdateMergedProgress(int index)
{
    TKYRProc* list = ProcArea->KYRProc();
    if (index < 0 || index >= list->Count())
        return;
    const TKYRProcData& head = *list->GetItem(index);
    if (head.Param.PvecMarge != procmarge::Main)
        return;
    for (int i = 0; i < list->Count(); ++i) {
        TKYRProcData& m = *list->GetItem(i);
        if (i != index && m.Param.PvecMarge == procmarge::Sub && m.Param.PvecMargeId == head.Param.PvecMargeId)
            m.SetProgressRatio(head.ProgressRatio());
    }
}

// With the SEM chosen, the image is ready when no review sequence exists or its step is 100.
// Otherwise it is ready once the scan has ended, on screen 0 if that has a scan control and on
// this view's own screen if not.
bool TFactoryForm::MonitorImageReady()
{
    if (RdButton_SEMSelect && RdButton_SEMSelect->Checked()) {
        const std::optional<std::intptr_t> step = MonitorReviewSequenceStep();
        return !step || *step == 100;
    }
    if (!ScreenManager)
        return true;
    if (ScreenManager->HasScanControl(0))
        return !ScreenManager->IsScanning(0);
    return !ScreenManager->IsScanningOfForm(this);
}

// Stops the scan of screen 0 when it uses a different beam from this view. With a single monitor,
// the same beam or no running scan there is nothing to pause.
void TFactoryForm::PauseSubScreenScan()
{
    SubScanPaused = false;
    if (!ScreenManager || MonitorCount() < 2 || !ScreenManager->HasScanControl(0))
        return;
    if (ScreenManager->GetBeamKindOfForm(this) != ScreenManager->GetBeamKind(0) && ScreenManager->IsScanning(0)) {
        ScreenManager->StopScanControl(0);
        // Remembers that the scan was stopped here, so ResumeSubScreenScan does not start one that
        // was already at rest.
        SubScanPaused = true;
    }
}

void TFactoryForm::ResumeSubScreenScan()
{
    if (!SubScanPaused)
        return;
    // Cleared before the restart, so a second call does nothing.
    SubScanPaused = false;
    if (ScreenManager)
        if (TScreenTools* sub = ScreenManager->ToolsOf(0))
            sub->StartScreenScan(true);
}

// Measures the rectangle around the areas that follow the first one taking a SEM reference, up to
// and including the current area. Without such an area both sizes are 0.
void TFactoryForm::PrepareSemPosition()
{
    TKYRProc* list = ProcArea->KYRProc();
    bool found = false;
    // Each edge starts at the far side, so the first area replaces all four; this relies on
    // coordinates lying within 1000 either way.
    double left = 1000.0;
    double top = -1000.0;
    double right = -1000.0;
    double bottom = 1000.0;
    for (int i = 0; i <= FCurAreaIndex && i < list->Count(); ++i) {
        const TProcParam& p = list->GetItem(i)->Param;
        if (p.SemRefGetEnabled) {
            found = true;
            // An area that takes a reference marks the beginning but is not measured itself; a
            // further one is skipped without starting the rectangle again.
            continue;
        }
        if (!found)
            continue;
        left = std::min(left, p.Left);
        top = std::max(top, p.Top);
        right = std::max(right, p.Left + p.Width);
        // The vertical axis points up, so the lower edge is top minus height. Areas with left 0,
        // top 10, size 20 by 5, and left 15, top 12, size 10 by 4, reach from 0 to 25 and from 5
        // to 12, which gives 25 by 7.
        bottom = std::min(bottom, p.Top - p.Height);
    }
    FSectionAreaWidth = found ? std::fabs(right - left) : 0.0;
    FSectionAreaHeight = found ? std::fabs(bottom - top) : 0.0;
}

// True means the run has to stop, with code 2 as the reason. Mode 2 stops without asking, and an
// answer other than Yes stops as well.
bool TFactoryForm::AskReferenceNotFound()
{
    if (FStartMode == 2
        || MessageDlg(QStringLiteral("Reference Point Not Found. Continue?"), TMsgDlgType::mtWarning, mbYes | mbNo)
            != mrYes) {
        FAbortCode = 2;
        return true;
    }
    // The area goes on, without its periodic drift correction.
    DriftActive = false;
    RunParam.DriftOnOff = false;
    return false;
}
