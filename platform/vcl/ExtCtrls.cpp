/*
 * Draws and drives four small controls in Qt: a bevelled panel, a radio group, a shape and an
 * owner-painted box. Property setters store a value and then call update() or arrange(), so the
 * paint and layout code works from the stored fields alone. The radio group keeps its button list,
 * item list and selected index in step, and a click by the user and an index set by the program
 * both end in OnClick. The paint box keeps no picture of its own and passes painting and mouse
 * events to its owner's handlers.
 */
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

namespace {

// Draws a frame one pixel wide and shrinks r by that pixel on each side, so a second call nests
// inside the first. With bvNone r stays as it was.
void drawBevel(QPainter& p, QRect& r, TPanelBevel bevel)
{
    if (bevel == TPanelBevel::bvNone)
        return;
    const QColor hi = ColorToQColor(clBtnHighlight);
    const QColor sh = ColorToQColor(clBtnShadow);
    const QColor tl = bevel == TPanelBevel::bvRaised ? hi : sh;
    const QColor br = bevel == TPanelBevel::bvRaised ? sh : hi;
    p.setPen(tl);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    // The bottom and right lines come second and so take the shared corner pixels at top right and
    // bottom left.
    p.setPen(br);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
}

}  // namespace

// ---- TPanel

TPanel::TPanel(QWidget* parent) : VclControl<QWidget>(parent)
{
    resize(185, 41);
}

void TPanel::setBevelOuter(TPanelBevel bevel)
{
    bevelOuter_ = bevel;
    update();
}

void TPanel::setBevelInner(TPanelBevel bevel)
{
    bevelInner_ = bevel;
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, ColorToQColor(Color()));
    // The outer bevel must go first: each call narrows r, and the caption is centred in what both
    // leave.
    drawBevel(p, r, bevelOuter_);
    drawBevel(p, r, bevelInner_);
    const QString caption = Caption();
    if (!caption.isEmpty()) {
        p.setFont(font());
        p.setPen(isEnabled() ? ColorToQColor(FontColor()) : ColorToQColor(clGrayText));
        p.drawText(r, Qt::AlignCenter, caption);
    }
}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(QWidget* parent) : TGroupBox(parent)
{
    resize(185, 105);
}

// Rebuilds all buttons without running OnClick. The selection is kept by position, not by text,
// and is dropped when the new list is too short: index 2 with two new items becomes -1.
void TRadioGroup::setItems(const QStringList& items)
{
    updating_ = true;
    qDeleteAll(buttons_);
    buttons_.clear();
    items_ = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QStringLiteral("_Item%1").arg(i));
        b->setAutoExclusive(true);
        connect(b, &QRadioButton::clicked, this, [this, i] { buttonClicked(i); });
        buttons_ << b;
        // Qt leaves a child added to an already visible parent hidden until it is shown; in a
        // hidden group the buttons appear together with the group.
        if (isVisible())
            b->show();
    }
    if (itemIndex_ >= items.size())
        itemIndex_ = -1;
    if (itemIndex_ >= 0)
        buttons_[itemIndex_]->setChecked(true);
    updating_ = false;
    arrange();
}

void TRadioGroup::setItemIndex(int index)
{
    // With three buttons 7 becomes 2 and -5 becomes -1; with no buttons both bounds are -1.
    index = std::clamp(index, -1, int(buttons_.size()) - 1);
    if (index == itemIndex_)
        return;
    if (itemIndex_ >= 0) {
        QRadioButton* old = buttons_[itemIndex_];
        // Qt refuses to uncheck the checked button of an auto-exclusive set, so without lifting
        // this for a moment an index of -1 would leave the old button checked.
        old->setAutoExclusive(false);
        old->setChecked(false);
        old->setAutoExclusive(true);
    }
    // Stored before OnClick runs, so that a handler reading ItemIndex gets the new item. Clearing
    // to -1 runs no OnClick.
    itemIndex_ = index;
    if (index >= 0) {
        buttons_[index]->setChecked(true);
        // Checking an item runs the group's click, as a click on it would.
        if (!updating_ && OnClick)
            OnClick(this);
    }
}

void TRadioGroup::setColumns(int columns)
{
    columns_ = std::clamp(columns, 1, 16);
    arrange();
}

QRadioButton* TRadioGroup::Button(int index) const
{
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void TRadioGroup::buttonClicked(int index)
{
    if (updating_)
        return;
    // There is no test for an unchanged index here, so clicking the selected item again runs
    // OnClick again.
    itemIndex_ = index;
    if (OnClick)
        OnClick(this);
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    TGroupBox::resizeEvent(event);
    arrange();
}

void TRadioGroup::arrange()
{
    if (buttons_.isEmpty())
        return;
    const QFontMetrics fm(font());
    const int top = fm.height() + 2;
    // Rounded up, and filled column by column: five buttons in two columns give (5 + 1) / 2 = 3
    // rows, so button 3 starts the second column. The early return for an empty group keeps rows,
    // a divisor below, above zero.
    const int rows = (int(buttons_.size()) + columns_ - 1) / columns_;
    const int colWidth = (width() - 10) / columns_;
    // Rows share the height under the title but never get lower than a line of text; in a group
    // too low for them the last rows run past its bottom edge.
    const int rowHeight = std::max(fm.height() + 2, (height() - top - 4) / std::max(rows, 1));
    for (int i = 0; i < buttons_.size(); ++i) {
        const int col = i / rows;
        const int row = i % rows;
        buttons_[i]->setGeometry(8 + col * colWidth, top + row * rowHeight, colWidth - 4, rowHeight);
    }
}

// ---- TShape

TShape::TShape(QWidget* parent) : VclControl<QWidget>(parent)
{
    resize(65, 65);
}

void TShape::setShape(TShapeType shape)
{
    shape_ = shape;
    update();
}

void TShape::setBrushColor(TColor color)
{
    brushColor_ = color;
    update();
}

void TShape::setBrushStyle(TBrushStyle style)
{
    brushStyle_ = style;
    update();
}

void TShape::setPenColor(TColor color)
{
    penColor_ = color;
    update();
}

void TShape::setPenWidth(int width)
{
    penWidth_ = std::max(0, width);
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, shape_ != TShapeType::stRectangle && shape_ != TShapeType::stSquare);
    QPen pen(ColorToQColor(penColor_));
    pen.setWidth(penWidth_);
    // A width of 0 must select NoPen, because Qt draws a solid pen of width 0 as a one-pixel line.
    p.setPen(penWidth_ > 0 ? pen : QPen(Qt::NoPen));
    switch (brushStyle_) {
    case TBrushStyle::bsSolid:
        p.setBrush(QBrush(ColorToQColor(brushColor_)));
        break;
    case TBrushStyle::bsCross:
        p.setBrush(QBrush(ColorToQColor(brushColor_), Qt::CrossPattern));
        break;
    case TBrushStyle::bsClear:
        p.setBrush(Qt::NoBrush);
        break;
    }
    // The pen is centred on the outline, so half its width is kept free, and one pixel more at
    // right and bottom, where Qt's outline falls outside the rectangle. At 65 pixels with a pen of
    // 3, r runs from 1 with width 62 and the outline covers pixels 0 to 64.
    const int inset = penWidth_ / 2;
    QRect r = rect().adjusted(inset, inset, -inset - (penWidth_ > 0 ? 1 : 0), -inset - (penWidth_ > 0 ? 1 : 0));
    const bool square = shape_ == TShapeType::stSquare || shape_ == TShapeType::stRoundSquare || shape_ == TShapeType::stCircle;
    if (square) {
        const int side = std::min(r.width(), r.height());
        r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
    }
    switch (shape_) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare: p.drawRect(r); break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare: {
        const int radius = std::min(r.width(), r.height()) / 4;
        p.drawRoundedRect(r, radius, radius);
        break;
    }
    case TShapeType::stEllipse:
    case TShapeType::stCircle: p.drawEllipse(r); break;
    }
}

TPaintBox::TPaintBox(QWidget* parent) : VclControl<QWidget>(parent)
{
    // Without tracking Qt reports moves only while a button is held.
    setMouseTracking(true);
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    // The painter lives only for this call, so the handler must not keep the reference.
    QPainter canvas(this);
    OnPaint(canvas);
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        OnMouseUp(event->button(), event->position().toPoint().x(), event->position().toPoint().y());
}
