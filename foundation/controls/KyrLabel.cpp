/*
 * Draws text twice, shadow first and text on top, with colours and offset derived from the font.
 * TKyrLabel uses this when it sizes itself, while other code can call the three free functions
 * directly.
 */
#include "foundation/controls/KyrLabel.h"

#include <QPainter>

#include "platform/vcl/Font.h"

ReliefColors ReliefColorsFor(TColor fontColor)
{
    if (fontColor == clWindowText || fontColor == clBlack)
        return {clBlack, clWhite, false};
    if (fontColor == clHighlightText || fontColor == clWhite)
        return {clWhite, clBlack, true};
    // ColorToRGB resolves system colours before the bits are inverted; 0x0000FF gets the shadow
    // 0xFFFF00.
    return {fontColor, ColorToRGB(fontColor) ^ 0xFFFFFF, false};
}

int ReliefOffset(int fontPointSize)
{
    // Integer division: 9 points give an offset of 1, 24 points give 2.
    return fontPointSize / 24 + 1;
}

void DrawRelief(QPainter& painter, const QRect& area, int flags, const QString& text,
                const ReliefColors& colors, int offset)
{
    const QRect base = area;
    const QRect shifted = area.translated(offset, offset);
    painter.setPen(ColorToQColor(colors.shadow));
    // One copy stays at the area's own place and the other is shifted; blackShadow decides which.
    painter.drawText(colors.blackShadow ? shifted : base, flags, text);
    painter.setPen(ColorToQColor(colors.text));
    painter.drawText(colors.blackShadow ? base : shifted, flags, text);
}

TKyrLabel::TKyrLabel(QWidget* parent) : TLabel(parent)
{
    setFontColor(clBlack);
}

QSize TKyrLabel::sizeHint() const
{
    const int d = ReliefOffset(FontSize(font()));
    // Leaves room for the shifted copy, which would otherwise be cut off.
    return TLabel::sizeHint() + QSize(d, d);
}

void TKyrLabel::paintEvent(QPaintEvent* event)
{
    if (!AutoSize()) {
        TLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    if (!Transparent())
        p.fillRect(rect(), ColorToQColor(Color()));
    ReliefColors colors = ReliefColorsFor(FontColor());
    if (!isEnabled())
        colors = {Color(), clBlack, false};
    p.setFont(font());
    const int align = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    DrawRelief(p, rect(), align, text(), colors, ReliefOffset(FontSize(font())));
}
