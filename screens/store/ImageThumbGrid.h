#pragma once
// The thumbnail grid of the image store: panels of a thumbnail above its
// title, a fixed number of columns and rows, one panel per image row in the
// table's order. It reads the rows through the store's shared table model,
// so it follows every change of the table, and asks the table for a
// thumbnail only when its panel comes into view.

#include <functional>

#include <QHash>
#include <QImage>
#include <QWidget>

class Table;
class TableModel;

class TImageThumbGrid : public QWidget
{
    Q_OBJECT
public:
    TImageThumbGrid(TableModel* model, Table* table, QWidget* parent = nullptr);

    static constexpr int kPanelWidth = 120;
    static constexpr int kPanelHeight = 138;
    static constexpr int kPictureSize = 120;

    [[nodiscard]] int ColCount() const { return colCount_; }
    [[nodiscard]] int RowCount() const { return rowCount_; }
    void SetGridSize(int cols, int rows);
    // The record number of the panel at the top left (1 for the first row).
    [[nodiscard]] int TopRecNo() const { return top_ + 1; }
    // Scrolls by whole rows of panels; a page is RowCount rows.
    void ScrollRows(int rows);
    void PageUp() { ScrollRows(-rowCount_); }
    void PageDown() { ScrollRows(rowCount_); }
    // The record number shown at a point, 0 for none; title: on the title strip.
    [[nodiscard]] int RecNoAt(const QPoint& at, bool* title = nullptr) const;
    // The area of a record's panel, empty when it is not in view.
    [[nodiscard]] QRect PanelRect(int recNo) const;

    // Whether a record is drawn as selected (black title on lime).
    std::function<bool(int recNo)> IsSelected;
    std::function<void(int recNo, Qt::KeyboardModifiers keys)> OnPanelClick;
    std::function<void(int recNo)> OnTitleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Panel {
        QImage Thumb;
        QString Title;
    };
    const Panel& panelOf(int recNo);
    void dropCache();
    [[nodiscard]] int recordCount() const;

    TableModel* model_;
    Table* table_;
    int colCount_ = 6;
    int rowCount_ = 2;
    int top_ = 0; // zero-based index of the first record shown
    QHash<int, Panel> cache_;
};
