#pragma once
// A press and release of the left button in the middle of a control, as the
// mouse gives them: a disabled control never sees them, and a speed button
// toggles as it would under the operator's hand.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace maintenancetests
{
inline void ClickWithMouse(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}
} // namespace maintenancetests
