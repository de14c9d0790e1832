#include "foundation/windows/ProcPlanningWindow.h"

#include "autoproc/planning/FormProcPlanning.h"

TDefectMap* ProcPlanningDefectMap()
{
    return FormProcPlanning ? FormProcPlanning->DefectMap : nullptr;
}
