/*
 * Maps each status to a colour, a fixed word and a text colour, and paints a label from that
 * table. StatusLookOf is the single source: setState uses it to change the caption at once, and
 * paintEvent looks it up again on each paint. An empty word in the table means that the label's
 * own text is kept.
 */
#include "foundation/controls/KYRStatusLabel.h"

#include <QPainter>

StatusLook StatusLookOf(TKYRStatus state)
{
    switch (state) {
    case TKYRStatus::ssOff: return {clWhite, QStringLiteral(" OFF     "), clBlack};
    case TKYRStatus::ssOn: return {clBlue, QStringLiteral(" ON      "), clWhite};
    case TKYRStatus::ssGood: return {clLime, QStringLiteral(" GOOD    "), clBlack};
    case TKYRStatus::ssWarning: return {clYellow, QStringLiteral(" WARNING "), clBlack};
    case TKYRStatus::ssError: return {clRed, QStringLiteral(" ERROR   "), clWhite};
    case TKYRStatus::ssCond: return {clYellow, QStringLiteral(" COND    "), clBlack};
    case TKYRStatus::ssFlash: return {clYellow, QStringLiteral(" FLASH   "), clBlack};
    case TKYRStatus::ssDown: return {clRed, QStringLiteral(" DOWN    "), clWhite};
    case TKYRStatus::ssStart: return {clYellow, QStringLiteral(" START   "), clBlack};
    case TKYRStatus::ssEvac: return {clYellow, QStringLiteral(" EVAC    "), clBlack};
    case TKYRStatus::ssVent: return {clYellow, QStringLiteral(" VENT    "), clBlack};
    // The four plain colour states carry no word. Going from ssOn to ssRED therefore leaves " ON
    // " in the label until a window sets another caption.
    case TKYRStatus::ssRED: return {clRed, QString(), clWhite};
    case TKYRStatus::ssBLUE: return {clBlue, QString(), clWhite};
    case TKYRStatus::ssYELLOW: return {clYellow, QString(), clBlack};
    case TKYRStatus::ssGREEN: return {clLime, QString(), clBlack};
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {clWhite, QString(), clBlack};
}

TKYRStatusLabel::TKYRStatusLabel(QWidget* parent) : TLabel(parent)
{
    setAutoSize(false);
    resize(100, 30);
    setLayout(TTextLayout::tlCenter);
    setTransparent(false);
    // setState returns early for the state already held, so the first word, " OFF     ", must be
    // set here.
    setText(StatusLookOf(state_).caption);
}

void TKYRStatusLabel::setState(TKYRStatus state)
{
    if (state == state_)
        return;
    state_ = state;
    const StatusLook look = StatusLookOf(state);
    if (!look.caption.isEmpty())
        setText(look.caption);
    update();
}

void TKYRStatusLabel::paintEvent(QPaintEvent*)
{
    const StatusLook look = StatusLookOf(state_);
    // A fixed word wins over a caption a window set meanwhile, as on every paint.
    if (!look.caption.isEmpty() && text() != look.caption)
        setText(look.caption);
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(look.color));
    p.setFont(font());
    p.setPen(ColorToQColor(look.fontColor));
    p.drawText(rect(), alignment(), text());
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height; shrinking it by one keeps the right and bottom edges inside the label.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
