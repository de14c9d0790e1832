/*
 * Gives Qt buttons VCL behaviour: a speed button that can latch within a group, and a push button
 * that can close a modal window. For TSpeedButton the Qt mouse events go to MouseDown and MouseUp,
 * which move state_ and down_, and a release inside a grouped button ends in setDown and then
 * Click. updateExclusive keeps the siblings of a group in step, and Paint draws from State().
 * CaptionTextFlags and ShownCaption decide together how a long caption is broken into lines.
 */
#include "platform/vcl/Buttons.h"

#include <QKeyEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/base/Dialogs.h"
#include "platform/vcl/CaptionLines.h"

TSpeedButton::TSpeedButton(QWidget* parent) : VclControl<QAbstractButton>(parent)
{
    // A speed button is a graphic control: it never holds the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    resize(23, 22);
}

void TSpeedButton::setGroupIndex(int index)
{
    if (groupIndex_ == index)
        return;
    groupIndex_ = index;
    updateExclusive();
}

void TSpeedButton::setAllowAllUp(bool allow)
{
    if (allowAllUp_ == allow)
        return;
    allowAllUp_ = allow;
    updateExclusive();
}

void TSpeedButton::setDown(bool down)
{
    // Group 0 means no latching, so a request to go down is dropped.
    if (groupIndex_ == 0)
        down = false;
    if (down == down_)
        return;
    // A group that may not be all up keeps its Down button until another is pressed.
    if (down_ && !allowAllUp_)
        return;
    down_ = down;
    if (down) {
        state_ = TButtonState::bsExclusive;
        updateExclusive();
    } else {
        state_ = TButtonState::bsUp;
    }
    update();
}

void TSpeedButton::setFlat(bool flat)
{
    flat_ = flat;
    update();
}

TButtonState TSpeedButton::State() const
{
    if (!isEnabled())
        return TButtonState::bsDisabled;
    return state_;
}

// Group members are the speed buttons under the same parent with the same index. Their fields are
// written directly because setDown(false) on a button that is down would refuse when allowAllUp_
// is false. With A down in group 1, pressing B sets B down first and then clears A here.
void TSpeedButton::updateExclusive()
{
    if (groupIndex_ == 0 || !parentWidget())
        return;
    for (QObject* child : parentWidget()->children()) {
        auto* other = qobject_cast<TSpeedButton*>(child);
        if (!other || other == this || other->groupIndex_ != groupIndex_)
            continue;
        if (down_ && other->down_) {
            other->down_ = false;
            other->state_ = TButtonState::bsUp;
            other->update();
        }
        other->allowAllUp_ = allowAllUp_;
    }
}

void TSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
    emit clicked(down_);
}

void TSpeedButton::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    if (button == TMouseButton::mbLeft && isEnabled()) {
        if (!down_) {
            state_ = TButtonState::bsDown;
            update();
        }
        dragging_ = true;
    }
}

void TSpeedButton::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    if (!dragging_)
        return;
    dragging_ = false;
    const bool doClick = x >= 0 && x < width() && y >= 0 && y <= height();
    if (groupIndex_ == 0) {
        state_ = TButtonState::bsUp;
        update();
    } else if (doClick) {
        // Latching comes before Click, so OnClick and clicked see the new value. Pressing the Down
        // button of a group that may not be all up leaves down_ set, but Click still runs.
        setDown(!down_);
        update();
    } else {
        state_ = down_ ? TButtonState::bsExclusive : TButtonState::bsUp;
        update();
    }
    if (doClick)
        Click();
}

// The base handler is not called, so QAbstractButton's own press logic stays out and a mouse click
// is reported by Click() alone.
void TSpeedButton::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    MouseDown(ToMouseButton(event->button()), event->modifiers(), p.x(), p.y());
    event->accept();
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    MouseUp(ToMouseButton(event->button()), event->modifiers(), p.x(), p.y());
    event->accept();
}

void TSpeedButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // Leaving the button while the mouse is held shows it released again.
    const bool inside = rect().contains(event->position().toPoint());
    TButtonState want = inside ? TButtonState::bsDown : TButtonState::bsUp;
    if (down_)
        want = inside ? TButtonState::bsDown : TButtonState::bsExclusive;
    if (want != state_) {
        state_ = want;
        update();
    }
}

void TSpeedButton::keyPressEvent(QKeyEvent* event)
{
    // An ignored key goes on to the parent; the base class would let Space press the button.
    event->ignore();
}

void TSpeedButton::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

int CaptionTextFlags(const QFontMetrics& metrics, const QString& caption, int buttonWidth)
{
    constexpr int kMargin = 4;
    // A button 100 wide leaves 96: a caption with a space wraps at 97 and stays on one line at 96.
    const bool wrap = caption.contains(QLatin1Char(' ')) && metrics.horizontalAdvance(caption) > buttonWidth - kMargin;
    return Qt::AlignCenter | (wrap ? Qt::TextWordWrap : 0);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void TSpeedButton::Paint(QPainter& painter)
{
    const QRect r = rect();
    const TButtonState st = State();
    // State() hides the latch while the button is disabled, so down_ is asked as well to keep it
    // sunken.
    const bool sunken = st == TButtonState::bsDown || st == TButtonState::bsExclusive || (st == TButtonState::bsDisabled && down_);
    const QColor face = ColorToQColor(clBtnFace);
    painter.fillRect(r, face);
    if (st == TButtonState::bsExclusive) {
        // A latched button shows a lighter, dithered face as the platform does.
        painter.fillRect(r.adjusted(1, 1, -1, -1), QBrush(ColorToQColor(clBtnHighlight), Qt::Dense4Pattern));
    }
    if (!flat_ || sunken) {
        const QColor light = sunken ? ColorToQColor(clBtnShadow) : ColorToQColor(clBtnHighlight);
        const QColor dark = sunken ? ColorToQColor(clBtnHighlight) : QColor(Qt::black);
        const QColor mid = ColorToQColor(clBtnShadow);
        painter.setPen(light);
        // QRect's right() is left + width - 1, so on a 23 x 22 button this top line ends at x = 21
        // and the line in the other colour takes column 22 with its corner.
        painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        painter.setPen(dark);
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (!sunken) {
            painter.setPen(mid);
            painter.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
            painter.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
        }
    }
    painter.setFont(font());
    QRect textRect = r;
    if (sunken)
        textRect.translate(1, 1);
    const QString caption = ShownCaption(this);
    const int flags = CaptionTextFlags(QFontMetrics(font()), caption, r.width());
    if (st == TButtonState::bsDisabled) {
        // A disabled caption looks engraved: a highlight copy one pixel down and right, then the
        // shadow copy over it.
        painter.setPen(ColorToQColor(clBtnHighlight));
        painter.drawText(textRect.translated(1, 1), flags, caption);
        painter.setPen(ColorToQColor(clBtnShadow));
    } else {
        painter.setPen(ColorToQColor(FontColor()));
    }
    painter.drawText(textRect, flags, caption);
}

namespace
{
constexpr const char* kWordWrapProperty = "kyrCaptionWordWrap";
} // namespace

void SetCaptionWordWrap(QAbstractButton* button, bool wrap)
{
    if (!button || CaptionWordWrap(button) == wrap)
        return;
    button->setProperty(kWordWrapProperty, wrap);
    button->update();
}

bool CaptionWordWrap(const QAbstractButton* button)
{
    // A button that never had the property gives an invalid QVariant, which toBool reads as false.
    return button && button->property(kWordWrapProperty).toBool();
}

QString ShownCaption(const QAbstractButton* button)
{
    if (!button)
        return {};
    if (!CaptionWordWrap(button))
        return button->text();
    // Each word gets its own line, and repeated spaces give no empty line. With no space left,
    // CaptionTextFlags adds no wrapping of its own.
    return button->text().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

QSize TSpeedButton::sizeHint() const
{
    return size();
}

TButton::TButton(QWidget* parent) : VclControl<QPushButton>(parent)
{
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

TButton::TButton(const QString& caption, QWidget* parent) : TButton(parent)
{
    setText(caption);
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
    // Read after OnClick, so a handler can still set or clear the result that closes the window.
    if (modalResult_ != mrNone)
        EndModal(window(), modalResult_);
}
