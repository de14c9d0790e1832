/*
 * Turns the current recipe into three step queues, one each for alignment, processing and
 * measurement, and runs them over the points of the point table. Run fills all three queues first,
 * then aligns, processes each point, aligns again for measurement if the angles differ, and
 * measures. RunQueue drives one queue and runPoints walks the table. Both share AbortFlag and
 * PauseFlag with the step methods, which report a positive result when done and anything else to
 * be tried again. Releasing the Start button counts as an abort. With error skipping on, an abort
 * costs only the point under way. The last methods convert wafer positions to stage positions and
 * raise the gas gun.
 */
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"

#include <cmath>

#include <QLoggingCategory>
#include <QScopeGuard>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "foundation/windows/ServiceConstants.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/db/LoggedCommitSpan.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageTarget.h"
#include "stage/StageZMapDlg.h"
#include "transfer/gas/GasGunData.h"

Q_LOGGING_CATEGORY(lcAutoProcSeq, "kyr.autoproc.sequence")

// A step by its name and its method, as the queues list them.
#define KYR_STEP(name) QStringLiteral(#name), [this] { return name(); }

TAutoProcSequence::TAutoProcSequence(TFormAutoProc* owner)
    : Owner(owner)
{
}

// The Start button doubles as the run switch. RunQueue and runPoints poll it between steps and
// call Abort once it is up; a missing window or button counts as up.
bool TAutoProcSequence::startDown() const
{
    return Owner && Owner->KyrBtnStart && Owner->KyrBtnStart->Down();
}

bool TAutoProcSequence::skipError() const
{
    return maintewindow::SkipError();
}

// Sleeps in slices of 100 ms and handles messages after each, so button presses get through during
// the wait. The time is rounded to tenths: 0.5 s gives 5 slices. Below 0.05 s no slice is left and
// one short sleep serves, so 0.04 s sleeps 40 ms. The wait does not look at AbortFlag; callers
// check it afterwards.
void TAutoProcSequence::Wait(double seconds)
{
    const auto slices = static_cast<int64_t>(std::lround(seconds * 10.0));
    if (slices >= 1) {
        for (int64_t i = 0; i < slices; ++i) {
            Sleep(100);
            ProcessMessages();
        }
        return;
    }
    Sleep(static_cast<int64_t>(std::lround(seconds * 1000.0)));
    ProcessMessages();
}

// Only raises the flag. The step under way is not interrupted: RunQueue and runPoints act on the
// flag when control comes back to them, and it stays set until Run or the error skipping clears
// it.
void TAutoProcSequence::Abort()
{
    WriteLog(kAction, QStringLiteral("*** Abort Sequence ***"));
    AbortFlag = true;
}

// Takes effect between steps and between points, not inside a step. A step that is being retried
// goes on until it succeeds or the run aborts.
void TAutoProcSequence::PauseOn()
{
    WriteLog(kAction, QStringLiteral("*** Pause ON  Sequence ***"));
    PauseFlag = true;
}

void TAutoProcSequence::PauseOff()
{
    WriteLog(kAction, QStringLiteral("*** Pause OFF Sequence ***"));
    PauseFlag = false;
}

// ---------------------------------------------------------------- log

QString TAutoProcSequence::LogTypeText(uint8_t kind)
{
    // All texts are padded to seven characters, so the entries line up in the log and the trace.
    switch (kind) {
    case kAction:
        return QStringLiteral("Action ");
    case kError:
        return QStringLiteral("Error  ");
    case kStatus:
        return QStringLiteral("Status ");
    default:
        return QStringLiteral("UnKnown");
    }
}

void TAutoProcSequence::WriteLog(uint8_t kind, const QString& text)
{
    if (!Owner || !Owner->TableAutoProcRecipe->Active() || !Owner->TableAutoProcData->Active()) {
        // Without the tables there is no log to hold the line: it goes to the trace.
        qCDebug(lcAutoProcSeq).noquote() << LogTypeText(kind) << text;
        return;
    }
    Table& recipe = *Owner->TableAutoProcRecipe;
    Table& point = *Owner->TableAutoProcData;
    // An open but empty table still gets a log line, with "UnKnown" as the name and -1 as the ID.
    const bool hasRecipe = !recipe.IsEmpty();
    const bool hasPoint = !point.IsEmpty();
    // The values are appended by position, so their order must match the columns of the log table.
    // The kind is stored twice, as text here and as a number at the end.
    const QVariantList record { FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()), LogTypeText(kind),
        hasRecipe ? recipe.FieldByName(QStringLiteral("Name")).AsString() : QStringLiteral("UnKnown"),
        hasPoint ? point.FieldByName(QStringLiteral("Name")).AsString() : QStringLiteral("UnKnown"), text,
        hasRecipe ? recipe.FieldByName(QStringLiteral("RecipeID")).AsInteger() : -1,
        hasPoint ? point.FieldByName(QStringLiteral("ProcID")).AsInteger() : -1, static_cast<int>(kind) };
    try {
        // The log stays open from line to line (each line still reaches the
        // file before this returns): a run writes many lines.
        Owner->OpenLogTable();
        Owner->TableAutoProcLog->AppendRecord(record);
    } catch (const std::exception& e) {
        // Closing drops the state the failure left behind; the next line goes through OpenLogTable
        // again, so logging can recover during the run.
        if (Owner->TableAutoProcLog->Active())
            Owner->TableAutoProcLog->Close();
        // A run must not stop for its log, but a log that silently stops
        // growing hides what went on: the operator sees it once.
        qCWarning(lcAutoProcSeq) << "log line dropped:" << e.what();
        if (!logFailureReported_) {
            logFailureReported_ = true;
            AppendOperationLog(QStringLiteral("Automatic processing log cannot be written: ")
                + Owner->TableAutoProcLog->FilePath());
        }
    }
}

// ---------------------------------------------------------------- queues

void TAutoProcSequence::AddStep(TSequencer& queue, const QString& name, std::function<int32_t()> step)
{
    // The queue does not report a refused step, so a count that did not grow is the sign that it
    // is full. The name is recorded only for an accepted step, which keeps names_ in step with the
    // queue.
    const uint32_t before = queue.Count();
    queue.AddStep(std::move(step));
    if (queue.Count() == before) {
        // Warns for the first lost step only. The flag stays up until the next Run, which refuses
        // to start with it set.
        if (!queueOverflow_)
            qCWarning(lcAutoProcSeq) << "step queue full, dropped" << name;
        queueOverflow_ = true;
        return;
    }
    // Names are kept by the address of the queue, so a queue must stay the same object between
    // filling and StepNames.
    names_[&queue].append(name);
}

QStringList TAutoProcSequence::StepNames(const TSequencer& queue) const
{
    const auto it = names_.find(&queue);
    return it == names_.end() ? QStringList() : it->second;
}

// Steps and names must go together; clearing only the queue would leave StepNames listing steps
// that no longer exist.
void TAutoProcSequence::clearQueue(TSequencer& queue)
{
    queue.Clear();
    names_[&queue].clear();
}

void TAutoProcSequence::fill(TSequencer& queue, Queue kind)
{
    clearQueue(queue);
    // A FillQueue callback replaces the built-in builders altogether. The queue is already empty
    // when it is called, so it only has to add steps.
    if (FillQueue) {
        FillQueue(queue, kind);
        return;
    }
    switch (kind) {
    case kAlignQueue:
        BuildAlignQueue();
        break;
    case kProcQueue:
        BuildProcQueue();
        break;
    default:
        BuildMeasureQueue();
        break;
    }
}

namespace autoprocsequence
{
bool recipeReady(const TFormAutoProc* w)
{
    return w && w->TableAutoProcRecipe->Active() && !w->TableAutoProcRecipe->IsEmpty();
}

// Reads the recipe record the table stands on and does not check the window or the table. Callers
// must have passed recipeReady first.
bool flag(const TFormAutoProc* w, const char* field)
{
    return autoprocsequence::field(*w->TableAutoProcRecipe, field).AsBoolean();
}

// The recipe's matching type: 1 "One Point", 0 "Pattern" (and anything else).
int matchingType(const TFormAutoProc* w)
{
    // The planning window brings a stored type it does not know to "Pattern" first.
    if (const std::optional<int> shown = ProcPlanningMatchingType())
        return *shown;
    return autoprocsequence::field(*w->TableAutoProcRecipe, "MatchingType").AsString() == QLatin1String("One Point")
        ? 1
        : 0;
}

bool recoverAfterTilt()
{
    const auto r = servicewindow::TiltRecoverySettings();
    return r && r->R;
}
} // namespace autoprocsequence

// Without a recipe the method returns before touching the queue. The tilt move is started early
// and waited for only after the recipe, beam and preset steps, so these run while the stage tilts;
// the wait must stay ahead of StepStartWaferAlignment.
void TAutoProcSequence::BuildAlignQueue()
{
    if (!autoprocsequence::recipeReady(Owner))
        return;
    TSequencer& q = *Owner->AlignSeq;
    clearQueue(q);
    AddStep(q, KYR_STEP(StepStopScanAndWait));
    AddStep(q, KYR_STEP(StepGasGunUp));
    AddStep(q, KYR_STEP(StepWaitGasGunUp));
    AddStep(q, KYR_STEP(StepMoveAlignTiltAngle));
    AddStep(q, KYR_STEP(StepSelectMeasureRecipe));
    AddStep(q, KYR_STEP(StepSetBeamType));
    AddStep(q, KYR_STEP(StepPresetWaferAlignment));
    AddStep(q, KYR_STEP(StepStopScanAndWait));
    AddStep(q, KYR_STEP(StepWaitAlignTiltAngle));
    AddStep(q, KYR_STEP(StepStartWaferAlignment));
    AddStep(q, KYR_STEP(StepWaitWaferAlignment));
    AddStep(q, KYR_STEP(StepStopScanAndWait));
}

// Adds six steps: set the target, set the speed, start the scan, adjust, stop the scan, restore
// the target. The restore closes the block so that the target set for this adjustment does not
// carry over into later steps.
void TAutoProcSequence::addAcbBlock(TSequencer& q, const char* targetStep, const char* adjustStep)
{
    const std::map<QString, std::function<int32_t()>> steps {
        { QStringLiteral("StepSetAcbTargetForMatching"), [this] { return StepSetAcbTargetForMatching(); } },
        { QStringLiteral("StepSetAcbTargetForThickCtrl"), [this] { return StepSetAcbTargetForThickCtrl(); } },
        { QStringLiteral("StepSetAcbTargetForMeasure"), [this] { return StepSetAcbTargetForMeasure(); } },
        { QStringLiteral("StepSetAcbTargetForRelaySim"), [this] { return StepSetAcbTargetForRelaySim(); } },
        { QStringLiteral("StepSetAcbTargetForRelaySem"), [this] { return StepSetAcbTargetForRelaySem(); } },
        { QStringLiteral("StepAdjustAcb"), [this] { return StepAdjustAcb(); } },
        { QStringLiteral("StepAdjustAcbForCoarse"), [this] { return StepAdjustAcbForCoarse(); } },
        { QStringLiteral("StepAdjustAcbForFine"), [this] { return StepAdjustAcbForFine(); } },
    };
    const QString target = QLatin1String(targetStep);
    const QString adjust = QLatin1String(adjustStep);
    // The lookup throws std::out_of_range for a name missing from the map, so a new target or
    // adjust step must be entered there before a builder can pass its name.
    AddStep(q, target, steps.at(target));
    AddStep(q, KYR_STEP(StepSetAcbScanSpeed));
    AddStep(q, KYR_STEP(StepStartScan));
    AddStep(q, adjust, steps.at(adjust));
    AddStep(q, KYR_STEP(StepStopScan));
    AddStep(q, KYR_STEP(StepRestoreAcbTarget));
}

// Adds three steps. Unlike the ACB block it starts no scan of its own but stops the running one
// and waits before the adjust step, and it has nothing to restore.
void TAutoProcSequence::addAfBlock(TSequencer& q, const char* adjustStep)
{
    const std::map<QString, std::function<int32_t()>> steps {
        { QStringLiteral("StepAdjustAf"), [this] { return StepAdjustAf(); } },
        { QStringLiteral("StepAdjustAfForCoarse"), [this] { return StepAdjustAfForCoarse(); } },
        { QStringLiteral("StepAdjustAfForFine"), [this] { return StepAdjustAfForFine(); } },
    };
    AddStep(q, KYR_STEP(StepSetAfScanSpeed));
    AddStep(q, KYR_STEP(StepStopScanAndWait));
    const QString adjust = QLatin1String(adjustStep);
    AddStep(q, adjust, steps.at(adjust));
}

// Adds ACB before AF, each only if its recipe field is set; with both off nothing is added. The
// review capture in BuildProcQueue calls this with coarse false, so the fine fields govern that
// too.
void TAutoProcSequence::addFocusBlocks(TSequencer& q, bool coarse)
{
    using autoprocsequence::flag;
    if (flag(Owner, coarse ? "CoarseAcbEnabled" : "FineAcbEnabled"))
        addAcbBlock(q, "StepSetAcbTargetForMatching", coarse ? "StepAdjustAcbForCoarse" : "StepAdjustAcbForFine");
    if (flag(Owner, coarse ? "CoarseAfEnabled" : "FineAfEnabled"))
        addAfBlock(q, coarse ? "StepAdjustAfForCoarse" : "StepAdjustAfForFine");
}

// A matching type of 1 puts a one-point search and its check in front of the match step, which is
// added either way. Without focus blocks that makes 4 steps for pattern matching and 6 for one
// point; both focus blocks add 6 + 3 = 9 more.
void TAutoProcSequence::addMatchBlock(TSequencer& q, bool coarse, int matching)
{
    addFocusBlocks(q, coarse);
    AddStep(q, KYR_STEP(StepSetMatchScanSpeed));
    AddStep(q, KYR_STEP(StepStartFrameScan));
    if (matching == 1) {
        if (coarse)
            AddStep(q, KYR_STEP(StepOnePointSearchCoarse));
        else
            AddStep(q, KYR_STEP(StepOnePointSearchFine));
        AddStep(q, KYR_STEP(StepCheckOnePointSearch));
    }
    if (coarse)
        AddStep(q, KYR_STEP(StepMatchCoarse));
    else
        AddStep(q, KYR_STEP(StepMatchFine));
    AddStep(q, KYR_STEP(StepAdjustStagePosition));
}

// Takes n from 1 to 4, since it indexes both arrays with n - 1. One block is 29 steps, so four
// relay points take 116 places in the queue before the rest of the recipe is added; keep that in
// mind when adding steps, as a full queue stops the run.
void TAutoProcSequence::addRelayBlock(TSequencer& q, int n)
{
    const std::function<int32_t()> moves[] = { [this] { return StepMoveRelayPoint1(); },
        [this] { return StepMoveRelayPoint2(); }, [this] { return StepMoveRelayPoint3(); },
        [this] { return StepMoveRelayPoint4(); } };
    const std::function<int32_t()> waits[] = { [this] { return StepWaitRelayPoint1(); },
        [this] { return StepWaitRelayPoint2(); }, [this] { return StepWaitRelayPoint3(); },
        [this] { return StepWaitRelayPoint4(); } };
    AddStep(q, QStringLiteral("StepMoveRelayPoint%1").arg(n), moves[n - 1]);
    AddStep(q, KYR_STEP(StepStopScan));
    AddStep(q, KYR_STEP(StepSelectSimImage));
    AddStep(q, KYR_STEP(StepSetRelayPointFov));
    AddStep(q, KYR_STEP(StepSetMatchBeamCondition));
    // The wait follows the image, field of view and beam steps, which therefore run during the
    // move. It must come before the ACB block, the first part here that scans at the relay point.
    AddStep(q, QStringLiteral("StepWaitRelayPoint%1").arg(n), waits[n - 1]);
    addAcbBlock(q, "StepSetAcbTargetForRelaySim", "StepAdjustAcb");
    AddStep(q, KYR_STEP(StepSetRelaySimScanSpeed));
    AddStep(q, KYR_STEP(StepStartFrameScan));
    AddStep(q, KYR_STEP(StepMatchRelayPointSim));
    AddStep(q, KYR_STEP(StepSelectSemImage));
    AddStep(q, KYR_STEP(StepSelectAfcSurfaceSem));
    AddStep(q, KYR_STEP(StepWaitSettle));
    // The field of view is set again because the steps above have switched from the SIM to the SEM
    // image.
    AddStep(q, KYR_STEP(StepSetRelayPointFov));
    addAcbBlock(q, "StepSetAcbTargetForRelaySem", "StepAdjustAcb");
    AddStep(q, KYR_STEP(StepSetRelaySemScanSpeed));
    AddStep(q, KYR_STEP(StepStartFrameScan));
    AddStep(q, KYR_STEP(StepMatchRelayPointSem));
    // Comes last in the block, after both the SIM and the SEM match have run.
    AddStep(q, KYR_STEP(StepCalcAdjustHeight));
}

// Block 0 is coarse, 1 fine and 2 super fine. Blocks 1 and 2 share the fine magnification step and
// differ only in the reference step at the end.
void TAutoProcSequence::addThickCtrlBlock(TSequencer& q, int block, bool acb, bool af)
{
    AddStep(q, KYR_STEP(StepSelectSemImage));
    AddStep(q, KYR_STEP(StepSetThickCtrlBeamCondition));
    AddStep(q, KYR_STEP(StepWaitSettle));
    if (block == 0)
        AddStep(q, KYR_STEP(StepAdjustThickCtrlMagForCoarse));
    else
        AddStep(q, KYR_STEP(StepAdjustThickCtrlMagForFine));
    if (acb)
        addAcbBlock(q, "StepSetAcbTargetForThickCtrl", "StepAdjustAcb");
    if (af)
        addAfBlock(q, "StepAdjustAf");
    AddStep(q, KYR_STEP(StepSetThickCtrlScanSpeed));
    AddStep(q, KYR_STEP(StepStartFrameScan));
    if (block == 0)
        AddStep(q, KYR_STEP(StepSetThickCtrlCoarseRef));
    else if (block == 1)
        AddStep(q, KYR_STEP(StepSetThickCtrlFineRef));
    else
        AddStep(q, KYR_STEP(StepSetThickCtrlSuperFineRef));
}

// Rebuilds the queue from the recipe as it stands now; later edits to the recipe count only after
// another fill. Enabled blocks are added in a fixed order, and the numbered parts depend on the
// image, magnification and beam the parts before them left behind.
void TAutoProcSequence::BuildProcQueue()
{
    using autoprocsequence::flag;
    if (!autoprocsequence::recipeReady(Owner))
        return;
    const TFormAutoProc* w = Owner;
    TSequencer& q = *Owner->ProcSeq;
    clearQueue(q);
    const int matching = autoprocsequence::matchingType(w);
    const bool recover = autoprocsequence::recoverAfterTilt();
    // 1
    AddStep(q, KYR_STEP(StepCheckEnabledProcData));
    AddStep(q, KYR_STEP(StepWaitStageStop));
    AddStep(q, KYR_STEP(StepStopScanAndWait));
    AddStep(q, KYR_STEP(StepGasGunUp));
    AddStep(q, KYR_STEP(StepWaitGasGunUp));
    // 2
    const int recipeType = w->TableAutoProcRecipe->FieldByName(QStringLiteral("RecipeType")).AsInteger();
    if (recipeType == 2 && flag(w, "RelayMovingEnabled")) {
        // The multi-point setting decides between four relay blocks and one, so either point 1
        // alone or points 1 to 4 are visited.
        const int relays = Owner->AutoProcPara->GetMultiPointRelay() ? 4 : 1;
        for (int n = 1; n <= relays; ++n)
            addRelayBlock(q, n);
    }
    // 3
    AddStep(q, KYR_STEP(StepMoveStageToTarget));
    AddStep(q, KYR_STEP(StepWaitStageAtTarget));
    AddStep(q, KYR_STEP(StepWaitStageStop));
    // 4
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    // Without KyrSysInfo the level is 0 and the tilt to 20 and back is left out.
    if (level >= 3 && GetMachineType() == 5) {
        AddStep(q, KYR_STEP(StepTiltTo20));
        AddStep(q, KYR_STEP(StepWaitTilt20));
        AddStep(q, KYR_STEP(StepTiltTo0));
        AddStep(q, KYR_STEP(StepWaitTilt0));
        AddStep(q, KYR_STEP(StepWaitStageStop));
        // The tilt and return may leave the stage off target, so the target move is sent again.
        // Its wait is added in part 6, after the beam steps, so that those run during the move.
        if (recover)
            AddStep(q, KYR_STEP(StepMoveStageToTarget));
    }
    // 5
    AddStep(q, KYR_STEP(StepSetBeamType));
    AddStep(q, KYR_STEP(StepAdjustMagForFine));
    AddStep(q, KYR_STEP(StepStopScan));
    AddStep(q, KYR_STEP(StepSetMatchBeamCondition));
    // 6
    if (recover)
        AddStep(q, KYR_STEP(StepWaitStageAtTarget));
    // 7
    AddStep(q, KYR_STEP(StepGasGunUpForChange));
    AddStep(q, KYR_STEP(StepWaitGasGunUp));
    AddStep(q, KYR_STEP(StepGasGunDown));
    AddStep(q, KYR_STEP(StepWaitGasGunDown));
    // 8
    if (flag(w, "CoarseMatchEnabled")) {
        AddStep(q, KYR_STEP(StepAdjustMagForCoarse));
        AddStep(q, KYR_STEP(StepStopScan));
        addMatchBlock(q, true, matching);
    }
    // 9
    AddStep(q, KYR_STEP(StepAdjustMagForFine));
    AddStep(q, KYR_STEP(StepStopScan));
    // 10
    if (flag(w, "FineMatchEnabled"))
        addMatchBlock(q, false, matching);
    // 11
    if (flag(w, "SuperFineMatchEnabled")) {
        // Here search and match exclude each other, unlike in addMatchBlock: type 1 gets the fine
        // one-point search and its check, any other type gets StepMatchSuperFine. No focus block
        // and no stage adjustment are added.
        AddStep(q, KYR_STEP(StepSetMatchScanSpeed));
        AddStep(q, KYR_STEP(StepStartFrameScan));
        if (matching == 1) {
            AddStep(q, KYR_STEP(StepOnePointSearchFine));
            AddStep(q, KYR_STEP(StepCheckOnePointSearch));
        } else {
            AddStep(q, KYR_STEP(StepMatchSuperFine));
        }
    }
    // 12
    if (flag(w, "ThickCtrlEnabled")) {
        AddStep(q, KYR_STEP(StepSelectImagePage));
        const bool acb = flag(w, "ThickCtrlAcbEnabled");
        const bool af = flag(w, "ThickCtrlAfEnabled");
        const char* blocks[] = { "ThickCtrlCoarseMatch", "ThickCtrlFineMatch", "ThickCtrlSuperMatch" };
        for (int b = 0; b < 3; ++b)
            if (flag(w, blocks[b]))
                addThickCtrlBlock(q, b, acb, af);
        // The thickness blocks switch to the SEM image and change the magnification, so the SIM
        // image and the fine magnification are put back before sample processing starts.
        AddStep(q, KYR_STEP(StepSelectSimImage));
        AddStep(q, KYR_STEP(StepAdjustMagForFine));
        AddStep(q, KYR_STEP(StepStopScan));
    }
    // 13
    AddStep(q, KYR_STEP(StepStartSampleProcessing));
    AddStep(q, KYR_STEP(StepWaitSampleProcessing));
    // 14
    if (flag(w, "CaptImgEnabled") && !flag(w, "AutoMeasureEnabled")) {
        // Only for recipes without automatic measurement, because the measurement queue captures
        // its own review image.
        AddStep(q, KYR_STEP(StepStopScan));
        AddStep(q, KYR_STEP(StepSetCaptureBeamType));
        AddStep(q, KYR_STEP(StepSetCaptureBeamCondition));
        addFocusBlocks(q, false);
        AddStep(q, KYR_STEP(StepSetCaptureScanSpeed));
        AddStep(q, KYR_STEP(StepStartFrameScan));
        AddStep(q, KYR_STEP(StepCaptureReviewImage));
    }
    // 15
    AddStep(q, KYR_STEP(StepRegisterReviewPosition));
}

// Builds the queue for the measurement pass. The gas gun is raised and waited for before any stage
// move is added.
void TAutoProcSequence::BuildMeasureQueue()
{
    using autoprocsequence::flag;
    if (!autoprocsequence::recipeReady(Owner))
        return;
    const TFormAutoProc* w = Owner;
    TSequencer& q = *Owner->MeasureSeq;
    clearQueue(q);
    if (!flag(w, "AutoMeasureEnabled")) {
        // Leaves a queue of one step that succeeds at once. Run does not start the measurement
        // pass for such a recipe.
        AddStep(q, KYR_STEP(StepNothing));
        return;
    }
    (void)autoprocsequence::matchingType(w);
    AddStep(q, KYR_STEP(StepStopScanAndWait));
    AddStep(q, KYR_STEP(StepGasGunUp));
    AddStep(q, KYR_STEP(StepWaitGasGunUp));
    if (w->TableAutoProcRecipe->FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2
        && flag(w, "RelayMovingEnabled")) {
        // A shorter relay than addRelayBlock: only point 1 is visited and only the SIM image
        // matched, with no ACB block and no height calculation.
        AddStep(q, KYR_STEP(StepMoveRelayPoint1));
        AddStep(q, KYR_STEP(StepSelectSimImage));
        AddStep(q, KYR_STEP(StepSetRelayPointFov));
        AddStep(q, KYR_STEP(StepSetMeasureCoarseScanSpeed));
        AddStep(q, KYR_STEP(StepSelectMeasureRecipe));
        AddStep(q, KYR_STEP(StepPresetMeasurement));
        AddStep(q, KYR_STEP(StepWaitRelayPoint1));
        AddStep(q, KYR_STEP(StepStartFrameScan));
        AddStep(q, KYR_STEP(StepMatchRelayPointSim));
    }
    // The stage moves while the recipe, beam, preset and magnification steps run;
    // StepWaitStageAtTarget holds the queue before the first adjustment or match.
    AddStep(q, KYR_STEP(StepMoveStageToTarget));
    AddStep(q, KYR_STEP(StepSelectMeasureRecipe));
    AddStep(q, KYR_STEP(StepSetBeamType));
    AddStep(q, KYR_STEP(StepPresetMeasurement));
    AddStep(q, KYR_STEP(StepSetMeasureCoarseScanSpeed));
    AddStep(q, KYR_STEP(StepOpenMeasureForm));
    AddStep(q, KYR_STEP(StepStopScan));
    AddStep(q, KYR_STEP(StepAdjustMeasureMagForCoarse));
    AddStep(q, KYR_STEP(StepWaitStageAtTarget));
    if (flag(w, "MeasureAcbEnabled"))
        addAcbBlock(q, "StepSetAcbTargetForMeasure", "StepAdjustAcb");
    // The ACB block sets a scan speed of its own, so the preset and the coarse speed are applied
    // again before matching.
    AddStep(q, KYR_STEP(StepPresetMeasurement));
    AddStep(q, KYR_STEP(StepSetMeasureCoarseScanSpeed));
    AddStep(q, KYR_STEP(StepStartFrameScan));
    AddStep(q, KYR_STEP(StepMatchMeasurePosition));
    AddStep(q, KYR_STEP(StepAdjustStagePosition));
    AddStep(q, KYR_STEP(StepStopScanAndWait));
    AddStep(q, KYR_STEP(StepRestoreMeasureMag));
    if (flag(w, "MeasureAfEnabled"))
        addAfBlock(q, "StepAdjustAf");
    // Repeated for the same reason after the AF block, this time with the final measuring speed.
    AddStep(q, KYR_STEP(StepPresetMeasurement));
    AddStep(q, KYR_STEP(StepSetMeasureScanSpeed));
    AddStep(q, KYR_STEP(StepStartFrameScan));
    AddStep(q, KYR_STEP(StepStopScan));
    AddStep(q, KYR_STEP(StepCaptureReviewImage));
    AddStep(q, KYR_STEP(StepRegisterReviewPosition));
    AddStep(q, KYR_STEP(StepMatchMeasureImage));
    AddStep(q, KYR_STEP(StepStartAutoMeasure));
    AddStep(q, KYR_STEP(StepWaitAutoMeasure));
    AddStep(q, KYR_STEP(StepOpenFactoryForm));
}

// Runs the queue from its first step until it ends or AbortFlag is set. It returns no result:
// callers must read AbortFlag to learn whether the queue was completed.
void TAutoProcSequence::RunQueue(TSequencer& q)
{
    q.Reset();
    // The last index taken as unsigned: an empty queue runs nothing.
    while (q.GetLastIndex() >= 0 && q.Index() <= static_cast<uint32_t>(q.GetLastIndex())) {
        if (!startDown())
            Abort();
        if (AbortFlag)
            break;
        // A pause holds the queue before the next step. Going back to the loop head every half
        // second keeps the Start button and AbortFlag in force during the pause.
        if (PauseFlag) {
            Wait(0.5);
            continue;
        }
        // A positive result ends the step. Zero or less repeats it about every 0.1 s with no limit
        // on the number of tries, so a waiting step has to keep its own time-out and call Abort,
        // or the operator has to release Start.
        int32_t result = q.Next(100);
        // A step that aborted is not run again: its failure is final.
        while (result <= 0 && !AbortFlag) {
            result = q.Retry(100);
            if (result > 0)
                break;
            if (!startDown())
                Abort();
            if (AbortFlag)
                break;
            Wait(0.1);
        }
        ProcessMessages();
    }
}

// ---------------------------------------------------------------- run

void TAutoProcSequence::clearPointOffsets()
{
    // Offsets and height found at one point must not shift the next, so both passes call this
    // before they run their queue.
    RelaySimOffsetX = RelaySimOffsetY = 0.0;
    RelaySemOffsetX = RelaySemOffsetY = 0.0;
    AdjustHeight = 0.0;
    StageWaitStart = -1;
    StageResentMoves = 0;
}

// Sets Tilt and Rotation before the queue starts. The end line is logged after an abort too;
// success shows only in AbortFlag.
void TAutoProcSequence::runAlignment(double tilt)
{
    Tilt = tilt;
    Rotation = appvalues::AlignAngle();
    WriteLog(kAction, QStringLiteral("******  Start Align Sequence  ******"));
    Owner->RunningQueue = kAlignQueue;
    RunQueue(*Owner->AlignSeq);
    WriteLog(kAction, QStringLiteral("******   End Align Sequence   ******"));
}

// Calls body for each point from the first record to the last, leaving out those with status 3.
// Skipped points still go through the sync and the advance below.
void TAutoProcSequence::runPoints(const std::function<void()>& body)
{
    Table& points = *Owner->TableAutoProcData;
    if (!points.Active() || points.IsEmpty())
        return;
    points.First();
    while (true) {
        if (!startDown())
            Abort();
        if (AbortFlag) {
            // With errors skipped the run goes on at the next point, since the table has already
            // moved. If point 2 of 3 aborts, the record becomes 3, the flag is cleared here and
            // point 3 runs. An abort at the last point leaves the loop with the flag still set,
            // and Run clears it afterwards.
            if (!startDown() || !skipError())
                break;
            AbortFlag = false;
        }
        if (PauseFlag) {
            Wait(0.5);
            continue;
        }
        Owner->SelectCurrentPoint();
        if (points.FieldByName(QStringLiteral("Status")).AsInteger() != 3)
            body();
        // What the point recorded reaches the disk before the next begins.
        if (pointCommits_)
            pointCommits_->Sync();
        if (TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl())
            (void)ion->LockAutoFlush(true);
        // The body may move the point table; go on from the point it ran.
        const int recNo = points.RecNo();
        // Record numbers count from 1, so with 3 records the loop ends after record 3. The count
        // is read anew for each point.
        if (recNo >= points.RecordCount())
            break;
        points.SetRecNo(recNo + 1);
    }
}

// Does nothing unless Start is down. It returns only when the whole run is over; the window stays
// alive through the message handling inside the waits.
void TAutoProcSequence::Run()
{
    if (!startDown() || !Owner)
        return;
    Table& recipe = *Owner->TableAutoProcRecipe;
    Table& points = *Owner->TableAutoProcData;
    queueOverflow_ = false;
    // All three queues are filled before anything moves, so an overflow in the measurement queue
    // is found before the wafer is processed.
    fill(*Owner->AlignSeq, kAlignQueue);
    fill(*Owner->MeasureSeq, kMeasureQueue);
    fill(*Owner->ProcSeq, kProcQueue);
    AbortFlag = false;
    PauseFlag = false;
    SavedAcbTarget = 0;
    Owner->RunningQueue = kNoQueue;
    if (queueOverflow_) {
        // A queue that lost steps would run a different recipe than planned.
        WriteLog(kError, QStringLiteral("Step queue overflow"));
        // Raised after the flags were reset above, so the caller still finds AbortFlag set.
        Abort();
        return;
    }
    // A point records its review picture, review position and status in
    // commits of their own, some fifteen syncs of the disk a point when each
    // is synced. Through the file's log they cost none, and one sync at the
    // point's end makes them all durable: a power cut can then take back at
    // most the rows of the point under way, which the run's log shows
    // unfinished, and never damages the table. The span's end copies the
    // log back into the file, so the recipe's edits after the run commit
    // synced as ever.
    LoggedCommitSpan pointCommits(points);
    pointCommits_ = &pointCommits;
    // The guard is declared after the span and so runs before the span ends; pointCommits_ never
    // points to a destroyed object, on the early return either.
    const auto forgetSpan = qScopeGuard([this] { pointCommits_ = nullptr; });
    if (points.Active() && !points.IsEmpty())
        points.First();
    const bool hasRecipe = recipe.Active() && !recipe.IsEmpty();
    const auto recipeFlag = [&](const char* name) {
        return hasRecipe && recipe.FieldByName(QLatin1String(name)).AsBoolean();
    };
    // Reads the record the point table stands on at the time of the call, not a fixed point; an
    // empty or closed table gives 0.0.
    const auto pointValue = [&](const char* name) {
        return points.Active() && !points.IsEmpty() ? points.FieldByName(QLatin1String(name)).AsFloat() : 0.0;
    };
    const double alignAngle = appvalues::AlignAngle();

    // Alignment for processing.
    if (recipeFlag("AutoAlignEnabled")) {
        Pass = 1;
        const bool flat
            = recipe.FieldByName(QStringLiteral("AlignTiltAngleCase")).AsString() == QLatin1String("Flat Angle");
        // "Flat Angle" aligns at tilt 0; any other case uses the tilt of the first point, where
        // the table was placed above.
        runAlignment(flat ? 0.0 : pointValue("StgT"));
        // Points of a wafer that is not aligned would be processed at
        // positions of the last wafer's alignment: the recipe ends here,
        // and with errors skipped the window goes on with the next one.
        if (AbortFlag) {
            finishRun();
            return;
        }
    }
    if (startDown() && skipError())
        AbortFlag = false;
    // Start values from the current point. The pass below replaces Tilt for each point but leaves
    // Rotation as set here.
    Tilt = pointValue("StgT");
    Rotation = pointValue("StgR");

    // Processing pass.
    if (!AbortFlag) {
        Pass = 1;
        runPoints([&] {
            WriteLog(kAction, QStringLiteral("******  Start Proc Sequence  ******"));
            Owner->RunningQueue = kProcQueue;
            Tilt = points.FieldByName(QStringLiteral("StgT")).AsFloat();
            clearPointOffsets();
            Owner->LoadPointFiles();
            Owner->LoadThickCtrlRecipe();
            Owner->ProcSeq->Reset();
            Owner->ShowPointStatus();
            Owner->LoadPlanImage();
            MonitorReviewKeepRecording();
            ProcessViewSetMonitoring(false);
            // Reloaded for each point, because WaferTarget takes its heights from this map when it
            // holds at least three.
            if (FormLinkageApp && FormLinkageApp->AlignZmap) {
                FormLinkageApp->AlignZmap->LoadData();
                FormLinkageApp->AlignZmap->SetSurfaceType(1);
            }
            RunQueue(*Owner->ProcSeq);
            // Runs after an aborted queue as well, so a failed point also gets its result
            // recorded.
            Owner->RecordProcResult();
            WriteLog(kAction, QStringLiteral("******   End Proc Sequence   ******"));
        });
    }
    // An abort left over from the last processed point would otherwise block the measurement of
    // all points.
    if (startDown() && skipError())
        AbortFlag = false;

    // Alignment for measurement.
    const bool measure = recipeFlag("AutoMeasureEnabled");
    const bool waferMap = hasRecipe && recipe.FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2;
    bool measureAligned = true;
    if (measure && waferMap && !AbortFlag) {
        const double measureTilt = recipe.FieldByName(QStringLiteral("MeasureTiltAngle")).AsFloat();
        // A second alignment is needed only when tilt or rotation differs by 1.0 or more. With a
        // point tilt of 52 and a measuring tilt of 52.5 the difference of 0.5 keeps the first
        // alignment; a measuring tilt of 0 gives 52 and aligns again.
        if (std::fabs(pointValue("StgT") - measureTilt) >= 1.0 || std::fabs(pointValue("StgR") - alignAngle) >= 1.0) {
            Pass = 2;
            runAlignment(measureTilt);
            measureAligned = !AbortFlag;
        }
    }

    // Measurement pass (not at the positions of a failed alignment).
    if (measure && measureAligned) {
        if (startDown() && skipError())
            AbortFlag = false;
        if (!AbortFlag) {
            Pass = 2;
            // The measurement uses the alignment angle if the recipe asks for it, otherwise the
            // rotation of the point the table stands on now.
            Rotation = recipe.FieldByName(QStringLiteral("MeasureRotateAngleCase")).AsString()
                    == QLatin1String("Alignment Angle")
                ? alignAngle
                : pointValue("StgR");
            runPoints([&] {
                WriteLog(kAction, QStringLiteral("******  Start Measurement Sequence  ******"));
                Owner->RunningQueue = kMeasureQueue;
                Owner->PrepareMeasurePoint();
                clearPointOffsets();
                Owner->MeasureSeq->Reset();
                Owner->LoadPlanImage();
                RunQueue(*Owner->MeasureSeq);
                WriteLog(kAction, QStringLiteral("******   End Measurement Sequence   ******"));
            });
        }
    }
    finishRun();
}

// Marks that no queue is running and resets the scan rotation button. Both the normal end and a
// failed first alignment come through here.
void TAutoProcSequence::finishRun()
{
    Owner->RunningQueue = kNoQueue;
    if (ScreenManager)
        ScreenManager->SetScanRotButton(1, false);
}

// ---------------------------------------------------------------- target position

bool TAutoProcSequence::WaferTarget(double waferX, double waferY, double rotation, stagetarget::Target& target)
{
    // Fills target only on success and returns false without a window, without the linkage form or
    // when no stage position can be computed. Reference heights come from the recipe, the rotation
    // belonging to them from the current point.
    if (!Owner || !FormLinkageApp)
        return false;
    Table& point = *Owner->TableAutoProcData;
    Table& recipe = *Owner->TableAutoProcRecipe;
    stagetarget::WaferPoint p;
    p.x = waferX;
    p.y = waferY;
    p.alignAngle = appvalues::AlignAngle();
    p.rotation = rotation;
    p.heightOrigin = { autoprocsequence::field(recipe, "RefPosiX").AsFloat(),
        autoprocsequence::field(recipe, "RefPosiY").AsFloat(), autoprocsequence::field(recipe, "RefPosiZ").AsFloat(),
        autoprocsequence::field(point, "StgR").AsFloat() };
    // A wafer not aligned lies where the linkage window's own moves put it.
    p.unlinkedOrigin = FormLinkageApp->UnlinkedOrigin();
    // The heights the wafer alignment measured replace the maps' corrections.
    if (TFormZmap* alignMap = FormLinkageApp->AlignZmap; alignMap && alignMap->GetDataNum() >= 3)
        p.alignHeight = [alignMap](double x, double y, double r) { return alignMap->ZAt(x, y, r); };
    const std::optional<stagetarget::Target> t
        = stagetarget::ForWaferPoint(stagetarget::Live(), FormLinkageApp->StageLink, p);
    if (!t)
        return false;
    target = *t;
    return true;
}

double TAutoProcSequence::dieRefOffset(const char* name) const
{
    // Reads the current point through Owner unchecked, so callers test Owner first.
    return autoprocsequence::field(*Owner->TableAutoProcData, name).AsFloat();
}

bool TAutoProcSequence::CalcTargetStagePosition(double& X, double& Y, double& dZ, double rotation)
{
    stagetarget::Target t;
    // The test of Owner must stay on the left: it keeps dieRefOffset from being evaluated without
    // a window.
    if (!Owner || !WaferTarget(X + dieRefOffset("DieRefOffsetX"), Y + dieRefOffset("DieRefOffsetY"), rotation, t))
        return false;
    X = t.x;
    Y = t.y;
    dZ = t.height.obliqueDz;
    return true;
}

// Same conversion as CalcTargetStagePosition, but the third value is the full height Z instead of
// the oblique correction dZ.
bool TAutoProcSequence::CalcWaferTarget(double& X, double& Y, double& Z, double rotation)
{
    stagetarget::Target t;
    if (!Owner || !WaferTarget(X + dieRefOffset("DieRefOffsetX"), Y + dieRefOffset("DieRefOffsetY"), rotation, t))
        return false;
    X = t.x;
    Y = t.y;
    Z = t.height.z;
    return true;
}

// ---------------------------------------------------------------- steps

int32_t TAutoProcSequence::StepNothing()
{
    // Any positive value tells RunQueue that the step is done.
    return 1;
}

TGasGunData* TAutoProcSequence::currentGas()
{
    return ProcessViewCurrentGas();
}

// Starts the move and returns at once; StepWaitGasGunUp does the waiting. GasGunMoved and the
// start tick record whether and when a move began, and with no gas selected or the gun not down
// the flag stays false.
int32_t TAutoProcSequence::StepGasGunUp()
{
    GasGunMoved = false;
    TGasGunData* gas = currentGas();
    if (!gas || !gas->IsGunDown())
        return 1;
    WriteLog(kAction, QStringLiteral("GasGun UP"));
    GasGunMoved = true;
    GasGunMoveStart = GetTickCount();
    if (!ProcessViewMoveGasGun(false)) {
        // No process view to press: its button's work on the same gas item.
        gas->SetGunDown(false);
    }
    return 1;
}

int32_t TAutoProcSequence::StepWaitGasGunUp()
{
    // Not down is not yet up: a stuck injector must end in the time-out.
    return waitGasGun(false);
}
