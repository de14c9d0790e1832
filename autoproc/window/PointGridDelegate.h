#pragma once
// The one painter of the three point grids: a point's name in the colour of
// its Status, and the selected point (the window's SelectedProcID) black on
// its status's background.

#include <QStyledItemDelegate>

class TFormAutoProc;

class PointGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PointGridDelegate(TFormAutoProc* window);

    // The text and background colours of a row (background invalid: the grid's own).
    struct RowColors {
        QColor Text;
        QColor Back;
    };
    [[nodiscard]] RowColors ColorsOfRow(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TFormAutoProc* window_;
};
