// The edge, orientation, scan and contrast steps of the alignment queues,
// not available yet: each one, when a queue reaches it, logs its name and
// aborts the run.
// PENDING(AlignLeafSteps): each step finds its edge or orientation point in the image, or drives the scan, contrast, focus and completion texts.
#include "linkage/align/AlignSequence.h"

int TAlignSequence::StepGetWaferEdge1() { return notAvailable("StepGetWaferEdge1"); }
int TAlignSequence::StepGetWaferEdge2() { return notAvailable("StepGetWaferEdge2"); }
int TAlignSequence::StepGetWaferEdge3() { return notAvailable("StepGetWaferEdge3"); }
int TAlignSequence::StepGetWaferEdge4() { return notAvailable("StepGetWaferEdge4"); }
int TAlignSequence::StepGetWaferEdge5() { return notAvailable("StepGetWaferEdge5"); }
int TAlignSequence::StepStopScan() { return notAvailable("StepStopScan"); }
int TAlignSequence::StepSaveScanSpeed() { return notAvailable("StepSaveScanSpeed"); }
int TAlignSequence::StepStartScan() { return notAvailable("StepStartScan"); }
int TAlignSequence::StepAdjustContrast() { return notAvailable("StepAdjustContrast"); }
int TAlignSequence::StepRestoreScanSpeed() { return notAvailable("StepRestoreScanSpeed"); }
int TAlignSequence::StepSingleScan() { return notAvailable("StepSingleScan"); }
int TAlignSequence::StepRescanAfterContrast() { return notAvailable("StepRescanAfterContrast"); }
int TAlignSequence::StepSingleScanOnRetryA() { return notAvailable("StepSingleScanOnRetryA"); }
int TAlignSequence::StepSingleScanOnRetryB() { return notAvailable("StepSingleScanOnRetryB"); }
int TAlignSequence::StepAdjustFocus() { return notAvailable("StepAdjustFocus"); }
int TAlignSequence::StepComplete() { return notAvailable("StepComplete"); }
int TAlignSequence::StepFinish() { return notAvailable("StepFinish"); }
