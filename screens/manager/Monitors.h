#pragma once
// The monitors of the PC as the screens see them: monitor 0 is the primary
// one, the others follow in the order Qt lists them. Tests replace the list.

#include <functional>
#include <optional>

#include <QList>
#include <QRect>

class QSize;
class QWidget;

// Desktop rectangles of the monitors, primary first; at least one.
[[nodiscard]] QList<QRect> Monitors();
[[nodiscard]] int MonitorCount();
// The monitor that holds the largest part of the window (the nearest one
// when the window lies outside every monitor); 0 for no window.
[[nodiscard]] int MonitorOfWindow(const QWidget* window);
// Replaces where the monitors come from; an empty function returns to Qt's screens.
void SetMonitorProvider(std::function<QList<QRect>()> provider);
// The screen a strip's window shows its picture on. The side strip's window
// (strip 0) that screen 0's record holds is screen 0's on every monitor
// layout, since its picture is that record's; any other window resolves by
// its monitor, as the screen manager's lookup by window does. On one wide
// monitor both strips' windows stand on monitor 0, where that lookup gives
// the main screen. 1 while there is no screen manager.
[[nodiscard]] int ScreenOfStripWindow(int strip, const QWidget* window);

// Width of each strip window: the main window's strip and the side panel.
inline constexpr int kStripWindowWidth = 256;
// One monitor wider than one strip's 1280 pixels and narrower than two
// strips' 2560 cannot hold both strips each beside its 1024-pixel screen
// window. There the main window's strip stands at the monitor's left edge,
// the side panel at its right edge, and the screens' windows share the room
// between them, screen 1 from its left, screen 0 from its right, so that no
// window covers a strip. That room; nothing on any other layout.
[[nodiscard]] std::optional<QRect> NarrowStripRoom(const QList<QRect>& monitors);
// The width of a screen's picture window (the large views) on these
// monitors: half of that room, so both pictures stand side by side; the
// design width of 1024 elsewhere.
[[nodiscard]] int PictureWindowWidth(const QList<QRect>& monitors);
// Where the main window's strip stands: 1024 pixels right of the last
// monitor's left edge, beside the start-up screen's area; on one monitor too
// narrow for both strips, at its left edge.
[[nodiscard]] QRect MainStripGeometry(const QList<QRect>& monitors);
// Where the side panel stands: at the left edge of monitor 0 with two
// monitors or more, at the right edge of one monitor wider than 1280 pixels;
// nothing on one monitor of at most 1280 pixels, where it is not shown.
[[nodiscard]] std::optional<QRect> SidePanelGeometry(const QList<QRect>& monitors);

// Where the stage windows stand: the stage controller at the bottom right of
// screen 1's picture window, the stage search window at its bottom left, both
// on the last monitor and on the monitor's last line but one. On one monitor
// too narrow for both strips screen 1's picture stands at the left of the
// strips' room and is narrower, so where the two windows would meet side by
// side the search window stands just above the controller instead.
struct StageWindowPlaces {
    QRect controller;
    QRect search;
};
[[nodiscard]] StageWindowPlaces StageWindowGeometry(const QList<QRect>& monitors, const QSize& controller,
                                                    const QSize& search);
