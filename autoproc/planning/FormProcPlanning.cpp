/*
 * Builds and runs the recipe planning wizard, a page control without tabs that Next and Prev walk
 * through. Most controls are tied to recipe fields by name through the field links; the others
 * have handlers that open an edit, write their field and post. The constructor makes and binds the
 * controls, FormCreate opens the look-up tables and fills the condition lists, and FormShow loads
 * the current recipe. GoPage activates a page, runs its show step and refreshes the links. The
 * path depends on new or edit mode, the planning type and a few check boxes.
 */
#include "autoproc/planning/FormProcPlanning.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabBar>
#include <QTableView>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/RecipeGridColours.h"
#include "autoproc/planning/RecipeFieldLinks.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/MeasureWindows.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessRecipeForm.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

// Used to record which wafer was kept when the loaded one and the recipe's one differ.
Q_LOGGING_CATEGORY(lcPlanning, "kyr.autoproc.planning")

TFormProcPlanning* FormProcPlanning = nullptr;

namespace procplanning
{
using recipeui::Place;

// One list shared by the speed boxes. The position matters as well as the text: two boxes append
// "Photo" and store their position plus one, so "1" to "5" become 1 to 5 and "Photo" becomes 6.
const QStringList& speeds()
{
    static const QStringList s { "1", "2", "3", "4", "5" };
    return s;
}

// The three helpers group, label and check place their control in pixels relative to the parent,
// which owns it in the Qt way; nothing here deletes a control by hand.
TGroupBox* group(QWidget* parent, const char* caption, QRect r)
{
    auto* g = new TGroupBox(QLatin1String(caption), parent);
    g->setGeometry(r);
    return g;
}

TLabel* label(QWidget* parent, const char* caption, QRect r)
{
    auto* l = new TLabel(QLatin1String(caption), parent);
    l->setGeometry(r);
    return l;
}

TCheckBox* check(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* c = Place(new TCheckBox(parent), name, r);
    c->setText(QLatin1String(caption));
    return c;
}

TEdit* edit(QWidget* parent, const char* name, QRect r, const char* text = "")
{
    auto* e = Place(new TEdit(parent), name, r);
    e->setText(QLatin1String(text));
    return e;
}

// By default the box takes only a listed choice, so free text cannot get into a recipe field
// through it. The condition boxes are made with an empty list and get their names later, from
// fillConditionLists or a beam-type choice.
TComboBox* list(QWidget* parent, const char* name, const QStringList& items, QRect r, bool dropDownList = true)
{
    auto* c = Place(new TComboBox(parent), name, r);
    c->setStyle(dropDownList ? TComboBoxStyle::csDropDownList : TComboBoxStyle::csDropDown);
    c->setItems(items);
    return c;
}

// The order of the items is part of the stored data: the index goes into the recipe's beam-type
// field, 0 for FIB and 1 for EB, and beamTypeClick tests for 1. Swapping them would turn the
// meaning of stored recipes around.
TRadioGroup* beamType(QWidget* parent, const char* name, QRect r)
{
    auto* g = Place(new TRadioGroup(parent), name, r);
    g->setCaption(QStringLiteral("Beam Type"));
    g->setItems({ QStringLiteral("FIB"), QStringLiteral("EB") });
    g->setColumns(2);
    return g;
}

// The condition names of a beam's scan control (none without the screen manager).
QStringList conditionNames(bool electron)
{
    if (!ScreenManager)
        return {};
    TScanCtrl* c = electron ? ScreenManager->GetEbScanCtrl() : ScreenManager->GetFibScanCtrl();
    return c ? c->GetConditionNames() : QStringList();
}

// The test made before the current record is read or edited. It refuses a null pointer, a closed
// table and an open table without records, so callers need no separate null check.
bool usable(const Table* t)
{
    return t && t->Active() && !t->IsEmpty();
}

// Fits a stored picture into a label and keeps its proportions: 300 x 200 in 138 x 120 becomes 138
// x 92. Empty or undecodable bytes give a null pixmap, which clears the label instead of leaving
// the previous picture there.
QPixmap pictureOf(const QByteArray& bytes, QSize size)
{
    QPixmap p;
    if (!bytes.isEmpty() && p.loadFromData(bytes))
        return p.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {};
}

// Opens a look-up table of the window, making it when missing.
void openLookup(Table& t, const char* file, const char* index)
{
    t.SetDatabaseName(QStringLiteral("KyrDataBase"));
    t.SetTableName(QLatin1String(file));
    // A table still open from an earlier call is closed first, so that calling this again opens it
    // anew.
    if (t.Active())
        t.Close();
    const QString indexName = QLatin1String(index);
    // The lambda describes the table in case it has to be made: a required integer ID and a name
    // of up to 10 characters. The definitions are cleared first, so that entries already held are
    // not added twice.
    const bool ok = OpenOrMakeTable(t, [indexName](Table& table) {
        TFieldDefs& f = table.FieldDefs();
        f.Clear();
        f.Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
        f.Add(QStringLiteral("Name"), TFieldType::ftString, 10);
        TIndexDefs& i = table.IndexDefs();
        i.Clear();
        i.Add(indexName, QStringLiteral("ID"), ixPrimary | ixUnique);
        i.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    });
    (void)ok; // a table that cannot be opened was reported; nothing of this window reads it
}
} // namespace procplanning

// All pages are built in code, in the order in which they are walked through, and some blocks lean
// on earlier ones: page 6 extends handlers set on page 5. The field links come after the last page
// because they need every control to exist, and the recipe source is bound last of all.
TFormProcPlanning::TFormProcPlanning(QWidget* parent)
    : TForm(parent)
    , TableOrientType(std::make_unique<Table>())
    , TableOrientDirec(std::make_unique<Table>())
    , links_(std::make_unique<RecipeFieldLinks>())
{
    using namespace procplanning;
    using recipeui::Button;
    setObjectName(QStringLiteral("FormProcPlanning"));
    setWindowTitle(QStringLiteral("Recipe Planning"));
    setFixedSize(641, 475);
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(19);
    f.setBold(true);
    setFont(f);
    // The crowded pages set this smaller font on the sheet and their children inherit it; the
    // others keep the 19 pixel font of the window.
    QFont small = f;
    small.setPixelSize(13);

    PageControlPlanning = Place(new TPageControl(this), "PageControlPlanning", QRect(0, 0, 641, 475));
    // Without tabs the operator cannot jump to a page directly, which would pass by the value
    // checks and the show steps that Next and Prev run.
    PageControlPlanning->tabBar()->hide();
    const auto page = [this](const char* name, const char* caption) {
        auto* s = new TTabSheet(PageControlPlanning, QLatin1String(caption));
        s->setObjectName(QLatin1String(name));
        return s;
    };
    TabSheetRecipeName = page("TabSheetRecipeName", "Recipe Name");
    TabSheetBranch = page("TabSheetBranch", "Planning Type");
    TabSheetOption = page("TabSheetOption", "Recipe Property");
    TabSheetProcSelection = page("TabSheetProcSelection", "Process Selection");
    TabSheetDieSelection = page("TabSheetDieSelection", "Die Selection");
    TabSheetStepping = page("TabSheetStepping", "Stepping");
    TabSheetWaferMap = page("TabSheetWaferMap", "Wafer Map");
    TabSheetWaferAlignProperty = page("TabSheetWaferAlignProperty", "Wafer Alignment Property");
    TabSheetMeasurement = page("TabSheetMeasurement", "Measurement Property");
    TabSheetThickCtrl = page("TabSheetThickCtrl", "Thickness Control Property");
    TabSheetConfirm = page("TabSheetConfirm", "Confirmation");

    // Prev, Next and Cancel along the bottom of every page.
    int n = 0;
    // The number in the button names is the page's position from 1. The first page has no Prev and
    // the last no Next, so there is no KyrBtnPrev1 and no KyrBtnNext11; on the last page the Make
    // button takes the place of Next. All pages share the same handlers, which find out the page
    // by asking for the active one.
    for (TTabSheet* s : { TabSheetRecipeName, TabSheetBranch, TabSheetOption, TabSheetProcSelection,
             TabSheetDieSelection, TabSheetStepping, TabSheetWaferMap, TabSheetWaferAlignProperty,
             TabSheetMeasurement, TabSheetThickCtrl, TabSheetConfirm }) {
        ++n;
        const QByteArray suffix = QByteArray::number(n);
        if (s != TabSheetRecipeName) {
            TKyrBtn* prev = Button(s, ("KyrBtnPrev" + suffix).constData(), "Prev", QRect(300, 410, 100, 44));
            prev->OnClick = [this](QObject* o) { PrevClick(o); };
        }
        if (s != TabSheetConfirm) {
            TKyrBtn* next = Button(s, ("KyrBtnNext" + suffix).constData(), "Next", QRect(410, 410, 100, 44));
            next->OnClick = [this](QObject* o) { NextClick(o); };
        }
        TKyrBtn* cancel = Button(s, ("KyrBtnCancel" + suffix).constData(), "Cancel", QRect(530, 410, 100, 44));
        cancel->OnClick = [this](QObject* o) { KyrBtnCancelClick(o); };
    }

    // 1. Recipe name.
    label(TabSheetRecipeName, "Please Enter Recipe Name .", QRect(40, 60, 400, 30));
    label(TabSheetRecipeName, "Recipe Name: ", QRect(40, 130, 150, 30));
    DBEditRecipeName = edit(TabSheetRecipeName, "DBEditRecipeName", QRect(190, 126, 400, 32));
    DBEditRecipeName->setMaxLength(20);
    // Enter in the name box is passed on as key 13 and acts like Next.
    connect(DBEditRecipeName, &QLineEdit::returnPressed, this, [this] { EditRecipeNameKeyPress(13); });

    // 2. Planning type.
    TGroupBox* type = group(TabSheetBranch, "Planning Type", QRect(120, 60, 400, 200));
    // Go by the captions here: RadioButtonTem is "Each Position" and RadioButtonRowBar is "Step
    // Repeat". The three buttons steer the page order in NextClick and PrevClick and the number of
    // process records that may be chosen.
    RadioButtonTem = Place(new TRadioButton(QStringLiteral("Each Position"), type), "RadioButtonTem", QRect(40, 40, 300, 30));
    RadioButtonRowBar = Place(new TRadioButton(QStringLiteral("Step Repeat"), type), "RadioButtonRowBar", QRect(40, 90, 300, 30));
    RadioButtonWaferMap = Place(new TRadioButton(QStringLiteral("Wafer Map"), type), "RadioButtonWaferMap", QRect(40, 140, 300, 30));
    RadioButtonTem->setChecked(true);

    // 3. Recipe property.
    {
        QWidget* p = TabSheetOption;
        p->setFont(small);
        label(p, "Recipe Property", QRect(8, 2, 300, 20));
        TGroupBox* opt = group(p, "Recipe Option", QRect(4, 22, 210, 206));
        // The three arrays run in parallel: entry i of names, captions and boxes describes the
        // same check box. A new box needs an entry in each at the same position, and the loop
        // count of 8 raised.
        const char* const names[] = { "DBCheckBoxCoarseAcb", "DBCheckBoxFineAcb", "DBCheckBoxCoarseAf",
            "DBCheckBoxFineAf", "DBCheckBoxCoarseMatch", "DBCheckBoxFineMatch", "DBCheckBoxSuperFineMatch",
            "DBCheckBoxCaptImg" };
        const char* const captions[] = { "ACB for Coarse Adjust", "ACB for Fine Adjust", "AF for Coarse Adjust",
            "AF for Fine Adjust", "Coarse Matching ", "Fine Matching", "Super Fine Matching", "Capture Review Image" };
        TCheckBox** boxes[] = { &DBCheckBoxCoarseAcb, &DBCheckBoxFineAcb, &DBCheckBoxCoarseAf, &DBCheckBoxFineAf,
            &DBCheckBoxCoarseMatch, &DBCheckBoxFineMatch, &DBCheckBoxSuperFineMatch, &DBCheckBoxCaptImg };
        // Box i sits at y = 20 + i * 23. The last one, i = 7, starts at 181 and ends at 203, just
        // inside the group's height of 206.
        for (int i = 0; i < 8; ++i)
            *boxes[i] = check(opt, names[i], captions[i], QRect(8, 20 + i * 23, 196, 22));
        TGroupBox* speed = group(p, "Scan Speed", QRect(220, 22, 200, 130));
        label(speed, "ACB:", QRect(8, 22, 80, 22));
        DBComboBoxAcbScanSpeed = list(speed, "DBComboBoxAcbScanSpeed", speeds(), QRect(100, 20, 90, 24));
        label(speed, "AF:", QRect(8, 48, 80, 22));
        DBComboBoxAfScanSpeed = list(speed, "DBComboBoxAfScanSpeed", speeds(), QRect(100, 46, 90, 24));
        label(speed, "Matching:", QRect(8, 74, 90, 22));
        DBComboBoxMatchScanSpeed = list(speed, "DBComboBoxMatchScanSpeed", speeds(), QRect(100, 72, 90, 24));
        label(speed, "Capt. Img:", QRect(8, 100, 90, 22));
        // Not among the field links: its own change handler stores the position plus one, and
        // FormShow turns that back into an index.
        ComboBoxCaptImgScanSpeed = list(speed, "ComboBoxCaptImgScanSpeed", speeds() + QStringList { "Photo" },
            QRect(100, 98, 90, 24));
        label(p, "Matching Type:", QRect(226, 160, 104, 22));
        DBComboBoxMatchType = list(p, "DBComboBoxMatchType", { "Pattern", "One Point" }, QRect(330, 158, 90, 24));
        TGroupBox* cnt = group(p, "Minimum Scan Frame Count", QRect(220, 186, 200, 44));
        label(cnt, "MIN Count:", QRect(8, 18, 90, 22));
        DBEditScanCntMin = edit(cnt, "DBEditScanCntMin", QRect(100, 16, 90, 24));
        TGroupBox* beam = group(p, "Beam Condition", QRect(426, 22, 210, 260));
        TGroupBox* m = group(beam, "Matching", QRect(6, 18, 198, 116));
        DBCheckBoxChgMatchCond = check(m, "DBCheckBoxChgMatchCond", "Change", QRect(8, 18, 100, 22));
        DBComboBoxMatchCond = list(m, "DBComboBoxMatchCond", {}, QRect(8, 42, 182, 24));
        RadioGroupMatchBeamType = beamType(m, "RadioGroupMatchBeamType", QRect(8, 68, 182, 44));
        TGroupBox* c = group(beam, "Capture Image", QRect(6, 138, 198, 116));
        DBCheckBoxChgCaptCond = check(c, "DBCheckBoxChgCaptCond", "Change", QRect(8, 18, 100, 22));
        DBComboBoxCaptCond = list(c, "DBComboBoxCaptCond", {}, QRect(8, 42, 182, 24));
        RadioGroupCaptBeamType = beamType(c, "RadioGroupCaptBeamType", QRect(8, 68, 182, 44));
        TGroupBox* down = group(p, "Coarse Mag Down Step", QRect(4, 236, 210, 48));
        label(down, "Down Step:", QRect(8, 20, 90, 22));
        DBEditMagDownStep = edit(down, "DBEditMagDownStep", QRect(110, 18, 90, 24));
        TGroupBox* adj = group(p, "Adjust Value for Matching", QRect(220, 236, 200, 48));
        label(adj, "XY(um)", QRect(8, 20, 58, 22));
        DBEditAdjustValX = edit(adj, "DBEditAdjustValX", QRect(66, 18, 60, 24));
        DBEditAdjustValY = edit(adj, "DBEditAdjustValY", QRect(132, 18, 60, 24));
        // The edit is captured by value, because the loop variable is gone by the time Enter is
        // pressed.
        for (TEdit* e : { DBEditAdjustValX, DBEditAdjustValY })
            connect(e, &QLineEdit::returnPressed, this, [this, e] { EditAdjustValKeyPress(e, 13); });
    }

    // 4. Process selection.
    {
        QWidget* p = TabSheetProcSelection;
        label(p, "Please Select Process Data.", QRect(8, 6, 400, 28));
        KyrBtnNewProcData = Button(p, "KyrBtnNewProcData", "New", QRect(530, 4, 100, 36));
        PageControlProcView = Place(new TPageControl(p), "PageControlProcView", QRect(4, 42, 632, 362));
        TabSheetProcImage = new TTabSheet(PageControlProcView, QStringLiteral("Reference Image"));
        TabSheetProcImage->setObjectName(QStringLiteral("TabSheetProcImage"));
        TabSheetProcText = new TTabSheet(PageControlProcView, QStringLiteral("Text Data"));
        TabSheetProcText->setObjectName(QStringLiteral("TabSheetProcText"));
        // The panels lie four to a row. Panel 5, for example, has column 1 and row 1 and is placed
        // at (154, 164). The same four per row is used by the scroll range, the first visible
        // record and the click on a panel, so these have to change together.
        for (int i = 0; i < kImagePanels; ++i) {
            const int col = i % 4;
            const int row = i / 4;
            PanelProc[i] = Place(new TPanel(TabSheetProcImage),
                QByteArray("PanelProc" + QByteArray::number(i)).constData(),
                QRect(4 + col * 150, 4 + row * 160, 146, 156));
            ImageProc[i] = Place(new QLabel(PanelProc[i]), QByteArray("ImageProc" + QByteArray::number(i)).constData(),
                QRect(4, 4, 138, 120));
            ImageProc[i]->setAlignment(Qt::AlignCenter);
            LabelProcID[i] = label(PanelProc[i], "", QRect(4, 128, 138, 24));
            // Picture and caption cover most of their panel and would receive the mouse press
            // themselves. Watching all three makes a click anywhere on the panel choose its
            // record.
            for (QWidget* w : { static_cast<QWidget*>(PanelProc[i]), static_cast<QWidget*>(ImageProc[i]),
                     static_cast<QWidget*>(LabelProcID[i]) })
                w->installEventFilter(this);
        }
        ScrollBarProc = Place(new TScrollBar(TabSheetProcImage, Qt::Vertical), "ScrollBarProc", QRect(606, 4, 20, 316));
        ScrollBarProc->OnChange = [this](QObject*) { RefreshProcImages(); };
        // The model starts without a table, since the process data may not be open yet;
        // BindProcData or the show step of the page hands it over.
        procModel_ = new TableModel(nullptr, this);
        procModel_->SetFieldNames({ "ID", "Name", "StgX", "StgY", "StgZ", "ImgSize" });
        procModel_->SetTitle(QStringLiteral("StgX"), QStringLiteral("X(mm)"));
        procModel_->SetTitle(QStringLiteral("StgY"), QStringLiteral("Y(mm)"));
        procModel_->SetTitle(QStringLiteral("StgZ"), QStringLiteral("Z(mm)"));
        procModel_->SetTitle(QStringLiteral("ImgSize"), QStringLiteral("ImageSize(um)"));
        DBGridProcTemplate = recipeui::Grid(TabSheetProcText, "DBGridProcTemplate", QRect(4, 4, 620, 316), procModel_);
        // The records chosen are the only rows shown selected: the grid's own
        // current row (the last record when the page shows) is not painted as
        // a selection, or Next would say "None Selecting Process Data" under
        // a row that looks chosen, and a click that clears a choice would
        // leave the row looking as before.
        procColours_ = new RecipeGridColours(
            this,
            [this](int row) { return row >= 0 && static_cast<size_t>(row) < ProcSelected.size() && ProcSelected[static_cast<size_t>(row)]; },
            nullptr);
        // The delegate asks ProcSelected while painting, so every change of that list has to be
        // followed by an update of the grid's viewport. Its range check covers rows for which the
        // list has no entry yet.
        DBGridProcTemplate->setItemDelegate(procColours_);
        connect(DBGridProcTemplate, &QTableView::pressed, this, [this](const QModelIndex& i) { ProcRecordClick(i.row(), false); });
        KyrBtnNewProcData->OnClick = [this](QObject* s) { KyrBtnNewProcDataClick(s); };
    }

    // 5. Die selection.
    {
        QWidget* p = TabSheetDieSelection;
        PanelDieMapBase = Place(new TPanel(p), "PanelDieMapBase", QRect(8, 8, 390, 390));
        DieMap = Place(new TDefectMap(PanelDieMapBase), "DieMap", QRect(0, 0, 390, 390));
        DieMap->SetWaferSize(200.0);
        DieMap->SetOrientType(TOrientType::otFlat);
        DieMap->OnMouseDown = [this](QObject*, TMouseButton, Qt::KeyboardModifiers, int x, int y) { DieMapMouseDown(x, y); };
        TGroupBox* sel = group(p, "Die Selection", QRect(410, 20, 220, 120));
        KyrBtnReverse = Button(sel, "KyrBtnReverse", "Reverse", QRect(10, 24, 200, 40));
        KyrBtnSelectAll = Button(sel, "KyrBtnSelectAll", "Select All", QRect(10, 70, 200, 40));
        KyrBtnReverse->OnClick = [this](QObject* s) { KyrBtnReverseClick(s); };
        KyrBtnSelectAll->OnClick = [this](QObject* s) { KyrBtnSelectAllClick(s); };
        TGroupBox* cnt = group(p, "Die Count", QRect(410, 160, 220, 110));
        label(cnt, "Cnt X:", QRect(10, 30, 80, 28));
        DBEditStepCntX = edit(cnt, "DBEditStepCntX", QRect(100, 28, 100, 30), "4");
        label(cnt, "Cnt Y:", QRect(10, 70, 80, 28));
        DBEditStepCntY = edit(cnt, "DBEditStepCntY", QRect(100, 68, 100, 30), "4");
        // These names are more than an aid for screen readers: readCount passes them on as the
        // caption of the value it checks.
        DBEditStepCntX->setAccessibleName(QStringLiteral("Cnt X"));
        DBEditStepCntY->setAccessibleName(QStringLiteral("Cnt Y"));
        for (TEdit* e : { DBEditStepCntX, DBEditStepCntY }) {
            // The texts are also set by code while other pages are active, for example by
            // setCounts. The test for the active page keeps those changes from running the count
            // step once for each box; such callers run it themselves when both counts are in
            // place.
            e->OnChange = [this](QObject*) {
                Table* r = recipe();
                if (PageControlPlanning->ActivePage() == TabSheetDieSelection && r && r->Active())
                    EditCntKeyPress(13);
            };
            connect(e, &QLineEdit::returnPressed, this, [this] { EditCntKeyPress(13); });
        }
    }

    // 6. Stepping.
    {
        QWidget* p = TabSheetStepping;
        p->setFont(small);
        TGroupBox* ref = group(p, "Reference Die", QRect(4, 4, 400, 150));
        label(ref, "X(mm)", QRect(150, 16, 70, 18));
        label(ref, "Y(mm)", QRect(230, 16, 70, 18));
        label(ref, "Z(mm)", QRect(310, 16, 70, 18));
        const char* const rows[] = { "Ref A:", "Ref B:", "Ref C:" };
        TKyrBtn** reg[] = { &KyrBtnRegA, &KyrBtnRegB, &KyrBtnRegC };
        const char* const regNames[] = { "KyrBtnRegA", "KyrBtnRegB", "KyrBtnRegC" };
        // Rows are the reference dies A, B and C, columns are X, Y and Z. Only the three edits of
        // Ref A are linked to recipe fields further down; those of B and C hold their values in
        // the window alone.
        TEdit** edits[3][3] = { { &DBEditRefPosiX, &DBEditRefPosiY, &DBEditRefPosiZ },
            { &EditRefPosiBX, &EditRefPosiBY, &EditRefPosiBZ }, { &EditRefPosiCX, &EditRefPosiCY, &EditRefPosiCZ } };
        const char* const editNames[3][3] = { { "DBEditRefPosiX", "DBEditRefPosiY", "DBEditRefPosiZ" },
            { "EditRefPosiBX", "EditRefPosiBY", "EditRefPosiBZ" }, { "EditRefPosiCX", "EditRefPosiCY", "EditRefPosiCZ" } };
        for (int r = 0; r < 3; ++r) {
            const int y = 36 + r * 28;
            label(ref, rows[r], QRect(6, y + 2, 50, 20));
            *reg[r] = Button(ref, regNames[r], "Regist", QRect(56, y, 80, 26));
            for (int c = 0; c < 3; ++c) {
                *edits[r][c] = edit(ref, editNames[r][c], QRect(150 + c * 80, y, 74, 24), "    0.000");
                // The name a refused number is told by: "Ref B: Y(mm)".
                (*edits[r][c])->setAccessibleName(
                    QStringLiteral("%1 %2(mm)").arg(QLatin1String(rows[r]), QChar(u"XYZ"[c])));
            }
        }
        KyrBtnCalcRefPosi = Button(ref, "KyrBtnCalcRefPosi", "Calc. Ref. Posi", QRect(150, 120, 234, 26));
        TGroupBox* inc = group(p, "Increment Pitch XYZ ", QRect(4, 158, 400, 150));
        KyrBtnCalcDieInfo = Button(inc, "KyrBtnCalcDieInfo", "Calc. Step Pitch", QRect(8, 20, 384, 26));
        TGroupBox* dx = group(inc, "Direc.X (mm)", QRect(6, 50, 190, 96));
        TGroupBox* dy = group(inc, "Direc.Y (mm)", QRect(204, 50, 190, 96));
        const char* const incLabels[] = { "Inc.X:", "Inc.Y:", "Inc.Z:" };
        TEdit** incX[] = { &DBEditStepPitchX, &DBEditStepPitchY, &DBEditDeltaZX };
        TEdit** incY[] = { &DBEditStepDeltaX, &DBEditStepDeltaY, &DBEditDeltaZY };
        const char* const incXNames[] = { "DBEditStepPitchX", "DBEditStepPitchY", "DBEditDeltaZX" };
        const char* const incYNames[] = { "DBEditStepDeltaX", "DBEditStepDeltaY", "DBEditDeltaZY" };
        // The captions tell how the fields pair up: one step in X moves by StepPitchX, StepPitchY
        // and DeltaZX, one step in Y by StepDeltaX, StepDeltaY and DeltaZY. Six field names that
        // look alike make it easy to cross the two columns here.
        for (int i = 0; i < 3; ++i) {
            label(dx, incLabels[i], QRect(8, 18 + i * 25, 60, 22));
            *incX[i] = edit(dx, incXNames[i], QRect(70, 16 + i * 25, 110, 24), "0");
            (*incX[i])->setAccessibleName(QStringLiteral("Direc.X (mm) %1").arg(QLatin1String(incLabels[i])));
            label(dy, incLabels[i], QRect(8, 18 + i * 25, 60, 22));
            *incY[i] = edit(dy, incYNames[i], QRect(70, 16 + i * 25, 110, 24), "0");
            (*incY[i])->setAccessibleName(QStringLiteral("Direc.Y (mm) %1").arg(QLatin1String(incLabels[i])));
        }
        KyrBtnDieA = Button(p, "KyrBtnDieA", "Ref. A", QRect(412, 10, 70, 30), "Move Stage to Ref.A");
        KyrBtnDieB = Button(p, "KyrBtnDieB", "Ref. B", QRect(488, 10, 70, 30), "Move Stage to Ref.B");
        KyrBtnDieC = Button(p, "KyrBtnDieC", "Ref. C", QRect(564, 10, 70, 30), "Move Stage to Ref.C");
        label(p, "Die Count X:", QRect(412, 50, 110, 22));
        DBTextStepCntX = label(p, "", QRect(530, 50, 90, 22));
        label(p, "Die Count Y:", QRect(412, 76, 110, 22));
        DBTextStepCntY = label(p, "", QRect(530, 76, 90, 22));
        ImageRef = Place(new QLabel(p), "ImageRef", QRect(412, 104, 220, 200));
        ImageRef->setAlignment(Qt::AlignCenter);
        KyrBtnRegA->OnClick = [this](QObject* s) { KyrBtnRegAClick(s); };
        KyrBtnRegB->OnClick = [this](QObject* s) { KyrBtnRegBClick(s); };
        KyrBtnRegC->OnClick = [this](QObject* s) { KyrBtnRegCClick(s); };
        KyrBtnCalcRefPosi->OnClick = [this](QObject* s) { KyrBtnCalcRefPosiClick(s); };
        KyrBtnCalcDieInfo->OnClick = [this](QObject* s) { KyrBtnCalcDieInfoClick(s); };
        // One handler serves the three buttons and receives the button pressed as its argument.
        for (TKyrBtn* b : { KyrBtnDieA, KyrBtnDieB, KyrBtnDieC })
            b->OnClick = [this](QObject* s) { KyrBtnDieABC_Click(s); };
        // Adds the count captions of this page to the handlers set on page 5. The earlier handler
        // is kept and called afterwards; simply assigning a new one would stop the die map step
        // from following a typed count. Page 5 has to be built first, as it creates both the edits
        // and those handlers.
        for (TEdit* e : { DBEditStepCntX, DBEditStepCntY }) {
            const auto before = e->OnChange;
            e->OnChange = [this, before](QObject* s) {
                DBTextStepCntX->setCaption(DBEditStepCntX->text());
                DBTextStepCntY->setCaption(DBEditStepCntY->text());
                if (before)
                    before(s);
            };
        }
    }

    // 7. Wafer map.
    {
        QWidget* p = TabSheetWaferMap;
        p->setFont(small);
        TGroupBox* info = group(p, "Wafer Information", QRect(4, 4, 300, 210));
        const char* const captions[] = { "Wafer Size(mm)", "Die Pitch X(mm)", "Die Pitch Y(mm)", "Org Offset X(mm)",
            "Org Offset Y(mm)", "Sub Pitch X(mm)", "Sub Pitch Y(mm)" };
        // The captions follow the order of the field names in TabSheetWaferMapShow, which fills
        // these labels by index. Both arrays have to be changed together.
        for (int i = 0; i < 7; ++i) {
            label(info, captions[i], QRect(8, 22 + i * 26, 150, 22));
            DBTextWaferInfo[i] = label(info, "", QRect(170, 22 + i * 26, 120, 22));
            DBTextWaferInfo[i]->setObjectName(QStringLiteral("DBTextWaferInfo%1").arg(i));
        }
        waferInfoModel_ = new TableModel(nullptr, this);
        waferInfoModel_->SetFieldNames({ QStringLiteral("Pattern Name") });
        waferInfoModel_->SetTitle(QStringLiteral("Pattern Name"), QStringLiteral("Wafer Info. Name"));
        DBGridWaferInfo = recipeui::Grid(p, "DBGridWaferInfo", QRect(4, 220, 300, 180), waferInfoModel_);
        // The row is made current first, as the show step reads the current record. The null
        // sender tells that step that this is a click within the page; with the sheet as sender it
        // would, in edit mode, jump back to the recipe's own wafer information.
        connect(DBGridWaferInfo, &QTableView::pressed, this, [this](const QModelIndex& i) {
            waferInfoModel_->SetCurrentRow(i.row());
            TabSheetWaferMapShow(nullptr);
        });
        TGroupBox* img = group(p, "Die Ref. Image", QRect(310, 4, 326, 396));
        DBImageDieRef = Place(new QLabel(img), "DBImageDieRef", QRect(8, 22, 310, 310));
        DBImageDieRef->setAlignment(Qt::AlignCenter);
        KyrBtnCoarseImg = Button(img, "KyrBtnCoarseImg", "Coarse", QRect(8, 344, 100, 40));
        KyrBtnFineImg = Button(img, "KyrBtnFineImg", "Fine", QRect(116, 344, 100, 40));
        // The wafer window is looked up at each click, because it may not exist when this form is
        // built. Without a usable table or the field, the picture is cleared.
        const auto showImage = [this](const char* field) {
            Table* t = FormWaferInfo ? FormWaferInfo->TableWaferInfo.get() : nullptr;
            const TField* f = usable(t) ? t->FindField(QLatin1String(field)) : nullptr;
            DBImageDieRef->setPixmap(f ? pictureOf(f->AsBytes(), DBImageDieRef->size()) : QPixmap());
        };
        KyrBtnCoarseImg->OnClick = [showImage](QObject*) { showImage("ImgA"); };
        KyrBtnFineImg->OnClick = [showImage](QObject*) { showImage("ImgB"); };
        DefectMap = Place(new TDefectMap(p), "DefectMap", QRect(0, 0, 360, 360));
        DefectMap->setVisible(false);
    }

    // 8. Wafer alignment property.
    {
        QWidget* p = TabSheetWaferAlignProperty;
        p->setFont(small);
        label(p, "Wafer Alignment Property", QRect(8, 4, 400, 22));
        TGroupBox* cond = group(p, "Alignment Beam Condition", QRect(8, 30, 300, 80));
        DBCheckBoxChgAlignCond = check(cond, "DBCheckBoxChgAlignCond", "Change Condition", QRect(8, 20, 200, 22));
        DBComboBoxAlignCond = list(cond, "DBComboBoxAlignCond", {}, QRect(8, 46, 200, 24));
        TGroupBox* speed = group(p, "Scan Speed", QRect(320, 30, 310, 80));
        label(speed, "Alignment Pattern Matching Speed:", QRect(8, 20, 240, 22));
        DBComboBoxAlignScanSpeed = list(speed, "DBComboBoxAlignScanSpeed", speeds(), QRect(8, 46, 90, 24));
        TGroupBox* sw = group(p, "Auto Alignment Switch", QRect(8, 120, 300, 60));
        DBCheckBoxAutoAlign = check(sw, "DBCheckBoxAutoAlign", "Execute Auto Alignment", QRect(8, 24, 250, 22));
        TGroupBox* tilt = group(p, "Select Alignment Tilt Angle", QRect(320, 120, 310, 60));
        // The texts of this box are recipe data, bound below to AlignTiltAngleCase, so rewording
        // an item affects recipes already stored.
        DBComboBoxAlignTiltAngleCase = list(tilt, "DBComboBoxAlignTiltAngleCase", { "Flat Angle", "Process Angle" },
            QRect(8, 24, 200, 24));
        TGroupBox* opt = group(p, "Option ( Moving to Target Position )", QRect(8, 190, 622, 110));
        DBCheckBoxRotLeveling = check(opt, "DBCheckBoxRotLeveling", "Leveling Image", QRect(8, 24, 250, 22));
        DBCheckBoxRelayMoving
            = check(opt, "DBCheckBoxRelayMoving", "Use Die or Sub Die as Relay Point", QRect(8, 52, 300, 22));
        DBComboBoxRelayPoint = list(opt, "DBComboBoxRelayPoint", { "Sub Die", "Die" }, QRect(320, 50, 120, 24));
    }

    // 9. Measurement.
    {
        QWidget* p = TabSheetMeasurement;
        p->setFont(small);
        label(p, "Measurement Property", QRect(8, 4, 400, 22));
        TGroupBox* rec = group(p, "Measurement Recipe", QRect(8, 28, 622, 56));
        KyrBtnSelectMeasureRecipe = Button(rec, "KyrBtnSelectMeasureRecipe", "Select", QRect(8, 20, 80, 28));
        DBEditMeasureRecipeName = edit(rec, "DBEditMeasureRecipeName", QRect(96, 22, 518, 24));
        // Read-only because the Select button does more than enter a name: it checks the length
        // against the field and stores the tilt angle that belongs to the recipe. A name typed by
        // hand would part the two.
        DBEditMeasureRecipeName->setReadOnly(true);
        TGroupBox* sw = group(p, "Auto Measurement Switch", QRect(8, 90, 300, 50));
        DBCheckBoxAutoMeasure = check(sw, "DBCheckBoxAutoMeasure", "Execute Auto Measurement", QRect(8, 20, 280, 22));
        TGroupBox* cond = group(p, "Beam Condition", QRect(320, 90, 310, 80));
        DBCheckBoxChgMeasureCond = check(cond, "DBCheckBoxChgMeasureCond", "Change Condition", QRect(8, 20, 200, 22));
        DBComboBoxMeasureCond = list(cond, "DBComboBoxMeasureCond", {}, QRect(8, 46, 200, 24));
        TGroupBox* speed = group(p, "Scan Speed", QRect(8, 146, 300, 80));
        label(speed, "Coarse Matching", QRect(8, 20, 140, 22));
        DBComboBoxMeasureCoarseScanSpeed
            = list(speed, "DBComboBoxMeasureCoarseScanSpeed", speeds(), QRect(160, 18, 90, 24));
        label(speed, "Fine Matching", QRect(8, 48, 140, 22));
        // Like the capture speed box it offers "Photo" as sixth entry and is written by its own
        // handler, not by the links.
        ComboBoxMeasureScanSpeed = list(speed, "ComboBoxMeasureScanSpeed", speeds() + QStringList { "Photo" },
            QRect(160, 46, 90, 24));
        TGroupBox* opt = group(p, "Measurement Option", QRect(320, 176, 310, 130));
        DBCheckBoxMeasureAcb = check(opt, "DBCheckBoxMeasureAcb", "ACB", QRect(8, 20, 80, 22));
        DBCheckBoxMeasureAf = check(opt, "DBCheckBoxMeasureAf", "AF", QRect(100, 20, 80, 22));
        label(opt, "Select Rot. Angle", QRect(8, 46, 140, 22));
        DBComboBoxMeasureRotateAngleCase = list(opt, "DBComboBoxMeasureRotateAngleCase",
            { "Alignment Angle", "Process Angle" }, QRect(150, 44, 150, 24));
        label(opt, "Bright", QRect(8, 74, 62, 22));
        DBEditMeasureAcbTarget = edit(opt, "DBEditMeasureAcbTarget", QRect(70, 72, 70, 24));
        TGroupBox* magDown = group(opt, "Mag Down", QRect(150, 70, 150, 54));
        label(magDown, "Step:", QRect(8, 22, 50, 22));
        DBEditMeasureMagDownStep = edit(magDown, "DBEditMeasureMagDownStep", QRect(60, 20, 80, 24));
        TGroupBox* zmap = group(p, "Stage Z Map Switch", QRect(8, 232, 300, 50));
        DBCheckBoxUseZmap = check(zmap, "DBCheckBoxUseZmap", "Use Stage Z Map", QRect(8, 20, 280, 22));
        KyrBtnSelectMeasureRecipe->OnClick = [this](QObject* s) { KyrBtnSelectMeasureRecipeClick(s); };
    }

    // 10. Thickness control.
    {
        QWidget* p = TabSheetThickCtrl;
        p->setFont(small);
        label(p, "Thickness Control Property", QRect(8, 4, 400, 22));
        TGroupBox* rec = group(p, "Thickness Control Recipe", QRect(8, 28, 622, 56));
        KyrBtnSelectThickCtrlRecipe = Button(rec, "KyrBtnSelectThickCtrlRecipe", "Select", QRect(8, 20, 80, 28));
        DBEditThickCtrlRecipeName = edit(rec, "DBEditThickCtrlRecipeName", QRect(96, 22, 518, 24));
        // Filled by the Select button alone, which refuses a folder name too long for the field.
        DBEditThickCtrlRecipeName->setReadOnly(true);
        TGroupBox* sw = group(p, "Thickness Control Switch", QRect(8, 90, 300, 50));
        DBCheckBoxThickCtrl = check(sw, "DBCheckBoxThickCtrl", "Execute Thickness Control", QRect(8, 20, 280, 22));
        TGroupBox* opt = group(p, "Thickness Control Option", QRect(8, 146, 300, 80));
        DBCheckBoxThickCtrlAcb = check(opt, "DBCheckBoxThickCtrlAcb", "ACB", QRect(8, 20, 80, 22));
        DBCheckBoxThickCtrlAf = check(opt, "DBCheckBoxThickCtrlAf", "AF", QRect(100, 20, 80, 22));
        label(opt, "Bright", QRect(8, 48, 60, 22));
        DBEditThickCtrlAcbTarget = edit(opt, "DBEditThickCtrlAcbTarget", QRect(70, 46, 80, 24));
        TGroupBox* m = group(p, "Matching Option", QRect(320, 90, 310, 240));
        DBCheckBoxChgThickCtrlCond
            = check(m, "DBCheckBoxChgThickCtrlCond", "Change Condition", QRect(8, 20, 200, 22));
        DBComboBoxThickCtrlCond = list(m, "DBComboBoxThickCtrlCond", {}, QRect(8, 46, 200, 24));
        label(m, "Scan Speed", QRect(8, 76, 100, 22));
        DBComboBoxThickCtrlScanSpeed = list(m, "DBComboBoxThickCtrlScanSpeed", speeds(), QRect(120, 74, 90, 24));
        DBCheckBoxThickCtrlCoarseMatch
            = check(m, "DBCheckBoxThickCtrlCoarseMatch", "Coarse Matching", QRect(8, 104, 200, 22));
        DBCheckBoxThickCtrlFineMatch = check(m, "DBCheckBoxThickCtrlFineMatch", "Fine Matching", QRect(8, 128, 200, 22));
        DBCheckBoxThickCtrlSuperMatch
            = check(m, "DBCheckBoxThickCtrlSuperMatch", "Super Fine Matching", QRect(8, 152, 200, 22));
        TGroupBox* magDown = group(m, "Mag Down", QRect(8, 178, 200, 54));
        label(magDown, "Step:", QRect(8, 22, 50, 22));
        DBEditThickCtrlMagDownStep = edit(magDown, "DBEditThickCtrlMagDownStep", QRect(60, 20, 80, 24));
        KyrBtnSelectThickCtrlRecipe->OnClick = [this](QObject* s) { KyrBtnSelectThickCtrlRecipeClick(s); };
    }

    // 11. Confirmation.
    {
        QWidget* p = TabSheetConfirm;
        label(p, "Estimated Process Time:", QRect(8, 10, 260, 30));
        KyrLabelEstTime = label(p, "00:00:00", QRect(280, 10, 200, 30));
        KyrLabelEstTime->setObjectName(QStringLiteral("KyrLabelEstTime"));
        TGroupBox* opts = group(p, "List of Enabled Options", QRect(8, 48, 624, 350));
        ListBoxOption = Place(new QListWidget(opts), "ListBoxOption", QRect(8, 26, 608, 316));
        KyrBtnConfirmMake = Button(p, "KyrBtnConfirmMake", "Make", QRect(410, 410, 100, 44));
        KyrBtnConfirmSaveAs = Button(p, "KyrBtnConfirmSaveAs", "Save As", QRect(190, 410, 100, 44));
        // Starts out hidden, with room reserved to the left of where Prev stands.
        KyrBtnConfirmSaveAs->setVisible(false);
        KyrBtnConfirmMake->OnClick = [this](QObject* s) { KyrBtnConfirmMakeClick(s); };
        KyrBtnConfirmSaveAs->OnClick = [this](QObject* s) { KyrBtnConfirmSaveAsClick(s); };
    }

    // The recipe fields each control shows and writes.
    RecipeFieldLinks& l = *links_;
    // From here on controls are tied to recipe fields by name. A control left out of these tables
    // neither shows nor changes the recipe unless it has a handler of its own.
    l.Bind(DBEditRecipeName, "Name");
    const std::pair<TCheckBox*, const char*> checks[] = { { DBCheckBoxCoarseAcb, "CoarseAcbEnabled" },
        { DBCheckBoxFineAcb, "FineAcbEnabled" }, { DBCheckBoxCoarseAf, "CoarseAfEnabled" },
        { DBCheckBoxFineAf, "FineAfEnabled" }, { DBCheckBoxCoarseMatch, "CoarseMatchEnabled" },
        { DBCheckBoxFineMatch, "FineMatchEnabled" }, { DBCheckBoxSuperFineMatch, "SuperFineMatchEnabled" },
        { DBCheckBoxCaptImg, "CaptImgEnabled" }, { DBCheckBoxChgMatchCond, "ChgMatchCondEnabled" },
        { DBCheckBoxChgCaptCond, "ChgCaptCondEnabled" }, { DBCheckBoxChgAlignCond, "ChgAlignCondEnabled" },
        { DBCheckBoxAutoAlign, "AutoAlignEnabled" }, { DBCheckBoxRotLeveling, "RotLevelingFlag" },
        { DBCheckBoxRelayMoving, "RelayMovingEnabled" }, { DBCheckBoxAutoMeasure, "AutoMeasureEnabled" },
        { DBCheckBoxChgMeasureCond, "ChgMeasureCondEnabled" }, { DBCheckBoxMeasureAcb, "MeasureAcbEnabled" },
        { DBCheckBoxMeasureAf, "MeasureAfEnabled" }, { DBCheckBoxUseZmap, "UseZmapForMeasure" },
        { DBCheckBoxThickCtrl, "ThickCtrlEnabled" }, { DBCheckBoxThickCtrlAcb, "ThickCtrlAcbEnabled" },
        { DBCheckBoxThickCtrlAf, "ThickCtrlAfEnabled" }, { DBCheckBoxChgThickCtrlCond, "ChgThickCtrlCondEnabled" },
        { DBCheckBoxThickCtrlCoarseMatch, "ThickCtrlCoarseMatch" },
        { DBCheckBoxThickCtrlFineMatch, "ThickCtrlFineMatch" }, { DBCheckBoxThickCtrlSuperMatch, "ThickCtrlSuperMatch" } };
    for (const auto& [box, field] : checks)
        l.Bind(box, field);
    // The two speed boxes with "Photo" are missing on purpose, as they store a number by position.
    // MatchCond and CaptCond are only the starting fields of their boxes: a choice of EB rebinds
    // them to MatchCondEB and CaptCondEB.
    const std::pair<TComboBox*, const char*> lists[] = { { DBComboBoxAcbScanSpeed, "AcbScanSpeed" },
        { DBComboBoxAfScanSpeed, "AfScanSpeed" }, { DBComboBoxMatchScanSpeed, "MatchImgScanSpeed" },
        { DBComboBoxMatchType, "MatchingType" }, { DBComboBoxMatchCond, "MatchCond" },
        { DBComboBoxCaptCond, "CaptCond" }, { DBComboBoxAlignCond, "AlignCond" },
        { DBComboBoxAlignScanSpeed, "AlignScanSpeed" }, { DBComboBoxAlignTiltAngleCase, "AlignTiltAngleCase" },
        { DBComboBoxRelayPoint, "RelayPoint" }, { DBComboBoxMeasureCond, "MeasureCond" },
        { DBComboBoxMeasureCoarseScanSpeed, "MeasureCoarseScanSpeed" },
        { DBComboBoxMeasureRotateAngleCase, "MeasureRotateAngleCase" }, { DBComboBoxThickCtrlCond, "ThickCtrlCond" },
        { DBComboBoxThickCtrlScanSpeed, "ThickCtrlScanSpeed" } };
    for (const auto& [combo, field] : lists)
        l.Bind(combo, field);
    // The third entry is the display format, null where the value is shown plainly. "%8.3f" gives
    // three decimals in a width of eight, so 12.5 appears as "  12.500".
    const std::tuple<TEdit*, const char*, const char*> edits[] = { { DBEditScanCntMin, "ScanCntMin", nullptr },
        { DBEditMagDownStep, "MagDownStep", nullptr }, { DBEditAdjustValX, "AdjustValXForMatch", nullptr },
        { DBEditAdjustValY, "AdjustValYForMatch", nullptr }, { DBEditStepCntX, "StepCntX", nullptr },
        { DBEditStepCntY, "StepCntY", nullptr }, { DBEditRefPosiX, "RefPosiX", "%8.3f" },
        { DBEditRefPosiY, "RefPosiY", "%8.3f" }, { DBEditRefPosiZ, "RefPosiZ", "%8.3f" },
        { DBEditStepPitchX, "StepPitchX", "%8.3f" }, { DBEditStepPitchY, "StepPitchY", "%8.3f" },
        { DBEditDeltaZX, "DeltaZX", "%8.3f" }, { DBEditStepDeltaX, "StepDeltaX", "%8.3f" },
        { DBEditStepDeltaY, "StepDeltaY", "%8.3f" }, { DBEditDeltaZY, "DeltaZY", "%8.3f" },
        { DBEditMeasureRecipeName, "MeasureRecipeName", nullptr }, { DBEditMeasureAcbTarget, "MeasureAcbTarget", nullptr },
        { DBEditMeasureMagDownStep, "MeasureMagDownStep", nullptr },
        { DBEditThickCtrlRecipeName, "ThickCtrlRecipeName", nullptr },
        { DBEditThickCtrlAcbTarget, "ThickCtrlAcbTarget", nullptr },
        { DBEditThickCtrlMagDownStep, "ThickCtrlMagDownStep", nullptr } };
    for (const auto& [e, field, format] : edits)
        l.Bind(e, field, format);
    // The sequence lowers the magnification by at most the 23 steps of the
    // table; frames and matching corrections within what a run can use.
    const std::tuple<TEdit*, const char*, double, double> ranges[] = { { DBEditScanCntMin, "MIN Count", 1, 99 },
        { DBEditMagDownStep, "Down Step", 0, 23 }, { DBEditAdjustValX, "Adjust Value for Matching X (um)", -1000, 1000 },
        { DBEditAdjustValY, "Adjust Value for Matching Y (um)", -1000, 1000 },
        { DBEditMeasureMagDownStep, "Measurement Mag Down Step", 0, 23 },
        { DBEditThickCtrlMagDownStep, "Thickness Control Mag Down Step", 0, 23 } };
    // Only edits given a range here are visited by checkPageValues; the caption is what names the
    // value to the operator. The two die counts are not among them, since readCount checks those
    // with limits of its own.
    for (const auto& [e, caption, lo, hi] : ranges)
        l.SetRange(e, QLatin1String(caption), lo, hi);
    // These four controls are not in the links, so their handlers write the fields themselves. The
    // two beam handlers also refill and rebind the condition box next to them.
    ComboBoxCaptImgScanSpeed->OnChange = [this](QObject* s) { ComboBoxCaptImgScanSpeedChange(s); };
    ComboBoxMeasureScanSpeed->OnChange = [this](QObject* s) { ComboBoxMeasureScanSpeedChange(s); };
    RadioGroupMatchBeamType->OnClick = [this](QObject* s) { RadioGroupMatchBeamTypeClick(s); };
    RadioGroupCaptBeamType->OnClick = [this](QObject* s) { RadioGroupCaptBeamTypeClick(s); };
    PageControlPlanning->setActivePage(TabSheetRecipeName);
    // The auto window may not exist yet, in which case the links get no source. FormCreate and
    // FormShow therefore bind again.
    BindRecipeSource();
}

// The global is cleared only if it still points to this window, so that destroying one instance
// does not take away the pointer to another.
TFormProcPlanning::~TFormProcPlanning()
{
    if (FormProcPlanning == this)
        FormProcPlanning = nullptr;
}

// Does the part of the setup that needs the database and the screen manager. The condition lists
// are filled before the source is bound again, so the boxes already have their items when the
// refresh shows the stored condition names.
void TFormProcPlanning::FormCreate(QObject*)
{
    procplanning::openLookup(*TableOrientType, "OrientType.db", "TableOrientTypeIndex1");
    procplanning::openLookup(*TableOrientDirec, "OrientDirec.db", "TableOrientDirecIndex1");
    PageControlPlanning->setActivePage(TabSheetRecipeName);
    fillConditionLists();
    // Names the operator typed in his own language.
    for (QWidget* w : std::initializer_list<QWidget*> { DBEditRecipeName, DBEditMeasureRecipeName,
             DBEditThickCtrlRecipeName, ListBoxOption, DBGridWaferInfo }) {
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
    BindRecipeSource();
}

// The first four boxes start with the ion-beam conditions and the thickness box with the
// electron-beam ones. For matching and capture this is only a start, as a beam-type choice fills
// their lists again. Without a screen manager all five are left empty.
void TFormProcPlanning::fillConditionLists()
{
    const QStringList ion = procplanning::conditionNames(false);
    for (TComboBox* c : { DBComboBoxMatchCond, DBComboBoxCaptCond, DBComboBoxAlignCond, DBComboBoxMeasureCond })
        c->setItems(ion);
    DBComboBoxThickCtrlCond->setItems(procplanning::conditionNames(true));
}

// Both modes are asked of the auto window at each call and not remembered here, so the answer can
// change while this window is alive.
bool TFormProcPlanning::NewMode() const
{
    return AutoProcNewRecipeOpen();
}

bool TFormProcPlanning::EditMode() const
{
    return AutoProcEditRecipeOpen();
}

// Safe to call repeatedly: it takes whatever source the auto window has now and shows its current
// record. Without that window the links lose their source, and recipe() then returns null.
void TFormProcPlanning::BindRecipeSource()
{
    links_->SetSource(FormAutoProc ? FormAutoProc->DataSourceAutoProcRecipe : nullptr);
    links_->Refresh();
}

// The table behind the links comes first, so that handlers write to the same table the controls
// show; the auto window's data set is the fallback. The result may be null, closed or empty, so
// callers test it before use.
Table* TFormProcPlanning::recipe() const
{
    if (Table* t = links_->RecipeTable())
        return t;
    return FormAutoProc ? FormAutoProc->RecipeDataSet() : nullptr;
}

Table* TFormProcPlanning::procTable() const
{
    return FormAutoProc ? FormAutoProc->processingDataTable() : nullptr;
}

// Starts an edit only from browse state. A table that is already being edited or inserted into is
// left alone, so values not yet posted survive and calls can follow one another.
void TFormProcPlanning::editRecipe()
{
    if (Table* r = recipe(); procplanning::usable(r) && r->State() == TDataSetState::dsBrowse)
        r->Edit();
}

// The counterpart of editRecipe: posts whatever is pending and does nothing in browse state. The
// calls are not counted, so a post in a called method also ends the edit its caller opened; the
// caller's own post then has no effect.
void TFormProcPlanning::postRecipe()
{
    if (Table* r = recipe(); r && r->Active() && r->State() != TDataSetState::dsBrowse)
        r->Post();
}

// ---------------------------------------------------------------- showing

void TFormProcPlanning::FormShow(QObject*)
{
    if (FactoryForm)
        (void)FactoryForm->OpenProcDataTable();
    // A reference position registered during an earlier showing belongs to another session of
    // planning, so the flag and the three angles start over.
    RefRegistered = false;
    RefTilt = RefRotation = RefScanRotation = 0.0;
    // Has to come before recipe(), which takes its table from the links.
    BindRecipeSource();
    Table* r = recipe();
    if (!procplanning::usable(r))
        return;
    // A new recipe starts from a zero reference. Ref A is zeroed in the record, from where the
    // links show it; B and C have no field and are reset in their edits. In edit mode the stored
    // Ref A is kept.
    if (NewMode()) {
        editRecipe();
        for (const char* f : { "RefPosiX", "RefPosiY", "RefPosiZ" })
            r->FieldByName(QLatin1String(f)).SetAsFloat(0.0);
        postRecipe();
        for (TEdit* e : { EditRefPosiBX, EditRefPosiBY, EditRefPosiBZ, EditRefPosiCX, EditRefPosiCY, EditRefPosiCZ })
            e->setText(QStringLiteral("0.000"));
    }
    const int capt = r->FieldByName(QStringLiteral("CaptImgScanSpeed")).AsInteger();
    // Turns the stored speed back into a list position. With six entries, 3 gives index 2, a
    // stored 0 is raised to 1 and gives index 0, and 9 is cut to 6 and gives "Photo". Some entry
    // is thus always chosen.
    ComboBoxCaptImgScanSpeed->setItemIndex(std::clamp(capt, 1, ComboBoxCaptImgScanSpeed->count()) - 1);
    const int measure = r->FieldByName(QStringLiteral("MeasureScanSpeed")).AsInteger();
    // The lower limit is 0 here, not 1: a stored 0 gives index -1, which leaves the box without a
    // choice. A stored 3 gives index 2 as above.
    ComboBoxMeasureScanSpeed->setItemIndex(std::clamp(measure, 0, ComboBoxMeasureScanSpeed->count()) - 1);
    // A recipe without a beam type is given 0, the ion beam, and that is posted at once, so the
    // lines below and later readers find a real value.
    for (const char* f : { "MatchCondBeamType", "CaptCondBeamType" }) {
        if (r->FieldByName(QLatin1String(f)).IsNull()) {
            editRecipe();
            r->FieldByName(QLatin1String(f)).SetAsInteger(0);
            postRecipe();
        }
    }
    RadioGroupMatchBeamType->setItemIndex(r->FieldByName(QStringLiteral("MatchCondBeamType")).AsInteger());
    RadioGroupCaptBeamType->setItemIndex(r->FieldByName(QStringLiteral("CaptCondBeamType")).AsInteger());
    // Run after the indexes are set, because the handlers read them: they fill each condition list
    // for the stored beam and bind the box to that beam's field. They also write the beam type
    // back to the recipe.
    RadioGroupMatchBeamTypeClick(RadioGroupMatchBeamType);
    RadioGroupCaptBeamTypeClick(RadioGroupCaptBeamType);
    RecipeNameAtShow = r->FieldByName(QStringLiteral("Name")).AsString();
}

void TFormProcPlanning::FormCloseQuery(QObject*, bool& CanClose)
{
    // Closing the window is its Cancel.
    CanClose = false;
    KyrBtnCancelClick(this);
}

// Without the option the button must not stay checked, or Next would still lead to the wafer map
// pages. The fallback is "Each Position", and it replaces a "Step Repeat" choice as well.
void TFormProcPlanning::ApplyWaferMapOption(bool enabled)
{
    RadioButtonWaferMap->setEnabled(enabled);
    if (!enabled)
        RadioButtonTem->setChecked(true);
}

// The common way to a page. The show steps are called explicitly and receive the sheet as sender,
// which the wafer map step uses to tell an arrival from a click in its grid. The recipe name,
// planning type, die selection and thickness pages have no step of their own here.
void TFormProcPlanning::GoPage(TTabSheet* sheet)
{
    PageControlPlanning->setActivePage(sheet);
    if (sheet == TabSheetOption)
        TabSheetOptionShow(sheet);
    else if (sheet == TabSheetProcSelection)
        TabSheetProcSelectionShow(sheet);
    else if (sheet == TabSheetStepping)
        TabSheetSteppingShow(sheet);
    else if (sheet == TabSheetWaferMap)
        TabSheetWaferMapShow(sheet);
    else if (sheet == TabSheetWaferAlignProperty)
        TabSheetWaferAlignPropertyShow(sheet);
    else if (sheet == TabSheetMeasurement)
        TabSheetMeasurementShow(sheet);
    else if (sheet == TabSheetConfirm)
        TabSheetConfirmShow(sheet);
    // Comes last, so that the linked controls also show what the step above has just written to
    // the recipe.
    links_->Refresh();
}

void TFormProcPlanning::InitMatchingType()
{
    DBComboBoxMatchType->setEnabled(true);
    Table* r = recipe();
    if (!procplanning::usable(r))
        return;
    TField& f = r->FieldByName(QStringLiteral("MatchingType"));
    // Gives -1 both for an empty field and for a text that is not in the list. Either is replaced
    // by "Pattern", in the recipe as well as in the box; a stored "One Point" gives 1 and is left
    // as it is.
    const int at = f.IsNull() ? -1 : DBComboBoxMatchType->Items().indexOf(f.AsString());
    if (at < 0) {
        editRecipe();
        f.SetAsString(QStringLiteral("Pattern"));
        postRecipe();
        DBComboBoxMatchType->setItemIndex(0);
    } else {
        DBComboBoxMatchType->setItemIndex(at);
    }
}

// Prepares the property page: a missing matching type and missing adjust values are filled in the
// recipe, then the beam-type groups are set according to the user level and the installed option.
// Showing this page can therefore change the recipe.
void TFormProcPlanning::TabSheetOptionShow(QObject*)
{
    InitMatchingType();
    if (Table* r = recipe(); procplanning::usable(r)) {
        editRecipe();
        for (const char* f : { "AdjustValXForMatch", "AdjustValYForMatch" })
            if (r->FieldByName(QLatin1String(f)).IsNull())
                r->FieldByName(QLatin1String(f)).SetAsFloat(0.0);
        postRecipe();
    }
    // Without system information the level counts as 0, the most limited case.
    const int level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    const bool monitoringSem = MainHasOption("Monitoring SEM");
    const std::pair<TRadioGroup*, void (TFormProcPlanning::*)(QObject*)> groups[] = {
        { RadioGroupMatchBeamType, &TFormProcPlanning::RadioGroupMatchBeamTypeClick },
        { RadioGroupCaptBeamType, &TFormProcPlanning::RadioGroupCaptBeamTypeClick } };
    for (const auto& [g, click] : groups) {
        // Three outcomes. Up to level 2 the group is hidden and the beam set to FIB. From level 3
        // it is visible, but without the "Monitoring SEM" option it is disabled and set to FIB as
        // well. Only level 3 and up with the option leaves a stored EB in force.
        if (level <= 2) {
            g->setVisible(false);
            // The handler is called as well as the index being set, because it is what refills the
            // condition list, rebinds the box and writes the beam type to the recipe.
            g->setItemIndex(0);
            (this->*click)(g);
        } else {
            g->setVisible(true);
            if (monitoringSem) {
                g->setEnabled(true);
            } else {
                g->setItemIndex(0);
                (this->*click)(g);
                g->setEnabled(false);
            }
        }
    }
}

namespace procplanning
{
// A beam-type choice: the condition list refilled for the beam and bound to
// its field; an electron-beam field that is empty takes the first name.
void beamTypeClick(TFormProcPlanning& w, TRadioGroup* group, TComboBox* list, const char* ionField,
    const char* electronField, const char* typeField)
{
    RecipeFieldLinks& l = w.Links();
    Table* r = l.RecipeTable();
    // Index 1 is EB; anything else is treated as the ion beam.
    const bool electron = group->ItemIndex() == 1;
    const QStringList names = conditionNames(electron);
    // The list is renewed even without a recipe, so the box matches the beam on show; the return
    // below skips only the recipe part.
    list->setItems(names);
    if (!usable(r))
        return;
    if (electron) {
        TField& f = r->FieldByName(QLatin1String(electronField));
        // A recipe may never have had an electron-beam condition. It then takes the first name;
        // when there are no names either, the field stays empty.
        if (f.IsNull()) {
            r->Edit();
            if (!names.isEmpty())
                f.SetAsString(names.first());
            r->Post();
        }
        // Follows the filling above, so the box finds a value when it is bound. Each beam has its
        // own field and the other one is not touched: going from FIB to EB and back shows the
        // earlier ion condition again.
        l.Rebind(list, electronField);
    } else {
        l.Rebind(list, ionField);
    }
    if (r->State() == TDataSetState::dsBrowse)
        r->Edit();
    // The beam type is stored last, after the condition box points to the matching field.
    r->FieldByName(QLatin1String(typeField)).SetAsInteger(group->ItemIndex());
    r->Post();
}
} // namespace procplanning

void TFormProcPlanning::RadioGroupMatchBeamTypeClick(QObject*)
{
    procplanning::beamTypeClick(
        *this, RadioGroupMatchBeamType, DBComboBoxMatchCond, "MatchCond", "MatchCondEB", "MatchCondBeamType");
}

void TFormProcPlanning::RadioGroupCaptBeamTypeClick(QObject*)
{
    procplanning::beamTypeClick(
        *this, RadioGroupCaptBeamType, DBComboBoxCaptCond, "CaptCond", "CaptCondEB", "CaptCondBeamType");
}

void TFormProcPlanning::ComboBoxCaptImgScanSpeedChange(QObject*)
{
    if (Table* r = recipe(); procplanning::usable(r)) {
        editRecipe();
        // The reverse of what FormShow does: "3" at index 2 is stored as 3, and "Photo" at index 5
        // as 6.
        r->FieldByName(QStringLiteral("CaptImgScanSpeed")).SetAsInteger(ComboBoxCaptImgScanSpeed->ItemIndex() + 1);
        postRecipe();
    }
}

void TFormProcPlanning::ComboBoxMeasureScanSpeedChange(QObject*)
{
    if (Table* r = recipe(); procplanning::usable(r)) {
        editRecipe();
        // Stores the position plus one. A box without a choice has index -1 and stores 0, which
        // FormShow reads back as no choice.
        r->FieldByName(QStringLiteral("MeasureScanSpeed")).SetAsInteger(ComboBoxMeasureScanSpeed->ItemIndex() + 1);
        postRecipe();
    }
}

// Hands the current process table to the grid and leaves the records already chosen as they are,
// unlike the show step of the page.
void TFormProcPlanning::BindProcData()
{
    procModel_->SetTable(procTable());
}

// Each arrival at the page starts with no record chosen, as long as the table has records, and
// with the cursor on the last one.
void TFormProcPlanning::TabSheetProcSelectionShow(QObject*)
{
    Table* p = procTable();
    procModel_->SetTable(p);
    if (procplanning::usable(p)) {
        ProcSelected.assign(static_cast<size_t>(p->RecordCount()), false);
        p->Last();
    }
    // The scroll position counts rows of four. Nine records make three rows: 8 / 4 = 2, less 1, so
    // the maximum is 1 and the last position starts at the second row. With no records the result
    // would be -1 and is raised to 0.
    ScrollBarProc->setMax(std::max(0, ((p && p->Active() ? p->RecordCount() : 0) - 1) / 4 - 1));
    RefreshProcImages();
    DBGridProcTemplate->viewport()->update();
}

// Repaints the panels for the current scroll position. The values are read by record number and
// not by moving the cursor, so the current record stays where it was.
void TFormProcPlanning::RefreshProcImages()
{
    Table* p = procTable();
    const int count = p && p->Active() ? p->RecordCount() : 0;
    // The list only grows here: records added since the last call start unchosen, and choices
    // already made keep their places.
    if (ProcSelected.size() < static_cast<size_t>(count))
        ProcSelected.resize(static_cast<size_t>(count), false);
    const TField* img = count > 0 ? p->FindField(QStringLiteral("RefImg")) : nullptr;
    const TField* id = count > 0 ? p->FindField(QStringLiteral("ID")) : nullptr;
    // Position 2, for example, starts at row 8.
    const int first = ScrollBarProc->Position() * 4;
    for (int i = 0; i < kImagePanels; ++i) {
        const int row = first + i;
        const bool has = row < count;
        // The check for an existing row comes first, because a panel past the last record has no
        // entry in ProcSelected.
        const bool chosen = has && ProcSelected[static_cast<size_t>(row)];
        // Grey stands for no records at all, lime for a chosen record and silver for the rest,
        // including panels past the last record.
        PanelProc[i]->setColor(count == 0 ? clGray : chosen ? clLime : clSilver);
        // Rows count from 0 and record numbers from 1, hence the added one, here and for the ID
        // below.
        ImageProc[i]->setPixmap(has && img ? procplanning::pictureOf(p->ValueAt(row + 1, img->Index()).toByteArray(),
                                                ImageProc[i]->size())
                                           : QPixmap());
        LabelProcID[i]->setCaption(has && id ? p->DisplayValueAt(row + 1, id->Index()).toString() : QString());
    }
}

// Turns a mouse press on a panel, its picture or its caption into a click on the record it shows.
// Other events go on to the base class.
bool TFormProcPlanning::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < kImagePanels; ++i)
            if (watched == PanelProc[i] || watched == ImageProc[i] || watched == LabelProcID[i]) {
                // With scroll position 1, panel 2 stands for row 6. A panel past the last record
                // gives a row that ProcRecordClick refuses, so it needs no check here.
                ProcRecordClick(ScrollBarProc->Position() * 4 + i, true);
                return true;
            }
    }
    return TForm::eventFilter(watched, event);
}

// Toggles one record, whether clicked in the pictures or in the text grid, and makes it the
// current one. Rows outside the table are ignored. Both views read ProcSelected, so both are
// repainted at the end whichever was clicked.
void TFormProcPlanning::ProcRecordClick(int row, bool imageView)
{
    Table* p = procTable();
    if (!procplanning::usable(p) || row < 0 || row >= p->RecordCount())
        return;
    if (ProcSelected.size() < static_cast<size_t>(p->RecordCount()))
        ProcSelected.resize(static_cast<size_t>(p->RecordCount()), false);
    const size_t at = static_cast<size_t>(row);
    // "Step Repeat" allows a single record in either view, "Wafer Map" only when the click came
    // from the pictures; otherwise several can be chosen. The clicked record is left out of the
    // clearing, as the toggle below needs its old state: clearing it too would make a second click
    // choose it again instead of releasing it.
    if (RadioButtonRowBar->isChecked() || (imageView && RadioButtonWaferMap->isChecked()))
        for (size_t i = 0; i < ProcSelected.size(); ++i)
            if (i != at)
                ProcSelected[i] = false;
    ProcSelected[at] = !ProcSelected[at];
    // The record has to be current before the block below, which reads RefImgFile from the current
    // record.
    p->SetRecNo(row + 1);
    if (ProcSelected[at]) {
        SetRefPosiFromProcData();
        // The picture is for the stepping page, which only "Step Repeat" leads to. A missing file
        // leaves the picture there as it was.
        if (imageView && RadioButtonRowBar->isChecked()) {
            const QString file = HomeFileOf(p->FieldByName(QStringLiteral("RefImgFile")));
            if (!file.trimmed().isEmpty() && QFileInfo::exists(file))
                ImageRef->setPixmap(QPixmap(file).scaled(ImageRef->size(), Qt::KeepAspectRatio));
        }
    }
    RefreshProcImages();
    DBGridProcTemplate->viewport()->update();
}

void TFormProcPlanning::KyrBtnNewProcDataClick(QObject*)
{
    ProcessViewRegisterProcData();
    // A registration may have added records, so the page is set up again, with a new scroll range
    // and the cursor on the last record. Choices made before are dropped by this.
    TabSheetProcSelectionShow(TabSheetProcSelection);
}

// Brings the count captions up to date. The rest loads the reference picture from the recipe's own
// data, which is needed only when a "Step Repeat" recipe is edited: for a new one the picture
// comes from the click on a process record.
void TFormProcPlanning::TabSheetSteppingShow(QObject*)
{
    DBTextStepCntX->setCaption(DBEditStepCntX->text());
    DBTextStepCntY->setCaption(DBEditStepCntY->text());
    if (!EditMode() || !RadioButtonRowBar->isChecked() || !FormAutoProc)
        return;
    Table& points = *FormAutoProc->TableAutoProcData;
    if (!procplanning::usable(&points))
        return;
    const QString file = HomeFileOf(points.FieldByName(QStringLiteral("RefImgFile")));
    if (!file.trimmed().isEmpty() && QFileInfo::exists(file))
        ImageRef->setPixmap(QPixmap(file).scaled(ImageRef->size(), Qt::KeepAspectRatio));
}

// Serves two callers. On arrival through GoPage the sender is the sheet; on a click in the grid,
// and after a kept wafer, it is null and the step only renews the values and the picture of the
// current record.
void TFormProcPlanning::TabSheetWaferMapShow(QObject* Sender)
{
    if (!FormWaferInfo || !FormWaferInfo->TableWaferInfo)
        return;
    Table& info = *FormWaferInfo->TableWaferInfo;
    if (!info.Active()) {
        // A table that cannot be opened is reported and the page stays without data; the exception
        // does not get out into the page change.
        try {
            info.Open();
        } catch (const EDatabaseError& e) {
            MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            return;
        }
    }
    if (waferInfoModel_->GetTable() != &info)
        waferInfoModel_->SetTable(&info);
    if (Sender == TabSheetWaferMap) {
        Table* r = recipe();
        // When editing, the list goes to the wafer information the recipe names. This happens on
        // arrival only, or it would undo the operator's click.
        if (EditMode() && procplanning::usable(r) && !info.IsEmpty())
            info.Locate(QStringLiteral("WaferInfoID"), r->FieldByName(QStringLiteral("WaferInfoID")).AsInteger());
        // No record has this number, so the next Next compares and loads the wafer even when the
        // record is the one loaded before.
        LoadedWaferInfoRecNo = -1;
    }
    const char* const fields[] = { "WaferSize", "DiePitchX", "DiePitchY", "OrgOffsetX", "OrgOffsetY", "SubDiePitchX",
        "SubDiePitchY" };
    for (int i = 0; i < 7; ++i) {
        const TField* f = info.IsEmpty() ? nullptr : info.FindField(QLatin1String(fields[i]));
        // A missing or empty value shows as blank, so it cannot be taken for a real 0.
        DBTextWaferInfo[i]->setCaption(f && !f->IsNull() ? FloatToStr(f->AsFloat()) : QString());
    }
    const TField* img = info.IsEmpty() ? nullptr : info.FindField(QStringLiteral("ImgA"));
    DBImageDieRef->setPixmap(img ? procplanning::pictureOf(img->AsBytes(), DBImageDieRef->size()) : QPixmap());
}

// Loads the chosen wafer information into the linkage side unless this record is already the
// loaded one. NextClick asks ConfirmWaferDieMap first, since loading replaces the wafer there
// without a question.
void TFormProcPlanning::LoadWaferDieMap()
{
    if (!FormWaferInfo || !FormWaferInfo->TableWaferInfo)
        return;
    Table& info = *FormWaferInfo->TableWaferInfo;
    if (!procplanning::usable(&info) || info.RecNo() == LoadedWaferInfoRecNo)
        return;
    LoadedWaferInfoRecNo = info.RecNo();
    FormWaferInfo->LoadWaferInfo();
}

// True lets Next go on. That includes the cases with nothing to ask: no wafer window, no records,
// the record already loaded, values missing on either side, or the same layout on both. False
// means the operator wants to keep the loaded wafer, and the page stays.
bool TFormProcPlanning::ConfirmWaferDieMap()
{
    if (!FormWaferInfo || !FormWaferInfo->TableWaferInfo)
        return true;
    Table& info = *FormWaferInfo->TableWaferInfo;
    if (!procplanning::usable(&info) || info.RecNo() == LoadedWaferInfoRecNo)
        return true;
    const std::optional<LinkageWaferValues> chosen = FormWaferInfo->CurrentValues();
    const std::optional<LinkageWaferValues> loaded = LinkageLoadedWafer();
    if (!chosen || !loaded || SameWaferLayout(*chosen, *loaded))
        return true;
    // The linkage window's wafer places every defect; replacing it moves
    // them all, so it is never done unseen.
    const QString question
        = QStringLiteral("The recipe's wafer information \"%1\" differs from the wafer loaded in the linkage window.\r\n"
                         "Loaded:  %2\r\nRecipe:  %3\r\n"
                         "Replace the loaded wafer with the recipe's wafer information?")
              .arg(FormWaferInfo->CurrentName(), LinkageWaferText(*loaded), LinkageWaferText(*chosen));
    // Any answer but Yes keeps the loaded wafer. The list then moves to matching wafer
    // information, so pressing Next again finds equal layouts and asks nothing.
    if (MessageDlgPos(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kMessageX, kMessageY) != mrYes) {
        chooseLoadedWaferInfo(*loaded);
        return false;
    }
    qCInfo(lcPlanning).noquote() << "the linkage window's wafer" << LinkageWaferText(*loaded)
                                 << "replaced by the wafer information" << FormWaferInfo->CurrentName();
    return true;
}

// Makes the grid model let go of a table that is about to go away. Any other table is ignored, so
// the call is harmless for tables this window does not show.
void TFormProcPlanning::ReleaseTable(const Table* table)
{
    if (waferInfoModel_ && table && waferInfoModel_->GetTable() == table)
        waferInfoModel_->SetTable(nullptr);
}

void TFormProcPlanning::chooseLoadedWaferInfo(const LinkageWaferValues& loaded)
{
    // "No" keeps the wafer loaded: the list goes to the wafer information
    // that matches it, saved from the linkage window when none does, so the
    // next Next goes on with that wafer.
    Table& info = *FormWaferInfo->TableWaferInfo;
    // The search below moves the cursor, so the operator's record is remembered for the case that
    // nothing matches.
    const int was = info.RecNo();
    bool found = false;
    // CurrentValues reads the record under the cursor, which is why the cursor itself walks the
    // table. The first match ends the search and stays current.
    for (info.First(); !info.Eof(); info.Next()) {
        const std::optional<LinkageWaferValues> v = FormWaferInfo->CurrentValues();
        if (v && SameWaferLayout(*v, loaded)) {
            found = true;
            break;
        }
    }
    if (!found) {
        // Back to the operator's record before a new one is made; if making it fails, the list is
        // left there.
        info.SetRecNo(was);
        // The new entry is named by the clock, with dashes in the time part.
        if (!FormWaferInfo->NewWaferInfo(Now().toString(QStringLiteral("yyyy.MM.dd hh-mm-ss"))))
            return;
    }
    qCInfo(lcPlanning).noquote() << "the linkage window's wafer" << LinkageWaferText(loaded)
                                 << "kept; the recipe takes the wafer information" << FormWaferInfo->CurrentName();
    // The null sender renews the page without going back to the recipe's own wafer information,
    // which would undo the search.
    TabSheetWaferMapShow(nullptr);
}

// A recipe without values for the relay fields shows the relay as off and "Sub Die", the first
// entry, as relay point. Values that are stored are left to the links.
void TFormProcPlanning::TabSheetWaferAlignPropertyShow(QObject*)
{
    Table* r = recipe();
    if (!procplanning::usable(r))
        return;
    if (r->FieldByName(QStringLiteral("RelayMovingEnabled")).IsNull())
        DBCheckBoxRelayMoving->setChecked(false);
    if (r->FieldByName(QStringLiteral("RelayPoint")).IsNull())
        DBComboBoxRelayPoint->setItemIndex(0);
}

void TFormProcPlanning::TabSheetMeasurementShow(QObject*)
{
    Table* r = recipe();
    // An empty field is shown as off.
    if (procplanning::usable(r) && r->FieldByName(QStringLiteral("UseZmapForMeasure")).IsNull())
        DBCheckBoxUseZmap->setChecked(false);
}

// ---------------------------------------------------------------- die selection

void TFormProcPlanning::DieMapMouseDown(int x, int y)
{
    TRect rect;
    // A negative number means that the click hit no die. Otherwise rect receives the die's area,
    // which the drawing below uses.
    const int d = DieMap->FindDieAtPixel(x, y, rect);
    if (d < 0)
        return;
    const bool selected = !DieMap->GetDieSelect(d);
    DieMap->SetDieSelect(d, selected);
    // The selection is changed in any case, but only an enabled die is drawn in its new state.
    if (DieMap->GetDieEnable(d))
        DieMap->DrawDie(rect, true, selected);
    DieMap->update();
}

// Turns the selection around for the enabled dies only, so disabled ones keep their state. Dies
// are numbered from 0 to X * Y - 1: a 4 x 3 map has 0 to 11.
void TFormProcPlanning::KyrBtnReverseClick(QObject*)
{
    const int dies = DieMap->GetCountX() * DieMap->GetCountY();
    for (int d = 0; d < dies; ++d)
        if (DieMap->GetDieEnable(d))
            DieMap->SetDieSelect(d, !DieMap->GetDieSelect(d));
    DieMap->update();
}

void TFormProcPlanning::KyrBtnSelectAllClick(QObject*)
{
    // Takes the same way as Enter in a count box, instead of setting the dies one by one here.
    EditCntKeyPress(13);
}

// ---------------------------------------------------------------- measurement and thickness recipes

void TFormProcPlanning::KyrBtnSelectMeasureRecipeClick(QObject*)
{
    // The dialog chooses in its selecting form; its OK says whether a recipe
    // was chosen.
    if (!KYRPropertyDlg_MeasureFile || KYRPropertyDlg_MeasureFile->Execute(true) != mrOk || !MeasureForm)
        return;
    Table* r = recipe();
    if (!procplanning::usable(r))
        return;
    // The folder is kept as its name in the data location; one that does not
    // fit the field is refused, never cut.
    const QString stored = MeasureRecipeStoredName(MeasureForm->MeasureRecipe.RecipePath);
    TField& field = r->FieldByName(QStringLiteral("MeasureRecipeName"));
    // A field size of 0 is taken as no limit. The check comes before the edit is opened, so a
    // refusal leaves no edit pending and the old recipe name in place.
    if (field.Size() > 0 && stored.size() > field.Size()) {
        MessageDlg(QStringLiteral("Measurement Recipe: the folder \"%1\" has %2 characters; at most %3 are kept.")
                       .arg(stored)
                       .arg(stored.size())
                       .arg(field.Size()),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    editRecipe();
    field.SetAsString(stored);
    // Name and tilt angle are written in one edit, so the recipe cannot hold the name of one
    // measurement recipe and the angle of another.
    r->FieldByName(QStringLiteral("MeasureTiltAngle")).SetAsFloat(MeasureForm->MeasureRecipe.TiltAngle);
    postRecipe();
}

// The same course as for the measurement recipe, with the folder taken from the thickness window
// and no angle to store. Leaving that window by anything but OK changes nothing.
void TFormProcPlanning::KyrBtnSelectThickCtrlRecipeClick(QObject*)
{
    if (!FormThicknessRecipe || FormThicknessRecipe->ShowForLoad() != mrOk)
        return;
    Table* r = recipe();
    if (!procplanning::usable(r))
        return;
    // Kept as its name in the data location; a folder that does not fit the
    // field is refused, never cut.
    const QString stored = HomeFileStoredName(FormThicknessRecipe->RecipeFolder);
    TField& field = r->FieldByName(QStringLiteral("ThickCtrlRecipeName"));
    if (field.Size() > 0 && stored.size() > field.Size()) {
        MessageDlg(QStringLiteral("Thickness Control Recipe: the folder \"%1\" has %2 characters; at most %3 are kept.")
                       .arg(stored)
                       .arg(stored.size())
                       .arg(field.Size()),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    editRecipe();
    field.SetAsString(stored);
    postRecipe();
}

// ---------------------------------------------------------------- navigation

bool TFormProcPlanning::readCount(TEdit* edit, int& value)
{
    // A step grid has at least one die each way; more than a wafer's
    // thousand is a typing slip.
    double typed = 0;
    QString refused;
    // The accessible name serves as the caption in the message, and blanks around the number are
    // ignored. The limits are 1 and 1000.
    if (!TryFieldValue(edit->accessibleName(), edit->text().trimmed(), 1, 1000, typed, refused, true)) {
        // The page stays; the operator corrects the count.
        MessageDlgPos(refused, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        edit->setFocus();
        return false;
    }
    // Set only when the text was accepted; after a refusal the caller's variable is unchanged and
    // must not be used.
    value = static_cast<int>(typed);
    return true;
}

// Checks both counts for their messages alone; the numbers are thrown away. A refused X count ends
// the check, so the operator sees one message at a time.
bool TFormProcPlanning::checkCounts()
{
    int n = 0;
    return readCount(DBEditStepCntX, n) && readCount(DBEditStepCntY, n);
}

// Checks the edits that were given a range. With a page it looks only at those inside it, with
// null at all of them. The first refusal ends the check, shows the message and puts the focus on
// that edit; false means the caller must not leave the page.
bool TFormProcPlanning::checkPageValues(const QWidget* page)
{
    for (TEdit* e : links_->RangedEdits()) {
        if (page && !page->isAncestorOf(e))
            continue;
        QString message;
        if (!links_->CheckValue(e, message)) {
            // The page stays with the text as typed; the recipe keeps its value.
            MessageDlgPos(message, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            e->setFocus();
            return false;
        }
    }
    return true;
}

// Accepts carriage return and line feed, 13 and 10; other keys do nothing.
void TFormProcPlanning::EditRecipeNameKeyPress(char key)
{
    if (key == 13 || key == 10)
        NextClick(this);
}

// Enter checks the value, writes it to the recipe and moves on to the next control. The check has
// to come first: a refused value stays in the edit for correction and never reaches the recipe.
void TFormProcPlanning::EditAdjustValKeyPress(TEdit* edit, char key)
{
    if (key != 13 && key != 10)
        return;
    QString message;
    if (!links_->CheckValue(edit, message)) {
        MessageDlgPos(message, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        edit->setFocus();
        return;
    }
    links_->Write(edit);
    if (QWidget* next = edit->nextInFocusChain())
        next->setFocus();
}

// Sets both die counts to the same number. The change handlers run the die step only on the die
// selection page, so callers on other pages follow this with EditCntKeyPress(13).
void TFormProcPlanning::setCounts(const char* text)
{
    DBEditStepCntX->setText(QLatin1String(text));
    DBEditStepCntY->setText(QLatin1String(text));
}

// With thickness control on, the measurement page is passed over and the thickness page comes
// next.
void TFormProcPlanning::toMeasureOrThickness()
{
    GoPage(DBCheckBoxThickCtrl->isChecked() ? TabSheetThickCtrl : TabSheetMeasurement);
}

// The way back from the measurement page, by planning type: "Step Repeat" returns to stepping,
// "Wafer Map" to the alignment page, and "Each Position" to the property page in both modes. The
// thickness page uses it too when the measurement page was passed over.
void TFormProcPlanning::fromMeasurePrev()
{
    if (RadioButtonRowBar->isChecked())
        GoPage(TabSheetStepping);
    else if (RadioButtonWaferMap->isChecked())
        GoPage(TabSheetWaferAlignProperty);
    else
        GoPage(TabSheetOption);
}

// Leaves the process page of a new recipe. The planning type decides both the starting die counts
// and the next page: 4 x 4 and the die selection for "Step Repeat", 1 x 1 for the other two.
void TFormProcPlanning::processSelectionNext()
{
    Table* p = procTable();
    const int records = p && p->Active() ? p->RecordCount() : 0;
    int chosen = 0;
    // The loop is bounded by both the records and the length of ProcSelected, since the two can
    // differ after records were added or removed.
    for (int i = 0; i < records && static_cast<size_t>(i) < ProcSelected.size(); ++i)
        chosen += ProcSelected[static_cast<size_t>(i)] ? 1 : 0;
    // Yes returns to the page for another try. No goes on without process data: the counts become
    // 1 x 1 and the pages between here and the confirmation are skipped.
    if (chosen == 0) {
        if (MessageDlgPos(QStringLiteral("None Selecting Process Data. Try Again ?"), TMsgDlgType::mtConfirmation,
                mbYes | mbNo, 0, kMessageX, kMessageY)
            == mrYes)
            return;
        editRecipe();
        setCounts("1");
        postRecipe();
        EditCntKeyPress(13);
        GoPage(TabSheetConfirm);
        return;
    }
    // The edit is opened before the counts change, and they are posted before the count step runs,
    // so that step meets a recipe already in browse state.
    editRecipe();
    if (RadioButtonRowBar->isChecked()) {
        setCounts("4");
        postRecipe();
        EditCntKeyPress(13);
        GoPage(TabSheetDieSelection);
    } else if (RadioButtonWaferMap->isChecked()) {
        setCounts("1");
        postRecipe();
        EditCntKeyPress(13);
        GoPage(TabSheetWaferMap);
    } else {
        setCounts("1");
        postRecipe();
        EditCntKeyPress(13);
        toMeasureOrThickness();
    }
    // A last post for anything the steps above left pending; in browse state it does nothing.
    postRecipe();
}

// Next for every page, chosen by the active one. A check that fails returns before GoPage, so the
// page stays. The confirmation page has no branch because it has no Next. Editing passes over the
// planning type, process and die selection pages, so the work done there for a new recipe is made
// up for in the branches below.
void TFormProcPlanning::NextClick(QObject*)
{
    TTabSheet* page = PageControlPlanning->ActivePage();
    if (page == TabSheetRecipeName) {
        if (!EditMode()) {
            GoPage(TabSheetBranch);
            return;
        }
        // The planning type is worked out from the counts: 4 x 1 is "Step Repeat", 1 x 1 is "Each
        // Position". "Wafer Map" cannot be told from counts, as it also uses 1 x 1, so a button
        // already set to it is left alone.
        if (!RadioButtonWaferMap->isChecked()) {
            int nx = 0, ny = 0;
            if (!readCount(DBEditStepCntX, nx) || !readCount(DBEditStepCntY, ny))
                return;
            if (nx >= 2 || ny >= 2)
                RadioButtonRowBar->setChecked(true);
            else
                RadioButtonTem->setChecked(true);
        }
        GoPage(TabSheetOption);
    } else if (page == TabSheetBranch) {
        GoPage(TabSheetOption);
    } else if (page == TabSheetOption) {
        if (!checkPageValues(page))
            return;
        if (!EditMode()) {
            GoPage(TabSheetProcSelection);
            return;
        }
        if (!checkCounts())
            return;
        if (Table* r = recipe(); procplanning::usable(r)) {
            editRecipe();
            // An older or incomplete recipe may lack the Z values. They are set to 0 before the
            // reference calculation is run below.
            for (const char* f : { "RefPosiZ", "DeltaZX", "DeltaZY" })
                if (r->FieldByName(QLatin1String(f)).IsNull())
                    r->FieldByName(QLatin1String(f)).SetAsFloat(0.0);
            postRecipe();
        }
        // The calls stand in for the pages skipped while editing: the count step, then the
        // reference position calculation. They follow checkCounts, so the counts are known to be
        // numbers in range.
        EditCntKeyPress(13);
        KyrBtnCalcRefPosiClick(KyrBtnCalcRefPosi);
        if (RadioButtonRowBar->isChecked())
            GoPage(TabSheetStepping);
        else if (RadioButtonWaferMap->isChecked())
            GoPage(TabSheetWaferMap);
        else
            toMeasureOrThickness();
    } else if (page == TabSheetProcSelection) {
        processSelectionNext();
    } else if (page == TabSheetDieSelection) {
        GoPage(TabSheetStepping);
    } else if (page == TabSheetStepping || page == TabSheetWaferAlignProperty) {
        toMeasureOrThickness();
    } else if (page == TabSheetWaferMap) {
        // The question is asked before the wait message goes up and before anything is loaded. On
        // No the page stays, with the list already on a wafer information that matches the loaded
        // wafer if one was found or saved.
        if (!ConfirmWaferDieMap())
            return;
        // The wait message has to come down on both ways out. After an error it is taken down
        // before the error box opens, so that it does not stand in front of it; the page then
        // stays.
        ShowWaitMessage(true);
        try {
            LoadWaferDieMap();
            GoPage(TabSheetWaferAlignProperty);
        } catch (const std::exception& e) {
            ShowWaitMessage(false);
            MessageDlgPos(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            return;
        }
        ShowWaitMessage(false);
    } else if (page == TabSheetMeasurement) {
        // With automatic measurement on, the thickness page is passed over and the confirmation
        // follows.
        if (checkPageValues(page))
            GoPage(DBCheckBoxAutoMeasure->isChecked() ? TabSheetConfirm : TabSheetThickCtrl);
    } else if (page == TabSheetThickCtrl) {
        if (checkPageValues(page))
            GoPage(TabSheetConfirm);
    }
}

void TFormProcPlanning::PrevClick(QObject*)
{
    // Prev retraces the way taken by Next, so a change in the page order of one has to be made in
    // the other. Where editing skipped pages, the mode decides: from stepping back to the property
    // page when editing, to the die selection otherwise.
    TTabSheet* page = PageControlPlanning->ActivePage();
    // Leaving a page either way shows only values in force.
    if (!checkPageValues(page))
        return;
    // Two steps differ from a plain mirror. The thickness page returns to the page before
    // measurement when thickness control is on, as Next skipped measurement then. The confirmation
    // page goes back to the thickness page in every case, even when Next came straight from
    // measurement.
    if (page == TabSheetBranch)
        GoPage(TabSheetRecipeName);
    else if (page == TabSheetOption)
        GoPage(EditMode() ? TabSheetRecipeName : TabSheetBranch);
    else if (page == TabSheetProcSelection)
        GoPage(TabSheetOption);
    else if (page == TabSheetDieSelection)
        GoPage(TabSheetProcSelection);
    else if (page == TabSheetStepping)
        GoPage(EditMode() ? TabSheetOption : TabSheetDieSelection);
    else if (page == TabSheetWaferMap)
        GoPage(EditMode() ? TabSheetOption : TabSheetProcSelection);
    else if (page == TabSheetWaferAlignProperty)
        GoPage(TabSheetWaferMap);
    else if (page == TabSheetMeasurement)
        fromMeasurePrev();
    else if (page == TabSheetThickCtrl)
        DBCheckBoxThickCtrl->isChecked() ? fromMeasurePrev() : GoPage(TabSheetMeasurement);
    else if (page == TabSheetConfirm)
        GoPage(TabSheetThickCtrl);
}
