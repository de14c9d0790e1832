/*
 * Holds a map's cells as text and keeps an optional grid in step with them. Changes made in code
 * go through setCells or setRowCount to the grid; typing comes back through itemChanged into
 * setCells. The showing_ flag marks an update in progress, so neither direction sets off the
 * other.
 */
#include "stage/MapTable.h"

#include <algorithm>

#include "platform/base/SysUtils.h"
#include "platform/vcl/Grids.h"

TMapTable::TMapTable(int colCount, int rowCount, QObject* parent)
    : QObject(parent)
    , colCount_(colCount)
{
    setRowCount(rowCount);
}

void TMapTable::setRowCount(int count)
{
    // At least the header row remains, even for a count of 0 or less.
    count = std::max(count, 1);
    if (count == RowCount())
        return;
    rows_.resize(static_cast<size_t>(count), std::vector<QString>(static_cast<size_t>(colCount_)));
    show();
    emit changed();
}

QString TMapTable::Cells(int col, int row) const
{
    // Outside the table a read gives an empty text, and setCells ignores the write.
    if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount())
        return {};
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TMapTable::setCells(int col, int row, const QString& text)
{
    if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount())
        return;
    QString& cell = rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
    // An equal text ends here, without a changed signal.
    if (cell == text)
        return;
    cell = text;
    if (grid_ && !showing_) {
        showing_ = true;
        grid_->setCells(col, row, text);
        showing_ = false;
    }
    emit changed();
}

void TMapTable::Bind(TStringGrid* grid)
{
    grid_ = grid;
    show();
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (showing_ || !item)
            return;
        // The text is already in the grid, so the flag stops setCells from writing it back.
        showing_ = true;
        setCells(item->column(), item->row(), item->text());
        showing_ = false;
    });
}

void TMapTable::show()
{
    if (!grid_ || showing_)
        return;
    showing_ = true;
    grid_->setColCount(colCount_);
    grid_->setRowCount(RowCount());
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < colCount_; ++c)
            grid_->setCells(c, r, Cells(c, r));
    showing_ = false;
}

QString MapCellText(double value)
{
    return Format(QStringLiteral("%.4f"), { value });
}

bool MapCellValue(const QString& text, double& value)
{
    // Surrounding blanks are dropped first, so " 1.5 " is tried as "1.5".
    return TryStrToFloat(text.trimmed(), value);
}
