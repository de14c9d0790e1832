#pragma once
// A double click on a control that has no double-click event of its own
// (group boxes, labels, panels) runs an action.

#include <functional>
#include <utility>

#include <QEvent>
#include <QObject>

class DoubleClickFilter : public QObject
{
public:
    // With consume the control itself never sees the double click.
    DoubleClickFilter(QObject* parent, std::function<void()> action, bool consume = false)
        : QObject(parent)
        , action_(std::move(action))
        , consume_(consume)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && action_) {
            action_();
            if (consume_)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
    bool consume_;
};

// The filter is owned by the control and goes with it.
inline void OnDoubleClick(QObject* control, std::function<void()> action, bool consume = false)
{
    control->installEventFilter(new DoubleClickFilter(control, std::move(action), consume));
}
