#pragma once
// The order in which top-level windows were last raised, as their z-order
// change events tell it: top() is the window in front.

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QWidget>

class RaiseOrder : public QObject
{
public:
    RaiseOrder() { qApp->installEventFilter(this); }
    ~RaiseOrder() override { qApp->removeEventFilter(this); }
    [[nodiscard]] QWidget* top() const { return order_.isEmpty() ? nullptr : order_.back(); }
    // a was raised after b; a window never raised lies behind every raised one.
    [[nodiscard]] bool inFrontOf(QWidget* a, QWidget* b) const { return order_.indexOf(a) > order_.indexOf(b); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow() && event->type() == QEvent::ZOrderChange) {
            order_.removeAll(w);
            order_ << w;
        }
        return false;
    }

private:
    QList<QWidget*> order_;
};
