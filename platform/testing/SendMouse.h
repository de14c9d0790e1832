#pragma once
// Mouse clicks delivered to a widget as the window system delivers them
// (press, release; a double click adds the double-click press and its
// release), for tests that press what an operator presses.

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace sendmouse
{

inline void Send(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, local, global, button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A click at the point (the widget's centre without one).
inline void Click(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    Send(widget, QEvent::MouseButtonPress, at, button, modifiers);
    Send(widget, QEvent::MouseButtonRelease, at, button, modifiers);
}

inline void DoubleClick(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    Click(widget, at, button, modifiers);
    Send(widget, QEvent::MouseButtonDblClick, at, button, modifiers);
    Send(widget, QEvent::MouseButtonRelease, at, button, modifiers);
}

} // namespace sendmouse
