#pragma once
// The application's one message filter: every event of the program passes
// it before its window sees it. It hands the wheel, the middle button and
// the function keys to the main window's AppMessageFilter, and lets an
// event that climbs from a child to its parents be judged once.

#include <functional>

#include <QObject>

class QEvent;

// Held while the middle button zooms a live screen; the magnification
// timers of both windows read them.
extern bool MiddleButtonHeld;
extern int MiddleButtonY;

class TAppMessageFilter : public QObject
{
    Q_OBJECT
public:
    // Judge decides each event once; by default the main window's filter.
    using TJudge = std::function<bool(QObject*, QEvent*)>;
    explicit TAppMessageFilter(QObject* parent = nullptr, TJudge judge = {});
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The event types the filter looks at; every other passes at once.
    [[nodiscard]] static bool Concerns(const QEvent* event);

private:
    TJudge judge_;
    // The last event judged and where: a later step of the same delivery
    // (the same event at an ancestor of that receiver, or at the widget
    // inside the window the event came through) is not judged again.
    const QEvent* lastEvent_ = nullptr;
    QObject* lastReceiver_ = nullptr;
    int lastType_ = 0;
    quint64 lastTimestamp_ = 0;
};

// Installs the filter on the application once.
void InstallAppMessageFilter();
