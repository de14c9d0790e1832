/*
 * Paints the cells of the recipe dialogs' grids by row state and builds the buttons and read-only
 * grids of those dialogs. The delegate keeps no state of its own about rows: it asks its two
 * callbacks at each paint, so the owner must repaint the grid when their answers change.
 */
#include "autoproc/dialogs/RecipeGridColours.h"

#include <QHeaderView>
#include <QPainter>

#include "foundation/controls/KyrBtn.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Graphics.h"

RecipeGridColours::RecipeGridColours(QObject* parent, std::function<bool(int)> marked, std::function<int()> current)
    : QStyledItemDelegate(parent)
    , marked_(std::move(marked))
    , current_(std::move(current))
{
}

RecipeGridColours::Colours RecipeGridColours::ColoursOf(int row) const
{
    // The current row is tested first, so a row that is both current and marked shows navy. An
    // empty callback counts as no.
    if (current_ && current_() == row)
        return { ColorToQColor(clWhite), ColorToQColor(clNavy) };
    if (marked_ && marked_(row))
        return { ColorToQColor(clBlack), ColorToQColor(clLime) };
    return { ColorToQColor(clBlack), QColor() };
}

void RecipeGridColours::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Draws the whole cell itself without the base class, so the view's own selection highlight
    // does not appear.
    const Colours c = ColoursOf(index.row());
    painter->save();
    painter->fillRect(option.rect, c.back.isValid() ? c.back : option.palette.base().color());
    // The painter is shared with other cells, hence the save and restore around pen and font.
    painter->setPen(c.text);
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    painter->restore();
}

namespace recipeui
{
// The parent owns the new button; a null hint leaves it without a tooltip.
TKyrBtn* Button(QWidget* parent, const char* name, const char* caption, QRect r, const char* hint)
{
    auto* b = Place(new TKyrBtn(parent), name, r);
    b->setCaption(QLatin1String(caption));
    if (hint)
        b->setToolTip(QLatin1String(hint));
    return b;
}

// Without a model at this point the grid gets no automatic column fitting.
QTableView* Grid(QWidget* parent, const char* name, QRect r, TableModel* model)
{
    auto* g = Place(new QTableView(parent), name, r);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    // An empty table shows grey.
    g->setStyleSheet(QStringLiteral("QTableView { background: silver; }"));
    // Each table bound gives the columns their default width again, which
    // cuts longer titles ("ImageSize(um)"): every column takes its widest
    // title or value, the last one the rest of the grid.
    if (model)
        QObject::connect(model, &QAbstractItemModel::modelReset, g, [g] { g->resizeColumnsToContents(); });
    return g;
}
} // namespace recipeui
