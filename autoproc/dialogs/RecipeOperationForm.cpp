/*
 * Lets the operator pick single recipes or a recipe group for automatic execution, and create,
 * edit and delete groups. Two nested page controls with hidden tabs hold the pages; SelectPage
 * switches them and runs the page's show step. The recipe and group tables belong to the auto
 * execution window, so the dialog borrows them and moves their current record. Picks collect in
 * LoadList or ChosenGroupRecNo, OK turns them into that window's recipe lists, and FormHide resets
 * the dialog. The Down states of New and Edit tell the editor which kind of edit is going on.
 */
#include "autoproc/dialogs/RecipeOperationForm.h"

#include <set>

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <QVariantMap>

#include "autoproc/dialogs/RecipeGridColours.h"
#include "autoproc/dialogs/RecipeGroupMembers.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/StopDialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

TFormRecipeOperation* FormRecipeOperation = nullptr;

namespace recipeoperation
{
const QString kRecipeID = QStringLiteral("RecipeID");

// Each click toggles an item in these lists. The waiting list is sorted by name; the selected list
// is not, because its order is the order stored for the group.
QListWidget* makeList(QWidget* parent, const char* name, QRect r, bool sorted)
{
    auto* l = recipeui::Place(new QListWidget(parent), name, r);
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    l->setSortingEnabled(sorted);
    return l;
}


void hideTabs(TPageControl* pc)
{
    // Pages change by code alone, since a tab click would go past SelectPage.
    pc->tabBar()->hide();
}
} // namespace recipeoperation

TFormRecipeOperation::TFormRecipeOperation(QWidget* parent)
    : TForm(parent)
{
    using namespace recipeui;
    using recipeoperation::makeList;
    setObjectName(QStringLiteral("FormRecipeOperation"));
    setWindowTitle(QStringLiteral("Recipe Operation Dialog"));
    setFixedSize(578, 455);
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;

    PageControlRecipeOperation = Place(new TPageControl(this), "PageControlRecipeOperation", QRect(0, 0, 578, 455));
    recipeoperation::hideTabs(PageControlRecipeOperation);
    TabSheetLoadRecipeBase = new TTabSheet(PageControlRecipeOperation, QStringLiteral("Load"));
    TabSheetLoadRecipeBase->setObjectName(QStringLiteral("TabSheetLoadRecipeBase"));
    TabSheetNewEditRecipeGroup = new TTabSheet(PageControlRecipeOperation, QStringLiteral("New / Edit"));
    TabSheetNewEditRecipeGroup->setObjectName(QStringLiteral("TabSheetNewEditRecipeGroup"));

    // Load.
    QWidget* load = TabSheetLoadRecipeBase;
    KyrBtnOK = Button(load, "KyrBtnOK", "OK", QRect(8, 6, 90, 40));
    KyrBtnCancel = Button(load, "KyrBtnCancel", "Cancel", QRect(104, 6, 90, 40));
    KyrBtnAllRecipe = Button(load, "KyrBtnAllRecipe", "All  Recipe", QRect(440, 6, 120, 40));
    // FormShow brings it up when there is a group to filter by.
    KyrBtnAllRecipe->setVisible(false);
    PageControlLoadRecipe = Place(new TPageControl(load), "PageControlLoadRecipe", QRect(0, 52, 574, 396));
    recipeoperation::hideTabs(PageControlLoadRecipe);
    TabSheetLoadRecipe = new TTabSheet(PageControlLoadRecipe, QStringLiteral("Recipe"));
    TabSheetLoadRecipe->setObjectName(QStringLiteral("TabSheetLoadRecipe"));
    TabSheetLoadRecipeGroup = new TTabSheet(PageControlLoadRecipe, QStringLiteral("Recipe Group"));
    TabSheetLoadRecipeGroup->setObjectName(QStringLiteral("TabSheetLoadRecipeGroup"));

    // Both can be null while the auto execution window does not exist; bindModels puts the tables
    // in later.
    Table* r = recipes();
    Table* g = groups();
    recipeModel_ = new TableModel(r, this);
    recipeModel_->SetFieldNames({ QStringLiteral("Name"), QStringLiteral("RecipeTypeStr") });
    recipeModel_->SetTitle(QStringLiteral("Name"), QStringLiteral("Recipe Name"));
    recipeModel_->SetTitle(QStringLiteral("RecipeTypeStr"), QStringLiteral("Planning Type"));
    groupModel_ = new TableModel(g, this);
    groupModel_->SetFieldNames({ QStringLiteral("GroupName"), QStringLiteral("MemberCount") });
    groupModel_->SetTitle(QStringLiteral("GroupName"), QStringLiteral("Recipe Group Name"));
    groupModel_->SetTitle(QStringLiteral("MemberCount"), QStringLiteral("Members"));

    // Rows count from 0 and records from 1, so row 4 is the chosen group when ChosenGroupRecNo is
    // 5. The current row's colour covers the mark's.
    recipeColours_ = new RecipeGridColours(
        this, [this](int row) { return rowIsLoaded(row); }, [this] { return recipeModel_->CurrentRow(); });
    groupColours_ = new RecipeGridColours(
        this,
        [this](int row) { return holds(groups()) && row + 1 == ChosenGroupRecNo; },
        [this] { return groupModel_->CurrentRow(); });

    DBGridRecipe = Grid(TabSheetLoadRecipe, "DBGridRecipe", QRect(4, 4, 562, 210), recipeModel_);
    DBGridRecipe->setColumnWidth(0, 400);
    DBGridRecipe->setColumnWidth(1, 130);
    DBGridRecipe->setItemDelegate(recipeColours_);
    // The picks live in LoadList and are painted by the delegate, so the grid needs no selection
    // of its own.
    DBGridRecipe->setSelectionMode(QAbstractItemView::NoSelection);
    // The policy only makes the grid report the request; AttachRecipeMenu connects the menu that
    // answers it.
    if (FormAutoProc)
        DBGridRecipe->setContextMenuPolicy(Qt::CustomContextMenu);
    // Shares its model with DBGridRecipeGroup, so both grids show the same current group.
    DBGridRecipeFilter = Grid(TabSheetLoadRecipe, "DBGridRecipeFilter", QRect(4, 220, 562, 140), groupModel_);
    DBGridRecipeFilter->setColumnWidth(0, 400);
    DBGridRecipeFilter->setItemDelegate(groupColours_);
    DBGridRecipeFilter->setContextMenuPolicy(Qt::CustomContextMenu);

    KyrBtnNewRecipeGroup = Button(TabSheetLoadRecipeGroup, "KyrBtnNewRecipeGroup", "New", QRect(8, 6, 80, 40));
    KyrBtnEditRecipeGroup = Button(TabSheetLoadRecipeGroup, "KyrBtnEditRecipeGroup", "Edit", QRect(94, 6, 80, 40));
    KyrBtnDeleteRecipeGroup
        = Button(TabSheetLoadRecipeGroup, "KyrBtnDeleteRecipeGroup", "Delete", QRect(180, 6, 80, 40));
    // Different group indexes, 11 and 12, keep the two buttons independent; all-up lets each be
    // released.
    int index = 11;
    for (TKyrBtn* b : { KyrBtnNewRecipeGroup, KyrBtnEditRecipeGroup }) {
        b->setGroupIndex(index++);
        b->setAllowAllUp(true);
    }
    DBGridRecipeGroup = Grid(TabSheetLoadRecipeGroup, "DBGridRecipeGroup", QRect(4, 52, 562, 308), groupModel_);
    DBGridRecipeGroup->setColumnWidth(0, 400);
    DBGridRecipeGroup->setItemDelegate(groupColours_);
    DBGridRecipeGroup->setContextMenuPolicy(Qt::CustomContextMenu);
    // A grid's columns come and go with its table (closed, opened, filled
    // again), each back at the header's default width: the names' columns
    // get their width again each time.
    const auto nameColumnWidths = [this] {
        DBGridRecipe->setColumnWidth(0, 400);
        DBGridRecipe->setColumnWidth(1, 130);
        DBGridRecipeFilter->setColumnWidth(0, 400);
        DBGridRecipeGroup->setColumnWidth(0, 400);
    };
    for (TableModel* m : { recipeModel_, groupModel_ }) {
        // Qt calls slots in the order they were connected. Grid connected its fit to contents
        // earlier, so these fixed widths come after it and win.
        connect(m, &QAbstractItemModel::modelReset, this, nameColumnWidths);
        connect(m, &QAbstractItemModel::columnsInserted, this, nameColumnWidths);
    }

    // Editor.
    QWidget* ed = TabSheetNewEditRecipeGroup;
    auto* nameLabel = Place(new TLabel(QStringLiteral("Group Name :"), ed), "LabelGroupName", QRect(8, 12, 110, 24));
    (void)nameLabel;
    DBEditGroupName = Place(new TEdit(ed), "DBEditGroupName", QRect(120, 10, 440, 26));
    DBEditGroupName->setMaxLength(64);
    Place(new TLabel(QStringLiteral("Recipe List "), ed), "LabelWaitingRecipe", QRect(8, 48, 200, 22));
    Place(new TLabel(QStringLiteral("Selected Recipe List "), ed), "LabelSelectedRecipe", QRect(330, 48, 230, 22));
    ListBoxWaitingRecipe = makeList(ed, "ListBoxWaitingRecipe", QRect(8, 72, 232, 300), true);
    ListBoxSelectedRecipe = makeList(ed, "ListBoxSelectedRecipe", QRect(330, 72, 232, 300), false);
    KyrBtnAddRecipe = Button(ed, "KyrBtnAddRecipe", ">>", QRect(252, 150, 66, 40));
    KyrBtnRemoveRecipe = Button(ed, "KyrBtnRemoveRecipe", "<<", QRect(252, 220, 66, 40));
    KyrBtnSaveRecipeGroup = Button(ed, "KyrBtnSaveRecipeGroup", "Save", QRect(8, 384, 100, 40));
    KyrBtnSaveAsRecipeGroup = Button(ed, "KyrBtnSaveAsRecipeGroup", "Save As", QRect(114, 384, 100, 40));
    KyrBtnCancelRecipeGroup = Button(ed, "KyrBtnCancelRecipeGroup", "Cancel", QRect(460, 384, 100, 40));

    PopupMenuRecipeGroup = new QMenu(this);
    PopupMenuRecipeGroup->setObjectName(QStringLiteral("PopupMenuRecipeGroup"));
    MenuDeleteSpecifiedRecipeGroup = PopupMenuRecipeGroup->addAction(QStringLiteral("Delete Specified Recipe Group"));
    MenuClearAllRecipeGroup = PopupMenuRecipeGroup->addAction(QStringLiteral("Clear All Recipe Group"));

    // Handlers.
    KyrBtnOK->OnClick = [this](QObject* s) { KyrBtnOKClick(s); };
    KyrBtnCancel->OnClick = [this](QObject* s) { KyrBtnCancelClick(s); };
    KyrBtnAllRecipe->OnClick = [this](QObject* s) { KyrBtnAllRecipeClick(s); };
    KyrBtnNewRecipeGroup->OnClick = [this](QObject* s) { KyrBtnNewRecipeGroupClick(s); };
    KyrBtnEditRecipeGroup->OnClick = [this](QObject* s) { KyrBtnEditRecipeGroupClick(s); };
    KyrBtnDeleteRecipeGroup->OnClick = [this](QObject* s) { KyrBtnDeleteRecipeGroupClick(s); };
    KyrBtnAddRecipe->OnClick = [this](QObject* s) { KyrBtnAddRecipeClick(s); };
    KyrBtnRemoveRecipe->OnClick = [this](QObject* s) { KyrBtnRemoveRecipeClick(s); };
    KyrBtnSaveRecipeGroup->OnClick = [this](QObject* s) { KyrBtnSaveRecipeGroupClick(s); };
    KyrBtnSaveAsRecipeGroup->OnClick = [this](QObject* s) { KyrBtnSaveAsRecipeGroupClick(s); };
    KyrBtnCancelRecipeGroup->OnClick = [this](QObject* s) { KyrBtnCancelRecipeGroupClick(s); };
    // The signal comes for any mouse button, so a right press picks the recipe under it as well.
    connect(DBGridRecipe, &QTableView::pressed, this, [this](const QModelIndex& i) {
        DBGridRecipeClick(i.row(), QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    connect(DBGridRecipeFilter, &QTableView::pressed, this, [this](const QModelIndex& i) {
        DBGridRecipeFilterClick(i.row());
    });
    connect(DBGridRecipeGroup, &QTableView::pressed, this, [this](const QModelIndex& i) {
        DBGridRecipeGroupClick(i.row());
    });
    for (QTableView* grid : { DBGridRecipeFilter, DBGridRecipeGroup })
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
            // Opening the menu over a group chooses it, as a click does.
            const QModelIndex i = grid->indexAt(at);
            // Over an empty part of the grid the current group is taken.
            DBGridRecipeGroupClick(i.isValid() ? i.row() : groupModel_->CurrentRow());
            PopupMenuRecipeGroup->popup(grid->viewport()->mapToGlobal(at));
        });
    connect(MenuDeleteSpecifiedRecipeGroup, &QAction::triggered, this,
        [this] { MenuDeleteSpecifiedRecipeGroupClick(MenuDeleteSpecifiedRecipeGroup); });
    connect(MenuClearAllRecipeGroup, &QAction::triggered, this,
        [this] { MenuClearAllRecipeGroupClick(MenuClearAllRecipeGroup); });

    // Names the operator typed in his own language.
    for (QWidget* w : { static_cast<QWidget*>(DBGridRecipe), static_cast<QWidget*>(DBGridRecipeGroup),
             static_cast<QWidget*>(DBGridRecipeFilter) }) {
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
    PageControlRecipeOperation->setActivePage(TabSheetLoadRecipeBase);
    PageControlLoadRecipe->setActivePage(TabSheetLoadRecipe);
}

TFormRecipeOperation::~TFormRecipeOperation()
{
    if (FormRecipeOperation == this)
        FormRecipeOperation = nullptr;
}

Table* TFormRecipeOperation::recipes()
{
    // Asked anew at each use, as the window can be made or destroyed while this dialog exists;
    // null without it.
    return FormAutoProc ? FormAutoProc->TableAutoProcRecipe.get() : nullptr;
}

Table* TFormRecipeOperation::groups()
{
    return FormAutoProc ? FormAutoProc->TableAutoProcRecipeGroup.get() : nullptr;
}

bool TFormRecipeOperation::holds(const Table* t)
{
    // The test to make before reading fields: a table that exists, is open and has a record.
    return t && t->Active() && !t->IsEmpty();
}

bool TFormRecipeOperation::rowIsLoaded(int row) const
{
    // Runs while rows are painted, so it reads the ID by record number instead of making that
    // record current.
    Table* r = recipes();
    if (!holds(r))
        return false;
    const TField* id = r->FindField(recipeoperation::kRecipeID);
    if (!id)
        return false;
    const int32_t recipeID = r->DisplayValueAt(row + 1, id->Index()).toInt();
    for (const TRecipeData& d : LoadList)
        if (d.RecipeID == recipeID)
            return true;
    return false;
}

void TFormRecipeOperation::clearSelection()
{
    DBGridRecipe->clearSelection();
}

void TFormRecipeOperation::filterOff()
{
    // A filter left from DBGridRecipeFilterClick hides recipes, so lookups of group members switch
    // it off first.
    if (Table* r = recipes(); r && r->Active())
        r->SetFiltered(false);
}

void TFormRecipeOperation::repaintGrids()
{
    // Row colours depend on LoadList and ChosenGroupRecNo, which the models know nothing about, so
    // a change there needs this repaint.
    for (QTableView* g : { DBGridRecipe, DBGridRecipeFilter, DBGridRecipeGroup })
        g->viewport()->update();
}

void TFormRecipeOperation::releaseGroupButtons()
{
    KyrBtnNewRecipeGroup->setDown(false);
    KyrBtnEditRecipeGroup->setDown(false);
}

void TFormRecipeOperation::bindModels()
{
    // The auto execution window's tables, whenever it was made.
    if (recipeModel_->GetTable() != recipes())
        recipeModel_->SetTable(recipes());
    if (groupModel_->GetTable() != groups())
        groupModel_->SetTable(groups());
}

// Setting the active page does not prepare it; the matching show step is called here. The base
// page has none and passes on to whichever inner page is active.
void TFormRecipeOperation::SelectPage(TTabSheet* sheet)
{
    if (!sheet)
        return;
    bindModels();
    sheet->PageControl()->setActivePage(sheet);
    if (sheet == TabSheetLoadRecipe)
        TabSheetLoadRecipeShow(sheet);
    else if (sheet == TabSheetLoadRecipeGroup)
        TabSheetLoadRecipeGroupShow(sheet);
    else if (sheet == TabSheetNewEditRecipeGroup)
        TabSheetNewEditRecipeGroupShow(sheet);
    else if (sheet == TabSheetLoadRecipeBase)
        SelectPage(PageControlLoadRecipe->ActivePage());
}

// ---------------------------------------------------------------- showing

void TFormRecipeOperation::FormShow(QObject*)
{
    bindModels();
    closing_ = false;
    clearSelection();
    LoadList.clear();
    GroupRecNoAtShow = -1;
    // The group record at opening is remembered for Cancel. With groups present, OK waits for a
    // pick.
    if (Table* g = groups(); holds(g)) {
        GroupRecNoAtShow = g->RecNo();
        KyrBtnOK->setEnabled(false);
        KyrBtnAllRecipe->setVisible(PageControlLoadRecipe->ActivePage() == TabSheetLoadRecipe);
    }
    SelectPage(PageControlRecipeOperation->ActivePage());
    repaintGrids();
}

void TFormRecipeOperation::TabSheetLoadRecipeShow(QObject*)
{
    DBGridRecipeFilter->setModel(groupModel_);
    DBGridRecipe->setModel(recipeModel_);
    // Both grids start on their last record.
    for (Table* t : { recipes(), groups() })
        if (holds(t))
            t->Last();
}

void TFormRecipeOperation::TabSheetLoadRecipeGroupShow(QObject*)
{
    DBGridRecipeGroup->setModel(groupModel_);
    if (Table* g = groups(); holds(g))
        g->Last();
}

void TFormRecipeOperation::TabSheetNewEditRecipeGroupShow(QObject*)
{
    // Shows the name of the table's current group, so New and Edit must have made the right record
    // current beforehand.
    Table* g = groups();
    DBEditGroupName->setText(holds(g) ? g->FieldByName(QStringLiteral("GroupName")).AsString() : QString());
}

// ---------------------------------------------------------------- picking recipes and groups

void TFormRecipeOperation::AttachRecipeMenu(QMenu* menu, std::function<void()> beforePopup)
{
    QTableView* grid = DBGridRecipe;
    // The property marks a grid that has its menu; a second connection would open the menu twice.
    if (!grid || !menu || grid->property("kyrRecipeMenu").toBool())
        return;
    grid->setProperty("kyrRecipeMenu", true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so destroying it ends the connection. beforePopup runs
    // first and can prepare the entries.
    connect(grid, &QWidget::customContextMenuRequested, menu,
        [menu, grid, beforePopup = std::move(beforePopup)](const QPoint& at) {
            if (beforePopup)
                beforePopup();
            menu->popup(grid->viewport()->mapToGlobal(at));
        });
}

void TFormRecipeOperation::ChooseCurrentRecipe()
{
    if (!DBGridRecipe->model())
        return;
    // Works like a plain click on the current row, or on the first row if none is current, and so
    // replaces earlier picks.
    const QModelIndex current = DBGridRecipe->currentIndex();
    DBGridRecipeClick(current.isValid() ? current.row() : 0, false);
}

// A plain click replaces the picks, a Ctrl-click adds or removes one. Clicking 7, then
// Ctrl-clicking 3 and 12, gives 7, 3, 12; Ctrl-clicking 3 again leaves 7, 12. OK hands the recipes
// over in this order.
void TFormRecipeOperation::DBGridRecipeClick(int row, bool ctrl)
{
    bindModels();
    Table* r = recipes();
    if (!holds(r) || row < 0 || row >= r->RecordCount())
        return;
    KyrBtnOK->setEnabled(true);
    if (!ctrl)
        LoadList.clear();
    // Moves the table to the clicked row, since the fields below are read from the current record.
    recipeModel_->SetCurrentRow(row);
    const int32_t id = r->FieldByName(recipeoperation::kRecipeID).AsInteger();
    const QString name = r->FieldByName(QStringLiteral("Name")).AsString();
    // A Ctrl-click on a recipe already chosen takes it out again, as it
    // leaves the grid's selection.
    bool removed = false;
    for (auto it = LoadList.begin(); ctrl && it != LoadList.end(); ++it)
        if (it->RecipeID == id) {
            LoadList.erase(it);
            removed = true;
            // Erasing makes the iterator invalid, so the loop must end here.
            break;
        }
    if (!removed)
        LoadList.emplace_back(id, name);
    repaintGrids();
}

// Narrows the recipe grid to one group's members. Earlier picks are dropped and OK is disabled,
// because a recipe still has to be picked from the narrowed list.
void TFormRecipeOperation::DBGridRecipeFilterClick(int row)
{
    bindModels();
    ChosenGroupRecNo = -1;
    LoadList.clear();
    clearSelection();
    filterOff();
    KyrBtnOK->setEnabled(false);
    Table* g = groups();
    Table* r = recipes();
    if (holds(g) && r && r->Active()) {
        // A row outside the table leaves the current group in place, and that group is used.
        if (row >= 0 && row < g->RecordCount())
            groupModel_->SetCurrentRow(row);
        ChosenGroupRecNo = g->RecNo();
        // If the text cannot be read to its end, the IDs before the bad item still form the
        // filter.
        std::vector<int32_t> ids;
        (void)recipegroup::ReadMemberList(g->FieldByName(QStringLiteral("MemberList")).AsString(), ids);
        // The members as bound values: the list's text never becomes part
        // of the condition.
        QStringList terms;
        QVariantMap values;
        // Members 7, 3 and 12 give "RecipeID = :m0 OR RecipeID = :m1 OR RecipeID = :m2", with m0 =
        // 7, m1 = 3 and m2 = 12.
        for (size_t i = 0; i < ids.size(); ++i) {
            const QString key = QStringLiteral("m%1").arg(i);
            terms << QStringLiteral("RecipeID = :") + key;
            values.insert(key, ids[i]);
        }
        // A group without members sets no filter, so the grid goes on showing all recipes.
        if (!terms.isEmpty()) {
            r->SetFilter(terms.join(QStringLiteral(" OR ")), values);
            r->SetFiltered(true);
        }
    }
    repaintGrids();
}

void TFormRecipeOperation::KyrBtnAllRecipeClick(QObject*)
{
    // Undoes a group filter and starts the picking over.
    ChosenGroupRecNo = -1;
    LoadList.clear();
    clearSelection();
    filterOff();
    KyrBtnOK->setEnabled(false);
    repaintGrids();
}

void TFormRecipeOperation::DBGridRecipeGroupClick(int row)
{
    bindModels();
    // Choosing a group only records its number; its members are looked up when OK is pressed.
    KyrBtnOK->setEnabled(true);
    Table* g = groups();
    if (!holds(g)) {
        ChosenGroupRecNo = -1;
    } else {
        if (row >= 0 && row < g->RecordCount())
            groupModel_->SetCurrentRow(row);
        ChosenGroupRecNo = g->RecNo();
    }
    repaintGrids();
}

void TFormRecipeOperation::KyrBtnOKClick(QObject*)
{
    TFormAutoProc* w = FormAutoProc;
    if (!w)
        return;
    // The window's lists are emptied before the picks are known to be good, so a group that fails
    // to load leaves them empty.
    AutoProcClearRecipeLists();
    Table* r = recipes();
    Table* g = groups();
    // The active inner page decides what OK means: a chosen group is expanded into its members,
    // while on the recipe page LoadList is taken as it stands.
    if (PageControlLoadRecipe->ActivePage() == TabSheetLoadRecipeGroup && ChosenGroupRecNo >= 0 && holds(g)) {
        g->SetRecNo(ChosenGroupRecNo);
        const QString groupName = g->FieldByName(QStringLiteral("GroupName")).AsString();
        std::vector<int32_t> ids;
        // Starts as the result of reading the list, so an unreadable list ends in the same message
        // as a missing recipe.
        bool found = recipegroup::ReadMemberList(g->FieldByName(QStringLiteral("MemberList")).AsString(), ids);
        LoadList.clear();
        // Locate has to see every recipe, including those a group filter hides.
        filterOff();
        for (const int32_t id : ids) {
            if (!found)
                break;
            r->First();
            found = holds(r) && r->Locate(recipeoperation::kRecipeID, id);
            if (found)
                LoadList.emplace_back(id, r->FieldByName(QStringLiteral("Name")).AsString());
        }
        if (!found) {
            // A group loads whole or not at all: if 3 is missing from 7, 3, 12, the 7 already
            // found is dropped too.
            ErrorAtStopPosition(QStringLiteral("Cannot Find Grouping Recipe. Please Reconfirm Recipe List."));
            LoadList.clear();
        }
        // A group that could not be loaded is not the current group.
        if (found)
            w->SetCurrentRecipeGroup(groupName);
        else
            w->ClearCurrentRecipeGroup();
    } else if (PageControlLoadRecipe->ActivePage() == TabSheetLoadRecipe) {
        w->ClearCurrentRecipeGroup();
    }
    // The order of LoadList becomes the order in which recipes enter the window's lists.
    for (const TRecipeData& d : LoadList)
        w->AddRecipeToLists(d.RecipeID, d.Name);
    setModalResult(mrOk);
    // LoadCurrentRecipe gets here without the dialog shown. Nothing is hidden then, so the tidying
    // up is called directly.
    if (!isVisible())
        FormHide(this);
}

void TFormRecipeOperation::KyrBtnCancelClick(QObject*)
{
    LoadList.clear();
    // Choosing a group moved the shared table; it goes back to the record it had when the dialog
    // opened.
    if (Table* g = groups(); GroupRecNoAtShow >= 0 && ChosenGroupRecNo >= 0 && holds(g))
        g->SetRecNo(GroupRecNoAtShow);
    setModalResult(mrCancel);
    if (!isVisible())
        FormHide(this);
}

void TFormRecipeOperation::FormHide(QObject*)
{
    // The cancel handler called below can call FormHide again; the flag stops that second pass.
    if (closing_)
        return;
    closing_ = true;
    filterOff();
    // A new group has its record from the start, so leaving the editor without saving must delete
    // it. This has to come before releaseGroupButtons, because the cancel handler tests the
    // button's Down state.
    if (PageControlRecipeOperation->ActivePage() == TabSheetNewEditRecipeGroup && KyrBtnNewRecipeGroup->Down())
        KyrBtnCancelRecipeGroupClick(this);
    if (TFormAutoProc* w = FormAutoProc) {
        Table& points = *w->TableAutoProcData;
        // Keeps the points table open only while recipes are planned: it is opened and linked for
        // the first ones and closed when none are left.
        if (AutoProcPlanRecipeCount() > 0) {
            if (!points.Active()) {
                points.Open();
                w->LinkPointsToRecipe();
            }
        } else if (points.Active()) {
            points.Close();
        }
    }
    releaseGroupButtons();
    ChosenGroupRecNo = -1;
    GroupRecNoAtShow = -1;
    // The next showing starts on the load page, not in the editor.
    PageControlRecipeOperation->setActivePage(TabSheetLoadRecipeBase);
    AutoProcShowPlanningPage();
    closing_ = false;
}

void TFormRecipeOperation::LoadCurrentRecipe()
{
    Table* r = recipes();
    if (!holds(r))
        return;
    LoadList.clear();
    // KyrBtnOKClick goes by the active page, so the recipe page must be set or a group might be
    // loaded instead.
    PageControlLoadRecipe->setActivePage(TabSheetLoadRecipe);
    KyrBtnOK->setEnabled(true);
    LoadList.emplace_back(r->FieldByName(recipeoperation::kRecipeID).AsInteger(),
        r->FieldByName(QStringLiteral("Name")).AsString());
    KyrBtnOKClick(this);
}

void TFormRecipeOperation::ClearLoadList()
{
    LoadList.clear();
    KyrBtnOK->setEnabled(false);
}

// ---------------------------------------------------------------- the group editor

void TFormRecipeOperation::addToList(QListWidget* list, int32_t id, const QString& name)
{
    auto* item = new QListWidgetItem(name);
    // The ID travels with the item between the two lists, and saving reads it back from here; the
    // name is for display.
    item->setData(Qt::UserRole, id);
    list->addItem(item);
}

void TFormRecipeOperation::FillRecipeLists()
{
    // Splits the recipes between the two lists: members of the edited group on the selected side
    // in their stored order, all others on the waiting side. For a new group every recipe is
    // waiting.
    for (QListWidget* l : { ListBoxWaitingRecipe, ListBoxSelectedRecipe })
        l->clear();
    Table* r = recipes();
    if (!holds(r)) {
        MessageDlgPos(QStringLiteral("Recipe is Nothing."), TMsgDlgType::mtConfirmation, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    // With a filter on, hidden members would be taken for deleted recipes and left out.
    filterOff();
    std::set<int32_t> members;
    Table* g = groups();
    if (KyrBtnEditRecipeGroup->Down() && holds(g)) {
        std::vector<int32_t> ids;
        (void)recipegroup::ReadMemberList(g->FieldByName(QStringLiteral("MemberList")).AsString(), ids);
        for (const int32_t id : ids) {
            r->First();
            if (!r->Locate(recipeoperation::kRecipeID, id))
                continue; // a recipe deleted since: left out
            addToList(ListBoxSelectedRecipe, id, r->FieldByName(QStringLiteral("Name")).AsString());
            members.insert(id);
        }
    }
    for (const QVariantList& rec : r->ReadRecords({ recipeoperation::kRecipeID, QStringLiteral("Name") })) {
        const int32_t id = rec[0].toInt();
        // For members 7 and 3 of recipes 1, 3, 7 and 9, the waiting list gets 1 and 9.
        if (!members.count(id))
            addToList(ListBoxWaitingRecipe, id, rec[1].toString());
    }
    ListBoxWaitingRecipe->sortItems();
}

void TFormRecipeOperation::moveSelected(QListWidget* from, QListWidget* to)
{
    // In list order, each selected item to the end of the other list.
    for (int i = 0; i < from->count();) {
        // The index advances only past items that stay. With rows 1 and 2 selected, taking row 1
        // moves the other into its place, so row 1 is looked at again.
        if (!from->item(i)->isSelected()) {
            ++i;
            continue;
        }
        // Taking the item gives up the list's ownership, and adding it hands it to the other list.
        QListWidgetItem* item = from->takeItem(i);
        item->setSelected(false);
        to->addItem(item);
        // An item still selected here would go straight back with the opposite button.
        item->setSelected(false);
    }
}

void TFormRecipeOperation::KyrBtnAddRecipeClick(QObject*)
{
    if (ListBoxWaitingRecipe->selectedItems().isEmpty()) {
        MessageDlgPos(QStringLiteral("Selecting Recipe is Nothing."), TMsgDlgType::mtConfirmation, mbOK, 0, kMessageX,
            kMessageY);
        return;
    }
    moveSelected(ListBoxWaitingRecipe, ListBoxSelectedRecipe);
}

void TFormRecipeOperation::KyrBtnRemoveRecipeClick(QObject*)
{
    if (ListBoxSelectedRecipe->selectedItems().isEmpty())
        return;
    moveSelected(ListBoxSelectedRecipe, ListBoxWaitingRecipe);
    ListBoxWaitingRecipe->sortItems();
}

// Writes the editor's name and selected list into the table's current group, then loads that group
// as if OK had been pressed on it.
void TFormRecipeOperation::KyrBtnSaveRecipeGroupClick(QObject*)
{
    Table* g = groups();
    if (!holds(g))
        return;
    // Collected from top to bottom, so the order on screen is the order stored.
    std::vector<int32_t> ids;
    for (int i = 0; i < ListBoxSelectedRecipe->count(); ++i)
        ids.push_back(ListBoxSelectedRecipe->item(i)->data(Qt::UserRole).toInt());
    const QString list = recipegroup::WriteMemberList(ids);
    // A list cut to the field's length would name other recipes.
    if (list.size() > recipegroup::kMemberListMax) {
        // Checked before the record is touched. With three-digit IDs, 64 recipes take 64 * 3 + 63
        // = 255 characters and fit, while 65 take 259 and do not.
        ErrorAtStopPosition(QStringLiteral("The recipe group has too many recipes to be stored "
                                                 "(%1 characters of %2). Please remove some recipes from the "
                                                 "Selected Recipe List.")
                                      .arg(list.size())
                                      .arg(recipegroup::kMemberListMax));
        return;
    }
    g->Edit();
    g->FieldByName(QStringLiteral("GroupName")).SetAsString(DBEditGroupName->text());
    g->FieldByName(QStringLiteral("MemberCount")).SetAsInteger(static_cast<int>(ids.size()));
    g->FieldByName(QStringLiteral("MemberList")).SetAsString(list);
    g->Post();
    // Released before the OK step: FormHide treats a New button still down on the editor page as
    // an abandoned group and would delete the record just saved.
    releaseGroupButtons();
    PageControlRecipeOperation->setActivePage(TabSheetLoadRecipeBase);
    PageControlLoadRecipe->setActivePage(TabSheetLoadRecipeGroup);
    DBGridRecipeGroup->setModel(groupModel_);
    // Row is record number minus one. This makes the saved group the chosen one, and with the
    // group page active KyrBtnOKClick then expands it.
    DBGridRecipeGroupClick(g->RecNo() - 1);
    KyrBtnOKClick(this);
}

void TFormRecipeOperation::KyrBtnSaveAsRecipeGroupClick(QObject*)
{
    Table* g = groups();
    if (!holds(g) || !FormAutoProc)
        return;
    // Kept so the table can be put back on the edited group after the name checks.
    const int32_t editedID = g->FieldByName(QStringLiteral("RecipeGroupID")).AsInteger();
    // The suggestion for a group "A" is "A_2"; the operator can change it.
    QString name = DBEditGroupName->text() + QStringLiteral("_2");
    if (!InputQuery(QStringLiteral("Save As"), QStringLiteral("Enter New Group Name"), name))
        return;
    // Asks until the name is free or the operator gives up, in which case no copy is made.
    while (FormAutoProc->RecipeGroupNameExists(name)) {
        MessageDlgPos(QStringLiteral("The same recipe group name is existing. Please enter the recipe group name again."),
            TMsgDlgType::mtWarning, mbOK, 0, kMessageX, kMessageY);
        if (!InputQuery(QStringLiteral("Recipe Group Name"), QStringLiteral("Please enter the recipe group name again."),
                name)) {
            g->Locate(QStringLiteral("RecipeGroupID"), editedID);
            return;
        }
    }
    // The copy is of the group as stored; the editor's lists and name go
    // into the copy only, so the group being edited stays as it was.
    g->Locate(QStringLiteral("RecipeGroupID"), editedID);
    FormAutoProc->DuplicateRecord(*g);
    // Saving takes the name from the edit field, so the new name must be there first.
    DBEditGroupName->setText(name);
    KyrBtnSaveRecipeGroupClick(this);
}

void TFormRecipeOperation::KyrBtnCancelRecipeGroupClick(QObject*)
{
    Table* g = groups();
    // New added its record when pressed, so cancelling deletes it; otherwise only an unfinished
    // change to an existing group is dropped. The state is read before the buttons are released
    // below.
    if (KyrBtnNewRecipeGroup->Down()) {
        if (holds(g))
            g->Delete();
    } else if (g && g->Active() && g->State() != TDataSetState::dsBrowse) {
        g->Cancel();
    }
    releaseGroupButtons();
    setModalResult(mrCancel);
    if (!isVisible())
        FormHide(this);
}

void TFormRecipeOperation::KyrBtnNewRecipeGroupClick(QObject*)
{
    Table* g = groups();
    // There is no stored group to copy from yet.
    KyrBtnSaveAsRecipeGroup->setEnabled(false);
    if (g && g->Active()) {
        int32_t id = 0;
        if (!g->IsEmpty()) {
            g->Last();
            // One more than the ID of the last record: after 7 comes 8, and an empty table starts
            // at 0.
            id = g->FieldByName(QStringLiteral("RecipeGroupID")).AsInteger() + 1;
        }
        // The record exists before the editor opens, with the current time as its name, no members
        // and an empty list. Cancelling or hiding the dialog from the editor removes it again.
        g->AppendRecord({ id, FormatDateTime(QStringLiteral("yyyy.mm.dd hh-nn-ss"), Now()), 0, QString() });
        // Makes the new record current, which is the one the editor shows and Save writes.
        g->Locate(QStringLiteral("RecipeGroupID"), id);
    }
    SelectPage(TabSheetNewEditRecipeGroup);
}

void TFormRecipeOperation::KyrBtnEditRecipeGroupClick(QObject*)
{
    // Edit works on the current group, whose stored record Save As can copy.
    KyrBtnSaveAsRecipeGroup->setEnabled(true);
    SelectPage(TabSheetNewEditRecipeGroup);
}

void TFormRecipeOperation::KyrBtnDeleteRecipeGroupClick(QObject*)
{
    Table* g = groups();
    if (!holds(g))
        return;
    // The question names the table's current group, and that is the record deleted.
    if (MessageDlgPos(QStringLiteral("Delete Recipe Group: ") + g->FieldByName(QStringLiteral("GroupName")).AsString()
                + QStringLiteral(" ?"),
            TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX, kMessageY)
        == mrOk)
        g->Delete();
    // Deleting shifts the later record numbers, so the old choice could point at another group. It
    // is dropped after a refusal as well.
    ChosenGroupRecNo = -1;
    repaintGrids();
}

void TFormRecipeOperation::MenuDeleteSpecifiedRecipeGroupClick(QObject* Sender)
{
    KyrBtnDeleteRecipeGroupClick(Sender);
    // Chooses the group that is now current, or none if the table has become empty.
    DBGridRecipeGroupClick(groupModel_->CurrentRow());
}

void TFormRecipeOperation::MenuClearAllRecipeGroupClick(QObject*)
{
    Table* g = groups();
    if (MessageDlgPos(QStringLiteral("Clear All Recipe Group?"), TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX,
            kMessageY)
        == mrCancel)
        return;
    if (!g)
        return;
    // The table is emptied while closed and then opened again for the grids.
    g->Close();
    g->EmptyTable();
    g->Open();
    // No record is left for the old number to name.
    ChosenGroupRecNo = -1;
    repaintGrids();
}
