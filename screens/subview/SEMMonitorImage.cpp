/*
 * Keeps pictures in a ring and paints them with their numbers. Images are counted by a growing
 * index; RingIndex folds it onto a slot, and adding FBase turns it into the number shown. Layout
 * decides which cells a mode has and Paint draws what it returns, while ImageIndexAt repeats the
 * grid arithmetic for clicks, so the two must change together. Visibility is kept apart from the
 * contents and follows the wanted and suppressed flags.
 */
#include "screens/subview/SEMMonitorImage.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "platform/base/SysUtils.h"
#include "platform/vcl/Font.h"
#include "screens/KYRDragLine.h"
#include "screens/subview/ImageMainFormSub.h"

namespace
{
QWidget* defaultOwner(QWidget* owner)
{
    // Without an owner the strip becomes a sibling of the secondary view's drag line; the result
    // is null while that view or its drag line does not exist.
    if (owner)
        return owner;
    return ViewFormSub && ViewFormSub->FDragLine ? ViewFormSub->FDragLine->parentWidget() : nullptr;
}

void drawNumber(QPainter& p, QPoint at, int number, int pointSize)
{
    QFont f = p.font();
    SetFontSize(f, pointSize);
    p.setFont(f);
    const QString text = Format(QStringLiteral("%4d "), { number });
    const QRect box = p.fontMetrics().boundingRect(text);
    const QRect r(at, QSize(box.width(), p.fontMetrics().height()));
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}
} // namespace

TSEMMonitor::TSEMMonitor(QWidget* owner)
    : TPaintBox(defaultOwner(owner))
{
    setObjectName(QStringLiteral("SEMMonitor"));
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    setAutoFillBackground(false);
}

void TSEMMonitor::AddImage(int32_t number, const QImage& image)
{
    ++FLast;
    FCurrent = FLast;
    // Index 16 lands on slot 0 again and replaces image 0. The copy keeps the strip independent of
    // the caller's pixel buffer.
    ring_[static_cast<size_t>(RingIndex(FLast))] = image.copy();
    // One offset serves the whole ring, so older pictures are numbered back from the newest:
    // number 120 at index 19 gives 101, and index 4 then shows 105.
    FBase = number - FLast;
    repaint();
    UpdateVisible();
}

void TSEMMonitor::ShowSingleImage(int32_t number, const QImage& image)
{
    FMode = 0;
    single_ = image.copy();
    FSingleNumber = number;
    repaint();
    UpdateVisible();
}

void TSEMMonitor::SetDisplayMode(int32_t mode)
{
    if (mode == FMode)
        return;
    FMode = mode;
    update();
}

void TSEMMonitor::SetWanted(bool wanted)
{
    FWanted = wanted;
    UpdateVisible();
}

void TSEMMonitor::SetSuppressed(bool suppressed)
{
    FSuppressed = suppressed;
    UpdateVisible();
}

void TSEMMonitor::UpdateVisible()
{
    const bool show = FWanted && !FSuppressed;
    setVisible(show);
    if (show)
        raise();
}

int TSEMMonitor::firstShown(int n) const
{
    // The grid ends at FCurrent: 19 makes a 4 x 4 grid start at 4, and with fewer images than
    // cells it starts at 0.
    return std::max(0, FCurrent + 1 - n * n);
}

int TSEMMonitor::ImageIndexAt(int x, int y) const
{
    const int w = width();
    const int h = height();
    // The size checks keep the cell width and height from being zero in the divisions.
    if (FMode == 4 && w >= 2 && h >= 2)
        return firstShown(2) + (y / (h / 2)) * 2 + x / (w / 2);
    if (FMode == 16 && w >= 4 && h >= 4)
        return firstShown(4) + (y / (h / 4)) * 4 + x / (w / 4);
    return FLast;
}

std::vector<TSEMMonitor::Cell> TSEMMonitor::Layout() const
{
    const int w = width();
    const int h = height();
    std::vector<Cell> cells;
    if (FMode == 0) {
        cells.push_back({ QRect(0, 0, w - 1, h - 1), -1, FSingleNumber });
        return cells;
    }
    if (FLast < 0)
        return cells;
    if (FMode == 1) {
        cells.push_back({ QRect(0, 0, w - 1, h - 1), FCurrent, FBase + FCurrent });
        return cells;
    }
    // A mode with no grid leaves n at 0 and yields no cells, which also avoids dividing by zero
    // below.
    const int n = FMode == 4 ? 2 : FMode == 16 ? 4 : 0;
    if (n == 0)
        return cells;
    const int cw = w / n;
    const int ch = h / n;
    int index = firstShown(n);
    for (int r = 0; r < n && index <= FLast; ++r) {
        for (int c = 0; c < n && index <= FLast; ++c, ++index)
            cells.push_back({ QRect(c * cw, r * ch, cw - 1, ch - 1), index, FBase + index });
    }
    return cells;
}

void TSEMMonitor::Paint(QPainter& p)
{
    const int pointSize = FMode == 4 ? 18 : FMode == 16 ? 14 : 20;
    for (const Cell& cell : Layout()) {
        const QImage& img = cell.index < 0 ? single_ : ring_[static_cast<size_t>(RingIndex(cell.index))];
        if (!img.isNull())
            p.drawImage(cell.rect, img);
        drawNumber(p, cell.rect.topLeft() + QPoint(8, 8), cell.number, pointSize);
    }
}

void TSEMMonitor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

void TSEMMonitor::DblClick(int x, int y)
{
    if (FMode == 1) {
        if (FPrevMode != 1) {
            // The grid comes back ending at the newest image, not at the one that was zoomed.
            FCurrent = FLast;
            SetDisplayMode(FPrevMode);
            FPrevMode = 1;
        }
        return;
    }
    FCurrent = ImageIndexAt(x, y);
    // An empty grid cell gives an index beyond FLast and must not zoom, since no image was stored
    // for it.
    if (FCurrent <= FLast) {
        FPrevMode = FMode;
        SetDisplayMode(1);
    }
}

void TSEMMonitor::mouseDoubleClickEvent(QMouseEvent* event)
{
    TPaintBox::mouseDoubleClickEvent(event);
    DblClick(event->position().toPoint().x(), event->position().toPoint().y());
}
