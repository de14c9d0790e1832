/*
 * Wraps a Qt slider, builds a pair of stepping arrows and paints a status bar by hand. Slider and
 * arrow signals end in handlers the window assigns, which may be empty and are tested before the
 * call. For the arrows the stored position leads: steps and new limits correct it first, then
 * write it to the linked edit. Painting the status bar takes panel rectangles from PanelRect, so
 * callers and drawing agree on them.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

// ---- TTrackBar

TTrackBar::TTrackBar(QWidget* parent) : VclControl<QSlider>(Qt::Horizontal, parent)
{
    setRange(0, 10);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setPageStep(2);
    resize(150, 45);
    // QSlider emits valueChanged only when the value differs, so setting the same position again
    // does not run OnChange.
    connect(this, &QSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

// ---- TUpDown

TUpDown::TUpDown(QWidget* parent) : VclControl<QWidget>(parent)
{
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setObjectName(QStringLiteral("UpButton"));
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setObjectName(QStringLiteral("DownButton"));
    up_->setFocusPolicy(Qt::NoFocus);
    down_->setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { Click(TUDBtnType::btNext); });
    connect(down_, &QToolButton::clicked, this, [this] { Click(TUDBtnType::btPrev); });
    // A button's release comes before its click; queued, the release reaches
    // the window after the step, as the platform orders the two.
    for (QToolButton* b : { up_, down_ })
        connect(b, &QToolButton::released, this, &TUpDown::MouseUp, Qt::QueuedConnection);
    resize(17, 25);
}

void TUpDown::setMin(int v)
{
    min_ = v;
    setPosition(position_);
}

void TUpDown::setMax(int v)
{
    max_ = v;
    setPosition(position_);
}

void TUpDown::setPosition(int v)
{
    // Limits may arrive in either order, while std::clamp needs low <= high. With position 0 and
    // max 100, setMin(200) clamps to 100..200 and gives 100; setMax(300) then gives 200.
    position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    showPosition();
}

void TUpDown::setAssociate(QLineEdit* edit)
{
    // Not owned: detach with null before the edit is deleted, since showPosition writes through
    // this pointer.
    associate_ = edit;
    showPosition();
}

void TUpDown::Click(TUDBtnType button)
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    if (allow) {
        // A step past a limit lands on a limit and drops the excess: in 0..100 at 98 with
        // increment 5, 103 becomes 0 with wrap and 100 without.
        int next = position_ + (button == TUDBtnType::btNext ? increment_ : -increment_);
        if (next > max_)
            next = wrap_ ? min_ : max_;
        else if (next < min_)
            next = wrap_ ? max_ : min_;
        position_ = next;
        showPosition();
    }
    // Runs even when OnChanging refused the step.
    if (OnClick)
        OnClick(this, button);
}

void TUpDown::MouseUp()
{
    if (OnMouseUp)
        OnMouseUp(this);
}

void TUpDown::showPosition()
{
    if (associate_)
        associate_->setText(QString::number(position_));
}

void TUpDown::resizeEvent(QResizeEvent*)
{
    // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

// ---- TStatusBar

TStatusBar::TStatusBar(QWidget* parent) : VclControl<QWidget>(parent)
{
    resize(300, 19);
}

void TStatusBar::setPanels(std::vector<TStatusPanel> panels)
{
    panels_ = std::move(panels);
    update();
}

void TStatusBar::setSimplePanel(bool on)
{
    simplePanel_ = on;
    update();
}

void TStatusBar::setSimpleText(const QString& text)
{
    simpleText_ = text;
    update();
}

// Adds up the widths before the panel. A bar 300 wide with widths 50, 80 and 50 puts panel 1 at x
// 51, 77 wide, and panel 2 at x 131, 167 wide. An index with no panel gives a null rectangle.
QRect TStatusBar::PanelRect(int index) const
{
    int x = 0;
    for (int i = 0; i < int(panels_.size()); ++i) {
        // The last panel takes the rest of the bar.
        const int w = i + 1 == int(panels_.size()) ? std::max(0, width() - x) : panels_[i].Width;
        if (i == index)
            return QRect(x + 1, 3, std::max(0, w - 3), height() - 4);
        x += w;
    }
    return {};
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(Color()));
    p.setFont(font());
    auto sunken = [&](const QRect& r) {
        p.setPen(ColorToQColor(clBtnShadow));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    if (simplePanel_ || panels_.empty()) {
        const QRect r(1, 3, width() - 3, height() - 4);
        sunken(r);
        p.setPen(ColorToQColor(FontColor()));
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, simpleText_);
    } else {
        for (int i = 0; i < int(panels_.size()); ++i) {
            const QRect r = PanelRect(i);
            sunken(r);
            if (panels_[i].Style == TStatusPanelStyle::psOwnerDraw) {
                // Keeps a handler's pen, font or clipping from reaching the next panels and
                // PaintOver.
                p.save();
                DrawPanel(p, i, r.adjusted(1, 1, -1, -1));
                p.restore();
            } else {
                p.setPen(ColorToQColor(FontColor()));
                p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, panels_[i].Text);
            }
        }
    }
    PaintOver(p);
}

void TStatusBar::DrawPanel(QPainter& painter, int index, const QRect& rect)
{
    if (OnDrawPanel)
        OnDrawPanel(this, painter, index, rect);
}
