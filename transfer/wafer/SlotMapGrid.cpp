/*
 * Draw stores each slot's map value and selected flag as item data, and the delegate that Setup
 * installs reads them back at paint time, with colours from Colours. Nothing here follows the
 * robot controller by itself, so Draw has to be called again after the source, the map or the
 * selection changes.
 */
#include "transfer/wafer/SlotMapGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/vcl/Grids.h"
#include "transfer/wafer/RobotControllerForRorze.h"

namespace
{

constexpr int kValueRole = Qt::UserRole + 1;
constexpr int kSelectedRole = Qt::UserRole + 2;

class SlotDelegate : public QStyledItemDelegate
{
public:
    SlotDelegate(QObject* parent, TColor unreported) : QStyledItemDelegate(parent), unreported_(unreported) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A cell with no stored value counts as -1, not reported; toInt on an invalid QVariant
        // would give 0 and paint it as an empty slot.
        const int value = index.data(kValueRole).isValid() ? index.data(kValueRole).toInt() : -1;
        const auto [text, back] = slotmap::Colours(value, unreported_);
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, ColorToQColor(back));
        p->setPen(ColorToQColor(text));
        p->drawText(r, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        if (index.data(kSelectedRole).toBool()) {
            p->setPen(QPen(ColorToQColor(clLime), 2));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(r.adjusted(1, 1, -2, -2));
        }
        p->restore();
    }

private:
    TColor unreported_;
};

}  // namespace

namespace slotmap
{

std::pair<TColor, TColor> Colours(int value, TColor unreportedText)
{
    if (value == -1)
        return { unreportedText, clGray };
    if (value == 0)
        return { clWhite, clBlack };
    if (value == 1)
        return { clBlack, clWhite };
    if (value >= 2 && value <= 8)
        return { clWhite, clRed };
    return { clBlack, clWindow };
}

void Setup(TStringGrid* grid, TColor unreportedText, const std::function<void(int)>& onSelect)
{
    grid->setColCount(1);
    grid->setRowCount(kRows);
    grid->setFixedCols(0);
    grid->setFixedRows(0);
    grid->setDefaultRowHeight(16);
    grid->horizontalHeader()->setStretchLastSection(true);
    // A view does not take ownership of its delegate, so the grid is made its parent and deletes
    // it.
    grid->setItemDelegate(new SlotDelegate(grid, unreportedText));
    grid->OnSelectCell = [onSelect](QObject*, int, int row, bool&) {
        if (onSelect)
            onSelect(SlotOfRow(row));
    };
    // Source 3 is no pod, so the grid starts with every slot unreported.
    Draw(grid, 3);
}

void Draw(TStringGrid* grid, int source)
{
    const TFormRobotControllerForRorze* link = FormRobotControllerForRorze;
    // Without a controller, -1 matches no slot index (0 to 24), so no ring is drawn.
    const int selected = link ? link->GetSelectedSlot(source) : -1;
    for (int row = 0; row < kRows; ++row) {
        // Row 0 shows index 24, labelled 25; row 24 shows index 0, labelled 1.
        const int slot = SlotOfRow(row);
        grid->setCells(0, row, QString::number(slot + 1));
        QTableWidgetItem* it = grid->item(row, 0);
        if (!it)
            continue;
        it->setData(kValueRole, link ? link->GetSlotState(source, slot) : -1);
        it->setData(kSelectedRole, slot == selected);
    }
    grid->viewport()->update();
}

}  // namespace slotmap
