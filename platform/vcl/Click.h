#pragma once
// A click (the left button let go over it) on a control that has no click
// event of its own (group boxes, labels, panels) runs an action. Other
// buttons stay for context menus.

#include <functional>
#include <utility>

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

class LeftClickAction : public QObject
{
public:
    LeftClickAction(QObject* parent, std::function<void()> action)
        : QObject(parent)
        , action_(std::move(action))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched == parent() && action_
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            action_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

// The filter is owned by the control and goes with it.
inline void OnLeftClick(QObject* control, std::function<void()> action)
{
    control->installEventFilter(new LeftClickAction(control, std::move(action)));
}
