#pragma once
// The auto execution window. It owns the recipe, point and recipe-group
// tables (with their working copies), the parameters of unattended runs and
// the automatic sequence; every other part of automatic processing, and the
// linkage window, reaches them through it. Split by area:
//   FormAutoProc.cpp        the frame, its buttons and the lookups for the
//                           measurement window
//   FormAutoProcTables.cpp  opening, making and upgrading the tables, new
//                           and copied records, working copies
//   FormAutoProcPoints.cpp  building a recipe's points from its patterns
//   FormAutoProcLookups.cpp name searches, step map, sub-dies, angles, the
//                           gas-gun wait
//   FormAutoProcRun.cpp     Start and Pause, recording a point's result,
//                           the wafer identification, the recipe lists,
//                           deleting recipes, the log table
//   FormAutoProcOnePoint.cpp the one-point search of the drift window
//   FormAutoProcGrid.cpp    the point grids and their colours, the status
//                           line, a click on a point, the point files,
//                           review images, the 8-bit resize
//   FormAutoProcService.cpp the service menu of the Sequence Ctrl box
//   FormAutoProcCommands.cpp New, Edit and Load, the current group, the
//                           selected point, the review-image click, the
//                           page change
//   FormAutoProcModify.cpp  the point popup of the plan grid: disabling,
//                           deleting, exchanging a point's data

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/config/DBFieldCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

class QImage;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QListWidgetItem;
class QTableView;
class Table;
class TableModel;
class TextTable;
class TAutoProcPara;
class TAutoProcSequence;
class TCheckBox;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPanel;
class TSequencer;
class TTabSheet;
class TTimer;

// The item object of every recipe list box; the list that holds it owns it.
class TRecipeData
{
public:
    TRecipeData() = default;
    TRecipeData(int32_t recipeID, const QString& name)
        : RecipeID(recipeID)
        , Name(name)
    {
    }
    int32_t RecipeID = 0;
    QString Name;
};

class TFormAutoProc : public TForm
{
    Q_OBJECT
public:
    explicit TFormAutoProc(QWidget* parent = nullptr);
    ~TFormAutoProc() override;

    // --- Controls ---
    TPanel* PanelFormCtrl;
    TKyrBtn* KyrBtnDock;
    TKyrBtn* KyrBtnClose;
    TPageControl* PageControlFace;
    TTabSheet* TabSheetPlan;
    TTabSheet* TabSheetExe;
    TTabSheet* TabSheetRev;
    // Plan page.
    TPanel* PanelMakePlan;
    TGroupBox* KyrGroupBoxRecipe;
    // The recipe commands: down while a recipe is made or edited.
    TKyrBtn* KyrBtnLoadRecipe;
    TKyrBtn* KyrBtnNewRecipe;
    TKyrBtn* KyrBtnEditRecipe;
    TGroupBox* KyrGroupBoxClickOptPlan;
    TCheckBox* CheckBoxMoveStagePlan;
    TGroupBox* GroupBoxRecipeGroup;
    TLabel* KyrLabelRecipeGroupName;
    QListWidget* ListBoxPlanRecipe;
    QTableView* DBGridPlanSeq;
    // The point popup of DBGridPlanSeq (its context menu).
    QMenu* PopupMenuProcData;
    QMenu* SequenceModification;
    QAction* ExchangeStagePosition1;
    QAction* ExchangeProcData;
    QAction* ExchangeTemplateImg;
    QAction* N1;
    QAction* SeqStat;
    QAction* DeleteSpecifiedSequence;
    QAction* ClearAllSequence;
    QAction* N2;
    QAction* N3;
    QAction* MonitoringProperty;
    // The popup of the recipe-operation dialog's recipe grid.
    QMenu* PopupMenuRecipe;
    QAction* MenuDeleteSpecifiedRecipe;
    QAction* MenuClearAllRecipe;
    // Exe. page. PanelPlanCtrl holds the Sequence Ctrl and Multi Slots Mode
    // boxes; what follows stands below it.
    TPanel* PanelPlanCtrl;
    TGroupBox* KyrGroupBoxPlanExe;
    // The service menu of KyrGroupBoxPlanExe (its context menu); its items
    // are for service users only.
    QMenu* PopupMenuServiceMode;
    QAction* MenuSettingSmoothingParameter;
    QAction* MenuAutoShiftDieNumber;
    TKyrBtn* KyrBtnStart;
    TKyrBtn* KyrBtnPause;
    TGroupBox* KyrGroupBoxMultiSlotsMode;
    TKyrBtn* KyrBtnOpenMultiSlotManager;
    QListWidget* ListBoxExecRecipe;
    QLabel* DBImagePlan;
    TPanel* PanelPlanInfo;
    TGroupBox* KyrGroupBoxPlan;
    TLabel* KyrLabelPlanID;
    TLabel* KyrLabelStat;
    TLabel* KyrLabelTime;
    TLabel* KyrLabelSeqID;
    TLabel* KyrLabelProcStat;
    TLabel* KyrLabelProcTime;
    QTableView* DBGridExeSeq;
    // Rev. page.
    TKyrBtn* KyrBtnSaveRevImg;
    TGroupBox* KyrGroupBoxClickOptRev;
    TCheckBox* CheckBoxMoveStageRev;
    QListWidget* ListBoxRevRecipe;
    QLabel* DBImageRev;
    QTableView* DBGridRevSeq;
    // The step queues of the sequence and the one-point search's timer.
    TSequencer* AlignSeq;
    TSequencer* ProcSeq;
    TSequencer* MeasureSeq;
    TTimer* SeqTimer;

    // --- Frame and docking (FormAutoProc.cpp) ---
    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    // Docked: a child of the processing view, aligned to its right edge.
    [[nodiscard]] bool IsDocked() const;
    void DockToProcessView();
    void UndockFromProcessView();
    void KyrBtnDockClick(QObject* Sender);
    // A drag-dock ended over the target: docks when it is the processing view.
    void FormEndDock(QObject* Sender, QObject* Target);
    // Puts the application that was active before SPB_AutoProc down again
    // (while SPB_AutoProc is down), then closes the window.
    void KyrBtnCloseClick(QObject* Sender);

    // --- Running (FormAutoProcRun.cpp) ---
    // Down: runs every recipe of the execution list and returns when the
    // run is over. Up (the operator released it, or the preparation
    // failed): the run is stopped.
    void KyrBtnStartClick(QObject* Sender);
    // The operator's press of Start. A press that would stop a run under way
    // (the second click of a double click, say) asks first; No puts Start
    // down again and the run goes on. The answer is written to the log.
    void StartButtonPressed(QObject* Sender);
    void KyrBtnPauseClick(QObject* Sender);
    void PressPause();
    void AbortSequence();
    void KyrBtnOpenMultiSlotManagerClick(QObject* Sender);
    void StopSeqTimer();

    // --- The one-point search (FormAutoProcOnePoint.cpp) ---
    // The drift-correction window searches its reference mark near the
    // present position: the mark rescaled from the point's magnification
    // (magDownSteps above the present one), the image dark (brightness 0)
    // while it looks, its step machine started at 17; SeqTimer follows it
    // until it reaches 16.
    void SetOnePointSearchParams(int32_t magDownSteps);
    // SeqTimer's handler while a search runs: it stops once the search ended.
    void RestartSeqTimer();
    // 0 while the search runs, 1 the mark found, 2 not found. The end of a
    // search that did not find the mark gives the image its brightness back.
    [[nodiscard]] int32_t GetOnePointSearchResult();
    // The mark's shift (image pixels, Y up) when it was found, taken back out
    // of the process view's drift offset, the brightness given back; 0, 0
    // when it was not.
    void GetOnePointShift(double& X, double& Y);
    // The brightness the search set to 0, while the search holds it.
    double OnePointSavedBrightness = 0.0;
    bool OnePointBrightnessHeld = false;
    void RestoreOnePointBrightness();
    // The processing view's end of the point into its Status and the log;
    // a failure aborts the sequence.
    void RecordProcResult();
    // The measurement window's result into the point's Status and the log.
    void RecordMeasureResult();
    // The log text and Status of a processing end (state, error code) and of
    // a measurement result code.
    [[nodiscard]] static QString ProcResultText(uint8_t endState, uint8_t errorCode, int& status);
    [[nodiscard]] static QString MeasureResultText(uint8_t resultCode, int& status, bool& failed);
    void RefreshWaferMapRecipe();
    void AskWaferInfo();
    // The log table open (created when it cannot be opened); once per run
    // of the program a log of more than 10000 records is moved to
    // "BackAutoProcLog.txt" and started afresh.
    void OpenLogTable();
    void CloseTables();
    void RemoveRecipeFromLists(int32_t RecipeID);
    void FillRecipeTypeStr();
    // Adds a recipe to the three lists (all three always hold the same).
    void AddRecipeToLists(int32_t RecipeID, const QString& name);
    [[nodiscard]] static int32_t ItemRecipeID(const QListWidgetItem* item);
    void ListBoxRecipeMouseUp(QListWidget* list, int x, int y);
    void ListBoxExecRecipeClick(QObject* Sender);
    void TabSheetPlanShow(QObject* Sender);
    void TabSheetExeShow(QObject* Sender);
    void TabSheetRevShow(QObject* Sender);
    void DeleteSpecifiedRecipeClick(QObject* Sender);
    void ClearAllRecipeClick(QObject* Sender);
    // Deletes the points of the current recipe (with DeletePoint).
    void DeleteAllPoints();
    // Removes the plain files of a recipe data folder, then the folder when
    // it is empty; nothing outside the folder, no sub-folders.
    static void RemoveRecipeFolder(const QString& folder);
    void ShowSmoothingPara(QObject* Sender);

    // --- Recipe commands (FormAutoProcCommands.cpp) ---
    void KyrBtnNewRecipeClick(QObject* Sender);
    void KyrBtnEditRecipeClick(QObject* Sender);
    void KyrBtnLoadRecipeClick(QObject* Sender);
    void OpenPlanningForNew();
    void OpenPlanningForEdit();
    // The first recipe of the plan list current (the point table closed
    // when the list is empty).
    void SelectFirstRecipe();
    void SetCurrentRecipeGroup(const QString& groupName);
    void ClearCurrentRecipeGroup();
    void KyrLabelRecipeGroupNameMouseMove(QObject* Sender);
    // The point table on the point of SelectedProcID; false (after a
    // message when the point is gone) when it is not there.
    bool LocateSelectedPoint();
    void ShowPointMenuItems();
    void HidePointMenuItems();
    // A processed point's stored image measured again in the measure view.
    void DBImageRevClick(QObject* Sender);
    void PopupMenuRecipePopup(QObject* Sender);
    // The multi-slot box only on the machine type that has the cassette robot.
    void PageControlFaceChange(QObject* Sender);

    // --- Sequence modification (FormAutoProcModify.cpp) ---
    void PopupMenuProcDataPopup(QObject* Sender);
    void SeqStatClick(QObject* Sender);
    void DeleteSpecifiedSequenceClick(QObject* Sender);
    void ClearAllSequenceClick(QObject* Sender);
    void MonitoringPropertyClick(QObject* Sender);
    void ExchangeProcDataClick(QObject* Sender);
    void ExchangeTemplateImgClick(QObject* Sender);
    void ExchangeStagePositionClick(QObject* Sender);
    // Deletes the current point, and those of its files (program, drift
    // data, picture, reference, monitoring parameters) that no other point
    // of any recipe names.
    void DeletePoint();
    // The processing view's areas (and drift data) into the point's files,
    // each after its question, and its processing time; false when nothing
    // could be exchanged.
    bool ExchangeProcessData();
    // Source template index chosen in the template-source dialog.
    void ExchangeTemplateImage(int source = 1);
    // The files (with the ".msp" of each program) the stored points name,
    // into the set; false when the point table cannot be read.
    [[nodiscard]] static bool NamedPointFiles(std::set<QString>& named);

    // --- Service menu (FormAutoProcService.cpp) ---
    // Before the menu opens: its items show only for a user of level 3 or more.
    void PopupMenuServiceModePopup(QObject* Sender);
    void MenuAutoShiftDieNumberClick(QObject* Sender);

    // --- Points (FormAutoProcGrid.cpp) ---
    void SelectCurrentPoint();
    void ShowPointStatus();
    // The status texts and colours of a point.
    [[nodiscard]] static QString StatusText(int status);
    [[nodiscard]] static TColor StatusTextColor(int status);
    [[nodiscard]] static TColor StatusBackColor(int status);
    void DBGridCellClick(QTableView* grid, int row);
    void LoadPointFiles();
    void LoadThickCtrlRecipe();
    void LoadThickCtrlResult();
    void SaveThickCtrlResult();
    // The point's RefImgFile into DBImagePlan.
    void LoadPlanImage();
    void SetScanRotation(double angle);
    void PrepareMeasurePoint();
    [[nodiscard]] static QString GetMspFileName(const QString& fileName);
    [[nodiscard]] QString MakeMsemFolder(const QString& folder) const;
    // "Die(%2d,%2d)-(%2d,%2d)" into its four numbers; false (the numbers
    // found so far written) when a part is missing or not an integer.
    [[nodiscard]] static bool ParsePointName(const QString& name, int32_t& a, int32_t& b, int32_t& c, int32_t& d);
    void KyrBtnSaveRevImgClick(QObject* Sender);
    // Resizes an 8-bit picture into the destination's size (bilinear).
    static void ResizeBitmap(QImage& destination, const QImage& source);

    // --- Tables ---
    std::unique_ptr<Table> TableAutoProcRecipe; // "AutoProcRecipe.db"
    std::unique_ptr<Table> TableAutoProcData; // "AutoProcData.db", the points
    std::unique_ptr<Table> TableAutoProcRecipeGroup; // "AutoProcRecipeGroup.db"
    std::unique_ptr<Table> TableTempRecipeData; // "TempRecipeData.db": the recipe being edited
    std::unique_ptr<Table> TableTempProcData; // "TempProcData.db": the pattern of the points being built
    // "AutoProcLog.txt" in the common data location.
    std::unique_ptr<TextTable> TableAutoProcLog;
    bool LogTableChecked = false;
    // Which queue of the sequence runs: 0 align, 1 processing, 2 measurement, 3 none.
    uint8_t RunningQueue = 3;
    // The recipe the planning controls show: the recipe table, or its
    // working copy while a recipe is edited.
    TableModel* DataSourceAutoProcRecipe = nullptr;
    TableModel* DataSourceAutoProcData = nullptr;
    TableModel* DataSourceAutoProcRecipeGroup = nullptr;
    [[nodiscard]] Table* RecipeDataSet() const { return recipeDataSet_; }

    TDBFieldCtrl FieldCtrl;
    QStringList SubDieList;
    int32_t SelectedProcID = -1;
    bool RecipeGroupMode = false;
    QString CurrentRecipeGroupName;
    int32_t DieNoX = 0;
    int32_t DieNoY = 0;
    int32_t SubDieNoX = 0;
    int32_t SubDieNoY = 0;

    std::unique_ptr<TAutoProcPara> AutoProcPara;
    std::unique_ptr<TAutoProcSequence> AutoProcSeq;

    // Opens the three tables, making missing ones and moving a damaged one
    // aside as "<name>.bad" before a fresh one is made, and brings older
    // layouts up to date field group by field group, every row kept (old
    // points, which name no files, become "Disabled"). False, after a
    // message, when a table could not be opened or upgraded.
    bool CheckAutoProcTables();
    // Appends and posts a recipe with the values a new recipe starts with,
    // keyed after the last one; it becomes the current recipe.
    bool AppendNewRecipe();
    // Copies the current record of an open table to a new record keyed after
    // the last one, blobs included; the copy becomes current.
    void DuplicateRecord(Table& table);
    // The current record of the source into the working copies.
    void SnapshotRecipe(Table& source);
    void SnapshotPoint(Table& source);
    // Copies the fields, paired by position, whose values differ (blobs
    // always) into the destination's current record, as one change.
    void CopyChangedFields(Table& source, Table& destination);
    // The working copy back into the recipe table's current record.
    void ApplyRecipeEdit();
    // Points the recipe data source (and the point table's link) at a table.
    void SetRecipeDataSet(Table* table);
    // The point table shows only the points of the current recipe of the
    // recipe data source, in "RecipeID" order; unlinked, all points by ProcID.
    void LinkPointsToRecipe();
    void UnlinkPoints();
    [[nodiscard]] bool PointsLinked() const { return pointsLinked_; }

    // --- Building the points of a recipe ---
    // Makes the points of the current recipe (new mode: from the processing
    // records chosen in the planning wizard; edit mode: from the recipe's
    // first point) for a planning type: 0 Each Position, 1 Step Repeat,
    // 2 Wafer Map. All points are written, and an edited recipe's old ones
    // deleted, in one transaction. False, after a message, when nothing was
    // built.
    bool BuildRecipePoints(uint8_t recipeType);
    // Moves the existing points of a Step Repeat recipe to the wizard's
    // present stepping, in one transaction.
    bool UpdateStepPositions();
    // The process view's processing-data table, open (read directly when
    // there is no process view); nullptr when it cannot be opened.
    [[nodiscard]] Table* processingDataTable();
    // Set by the planning window's Save As: the working point copy is the
    // pattern of a recipe that has no points yet.
    bool PatternFromSnapshot = false;

    // --- Lookups ---
    [[nodiscard]] bool IsRecipeNameUsedByOther(int32_t recipeID, const QString& name);
    [[nodiscard]] bool RecipeNameExists(const QString& name);
    [[nodiscard]] bool RecipeGroupNameExists(const QString& groupName);
    void LocateRecipe(int32_t recipeID);
    // What the measurement window files its results under. Outside a run of
    // a wafer-map recipe the die numbers are 0; without a recipe, point or
    // wafer information (or with a recipe name that cannot be a folder
    // name) the folder and names are "None".
    [[nodiscard]] int32_t GetDieNoX() const;
    [[nodiscard]] int32_t GetDieNoY() const;
    [[nodiscard]] int32_t GetSubDieNoX() const;
    [[nodiscard]] int32_t GetSubDieNoY() const;
    [[nodiscard]] QString GetRecipeDataFolder() const;
    [[nodiscard]] QString GetPatternName() const;
    [[nodiscard]] QString GetRecipeName() const;
    // True when the step cell (column, row) is marked on the wizard's step map.
    [[nodiscard]] bool IsStepSkipped(int32_t column, int32_t row) const;
    // The selected sub-dies of a die of the active-die map into SubDieList
    // (sub-die 0 selected and listed when none is).
    void ListSelectedSubDies(int32_t dieIndex);
    // Moves every selected sub-die of the active, selected dies of a wafer
    // information one index up and stores the wafer information.
    bool ShiftSubDieSelection(int32_t waferInfoID);
    [[nodiscard]] bool IsPreSmoothing() const;
    [[nodiscard]] double GetAcbAdmissionLevel() const;
    [[nodiscard]] double GetWaferRotation() const;
    [[nodiscard]] double GetRelayTiltAngle(bool& flag, double angleA, double angleB) const;
    [[nodiscard]] double GetMatchTiltAngle(uint8_t kind, bool& flag) const;
    // Raises the process view's gas injector and waits for it, at most 51
    // times 0.2 s; false after "Gas Injector Moving Error !".
    bool RaiseGasGunAndWait();

protected:
    // Mouse moves over the current-group label.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildServiceMenu();
    void buildPointMenu();
    void attachRecipeMenu();
    // Shows the recipe-operation dialog on a Load page (0 recipe, 1 group)
    // or with a group row made or edited, the plan grid unbound meanwhile.
    void runRecipeOperation(int loadPage, bool newGroup, bool editGroup);
    void disableWhilePlanning(TKyrBtn* keep);
    // Removes those of deleted points' files that no stored point names.
    void removeUnnamedFiles(const QStringList& files);
    // While all points are deleted in one transaction: the files to remove
    // once it is committed.
    QStringList* pendingFiles_ = nullptr;
    void finishRun();
    void recordPointStatus(int status);
    void syncList(QListWidget* list);
    void openRecipeTable();
    void upgradeTable(Table& table, bool points);
    void followRecipe();
    void releaseRecipeButtons();

    Table* recipeDataSet_ = nullptr;
    class PointGridDelegate* gridDelegate_ = nullptr;
    int pointListener_ = -1;
    // Inside the Start handler's run (a second press releases Start).
    bool running_ = false;
    // From the press that starts a run to its end, preparation included.
    bool startBusy_ = false;
    bool pointsLinked_ = false;
    int recipeListener_ = -1;
    int tempRecipeListener_ = -1;
    // The processing-data table read directly when there is no process view.
    std::unique_ptr<Table> procDataTable_;
};

extern TFormAutoProc* FormAutoProc;
