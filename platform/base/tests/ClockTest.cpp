#include <gtest/gtest.h>

#include <QTimer>

#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"

TEST(SimClock, AThirtyMinuteTimeOutFinishesAtOnceAndStillRunsTimersAndEvents)
{
    TTimer timer;
    timer.setInterval(500);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    bool queued = false;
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

TEST(SimClock, AHandlerThatWaitsIsNotReenteredByItsOwnTimer)
{
    TTimer timer;
    timer.setInterval(100);
    int depth = 0, maxDepth = 0, calls = 0;
    timer.OnTimer = [&] {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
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
    InstallClock(&testenv::clock());
    clock.reset();
    EXPECT_EQ(timer->clock(), nullptr);
    timer->setInterval(50);  // stopped for good: nothing to reach
    timer.reset();
}
