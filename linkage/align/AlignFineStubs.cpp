// The template, die-reference and point steps of the fine,
// bare-fine and optical-microscope queues (and the die references of the
// coarse queue), not available yet: each one, when a queue reaches it, logs
// its name and aborts the run.
// PENDING(AlignFineSteps): each step grabs or matches its template, or records its die reference or point.
#include "linkage/align/AlignSequence.h"
#include "linkage/window/LinkageForm.h"

int TAlignSequence::StepSetPatternTemplate() { return notAvailable("StepSetPatternTemplate"); }
int TAlignSequence::StepGetCoarseTemplate() { return notAvailable("StepGetCoarseTemplate"); }
int TAlignSequence::StepGetFineTemplate() { return notAvailable("StepGetFineTemplate"); }
int TAlignSequence::StepMatchCoarse() { return notAvailable("StepMatchCoarse"); }
int TAlignSequence::StepMatchFine() { return notAvailable("StepMatchFine"); }
int TAlignSequence::StepWaitStageStopped() { return notAvailable("StepWaitStageStopped"); }
int TAlignSequence::StepMatchFineTry1() { return notAvailable("StepMatchFineTry1"); }
int TAlignSequence::StepMatchFineTry2() { return notAvailable("StepMatchFineTry2"); }
int TAlignSequence::StepMatchFineTry3() { return notAvailable("StepMatchFineTry3"); }
int TAlignSequence::StepReportMatchFailure() { return notAvailable("StepReportMatchFailure"); }
