#pragma once
// The monitors of the PC as the screens see them: monitor 0 is the primary
// one, the others follow in the order Qt lists them. Tests replace the list.

#include <functional>

#include <QList>
#include <QRect>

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
