#pragma once
// The one clock of the program. Every sleep, every "wait and let the user
// interface breathe", every tick count and every reading of the time of day
// goes through here, so that tests can replace real time by a simulated clock
// in which a 30-minute time-out passes at once while queued events and timers
// still run.

#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QObject>

class QTimer;
class TTimer;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    [[nodiscard]] virtual int64_t tickCount() = 0;
    // Nanoseconds on a scale of its own that never goes backwards, for
    // measuring spans finer than a tick; a clock that only knows whole
    // milliseconds gives its ticks.
    [[nodiscard]] virtual int64_t tickNs() { return tickCount() * 1'000'000; }
    [[nodiscard]] virtual QDateTime now() = 0;
    // Blocks the calling thread for ms milliseconds.
    virtual void sleep(int64_t ms) = 0;
    // Blocks the calling thread for ms milliseconds with nothing of its own
    // running meanwhile, its timers included: a timer that came due fires at
    // the thread's next wait, late, as a real one does behind a blocked
    // thread. On a real clock this is sleep.
    virtual void hold(int64_t ms) { sleep(ms); }
    // Lets the calling thread's event loop run queued events once.
    virtual void processMessages();
    // Waits ms milliseconds while the calling thread keeps processing events.
    virtual void waitWithMessages(int64_t ms) = 0;
    // Whether TTimer objects are driven by this clock rather than by Qt timers.
    [[nodiscard]] virtual bool drivesTimers() const { return false; }
    virtual void registerTimer(TTimer*) {}
    virtual void unregisterTimer(TTimer*) {}
    virtual void timerChanged(TTimer*) {}
};

class RealClock : public Clock {
public:
    RealClock();
    int64_t tickCount() override;
    int64_t tickNs() override;
    QDateTime now() override;
    void sleep(int64_t ms) override;
    void waitWithMessages(int64_t ms) override;

private:
    int64_t startNs_;
};

// Time that moves only when someone waits. Sleeping or waiting on the thread
// that owns the timers advances the clock to each due TTimer in turn, fires it,
// and processes pending events; a wait on another thread only advances time.
class SimClock : public Clock {
public:
    explicit SimClock(const QDateTime& start = QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0)));
    ~SimClock() override;
    int64_t tickCount() override;
    QDateTime now() override;
    void sleep(int64_t ms) override;
    void waitWithMessages(int64_t ms) override;
    void hold(int64_t ms) override;
    bool drivesTimers() const override { return true; }
    void registerTimer(TTimer* timer) override;
    void unregisterTimer(TTimer* timer) override;
    void timerChanged(TTimer* timer) override;

    // Moves time forward by ms, firing due timers on the way.
    void advance(int64_t ms);
    void setNow(const QDateTime& when);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The installed clock; a RealClock until something else is installed.
Clock& KyrClock();
// Installs a clock (the caller keeps ownership); nullptr restores the real one.
void InstallClock(Clock* clock);

// The platform's calls, on the installed clock.
void Sleep(int64_t ms);
// A wait that blocks its thread whole (see Clock::hold), counted as a Sleep.
void HoldThread(int64_t ms);
void ProcessMessages();
void WaitWithMessages(int64_t ms);
[[nodiscard]] int64_t GetTickCount();
[[nodiscard]] QDateTime Now();

// Nanoseconds the calling thread has spent in Sleep since it began, in the
// installed clock's time: what each sleep cost on the clock, measured around
// it (a real sleep that overruns counts its overrun; a simulated one counts
// the simulated time it moved, timers fired on the way included). Per thread,
// because a fixed pause holds up only the thread that sleeps: the start-up's
// pauses are the GUI thread's, while background threads sleeping in their
// polls overlap the GUI thread's work and would count time that was not
// waited. A Sleep inside a timer handler run by an outer Sleep is part of
// the outer one and is not counted twice. Waits that keep processing events
// (WaitWithMessages) are not counted: the events handled in them are work.
// Readers take the difference of two readings.
[[nodiscard]] int64_t SleptOnThisThreadNs();

// The platform's form timer: Interval in ms, Enabled, OnTimer. On the real
// clock it is a Qt timer; on the simulated clock it fires as simulated time passes.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);
    ~TTimer() override;

    void setInterval(int ms);
    [[nodiscard]] int interval() const { return interval_; }
    void setEnabled(bool on);
    [[nodiscard]] bool enabled() const { return enabled_; }
    std::function<void()> OnTimer;

    // Runs the handler now, as if the timer had expired.
    void fire();
    // The simulated clock's bookkeeping: the tick at which the timer is next due.
    int64_t dueAt = 0;
    // Called by a clock that goes away before the timer: the timer stays, stopped.
    void clockGone() { clock_ = nullptr; }
    // The clock that drives the timer; nullptr once that clock has gone.
    [[nodiscard]] Clock* clock() const { return clock_; }

private:
    void restart();
    int interval_ = 1000;
    bool enabled_ = true;
    bool firing_ = false;
    QTimer* qtimer_ = nullptr;
    Clock* clock_ = nullptr;
};
