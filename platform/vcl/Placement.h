#pragma once
// Where a dialog opens: beside the window that opened it; and how a tool
// window without a Close button of its own goes.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of the given frame size opens beside the window that opened
// it: to its right, else to its left, else over its middle; whole on the
// screen (its available area) when it fits there, else with its top left on it.
[[nodiscard]] QPoint PlaceBeside(const QRect& opener, const QSize& frame, const QRect& screen);

// Names the window a dialog opens beside whenever it is shown as a modal
// window, whichever window is active then; nullptr returns to the active one.
void SetOpener(QWidget* dialog, QWidget* opener);

// The Escape key closes the window, as its close box does, unless one of
// its controls takes the key: for the tool windows that have no Close or
// Cancel button of their own.
void CloseOnEscape(QWidget* window);
