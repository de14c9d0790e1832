#include "foundation/windows/ProcPlanningWindow.h"

#include "autoproc/planning/FormProcPlanning.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/StdCtrls.h"

TDefectMap* ProcPlanningDefectMap()
{
    return FormProcPlanning ? FormProcPlanning->DefectMap : nullptr;
}

void ProcPlanningCancel()
{
    if (FormProcPlanning)
        FormProcPlanning->KyrBtnCancelClick(FormProcPlanning);
}

std::optional<int> ProcPlanningMatchingType()
{
    if (!FormProcPlanning)
        return std::nullopt;
    FormProcPlanning->InitMatchingType();
    return FormProcPlanning->DBComboBoxMatchType->ItemIndex() == 1 ? 1 : 0;
}

ProcPlanningStepCounts ProcPlanningStepCountTexts()
{
    if (!FormProcPlanning)
        return {};
    return { FormProcPlanning->DBEditStepCntX->text(), FormProcPlanning->DBEditStepCntY->text() };
}

ProcPlanningSteppingTexts ProcPlanningCalcStepping()
{
    if (!FormProcPlanning)
        return {};
    TFormProcPlanning& w = *FormProcPlanning;
    w.KyrBtnCalcDieInfoClick(w.KyrBtnCalcDieInfo);
    ProcPlanningSteppingTexts t;
    t.pitchX = w.DBEditStepPitchX->text();
    t.pitchY = w.DBEditStepPitchY->text();
    t.deltaZX = w.DBEditDeltaZX->text();
    t.deltaX = w.DBEditStepDeltaX->text();
    t.deltaY = w.DBEditStepDeltaY->text();
    t.deltaZY = w.DBEditDeltaZY->text();
    t.originX = w.DBEditRefPosiX->text();
    t.originY = w.DBEditRefPosiY->text();
    t.originZ = w.DBEditRefPosiZ->text();
    return t;
}

void ProcPlanningSetRecipeType(int recipeType)
{
    if (!FormProcPlanning)
        return;
    TFormProcPlanning& p = *FormProcPlanning;
    switch (recipeType) {
    case 1:
        p.RadioButtonRowBar->setChecked(true);
        break;
    case 2:
        p.RadioButtonWaferMap->setChecked(true);
        break;
    default:
        p.RadioButtonTem->setChecked(true);
        break;
    }
}

bool ProcPlanningRowBarChosen()
{
    return FormProcPlanning && FormProcPlanning->RadioButtonRowBar->isChecked();
}
