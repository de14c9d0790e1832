#pragma once
// The geometry of the ACB and masking frame drawn over a processing area's
// part of the image: its first layout, the grip zones under the mouse, how a
// drag changes it and how it is kept inside the image. Plain rectangles in
// pixels of the area's image (origin at the area's top-left corner).

#include <QPoint>
#include <QRect>
#include <QSize>

namespace acbframe
{

inline constexpr int kMinSide = 10;
inline constexpr int kGripReach = 5;
inline constexpr int kPressReach = 10;

enum class Zone {
    TopLeft,
    BottomRight,
    TopRight,
    BottomLeft,
    Top,
    Bottom,
    Left,
    Right,
    Body, // elsewhere within reach of the frame
    Outside,
};

// The centred frame of 80 % of the image's width and height.
[[nodiscard]] QRect InitialFrame(QSize image);

// The zone of a point in frame coordinates on a frame of the given size;
// the grips' middles are taken against the size remembered at the press.
[[nodiscard]] Zone ZoneAt(QPoint p, QSize frame, QSize pressFrame);
// A press within 10 pixels around the frame starts a drag.
[[nodiscard]] bool WithinReach(QPoint p, QSize frame);

// The frame after a drag in the zone by the mouse offset from the press,
// from the bounds at the press: following edges move, width and height stay
// at least 10 with the opposite edge in place; the body moves whole.
[[nodiscard]] QRect Dragged(Zone zone, const QRect& atPress, QPoint offset);

// Keeps the frame inside an image of the given size; a frame as wide as the
// image ends one pixel left of it.
[[nodiscard]] QRect KeptInside(QRect frame, QSize image);

} // namespace acbframe
