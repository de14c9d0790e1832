/*
 * Checks how timers, waits and the per-thread total of slept time follow the installed clock. On
 * the simulated clock, time moves through Sleep and WaitWithMessages, so half an hour passes
 * without real waiting and results can be compared exactly. Timers that fall due on the way fire
 * inside the wait. The installed clock is shared state: a test that installs its own puts the
 * shared one back before its own is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <QTimer>

#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"

// Each pass moves the clock by 100 ms, so 1,800,000 ms take exactly 18000 polls and the 500 ms
// timer fires 3600 times. Now() must advance with the tick count, hence 1800 seconds.
TEST(SimClock, AThirtyMinuteTimeOutFinishesAtOnceAndStillRunsTimersAndEvents)
{
    TTimer timer;
    timer.setInterval(500);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    bool queued = false;
    // Queued, so it runs only once a wait processes events; a clock that merely jumped ahead would
    // leave the flag false.
    QMetaObject::invokeMethod(&timer, [&] { queued = true; }, Qt::QueuedConnection);

    const QDateTime startTime = Now();
    const int64_t start = GetTickCount();
    const int64_t limit = 30 * 60 * 1000;
    int polls = 0;
    while (GetTickCount() - start < limit) {
        WaitWithMessages(100);
        ++polls;
    }
    EXPECT_EQ(polls, 18000);
    EXPECT_EQ(ticks, limit / 500);
    EXPECT_TRUE(queued);
    EXPECT_EQ(startTime.secsTo(Now()), 1800);
}

TEST(SimClock, TimersFireInOrderOfTheirDueTimes)
{
    TTimer fast, slow;
    fast.setInterval(100);
    slow.setInterval(250);
    QString order;
    fast.OnTimer = [&] { order += 'f'; };
    slow.OnTimer = [&] { order += 's'; };
    Sleep(500);
    EXPECT_EQ(order, "ffsfffs");  // 100 200 250 300 400 500 500: ties go by age
    slow.setEnabled(false);
    order.clear();
    Sleep(300);
    EXPECT_EQ(order, "fff");
}

// Age counts from construction, not from the last start: older is restarted after younger, yet
// goes first at 160 and again at 290.
TEST(SimClock, ATimerStoppedAndStartedAgainKeepsItsAgeAmongTies)
{
    TTimer older, younger;
    std::vector<std::unique_ptr<TTimer>> stopped(50);
    for (auto& t : stopped) {
        t = std::make_unique<TTimer>();
        t->setEnabled(false);
        t->OnTimer = [] { ADD_FAILURE() << "a stopped timer fired"; };
    }
    QString order;
    older.OnTimer = [&] { order += 'o'; };
    younger.OnTimer = [&] { order += 'y'; };
    older.setInterval(100);
    younger.setInterval(100);
    older.setEnabled(false);
    Sleep(30);
    older.setEnabled(true);  // due at 130, younger at 100, 200, ...
    younger.setInterval(130);  // due at 160 now, then 290
    older.setInterval(130);  // due at 160 too: the older goes first
    Sleep(300);
    EXPECT_EQ(order, "oyoy");
}

TEST(SimClock, AHandlerThatWaitsIsNotReenteredByItsOwnTimer)
{
    TTimer timer;
    timer.setInterval(100);
    int depth = 0, maxDepth = 0, calls = 0;
    timer.OnTimer = [&] {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        // This wait spans further due times of the same timer; a nested call of the handler would
        // raise depth to 2.
        WaitWithMessages(1000);
        --depth;
    };
    Sleep(1000);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GE(calls, 1);
}

TEST(SimClock, ATimerMayOutliveItsClock)
{
    auto clock = std::make_unique<SimClock>();
    InstallClock(clock.get());
    auto timer = std::make_unique<TTimer>();
    EXPECT_EQ(timer->clock(), clock.get());
    // The shared clock goes back in first, so the installed pointer does not outlive the clock
    // destroyed next.
    InstallClock(&testenv::clock());
    clock.reset();
    EXPECT_EQ(timer->clock(), nullptr);
    timer->setInterval(50);  // stopped for good: nothing to reach
    timer.reset();
}

namespace
{
constexpr int64_t kNsPerMs = 1'000'000;

// A clock whose every sleep overruns what was asked by a fraction of a
// millisecond, as a real sleep does: the total must hold what was spent.
class OverrunClock : public Clock
{
public:
    // Two sleeps overrun by 1.4 ms together, so a total kept in whole milliseconds would lose the
    // last 0.4 ms.
    static constexpr int64_t kOverrunNs = 700'000;
    int64_t tickCount() override { return ns / kNsPerMs; }
    int64_t tickNs() override { return ns; }
    QDateTime now() override { return QDateTime(QDate(2026, 1, 5), QTime(9, 0)).addMSecs(tickCount()); }
    void sleep(int64_t ms) override { ns += ms * kNsPerMs + kOverrunNs; }
    void waitWithMessages(int64_t ms) override { ns += ms * kNsPerMs; }
    int64_t ns = 0;
};
} // namespace

TEST(SleptTotal, CountsTheSimulatedTimeOfEachSleepButNotWaitsThatProcessEvents)
{
    const int64_t slept = SleptOnThisThreadNs();
    const int64_t start = GetTickCount();
    Sleep(1500);
    WaitWithMessages(400);
    ProcessMessages();
    Sleep(250);
    Sleep(0);
    EXPECT_EQ(GetTickCount() - start, 2150);
    // 1500 + 250 + 0 ms; the 400 ms wait moves the clock but is left out.
    EXPECT_EQ(SleptOnThisThreadNs() - slept, 1750 * kNsPerMs);
}

TEST(SleptTotal, CountsWhatASleepCostTheClockRatherThanWhatItAsked)
{
    OverrunClock overrun;
    InstallClock(&overrun);
    const int64_t slept = SleptOnThisThreadNs();
    Sleep(2000);
    Sleep(1000);
    const int64_t counted = SleptOnThisThreadNs() - slept;
    InstallClock(&testenv::clock());
    EXPECT_EQ(counted, 3000 * kNsPerMs + 2 * OverrunClock::kOverrunNs);
}

TEST(SleptTotal, ASleepInATimerHandlerRunDuringASleepIsCountedOnce)
{
    TTimer timer;
    timer.setInterval(100);
    bool sleptInHandler = false;
    timer.OnTimer = [&] {
        if (!sleptInHandler) {
            sleptInHandler = true;
            // Runs from 100 to 400, within the outer sleep that ends at 1000; adding both would
            // give 1300 ms.
            Sleep(300);
        }
    };
    const int64_t slept = SleptOnThisThreadNs();
    const int64_t start = GetTickCount();
    Sleep(1000);
    ASSERT_TRUE(sleptInHandler);
    EXPECT_EQ(GetTickCount() - start, 1000);
    EXPECT_EQ(SleptOnThisThreadNs() - slept, 1000 * kNsPerMs);
}

TEST(SleptTotal, EachThreadCountsOnlyItsOwnSleeps)
{
    const int64_t slept = SleptOnThisThreadNs();
    int64_t otherThread = -1;
    std::thread worker([&] {
        const int64_t before = SleptOnThisThreadNs();
        Sleep(300);
        otherThread = SleptOnThisThreadNs() - before;
    });
    worker.join();
    EXPECT_EQ(otherThread, 300 * kNsPerMs);
    EXPECT_EQ(SleptOnThisThreadNs() - slept, 0);
}

TEST(SleptTotal, TheRealClockMeasuresSpansOnTheTimeOfItsTicks)
{
    RealClock real;
    const int64_t before = real.tickCount();
    const int64_t ns = real.tickNs();
    const int64_t after = real.tickCount();
    // The nanosecond reading was taken between the two tick counts, so it must lie between them,
    // give or take 1 ms for rounding.
    EXPECT_GE(ns / kNsPerMs, before - 1);
    EXPECT_LE(ns / kNsPerMs, after + 1);
    EXPECT_GE(real.tickNs(), ns);
}
