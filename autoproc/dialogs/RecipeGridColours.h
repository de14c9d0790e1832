#pragma once
// The colours of the recipe and group grids of the recipe dialogs: the grid's
// current row white on navy, a row the window marks (chosen, selected) black
// on lime, everything else as the grid draws it; an empty table white on grey.
// Also the few constructors the recipe dialogs build their controls with.

#include <functional>

#include <QRect>
#include <QStyledItemDelegate>
#include <QTableView>

class TKyrBtn;
class TableModel;

class RecipeGridColours : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // marked(row): the window marks the row. current(): the grid's current
    // row; without it no row is painted as the current one.
    RecipeGridColours(QObject* parent, std::function<bool(int)> marked, std::function<int()> current);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The text and back colour of a row (back invalid: the grid's own).
    struct Colours {
        QColor text;
        QColor back;
    };
    [[nodiscard]] Colours ColoursOf(int row) const;

private:
    std::function<bool(int)> marked_;
    std::function<int()> current_;
};

namespace recipeui
{
TKyrBtn* Button(QWidget* parent, const char* name, const char* caption, QRect r, const char* hint = nullptr);
// A read-only grid over a table model, one row selected by a click, no row
// header; its columns fit their titles and values whenever a table is bound.
QTableView* Grid(QWidget* parent, const char* name, QRect r, TableModel* model);
template <class T> T* Place(T* w, const char* name, QRect r)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    return w;
}
} // namespace recipeui
