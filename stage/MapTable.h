#pragma once
// The point table of a correction map: rows of texts, row 0 the headers and
// column 0 the row numbers, as the map's grid shows them. The map reads and
// writes the table, never the grid; the grid is a view that also carries the
// operator's typing back into the table.

#include <vector>

#include <QObject>
#include <QString>

class TStringGrid;

class TMapTable : public QObject
{
    Q_OBJECT
public:
    TMapTable(int colCount, int rowCount, QObject* parent = nullptr);

    [[nodiscard]] int ColCount() const { return colCount_; }
    [[nodiscard]] int RowCount() const { return static_cast<int>(rows_.size()); }
    // New rows are empty; rows beyond the count are dropped.
    void setRowCount(int count);
    [[nodiscard]] QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);

    // Shows the table in a grid and takes the operator's edits back.
    void Bind(TStringGrid* grid);

signals:
    void changed();

private:
    void show();
    int colCount_;
    std::vector<std::vector<QString>> rows_;
    TStringGrid* grid_ = nullptr;
    bool showing_ = false;
};

// A map value as its table keeps it: fixed notation with 4 decimals.
[[nodiscard]] QString MapCellText(double value);
// A table cell as a number; false when it is no number.
[[nodiscard]] bool MapCellValue(const QString& text, double& value);
