/*
 * Presents a table's records to Qt views without keeping a copy: cells, counts and flags are read
 * from the table at each call. Columns pass through fieldOf, which turns a view column into the
 * table's field index, and rows are record numbers less one. A listener registered in SetTable
 * turns the table's changes into model resets or currentRowChanged signals. While a disable count
 * is above zero, changes only set a flag, and the call that brings the count back to zero does one
 * reset for them all.
 */
#include "platform/db/TableModel.h"

#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"

TableModel::TableModel(Table* table, QObject* parent)
    : QAbstractTableModel(parent)
{
    SetTable(table);
}

TableModel::~TableModel()
{
    // The model holds a bare pointer, so the table must still exist here. Removing the listener
    // matters because its lambda captures this model.
    if (table)
        table->RemoveChangeListener(listenerId);
}

void TableModel::SetTable(Table* newTable)
{
    if (table)
        table->RemoveChangeListener(listenerId);
    table = newTable;
    if (table) {
        listenerId = table->AddChangeListener([this](TableChange change) {
            if (disabled > 0) {
                missed = true;
                return;
            }
            if (change == TableChange::Reset) {
                reset();
                return;
            }
            // Changes other than Reset leave the layout alone; the signal goes out only when the
            // row differs from the last one noted.
            const int row = CurrentRow();
            if (row != lastRow) {
                lastRow = row;
                emit currentRowChanged(row);
            }
        });
    }
    reset();
}

void TableModel::SetFieldNames(const QStringList& names)
{
    fieldNames = names;
    reset();
}

void TableModel::SetTitle(const QString& fieldName, const QString& title)
{
    // Keyed in lower case, as headerData looks it up, so a title set for "Price" is also found for
    // a field named "PRICE".
    titles[fieldName.toLower()] = title;
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TableModel::SetEditable(bool value)
{
    editable = value;
}

void TableModel::DisableControls()
{
    // Taken before the count rises, because rowCount answers with shownRows as soon as disabled is
    // above zero. Nested calls keep the first figure.
    if (disabled == 0)
        shownRows = rowCount();
    ++disabled;
}

void TableModel::EnableControls()
{
    // The order matters: an unmatched call stops at zero without going negative, and an inner call
    // (2 to 1) only lowers the count. With nothing missed, the views need no reset.
    if (disabled == 0 || --disabled > 0 || !missed)
        return;
    missed = false;
    const int before = lastRow;
    reset();
    if (lastRow != before)
        emit currentRowChanged(lastRow);
}

void TableModel::reset()
{
    // Nothing stands between the two calls because the records live in the table; views simply ask
    // again. lastRow is then taken afresh, so later moves are compared with the present row.
    beginResetModel();
    endResetModel();
    lastRow = CurrentRow();
}

int TableModel::CurrentRow() const
{
    // A record being inserted counts as no current row. Otherwise RecNo 1 is row 0.
    if (!table || !table->Active() || table->IsEmpty() || table->State() == TDataSetState::dsInsert)
        return -1;
    return table->RecNo() - 1;
}

void TableModel::SetCurrentRow(int row)
{
    if (table && table->Active() && row >= 0 && row < rowCount())
        table->SetRecNo(row + 1);
}

int TableModel::fieldOf(int column) const
{
    if (!table || !table->Active() || column < 0)
        return -1;
    if (fieldNames.isEmpty())
        return column < table->FieldCount() ? column : -1;
    if (column >= fieldNames.size())
        return -1;
    // A listed name the table lacks gives -1, yet columnCount still counts it: its column stays,
    // with empty cells and header.
    const TField* f = table->FindField(fieldNames[column]);
    return f ? f->Index() : -1;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (disabled > 0)
        return shownRows;
    if (!table || !table->Active())
        return 0;
    return table->RecordCount();
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !table || !table->Active())
        return 0;
    return fieldNames.isEmpty() ? table->FieldCount() : static_cast<int>(fieldNames.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = fieldOf(index.column());
    if (field < 0)
        return {};
    const QVariant v = table->DisplayValueAt(index.row() + 1, field);
    if (!v.isValid() || v.isNull())
        return QString();
    if (role == Qt::DisplayRole) {
        // A numeric field shows through its table's display picture when it has one.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
            || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong) {
            const QString picture = table->DisplayFormat(table->Fields(field).FieldName());
            if (!picture.isEmpty())
                return FormatFloat(picture, v.toDouble());
        }
        switch (v.typeId()) {
        case QMetaType::Double:
            return FloatToStr(v.toDouble());
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::QDateTime:
            return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), v.toDateTime());
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        default:
            break;
        }
    }
    return v;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != kFieldNameRole)
        return {};
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const int field = fieldOf(section);
    if (field < 0)
        return {};
    const QString name = table->Fields(field).FieldName();
    return role == kFieldNameRole ? name : titles.value(name.toLower(), name);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldOf(index.column());
    // The field test comes before any use of table: fieldOf gives -1 for a null or closed table.
    if (editable && field >= 0 && !table->ReadOnly() && !table->Fields(field).IsBlob())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOf(index.column());
    // The edit works on the table's current record, so the cursor moves to the edited row first
    // and stays there.
    table->SetRecNo(index.row() + 1);
    table->Edit();
    try {
        table->Fields(field).SetValue(value);
        table->Post();
    } catch (const std::exception& e) {
        // A grid edit comes from the event loop: the refusal is told, not thrown through Qt.
        table->Cancel();
        MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}
