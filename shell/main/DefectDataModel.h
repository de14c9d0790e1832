#pragma once
// The main window's defect list: the linkage window's defect table as a
// grid, the row of the map's selected defect drawn lime.

#include "platform/db/TableModel.h"

class TDefectMap;

class TDefectDataModel : public TableModel
{
    Q_OBJECT
public:
    TDefectDataModel(TDefectMap* map, QObject* parent);

    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The ID of the record shown in a row; -1 when there is none.
    [[nodiscard]] int IdOfRow(int row) const;

private:
    TDefectMap* map_;
};
