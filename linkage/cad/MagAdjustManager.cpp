/*
 * Keeps, per magnification code, a reference field of view, a ratio and the adjusted field of view
 * that follows from them, with the form that edits them. Rows enter through AddMagCode at 100 %;
 * the track bar or the reset entry then rewrites ratio and adjusted value together. The table's
 * current row is the shared state: SelectMagCode and GetAdjustedFov move it, showCurrent copies it
 * to the labels and the bar, and a user's move of the bar edits it. OpenTable has to succeed
 * first, as lookups and edits change nothing on a closed table.
 */
#include "linkage/cad/MagAdjustManager.h"

#include <cmath>

#include <QAction>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>

#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcMagAdjust, "kyr.linkage.cad.fov")

TMagAdjustManager* MagAdjustManager = nullptr;

namespace
{
const QString kMagCode = QStringLiteral("MagCode");
const QString kReferenceFov = QStringLiteral("ReferenceFOV");
const QString kAdjustedFov = QStringLiteral("AdjustedFOV");
const QString kMagRatio = QStringLiteral("MagRatio");

// Handed to OpenOrMakeTable for the case that the table has to be made. AddMagCode appends its
// values by position and so relies on this field order.
void defineMagAdjustData(Table& t)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add(kMagCode, TFieldType::ftInteger);
    t.FieldDefs().Add(kReferenceFov, TFieldType::ftFloat);
    t.FieldDefs().Add(kAdjustedFov, TFieldType::ftFloat);
    t.FieldDefs().Add(kMagRatio, TFieldType::ftFloat);
    t.IndexDefs().Clear();
    t.IndexDefs().Add(QStringLiteral("TableMagAdjustDataIndex1"), kMagCode, ixPrimary);
    t.IndexDefs().Add(kMagCode, kMagCode, ixUnique);
}

TLabel* magAdjustLabel(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* l = new TLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 20);
    return l;
}
} // namespace

TMagAdjustManager::TMagAdjustManager(QWidget* parent)
    : TForm(parent)
    , TableMagAdjustData(std::make_unique<Table>(QString::fromLatin1(kKyrDataBaseAlias), QStringLiteral("MagAdjustData")))
{
    setObjectName(QStringLiteral("MagAdjustManager"));
    setWindowTitle(QStringLiteral("F.O.V Table"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The grid shows the widths in thousandths of a micrometre and the ratio in tenths of a percent.
    TableMagAdjustData->SetDisplayFormat(kReferenceFov, QStringLiteral("####0.000"));
    TableMagAdjustData->SetDisplayFormat(kAdjustedFov, QStringLiteral("####0.000"));
    TableMagAdjustData->SetDisplayFormat(kMagRatio, QStringLiteral("###0.0"));
    DBGridMagAdjust = new QTableView(this);
    DBGridMagAdjust->setObjectName(QStringLiteral("DBGridMagAdjust"));
    DBGridMagAdjust->setGeometry(8, 8, 330, 300);
    DBGridMagAdjust->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridMagAdjust->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridMagAdjust->setStyleSheet(QStringLiteral(
        "QTableView { background: navy; color: white; } QTableView::item:selected { background: lime; color: black; }"));
    DBGridMagAdjust->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* reset = new QAction(QStringLiteral("Reset All FOV Table"), DBGridMagAdjust);
    auto* clear = new QAction(QStringLiteral("Clear All Data"), DBGridMagAdjust);
    DBGridMagAdjust->addAction(reset);
    DBGridMagAdjust->addAction(clear);
    connect(reset, &QAction::triggered, this, [this] { ResetAllFovTableClick(this); });
    connect(clear, &QAction::triggered, this, [this] { ClearAllDataClick(this); });

    auto* code = new TLabel(this);
    code->setCaption(QStringLiteral("Code :"));
    code->setGeometry(8, 316, 50, 20);
    LabelCode = magAdjustLabel(this, "LabelCode", 60, 316, 40);
    auto* fov = new TLabel(this);
    fov->setCaption(QStringLiteral("FOV (um) :"));
    fov->setGeometry(104, 316, 70, 20);
    LabelFov = magAdjustLabel(this, "LabelFov", 176, 316, 80);
    LabelRatio = magAdjustLabel(this, "LabelRatio", 260, 316, 70);
    auto* low = new TLabel(this);
    low->setCaption(QStringLiteral("95.0 %"));
    low->setGeometry(8, 344, 50, 20);
    TrackBarMagRatio = new TTrackBar(this);
    TrackBarMagRatio->setObjectName(QStringLiteral("TrackBarMagRatio"));
    TrackBarMagRatio->setGeometry(60, 340, 220, 28);
    TrackBarMagRatio->setMin(0);
    TrackBarMagRatio->setMax(100);
    TrackBarMagRatio->setPageStep(1);
    TrackBarMagRatio->setTickInterval(5);
    TrackBarMagRatio->setPosition(50);
    auto* high = new TLabel(this);
    high->setCaption(QStringLiteral("105.0 %"));
    high->setGeometry(284, 344, 54, 20);
    // Assigned after the range and the start position are set, so building the form does not run
    // the edit handler.
    TrackBarMagRatio->OnChange = [this](QObject* s) { TrackBarMagRatioChange(s); };
    resize(346, 376);
}

TMagAdjustManager::~TMagAdjustManager()
{
    if (MagAdjustManager == this)
        MagAdjustManager = nullptr;
}

void TMagAdjustManager::FormCreate(QObject*) { OpenTable(); }

bool TMagAdjustManager::OpenTable()
{
    if (TableMagAdjustData->Active())
        return true;
    // A damaged table is moved aside as ".bad" and reported before a fresh one is made.
    if (!OpenOrMakeTable(*TableMagAdjustData, defineMagAdjustData))
        return false;
    // The model and its connections are made once. A reopening, as in ClearAllDataClick, takes the
    // other branch; connecting again would make one selection run the handlers twice.
    if (!model_) {
        model_ = std::make_unique<TableModel>(TableMagAdjustData.get());
        DBGridMagAdjust->setModel(model_.get());
        connect(model_.get(), &TableModel::currentRowChanged, this, [this](int) { showCurrent(); });
        // Has to follow setModel, which gives the view a new selection model.
        connect(DBGridMagAdjust->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
                if (model_ && i.isValid())
                    model_->SetCurrentRow(i.row());
            });
    } else {
        model_->SetTable(TableMagAdjustData.get());
    }
    showCurrent();
    return true;
}

bool TMagAdjustManager::hasRows() const { return TableMagAdjustData->Active() && !TableMagAdjustData->IsEmpty(); }

int TMagAdjustManager::GetRecordCount() const
{
    return TableMagAdjustData->Active() ? TableMagAdjustData->RecordCount() : 0;
}

double TMagAdjustManager::RatioOfPosition(int position) const
{
    return (position - (TrackBarMagRatio->Max() - TrackBarMagRatio->Min()) / 2) * 0.1 + 100.0;
}

// Inverse of RatioOfPosition. The rounding is needed because 102.3 - 100.0 comes out slightly
// below 2.3 in binary, and a plain cast would give 72 instead of 73.
int TMagAdjustManager::PositionOfRatio(double ratio) const
{
    return static_cast<int>(std::nearbyint((ratio - 100.0) * 10.0 + (TrackBarMagRatio->Max() - TrackBarMagRatio->Min()) / 2));
}

// Without the flag, TrackBarMagRatioChange would write the bar's rounded ratio into a row that was
// merely shown: a stored 101.26 sets position 63, which reads back as 101.3.
void TMagAdjustManager::moveBarTo(double ratio)
{
    // The program's own move of the bar is no edit of the row.
    movingBar_ = true;
    TrackBarMagRatio->setPosition(PositionOfRatio(ratio));
    movingBar_ = false;
}

void TMagAdjustManager::showCurrent()
{
    if (!hasRows()) {
        LabelCode->setCaption(QString());
        LabelFov->setCaption(QString());
        LabelRatio->setCaption(QString());
        return;
    }
    Table& t = *TableMagAdjustData;
    LabelCode->setCaption(QString::number(t.FieldByName(kMagCode).AsInteger()));
    LabelFov->setCaption(FormatFloat(QStringLiteral("####0.000"), t.FieldByName(kAdjustedFov).AsFloat()));
    LabelRatio->setCaption(FormatFloat(QStringLiteral("###0.0"), t.FieldByName(kMagRatio).AsFloat()));
    moveBarTo(t.FieldByName(kMagRatio).AsFloat());
}

// Moves the current row as well, so a later move of the bar edits the row found here. When there
// is no such row the labels are not refreshed.
bool TMagAdjustManager::SelectMagCode(int code)
{
    if (!hasRows() || !TableMagAdjustData->Locate(kMagCode, code))
        return false;
    showCurrent();
    return true;
}

// A lookup with a side effect: the row found becomes the current one on the form. A closed or
// empty table and an unknown code give kNoFov.
double TMagAdjustManager::GetAdjustedFov(int code)
{
    if (!SelectMagCode(code))
        return kNoFov;
    return TableMagAdjustData->FieldByName(kAdjustedFov).AsFloat();
}

// A code that already has a row keeps its values, an adjusted ratio included.
void TMagAdjustManager::AddMagCode(int code, double fov)
{
    Table& t = *TableMagAdjustData;
    if (!t.Active() || (!t.IsEmpty() && t.Locate(kMagCode, code)))
        return;
    t.AppendRecord({ code, fov, fov, 100.0 });
    showCurrent();
    moveBarTo(100.0);
}

// The adjusted value is worked out from the reference, not from its own last value, so repeated
// moves do not add up: a reference of 200.0 gives 202.0 at position 60 (101.0 %) and 200.0 again
// at position 50.
void TMagAdjustManager::TrackBarMagRatioChange(QObject*)
{
    if (movingBar_ || !hasRows())
        return;
    Table& t = *TableMagAdjustData;
    const double ratio = RatioOfPosition(TrackBarMagRatio->Position());
    t.Edit();
    t.FieldByName(kMagRatio).SetAsFloat(ratio);
    t.FieldByName(kAdjustedFov).SetAsFloat(t.FieldByName(kReferenceFov).AsFloat() * ratio / 100.0);
    t.Post();
    showCurrent();
}

void TMagAdjustManager::ResetAllFovTableClick(QObject*)
{
    if (MessageDlgPos(QStringLiteral("Reset All FOV Table ?"), TMsgDlgType::mtConfirmation, mbOKCancel, 0, 400, 400) != mrOk)
        return;
    if (!hasRows())
        return;
    Table& t = *TableMagAdjustData;
    // The loop below runs off the end of the table; the bookmark brings the earlier row back
    // before showCurrent reads it.
    const int64_t here = t.Bookmark();
    {
        TableBatch batch(t);
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.FieldByName(kMagRatio).SetAsFloat(100.0);
            t.FieldByName(kAdjustedFov).SetAsFloat(t.FieldByName(kReferenceFov).AsFloat());
            t.Post();
        }
        batch.Commit();
    }
    t.GotoBookmark(here);
    showCurrent();
}

void TMagAdjustManager::ClearAllDataClick(QObject*)
{
    if (MessageDlgPos(QStringLiteral("Clear All Data ?"), TMsgDlgType::mtConfirmation, mbOKCancel, 0, 400, 400) != mrOk)
        return;
    if (hasRows()) {
        // After Close, OpenTable does not return early at its Active() test but hands the table to
        // the model again and refreshes the form.
        TableMagAdjustData->Close();
        TableMagAdjustData->EmptyTable();
        OpenTable();
    }
    // showCurrent leaves the bar alone when there is no row, so it is put back to the middle here.
    moveBarTo(100.0);
}
