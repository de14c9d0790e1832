// The four alignment queues and the loop that runs one of them inside the
// start button's handler. Steps return 1 when done and 0 to be run again once
// a second; a step that fails calls Abort. A run started while another is
// inside a step (the other alignment's start) nests: the new run has an abort
// of its own, and the outer run, stopped by that start, still ends for good
// when control comes back to it.
#include <iterator>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/ServiceConstants.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageZMapDlg.h"

// Builds each alignment as a flat list of steps in one of the form's sequencers, with a parallel
// list of step names, and then drives that list to an end. Each Run method rebuilds its queue and
// hands over to a common loop, which calls the steps, repeats unfinished ones and processes window
// messages in between. Those messages can bring in a stop or another start, so each active run
// keeps its own flags in a frame listed in runs_. The loop turns the flags and the retry count
// into an outcome, which is stored per kind, logged and, unless completed, shown on the form.
Q_LOGGING_CATEGORY(lcAlignQueues, "kyr.linkage.alignqueues")

namespace
{
const char* runName(TAlignRun kind)
{
    switch (kind) {
    case TAlignRun::Coarse:
        return "Coarse Alignment";
    case TAlignRun::Fine:
        return "Fine Alignment";
    case TAlignRun::BareFine:
        return "Bare Fine Alignment";
    case TAlignRun::Om:
        return "OM Alignment";
    }
    return "Alignment";
}

// None gives an empty text. The other outcomes read on after the run's name, as in "Fine Alignment
// Timed Out at StepMatchFine"; step is empty when no step could be named.
QString outcomeText(TAlignOutcome outcome, const QString& step)
{
    switch (outcome) {
    case TAlignOutcome::Completed:
        return QStringLiteral("Completed");
    case TAlignOutcome::Stopped:
        return QStringLiteral("Stopped at ") + step;
    case TAlignOutcome::OutOfRetries:
        return QStringLiteral("Timed Out at ") + step;
    case TAlignOutcome::Failed:
        return QStringLiteral("Failed at ") + step;
    case TAlignOutcome::None:
        break;
    }
    return {};
}
} // namespace

// Marks every active run, outer ones included, without setting stopped, so a run that was not
// stopped before ends as Failed. The shared flag alone would not do, because a nested run clears
// it when it starts.
void TAlignSequence::Abort()
{
    Aborted = true;
    for (RunFrame* f : runs_)
        f->aborted = true;
}

// Differs from Abort only in the stopped mark, which the loop reads to report Stopped instead of
// Failed. The order of calls decides: Abort then Stop stays Failed, while Stop then Abort stays
// Stopped.
void TAlignSequence::Stop()
{
    for (RunFrame* f : runs_) {
        // A run that already failed keeps its failure.
        if (!f->aborted)
            f->stopped = true;
        // Must come after the test above; set earlier, it would make each stop look like an
        // earlier failure.
        f->aborted = true;
    }
    Aborted = true;
}

// The names are in queue order, so entry 0 belongs to the first step added. A queue that was never
// built gives an empty list.
QStringList TAlignSequence::StepNames(const TSequencer& queue) const
{
    const auto it = names_.find(&queue);
    return it == names_.end() ? QStringList() : it->second;
}

// Sole way for the builders here to fill a queue. It adds the step and its name together, so that
// position i means the same in both; a step added directly to the sequencer would shift the names
// reported for those after it.
void TAlignSequence::addStep(TSequencer& queue, const char* name, TSequencer::TStep step)
{
    const QString n = QString::fromLatin1(name);
    // The hook, when set, receives the step and returns what is queued in its place; the name
    // stays the same.
    if (WrapStep)
        step = WrapStep(n, std::move(step));
    (void)queue.AddStep(std::move(step));
    names_[&queue] << n;
}

// The method name serves both as the call and, turned into text, as the name shown to the operator
// and in the log, so renaming a step method changes those texts.
#define KYR_ALIGN_STEP(q, name) addStep(q, #name, [this] { return name(); })
#define KYR_NAMED_STEP(name) TNamedStep { #name, &TAlignSequence::name }

// The member pointer is copied into the lambda because the queued step outlives the builder's
// local table it came from.
void TAlignSequence::addNamed(TSequencer& queue, const TNamedStep& step)
{
    addStep(queue, step.name, [this, f = step.step] { return (this->*f)(); });
}

// Both lists are emptied together before refilling; otherwise a second run would append to the
// first one's steps.
void TAlignSequence::beginQueue(TSequencer& q)
{
    q.Clear();
    names_[&q].clear();
    KYR_ALIGN_STEP(q, StepStart);
    KYR_ALIGN_STEP(q, StepStopScan);
}

void TAlignSequence::addFineOpening(TSequencer& q)
{
    // Every fine kind starts from an empty fine table and the coarse link.
    KYR_ALIGN_STEP(q, StepOpenFineTable);
    KYR_ALIGN_STEP(q, StepOpenCoarseTable);
    KYR_ALIGN_STEP(q, StepFinishCoarseAlign);
}

// Contrast is adjusted on a live scan between saving and restoring the scan speed. With singleScan
// the block ends with one fresh scan for the step that follows; callers passing false queue their
// own scan later. That makes seven steps or six.
void TAlignSequence::addImageBlock(TSequencer& q, bool singleScan)
{
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepSaveScanSpeed);
    KYR_ALIGN_STEP(q, StepStartScan);
    KYR_ALIGN_STEP(q, StepAdjustContrast);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepRestoreScanSpeed);
    if (singleScan)
        KYR_ALIGN_STEP(q, StepSingleScan);
}

// Adds 17 steps. They measure one height point from two matches of the same pattern, so the order
// around the beam change matters.
void TAlignSequence::addRelayBlock(TSequencer& q)
{
    KYR_ALIGN_STEP(q, StepMatchHeightFirst);
    // The first match has to be queued before this, as it works on the ion image and the second on
    // the electron image.
    KYR_ALIGN_STEP(q, StepSelectSemBeam);
    KYR_ALIGN_STEP(q, StepSetMagB);
    // Saves the present target and sets the relay one, so the contrast adjustment must lie between
    // this step and StepRestoreAcbTarget.
    KYR_ALIGN_STEP(q, StepSetRelayAcbTarget);
    KYR_ALIGN_STEP(q, StepSaveScanSpeed);
    KYR_ALIGN_STEP(q, StepStartScan);
    KYR_ALIGN_STEP(q, StepAdjustContrast);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepRestoreAcbTarget);
    KYR_ALIGN_STEP(q, StepSetRelayScanSpeedSem);
    KYR_ALIGN_STEP(q, StepSingleScan);
    KYR_ALIGN_STEP(q, StepMatchHeightSecond);
    KYR_ALIGN_STEP(q, StepStopScan);
    // Uses the difference of the two Y positions, so both matches must be done. A failed match
    // gives a height of 0 and no map point.
    KYR_ALIGN_STEP(q, StepAdjustHeight);
    KYR_ALIGN_STEP(q, StepSelectFibBeam);
    KYR_ALIGN_STEP(q, StepGetCoarseTemplate);
    KYR_ALIGN_STEP(q, StepSetAlignScanSpeed);
}

// Builds 62 steps: 4 to open, 5 points of 9 steps each, 4 scan stops between the points, and 9 to
// close.
void TAlignSequence::BuildCoarseSequence()
{
    TSequencer& q = *Owner->CoarseSeq;
    beginQueue(q);
    KYR_ALIGN_STEP(q, StepOpenCoarseTable);
    KYR_ALIGN_STEP(q, StepRotateWafer);
    // Three edges and two orientation points, each driven to, imaged and recorded.
    const TNamedStep points[][2] = { { KYR_NAMED_STEP(StepMoveToEdge1), KYR_NAMED_STEP(StepGetWaferEdge1) },
        { KYR_NAMED_STEP(StepMoveToEdge2), KYR_NAMED_STEP(StepGetWaferEdge2) },
        { KYR_NAMED_STEP(StepMoveToEdge3), KYR_NAMED_STEP(StepGetWaferEdge3) },
        { KYR_NAMED_STEP(StepMoveToOrientation1), KYR_NAMED_STEP(StepGetWaferEdge4) },
        { KYR_NAMED_STEP(StepMoveToOrientation2), KYR_NAMED_STEP(StepGetWaferEdge5) } };
    for (size_t i = 0; i < std::size(points); ++i) {
        if (i > 0)
            KYR_ALIGN_STEP(q, StepStopScan);
        addNamed(q, points[i][0]);
        addImageBlock(q, true);
        addNamed(q, points[i][1]);
    }
    // The die reference offsets are taken while the scan of the last point is not yet stopped; the
    // coarse fit and the use of the offsets come after the stop.
    KYR_ALIGN_STEP(q, StepMoveToDieRefOffsetX);
    KYR_ALIGN_STEP(q, StepGetDieRefOffsetX);
    KYR_ALIGN_STEP(q, StepMoveToDieRefOffsetY);
    KYR_ALIGN_STEP(q, StepGetDieRefOffsetY);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepFinishCoarseAlign);
    KYR_ALIGN_STEP(q, StepApplyDieRefOffset);
    KYR_ALIGN_STEP(q, StepComplete);
    KYR_ALIGN_STEP(q, StepFinish);
}

// Visits four die references, finishing the fine link after each one. The queue has 75 steps, or
// 143 when the four relay blocks of 17 are added. Whether they are added is settled here, at build
// time, and a later change of the automatic sequence does not alter the queue.
void TAlignSequence::BuildFineSequence()
{
    TSequencer& q = *Owner->FineSeq;
    beginQueue(q);
    // The relay-height blocks belong to runs of the automatic sequence only.
    const bool relay = AutoProcRunning();
    // Prepares the image at references 2 to 4. It queues a restore of the scan speed but no save;
    // the nearest save before it is in the image block of reference 1 or, with relay, in the relay
    // block.
    const auto rescanBlock = [&] {
        KYR_ALIGN_STEP(q, StepSingleScan);
        KYR_ALIGN_STEP(q, StepAdjustContrast);
        KYR_ALIGN_STEP(q, StepStopScan);
        KYR_ALIGN_STEP(q, StepRestoreScanSpeed);
        KYR_ALIGN_STEP(q, StepRescanAfterContrast);
    };
    addFineOpening(q);
    KYR_ALIGN_STEP(q, StepSetPatternTemplate);
    KYR_ALIGN_STEP(q, StepRotateWafer);
    KYR_ALIGN_STEP(q, StepMoveToDieReference1);
    addImageBlock(q, false);
    // Both templates are taken before the first match. The coarse match then corrects the
    // position, and only after the stage has stopped is a new image scanned for the fine match.
    KYR_ALIGN_STEP(q, StepGetCoarseTemplate);
    KYR_ALIGN_STEP(q, StepGetFineTemplate);
    KYR_ALIGN_STEP(q, StepSingleScan);
    KYR_ALIGN_STEP(q, StepMatchCoarse);
    KYR_ALIGN_STEP(q, StepAdjustPosition);
    KYR_ALIGN_STEP(q, StepWaitStageStopped);
    KYR_ALIGN_STEP(q, StepSingleScan);
    KYR_ALIGN_STEP(q, StepMatchFine);
    KYR_ALIGN_STEP(q, StepGetAlignDie1);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepFinishFineAlign);
    if (relay)
        addRelayBlock(q);
    KYR_ALIGN_STEP(q, StepMoveToDieReference2);
    rescanBlock();
    KYR_ALIGN_STEP(q, StepMatchCoarse);
    KYR_ALIGN_STEP(q, StepAdjustPosition);
    KYR_ALIGN_STEP(q, StepWaitStageStopped);
    KYR_ALIGN_STEP(q, StepSingleScan);
    KYR_ALIGN_STEP(q, StepMatchFine);
    KYR_ALIGN_STEP(q, StepGetAlignDie2);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepFinishFineAlign);
    KYR_ALIGN_STEP(q, StepShowSlantOffset);
    if (relay)
        addRelayBlock(q);
    KYR_ALIGN_STEP(q, StepMoveToDieReference3);
    rescanBlock();
    // The queue has no branches, so the shifts, moves and further tries are queued whether or not
    // the first match succeeds. StepReportMatchFailure comes after the last try and before the die
    // position is taken.
    KYR_ALIGN_STEP(q, StepMatchFineTry1);
    KYR_ALIGN_STEP(q, StepShiftAlignDiePlus);
    KYR_ALIGN_STEP(q, StepRetryMoveToDieReference3A);
    KYR_ALIGN_STEP(q, StepSingleScanOnRetryA);
    KYR_ALIGN_STEP(q, StepMatchFineTry2);
    KYR_ALIGN_STEP(q, StepShiftAlignDieMinus);
    KYR_ALIGN_STEP(q, StepRetryMoveToDieReference3B);
    KYR_ALIGN_STEP(q, StepSingleScanOnRetryB);
    KYR_ALIGN_STEP(q, StepMatchFineTry3);
    KYR_ALIGN_STEP(q, StepShiftAlignDiePlus);
    KYR_ALIGN_STEP(q, StepRetryMoveToDieReference3A);
    KYR_ALIGN_STEP(q, StepReportMatchFailure);
    KYR_ALIGN_STEP(q, StepGetAlignDie3);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepFinishFineAlign);
    KYR_ALIGN_STEP(q, StepShowSlantOffset);
    if (relay)
        addRelayBlock(q);
    KYR_ALIGN_STEP(q, StepMoveToDieReference4);
    rescanBlock();
    KYR_ALIGN_STEP(q, StepMatchFine);
    KYR_ALIGN_STEP(q, StepGetAlignDie4);
    KYR_ALIGN_STEP(q, StepStopScan);
    KYR_ALIGN_STEP(q, StepFinishFineAlign);
    KYR_ALIGN_STEP(q, StepShowSlantOffset);
    if (relay)
        addRelayBlock(q);
    KYR_ALIGN_STEP(q, StepComplete);
    KYR_ALIGN_STEP(q, StepFinish);
}

// Builds 34 steps: 6 to open, 5 for each of the four targets, 6 for the image block and 2 to
// close.
void TAlignSequence::BuildBareFineSequence()
{
    TSequencer& q = *Owner->BareFineSeq;
    beginQueue(q);
    addFineOpening(q);
    KYR_ALIGN_STEP(q, StepRotateWafer);
    // Four targets the operator brings under the beam, each entered into the link.
    const TNamedStep targets[][2] = {
        { KYR_NAMED_STEP(StepPromptAlignTarget1), KYR_NAMED_STEP(StepGetAlignPosition1) },
        { KYR_NAMED_STEP(StepPromptAlignTarget2), KYR_NAMED_STEP(StepGetAlignPosition2) },
        { KYR_NAMED_STEP(StepPromptAlignTarget3), KYR_NAMED_STEP(StepGetAlignPosition3) },
        { KYR_NAMED_STEP(StepPromptAlignTarget4), KYR_NAMED_STEP(StepGetAlignPosition4) } };
    for (size_t i = 0; i < std::size(targets); ++i) {
        addNamed(q, targets[i][0]);
        // Contrast is adjusted once, at the first target; the later ones go straight to the live
        // scan.
        if (i == 0)
            addImageBlock(q, false);
        KYR_ALIGN_STEP(q, StepStartScan);
        addNamed(q, targets[i][1]);
        KYR_ALIGN_STEP(q, StepStopScan);
        KYR_ALIGN_STEP(q, StepFinishFineAlign);
    }
    KYR_ALIGN_STEP(q, StepComplete);
    KYR_ALIGN_STEP(q, StepFinish);
}

// Builds 45 steps: 5 to open, 12 for each of the three points, 2 more at the first point and 2 to
// close.
void TAlignSequence::BuildOmSequence()
{
    TSequencer& q = *Owner->OmSeq;
    beginQueue(q);
    addFineOpening(q);
    // Three microscope points; the first one also sets the origin offset, and
    // the coarse link is fitted again with it.
    const TNamedStep points[][2] = { { KYR_NAMED_STEP(StepMoveToOmPosition1), KYR_NAMED_STEP(StepGetOmPosition1) },
        { KYR_NAMED_STEP(StepMoveToOmPosition2), KYR_NAMED_STEP(StepGetOmPosition2) },
        { KYR_NAMED_STEP(StepMoveToOmPosition3), KYR_NAMED_STEP(StepGetOmPosition3) } };
    for (size_t i = 0; i < std::size(points); ++i) {
        addNamed(q, points[i][0]);
        addImageBlock(q, false);
        KYR_ALIGN_STEP(q, StepStartScan);
        KYR_ALIGN_STEP(q, StepAdjustFocus);
        addNamed(q, points[i][1]);
        KYR_ALIGN_STEP(q, StepStopScan);
        // The order matters: the origin offset goes into the coarse fit, and the fine fit comes
        // after both.
        if (i == 0) {
            KYR_ALIGN_STEP(q, StepFinishOmAlign);
            KYR_ALIGN_STEP(q, StepFinishCoarseAlign);
        }
        KYR_ALIGN_STEP(q, StepFinishFineAlign);
    }
    KYR_ALIGN_STEP(q, StepComplete);
    KYR_ALIGN_STEP(q, StepFinish);
}

#undef KYR_NAMED_STEP
#undef KYR_ALIGN_STEP

// Has to name the same queue as the matching Build method, or run would drive one that was not
// just built.
TSequencer& TAlignSequence::queueOf(TAlignRun kind) const
{
    switch (kind) {
    case TAlignRun::Coarse:
        return *Owner->CoarseSeq;
    case TAlignRun::Fine:
        return *Owner->FineSeq;
    case TAlignRun::BareFine:
        return *Owner->BareFineSeq;
    case TAlignRun::Om:
        break;
    }
    return *Owner->OmSeq;
}

// As in the other Run methods, the queue is built anew for each run and must be complete before
// run copies its step names.
void TAlignSequence::RunCoarseAlign()
{
    BuildCoarseSequence();
    run(TAlignRun::Coarse);
}

void TAlignSequence::RunFineAlign()
{
    BuildFineSequence();
    run(TAlignRun::Fine);
}

void TAlignSequence::RunBareFineAlign()
{
    BuildBareFineSequence();
    run(TAlignRun::BareFine);
}

void TAlignSequence::RunOmAlign()
{
    BuildOmSequence();
    run(TAlignRun::Om);
}

// Blocks until the run has ended, while still processing messages. Leave the loop by break only:
// runs_ holds the address of the local frame, which must be taken off before this returns.
void TAlignSequence::run(TAlignRun kind)
{
    TSequencer& q = queueOf(kind);
    // The names as built: a nested run may rebuild the queue meanwhile.
    const QStringList names = StepNames(q);
    // After a step has been called the sequencer's index is one past it, so an index of 3 names
    // entry 2. An index of 0, or one beyond the list, gives an empty name.
    const auto stepAt = [&](uint32_t next) {
        const auto i = static_cast<qsizetype>(next) - 1;
        return i >= 0 && i < names.size() ? names[i] : QString();
    };
    RunFrame frame;
    runs_.push_back(&frame);
    q.Reset();
    // Clears only the shared flag. Frames of outer runs keep theirs, which is how a stopped outer
    // run still ends after a nested one.
    Aborted = false;
    MatchOffsetX = MatchOffsetY = 0.0;
    omZBaseRead_ = false;
    qCInfo(lcAlignQueues) << runName(kind) << "started," << names.size() << "steps";
    TAlignOutcome outcome = TAlignOutcome::Completed;
    QString endStep;
    // The signed test comes first: a last index of -1 cast to unsigned would be 4294967295, and
    // the loop would be entered on an empty queue.
    while (q.GetLastIndex() >= 0 && q.Index() <= static_cast<uint32_t>(q.GetLastIndex())) {
        int32_t r = q.Next(100);
        // A step that failed is not run again: its failure is final.
        for (int retries = 0; r <= 0 && !frame.aborted;) {
            r = q.Retry(500);
            if (r > 0)
                break;
            if (frame.aborted)
                break;
            // With a limit of N, a step that never finishes gets its first call, N retries and N -
            // 1 waits of a second. An abort during the last retry is seen before this count, so it
            // is not reported as a time-out.
            if (++retries >= kRetryLimit) {
                outcome = TAlignOutcome::OutOfRetries;
                endStep = stepAt(q.Index());
                break;
            }
            WaitSeconds(1.0);
            ProcessMessages();
        }
        // Tested even when the step returned 1, since a nested start may have stopped this run
        // from inside a step that then finished normally.
        if (frame.aborted) {
            outcome = frame.stopped ? TAlignOutcome::Stopped : TAlignOutcome::Failed;
            endStep = stepAt(q.Index());
            if ((kind == TAlignRun::Fine || kind == TAlignRun::BareFine) && Owner->DragLine)
                Owner->DragLine->update();
            break;
        }
        // The break in the retry loop left only that inner loop; the outcome carries the decision
        // out here.
        if (outcome == TAlignOutcome::OutOfRetries)
            break;
        Sleep(100);
        ProcessMessages();
    }
    runs_.pop_back();
    finishRun(kind, outcome, endStep);
}

// Called once for each run, after its frame is gone. With nesting the inner run reports first, so
// lastRun_ ends up as the outer kind, and an outer run of the same kind overwrites the inner
// result.
void TAlignSequence::finishRun(TAlignRun kind, TAlignOutcome outcome, const QString& step)
{
    results_[static_cast<size_t>(kind)] = { outcome, step };
    lastRun_ = kind;
    ++finishedRuns_;
    const QString text = QString::fromLatin1(runName(kind)) + QStringLiteral(" ") + outcomeText(outcome, step);
    qCInfo(lcAlignQueues) << text;
    (void)WriteOperationLogEntry(OperationLogKind::Operation, text);
    // A completed run's finish steps have put their own result text.
    if (outcome == TAlignOutcome::Completed)
        return;
    // The coarse line serves coarse runs only; fine, bare fine and OM runs share the fine line.
    if (kind == TAlignRun::Coarse)
        Owner->StatusCoarseLinkage->setSimpleText(QStringLiteral("Coarse Linkage Status:    ") + text);
    else
        Owner->StatusFineLinkage->setSimpleText(QStringLiteral("Fine Linkage Status:    ") + text);
}

bool TAlignSequence::IsManualCoarseRun() const
{
    return Owner->BtnCoarseStartManu->Down() && Owner->BtnCoarseManu->Down();
}

bool TAlignSequence::IsManualFineRun() const
{
    return Owner->BtnFineStartManu->Down() && Owner->BtnFineManu->Down();
}

// First step of each queue. It clears what an earlier alignment left on the form and returns 1 on
// every path, so it is not retried.
int TAlignSequence::StepStart()
{
    const std::optional<uint8_t> orient = servicewindow::OrientDirection();
    // An unknown holder direction counts as angle 0. With 90 for the holder and 270 for the wafer
    // the alignment angle is -180; with no holder direction it would be -270. The difference is
    // passed on without wrapping.
    const double holder = orient ? GetOrientDirecAngle(*orient) : 0.0;
    const double wafer = GetOrientDirecAngle(static_cast<int>(Owner->DefectMap->OrientDirec()));
    if (KyrSysInfo)
        appvalues::SetAlignAngle(holder - wafer);
    if (Owner->AlignZmap)
        Owner->AlignZmap->ClearAll();
    // An automatic coarse start resets both status lines, because the fine link builds on the
    // coarse one; an automatic fine start resets only its own. When neither automatic button is
    // down, the texts stay.
    if (Owner->BtnCoarseStartAuto->Down()) {
        Owner->SetCoarseStepText(QStringLiteral("Starting..."));
        Owner->StatusCoarseLinkage->setSimpleText(QStringLiteral("Coarse Linkage Status:    Non Alignment Data"));
        Owner->StatusFineLinkage->setSimpleText(QStringLiteral("Fine Linkage Status:    Non Alignment Data"));
    }
    if (Owner->BtnFineStartAuto->Down()) {
        Owner->SetFineStepText(QStringLiteral("Starting..."));
        Owner->StatusFineLinkage->setSimpleText(QStringLiteral("Fine Linkage Status:    Non Alignment Data"));
    }
    Owner->BtnCoarsePosiSet->setDown(false);
    Owner->BtnFinePosiSet->setDown(false);
    if (ScreenManager)
        ScreenManager->SetScanRotButtonOfForm(Owner, false);
    MatchFailed = false;
    return 1;
}

