/*
 * Computes with plain rectangles and keeps no state, so the caller holds the bounds taken at the
 * press and passes them in again on every move. A drag gets its zone from ZoneAt, goes with the
 * total mouse offset through Dragged, and the result then goes through KeptInside. Dragged knows
 * nothing of the image, so its result may lie outside until that last step.
 */
#include "process_view/endpoint/AcbFrameGeometry.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/SysUtils.h"

namespace acbframe
{

QRect InitialFrame(QSize image)
{
    const auto r = [](double v) { return static_cast<int>(Round(v)); };
    return QRect(r(0.1 * image.width()), r(0.1 * image.height()), r(0.8 * image.width()), r(0.8 * image.height()));
}

bool WithinReach(QPoint p, QSize frame)
{
    return p.x() >= -kPressReach && p.x() <= frame.width() + kPressReach && p.y() >= -kPressReach
        && p.y() <= frame.height() + kPressReach;
}

Zone ZoneAt(QPoint p, QSize frame, QSize pressFrame)
{
    const int w = frame.width(), h = frame.height();
    const auto near = [](int v, int at) { return v >= at - kGripReach && v <= at + kGripReach; };
    const int x = p.x(), y = p.y();
    // Corners are tested first, and top left before the others, because the reaches overlap on a
    // small frame: at 10 by 10 the point (5, 5) is near all four corners and gives TopLeft.
    if (near(x, 0) && near(y, 0))
        return Zone::TopLeft;
    if (near(x, w) && near(y, h))
        return Zone::BottomRight;
    if (near(x, w) && near(y, 0))
        return Zone::TopRight;
    if (near(x, 0) && near(y, h))
        return Zone::BottomLeft;
    const bool midX = std::abs(x - pressFrame.width() / 2) <= 2;
    const bool midY = std::abs(y - pressFrame.height() / 2) <= 2;
    if (midX && near(y, 0))
        return Zone::Top;
    if (midX && near(y, h))
        return Zone::Bottom;
    if (midY && near(x, 0))
        return Zone::Left;
    if (midY && near(x, w))
        return Zone::Right;
    return WithinReach(p, frame) ? Zone::Body : Zone::Outside;
}

QRect Dragged(Zone zone, const QRect& atPress, QPoint offset)
{
    int left = atPress.left(), top = atPress.top();
    // These edges lie one past the last pixel, unlike QRect's right() and bottom(), so that right
    // - left gives the width again at the end.
    int right = atPress.left() + atPress.width(), bottom = atPress.top() + atPress.height();
    const bool moveLeft = zone == Zone::TopLeft || zone == Zone::BottomLeft || zone == Zone::Left;
    const bool moveRight = zone == Zone::BottomRight || zone == Zone::TopRight || zone == Zone::Right;
    const bool moveTop = zone == Zone::TopLeft || zone == Zone::TopRight || zone == Zone::Top;
    const bool moveBottom = zone == Zone::BottomRight || zone == Zone::BottomLeft || zone == Zone::Bottom;
    if (zone == Zone::Body)
        return atPress.translated(offset);
    if (zone == Zone::Outside)
        return atPress;
    // With left 20 and width 50, pulling the left edge by 60 gives min(80, 70 - 10) = 60, a frame
    // 10 wide.
    if (moveLeft)
        left = std::min(left + offset.x(), right - kMinSide);
    if (moveRight)
        right = std::max(right + offset.x(), left + kMinSide);
    if (moveTop)
        top = std::min(top + offset.y(), bottom - kMinSide);
    if (moveBottom)
        bottom = std::max(bottom + offset.y(), top + kMinSide);
    return QRect(left, top, right - left, bottom - top);
}

QRect KeptInside(QRect frame, QSize image)
{
    int left = std::max(frame.left(), 0);
    int top = std::max(frame.top(), 0);
    const int width = std::min(frame.width(), image.width());
    const int height = std::min(frame.height(), image.height());
    // Position gives way before size: in an image 196 wide, a frame 50 wide at 160 would end at
    // 210, so it moves to 196 - 50 - 1 = 145.
    if (left + width > image.width() - 1)
        left = image.width() - width - 1;
    if (top + height > image.height() - 1)
        top = image.height() - height - 1;
    return QRect(left, top, width, height);
}

} // namespace acbframe
