// Steps of the automatic sequence that prepare a point for the beam: the
// process view's gas injector, the ion scan and whole-frame scans of screen 1
// under the ion source's auto-flush lock, the magnification of the coarse
// and fine stages, and the one-point search of the drift window.
#include <cmath>

#include <QLoggingCategory>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcParam.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "transfer/gas/GasGunData.h"

Q_DECLARE_LOGGING_CATEGORY(lcAutoProcSeq)

namespace autoprocstepsgasscan
{
// Screen 1 is the main window's screen, where the sequence works.
constexpr int kScreen = 1;
// Polls of a scan start, 0.1 s apart.
constexpr int kStartScanPolls = 51;
// Polls of a frame, 0.5 s apart (two minutes), and of a photo (one hour).
constexpr int kFramePolls = 240;
constexpr int kPhotoPolls = 7200;

// Works on the current condition of the ion scan control and does nothing when either is absent.
// The setting stays until it is changed, so a step that switches it on must also switch it off.
void setSkipCheck(bool on)
{
    if (TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr)
        if (TScanData* d = fib->GetCurrentCondition())
            d->SetSkipCheck(on);
}

// Needs a current point record. The magnification steps make sure of it with pointRecordMissing()
// before they read.
double pointValue(const TFormAutoProc* w, const char* field)
{
    return w->TableAutoProcData->FieldByName(QLatin1String(field)).AsFloat();
}

double recipeValue(const TFormAutoProc* w, const char* field)
{
    return w->TableAutoProcRecipe->FieldByName(QLatin1String(field)).AsFloat();
}
} // namespace autoprocstepsgasscan

// ---------------------------------------------------------------- helpers

bool TAutoProcSequence::flushLockTaken(const char* step)
{
    // Does not block: false makes the calling step return 0, and the step tries again on its next
    // call. FlushWaitStart carries the start of the wait from call to call, with -1 meaning that
    // no wait is running.
    TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl();
    if (!ion) {
        FlushWaitStart = -1;
        return true;
    }
    bool waiting = ion->IsFlushing() != 0;
    // The lock is asked for only when the source is not flushing. A refusal, any result but 0, is
    // treated like a flush, and both share one time limit.
    if (!waiting && ion->LockAutoFlush(false) != 0) {
        WriteLog(kError, QStringLiteral("Auto Flush Locking Failure"));
        waiting = true;
    }
    if (!waiting) {
        FlushWaitStart = -1;
        return true;
    }
    // A source that flushes, or a controller that refuses the lock, for half
    // an hour will not let this point be scanned.
    if (FlushWaitStart < 0)
        FlushWaitStart = GetTickCount();
    // The start time is reset before the abort, so a later run begins its own half hour. The
    // result is still false, which keeps the caller from scanning.
    if (GetTickCount() - FlushWaitStart > kFlushWaitMs) {
        FlushWaitStart = -1;
        WriteLog(kError, QLatin1String(step) + QStringLiteral(": Flushing or Auto Flush Lock not ended in 30 min."));
        Abort();
    }
    return false;
}

bool TAutoProcSequence::pointRecordMissing()
{
    // True means the caller must stop at once: the error is logged and the run already aborted.
    // The message box is left out when skipError() holds, so that an unattended run is not held up
    // by it.
    const Table& points = *Owner->TableAutoProcData;
    if (points.Active() && !points.IsEmpty())
        return false;
    WriteLog(kError, QStringLiteral("Cannot Find Process Data"));
    Abort();
    if (!skipError())
        MessageDlgPos(QStringLiteral("Cannot find process data"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    return true;
}

// ScreenManager is used unchecked, so callers test it first.
void TAutoProcSequence::startEye()
{
    using autoprocstepsgasscan::kScreen;
    if (TKYRDispInfo* overlay = ScreenManager->GetDispInfo(kScreen))
        overlay->update();
    ScreenManager->SetEyeDown(kScreen, true);
    ScreenManager->ClickEye(kScreen);
}

int32_t TAutoProcSequence::waitGasGun(bool down)
{
    // Without a move started by a gun step there is nothing to wait for. Otherwise 0 means still
    // moving, or aborted after the time limit, and 1 means arrived.
    if (!GasGunMoved)
        return 1;
    TGasGunData* gas = currentGas();
    // Not down is not yet up: a nozzle on its way is neither.
    if (gas && !(down ? gas->IsGunDown() : gas->IsGunUp())) {
        if (GetTickCount() - GasGunMoveStart <= kGasGunWaitMs)
            return 0;
        WriteLog(kError, down ? QStringLiteral("Time Over for GasGun DOWN") : QStringLiteral("Time Over for GasGun UP"));
        // With the flag cleared, a later call returns at once instead of running into the same
        // time limit again.
        GasGunMoved = false;
        Abort();
        return 0;
    }
    WriteLog(kStatus, down ? QStringLiteral("Completed GasGun DOWN") : QStringLiteral("Completed GasGun UP"));
    return 1;
}

// ---------------------------------------------------------------- gas injector

TGasGunData* TAutoProcSequence::FindGasGunData()
{
    WriteLog(kStatus, QStringLiteral("Searching Gas Gun Data"));
    TGasGunData* found = nullptr;
    TKYRProcArea* view = ProcessViewProcArea();
    // Areas are searched in their list order. With a disabled deposition area, a milling area
    // without gas and an enabled deposition area, the third one decides. Without a process view
    // the loop does not run and the result is nullptr.
    TKYRProc* areas = view ? view->KYRProc() : nullptr;
    for (int i = 0; areas && i < areas->Count(); ++i) {
        const TKYRProcData* area = areas->GetItem(i);
        if (!area || area->Status() == procstatus::Disable)
            continue;
        if (area->Param.Kind == pkDepo || area->Param.GaeOnOff) {
            // The first area that asks for a gas decides, found or not.
            found = TFactoryForm::AreaGas(area->Param);
            break;
        }
    }
    WriteLog(kStatus, found ? QStringLiteral("Found Gas Gun Data") : QStringLiteral("Gas Gun Data is Nothing."));
    return found;
}

int32_t TAutoProcSequence::StepGasGunUpForChange()
{
    // Cleared first, so that a wait step after this one does not wait for a move made for an
    // earlier point.
    GasGunMoved = false;
    TGasGunData* wanted = FindGasGunData();
    if (!wanted)
        return 1;
    TGasGunData* gas = currentGas();
    // The injector is raised only when it is down with another gas. One that is up, or down with
    // the wanted gas, stays where it is.
    if (gas && gas->IsGunDown() && gas->GasName != wanted->GasName)
        return StepGasGunUp();
    return 1;
}

int32_t TAutoProcSequence::StepGasGunDown()
{
    // With on-time control the process view lowers the injector when an area needs it.
    if (maintewindow::OnTimeControl())
        return 1;
    GasGunMoved = false;
    TGasGunData* wanted = FindGasGunData();
    if (!wanted)
        return 1;
    TGasGunData* gas = currentGas();
    // The wanted gas is already down. GasGunMoved is still false, so StepWaitGasGunDown finishes
    // on its first call.
    if (gas && gas->IsGunDown() && gas->GasName == wanted->GasName)
        return 1;
    WriteLog(kAction, QStringLiteral("GasGun DOWN"));
    // The flag and the time are what waitGasGun() works from, so they are set before the move is
    // ordered and the limit counts from the order.
    GasGunMoved = true;
    GasGunMoveStart = GetTickCount();
    ProcessViewSetCurrentGas(wanted);
    // If the process view does not carry out the move, the gas gun object is told directly to go
    // down.
    if (!ProcessViewMoveGasGun(true))
        wanted->SetGunDown(true);
    return 1;
}

int32_t TAutoProcSequence::StepWaitGasGunDown()
{
    return waitGasGun(true);
}

// ---------------------------------------------------------------- scans

int32_t TAutoProcSequence::StepStartScan()
{
    using autoprocstepsgasscan::kScreen;
    // Returning 0 repeats the step until the lock is held; nothing is started before that.
    if (!flushLockTaken("StepStartScan"))
        return 0;
    WriteLog(kAction, QStringLiteral("Start Scan !"));
    if (!ScreenManager)
        return 1;
    // In these debug modes the scan is started but not waited for, so a screen that never reports
    // scanning does not abort the run.
    if (GetDebugMode() >= 10) {
        startEye();
        return 1;
    }
    autoprocstepsgasscan::setSkipCheck(false);
    startEye();
    // 51 polls have 50 waits of 0.1 s between them, so a scan gets about 5 s to start. The last
    // poll is not followed by a wait.
    for (int poll = 0; poll < autoprocstepsgasscan::kStartScanPolls; ++poll) {
        if (ScreenManager->IsScanning(kScreen) || AbortFlag)
            return 1;
        if (poll + 1 < autoprocstepsgasscan::kStartScanPolls)
            Wait(0.1);
    }
    WriteLog(kError, QStringLiteral("Start Scan Failure"));
    Abort();
    return 1;
}

int32_t TAutoProcSequence::StepStartFrameScan()
{
    using autoprocstepsgasscan::kScreen;
    if (!flushLockTaken("StepStartFrameScan"))
        return 0;
    WriteLog(kAction, QStringLiteral("Start Frame Scan"));
    if (GetDebugMode() >= 10 || !ScreenManager)
        return 1;
    WriteLog(kStatus, QStringLiteral("[BEGIN] Start Frame Scan"));
    // SlowScan was set by the last capture, measurement or thickness speed step: a photo speed
    // uses the main window's photo button, other speeds count single frames.
    if (SlowScan) {
        TSpeedButton* photo = MainPhotoScanButton();
        if (photo) {
            SwitchMainPhotoScan(true);
            int poll = 0;
            while (photo->Down() && !AbortFlag && poll < autoprocstepsgasscan::kPhotoPolls) {
                Wait(0.5);
                ++poll;
            }
            // Only a button still down without an abort is a time-out. The scan is then stopped
            // and an error logged, but the run goes on.
            if (photo->Down() && !AbortFlag) {
                ScreenManager->StopScanControl(kScreen);
                WriteLog(kError, QStringLiteral("Time Over for Frame Scan"));
            }
        }
    } else {
        // An integrating screen needs one start, as it gathers its frames itself. Otherwise the
        // recipe's ScanCntMin gives the number of starts: 3 means three frames one after the
        // other, 0 means none.
        const bool integration = ScreenManager->IsIntegration(kScreen);
        const int frames
            = integration ? 1 : static_cast<int>(Round(autoprocstepsgasscan::recipeValue(Owner, "ScanCntMin")));
        for (int frame = 0; frame < frames && !AbortFlag; ++frame) {
            // One frame a start: a plain scan stops after its frame, an
            // integrating one after its accumulation.
            autoprocstepsgasscan::setSkipCheck(!integration);
            startEye();
            // The setting is needed only at the moment of the start. Taking it back at once keeps
            // a later continuous scan from stopping after one frame.
            autoprocstepsgasscan::setSkipCheck(false);
            for (int poll = 0; !AbortFlag; ++poll) {
                // Both signs are needed: just after the start the screen may not report scanning
                // yet, and only the eye button, still down, shows that the frame is pending.
                if (!ScreenManager->IsScanning(kScreen) && !ScreenManager->IsEyeDown(kScreen))
                    break;
                // A frame that takes more than 240 polls of 0.5 s is stopped, but only this frame
                // is given up; the next one is still started.
                if (poll >= autoprocstepsgasscan::kFramePolls) {
                    ScreenManager->StopScanControl(kScreen);
                    WriteLog(kError, QStringLiteral("Time Over for Frame Scan"));
                    break;
                }
                Wait(0.5);
            }
        }
    }
    // Ends the integration that a relay speed step may have switched on, after an abort as well,
    // so that it does not reach the next scan.
    ScreenManager->SetIntegration(kScreen, false);
    WriteLog(kStatus, QStringLiteral("[END] Start Frame Scan"));
    return 1;
}

// ---------------------------------------------------------------- magnification

int32_t TAutoProcSequence::StepAdjustMagForCoarse()
{
    // Checked before ImgSize is read, since the read needs a current point. The run is already
    // aborted when this returns 0.
    if (pointRecordMissing())
        return 0;
    WriteLog(kAction, QStringLiteral("Adjust Mag for Coarse"));
    const double fov = autoprocstepsgasscan::pointValue(Owner, "ImgSize");
    const auto down = static_cast<int>(Round(autoprocstepsgasscan::recipeValue(Owner, "MagDownStep")));
    // The point's image size serves as the field of view, and MagDownStep is passed along to go
    // lower for the coarse stage. The fine stage sets the magnification from the same size without
    // it.
    SetMainMagIndexBelowFov(fov, down);
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepAdjustMagForFine()
{
    using autoprocstepsgasscan::kScreen;
    if (pointRecordMissing())
        return 0;
    WriteLog(kAction, QStringLiteral("Adjust Mag for Fine"));
    SetMainMagIndexFromFov(autoprocstepsgasscan::pointValue(Owner, "ImgSize"));
    // The new magnification gets three seconds before the image information and the scale of the
    // process view are taken from it.
    Wait(3.0);
    UpdateMainImageInfo();
    // The scale comes from the magnification index now in force, so it must follow the change
    // above. If any of the three objects is absent, the old scale stays.
    if (TKYRProcArea* areas = ProcessViewProcArea(); areas && ScreenManager && KyrCom)
        areas->SetImageScale(GetFovFactor(ScreenManager->GetBeamKind(kScreen), KyrCom->GetMagIndex1()));
    Owner->LoadPointFiles();
    return 1;
}

// ---------------------------------------------------------------- one-point search

int32_t TAutoProcSequence::startOnePointSearch(const char* step, const QString& text, int32_t magDownSteps)
{
    // The reference is checked before the lock, so a search that cannot run leaves auto flush as
    // it was.
    if (!FormDriftCorrect || !FormDriftCorrect->FRefExists) {
        WriteLog(kError, QStringLiteral("One Point Data is Nothing !"));
        Abort();
        if (!skipError())
            MessageDlgPos(QStringLiteral("One point data is nothing !"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return 0;
    }
    if (!flushLockTaken(step))
        return 0;
    WriteLog(kAction, text);
    Owner->LoadPointFiles();
    Owner->SetOnePointSearchParams(magDownSteps);
    // Time and step number are the starting point for the stall check in StepCheckOnePointSearch,
    // and are taken after the search parameters have been set.
    OnePointSearchStart = GetTickCount();
    OnePointSearchStep = DriftCorrectSequenceStep();
    return 1;
}

int32_t TAutoProcSequence::StepOnePointSearchCoarse()
{
    // Coarse and fine share one start routine. Coarse hands over the recipe's MagDownStep, fine
    // hands over 0.
    return startOnePointSearch("StepOnePointSearchCoarse", QStringLiteral("Start One Point Search for Coarse"),
        static_cast<int32_t>(Round(autoprocstepsgasscan::recipeValue(Owner, "MagDownStep"))));
}

int32_t TAutoProcSequence::StepOnePointSearchFine()
{
    return startOnePointSearch("StepOnePointSearchFine", QStringLiteral("Start One Point Search for Fine"), 0);
}

int32_t TAutoProcSequence::StepCheckOnePointSearch()
{
    // Polled until the search ends: 0 is still running, 1 is success and any other value is
    // failure.
    int32_t result = Owner->GetOnePointSearchResult();
    if (result == 0) {
        // The search goes on as long as it steps; only a stall ends it.
        const intptr_t step = DriftCorrectSequenceStep();
        // Each change of step restarts the clock. A search that moves on after nine minutes gets
        // the full limit again, so its total time is not bounded here.
        if (step != OnePointSearchStep) {
            OnePointSearchStep = step;
            OnePointSearchStart = GetTickCount();
        }
        if (GetTickCount() - OnePointSearchStart <= kOnePointSearchMs)
            return 0;
        WriteLog(kError, QStringLiteral("StepCheckOnePointSearch: One Point Search stalled for 10 min."));
        DriftCorrectRunSequence(false);
        Owner->StopSeqTimer();
        // After the drift sequence and the timer are stopped, a stall takes the same way out as a
        // failed search.
        result = 2;
    }
    TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl();
    if (result == 1) {
        WriteLog(kStatus, QStringLiteral("Success for One Point Search"));
        // Auto flush is allowed again once the search is over, which gives back the lock taken by
        // startOnePointSearch().
        if (ion)
            (void)ion->LockAutoFlush(true);
        return 1;
    }
    WriteLog(kError, QStringLiteral("Failure for One Point Search"));
    Abort();
    // Released before the message box, so that the source is not kept from flushing while the box
    // waits for the operator.
    if (ion)
        (void)ion->LockAutoFlush(true);
    if (!skipError())
        MessageDlgPos(QStringLiteral("One Point Search Failure !"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    return 0;
}
