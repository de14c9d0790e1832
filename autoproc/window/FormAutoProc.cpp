/*
 * Builds the auto execution window and looks after its docking, its page changes and its teardown.
 * The constructor creates the tables first, then the models on them, then the three pages, whose
 * point grids all share one model. Change listeners tie the tables together: a change in the
 * recipe table in use makes the point table follow, and a reset of the point table refreshes the
 * status shown. The window either floats or is a child of FactoryForm, and its parent alone tells
 * which. Models and listeners hold on to the tables, so the destructor has to release them before
 * the tables go.
 */
#include "autoproc/window/FormAutoProc.h"

#include <iterator>

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTableView>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/PointGridDelegate.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "foundation/controls/LocaleFont.h"

Q_LOGGING_CATEGORY(lcAutoProc, "kyr.autoproc")

TFormAutoProc* FormAutoProc = nullptr;

namespace formautoproc
{
// The new button belongs to the given parent, which deletes it. Texts are read as Latin-1, so
// captions and hints passed here must stay within that character set.
TKyrBtn* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint, QRect r)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    b->setGeometry(r);
    return b;
}

// Hands back the pointer with its own type, so that a control can be created, named, placed and
// assigned in one expression.
template <class T> T* named(T* w, const char* name, QRect r)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    return w;
}

QListWidget* makeRecipeList(QWidget* parent, const char* name, QRect r)
{
    auto* l = named(new QListWidget(parent), name, r);
    // Each click toggles one item and leaves the others selected; code that needs a single choice
    // has to clear the rest itself, as AutoProcSaveReviewImages does with SelectOnly.
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    // The face is the widget's own font, not the style sheet's: a font of the
    // sheet would win over the locale font the window sets at its creation.
    l->setStyleSheet(QStringLiteral("QListWidget { background: navy; color: white; }"
                                    "QListWidget::item { height: 22px; }"
                                    "QListWidget::item:selected { background: lime; color: black; }"));
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(16);
    l->setFont(f);
    return l;
}

// The grid owns neither the model nor the delegate, so both can be shared between grids. Rows are
// selected whole and cannot be edited in place.
QTableView* makePointGrid(QWidget* parent, const char* name, QRect r, TableModel* model, PointGridDelegate* delegate)
{
    auto* g = named(new QTableView(parent), name, r);
    g->setModel(model);
    g->setItemDelegate(delegate);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    // The grids are 200 pixels wide, so 176 leaves 24 for the frame and a scroll bar. With a
    // single column, the stretched last section is this same column and takes up the remaining
    // width.
    g->setColumnWidth(0, 176);
    g->setStyleSheet(QStringLiteral("QTableView { background: black; }"));
    return g;
}

// Mouse releases on a recipe list reach the window's handler with the
// position of the release.
class ListMouseUp : public QObject
{
public:
    // The list is the parent, so the filter is deleted with it and the creator need not keep the
    // pointer.
    ListMouseUp(QListWidget* list, TFormAutoProc* w)
        : QObject(list)
        , list_(list)
        , w_(w)
    {
        // An item view receives its mouse events on the viewport; a filter on the list itself
        // would miss them. The positions passed on are therefore relative to the viewport.
        list->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton)
                w_->ListBoxRecipeMouseUp(list_, me->position().toPoint().x(), me->position().toPoint().y());
        }
        // False lets the event go on to the list, which still needs the release for its own click
        // handling.
        return false;
    }

private:
    QListWidget* list_;
    TFormAutoProc* w_;
};
} // namespace formautoproc

// AutoProcSeq is given this window before any control below exists, so its constructor must not
// touch the controls. The tables are created in the initializer list because the models in the
// body take raw pointers to them.
TFormAutoProc::TFormAutoProc(QWidget* parent)
    : TForm(parent)
    , TableAutoProcRecipe(std::make_unique<Table>())
    , TableAutoProcData(std::make_unique<Table>())
    , TableAutoProcRecipeGroup(std::make_unique<Table>())
    , TableTempRecipeData(std::make_unique<Table>())
    , TableTempProcData(std::make_unique<Table>())
    , AutoProcPara(std::make_unique<TAutoProcPara>())
    , AutoProcSeq(std::make_unique<TAutoProcSequence>(this))
{
    using formautoproc::makeButton;
    using formautoproc::named;
    setObjectName(QStringLiteral("FormAutoProc"));
    setWindowTitle(QStringLiteral("Auto Execution"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(206, 753);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(19);
    setFont(f);

    PanelFormCtrl = named(new TPanel(this), "PanelFormCtrl", QRect(0, 0, 206, 44));
    KyrBtnDock = makeButton(PanelFormCtrl, "KyrBtnDock", "Undock", "Docking OFF", QRect(2, 2, 100, 40));
    KyrBtnDock->OnClick = [this](QObject* s) { KyrBtnDockClick(s); };
    KyrBtnClose = makeButton(
        PanelFormCtrl, "KyrBtnClose", "Close", "Close Auto Execution Controller", QRect(104, 2, 100, 40));
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };

    PageControlFace = named(new TPageControl(this), "PageControlFace", QRect(0, 44, 206, 709));
    PageControlFace->setStyleSheet(QStringLiteral("QTabBar::tab { width: 60px; font: bold italic; }"));
    TabSheetPlan = named(new TTabSheet(PageControlFace, QStringLiteral("Plan")), "TabSheetPlan", QRect());
    TabSheetExe = named(new TTabSheet(PageControlFace, QStringLiteral("Exe.")), "TabSheetExe", QRect());
    TabSheetRev = named(new TTabSheet(PageControlFace, QStringLiteral("Rev.")), "TabSheetRev", QRect());

    DataSourceAutoProcRecipe = new TableModel(TableAutoProcRecipe.get(), this);
    DataSourceAutoProcData = new TableModel(TableAutoProcData.get(), this);
    // Only the Name field is shown, under the title "Sequence". The three point grids use this one
    // model, so a change to its fields or title shows on the plan, execution and review pages
    // alike.
    DataSourceAutoProcData->SetFieldNames({ QStringLiteral("Name") });
    DataSourceAutoProcData->SetTitle(QStringLiteral("Name"), QStringLiteral("Sequence"));
    DataSourceAutoProcRecipeGroup = new TableModel(TableAutoProcRecipeGroup.get(), this);
    gridDelegate_ = new PointGridDelegate(this);

    // Plan page.
    // As tall as its three groups: the recipe list follows right below.
    PanelMakePlan = named(new TPanel(TabSheetPlan), "PanelMakePlan", QRect(0, 0, 200, 168));
    PanelMakePlan->setColor(clGray);
    KyrGroupBoxRecipe
        = named(new TGroupBox(QStringLiteral("Recipe"), PanelMakePlan), "KyrGroupBoxRecipe", QRect(2, 2, 196, 64));
    KyrBtnLoadRecipe = makeButton(
        KyrGroupBoxRecipe, "KyrBtnLoadRecipe", "Load", "Load Recipe or Recipe Group", QRect(4, 20, 60, 40));
    KyrBtnNewRecipe = makeButton(
        KyrGroupBoxRecipe, "KyrBtnNewRecipe", "New", "New Create Recipe for Auto Execution", QRect(68, 20, 60, 40));
    KyrBtnEditRecipe = makeButton(
        KyrGroupBoxRecipe, "KyrBtnEditRecipe", "Edit", "Edit Recipe for Auto Execution", QRect(132, 20, 60, 40));
    // One group that may be all up: a command stays down while it runs.
    for (TKyrBtn* b : { KyrBtnLoadRecipe, KyrBtnNewRecipe, KyrBtnEditRecipe }) {
        b->setGroupIndex(1);
        b->setAllowAllUp(true);
    }
    KyrBtnLoadRecipe->OnClick = [this](QObject* s) { KyrBtnLoadRecipeClick(s); };
    KyrBtnNewRecipe->OnClick = [this](QObject* s) { KyrBtnNewRecipeClick(s); };
    KyrBtnEditRecipe->OnClick = [this](QObject* s) { KyrBtnEditRecipeClick(s); };
    KyrGroupBoxClickOptPlan = named(new TGroupBox(QStringLiteral("Clicking Option"), PanelMakePlan),
        "KyrGroupBoxClickOptPlan", QRect(2, 68, 196, 48));
    CheckBoxMoveStagePlan = named(new TCheckBox(QStringLiteral("Moving Stage"), KyrGroupBoxClickOptPlan),
        "CheckBoxMoveStagePlan", QRect(8, 20, 180, 22));
    CheckBoxMoveStagePlan->setToolTip(QStringLiteral("Moving Stage Option"));
    GroupBoxRecipeGroup = named(new TGroupBox(QStringLiteral("Current Group"), PanelMakePlan), "GroupBoxRecipeGroup",
        QRect(2, 118, 196, 48));
    KyrLabelRecipeGroupName = named(new TLabel(QStringLiteral("None Select"), GroupBoxRecipeGroup),
        "KyrLabelRecipeGroupName", QRect(8, 20, 180, 22));
    // With tracking on, the label also reports mouse moves while no button is pressed; the filter
    // installed next brings them to this window.
    KyrLabelRecipeGroupName->setMouseTracking(true);
    KyrLabelRecipeGroupName->installEventFilter(this);
    ListBoxPlanRecipe = formautoproc::makeRecipeList(TabSheetPlan, "ListBoxPlanRecipe", QRect(0, 168, 200, 150));
    DBGridPlanSeq
        = formautoproc::makePointGrid(TabSheetPlan, "DBGridPlanSeq", QRect(0, 320, 200, 352), DataSourceAutoProcData,
            gridDelegate_);
    buildPointMenu();

    // Exe. page.
    PanelPlanCtrl = named(new TPanel(TabSheetExe), "PanelPlanCtrl", QRect(0, 0, 200, 67));
    KyrGroupBoxPlanExe = named(
        new TGroupBox(QStringLiteral("Sequence Ctrl"), PanelPlanCtrl), "KyrGroupBoxPlanExe", QRect(2, 2, 196, 64));
    KyrBtnStart
        = makeButton(KyrGroupBoxPlanExe, "KyrBtnStart", "Start", "Start Auto Execution", QRect(4, 20, 92, 40));
    KyrBtnStart->setGroupIndex(1);
    KyrBtnStart->setAllowAllUp(true);
    // A press by the operator goes through StartButtonPressed, while AutoProcStartSequence and
    // AutoProcStopSequence call KyrBtnStartClick directly. A step added only to StartButtonPressed
    // is therefore not reached by those two calls.
    KyrBtnStart->OnClick = [this](QObject* s) { StartButtonPressed(s); };
    KyrBtnPause
        = makeButton(KyrGroupBoxPlanExe, "KyrBtnPause", "Pause", "Pause Auto Execution", QRect(100, 20, 92, 40));
    // A group number different from Start's, so that Pause can be down while Start is down too.
    KyrBtnPause->setGroupIndex(2);
    KyrBtnPause->setAllowAllUp(true);
    KyrBtnPause->OnClick = [this](QObject* s) { KyrBtnPauseClick(s); };
    buildServiceMenu();
    KyrGroupBoxMultiSlotsMode = named(new TGroupBox(QStringLiteral("Multi Slots Mode"), PanelPlanCtrl),
        "KyrGroupBoxMultiSlotsMode", QRect(2, 68, 196, 64));
    KyrBtnOpenMultiSlotManager
        = makeButton(KyrGroupBoxMultiSlotsMode, "KyrBtnOpenMultiSlotManager", "Open", "", QRect(4, 20, 92, 40));
    KyrBtnOpenMultiSlotManager->OnClick = [this](QObject* s) { KyrBtnOpenMultiSlotManagerClick(s); };
    // Hidden at first, and the layout leaves no room for it: the group spans 68 to 132 within a
    // panel 67 high, and the recipe list begins at 68. Showing it means making the panel taller
    // and moving the list down.
    KyrGroupBoxMultiSlotsMode->hide();
    ListBoxExecRecipe = formautoproc::makeRecipeList(TabSheetExe, "ListBoxExecRecipe", QRect(0, 68, 200, 110));
    ListBoxExecRecipe->setAcceptDrops(true);
    DBImagePlan = named(new QLabel(TabSheetExe), "DBImagePlan", QRect(1, 180, 198, 198));
    DBImagePlan->setScaledContents(true);
    DBImagePlan->setEnabled(false);
    DBImagePlan->setToolTip(QStringLiteral("Template Image for Pattern Matching"));
    PanelPlanInfo = named(new TPanel(TabSheetExe), "PanelPlanInfo", QRect(0, 380, 200, 92));
    PanelPlanInfo->setColor(clNavy);
    KyrGroupBoxPlan
        = named(new TGroupBox(QStringLiteral("Plan Information"), PanelPlanInfo), "KyrGroupBoxPlan", QRect(2, 2, 196, 88));
    KyrLabelPlanID = named(new TLabel(QStringLiteral("Seq ID:"), KyrGroupBoxPlan), "KyrLabelPlanID",
        QRect(4, 20, 70, 20));
    KyrLabelStat = named(new TLabel(QStringLiteral("Status:"), KyrGroupBoxPlan), "KyrLabelStat", QRect(4, 42, 70, 20));
    KyrLabelTime = named(new TLabel(QStringLiteral("Time:"), KyrGroupBoxPlan), "KyrLabelTime", QRect(4, 64, 70, 20));
    KyrLabelSeqID = named(new TLabel(QStringLiteral("0"), KyrGroupBoxPlan), "KyrLabelSeqID", QRect(76, 20, 116, 20));
    KyrLabelProcStat = named(
        new TLabel(QStringLiteral("None Exec"), KyrGroupBoxPlan), "KyrLabelProcStat", QRect(76, 42, 116, 20));
    KyrLabelProcTime = named(
        new TLabel(QStringLiteral("0.00:00:00"), KyrGroupBoxPlan), "KyrLabelProcTime", QRect(76, 64, 116, 20));
    for (TLabel* l : { KyrLabelSeqID, KyrLabelProcStat, KyrLabelProcTime })
        l->setFontColor(clLime);
    // The captions stand on the panel's navy: light text, as the values beside them.
    for (TLabel* l : { KyrLabelPlanID, KyrLabelStat, KyrLabelTime })
        l->setFontColor(clWhite);
    DBGridExeSeq = formautoproc::makePointGrid(
        TabSheetExe, "DBGridExeSeq", QRect(0, 474, 200, 198), DataSourceAutoProcData, gridDelegate_);

    // Rev. page.
    KyrBtnSaveRevImg
        = makeButton(TabSheetRev, "KyrBtnSaveRevImg", "Save Image", "Save Review Image", QRect(2, 2, 196, 40));
    KyrBtnSaveRevImg->OnClick = [this](QObject* s) { KyrBtnSaveRevImgClick(s); };
    KyrGroupBoxClickOptRev = named(new TGroupBox(QStringLiteral("Clicking Option"), TabSheetRev),
        "KyrGroupBoxClickOptRev", QRect(2, 44, 196, 48));
    CheckBoxMoveStageRev = named(new TCheckBox(QStringLiteral("Moving Stage"), KyrGroupBoxClickOptRev),
        "CheckBoxMoveStageRev", QRect(8, 20, 180, 22));
    CheckBoxMoveStageRev->setToolTip(QStringLiteral("Moving Stage Option"));
    ListBoxRevRecipe = formautoproc::makeRecipeList(TabSheetRev, "ListBoxRevRecipe", QRect(0, 94, 200, 110));
    DBImageRev = named(new QLabel(TabSheetRev), "DBImageRev", QRect(1, 206, 198, 198));
    DBImageRev->setScaledContents(true);
    DBImageRev->setToolTip(QStringLiteral("Review Image"));
    DBImageRev->installEventFilter(this);
    DBGridRevSeq = formautoproc::makePointGrid(
        TabSheetRev, "DBGridRevSeq", QRect(0, 406, 200, 266), DataSourceAutoProcData, gridDelegate_);

    // The lambda captures the grid, since one handler serves all three and the model index alone
    // would not tell which page was clicked.
    for (QTableView* g : { DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq })
        connect(g, &QTableView::clicked, this, [this, g](const QModelIndex& i) { DBGridCellClick(g, i.row()); });
    for (QListWidget* l : { ListBoxPlanRecipe, ListBoxExecRecipe, ListBoxRevRecipe })
        new formautoproc::ListMouseUp(l, this);
    // The review list is left out: its clicks reach the window only through the mouse release
    // filter installed above.
    for (QListWidget* l : { ListBoxPlanRecipe, ListBoxExecRecipe })
        connect(l, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListBoxExecRecipeClick(this); });
    // The common page handler runs first, then the one for the page now active. The pages are
    // compared by pointer, so their order on the tab bar does not matter.
    PageControlFace->OnChange = [this](QObject*) {
        PageControlFaceChange(this);
        TTabSheet* page = PageControlFace->ActivePage();
        if (page == TabSheetPlan)
            TabSheetPlanShow(this);
        else if (page == TabSheetExe)
            TabSheetExeShow(this);
        else if (page == TabSheetRev)
            TabSheetRevShow(this);
    };

    AlignSeq = new TSequencer(this);
    AlignSeq->setObjectName(QStringLiteral("AlignSeq"));
    ProcSeq = new TSequencer(this);
    ProcSeq->setObjectName(QStringLiteral("ProcSeq"));
    MeasureSeq = new TSequencer(this);
    MeasureSeq->setObjectName(QStringLiteral("MeasureSeq"));
    SeqTimer = new TTimer(this);
    SeqTimer->setObjectName(QStringLiteral("SeqTimer"));
    SeqTimer->setEnabled(false);

    // recipeDataSet_ names the recipe table that the points follow. Both tables keep a listener
    // for the whole life of the window, and each listener checks this pointer: while it points to
    // TableTempRecipeData, changes in TableAutoProcRecipe are ignored. Switching the source
    // therefore needs no new registration, but setting the pointer does not by itself call
    // followRecipe.
    recipeDataSet_ = TableAutoProcRecipe.get();
    // The point table follows the recipe shown, as a detail of its master.
    recipeListener_ = TableAutoProcRecipe->AddChangeListener([this](TableChange) {
        if (recipeDataSet_ == TableAutoProcRecipe.get())
            followRecipe();
    });
    tempRecipeListener_ = TableTempRecipeData->AddChangeListener([this](TableChange) {
        if (recipeDataSet_ == TableTempRecipeData.get())
            followRecipe();
    });
    // Opening the point table or posting a point shows its status.
    pointListener_ = TableAutoProcData->AddChangeListener([this](TableChange c) {
        if (c == TableChange::Reset)
            ShowPointStatus();
    });
    TableAutoProcLog = std::make_unique<TextTable>(JoinPath(AutoProcHomeFolder(), QStringLiteral("AutoProcLog.txt")),
        std::vector<TextField> { TextField::Text(QStringLiteral("DateTime"), 20),
            TextField::Text(QStringLiteral("Type"), 10), TextField::Text(QStringLiteral("RecipeName"), 20),
            TextField::Text(QStringLiteral("ProcName"), 24), TextField::Text(QStringLiteral("LogMessage"), 64),
            TextField::Integer(QStringLiteral("RecipeID")), TextField::Integer(QStringLiteral("ProcID")),
            TextField::Integer(QStringLiteral("TypeID")) });
    LogTableChecked = false;
    // Kept at the end, because OnChange is already set and a page change may run handlers that use
    // the tables and controls built above.
    PageControlFace->setActivePage(TabSheetPlan);
}

// The order matters: the run is told to abort, the grids let go of their model, the models are
// deleted and the listeners removed, all while the tables still exist. The tables are members and
// go right after this body, whereas child widgets such as the grids are deleted later still, by
// the base class.
TFormAutoProc::~TFormAutoProc()
{
    // A run still going ends here: its steps reach this window.
    if (AutoProcSeq)
        AutoProcSeq->AbortFlag = true;
    // The grid models listen to the tables, which must outlive them.
    for (QTableView* g : { DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq })
        g->setModel(nullptr);
    // The models are children of this window, so the base class would delete them only after the
    // tables had gone. Deleting them here reverses that order, and Qt takes them off the child
    // list, so they are not deleted twice.
    delete DataSourceAutoProcRecipe;
    delete DataSourceAutoProcData;
    delete DataSourceAutoProcRecipeGroup;
    // The listeners capture this window; one left registered could be called while the window is
    // being taken apart.
    TableAutoProcRecipe->RemoveChangeListener(recipeListener_);
    TableTempRecipeData->RemoveChangeListener(tempRecipeListener_);
    TableAutoProcData->RemoveChangeListener(pointListener_);
    for (QListWidget* l : { ListBoxPlanRecipe, ListBoxExecRecipe, ListBoxRevRecipe })
        l->clear();
}

void TFormAutoProc::FormCreate(QObject*)
{
    // Debug levels above 10 toggle the docking: a docked window is hidden and detached, any other
    // is docked. At level 10 or below, the window stays where it is.
    if (GetDebugMode() > 10) {
        if (IsDocked()) {
            hide();
            setParent(nullptr);
        } else {
            DockToProcessView();
        }
    }
    PageControlFace->setActivePage(TabSheetPlan);
    LogTableChecked = false;
    // Recipe names and point texts the operator typed in his own language.
    const auto localeFont = [](QWidget* w) {
        // A widget's font cannot be changed in place, so a copy is adjusted and set back. Size and
        // weight chosen earlier are the starting point for SetLocaleFont.
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    };
    for (QWidget* w : std::initializer_list<QWidget*> { ListBoxPlanRecipe, ListBoxExecRecipe, ListBoxRevRecipe,
             KyrLabelRecipeGroupName }) {
        localeFont(w);
    }
    // Every column of the point grids and their titles.
    for (QTableView* g : { DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq }) {
        localeFont(g);
        localeFont(g->horizontalHeader());
    }
}

void TFormAutoProc::FormDestroy(QObject*)
{
    // Button first, then the abort, as in AutoProcAbortSequence: AutoProcRunning answers false by
    // the time AbortSequence works.
    KyrBtnStart->setDown(false);
    AbortSequence();
}

void TFormAutoProc::FormShow(QObject*)
{
    // With no recipe in the plan list, a point table still open would show points in the grids
    // that belong to no listed recipe.
    if (ListBoxPlanRecipe->count() == 0 && TableAutoProcData->Active())
        TableAutoProcData->Close();
    PageControlFaceChange(this);
    maintewindow::ShowAutoProcParameters();
    if (FormAutoProcInfo)
        FormAutoProcInfo->Show();
}

void TFormAutoProc::FormHide(QObject*)
{
    if (FormAutoProcInfo)
        FormAutoProcInfo->Hide();
}

// ---------------------------------------------------------------- docking

bool TFormAutoProc::IsDocked() const
{
    // The test for FactoryForm is needed: without it, a floating window with no parent would
    // compare equal to a null FactoryForm and count as docked.
    return FactoryForm && parentWidget() == FactoryForm;
}

// When the window is already docked, or there is no FactoryForm, the move is skipped and the
// window is only shown and raised, so repeated calls do no harm to its position.
void TFormAutoProc::DockToProcessView()
{
    if (!IsDocked() && FactoryForm) {
        // Taken before the parent changes. Only the width is used again: a window 206 wide in a
        // view 1280 wide lands at x = 1074, and its height becomes that of the view.
        const QSize kept = size();
        KyrBtnDock->setCaption(QStringLiteral("Undock"));
        KyrBtnDock->setToolTip(QStringLiteral("Docking OFF"));
        setParent(FactoryForm, Qt::Widget);
        setStayOnTop(false);
        // Aligned right: the full height of the view at its right edge.
        setGeometry(FactoryForm->width() - kept.width(), 0, kept.width(), FactoryForm->height());
    }
    // Needed after docking as well, since Qt hides a widget when its parent is changed.
    show();
    raise();
}

void TFormAutoProc::UndockFromProcessView()
{
    if (!IsDocked())
        return;
    KyrBtnDock->setCaption(QStringLiteral("Docking"));
    KyrBtnDock->setToolTip(QStringLiteral("Docking to Process View"));
    const QSize kept = size();
    // The screen position has to be read while the window is still a child; after setParent its
    // coordinates no longer refer to the view. The floating window then opens 10 pixels further
    // right and down, so (1074, 40) becomes (1084, 50).
    const QPoint former = mapToGlobal(QPoint(0, 0));
    // Qt::Tool makes it a window of its own again. The size kept is the docked one, so the height
    // stays that of the view and does not return to the 753 set at creation.
    setParent(nullptr, Qt::Tool);
    setStayOnTop(true);
    setGeometry(former.x() + 10, former.y() + 10, kept.width(), kept.height());
    show();
}

void TFormAutoProc::KyrBtnDockClick(QObject*)
{
    if (IsDocked())
        UndockFromProcessView();
    else
        DockToProcessView();
}

void TFormAutoProc::FormEndDock(QObject*, QObject* Target)
{
    // Docks only when the drop target is the process view; a null target, another target or a
    // window already docked changes nothing.
    if (Target && Target == FactoryForm && !IsDocked())
        DockToProcessView();
}

void TFormAutoProc::KyrBtnCloseClick(QObject*)
{
    // Runs before Close, while the window is still open. AutoProcClose calls this handler, so
    // closing from other code restores the main application too.
    RestoreMainAppBeforeAutoProc();
    Close();
}

// Raises New and Edit and enables the six planning and start controls again. It does both halves
// of the work: AutoProcReleaseRecipeButtons only raises the two buttons, and
// AutoProcPlanningClosed enables the controls without raising them. Load is enabled here but not
// raised, so whoever put it down has to release it.
void TFormAutoProc::releaseRecipeButtons()
{
    KyrBtnNewRecipe->setDown(false);
    KyrBtnEditRecipe->setDown(false);
    for (QWidget* w : std::initializer_list<QWidget*> { KyrBtnStart, KyrBtnNewRecipe, KyrBtnEditRecipe,
             KyrBtnLoadRecipe, ListBoxPlanRecipe, DBGridPlanSeq })
        w->setEnabled(true);
}
