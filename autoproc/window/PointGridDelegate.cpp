/*
 * Colours are worked out afresh for each painted cell: paint asks ColorsOfRow, which reads the
 * row's Status and ProcID from the window's TableAutoProcData. A changed status or selection
 * therefore shows at the next repaint, with nothing cached here to refresh.
 */
#include "autoproc/window/PointGridDelegate.h"

#include <QPainter>

#include "autoproc/window/FormAutoProc.h"
#include "platform/db/Table.h"
#include "platform/vcl/Graphics.h"

PointGridDelegate::PointGridDelegate(TFormAutoProc* window)
    : QStyledItemDelegate(window)
    , window_(window)
{
}

PointGridDelegate::RowColors PointGridDelegate::ColorsOfRow(int row) const
{
    Table& t = *window_->TableAutoProcData;
    RowColors c { ColorToQColor(clWhite), QColor() };
    if (!t.Active())
        return c;
    const TField* statusField = t.FindField(QStringLiteral("Status"));
    const TField* idField = t.FindField(QStringLiteral("ProcID"));
    if (!statusField || !idField)
        return c;
    // Grid rows count from 0 and table records from 1, so row 0 reads record 1.
    const int status = t.DisplayValueAt(row + 1, statusField->Index()).toInt();
    c.Text = ColorToQColor(TFormAutoProc::StatusTextColor(status));
    const int id = t.DisplayValueAt(row + 1, idField->Index()).toInt();
    // A negative SelectedProcID means no selection, while 0 is a valid ID.
    if (window_->SelectedProcID >= 0 && window_->SelectedProcID == id) {
        c.Text = ColorToQColor(clBlack);
        c.Back = ColorToQColor(TFormAutoProc::StatusBackColor(status));
    }
    return c;
}

void PointGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const RowColors c = ColorsOfRow(index.row());
    painter->save();
    painter->fillRect(option.rect, c.Back.isValid() ? c.Back : ColorToQColor(clBlack));
    painter->setPen(c.Text);
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
    painter->restore();
}
