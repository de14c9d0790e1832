// The progress mark of a processing run, read by the automatic sequence's
// wait for the run's end.

#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ScreenManager.h"

TProcessingProgress TFactoryForm::ProcessingProgress() const
{
    TProcessingProgress p;
    p.Area = FCurAreaIndex;
    p.State = FProcState;
    p.Done = DoneTime;
    TKYRProc& areas = *ProcArea->KYRProc();
    if (FCurAreaIndex >= 0 && FCurAreaIndex < areas.Count())
        p.AreaDone = areas.GetItem(FCurAreaIndex)->DoneCount();
    p.Frame = ScreenManager ? ScreenManager->GetScanFrameCountOfForm(this) : 0;
    return p;
}
