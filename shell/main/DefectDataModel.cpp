/*
 * Answers lime as the background of rows whose ID equals the map's selected one; every other
 * request falls through to the base table model.
 */
#include "shell/main/DefectDataModel.h"

#include <QColor>

#include "linkage/map/DefectMap.h"
#include "platform/db/Table.h"

TDefectDataModel::TDefectDataModel(TDefectMap* map, QObject* parent)
    : TableModel(nullptr, parent)
    , map_(map)
{
}

int TDefectDataModel::IdOfRow(int row) const
{
    Table* t = GetTable();
    if (!t || !t->Active())
        return -1;
    const int field = t->FieldNames().indexOf(QStringLiteral("ID"));
    if (field < 0 || row < 0 || row >= t->RecordCount())
        return -1;
    bool ok = false;
    // Model rows count from zero while ValueAt is given row + 1, so row 0 reads record 1.
    const int id = t->ValueAt(row + 1, field).toInt(&ok);
    return ok ? id : -1;
}

QVariant TDefectDataModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::BackgroundRole && map_ && map_->SelectedID >= 0
        && IdOfRow(index.row()) == map_->SelectedID)
        return QColor(0x00, 0xFF, 0x00);
    return TableModel::data(index, role);
}
