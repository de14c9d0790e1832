/*
 * Builds a grid with fixed leading columns and rows on Qt's table widget. The fixed and editable
 * states live in the items' flags and background, so a change of cell counts, fixed counts or
 * editing mode ends in refreshItems, which creates missing items and styles them all again. Moves
 * of the current cell go through the handler connected in the constructor, which can send the
 * selection back.
 */
#include "platform/vcl/Grids.h"

#include <algorithm>

#include <QHeaderView>

TStringGrid::TStringGrid(QWidget* parent) : VclControl<QTableWidget>(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lowered from the style's own minimum, so that narrow columns and rows keep the size they are
    // given.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    setColumnCount(5);
    // This is the class's own setRowCount, which hides Qt's.
    setRowCount(5);
    refreshItems();
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int oldRow, int oldCol) {
        // Putting the old cell back below emits this signal again; selecting_ stops that second
        // round. A negative index means there is no current cell.
        if (selecting_ || row < 0 || col < 0)
            return;
        // A fixed cell is refused without asking OnSelectCell: with one fixed row, row 0 gives
        // false.
        bool can = row >= fixedRows_ && col >= fixedCols_;
        if (can && OnSelectCell)
            OnSelectCell(this, col, row, can);
        if (!can && oldRow >= 0 && oldCol >= 0) {
            selecting_ = true;
            setCurrentCell(oldRow, oldCol);
            selecting_ = false;
        }
    });
    connect(this, &QTableWidget::cellClicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

QTableWidgetItem* TStringGrid::cell(int col, int row)
{
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        // The table owns the item once setItem has taken it.
        it = new QTableWidgetItem;
        setItem(row, col, it);
        styleItem(it, col, row);
    }
    return it;
}

QString TStringGrid::Cells(int col, int row) const
{
    // Qt returns null for a cell outside the table, so such a read gives an empty text.
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void TStringGrid::setCells(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return;
    cell(col, row)->setText(text);
}

QStringList TStringGrid::Cols(int col) const
{
    QStringList out;
    for (int r = 0; r < rowCount(); ++r)
        out << Cells(col, r);
    return out;
}

QStringList TStringGrid::Rows(int row) const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << Cells(c, row);
    return out;
}

void TStringGrid::setColCount(int count)
{
    setColumnCount(std::max(count, 1));
    refreshItems();
}

void TStringGrid::setRowCount(int count)
{
    QTableWidget::setRowCount(std::max(count, 1));
    refreshItems();
}

void TStringGrid::setFixedCols(int count)
{
    // Leaves at least one column unfixed: with 5 columns, a count of 9 becomes 4. The minimum of
    // one column in setColCount keeps the upper bound from falling below 0.
    fixedCols_ = std::clamp(count, 0, columnCount() - 1);
    refreshItems();
}

void TStringGrid::setFixedRows(int count)
{
    fixedRows_ = std::clamp(count, 0, rowCount() - 1);
    refreshItems();
}

void TStringGrid::setDefaultColWidth(int width)
{
    defaultColWidth_ = width;
    horizontalHeader()->setDefaultSectionSize(width);
    // Widths set one by one through setColWidths are overwritten too.
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, width);
}

void TStringGrid::setDefaultRowHeight(int height)
{
    defaultRowHeight_ = height;
    verticalHeader()->setDefaultSectionSize(height);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
}

void TStringGrid::setCol(int col)
{
    // Without a current cell currentRow is -1, and the maximum picks the first row that is not
    // fixed.
    setCurrentCell(std::max(currentRow(), fixedRows_), col);
}

void TStringGrid::setRow(int row)
{
    setCurrentCell(row, std::max(currentColumn(), fixedCols_));
}

void TStringGrid::setEditing(bool on)
{
    editing_ = on;
    // Typing needs both the trigger and the item's editable flag, hence the refresh.
    setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    refreshItems();
}

void TStringGrid::styleItem(QTableWidgetItem* item, int col, int row) const
{
    // One condition is enough: with one fixed column and row, both (0, 3) and (3, 0) are fixed.
    const bool fixed = col < fixedCols_ || row < fixedRows_;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!fixed) {
        flags |= Qt::ItemIsSelectable;
        if (editing_)
            flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    item->setBackground(fixed ? QBrush(ColorToQColor(clBtnFace)) : QBrush());
}

void TStringGrid::refreshItems()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            styleItem(cell(c, r), c, r);
}
