#pragma once
// Owned by the process planning window (autoproc/planning/FormProcPlanning);
// implemented beside it in autoproc/planning/ProcPlanningWindowCalls.cpp.

#include <cstdint>
#include <optional>

#include <QString>

class Table;
class TDefectMap;

// The wizard's wafer-information list lets go of the table before its owner
// (the wafer-information window) frees it.
void ReleaseProcPlanningTable(const Table* table);

// The planning window's wafer map (nullptr without the window or its map),
// which the linkage windows redraw and reload with their own.
[[nodiscard]] TDefectMap* ProcPlanningDefectMap();

// The step at column and row (counted from 0 from the map's lower left die)
// is marked on the wizard's step map ("DieMap" over "PanelDieMapBase"), so
// no point is made for it. False without the window.
[[nodiscard]] bool ProcPlanningStepMarked(int32_t column, int32_t row);

// Leaves the planning wizard as its "Cancel" buttons ("KyrBtnCancel...") do:
// what the wizard appended or began to edit is given up. Nothing without
// the window.
void ProcPlanningCancel();
// The recipe's matching type as the wizard shows it ("DBComboBoxMatchType":
// 1 "One Point", 0 "Pattern" and anything else), a stored type it does not
// know brought to "Pattern" first. Nothing without the window.
[[nodiscard]] std::optional<int> ProcPlanningMatchingType();

// The wizard's stepping of Each Position and Step Repeat recipes, as its
// fields show it (texts, converted by the caller).
struct ProcPlanningStepCounts {
    QString x, y; // "DBEditStepCntX", "DBEditStepCntY"
};
struct ProcPlanningSteppingTexts {
    QString pitchX, pitchY, deltaZX; // per column
    QString deltaX, deltaY, deltaZY; // per row
    QString originX, originY, originZ; // the reference A
};
// The step counts; empty without the window.
[[nodiscard]] ProcPlanningStepCounts ProcPlanningStepCountTexts();
// Runs the wizard's "Calc. Step Pitch" (KyrBtnCalcDieInfo) and gives the
// increments and the reference A it then shows; empty without the window.
[[nodiscard]] ProcPlanningSteppingTexts ProcPlanningCalcStepping();
// The wizard's recipe type chosen as a recipe's "RecipeType" gives it (1 row
// bar, 2 wafer map, anything else a template), and whether row bar is chosen.
void ProcPlanningSetRecipeType(int recipeType);
[[nodiscard]] bool ProcPlanningRowBarChosen();
