// The pad's properties, coordinates, drawing and selection.

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "platform/vcl/PictureScale.h"
#include "screens/annotation/KYRScratchPad.h"

namespace
{

// Angle between the shaft and each barb, in radians; the two barbs of a head thus open 50 degrees.
constexpr double kBarbAngle = 25.0 * M_PI / 180.0;

// Only the bold style uses boldWidth, which DrawItem takes from the pad's pen width. The other
// visible styles stay one pixel wide, and an unknown style draws as a fine solid line.
QPen ItemPen(uint8_t style, const QColor& color, int boldWidth)
{
    switch (style) {
    case kLineBold:
        return QPen(color, boldWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    case kLineDot:
        return QPen(color, 1, Qt::DotLine);
    case kLineDash:
        return QPen(color, 1, Qt::DashLine);
    case kLineInvisible:
        return QPen(Qt::NoPen);
    default:
        return QPen(color, 1, Qt::SolidLine);
    }
}

QRect BoxOf(QPoint a, QPoint b)
{
    return QRect(
        QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The platform's Ellipse and Rectangle take the box's right and bottom
// as just outside the figure.
QRectF FigureBox(QPoint a, QPoint b)
{
    // QRect counts its right and bottom as inside, so corners at 10 and 20 give a width() of 11.
    // Subtracting the edges gives 10, the size the platform's figures have.
    const QRect r = BoxOf(a, b);
    return QRectF(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top());
}

} // namespace

TScratchPad::TScratchPad(QWidget* owner)
    : QWidget(owner)
    , Items(std::make_unique<TScratchCtrl>(this))
{
    setObjectName(QStringLiteral("ScratchPad"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking Qt sends moves only while a button is held, and MouseMove could not change
    // the cursor over an item.
    setMouseTracking(true);
}

TScratchPad::~TScratchPad() = default;

void TScratchPad::Repaint()
{
    ++RepaintRequests;
    update();
}

void TScratchPad::SetDragColor(TColor c)
{
    if (c == dragColor_)
        return;
    dragColor_ = c;
    Repaint();
}

void TScratchPad::SetDropColor(TColor c)
{
    if (c == dropColor_)
        return;
    dropColor_ = c;
    Repaint();
}

void TScratchPad::SetPenWidth(int w)
{
    if (w == penWidth_)
        return;
    penWidth_ = w;
    Repaint();
}

void TScratchPad::SetActionStyle(TActionStyle s)
{
    if (s == actionStyle_)
        return;
    actionStyle_ = s;
    Repaint();
}

// Item points are the picture's pixels; the pad may show the picture scaled
// (platform/vcl/PictureScale.h), so the two maps go through the scale.
QPoint TScratchPad::ItemToScreen(QPoint item) const
{
    // Item (0, 0) is the middle of the pad and y grows upwards, hence the minus. On a 200 × 200
    // pad at scale 1, item (-80, 80) lands on pixel (20, 20).
    const PictureScale scale = PictureScaleOf(this);
    return QPoint(width() / 2 + static_cast<int>(std::lround(item.x() * scale.factorX())),
        height() / 2 - static_cast<int>(std::lround(item.y() * scale.factorY())));
}

QPoint TScratchPad::ScreenToItem(QPoint pixel) const
{
    // Undoes ItemToScreen up to rounding: at a factor of 0.5 item x 3 maps to offset 2, and back
    // to 4. Both factors divide here, so neither may be zero.
    const PictureScale scale = PictureScaleOf(this);
    return QPoint(static_cast<int>(std::lround((pixel.x() - width() / 2) / scale.factorX())),
        static_cast<int>(std::lround((height() / 2 - pixel.y()) / scale.factorY())));
}

std::vector<std::pair<QPoint, QPoint>> TScratchPad::ArrowSegments(QPoint start, QPoint end, uint8_t arrows, int size)
{
    std::vector<std::pair<QPoint, QPoint>> segments;
    const int dx = end.x() - start.x();
    const int dy = end.y() - start.y();
    // atan gives the slope but not which way the line runs; head gets that back through sign. A
    // vertical line would divide by zero, so it takes 90 degrees.
    const double theta = dx == 0 ? M_PI / 2.0 : std::atan(static_cast<double>(dy) / dx);
    const auto barb = [&](double angle) {
        return QPoint(
            static_cast<int>(std::trunc(size * std::cos(angle))), static_cast<int>(std::trunc(size * std::sin(angle))));
    };
    // Barbs run back from the tip. For (0, 0) to (100, 0) with size 10, theta is 0 and sign 1;
    // barb(-25°) is (9, -4) after truncation, so the end's barbs stop at (91, 4) and (91, -4).
    const auto head = [&](QPoint tip, int sign) {
        segments.emplace_back(tip, tip - sign * barb(theta - kBarbAngle));
        segments.emplace_back(tip, tip - sign * barb(theta + kBarbAngle));
    };
    if (arrows & kArrowEnd)
        head(end, (dx > 0 || (dx == 0 && dy > 0)) ? 1 : -1);
    if (arrows & kArrowStart)
        head(start, (dx < 0 || (dx == 0 && dy < 0)) ? 1 : -1);
    return segments;
}

void TScratchPad::DrawArrows(const TScratchData& item, QPainter& canvas)
{
    // The segments are worked out in item points and mapped last, so a head grows and shrinks with
    // the picture.
    for (const auto& [from, to] :
        ArrowSegments(item.StartPoint(), item.EndPoint(), item.ScratchArrow(), item.LineArrowSize))
        canvas.drawLine(ItemToScreen(from), ItemToScreen(to));
}

void TScratchPad::DrawHandles(const TScratchData& item, QPainter& canvas)
{
    const QPoint s = ItemToScreen(item.StartPoint());
    const QPoint e = ItemToScreen(item.EndPoint());
    std::vector<QPoint> at;
    // A box is marked at its corners and side middles, a line at its ends and middle. These are
    // marks only: what a press on them does is decided by HitTest.
    if (item.ScratchType() == kScratchEllipse || item.ScratchType() == kScratchText) {
        const QRect r = BoxOf(s, e);
        const int mx = (r.left() + r.right()) / 2;
        const int my = (r.top() + r.bottom()) / 2;
        at = { r.topLeft(), QPoint(mx, r.top()), r.topRight(), QPoint(r.right(), my), r.bottomRight(),
            QPoint(mx, r.bottom()), r.bottomLeft(), QPoint(r.left(), my) };
    } else {
        at = { s, e, QPoint((s.x() + e.x()) / 2, (s.y() + e.y()) / 2) };
    }
    const QColor handle = ColorToQColor(Items->HandleColor);
    for (const QPoint& p : at)
        canvas.fillRect(QRect(p.x() - 1, p.y() - 1, 3, 3), handle);
}

void TScratchPad::DrawItem(int index, QPainter& canvas)
{
    // The picked or newly drawn item is left out while it is dragged, since Paint draws its
    // outline on top. The other items of a moving group carry no Dragging flag, so they appear
    // here and as outlines.
    TScratchData* item = Items->Item(index);
    if (!item || item->Dragging)
        return;
    canvas.save();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setBrush(Qt::NoBrush);
    const QColor color = ColorToQColor(item->ScratchColor());
    canvas.setPen(ItemPen(item->ScratchLineStyle(), color, penWidth_));
    const QPoint s = ItemToScreen(item->StartPoint());
    const QPoint e = ItemToScreen(item->EndPoint());
    switch (item->ScratchType()) {
    case kScratchEllipse:
        canvas.drawEllipse(FigureBox(s, e));
        if (item->Selected)
            DrawHandles(*item, canvas);
        break;
    case kScratchText: {
        const QFont font = item->Font.ToQFont();
        canvas.setFont(font);
        // Blanks give an empty text some width, so that its box can still be shown and hit by the
        // mouse.
        const QString text = item->Strings().isEmpty() ? QStringLiteral("      ") : item->Strings();
        const QFontMetrics fm(font);
        // Text needs a real pen: the one from ItemPen may be Qt::NoPen, with which Qt draws no
        // text.
        canvas.setPen(color);
        canvas.drawText(QPoint(s.x(), s.y() + fm.ascent()), text);
        const QPoint lowerRight(s.x() + fm.horizontalAdvance(text) - 1, s.y() + fm.height() - 1);
        // Painting is what sizes a text item. HitTest, the handles and the drag outline use this
        // end point, so after a change of font or text they fit only once the item has been
        // painted again. A text 30 wide and 20 high at pixel (40, 150) ends at (69, 169).
        item->SetEndPoint(ScreenToItem(lowerRight));
        if (item->Selected)
            DrawHandles(*item, canvas);
        break;
    }
    default:
        canvas.drawLine(s, e);
        DrawArrows(*item, canvas);
        if (item->Selected)
            DrawHandles(*item, canvas);
        break;
    }
    canvas.restore();
}

void TScratchPad::DrawAll()
{
    Repaint();
}

void TScratchPad::DrawAllTo(QPainter& canvas)
{
    const int n = std::min(Items->Count(), kMaxDrawnScratchItems);
    for (int i = 0; i < n; ++i)
        DrawItem(i, canvas);
}

// Relies on the pen and brush set by Paint. A text is shown as its box, and a line without its
// arrows.
void TScratchPad::DrawDragOutline(const TScratchData& item, QPainter& canvas)
{
    const QPoint s = ItemToScreen(item.StartPoint());
    const QPoint e = ItemToScreen(item.EndPoint());
    switch (item.ScratchType()) {
    case kScratchEllipse:
        canvas.drawEllipse(FigureBox(s, e));
        break;
    case kScratchText:
        canvas.drawRect(FigureBox(s, e));
        break;
    default:
        canvas.drawLine(s, e);
        break;
    }
}

void TScratchPad::Paint(QPainter& p)
{
    DrawAllTo(p);
    if (!Dragging)
        return;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ColorToQColor(dragColor_), penWidth_, Qt::SolidLine));
    if (AddMode == 1) {
        if (const TScratchData* item = Items->Item(ActiveIndex)) {
            const QPoint s = ItemToScreen(item->StartPoint());
            const QPoint e = ItemToScreen(item->EndPoint());
            if (item->ScratchType() == kScratchEllipse)
                p.drawEllipse(FigureBox(s, e));
            else
                p.drawLine(s, e);
        }
    } else {
        for (int i = 0; i < Items->Count(); ++i)
            if (Items->Item(i)->Selected)
                DrawDragOutline(*Items->Item(i), p);
    }
    p.restore();
}

void TScratchPad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

// Adds to the selection: other items keep their Selected flag, and SelectedIndex names just the
// latest one.
void TScratchPad::SelectItem(int index)
{
    TScratchData* item = Items->Item(index);
    if (!item)
        return;
    item->Selected = 1;
    Repaint();
    SelectedIndex = index;
}

void TScratchPad::DeselectItem(int index)
{
    TScratchData* item = Items->Item(index);
    if (!item)
        return;
    item->Selected = 0;
    Repaint();
    if (SelectedIndex == index)
        SelectedIndex = -1;
}

// Only clears flags: it neither selects index, nor updates SelectedIndex, nor repaints.
// StartEditDrag does all three itself.
void TScratchPad::DeselectAllExcept(int index)
{
    for (int i = 0; i < Items->Count(); ++i)
        if (i != index)
            Items->Item(i)->Selected = 0;
}

void TScratchPad::DeselectAll()
{
    for (int i = 0; i < Items->Count(); ++i)
        Items->Item(i)->Selected = 0;
    SelectedIndex = -1;
    Repaint();
}

// With items 0, 1 and 2 and SelectedIndex at 2, deleting item 1 leaves SelectedIndex at 1, while
// deleting item 2 makes it -1.
void TScratchPad::DeleteItem(int index)
{
    if (!Items->Item(index))
        return;
    Items->Delete(index);
    // Indexes past the removed item keep naming the same items.
    for (int* i : { &SelectedIndex, &ActiveIndex }) {
        if (*i == index)
            *i = -1;
        else if (*i > index)
            --*i;
    }
    Repaint();
}

void TScratchPad::DeleteSelected()
{
    // Each deletion shifts the later indexes, so the search starts afresh from 0.
    for (;;) {
        int found = -1;
        for (int i = 0; i < Items->Count() && found < 0; ++i)
            if (Items->Item(i)->Selected)
                found = i;
        if (found < 0)
            break;
        DeleteItem(found);
    }
    SelectedIndex = -1;
}

void TScratchPad::ClearItems()
{
    Items->Clear();
    Repaint();
    SelectedIndex = -1;
    ActiveIndex = -1;
}
