#pragma once
// Where a dialog opens: beside the window that opened it.

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of the given frame size opens beside the window that opened
// it: to its right, else to its left, else over its middle; whole on the
// screen (its available area) when it fits there, else with its top left on it.
[[nodiscard]] QPoint PlaceBeside(const QRect& opener, const QSize& frame, const QRect& screen);
