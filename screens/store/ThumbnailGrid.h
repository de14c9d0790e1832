#pragma once
// The image store's data-aware control grid: ColCount × RowCount panels over
// the image table's cursor, each a stretched thumbnail above its title. The
// panels show the records around the current one; a press on a panel makes
// its record current (in every window bound to the same cursor) before the
// grid reports the click.

#include <functional>

#include <QPointer>
#include <QWidget>

#include "platform/vcl/Graphics.h"

class TableModel;

class TDBCtrlGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TDBCtrlGrid(QWidget* parent = nullptr);

    void SetDataSource(TableModel* source);
    [[nodiscard]] TableModel* DataSource() const;
    // Counts as given; a count of 0 or less shows no panel.
    void SetColCount(int cols);
    void SetRowCount(int rows);
    [[nodiscard]] int ColCount() const { return cols_; }
    [[nodiscard]] int RowCount() const { return rows_; }
    // The record number (from 1) of the first panel.
    [[nodiscard]] int TopRecNo() const { return top_; }
    // The record number a panel shows, 0 when it shows none.
    [[nodiscard]] int RecNoOfPanel(int panel) const;
    // The panel at a point, -1 outside every panel; title tells whether the
    // point is on the title strip.
    [[nodiscard]] int PanelAt(const QPoint& at, bool* title = nullptr) const;
    [[nodiscard]] QRect PanelRect(int panel) const;

    // The title strip colours of a record (text, back).
    std::function<std::pair<TColor, TColor>(int recNo)> TitleColors;
    // Clicks after the record was made current.
    std::function<void()> OnImageClick;
    std::function<void()> OnImageDblClick;
    std::function<void()> OnTitleClick;
    std::function<void()> OnGridClick;
    std::function<void(Qt::KeyboardModifiers shift, const QPoint& at)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void follow();
    [[nodiscard]] int panelCount() const { return cols_ > 0 && rows_ > 0 ? cols_ * rows_ : 0; }

    QPointer<TableModel> source_;
    int cols_ = 5;
    int rows_ = 3;
    int top_ = 1;
};
