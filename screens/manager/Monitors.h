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
