#include "platform/base/Clock.h"
#include "platform/base/StopSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// Every reading of the time of day and every comparison of two times goes
// through the C library's local-time conversions. With TZ unset, glibc asks
// the system about /etc/localtime again at each of them; naming that file in
// TZ makes it read the zone once. The zone is then the one the program
// started in: a change of the system's time zone while the program runs
// shows at its next start (summer time is part of the zone and still
// follows). A TZ given from outside is left as it is. Set while the program
// is loaded, before any thread can be reading the environment.
[[maybe_unused]] const bool localZoneReadOnce = [] {
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
    return true;
}();

RealClock& realClock()
{
    static RealClock clock;
    return clock;
}

std::atomic<Clock*> installedClock{nullptr};

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

thread_local int64_t sleptNs = 0;
thread_local int sleepDepth = 0;

}  // namespace

void Clock::processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One start, read once: ticks and nanoseconds count from the same instant,
// so a span measured in either agrees with the other however the thread is
// scheduled between two readings.
RealClock::RealClock() : startNs_(SteadyNs()) {}

int64_t RealClock::tickCount()
{
    return (SteadyNs() - startNs_) / 1'000'000;
}

int64_t RealClock::tickNs()
{
    return SteadyNs() - startNs_;
}

QDateTime RealClock::now()
{
    return QDateTime::currentDateTime();
}

void RealClock::sleep(int64_t ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void RealClock::waitWithMessages(int64_t ms)
{
    const int64_t end = tickCount() + std::max<int64_t>(ms, 0);
    do {
        processMessages();
        const int64_t left = end - tickCount();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<int64_t>(left, 5)));
    } while (true);
}

struct SimClock::Impl {
    // A timer that can come due (enabled, with an interval above 0) and
    // what the search for the next due one reads, kept beside it: a wait
    // searches thousands of times, and a program holds many more timers
    // than run (stopped ones, and ones waiting for their deletion), whose
    // objects the search then never visits. Kept up to date by
    // timerChanged, which every change of a timer's interval or enabled
    // state calls.
    struct Armed {
        TTimer* timer;
        int64_t dueAt;
        int64_t interval;
        uint64_t order; // of registration: of timers due at once, the first registered fires first
    };
    std::recursive_mutex mutex;
    int64_t tick = 0;
    QDateTime start;
    std::unordered_map<TTimer*, uint64_t> timers; // every registered timer, with its order
    uint64_t nextOrder = 0;
    std::vector<Armed> armed;
    QThread* owner = nullptr;

    void disarm(TTimer* timer)
    {
        std::erase_if(armed, [timer](const Armed& a) { return a.timer == timer; });
    }
    // Takes the timer's state as it now is.
    void update(TTimer* timer)
    {
        const auto registered = timers.find(timer);
        if (registered == timers.end())
            return;
        if (!timer->enabled() || timer->interval() <= 0) {
            disarm(timer);
            return;
        }
        for (Armed& a : armed) {
            if (a.timer == timer) {
                a.dueAt = timer->dueAt;
                a.interval = timer->interval();
                return;
            }
        }
        armed.push_back({ timer, timer->dueAt, timer->interval(), registered->second });
    }
};

SimClock::SimClock(const QDateTime& start) : d(std::make_unique<Impl>())
{
    d->start = start;
    d->owner = QThread::currentThread();
}

SimClock::~SimClock()
{
    std::lock_guard lock(d->mutex);
    for (const auto& [timer, order] : d->timers)
        timer->clockGone();
}

int64_t SimClock::tickCount()
{
    std::lock_guard lock(d->mutex);
    return d->tick;
}

QDateTime SimClock::now()
{
    std::lock_guard lock(d->mutex);
    return d->start.addMSecs(d->tick);
}

void SimClock::setNow(const QDateTime& when)
{
    std::lock_guard lock(d->mutex);
    d->start = when.addMSecs(-d->tick);
}

void SimClock::sleep(int64_t ms)
{
    advance(ms);
}

void SimClock::waitWithMessages(int64_t ms)
{
    advance(ms);
    processMessages();
}

void SimClock::hold(int64_t ms)
{
    std::lock_guard lock(d->mutex);
    d->tick += std::max<int64_t>(ms, 0);
}

void SimClock::registerTimer(TTimer* timer)
{
    std::lock_guard lock(d->mutex);
    d->timers.emplace(timer, d->nextOrder++);
    d->update(timer);
}

void SimClock::unregisterTimer(TTimer* timer)
{
    std::lock_guard lock(d->mutex);
    d->disarm(timer);
    d->timers.erase(timer);
}

void SimClock::timerChanged(TTimer* timer)
{
    std::lock_guard lock(d->mutex);
    timer->dueAt = d->tick + std::max(timer->interval(), 1);
    d->update(timer);
}

void SimClock::advance(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    if (QThread::currentThread() != d->owner) {
        // Other threads only move time; the owner's timers fire when it waits.
        // Nor do they give up their core: on a busy machine each yield hands
        // it to another process for a whole slice, and a wait of simulated
        // hours is thousands of sleeps.
        std::lock_guard lock(d->mutex);
        d->tick += ms;
        return;
    }
    int64_t target;
    {
        std::lock_guard lock(d->mutex);
        target = d->tick + ms;
    }
    for (;;) {
        TTimer* due = nullptr;
        {
            std::lock_guard lock(d->mutex);
            // The earliest due timer; of timers due at once, the first registered.
            Impl::Armed* first = nullptr;
            for (Impl::Armed& a : d->armed) {
                if (a.dueAt <= target
                    && (!first || a.dueAt < first->dueAt || (a.dueAt == first->dueAt && a.order < first->order)))
                    first = &a;
            }
            if (!first) {
                d->tick = std::max(d->tick, target);
                break;
            }
            d->tick = std::max(d->tick, first->dueAt);
            first->dueAt = d->tick + first->interval;
            due = first->timer;
            due->dueAt = first->dueAt;
        }
        due->fire();
        processMessages();
    }
    processMessages();
}

Clock& KyrClock()
{
    Clock* c = installedClock.load();
    return c ? *c : realClock();
}

void InstallClock(Clock* clock)
{
    installedClock.store(clock);
}

namespace
{

void sleepOnClock(int64_t ms, bool hold)
{
    // Only the outermost sleep of the thread is counted: a timer handler that
    // sleeps while a simulated sleep fires it moves time inside the span the
    // outer one measures.
    struct Measured {
        explicit Measured(Clock& c)
            : clock(c)
            , before(c.tickNs())
        {
            ++sleepDepth;
        }
        ~Measured()
        {
            if (--sleepDepth == 0)
                sleptNs += std::max<int64_t>(clock.tickNs() - before, 0);
        }
        Clock& clock;
        const int64_t before;
    };
    Clock& clock = KyrClock();
    {
        const Measured measured(clock);
        if (hold)
            clock.hold(ms);
        else
            clock.sleep(ms);
    }
    NoteStopProgress();
}

} // namespace

void Sleep(int64_t ms) { sleepOnClock(ms, false); }
void HoldThread(int64_t ms) { sleepOnClock(ms, true); }

int64_t SleptOnThisThreadNs() { return sleptNs; }
void ProcessMessages() { KyrClock().processMessages(); }
void WaitWithMessages(int64_t ms)
{
    KyrClock().waitWithMessages(ms);
    NoteStopProgress();
}
int64_t GetTickCount() { return KyrClock().tickCount(); }
QDateTime Now() { return KyrClock().now(); }

TTimer::TTimer(QObject* parent) : QObject(parent), clock_(&KyrClock())
{
    if (clock_->drivesTimers()) {
        clock_->registerTimer(this);
    } else {
        qtimer_ = new QTimer(this);
        connect(qtimer_, &QTimer::timeout, this, &TTimer::fire);
    }
    restart();
}

TTimer::~TTimer()
{
    if (!qtimer_ && clock_)
        clock_->unregisterTimer(this);
}

void TTimer::setInterval(int ms)
{
    interval_ = ms;
    restart();
}

void TTimer::setEnabled(bool on)
{
    enabled_ = on;
    restart();
}

void TTimer::fire()
{
    // A handler that waits in a message loop must not be re-entered by its own timer.
    if (firing_ || !OnTimer)
        return;
    firing_ = true;
    try {
        OnTimer();
    } catch (...) {
        firing_ = false;
        throw;
    }
    firing_ = false;
}

void TTimer::restart()
{
    if (qtimer_) {
        qtimer_->stop();
        if (enabled_ && interval_ > 0)
            qtimer_->start(interval_);
    } else if (clock_) {
        clock_->timerChanged(this);
    }
}
