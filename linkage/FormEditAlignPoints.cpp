/*
 * Keeps a list of wafer positions in a database table and lets the user edit it in a grid.
 * OpenTable opens or creates the table and connects it to the grid through a model, and the grid's
 * current row is passed back through that model. The Edit button switches the whole form between
 * reading and editing; leaving edit mode also clears out empty rows. Other code reads the points
 * by row number through GetPointX and GetPointY, which need the table open.
 */
#include "linkage/FormEditAlignPoints.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormEditAlignPoints* FormEditAlignPoints = nullptr;

namespace
{
const QString kAlignXmm = QStringLiteral("Xmm");
const QString kAlignYmm = QStringLiteral("Ymm");

// Describes the table for OpenOrMakeTable. The lists are cleared first so that definitions already
// there do not mix with these two fields; no index is defined.
void defineAlignPoints(Table& t)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add(kAlignXmm, TFieldType::ftFloat);
    t.FieldDefs().Add(kAlignYmm, TFieldType::ftFloat);
    t.IndexDefs().Clear();
}

// Shows the coordinates as "###0.000" and takes a typed text: an empty cell
// is stored empty (leaving edit mode removes rows empty in both columns), a
// number as its value; any other text leaves the cell as it was.
class AlignPointsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        if (!value.isValid() || value.isNull() || value.toString().isEmpty())
            return {};
        return FormatFloat(QStringLiteral("###0.000"), value.toDouble());
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return new QLineEdit(parent);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The editor starts with the text the cell shows, so an empty cell opens as an empty line
        // and not as "0.000".
        static_cast<QLineEdit*>(editor)->setText(displayText(index.data(Qt::EditRole), QLocale()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
        double v = 0.0;
        if (text.isEmpty())
            model->setData(index, NullVariant());
        else if (TryStrToFloat(text, v))
            model->setData(index, v);
    }
};
} // namespace

TFormEditAlignPoints::TFormEditAlignPoints(QWidget* parent)
    : TForm(parent)
    , TableAlignPoints(std::make_unique<Table>(QString::fromLatin1(kKyrDataBaseAlias), QStringLiteral("AlignPoints")))
{
    setObjectName(QStringLiteral("FormEditAlignPoints"));
    setWindowTitle(QStringLiteral("Alignment Points"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    DBGridAlignPoints = new QTableView(this);
    DBGridAlignPoints->setObjectName(QStringLiteral("DBGridAlignPoints"));
    DBGridAlignPoints->setGeometry(8, 8, 220, 260);
    DBGridAlignPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridAlignPoints->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridAlignPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid owns the delegate as its parent; setItemDelegate itself takes no ownership.
    DBGridAlignPoints->setItemDelegate(new AlignPointsDelegate(DBGridAlignPoints));
    BtnEdit = new TSpeedButton(this);
    BtnEdit->setObjectName(QStringLiteral("BtnEdit"));
    BtnEdit->setText(QStringLiteral("Edit"));
    BtnEdit->setGroupIndex(1);
    // In a group of its own and with all up allowed, the button works as an on/off switch, and
    // BtnEditClick reads its state.
    BtnEdit->setAllowAllUp(true);
    BtnEdit->setGeometry(8, 276, 68, 26);
    BtnEdit->OnClick = [this](QObject* s) { BtnEditClick(s); };
    BtnAdd = new TButton(QStringLiteral("Add"), this);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnAdd->setGeometry(84, 276, 68, 26);
    BtnAdd->OnClick = [this](QObject* s) { BtnAddClick(s); };
    BtnDelete = new TButton(QStringLiteral("Delete"), this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnDelete->setGeometry(160, 276, 68, 26);
    BtnDelete->OnClick = [this](QObject* s) { BtnDeleteClick(s); };
    // Adding and deleting are locked until Edit is pressed, in step with the grid's missing edit
    // triggers.
    BtnAdd->setEnabled(false);
    BtnDelete->setEnabled(false);
    resize(236, 310);
}

TFormEditAlignPoints::~TFormEditAlignPoints()
{
    if (FormEditAlignPoints == this)
        FormEditAlignPoints = nullptr;
}

void TFormEditAlignPoints::FormCreate(QObject*) { OpenTable(); }

bool TFormEditAlignPoints::OpenTable()
{
    if (TableAlignPoints->Active())
        return true;
    // A damaged table is moved aside as ".bad" and reported before a fresh one is made.
    if (!OpenOrMakeTable(*TableAlignPoints, defineAlignPoints))
        return false;
    // The model is made once, at the first successful opening. It holds a bare pointer to the
    // table; as model_ is declared after TableAlignPoints, it is destroyed first.
    if (!model_) {
        model_ = std::make_unique<TableModel>(TableAlignPoints.get());
        model_->SetTitle(kAlignXmm, QStringLiteral("X (mm)"));
        model_->SetTitle(kAlignYmm, QStringLiteral("Y (mm)"));
        DBGridAlignPoints->setModel(model_.get());
        // setModel gives the grid a new selection model, so this connection has to come after it.
        // It passes the chosen row to the model, while BtnDeleteClick names no row and deletes the
        // table's current record.
        connect(DBGridAlignPoints->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
                if (model_ && i.isValid())
                    model_->SetCurrentRow(i.row());
            });
    } else {
        // The grid keeps its model, and with it the selection model and the connection made above.
        model_->SetTable(TableAlignPoints.get());
    }
    return true;
}

int TFormEditAlignPoints::GetPointCount() const
{
    return TableAlignPoints->Active() ? TableAlignPoints->RecordCount() : 0;
}

double TFormEditAlignPoints::pointField(int i, const QString& field) const
{
    // With three points, rows 1 to 3 are read, and 0 and 4 give 0.0. A closed table counts as 0
    // rows, so ValueAt is not reached. As 0.0 is also a valid coordinate, callers should go by
    // GetPointCount.
    if (i < 1 || i > GetPointCount())
        return 0.0;
    const int index = TableAlignPoints->FieldDefs().IndexOf(field);
    return TableAlignPoints->ValueAt(i, index).toDouble();
}

double TFormEditAlignPoints::GetPointX(int i) const { return pointField(i, kAlignXmm); }
double TFormEditAlignPoints::GetPointY(int i) const { return pointField(i, kAlignYmm); }

void TFormEditAlignPoints::BtnEditClick(QObject*)
{
    const bool editing = BtnEdit->Down();
    BtnAdd->setEnabled(editing);
    BtnDelete->setEnabled(editing);
    // The model and the grid's triggers are switched together: the triggers decide whether an
    // editor opens, the model whether it is editable.
    if (model_)
        model_->SetEditable(editing);
    DBGridAlignPoints->setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                   | QAbstractItemView::AnyKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    if (editing)
        return;
    // Runs only on leaving edit mode, so a row may be empty in both columns while the user is
    // still filling it in.
    deleteEmptyRows();
    if (GetPointCount() > 0)
        TableAlignPoints->First();
}

void TFormEditAlignPoints::deleteEmptyRows()
{
    Table& t = *TableAlignPoints;
    if (!t.Active())
        return;
    // From the last row back, so that a deletion never moves a row not yet looked at.
    for (int i = t.RecordCount(); i >= 1; --i) {
        t.SetRecNo(i);
        // A row with just one coordinate stays; its empty one reads as 0.0 in pointField.
        if (t.FieldByName(kAlignXmm).IsNull() && t.FieldByName(kAlignYmm).IsNull())
            t.Delete();
    }
}

void TFormEditAlignPoints::BtnAddClick(QObject*)
{
    // A new row starts with zeros and not with empty cells, so it survives deleteEmptyRows even if
    // nobody edits it.
    if (TableAlignPoints->Active())
        TableAlignPoints->AppendRecord({ 0.0, 0.0 });
}

void TFormEditAlignPoints::BtnDeleteClick(QObject*)
{
    if (TableAlignPoints->Active() && !TableAlignPoints->IsEmpty())
        TableAlignPoints->Delete();
}
