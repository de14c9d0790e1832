#pragma once
// Owned by the processing view (process_view/FactoryForm, implemented in
// process_view/ProcessViewAccess.cpp).
// What other windows ask of the processing view, through one seam so that
// they need not know the window: its start button ("SPB_Start", down while
// processing runs; its click handler stops processing when the button is
// up), the gas of the running process, its area-edit button
// ("SPB_EditOnOff") with its click handler, whether it is the main window's
// current application window, its processing trace list, its conversion of
// a length in scan-DAC steps to micrometres at its magnification and beam,
// and the information of the image it shows. The
// processing view installs them (TFactoryForm::InstallAccess); until then
// each answers nullptr, false or nothing.

#include <functional>
#include <optional>
#include <vector>

#include <QCursor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

class QImage;
class Table;
class TAxScanForm;
class TGasGunData;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TKYRProcArea;
class TProgramData;
class TProgramFile;
class TRadioGroup;
class TSpeedButton;
class TSpinEdit;

struct ProcessViewAccess {
    std::function<TSpeedButton*()> StartButton;
    std::function<TGasGunData*()> CurrentGas;
    std::function<TSpeedButton*()> EditButton;
    std::function<void()> EditOnOffClick;
    std::function<bool()> IsCurrentApplication;
    // Adds a line to the processing trace list while that list is visible.
    std::function<void(const QString& line)> AddTrace;
    // A length in scan-DAC steps as micrometres (the step of one image
    // pixel times the field-of-view factor of the view's magnification).
    std::function<double(double steps)> PixelsToUm;
    // The information of the view's image (nullptr when it has none).
    std::function<TImageInfo*()> ImageInfo;

    // --- what the program editors and the program type dialog use ---
    // The view's current program (whose areas it shows), its open program
    // file and its area control; nullptr when there is no view.
    std::function<TProgramData*()> ProgramData;
    std::function<TProgramFile*()> ProgramFile;
    std::function<TKYRProcArea*()> ProcArea;
    // Enables or disables the view's program-file and program lists together.
    std::function<void(bool enabled)> SetProgramListsEnabled;
    // The view's program list: its items and the selected index (-1 none).
    std::function<void(const QStringList& names, int index)> SetProgramList;
    // Loads the program selected in the view's program list into the file's
    // current program and the view's areas.
    std::function<void()> ProgramListChange;
    // The names of the program files and the index of the open one.
    std::function<QStringList()> ProgramFileNames;
    std::function<int()> ProgramFileIndex;
    // Selects a program file in the view's file list and loads it, refilling
    // the program list.
    std::function<void(int index)> SelectProgramFile;
    // Builds the areas of the view's current program on the area control.
    std::function<void()> BuildProgramAreas;
    // After the program windows loaded or edited the view's areas: the
    // groups' heads selected again and the program's place taken from the
    // area control, the locked areas keeping what they have done.
    std::function<void()> RebuildAreaGroups;
    // The name of the drift correction file the view shows.
    std::function<void(const QString& name)> SetDriftDataLabel;
    // --- the areas' conversion and the bitmap-to-vector window ---
    // The view's area number edit (SpinEdit_ProcessID, counted from 1), its
    // area-kind group (RdGroup_RectBitmap) and its conversion of micrometres
    // to scan-DAC steps in X at its magnification (UmToDacX); the area
    // control is ProcArea above.
    std::function<TSpinEdit*()> ProcessID;
    std::function<TRadioGroup*()> RectBitmap;
    std::function<double(double um)> UmToDacX;

    // --- process templates, the auto bitmap generator and the array window ---
    // The scan control of the view's screen (nullptr when none); the stopped
    // one after a running scan was stopped.
    std::function<TAxScanForm*()> ScanControl;
    std::function<TAxScanForm*()> StoppedScanControl;
    // The view's table of process templates ("ProcData.db"), opened, made
    // when missing; nullptr when it cannot be opened.
    std::function<Table*()> ProcDataTable;
    // The view's areas written to, or replaced by, a program file.
    std::function<void(const QString& fileName)> SaveProgramData;
    std::function<void(const QString& fileName)> LoadProgramData;
    // The area and drift files of the template at record recNo (1-based)
    // loaded into the view, and its reference frames placed in the template
    // image window; nothing for a number out of range.
    std::function<void(int recNo)> LoadTemplateFiles;
    std::function<void(int recNo)> ShowTemplateFrames;
    std::function<void()> RepaintDragLine;
    // The current area's part of the image into bitmap (false when the view
    // has no area); the bitmap pattern made from a grey bitmap.
    std::function<bool(QImage& bitmap)> CopyAreaImage;
    std::function<void(QImage& bitmap)> MakeBitmapPattern;
    // The index of the area being processed (-1 none).
    std::function<int()> CurrentProcIndex;
    // The array preview over the image: repainted, shown or hidden.
    std::function<void()> RepaintArrayPreview;
    std::function<void(bool visible)> ShowArrayPreview;

    // --- the process-data dialog ---
    // The scan count and time of the area at index (which also sets its
    // per-frame wait), the area's data shown in the view, and the view's
    // total time shown again.
    std::function<void(int index)> CalcAreaScanCount;
    std::function<void(int index)> ShowAreaInfo;
    std::function<void()> UpdateTotalTime;

    // The information overlay over the view's image (nullptr when none).
    std::function<TKYRDispInfo*()> DispInfo;
    // The view's SEM chamber reading shown or hidden (with the beam choice
    // of the process-data dialog).
    std::function<void(bool shown)> ShowSemVacuum;
};

// The installed access (empty functions when none is installed).
[[nodiscard]] const ProcessViewAccess& GetProcessViewAccess();
void SetProcessViewAccess(ProcessViewAccess access);
// The start button and the current gas through the installed access.
[[nodiscard]] TSpeedButton* ProcessViewStartButton();
// True while processing runs (the start button is down).
[[nodiscard]] bool ProcessViewProcessing();
[[nodiscard]] TGasGunData* ProcessViewCurrentGas();
// When the processing view is the current application window and its edit
// button is down: releases the button and runs its click handler, which
// closes the process-data editor. True when it did.
bool CloseProcessViewEditor();
// Adds a trace line when the processing view takes them.
void AddProcessViewTrace(const QString& line);
// The view's conversion; nothing when no view is installed.
[[nodiscard]] std::optional<double> ProcessViewPixelsToUm(double steps);
[[nodiscard]] TImageInfo* ProcessViewImageInfo();

// --- the program editors' side of the view (each does nothing, or answers
// nullptr, -1 or an empty list, while no view is installed) ---
[[nodiscard]] TProgramData* ProcessViewProgramData();
[[nodiscard]] TProgramFile* ProcessViewProgramFile();
[[nodiscard]] TKYRProcArea* ProcessViewProcArea();
void ProcessViewSetProgramListsEnabled(bool enabled);
void ProcessViewSetProgramList(const QStringList& names, int index);
void ProcessViewProgramListChange();
[[nodiscard]] QStringList ProcessViewProgramFileNames();
[[nodiscard]] int ProcessViewProgramFileIndex();
void ProcessViewSelectProgramFile(int index);
void ProcessViewBuildProgramAreas();
void ProcessViewRebuildAreaGroups();
void ProcessViewSetDriftDataLabel(const QString& name);

// --- the areas' conversion and the bitmap-to-vector window (each answers
// nullptr or nothing while no view installed it) ---
[[nodiscard]] inline TSpinEdit* ProcessViewProcessID()
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    return a.ProcessID ? a.ProcessID() : nullptr;
}
[[nodiscard]] inline TRadioGroup* ProcessViewRectBitmap()
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    return a.RectBitmap ? a.RectBitmap() : nullptr;
}
[[nodiscard]] inline std::optional<double> ProcessViewUmToDacX(double um)
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    if (!a.UmToDacX)
        return std::nullopt;
    return a.UmToDacX(um);
}

// --- process templates, the auto bitmap generator and the array window
// (each does nothing, or answers nullptr, false or -1, while no view
// installed it) ---
[[nodiscard]] TAxScanForm* ProcessViewScanControl();
[[nodiscard]] TAxScanForm* ProcessViewStoppedScanControl();
[[nodiscard]] Table* ProcessViewProcDataTable();
void ProcessViewSaveProgramData(const QString& fileName);
void ProcessViewLoadProgramData(const QString& fileName);
void ProcessViewLoadTemplateFiles(int recNo);
void ProcessViewShowTemplateFrames(int recNo);
void ProcessViewRepaintDragLine();
bool ProcessViewCopyAreaImage(QImage& bitmap);
void ProcessViewMakeBitmapPattern(QImage& bitmap);
[[nodiscard]] int ProcessViewCurrentProcIndex();
void ProcessViewRepaintArrayPreview();
void ProcessViewShowArrayPreview(bool visible);

// --- the process-data dialog (each does nothing while no view installed it) ---
inline void ProcessViewCalcAreaScanCount(int index)
{
    if (const ProcessViewAccess& a = GetProcessViewAccess(); a.CalcAreaScanCount)
        a.CalcAreaScanCount(index);
}
inline void ProcessViewShowAreaInfo(int index)
{
    if (const ProcessViewAccess& a = GetProcessViewAccess(); a.ShowAreaInfo)
        a.ShowAreaInfo(index);
}
inline void ProcessViewUpdateTotalTime()
{
    if (const ProcessViewAccess& a = GetProcessViewAccess(); a.UpdateTotalTime)
        a.UpdateTotalTime();
}

// The view's information overlay; nullptr while no view installed it.
[[nodiscard]] inline TKYRDispInfo* ProcessViewDispInfo()
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    return a.DispInfo ? a.DispInfo() : nullptr;
}

// --- what other units read or set of the view's own buttons and panels
// (each answers false or nothing, and does nothing, without the view) ---
// The area-edit button ("SPB_EditOnOff") is down.
[[nodiscard]] bool ProcessViewEditing();
// Ends area editing when the edit button is down: the button is released
// and its click handler runs, as a press of it would.
void ProcessViewEndEditing();
// The gas injector's down button ("SPB_GGDown") is down.
[[nodiscard]] bool ProcessViewGasGunDown();
// Processing runs, on a beam other than the electron beam.
[[nodiscard]] bool ProcessViewProcessingWithIonBeam();
// The drag line over the view's image.
[[nodiscard]] TKYRDragLine* ProcessViewDragLine();
// The drag line's second cursor and the area control's cursor both at x, y.
void ProcessViewSetCursors(int x, int y);
// The area control's cursor shown or hidden.
void ProcessViewShowCursor(bool shown);
// The mouse cursor over the view's image panel.
[[nodiscard]] std::optional<QCursor> ProcessViewImageCursor();
void ProcessViewSetImageCursor(const QCursor& cursor);
// The argon gun's state on the view: the file name shown, the HV-on button
// ("KyrBtn_ArHVOnArAdjust") down or up and blinking or not, the argon
// select button ("KyrBtn_ArSelect") down or up.
void ProcessViewShowArFileName(const QString& path);
void ProcessViewShowArHVOn(bool down, bool blink);
void ProcessViewSetArSelect(bool down);

// --- jobs other units have the view do, as its own buttons do them (each
// does nothing, and answers false, without the view) ---
// Starts processing as a press of the start button ("SPB_Start") does: the
// button goes down and its click handler runs the start sequence.
void ProcessViewStartProcessing();
// Stops a running processing: when the start button is down it is released
// and its click handler runs the stop sequence. True when it did.
bool ProcessViewStopProcessing();
// Moves the current gas's injector down or up as the "SPB_GGDown" or
// "SPB_GGUp" button does: the injector monitor's tag set to 1 (down) or 2
// (up), the button put down and its click handler run. False without the
// view.
bool ProcessViewMoveGasGun(bool down);
// The gas injector's up button ("SPB_GGUp") is down.
[[nodiscard]] bool ProcessViewGasGunUp();
// Makes a gas the view's current gas and selects its name in the gas list
// ("CbBox_GasSelect"; nothing selected when the list does not offer it).
void ProcessViewSetCurrentGas(TGasGunData* gas);
// The gas list shows a gas name when it offers it; the current gas stays.
void ProcessViewShowGasName(const QString& name);
// Registers the view's set-up as a new process template, as the "Regist"
// button ("BtnRegistProcData") does.
void ProcessViewRegisterProcData();
// The view's thumbnail division ("RadioGroup_SEMDivNum") applied again to
// the monitor box.
void ProcessViewApplyThumbnailDivision();
// The monitoring ("CkBox_Monitoring") and spot drift correction
// ("CkBox_Drift") check boxes set; a change runs their click handlers as a
// click would.
void ProcessViewSetMonitoring(bool on);
void ProcessViewSetDriftCorrection(bool on);
// The drift buttons of a spot ("SPB_DriftSpot") or a line ("SPB_DriftLine")
// mark are down.
[[nodiscard]] bool ProcessViewDriftSpotDown();
[[nodiscard]] bool ProcessViewDriftLineDown();
// The view shows the SEM monitor's magnification ("Label_SEMMag").
void ProcessViewShowSemMag(const QString& text);
// The view's status bar: the drift correction's progress shown, the status
// panel's text set ("" clears it).
void ProcessViewShowProgress(int value);
void ProcessViewSetStatusText(const QString& text);
// The drift information the view shows for a spot mark ("Memo_DriftInfo")
// or a line mark ("Memo_DriftInfoLine"): a line added at its end, or the
// text cleared.
enum class ProcessViewDriftMark { Spot, Line };
void ProcessViewShowDriftText(ProcessViewDriftMark mark, const QString& line);
void ProcessViewClearDriftText(ProcessViewDriftMark mark);
// The view's button of a mark released without running its handler: the
// mark's own button ("SPB_DriftSpot", "SPB_DriftLine") or, with scan, its
// scan button ("SPB_DriftScan", "SPB_DriftScanLine").
void ProcessViewReleaseDriftButton(ProcessViewDriftMark mark, bool scan);
// The view's "Regist" and "Edit" process-data buttons ("BtnRegistProcData",
// "BtnEditProcData") usable or not.
void ProcessViewEnableProcDataButtons(bool enabled);
// The line mark's reference picture ("PaintBox_LineRef1") hidden.
void ProcessViewHideLineReference();
// The period (ms) of the view's processing monitor ("Timer_ProcessMonit").
void ProcessViewSetMonitorPeriod(int ms);
// The CAD navigation item ("CadNavi") offered or not.
void ProcessViewEnableCadNavigation(bool enabled);
// The width of the view's image (nothing without the view or its image).
[[nodiscard]] std::optional<int> ProcessViewImageWidth();
// The view's copy of the end-point monitor's chart (made when missing): the
// sampled curve over the view's time range (seconds), and the reference
// curve shown (drawn from reference) or hidden, the menu item "Show
// Reference Data" / "Hide Reference Data" following.
void ProcessViewShowEndPointCurve(const std::vector<QPointF>& curve, double fromTime, double toTime);
void ProcessViewShowEndPointReference(bool show, const std::vector<QPointF>& reference);
// The measured reference area drawn over the view's image
// ("Shape_RefArea", a debugging aid).
void ProcessViewShowRefArea(const QRect& area);
