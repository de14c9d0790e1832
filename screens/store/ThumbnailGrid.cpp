/*
 * Draws a table's records in a grid of panels that stretches with the widget, and makes a pressed
 * record the current one. A new source, a new grid size and a moved current row all end in follow,
 * which picks top_, the record number of the first panel, counted from 1. Painting and hit testing
 * both rely on PanelRect and RecNoOfPanel, so they agree on which record lies where.
 */
#include "screens/store/ThumbnailGrid.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "screens/store/ImageIndexForm.h"

namespace
{
constexpr int kThumbnailTitleHeight = 18;
}

TDBCtrlGrid::TDBCtrlGrid(QWidget* parent)
    : QWidget(parent)
{
    // Brings move events without a pressed button, so OnMouseMove also hears plain hovering.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void TDBCtrlGrid::SetDataSource(TableModel* source)
{
    // Otherwise the former source would go on moving this grid.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TableModel::currentRowChanged, this, [this](int) { follow(); });
        connect(source_, &QAbstractItemModel::modelReset, this, [this] { follow(); });
    }
    follow();
}

void TDBCtrlGrid::SetColCount(int cols)
{
    cols_ = cols;
    follow();
}

void TDBCtrlGrid::SetRowCount(int rows)
{
    rows_ = rows;
    follow();
}

// Keeps the current record on a panel, scrolling by whole rows of panels.
void TDBCtrlGrid::follow()
{
    const int count = panelCount();
    // The model counts rows from 0 and top_ from 1.
    const int current = source_ ? source_->CurrentRow() + 1 : 0;
    const int records = source_ ? source_->rowCount() : 0;
    if (count == 0 || current < 1) {
        top_ = 1;
    } else if (current < top_ || current >= top_ + count) {
        const int perRow = std::max(cols_, 1);
        // The current record's row becomes the top one. With 3 columns, record 8 gives 7 / 3 * 3 +
        // 1 = 7.
        top_ = (current - 1) / perRow * perRow + 1;
        if (current >= top_ + count)
            top_ = current - count + 1;
    }
    // A top_ past the last record would leave every panel empty.
    if (records > 0 && top_ > records)
        top_ = 1;
    update();
}

int TDBCtrlGrid::RecNoOfPanel(int panel) const
{
    // PanelAt's -1 for a miss ends here as record 0, so callers can pass its result straight on.
    if (!source_ || panel < 0 || panel >= panelCount())
        return 0;
    const int recNo = top_ + panel;
    return recNo <= source_->rowCount() ? recNo : 0;
}

QRect TDBCtrlGrid::PanelRect(int panel) const
{
    if (panel < 0 || panel >= panelCount())
        return {};
    const int c = panel % cols_;
    const int r = panel / cols_;
    // Both edges come from the full width, so rounding leaves no gaps: 100 pixels in 3 columns
    // gives edges 0, 33, 66 and 100.
    const int x0 = width() * c / cols_;
    const int x1 = width() * (c + 1) / cols_;
    const int y0 = height() * r / rows_;
    const int y1 = height() * (r + 1) / rows_;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

int TDBCtrlGrid::PanelAt(const QPoint& at, bool* title) const
{
    for (int k = 0; k < panelCount(); ++k) {
        const QRect r = PanelRect(k);
        if (r.contains(at)) {
            if (title)
                *title = at.y() >= r.bottom() - kThumbnailTitleHeight;
            return k;
        }
    }
    return -1;
}

void TDBCtrlGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    Table* table = source_ ? source_->GetTable() : nullptr;
    if (!table || !table->Active())
        return;
    // Pictures come from ImgIndex or, without that field, from Image; with neither, only titles
    // are drawn.
    const TField* thumbField = table->FindField(QStringLiteral("ImgIndex"));
    if (!thumbField)
        thumbField = table->FindField(QStringLiteral("Image"));
    const TField* titleField = table->FindField(QStringLiteral("Title"));
    const int current = source_->CurrentRow() + 1;
    for (int k = 0; k < panelCount(); ++k) {
        const int recNo = RecNoOfPanel(k);
        // Records have run out; the remaining panels stay black.
        if (recNo == 0)
            break;
        const QRect r = PanelRect(k).adjusted(2, 2, -2, -2);
        // In a panel 100 pixels high the inset leaves 96: 78 for the picture and 18 for the title.
        // A very low panel gets a picture height of 0, not a negative one.
        const QRect pictureRect(r.left(), r.top(), r.width(), std::max(0, r.height() - kThumbnailTitleHeight));
        const QRect titleRect(r.left(), pictureRect.bottom() + 1, r.width(), r.height() - pictureRect.height());
        if (thumbField) {
            // Values are asked for by record number, with no call here to move the table's cursor.
            const QImage thumb = imagestore::PictureOfGraphic(table->ValueAt(recNo, thumbField->Index()).toByteArray());
            if (!thumb.isNull())
                p.drawImage(pictureRect, thumb);
        }
        const auto [text, back]
            = TitleColors ? TitleColors(recNo) : std::pair<TColor, TColor> { clWhite, clNavy };
        p.fillRect(titleRect, ColorToQColor(back));
        p.setPen(ColorToQColor(text));
        if (titleField)
            p.drawText(titleRect, Qt::AlignCenter, table->DisplayValueAt(recNo, titleField->Index()).toString());
        if (recNo == current) {
            // Drawn on the panel's outer edge, outside the two-pixel inset, so it does not cover
            // the picture or title.
            p.setPen(QPen(Qt::yellow, 1, Qt::DotLine));
            p.drawRect(PanelRect(k).adjusted(0, 0, -1, -1));
        }
    }
}

void TDBCtrlGrid::mousePressEvent(QMouseEvent* event)
{
    bool onTitle = false;
    const int panel = PanelAt(event->position().toPoint(), &onTitle);
    const int recNo = RecNoOfPanel(panel);
    // Any button selects the record. This comes before the click handlers, which get no record
    // number and have to look at the current record.
    if (recNo > 0 && source_)
        source_->SetCurrentRow(recNo - 1);
    if (event->button() != Qt::LeftButton)
        return;
    if (recNo > 0) {
        if (onTitle ? static_cast<bool>(OnTitleClick) : static_cast<bool>(OnImageClick))
            (onTitle ? OnTitleClick : OnImageClick)();
    } else if (OnGridClick) {
        OnGridClick();
    }
}

void TDBCtrlGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    bool onTitle = false;
    const int recNo = RecNoOfPanel(PanelAt(event->position().toPoint(), &onTitle));
    // The first press of a double click has already made the record current through
    // mousePressEvent.
    if (recNo > 0 && !onTitle && event->button() == Qt::LeftButton && OnImageDblClick)
        OnImageDblClick();
}

void TDBCtrlGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event->modifiers(), event->position().toPoint());
}

TableModel* TDBCtrlGrid::DataSource() const
{
    return source_;
}
