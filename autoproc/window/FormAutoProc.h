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

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/config/DBFieldCtrl.h"
#include "platform/vcl/Forms.h"

class QListWidget;
class QTableView;
class Table;
class TableModel;
class TAutoProcPara;
class TAutoProcSequence;
class TKyrBtn;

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

    TKyrBtn* KyrBtnStart;
    // Released: automatic processing stops. A press that starts no sequence
    // is released again.
    void KyrBtnStartClick(QObject* Sender);
    // The window's close button; the main window's application buttons run
    // its handler when another application takes screen 1.
    TKyrBtn* KyrBtnClose;
    void KyrBtnCloseClick(QObject* Sender);
    // The recipe commands: down while a recipe is made or edited.
    TKyrBtn* KyrBtnNewRecipe;
    TKyrBtn* KyrBtnEditRecipe;
    TKyrBtn* KyrBtnLoadRecipe;
    QListWidget* ListBoxPlanRecipe;
    QTableView* DBGridPlanSeq;

    // --- Tables ---
    std::unique_ptr<Table> TableAutoProcRecipe; // "AutoProcRecipe.db"
    std::unique_ptr<Table> TableAutoProcData; // "AutoProcData.db", the points
    std::unique_ptr<Table> TableAutoProcRecipeGroup; // "AutoProcRecipeGroup.db"
    std::unique_ptr<Table> TableTempRecipeData; // "TempRecipeData.db": the recipe being edited
    std::unique_ptr<Table> TableTempProcData; // "TempProcData.db": the pattern of the points being built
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

private:
    void openRecipeTable();
    void upgradeTable(Table& table, bool points);
    void followRecipe();
    void releaseRecipeButtons();
    [[nodiscard]] Table* processingDataTable();

    Table* recipeDataSet_ = nullptr;
    bool pointsLinked_ = false;
    int recipeListener_ = -1;
    int tempRecipeListener_ = -1;
    // The processing-data table read directly when there is no process view.
    std::unique_ptr<Table> procDataTable_;
};

extern TFormAutoProc* FormAutoProc;
