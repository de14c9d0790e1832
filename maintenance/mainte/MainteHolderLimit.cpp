// The holder stage-limit table of the maintenance window: one row per sample
// holder with the stage limits that holder allows, the selection of a holder
// and the hand-over of its limits to the stage limits; and the scan-rotation
// jog settings that engineers use while processing.
#include "maintenance/mainte/MainteApp.h"

#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/controls/NumEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageLimit.h"

// Keeps a table of sample holders, one record per holder title with five lower and five upper
// stage limits, and connects it to the controls that show it. The controls must exist before the
// table is opened, because opening attaches the table to the model and refreshes the display. A
// click makes the clicked record current and remembers its title; from then on that title, not the
// cursor, identifies the chosen holder. Both showing and applying limits look the title up again
// and then put the cursor back.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace
{
const QString kHolderTable = QStringLiteral("MultiStageLimitData.db");
const QString kTitle = QStringLiteral("Title");
// The order is a contract: five lower limits, then five upper ones, each in X, Y, Z, T, R order.
// ShowHolderLimit derives grid cells from the index, and ApplyHolderStageLimit passes the values
// on by position.
const char* const kLimitFields[] = { "LowerX", "LowerY", "LowerZ", "LowerT", "LowerR", "UpperX", "UpperY", "UpperZ",
    "UpperT", "UpperR" };
constexpr int kAxes = 5;
} // namespace

void TMainteForm::DefineHolderTable(Table& t)
{
    // The definitions are cleared first so that a repeated call does not add the same fields and
    // indexes twice.
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(kTitle, TFieldType::ftString, 128, true);
    f.Add(QStringLiteral("LimitType"), TFieldType::ftInteger);
    for (const char* name : kLimitFields)
        f.Add(QLatin1String(name), TFieldType::ftFloat);
    f.Add(QStringLiteral("Pict"), TFieldType::ftGraphic);
    TIndexDefs& i = t.IndexDefs();
    i.Clear();
    i.Add(QString(), kTitle, ixPrimary);
    i.Add(kTitle, kTitle, ixUnique);
    i.Add(QStringLiteral("LimitType"), QStringLiteral("LimitType"));
}

void TMainteForm::CreateHolderLimitControls()
{
    // The model exists before the view and the click handler that use it. It is given only the
    // title field; the limits appear in the separate grid.
    HolderTableModel = std::make_unique<TableModel>();
    DataSourceMultiStageLimit = HolderTableModel.get();
    DataSourceMultiStageLimit->SetFieldNames({ kTitle });
    DBGridMultiStageLimit = new QTableView(this);
    DBGridMultiStageLimit->setObjectName(QStringLiteral("DBGridMultiStageLimit"));
    DBGridMultiStageLimit->setModel(DataSourceMultiStageLimit);
    DBGridMultiStageLimit->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridMultiStageLimit->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridMultiStageLimit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridMultiStageLimit->setGeometry(540, 420, 200, 150);
    connect(DBGridMultiStageLimit, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // The clicked row must become current first, because the cell-click handler reads the
        // title from the table's current record.
        DataSourceMultiStageLimit->SetCurrentRow(index.row());
        DBGridMultiStageLimitCellClick(index.column());
    });
    EditMultiStageLimit = new TEdit(this);
    EditMultiStageLimit->setObjectName(QStringLiteral("EditMultiStageLimit"));
    EditMultiStageLimit->setReadOnly(true);
    EditMultiStageLimit->setGeometry(745, 420, 240, 24);
    StringGridMultiStageLimit = new TStringGrid(this);
    StringGridMultiStageLimit->setObjectName(QStringLiteral("StringGridMultiStageLimit"));
    // One extra column and one extra row hold the captions, so axis c sits in column c + 1, with
    // Lower in row 1 and Upper in row 2.
    StringGridMultiStageLimit->setColCount(kAxes + 1);
    StringGridMultiStageLimit->setRowCount(3);
    StringGridMultiStageLimit->setFixedCols(1);
    StringGridMultiStageLimit->setFixedRows(1);
    StringGridMultiStageLimit->setGeometry(745, 450, 240, 90);
    const char* const axes[] = { "X", "Y", "Z", "T", "R" };
    for (int c = 0; c < kAxes; ++c)
        StringGridMultiStageLimit->setCells(c + 1, 0, QLatin1String(axes[c]));
    StringGridMultiStageLimit->setCells(0, 1, QStringLiteral("Lower"));
    StringGridMultiStageLimit->setCells(0, 2, QStringLiteral("Upper"));

    CheckBox_SRotInProcs = new TCheckBox(QStringLiteral("Use S.Rot In Processing"), this);
    CheckBox_SRotInProcs->setObjectName(QStringLiteral("CheckBox_SRotInProcs"));
    CheckBox_SRotInProcs->setGeometry(560, 580, 200, 20);
    // Both jog fields share the 0 to 10 range and the two-decimal format; only name, start value
    // and position differ.
    const auto numEdit = [this](const char* name, double value, int top) {
        auto* e = new TNumEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setNumFormat(QStringLiteral("%5.2f"));
        e->setMinValue(0.0);
        e->setMaxValue(10.0);
        e->setRangeCheck(true);
        e->setDoubleValue(value);
        e->setGeometry(700, top, 60, 22);
        return e;
    };
    NumEdit_SRotJogStep = numEdit("NumEdit_SRotJogStep", 0.05, 604);
    NumEdit_SRotJogInterval = numEdit("NumEdit_SRotJogInterval", 0.30, 630);
}

void TMainteForm::OpenHolderTable()
{
    // The table object is created once and reused, and a table that is already open skips the
    // block below, so calling this again only reattaches and redisplays it.
    if (!TableMultiStageLimit)
        TableMultiStageLimit = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kHolderTable);
    Table& t = *TableMultiStageLimit;
    if (!t.Active()) {
        try {
            // Only a missing table is created. A failure in creating or opening it ends in the
            // same handler and leaves the table inactive.
            if (!t.Exists()) {
                DefineHolderTable(t);
                t.CreateTable();
            }
            t.Open();
        } catch (const Exception& e) {
            // A holder table that cannot be read is left as it is: its holders
            // are not thrown away. The holder dialog then offers no holder.
            qCWarning(lcMainte) << "the holder stage-limit table cannot be opened:" << e.Message();
            MessageDlg(QStringLiteral("The holder stage-limit table \"%1\" cannot be read: %2\n"
                                      "No holder can be selected until it is repaired.")
                           .arg(kHolderTable, e.Message()),
                TMsgDlgType::mtError, mbOK);
        }
    }
    // The model gets a null table when opening failed, and the remembered title is dropped below,
    // so ApplyHolderStageLimit then returns false.
    DataSourceMultiStageLimit->SetTable(t.Active() ? &t : nullptr);
    if (t.Active())
        ShowHolderLimit();
    else
        MultiStageLimitTitle.clear();
}

bool TMainteForm::HasHolders() const
{
    return TableMultiStageLimit && TableMultiStageLimit->Active() && !TableMultiStageLimit->IsEmpty();
}

void TMainteForm::DBGridMultiStageLimitCellClick(int)
{
    if (!HasHolders())
        return;
    // The title is stored rather than a row number, so the choice can still be found after the
    // cursor moves.
    MultiStageLimitTitle = TableMultiStageLimit->FieldByName(kTitle).AsString();
    ShowHolderLimit();
    DBGridMultiStageLimit->viewport()->update();
}

void TMainteForm::ShowHolderLimit()
{
    Table* t = TableMultiStageLimit.get();
    bool found = false;
    if (t && t->Active() && !MultiStageLimitTitle.isEmpty()) {
        // Locate moves the shared cursor, so the position is saved here and restored once the
        // fields have been read; otherwise showing limits would change the current record.
        const int64_t mark = t->Bookmark();
        found = t->Locate(kTitle, MultiStageLimitTitle);
        if (found) {
            // Index i maps to column i % 5 + 1 and row i / 5 + 1. For i = 7, UpperZ, that is
            // column 3 and row 2.
            for (int i = 0; i < 2 * kAxes; ++i)
                StringGridMultiStageLimit->setCells(i % kAxes + 1, i / kAxes + 1,
                    Format(QStringLiteral("%9.3f"), { t->FieldByName(QLatin1String(kLimitFields[i])).AsFloat() }));
        }
        t->GotoBookmark(mark);
    }
    EditMultiStageLimit->setText(found ? MultiStageLimitTitle : QString());
    // With no title chosen, or one no longer in the table, all ten cells are blanked so that the
    // previous holder's limits do not stay visible.
    if (!found)
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= kAxes; ++c)
                StringGridMultiStageLimit->setCells(c, r, QString());
}

// Returns true only after the chosen holder's limits have been passed on; on every false return
// SetLimits has not been called.
bool TMainteForm::ApplyHolderStageLimit()
{
    Table* t = TableMultiStageLimit.get();
    if (!t || !t->Active() || MultiStageLimitTitle.isEmpty() || !StageLimit)
        return false;
    const int64_t mark = t->Bookmark();
    if (!t->Locate(kTitle, MultiStageLimitTitle)) {
        t->GotoBookmark(mark);
        return false;
    }
    // The values come from the table, not from the grid, whose text is rounded to three decimals.
    // All ten are read before the cursor moves back, since the fields belong to the located
    // record.
    double v[2 * kAxes];
    for (int i = 0; i < 2 * kAxes; ++i)
        v[i] = t->FieldByName(QLatin1String(kLimitFields[i])).AsFloat();
    t->GotoBookmark(mark);
    StageLimit->SetLimits(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    return true;
}
