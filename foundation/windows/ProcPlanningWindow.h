#pragma once
// Owned by the process planning window (autoproc/planning/FormProcPlanning);
// implemented beside it in autoproc/planning/ProcPlanningWindowCalls.cpp.

class TDefectMap;

// The planning window's wafer map (nullptr without the window or its map),
// which the linkage windows redraw and reload with their own.
[[nodiscard]] TDefectMap* ProcPlanningDefectMap();
