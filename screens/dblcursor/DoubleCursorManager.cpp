/*
 * Runs the window that ties the picture of the sub view (left) to that of the process view (right)
 * through pairs of alignment marks. The user sets marks in both pictures while alignment is on;
 * the calculation pairs them by their order, keeps them in the FLeft and FRight arrays and feeds
 * them to the link. LeftToRight and RightToLeft then convert positions through that link. The
 * pairs can be stored in a database table and loaded again, which also restores the marks and the
 * link. FormCreate has to run first, because it makes the link, the table and the model that the
 * handlers use.
 */
#include "screens/dblcursor/DoubleCursorManager.h"

#include <algorithm>

#include <QHeaderView>
#include <QLoggingCategory>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/Monitors.h"
#include "screens/subview/ImageMainFormSub.h"
#include "foundation/windows/StripControls.h"
#include "stage/StageLink.h"

TFormDoubleCursorManager* FormDoubleCursorManager = nullptr;

namespace
{
Q_LOGGING_CATEGORY(lcDblCursor, "kyr.screens.dblcursor")

const QString kTableName = QStringLiteral("DoubleCursorAlignData");
const QString kDataID = QStringLiteral("DataID");
const QString kLeftX = QStringLiteral("LeftAlignPointX");
const QString kLeftY = QStringLiteral("LeftAlignPointY");
const QString kRightX = QStringLiteral("RightAlignPointX");
const QString kRightY = QStringLiteral("RightAlignPointY");

// White on navy; the current row black on lime; numbers in the table's
// display formats.
class AlignGridDelegate : public QStyledItemDelegate
{
public:
    // The model stays owned by the window; the delegate keeps a plain pointer and asks it for the
    // table on each paint.
    AlignGridDelegate(TableModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
    {
    }
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        // Coordinates are doubles and show one decimal, so 12.34 becomes 12.3. Other numbers, such
        // as the ID, are shown without decimals.
        return value.typeId() == QMetaType::Double ? FormatFloat(QStringLiteral("####0.0"), v)
                                                    : FormatFloat(QStringLiteral("##"), v);
    }
    // Draws the whole cell without calling the base class, so the view's own selection colours do
    // not appear. The highlighted row is the model's current row.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Table* t = model_->GetTable();
        // The table pointer is null once FormDestroy has detached the model, so it is tested
        // before use.
        const bool current = t && t->Active() && t->RecordCount() > 0 && index.row() == model_->CurrentRow();
        p->fillRect(option.rect, current ? QColor(0, 255, 0) : QColor(0, 0, 128));
        p->setPen(current ? QColor(0, 0, 0) : QColor(255, 255, 255));
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignRight,
            displayText(index.data(), option.locale));
    }

private:
    TableModel* model_;
};

TKyrBtn* button(QWidget* parent, const char* name, const char* caption, QRect at)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(at);
    return b;
}

TCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, QRect at)
{
    auto* c = new TCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(at);
    return c;
}

// Sets a box and runs its click handler even when the state stays.
void setBox(TCheckBox* box, bool checked)
{
    // A change of state is relied on to run OnClick by itself. When the box already has the wanted
    // state nothing would happen, so the handler is called by hand; this way the two pictures are
    // brought in line even if they were set differently in the meantime.
    if (box->Checked() != checked)
        box->setChecked(checked);
    else if (box->OnClick)
        box->OnClick(box);
}
} // namespace

// Builds the controls and connects their handlers. The table, the model and the link are left to
// FormCreate, so the data page has no content yet.
TFormDoubleCursorManager::TFormDoubleCursorManager(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormDoubleCursorManager"));
    setCaption(QStringLiteral("Double Cursor Manager"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);
    setStayOnTop(true);
    setFixedSize(381, 155);

    PageControlAlignOperation = new TPageControl(this);
    PageControlAlignOperation->setObjectName(QStringLiteral("PageControlAlignOperation"));
    PageControlAlignOperation->setGeometry(0, 0, 381, 155);
    PageControlAlignOperation->setStyleSheet(QStringLiteral("QTabBar::tab { width: 120px; height: 20px; }"));
    TabSheetAlignCtrl = new TTabSheet(PageControlAlignOperation, QStringLiteral("Align Ctrl"));
    TabSheetAlignCtrl->setObjectName(QStringLiteral("TabSheetAlignCtrl"));
    TabSheetAlignData = new TTabSheet(PageControlAlignOperation, QStringLiteral("Align Data"));
    TabSheetAlignData->setObjectName(QStringLiteral("TabSheetAlignData"));

    QWidget* c = TabSheetAlignCtrl;
    KyrBtnStartAlign = button(c, "KyrBtnStartAlign", "Alignment", { 4, 4, 88, 30 });
    // A group of its own together with AllowAllUp makes this a toggle: it stays down after a click
    // and comes up with the next one. The click handler reads that state to start or end the
    // alignment.
    KyrBtnStartAlign->setGroupIndex(1);
    KyrBtnStartAlign->setAllowAllUp(true);
    KyrBtnCalcAlign = button(c, "KyrBtnCalcAlign", "Calcuration", { 4, 38, 88, 30 });
    // Stays disabled until alignment is started; KyrBtnStartAlignClick switches it in both
    // directions.
    KyrBtnCalcAlign->setEnabled(false);
    KyrBtnSaveAP = button(c, "KyrBtnSaveAP", "Save AP", { 4, 72, 88, 24 });
    KyrBtnLoadAP = button(c, "KyrBtnLoadAP", "Load AP", { 4, 98, 88, 24 });
    GroupBoxLeftAP = new TKyrGroupBox(c);
    GroupBoxLeftAP->setObjectName(QStringLiteral("GroupBoxLeftAP"));
    GroupBoxLeftAP->setCaption(QStringLiteral("Left AP"));
    GroupBoxLeftAP->setGeometry(98, 0, 134, 56);
    KyrBtnClearAllLeft = button(GroupBoxLeftAP, "KyrBtnClearAllLeft", "Clear All", { 4, 18, 62, 30 });
    KyrBtnOneBackLeft = button(GroupBoxLeftAP, "KyrBtnOneBackLeft", "One Back", { 68, 18, 62, 30 });
    GroupBoxRightAP = new TKyrGroupBox(c);
    GroupBoxRightAP->setObjectName(QStringLiteral("GroupBoxRightAP"));
    GroupBoxRightAP->setCaption(QStringLiteral("Right AP"));
    GroupBoxRightAP->setGeometry(236, 0, 134, 56);
    KyrBtnClearAllRight = button(GroupBoxRightAP, "KyrBtnClearAllRight", "Clear All", { 4, 18, 62, 30 });
    KyrBtnOneBackRight = button(GroupBoxRightAP, "KyrBtnOneBackRight", "One Back", { 68, 18, 62, 30 });
    CheckBoxDoubleCursor = checkBox(c, "CheckBoxDoubleCursor", "Enable Double Cursor", { 104, 66, 200, 20 });
    CheckBoxAlignPoint = checkBox(c, "CheckBoxAlignPoint", "Enable Align Point", { 104, 92, 200, 20 });

    DBGridDoubleCursorAlignData = new QTableView(TabSheetAlignData);
    DBGridDoubleCursorAlignData->setObjectName(QStringLiteral("DBGridDoubleCursorAlignData"));
    DBGridDoubleCursorAlignData->setGeometry(0, 0, 375, 128);
    DBGridDoubleCursorAlignData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridDoubleCursorAlignData->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridDoubleCursorAlignData->setStyleSheet(QStringLiteral("QTableView { background: navy; color: white; }"));
    DBGridDoubleCursorAlignData->verticalHeader()->hide();
    DBGridDoubleCursorAlignData->horizontalHeader()->setDefaultSectionSize(72);

    // Binds a button to a member function. The lambda captures the window, which the buttons
    // cannot outlive, being its children or grandchildren.
    const auto on = [this](TKyrBtn* b, void (TFormDoubleCursorManager::*h)(QObject*)) {
        b->OnClick = [this, h](QObject* s) { (this->*h)(s); };
    };
    on(KyrBtnStartAlign, &TFormDoubleCursorManager::KyrBtnStartAlignClick);
    on(KyrBtnCalcAlign, &TFormDoubleCursorManager::KyrBtnCalcAlignClick);
    on(KyrBtnSaveAP, &TFormDoubleCursorManager::KyrBtnSaveAPClick);
    on(KyrBtnLoadAP, &TFormDoubleCursorManager::KyrBtnLoadAPClick);
    on(KyrBtnClearAllLeft, &TFormDoubleCursorManager::KyrBtnClearAllLeftClick);
    on(KyrBtnOneBackLeft, &TFormDoubleCursorManager::KyrBtnOneBackLeftClick);
    on(KyrBtnClearAllRight, &TFormDoubleCursorManager::KyrBtnClearAllRightClick);
    on(KyrBtnOneBackRight, &TFormDoubleCursorManager::KyrBtnOneBackRightClick);
    CheckBoxDoubleCursor->OnClick = [this](QObject* s) { CheckBoxDoubleCursorClick(s); };
    CheckBoxAlignPoint->OnClick = [this](QObject* s) { CheckBoxAlignPointClick(s); };
}

TFormDoubleCursorManager::~TFormDoubleCursorManager() = default;

// Looked up anew at each call, because the sub view may not exist. Callers have to handle null
// here and from RightDragLine.
TKYRDragLine* TFormDoubleCursorManager::LeftDragLine()
{
    return ViewFormSub ? ViewFormSub->FDragLine : nullptr;
}

TKYRDragLine* TFormDoubleCursorManager::RightDragLine()
{
    return ProcessViewDragLine();
}

// --- Window ---

void TFormDoubleCursorManager::FormCreate(QObject*)
{
    FLink = std::make_unique<TStageLinkNew>();
    FAlignMode = false;
    PageControlAlignOperation->setActivePage(TabSheetAlignCtrl);
    table_ = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kTableName);
    model_ = new TableModel(table_.get(), this);
    model_->SetTitle(kDataID, QStringLiteral("ID"));
    model_->SetTitle(kLeftX, QStringLiteral("Left AP X"));
    model_->SetTitle(kLeftY, QStringLiteral("Left AP Y"));
    model_->SetTitle(kRightX, QStringLiteral("Right AP X"));
    model_->SetTitle(kRightY, QStringLiteral("Right AP Y"));
    // Sets which fields the grid shows and in which order.
    model_->SetFieldNames({ kDataID, kLeftX, kLeftY, kRightX, kRightY });
    DBGridDoubleCursorAlignData->setModel(model_);
    DBGridDoubleCursorAlignData->setItemDelegate(new AlignGridDelegate(model_, this));
    // The delegate colours rows by the model's current row, so the whole viewport is repainted:
    // the row that was current before has to lose its colour too.
    connect(DBGridDoubleCursorAlignData, &QTableView::clicked, this,
        [this](const QModelIndex& at) { model_->SetCurrentRow(at.row()); DBGridDoubleCursorAlignData->viewport()->update(); });
    // The pairs' table is this window's own: it is opened when the window is
    // first shown or the table is first asked for, not while the program
    // starts.
}

void TFormDoubleCursorManager::FormShow(QObject*)
{
    (void)OpenAlignTable();
    // Places the window in the lower right corner of the first monitor. The frame geometry
    // includes the title bar and border, so these stay on the screen as well.
    const QRect m = Monitors().value(0);
    move(m.left() + m.width() - frameGeometry().width() - 1, m.top() + m.height() - frameGeometry().height() - 1);
    // Each showing starts from the same state, with the second cursor on and the marks off. setBox
    // passes it on to the pictures even if the boxes already stood that way.
    setBox(CheckBoxDoubleCursor, true);
    setBox(CheckBoxAlignPoint, false);
    ShowSideDoubleCursor(true);
}

void TFormDoubleCursorManager::FormHide(QObject*)
{
    // The handler decides by the button's state, so the button has to be up before Click for the
    // alignment to end.
    KyrBtnStartAlign->setDown(false);
    KyrBtnStartAlign->Click();
    // Has to follow the click above, because ending the alignment turns the second cursor on.
    setBox(CheckBoxDoubleCursor, false);
    setBox(CheckBoxAlignPoint, false);
    ShowSideDoubleCursor(false);
}

void TFormDoubleCursorManager::FormClose(QObject*, TCloseAction&)
{
    // Only ends the alignment; the cursors and marks are switched off in FormHide.
    KyrBtnStartAlign->setDown(false);
    KyrBtnStartAlign->Click();
}

void TFormDoubleCursorManager::FormDestroy(QObject*)
{
    // The model is a child of the window and is destroyed after the member table_, so it must let
    // go of the table here. The link is freed as well; LeftToRight and RightToLeft return false
    // from then on.
    if (model_)
        model_->SetTable(nullptr);
    FLink.reset();
}

// Hands out the table even if opening failed, so the caller has to check that it is active. The
// window keeps ownership.
Table* TFormDoubleCursorManager::AlignTable()
{
    (void)OpenAlignTable();
    return table_.get();
}

// Opens the table on first use and creates it if it does not exist yet. Repeated calls return at
// once while it is open. A database exception ends in a log entry, a message box and false, so
// callers need no try block for the opening.
bool TFormDoubleCursorManager::OpenAlignTable()
{
    if (table_->Active())
        return true;
    try {
        if (!table_->Exists()) {
            TFieldDefs& f = table_->FieldDefs();
            // The definitions are cleared before they are filled, here and for the indexes,
            // because a failed creation may be tried again on the same object and would otherwise
            // add each of them twice.
            f.Clear();
            // The ID is the only required field and carries the primary index; the coordinates may
            // stay empty.
            f.Add(kDataID, TFieldType::ftInteger, 0, true);
            f.Add(kLeftX, TFieldType::ftFloat);
            f.Add(kLeftY, TFieldType::ftFloat);
            f.Add(kRightX, TFieldType::ftFloat);
            f.Add(kRightY, TFieldType::ftFloat);
            TIndexDefs& i = table_->IndexDefs();
            i.Clear();
            i.Add(QString(), kDataID, ixPrimary);
            i.Add(kDataID, kDataID);
            table_->CreateTable();
        }
        table_->Open();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcDblCursor) << "alignment table:" << e.Message();
        MessageDlgPos(QStringLiteral("Data table of double cursor alignment can Not open!"), TMsgDlgType::mtError,
            mbOK, 0, 400, 400);
        return false;
    }
}

// --- Alignment ---

void TFormDoubleCursorManager::KyrBtnStartAlignClick(QObject*)
{
    // Acts on the state the button has at the time of the call. FormHide, FormClose and the
    // calculation use this by releasing the button and calling Click to end the alignment.
    if (KyrBtnStartAlign->Down()) {
        ProcessViewEndEditing();
        FAlignMode = true;
        KyrBtnCalcAlign->setEnabled(true);
        setBox(CheckBoxAlignPoint, true);
    } else {
        FAlignMode = false;
        KyrBtnCalcAlign->setEnabled(false);
        setBox(CheckBoxAlignPoint, false);
        // Ending the alignment leaves the second cursor on, whatever the box showed before.
        setBox(CheckBoxDoubleCursor, true);
    }
}

void TFormDoubleCursorManager::CheckBoxDoubleCursorClick(QObject*)
{
    const bool on = CheckBoxDoubleCursor->Checked();
    // Either picture may be missing; the other one is still updated. The box keeps the wish, and
    // the next setBox call passes it on again.
    for (TKYRDragLine* d : { LeftDragLine(), RightDragLine() }) {
        if (d) {
            d->SetShowSecondCursor(on);
            d->update();
        }
    }
    ProcessViewShowCursor(on);
}

void TFormDoubleCursorManager::CheckBoxAlignPointClick(QObject*)
{
    const bool on = CheckBoxAlignPoint->Checked();
    for (TKYRDragLine* d : { LeftDragLine(), RightDragLine() }) {
        if (d) {
            d->SetShowAlignMarks(on);
            d->update();
        }
    }
}

// Takes the marks of both pictures, pairs them by position in their lists and builds the link from
// them. On success it also ends the alignment; if a side has no marks, alignment stays on so that
// the user can add some.
void TFormDoubleCursorManager::KyrBtnCalcAlignClick(QObject*)
{
    // Dropped before the check: after a failed attempt there are no pairs, so Save AP does
    // nothing. The link itself is not touched in that case and keeps its earlier points.
    FPairCount = 0;
    TKYRDragLine* left = LeftDragLine();
    TKYRDragLine* right = RightDragLine();
    const int nLeft = left ? left->AlignMarkCount() : 0;
    const int nRight = right ? right->AlignMarkCount() : 0;
    if (nLeft == 0 || nRight == 0) {
        MessageDlgPos(QStringLiteral("Alignment point is not enough."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    // The shorter side decides, up to the size of the arrays. With 5 marks on the left and 3 on
    // the right, the first 3 of each are paired and the rest is ignored.
    FPairCount = std::min({ nLeft, nRight, kMaxPairs });
    for (int i = 0; i < FPairCount; ++i) {
        const auto k = static_cast<size_t>(i);
        (void)left->GetAlignMark(i, FLeftX[k], FLeftY[k]);
        (void)right->GetAlignMark(i, FRightX[k], FRightY[k]);
    }
    RebuildLink();
    // Releases the button and runs its handler, which disables the calculation and hides the
    // marks.
    KyrBtnStartAlign->setDown(false);
    KyrBtnStartAlign->Click();
}

void TFormDoubleCursorManager::RebuildLink()
{
    // The link collects points, so those of an earlier calculation have to go before the present
    // pairs are added. FLink must exist here; it is not tested.
    FLink->Reset();
    for (int i = 0; i < FPairCount; ++i) {
        const auto k = static_cast<size_t>(i);
        AddAlignPair(FLeftX[k], FLeftY[k], FRightX[k], FRightY[k]);
    }
}

bool TFormDoubleCursorManager::AddAlignPair(double leftX, double leftY, double rightX, double rightY)
{
    // The left picture takes the wafer side of the link and the right one the stage side. The two
    // conversions below depend on this order.
    FLink->AddPoint(leftX, leftY, rightX, rightY);
    return true;
}

// The outputs come first in this signature, but last in the link's call. Returns false if there is
// no link or the link cannot convert; the outputs should be used only after true.
bool TFormDoubleCursorManager::LeftToRight(double& outX, double& outY, double x, double y)
{
    return FLink && FLink->WaferToStage(x, y, outX, outY);
}

bool TFormDoubleCursorManager::RightToLeft(double& outX, double& outY, double x, double y)
{
    return FLink && FLink->StageToWafer(x, y, outX, outY);
}

// --- Marks ---

void TFormDoubleCursorManager::KyrBtnClearAllLeftClick(QObject*)
{
    // Removes only the marks in the picture. The pairs already taken and the link stay as they are
    // until the next calculation or load; this holds for the other three mark buttons too.
    if (TKYRDragLine* d = LeftDragLine())
        d->ClearAlignMarks();
}

void TFormDoubleCursorManager::KyrBtnOneBackLeftClick(QObject*)
{
    if (TKYRDragLine* d = LeftDragLine())
        d->RemoveLastAlignMark();
}

void TFormDoubleCursorManager::KyrBtnClearAllRightClick(QObject*)
{
    if (TKYRDragLine* d = RightDragLine())
        d->ClearAlignMarks();
}

void TFormDoubleCursorManager::KyrBtnOneBackRightClick(QObject*)
{
    if (TKYRDragLine* d = RightDragLine())
        d->RemoveLastAlignMark();
}

// --- Stored pairs ---

void TFormDoubleCursorManager::KyrBtnSaveAPClick(QObject*)
{
    // Saves the pairs of the last calculation or load, not marks set since then. The count is
    // tested first, so with nothing to save the table is neither opened nor created.
    if (FPairCount <= 0 || !OpenAlignTable())
        return;
    try {
        // Emptied and filled in one batch, so a failed save keeps the old pairs.
        TableBatch batch(*table_);
        if (!table_->IsEmpty())
            table_->EmptyTable();
        for (int i = 0; i < FPairCount; ++i) {
            const auto k = static_cast<size_t>(i);
            // The IDs run from 1, one above the array index.
            table_->AppendRecord({ i + 1, FLeftX[k], FLeftY[k], FRightX[k], FRightY[k] });
        }
        batch.Commit();
    } catch (const Exception& e) {
        qCWarning(lcDblCursor) << "alignment pairs not saved:" << e.Message();
        MessageDlgPos(QStringLiteral("Data table of double cursor alignment can Not open!"), TMsgDlgType::mtError,
            mbOK, 0, 400, 400);
    }
}

void TFormDoubleCursorManager::KyrBtnLoadAPClick(QObject*)
{
    if (!OpenAlignTable())
        return;
    try {
        const int n = table_->RecordCount();
        // Returns before anything is changed, so an empty table or one with more rows than the
        // arrays hold leaves the marks, the pairs and the link alone.
        if (n < 1 || n > kMaxPairs)
            return;
        TKYRDragLine* left = LeftDragLine();
        TKYRDragLine* right = RightDragLine();
        // The old marks go first, so that the marks in each picture match the loaded pairs one to
        // one and a new calculation pairs the same points again.
        if (left)
            left->ClearAlignMarks();
        if (right)
            right->ClearAlignMarks();
        FPairCount = n;
        table_->First();
        // Bounded by the row count, which was checked against the array size, and by the end of
        // the table.
        for (int i = 0; i < n && !table_->Eof(); ++i, table_->Next()) {
            const auto k = static_cast<size_t>(i);
            FLeftX[k] = table_->FieldByName(kLeftX).AsFloat();
            FLeftY[k] = table_->FieldByName(kLeftY).AsFloat();
            FRightX[k] = table_->FieldByName(kRightX).AsFloat();
            FRightY[k] = table_->FieldByName(kRightY).AsFloat();
            // The pairs are loaded into the arrays even if a picture is missing; only its marks
            // are left out.
            if (left)
                (void)left->AddAlignMark(FLeftX[k], FLeftY[k]);
            if (right)
                (void)right->AddAlignMark(FRightX[k], FRightY[k]);
        }
        // Makes the conversions work right after loading, without a press of the calculation
        // button.
        RebuildLink();
    } catch (const Exception& e) {
        qCWarning(lcDblCursor) << "alignment pairs not loaded:" << e.Message();
        MessageDlgPos(QStringLiteral("Data table of double cursor alignment can Not open!"), TMsgDlgType::mtError,
            mbOK, 0, 400, 400);
    }
}
