/*
 * Paints a progress gauge through off-screen images. Setters store a value and ask for a repaint
 * only when it matters; paintEvent then draws what Render returns. Render turns the progress into
 * a whole percentage, draws the chosen shape, and combines the percentage text with it by
 * exclusive-or, so that the text stands out on both colours. The setters keep minimum <= progress
 * <= maximum, which the clamping and the percentage rely on.
 */
#include "foundation/controls/KYRGauge.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>

#include "platform/base/SysUtils.h"
#include "platform/vcl/Font.h"

namespace {

// Rounds down to whole pixels: 25 percent of 98 is 24.5 and gives 24.
int lengthOf(int percent, int full)
{
    return static_cast<int>(std::trunc(percent * full * 0.01));
}

// Combines src into dst by exclusive-or of the colour bits.
void xorInto(QImage& dst, const QImage& src)
{
    const int width = dst.width();
    const int height = dst.height();
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<QRgb*>(dst.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < width; ++x)
            d[x] = ((d[x] ^ s[x]) & 0x00FFFFFF) | 0xFF000000;
    }
}

}  // namespace

TKYRGauge::TKYRGauge(QWidget* parent) : VclControl<QWidget>(parent)
{
    resize(100, 100);
}

void TKYRGauge::setKind(TKYRGaugeKind kind)
{
    if (kind_ != kind) {
        kind_ = kind;
        update();
    }
}

void TKYRGauge::setShowText(bool on)
{
    if (showText_ != on) {
        showText_ = on;
        update();
    }
}

void TKYRGauge::setShowGrid(bool on)
{
    if (showGrid_ != on) {
        showGrid_ = on;
        update();
    }
}

void TKYRGauge::setBorderStyle(TBorderStyle style)
{
    if (borderStyle_ != style) {
        borderStyle_ = style;
        update();
    }
}

void TKYRGauge::setForeColor(TColor color)
{
    if (foreColor_ != color) {
        foreColor_ = color;
        update();
    }
}

void TKYRGauge::setBackColor(TColor color)
{
    if (backColor_ != color) {
        backColor_ = color;
        update();
    }
}

void TKYRGauge::setMinValue(int value)
{
    if (value == minValue_)
        return;
    // The order counts when both limits move: going from 0..100 to 200..300, set the maximum
    // first, or this check throws. Equal limits are allowed.
    if (value > maxValue_)
        throw EInvalidOperation(OutOfRangeMessage(-2147483647LL - 1, maxValue_));
    minValue_ = value;
    // Progress is pulled along with the limit: at progress 10, a new minimum of 30 makes it 30.
    if (progress_ < value)
        progress_ = value;
    update();
}

void TKYRGauge::setMaxValue(int value)
{
    if (value == maxValue_)
        return;
    if (value < minValue_)
        throw EInvalidOperation(OutOfRangeMessage(minValue_, 2147483647LL));
    maxValue_ = value;
    if (progress_ > value)
        progress_ = value;
    update();
}

void TKYRGauge::setFontSize(int size)
{
    // Zero or a negative size is only recorded and leaves the current font in place.
    if (size > 0) {
        QFont f = font();
        SetFontSize(f, size);
        setFont(f);
    }
    if (fontSize_ != size) {
        fontSize_ = size;
        update();
    }
}

void TKYRGauge::setProgress(int value)
{
    value = std::clamp(value, minValue_, maxValue_);
    if (value == progress_)
        return;
    const int before = PercentDone();
    progress_ = value;
    // The new value is always stored, but a repaint is needed only if the percentage changes: in a
    // range of 0 to 1000, going from 500 to 509 stays at 50 percent.
    if (PercentDone() != before)
        update();
}

int TKYRGauge::PercentDone() const
{
    // Computed in 64 bits, as the difference of two ints and the product with 100 can both
    // overflow an int. With limits 10 and 40, progress 25 gives 15 * 100 / 30 = 50.
    const long long range = static_cast<long long>(maxValue_) - minValue_;
    if (range == 0)
        return 0;
    return static_cast<int>((static_cast<long long>(progress_) - minValue_) * 100 / range);
}

QImage TKYRGauge::Render() const
{
    // At least one pixel each way, so that a widget of zero size still yields a valid image.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QRect r(QPoint(0, 0), size);
    // A 100 by 100 gauge leaves 98 by 98 inside; the outer pixel keeps the window-frame colour
    // that fills the body and so forms the border.
    if (borderStyle_ == TBorderStyle::bsSingle)
        r.adjust(1, 1, -1, -1);
    int w = r.width();
    int h = r.height();
    const int percent = PercentDone();
    const QColor fore = ColorToQColor(foreColor_);
    const QColor back = ColorToQColor(backColor_);
    const QColor own = ColorToQColor(Color());

    QImage body(size, QImage::Format_RGB32);
    body.fill(ColorToQColor(clWindowFrame));
    {
        QPainter p(&body);
        switch (kind_) {
        case TKYRGaugeKind::gkText: p.fillRect(r, back); break;
        case TKYRGaugeKind::gkHorizontalBar: {
            p.fillRect(r, back);
            const int len = std::min(lengthOf(percent, w), w);
            if (len > 0)
                p.fillRect(QRect(r.left(), r.top(), len, h), fore);
            if (showGrid_) {
                p.setPen(own);
                for (int i = 1; i <= 3; ++i) {
                    // For a width of 98 starting at 1, the ticks stand at x = 25, 50 and 74, each
                    // a quarter of the height long from the top and from the bottom.
                    const int x = r.left() + lengthOf(25 * i, w);
                    p.drawLine(x, r.top(), x, r.top() + h / 4 - 1);
                    p.drawLine(x, r.bottom(), x, r.bottom() - h / 4 + 1);
                }
            }
            break;
        }
        case TKYRGaugeKind::gkVerticalBar: {
            p.fillRect(r, back);
            // The bar grows upwards from the last inner row and is capped one row short of the
            // full height. For height 98 at 50 percent it is 49 rows, from y = 50 to 98.
            const int len = std::min(lengthOf(percent, h), h - 1);
            if (len > 0)
                p.fillRect(QRect(r.left(), r.bottom() + 1 - len, w, len), fore);
            if (showGrid_) {
                p.setPen(own);
                for (int i = 1; i <= 3; ++i) {
                    const int y = r.top() + lengthOf(25 * i, h);
                    p.drawLine(r.left(), y, r.left() + w / 4 - 1, y);
                    p.drawLine(r.right(), y, r.right() - w / 4 + 1, y);
                }
            }
            break;
        }
        case TKYRGaugeKind::gkPie: {
            // The added pixel makes up for r.left() being subtracted below: with a border, 98 + 1
            // - 1 keeps the ellipse as wide as the inner area.
            if (borderStyle_ == TBorderStyle::bsSingle) {
                ++w;
                ++h;
            }
            p.fillRect(r, own);
            p.setRenderHint(QPainter::Antialiasing, false);
            const QRect ellipse(r.left(), r.top(), w - r.left(), h - r.top());
            p.setBrush(back);
            p.setPen(QPen(fore, 1));
            p.drawEllipse(ellipse);
            if (percent > 0) {
                // Grows clockwise from twelve o'clock.
                const int span = static_cast<int>(std::lround(percent * 3.6 * 16));
                p.setBrush(fore);
                p.drawPie(ellipse, 90 * 16 - span, span);
            }
            break;
        }
        case TKYRGaugeKind::gkNeedle: {
            if (borderStyle_ == TBorderStyle::bsSingle) {
                ++w;
                ++h;
            }
            p.fillRect(r, own);
            const int bottom = r.bottom();
            p.setBrush(back);
            p.setPen(fore);
            // Only the upper half of an ellipse about twice the inner height is drawn, giving a
            // dial that stands on the bottom line.
            p.drawPie(QRect(r.left(), r.top(), w - r.left(), 2 * h - 1), 0, 180 * 16);
            p.drawLine(r.left(), bottom, r.right(), bottom);
            if (percent > 0) {
                const int mx = width() / 2;
                // The angle runs from 0 at the left to pi at the right. For a 100 by 100 gauge
                // with border, 25 percent puts the tip at x = 15, y = 28; at 0 percent no needle
                // is drawn.
                const double a = std::numbers::pi * percent / 100.0;
                const int x = static_cast<int>(Round(mx * (1 - std::cos(a))));
                const int y = static_cast<int>(Round((bottom - 1) * (1 - std::sin(a))));
                p.drawLine(mx, bottom - 1, x, y);
            }
            break;
        }
        }
    }
    // The image is still black here, so this first combination simply copies the body.
    xorInto(image, body);

    if (showText_) {
        QImage text(size, QImage::Format_RGB32);
        text.fill(Qt::black);
        QPainter p(&text);
        p.setFont(font());
        // White on black makes the text a mask: where it is white, the gauge colours beneath are
        // inverted, even where the edge of a bar runs through a digit.
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, Format(QStringLiteral("%d%%"), {percent}));
        p.end();
        xorInto(image, text);
    }
    return image;
}

void TKYRGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}
