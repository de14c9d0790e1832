/*
 * Draws a frame's handles and diagonals straight onto the caller's painter, in coordinates that
 * start at the frame's top left corner.
 */
#include "platform/vcl/FrameHandles.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>

void PaintFrameHandles(QPainter& p, int w, int h)
{
    const int hw = w / 2;
    const int hh = h / 2;
    // Rectangles given by their corners, right and bottom exclusive.
    const auto handle = [&p](int l, int t, int r, int b) { p.drawRect(QRect(l, t, r - l - 1, b - t - 1)); };
    if (w >= 10) {
        // With w 100, hw is 50, and a one-pixel pen covers x 49 to 50, y 0 to 2.
        handle(hw - 1, 0, hw + 1, 3);
        handle(hw - 1, h - 2, hw + 1, h + 1);
        handle(w - 2, 0, w + 1, 3);
        handle(w - 2, h - 2, w + 1, h + 1);
        handle(0, 0, 3, 3);
        handle(0, h - 2, 3, h + 1);
    }
    if (h >= 10) {
        handle(0, hh - 1, 3, hh + 1);
        handle(w - 2, hh - 1, w + 1, hh + 1);
    }
}

void PaintFrameCross(QPainter& p, int w, int h, const QColor& colour)
{
    // The painter keeps this brush and pen after the call.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1, Qt::DotLine));
    p.drawLine(0, 0, w - 1, h - 1);
    p.drawLine(w - 1, 0, 0, h - 1);
}
