#pragma once
// "Recipe Operation Dialog": chooses the recipes that go into the auto
// execution window's recipe lists, one by one or as a named recipe group,
// and creates, edits, copies and deletes recipe groups. It works on the auto
// execution window's recipe and group tables.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "autoproc/window/FormAutoProc.h"
#include "platform/vcl/Forms.h"

class QAction;
class QListWidget;
class QMenu;
class QTableView;
class RecipeGridColours;
class Table;
class TableModel;
class TEdit;
class TKyrBtn;
class TPageControl;
class TTabSheet;

class TFormRecipeOperation : public TForm
{
    Q_OBJECT
public:
    explicit TFormRecipeOperation(QWidget* parent = nullptr);
    ~TFormRecipeOperation() override;

    TPageControl* PageControlRecipeOperation;
    TTabSheet* TabSheetLoadRecipeBase; // "Load"
    TTabSheet* TabSheetNewEditRecipeGroup; // "New / Edit"
    TKyrBtn* KyrBtnOK;
    TKyrBtn* KyrBtnCancel;
    TKyrBtn* KyrBtnAllRecipe;
    TPageControl* PageControlLoadRecipe;
    TTabSheet* TabSheetLoadRecipe; // "Recipe"
    TTabSheet* TabSheetLoadRecipeGroup; // "Recipe Group"
    QTableView* DBGridRecipe;
    QTableView* DBGridRecipeFilter;
    QTableView* DBGridRecipeGroup;
    TKyrBtn* KyrBtnNewRecipeGroup;
    TKyrBtn* KyrBtnEditRecipeGroup;
    TKyrBtn* KyrBtnDeleteRecipeGroup;
    // The group editor.
    TKyrBtn* KyrBtnAddRecipe; // ">>"
    TKyrBtn* KyrBtnRemoveRecipe; // "<<"
    TKyrBtn* KyrBtnSaveRecipeGroup;
    TKyrBtn* KyrBtnSaveAsRecipeGroup;
    TKyrBtn* KyrBtnCancelRecipeGroup;
    TEdit* DBEditGroupName;
    QListWidget* ListBoxWaitingRecipe; // "Recipe List ", sorted by name
    QListWidget* ListBoxSelectedRecipe; // "Selected Recipe List ", in member order
    QMenu* PopupMenuRecipeGroup;
    QAction* MenuDeleteSpecifiedRecipeGroup;
    QAction* MenuClearAllRecipeGroup;

    // The recipes OK hands to the auto execution window, in order.
    std::vector<TRecipeData> LoadList;
    // The group chosen in a group grid (record number); -1 for none.
    int ChosenGroupRecNo = -1;
    // The group table's record when the dialog was shown; -1 when it was closed or empty.
    int GroupRecNoAtShow = -1;

    void FormShow(QObject* Sender) override;
    // Every way the dialog goes away (a button, the system): the recipe
    // filter off, the point table following the plan list, the plan page shown.
    void FormHide(QObject* Sender) override;

    // Page show handlers (run when the program selects a page).
    void TabSheetLoadRecipeShow(QObject* Sender);
    void TabSheetLoadRecipeGroupShow(QObject* Sender);
    void TabSheetNewEditRecipeGroupShow(QObject* Sender);
    // Selects a page of either page control and runs its show handler.
    void SelectPage(TTabSheet* sheet);

    // "Recipe" page: a click on a recipe row (with Ctrl it adds to the load list).
    void DBGridRecipeClick(int row, bool ctrl);
    // The recipe grid's context menu (attached once): beforePopup runs, then
    // the menu opens at the point asked for.
    void AttachRecipeMenu(QMenu* menu, std::function<void()> beforePopup);
    // The recipe of the grid's current row (the first row when none) chosen
    // as a plain click chooses it; nothing while the grid shows no table.
    void ChooseCurrentRecipe();
    // A click on a group row of the filter grid: only its members are shown.
    void DBGridRecipeFilterClick(int row);
    void KyrBtnAllRecipeClick(QObject* Sender);
    // "Recipe Group" page: a click on a group row (or its pop-up menu).
    void DBGridRecipeGroupClick(int row);
    void KyrBtnOKClick(QObject* Sender);
    void KyrBtnCancelClick(QObject* Sender);

    // The editor's two lists from the recipe table and, when a group is
    // edited, its member list.
    void FillRecipeLists();
    void KyrBtnAddRecipeClick(QObject* Sender);
    void KyrBtnRemoveRecipeClick(QObject* Sender);
    void KyrBtnSaveRecipeGroupClick(QObject* Sender);
    void KyrBtnSaveAsRecipeGroupClick(QObject* Sender);
    void KyrBtnCancelRecipeGroupClick(QObject* Sender);
    void KyrBtnNewRecipeGroupClick(QObject* Sender);
    void KyrBtnEditRecipeGroupClick(QObject* Sender);
    void KyrBtnDeleteRecipeGroupClick(QObject* Sender);
    void MenuDeleteSpecifiedRecipeGroupClick(QObject* Sender);
    void MenuClearAllRecipeGroupClick(QObject* Sender);

    // The recipe table's current recipe alone into the auto execution window's lists.
    void LoadCurrentRecipe();
    // Empties the load list and disables OK.
    void ClearLoadList();

    // The colours the three grids paint a row with (for the grids and tests).
    [[nodiscard]] RecipeGridColours* RecipeColours() const { return recipeColours_; }
    [[nodiscard]] RecipeGridColours* GroupColours() const { return groupColours_; }

private:
    [[nodiscard]] static Table* recipes();
    [[nodiscard]] static Table* groups();
    [[nodiscard]] static bool holds(const Table* t);
    void bindModels();
    void clearSelection();
    void filterOff();
    void repaintGrids();
    void releaseGroupButtons();
    void addToList(QListWidget* list, int32_t id, const QString& name);
    void moveSelected(QListWidget* from, QListWidget* to);
    [[nodiscard]] bool rowIsLoaded(int row) const;

    TableModel* recipeModel_ = nullptr;
    TableModel* groupModel_ = nullptr;
    RecipeGridColours* recipeColours_ = nullptr;
    RecipeGridColours* groupColours_ = nullptr;
    bool closing_ = false;
};

extern TFormRecipeOperation* FormRecipeOperation;
