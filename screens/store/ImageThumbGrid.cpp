/*
 * Shows a page of fixed-size thumbnail panels and turns clicks and wheel turns into record numbers
 * and scrolling. Painting walks the panels from top_, and panelOf fills cache_ on demand by moving
 * the table's cursor to a record and back. The model's change signals empty that cache. Record
 * numbers count from 1 while top_ counts from 0, so each conversion between them adds or subtracts
 * one.
 */
#include "screens/store/ImageThumbGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "screens/store/ImageIndexForm.h"

namespace
{
// 138 - 120 leaves 18 pixels for the title strip.
constexpr int kTitleHeight = TImageThumbGrid::kPanelHeight - TImageThumbGrid::kPictureSize;
}

TImageThumbGrid::TImageThumbGrid(TableModel* model, Table* table, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , table_(table)
{
    // Qt skips erasing the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Any change of the table may change every panel: the pictures are read
    // again as they come into view.
    const auto reset = [this] {
        dropCache();
        const int last = qMax(0, recordCount() - 1);
        // Fewer records may leave top_ past the end. With 15 records in 6 columns and top_ at 24,
        // last is 14 and top_ becomes 14 - 2 = 12, the start of the last row.
        if (top_ > last)
            top_ = last - last % colCount_;
        update();
    };
    connect(model_, &QAbstractItemModel::modelReset, this, reset);
    connect(model_, &QAbstractItemModel::layoutChanged, this, reset);
    connect(model_, &QAbstractItemModel::rowsInserted, this, reset);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, reset);
    // Changed values leave the number of rows alone, so top_ needs no correction.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        dropCache();
        update();
    });
    connect(model_, &TableModel::currentRowChanged, this, qOverload<>(&QWidget::update));
}

void TImageThumbGrid::SetGridSize(int cols, int rows)
{
    // At least one column and row, since colCount_ is used as a divisor.
    colCount_ = qMax(1, cols);
    rowCount_ = qMax(1, rows);
    // Keeps top_ at the start of a row: 12 becomes 10 with 5 columns.
    top_ -= top_ % colCount_;
    update();
}

int TImageThumbGrid::recordCount() const
{
    return model_->rowCount();
}

void TImageThumbGrid::ScrollRows(int rows)
{
    const int count = recordCount();
    // The furthest scroll puts the last row of records at the bottom. For 20 records in 6 by 2
    // panels that is (19 / 6 - 2 + 1) * 6 = 12, so records 13 to 20 show.
    const int lastTop = count <= colCount_ * rowCount_ ? 0 : ((count - 1) / colCount_ - rowCount_ + 1) * colCount_;
    top_ = qBound(0, top_ + rows * colCount_, qMax(0, lastTop));
    update();
}

QRect TImageThumbGrid::PanelRect(int recNo) const
{
    const int index = recNo - 1 - top_;
    if (recNo < 1 || recNo > recordCount() || index < 0 || index >= colCount_ * rowCount_)
        return {};
    return QRect((index % colCount_) * kPanelWidth, (index / colCount_) * kPanelHeight, kPanelWidth, kPanelHeight);
}

int TImageThumbGrid::RecNoAt(const QPoint& at, bool* title) const
{
    // Negative points are refused before dividing: -5 / 120 rounds to 0 and would hit the first
    // column.
    if (at.x() < 0 || at.y() < 0 || at.x() >= colCount_ * kPanelWidth || at.y() >= rowCount_ * kPanelHeight)
        return 0;
    const int col = at.x() / kPanelWidth;
    const int row = at.y() / kPanelHeight;
    // With top_ at 12 and 6 columns, the point (250, 140) is column 2, row 1: 12 + 6 + 2 + 1 =
    // record 21.
    const int recNo = top_ + row * colCount_ + col + 1;
    if (recNo > recordCount())
        return 0;
    // Written only on a hit, so the caller sets its own starting value.
    if (title)
        *title = at.y() - row * kPanelHeight >= kPictureSize;
    return recNo;
}

void TImageThumbGrid::dropCache()
{
    cache_.clear();
}

const TImageThumbGrid::Panel& TImageThumbGrid::panelOf(int recNo)
{
    // The returned reference points into cache_ and holds only until the next insertion or
    // dropCache.
    auto found = cache_.constFind(recNo);
    if (found != cache_.constEnd())
        return *found;
    Panel panel;
    Table& t = *table_;
    if (t.Active() && t.State() == TDataSetState::dsBrowse && recNo <= t.RecordCount()) {
        // The picture is a blob, read only at its record: the cursor goes
        // there and comes back.
        const int64_t mark = t.Bookmark();
        t.SetRecNo(recNo);
        if (TField* f = t.FindField(QStringLiteral("ImgIndex")))
            panel.Thumb = imagestore::PictureOfGraphic(f->AsBytes());
        panel.Title = t.FieldByName(QStringLiteral("Title")).AsString();
        t.GotoBookmark(mark);
    }
    return *cache_.insert(recNo, panel);
}

void TImageThumbGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int count = recordCount();
    QFont titleFont = font();
    for (int i = 0; i < colCount_ * rowCount_; ++i) {
        const int recNo = top_ + i + 1;
        if (recNo > count)
            break;
        const QRect r = PanelRect(recNo);
        const Panel& panel = panelOf(recNo);
        const QRect pic(r.left(), r.top(), kPictureSize, kPictureSize);
        if (!panel.Thumb.isNull())
            p.drawImage(pic, panel.Thumb);
        else
            p.fillRect(pic, Qt::black);
        // Without a handler no record counts as selected.
        const bool selected = IsSelected && IsSelected(recNo);
        const QRect strip(r.left(), r.top() + kPictureSize, kPanelWidth, kTitleHeight);
        p.fillRect(strip, selected ? QColor(0, 255, 0) : QColor(0, 0, 128));
        p.setPen(selected ? Qt::black : Qt::white);
        p.setFont(titleFont);
        p.drawText(strip, Qt::AlignCenter, p.fontMetrics().elidedText(panel.Title, Qt::ElideRight, kPanelWidth - 2));
        p.setPen(QColor(128, 128, 128));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // smaller rectangle.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void TImageThumbGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    bool title = false;
    const int recNo = RecNoAt(event->position().toPoint(), &title);
    if (recNo < 1)
        return;
    // The record becomes current before the handlers run, so they find the table already on it.
    if (table_->Active())
        table_->SetRecNo(recNo);
    if (title) {
        if (OnTitleClick)
            OnTitleClick(recNo);
    } else if (OnPanelClick) {
        OnPanelClick(recNo, event->modifiers());
    }
}

void TImageThumbGrid::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units, positive when turned away from the user, so the sign is
    // reversed to scroll up.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        ScrollRows(-steps);
    event->accept();
}
