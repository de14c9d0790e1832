#pragma once
// Owned by the automatic processing window (autoproc/window/FormAutoProc);
// implemented beside it in autoproc/window/AutoProcWindowCalls.cpp. What
// other windows read of that window: whether its sequence runs, its point
// table and parameters, the names and die numbers of the running point;
// and the jobs they have it do (start, stop, close).
// Each answers as the window's absence means (nullptr, false, "None", 0)
// until the window exists.

#include <cstdint>
#include <optional>
#include <utility>

#include <QString>

class QImage;
class Table;
class TAutoProcPara;
class TKyrBtn;

// The window's start button ("KyrBtnStart", down while the sequence runs).
[[nodiscard]] TKyrBtn* AutoProcStartButton();
[[nodiscard]] bool AutoProcRunning();
// The window's parameters ("AutoProcPara.ini").
[[nodiscard]] const TAutoProcPara* AutoProcParameters();
// The window's point table ("AutoProcData.db").
[[nodiscard]] Table* AutoProcPointTable();
// The monitoring-property file (".msp") of a point's process file.
[[nodiscard]] QString AutoProcMspFileName(const QString& procFile);
// The window's scaling of a template picture to a model's size.
void AutoProcResizeBitmap(QImage& destination, const QImage& source);
// The "Pre-Smoothing" parameter; on, its default, without the window.
[[nodiscard]] bool AutoProcPreSmoothing();

// The running point's pattern, recipe and recipe data folder ("None"
// without the window) and its die numbers (0 without the window).
[[nodiscard]] QString AutoProcPatternName();
[[nodiscard]] QString AutoProcRecipeName();
[[nodiscard]] QString AutoProcRecipeDataFolder();
[[nodiscard]] int32_t AutoProcDieNoX();
[[nodiscard]] int32_t AutoProcDieNoY();
[[nodiscard]] int32_t AutoProcSubDieNoX();
[[nodiscard]] int32_t AutoProcSubDieNoY();

// The "Slant Offset Option" of the parameters.
struct AutoProcSlantOption {
    bool useForAll = false;
    bool notUseForAll = false;
    bool followWaferInfo = false;
    double value = 0.0;
};
// As the window holds it; nothing without the window.
[[nodiscard]] std::optional<AutoProcSlantOption> AutoProcWindowSlantOption();
// As the parameter file holds it, read here (the window need not exist).
[[nodiscard]] AutoProcSlantOption AutoProcSlantOptionFromFile();
// The "DIE Posi Threshold" (mm, X and Y) of the parameter file in the user's
// home data location.
[[nodiscard]] std::pair<double, double> AutoProcDiePosiThreshold();

// The automatic processing information window
// (autoproc/dialogs/AutoProcInfoForm) shows a lot and slot; nothing without
// that window.
void AutoProcInfoSetIdentifiers(const QString& lotID, const QString& slotID);
// The measurement recipe file dialog (autoproc/dialogs/MeasureRecipeFile),
// made on its first use, run to select (true) or to delete (false) a
// recipe; its modal result.
[[nodiscard]] int MeasureRecipeFileDialog(bool selecting);

// --- jobs other windows have the automatic processing window do, as its own
// buttons do them (each does nothing, or answers false or 0, without it) ---
// The execution page ("TabSheetExe") brought to the front.
void AutoProcShowExecutionPage();
// Runs the sequence as the "Start" button ("KyrBtnStart") does: the button
// put down and its click handler run; it returns when the run has ended.
void AutoProcStartSequence();
// Ends a running sequence: the start button released and its click handler
// run. True when the button was down.
bool AutoProcStopSequence();
// Ends a running sequence as the program's exit does: the start button
// released (its click handler is not run) and the sequence asked to abort.
void AutoProcAbortSequence();
// Closes the window as its "Close" button ("KyrBtnClose") does.
void AutoProcClose();
// The planning wizard is open for a new recipe ("KyrBtnNewRecipe" down) or
// for editing one ("KyrBtnEditRecipe" down).
[[nodiscard]] bool AutoProcNewRecipeOpen();
[[nodiscard]] bool AutoProcEditRecipeOpen();
// The number of recipes loaded for execution ("ListBoxExecRecipe").
[[nodiscard]] int AutoProcExecRecipeCount();
// The lot and slot the information window shows (empty without it).
[[nodiscard]] QString AutoProcInfoLotID();
[[nodiscard]] QString AutoProcInfoSlotID();
// The multi-slot manager (autoproc/dialogs/MultiSlotsManagerForm) has its
// "Start" button ("KyrBtnStartMulitiSlots") down.
[[nodiscard]] bool MultiSlotsStartDown();
// The review page brought to the front and the review images of each recipe
// of its list saved, as its "Save" button ("KyrBtnSaveRevImg") saves them.
void AutoProcSaveReviewImages();
// The sub-die selection of each wafer of the recipes listed for execution
// shifted to the next sub-die (the automatic die shift between passes).
void AutoProcShiftSubDiesOfExecRecipes();
// After the planning wizard closed: its new and edit buttons released; the
// window's recipe buttons and lists usable again and the first planned
// recipe selected.
void AutoProcReleaseRecipeButtons();
void AutoProcPlanningClosed();
// The planning page brought to the front and shown again.
void AutoProcShowPlanningPage();
// The window's recipe lists (plan, execution, review) emptied; the number of
// recipes of its plan list.
void AutoProcClearRecipeLists();
[[nodiscard]] int AutoProcPlanRecipeCount();
