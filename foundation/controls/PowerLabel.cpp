/*
 * Draws one value as a mantissa with "x10", a raised exponent and a unit, and sizes the label to
 * fit. The setters store their field and call changed, which resizes and repaints. CurrentReading
 * splits the value into the text parts that both readingSize and paintEvent use, so measuring and
 * drawing stay matched. showBorder_ switches the whole reading, wakuDef_ just the frame.
 */
#include "foundation/controls/PowerLabel.h"

#include <QPainter>

#include "platform/base/SysUtils.h"
#include "platform/vcl/Font.h"

namespace {

QFont raised(const QFont& f)
{
    QFont r = f;
    // Two sizes above the label's font, counted from at least 1: 10 gives 12, 0 gives 3.
    SetFontSize(r, std::max(1, FontSize(f)) + 2);
    return r;
}

}  // namespace

TPowerLabel::TPowerLabel(QWidget* parent) : TLabel(parent)
{
    setAutoSize(false);
    changed();
}

void TPowerLabel::setBorderColor(TColor color)
{
    borderColor_ = color;
    changed();
}

void TPowerLabel::setBorderWidth(int width)
{
    borderWidth_ = width;
    changed();
}

void TPowerLabel::setBorderpenstyle(TPenStyle style)
{
    borderPenStyle_ = style;
    changed();
}

void TPowerLabel::setShowBorder(bool on)
{
    showBorder_ = on;
    changed();
}

void TPowerLabel::setWakuDef(bool on)
{
    wakuDef_ = on;
    changed();
}

void TPowerLabel::setVacData(double value)
{
    vacData_ = value;
    changed();
}

void TPowerLabel::setUnitTitle(const QString& unit)
{
    unitTitle_ = unit;
    changed();
}

void TPowerLabel::setUnitForm(const QString& format)
{
    unitForm_ = format;
    changed();
}

void TPowerLabel::setPermitMinus(bool on)
{
    permitMinus_ = on;
    changed();
}

TPowerLabel::Reading TPowerLabel::CurrentReading() const
{
    Reading r;
    // Without permitMinus_, zero, negative values and NaN all end here, since NaN > 0 is false.
    if (!(vacData_ > 0 || permitMinus_)) {
        r.mantissa = QStringLiteral("*****");
        return r;
    }
    QString text;
    try {
        text = Format(unitForm_, {vacData_});
    } catch (const EConvertError&) {
        // A format that does not take one number shows no reading rather than failing the paint.
        r.mantissa = QStringLiteral("*****");
        return r;
    }
    // Text such as "5.1E-005" splits into "5.1" and "-005"; stripping the zeros behind the sign
    // then leaves "-5".
    const int e = text.indexOf(QLatin1Char('E'));
    QString exponent;
    if (e >= 0) {
        r.mantissa = text.left(e);
        exponent = text.mid(e + 1);
    } else {
        r.mantissa = text;
    }
    if (exponent.startsWith(QLatin1Char('+')))
        exponent.remove(0, 1);
    const int digits = exponent.startsWith(QLatin1Char('-')) ? 1 : 0;
    while (exponent.size() > digits && exponent[digits] == QLatin1Char('0'))
        exponent.remove(digits, 1);
    r.mantissa += QStringLiteral("x10");
    r.exponent = exponent;
    r.unit = unitTitle_;
    r.valid = true;
    return r;
}

QSize TPowerLabel::readingSize() const
{
    const Reading r = CurrentReading();
    const QFontMetrics big(raised(font()));
    const QFontMetrics normal(font());
    int x = big.horizontalAdvance(r.mantissa);
    // Each part must be measured in the font paintEvent draws it with, or the width no longer fits
    // the text.
    if (r.valid)
        x += normal.horizontalAdvance(r.exponent) + big.horizontalAdvance(r.unit);
    return {x + 2, std::max(1, FontSize(font())) + 12};
}

void TPowerLabel::changed()
{
    if (showBorder_) {
        const QSize s = readingSize();
        if (s != size())
            resize(s);
    }
    repaint();
}

void TPowerLabel::paintEvent(QPaintEvent* event)
{
    TLabel::paintEvent(event);
    if (!showBorder_)
        return;
    QPainter p(this);
    if (wakuDef_) {
        QPen pen(ColorToQColor(borderColor_));
        pen.setWidth(borderWidth_);
        pen.setStyle(ToQtPenStyle(borderPenStyle_));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the 1
        // taken off to keep the right and bottom edges visible.
        p.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }
    const Reading r = CurrentReading();
    const QFont big = raised(font());
    p.setPen(ColorToQColor(FontColor()));
    p.setFont(big);
    const QFontMetrics bigMetrics(big);
    const QFontMetrics normalMetrics(font());
    // The big text starts 4 pixels down while the exponent starts at the top edge, which raises
    // it.
    p.drawText(QPoint(0, 4 + bigMetrics.ascent()), r.mantissa);
    int x = bigMetrics.horizontalAdvance(r.mantissa);
    if (r.valid) {
        p.setFont(font());
        p.drawText(QPoint(x, normalMetrics.ascent()), r.exponent);
        x += normalMetrics.horizontalAdvance(r.exponent);
        p.setFont(big);
        p.drawText(QPoint(x, 4 + bigMetrics.ascent()), r.unit);
    }
    // The setters here do not cover the font, so the size is checked again after drawing; the
    // comparison ends the resizing once it fits.
    const QSize s = readingSize();
    if (s != size())
        resize(s);
}
