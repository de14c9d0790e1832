#include "foundation/controls/KyrBtn.h"

#include <QPainter>

#include "platform/base/Clock.h"
#include "platform/vcl/CaptionLines.h"

TKyrBtn::TKyrBtn(QWidget* owner) : TKYRSpeedButton(owner) {}

TKyrBtn::~TKyrBtn()
{
    endBlink();
}

void TKyrBtn::StartBlink()
{
    const TButtonState st = State();
    const bool lit = st == TButtonState::bsDown || st == TButtonState::bsExclusive;
    if (!lit || !Visible() || blinking_)
        return;
    blinking_ = true;
    // A button blinks again and again (each robot step, each wait): the
    // timer of the last blink serves the next, while the clock that drives
    // it is still the one installed.
    blinkTimer_ = findChild<TTimer*>(QStringLiteral("blinkTimer"), Qt::FindDirectChildrenOnly);
    if (blinkTimer_ && blinkTimer_->clock() != &KyrClock()) {
        delete blinkTimer_;
        blinkTimer_ = nullptr;
    }
    if (!blinkTimer_) {
        blinkTimer_ = new TTimer(this);
        blinkTimer_->setObjectName(QStringLiteral("blinkTimer"));
        blinkTimer_->OnTimer = [this] { BlinkTick(); };
    }
    blinkPhase_ = false;
    blinkTimer_->setEnabled(false);
    blinkTimer_->setInterval(1000);
    blinkTimer_->setEnabled(true);
}

void TKyrBtn::StopBlink()
{
    if (!blinking_)
        return;
    endBlink();
    if (isVisible())
        repaint();
}

void TKyrBtn::BlinkTick()
{
    if (!blinking_ || !blinkTimer_)
        return;
    blinkPhase_ = !blinkPhase_;
    blinkTimer_->setInterval(blinkPhase_ ? 200 : 1000);
    if (isVisible())
        repaint();
}

void TKyrBtn::endBlink()
{
    blinking_ = false;
    blinkPhase_ = false;
    if (blinkTimer_) {
        // Stopped, not deleted: the timer may be the one calling us, and it
        // serves the next blink (a deletion left to the event loop would
        // wait behind any loop the button's work runs in).
        blinkTimer_->setEnabled(false);
        blinkTimer_ = nullptr;
    }
}

std::pair<TColor, TColor> TKyrBtn::CaptionColors() const
{
    const TButtonState st = State();
    if (st == TButtonState::bsDisabled)
        return Down() ? std::pair{clLime, clGreen} : std::pair{clWhite, clGray};
    if (st == TButtonState::bsDown || st == TButtonState::bsExclusive)
        return blinkPhase_ ? std::pair{clBlack, clGreen} : std::pair{clGreen, clLime};
    return {clWhite, clBlack};
}

void TKyrBtn::Paint(QPainter& painter)
{
    TKYRSpeedButton::Paint(painter);
    const QString caption = ShownCaption(this);
    const QFontMetrics fm(font());
    const bool lineBreaks = caption.contains(QLatin1Char('\n'));
    const int flags = CaptionTextFlags(fm, caption, width()) | (lineBreaks ? Qt::TextWordWrap : 0);
    // One line, or the lines the face broke the caption into, centred.
    const QRect lines = (flags & Qt::TextWordWrap) ? fm.boundingRect(rect(), flags, caption)
                                                   : QRect(0, 0, fm.horizontalAdvance(caption), fm.height());
    const int x = (width() - lines.width() - 1) / 2 + 1;
    const int y = (height() - lines.height() - 1) / 2 + 1;
    const TButtonState st = State();
    if (st == TButtonState::bsDisabled || !(st == TButtonState::bsDown || st == TButtonState::bsExclusive))
        endBlink();
    const auto [shadow, textColor] = CaptionColors();
    // The face below already carries the caption; the relief is drawn over it
    // on the face colour so that only the relief shows.
    const QRect textRect(x, y, lines.width(), lines.height());
    const int lineFlags = (flags & Qt::TextWordWrap) ? (Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap)
                                                     : (Qt::AlignLeft | Qt::AlignTop);
    painter.setFont(font());
    painter.setPen(ColorToQColor(shadow));
    painter.drawText(textRect.translated(2, 2), lineFlags, caption);
    painter.setPen(ColorToQColor(textColor));
    painter.drawText(textRect, lineFlags, caption);
}
