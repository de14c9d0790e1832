// The template, die-reference and point steps of the fine,
// bare-fine and optical-microscope queues (and the die references of the
// coarse queue), not available yet: each one, when a queue reaches it, logs
// its name and aborts the run.
// PENDING(AlignFineSteps): each step grabs or matches its template, or records its die reference or point.
#include "linkage/align/AlignSequence.h"
#include "linkage/window/LinkageForm.h"

int TAlignSequence::StepGetDieRefOffsetX()
{
    return CountsFromDieReference(Owner->InspectionKind) ? notAvailable("StepGetDieRefOffsetX") : 1;
}

int TAlignSequence::StepGetDieRefOffsetY()
{
    return CountsFromDieReference(Owner->InspectionKind) ? notAvailable("StepGetDieRefOffsetY") : 1;
}

int TAlignSequence::StepGetAlignDie1() { return notAvailable("StepGetAlignDie1"); }
int TAlignSequence::StepGetAlignDie2() { return notAvailable("StepGetAlignDie2"); }
int TAlignSequence::StepGetAlignDie3() { return notAvailable("StepGetAlignDie3"); }
int TAlignSequence::StepGetAlignDie4() { return notAvailable("StepGetAlignDie4"); }
int TAlignSequence::StepGetAlignPosition1() { return notAvailable("StepGetAlignPosition1"); }
int TAlignSequence::StepGetAlignPosition2() { return notAvailable("StepGetAlignPosition2"); }
int TAlignSequence::StepGetAlignPosition3() { return notAvailable("StepGetAlignPosition3"); }
int TAlignSequence::StepGetAlignPosition4() { return notAvailable("StepGetAlignPosition4"); }
int TAlignSequence::StepGetOmPosition1() { return notAvailable("StepGetOmPosition1"); }
int TAlignSequence::StepGetOmPosition2() { return notAvailable("StepGetOmPosition2"); }
int TAlignSequence::StepGetOmPosition3() { return notAvailable("StepGetOmPosition3"); }
