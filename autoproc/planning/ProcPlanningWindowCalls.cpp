/*
 * Lets other windows use the planning window through plain functions, without including its class.
 * Each call looks at the global FormProcPlanning first and gives a neutral answer, such as null,
 * false or empty texts, when the window does not exist. Most calls read or set its controls
 * directly, while the stepping and cancel calls run the same handlers as its buttons, with all
 * their effects on the recipe.
 */
#include "foundation/windows/ProcPlanningWindow.h"

#include "autoproc/planning/FormProcPlanning.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

void ReleaseProcPlanningTable(const Table* table)
{
    if (FormProcPlanning)
        FormProcPlanning->ReleaseTable(table);
}

TDefectMap* ProcPlanningDefectMap()
{
    return FormProcPlanning ? FormProcPlanning->DefectMap : nullptr;
}

bool ProcPlanningStepMarked(int32_t column, int32_t row)
{
    if (!FormProcPlanning)
        return false;
    const TDefectMap& m = *FormProcPlanning->DieMap;
    const TPanel& p = *FormProcPlanning->PanelDieMapBase;
    // Finds a starting point in pixels from the base panel's size and half a die, then converts it
    // to wafer coordinates, where the steps are counted.
    const int px = static_cast<int>(Round(m.DiePitchX() / 2.0)) + m.width() / 2 - p.width() / 2;
    const int py = m.height() - p.height() / 2 - static_cast<int>(Round(m.DiePitchY() / 2.0));
    double wx = 0.0;
    double wy = 0.0;
    // A starting point that cannot be converted counts as not marked.
    if (!m.PixelToWafer(px, py, wx, wy))
        return false;
    // Column 0 adds half a pitch and column 2 two and a half, so the test point moves by whole
    // dies from step to step.
    wx += m.DiePitchX() * (column + 0.5);
    wy += m.DiePitchY() * (row + 0.5);
    TRect rect;
    const int die = m.FindDieAt(wx, wy, rect);
    return die >= 0 && m.GetDieSelect(die);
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
    // Index 1 gives 1; any other index, also no selection, gives 0.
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
    // Recalculates and stores first, so the texts returned are current. A count or position that
    // is no valid number raises the conversion error to the caller.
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
