/*
 * Offers a table widget through column-first calls, with fixed cells and an editing switch added.
 * Texts are held in the table's own items, while the members here hold the settings by which those
 * items are styled. The two handlers may stay empty, and OnSelectCell can refuse a move.
 */
#pragma once
// The string grid: a table of texts addressed as Cells[column][row], with
// fixed (grey, unselectable) leading columns and rows.

#include <functional>

#include <QTableWidget>

#include "platform/vcl/Controls.h"

class TStringGrid : public VclControl<QTableWidget> {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    // Cells(2, 3) is column 2, row 3, whereas Qt's item and setItem take the row first.
    [[nodiscard]] QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);
    // A whole column or row of texts.
    [[nodiscard]] QStringList Cols(int col) const;
    [[nodiscard]] QStringList Rows(int row) const;

    [[nodiscard]] int ColCount() const { return columnCount(); }
    void setColCount(int count);
    [[nodiscard]] int RowCount() const { return rowCount(); }
    // Hides Qt's non-virtual function of the same name; a call through a QTableWidget pointer
    // reaches Qt's and leaves new cells unstyled.
    void setRowCount(int count);
    [[nodiscard]] int FixedCols() const { return fixedCols_; }
    void setFixedCols(int count);
    [[nodiscard]] int FixedRows() const { return fixedRows_; }
    void setFixedRows(int count);
    [[nodiscard]] int DefaultColWidth() const { return defaultColWidth_; }
    void setDefaultColWidth(int width);
    [[nodiscard]] int DefaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int height);
    [[nodiscard]] int ColWidths(int col) const { return columnWidth(col); }
    void setColWidths(int col, int width) { setColumnWidth(col, width); }
    [[nodiscard]] int RowHeights(int row) const { return rowHeight(row); }
    void setRowHeights(int row, int height) { setRowHeight(row, height); }
    // The current cell.
    [[nodiscard]] int Col() const { return currentColumn(); }
    void setCol(int col);
    [[nodiscard]] int Row() const { return currentRow(); }
    void setRow(int row);
    // Whether the user may type into the cells (goEditing).
    [[nodiscard]] bool Editing() const { return editing_; }
    void setEditing(bool on);

    // Asked after the current cell has moved, with CanSelect true; setting it to false moves the
    // selection back to the previous cell, if there was one.
    std::function<void(QObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    TNotifyEvent OnClick;

private:
    // Creates the item when the cell has none; the indexes must lie inside the table.
    QTableWidgetItem* cell(int col, int row);
    void refreshItems();
    void styleItem(QTableWidgetItem* item, int col, int row) const;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    bool editing_ = false;
    // True only while a refused move is being undone.
    bool selecting_ = false;
};
