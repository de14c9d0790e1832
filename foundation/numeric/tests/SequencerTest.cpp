/*
 * Drives a sequencer through Next and Retry with small steps that record their runs, and checks
 * order, waits, message handling and index. The later tests cover what happens when a step throws,
 * or when the sequencer is cleared or rebuilt while one of its steps is still running. The steps
 * capture local variables by reference, so these must outlive the calls to Next.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/numeric/Sequencer.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"

namespace
{
// Counts event-loop passes: a queued call re-posts itself each time it runs.
struct PumpCounter {
    int passes = 0;
    // Context object of the queued call: Qt discards the call when it is destroyed, so the lambda
    // cannot run on a counter that is gone.
    QObject anchor;
    void arm()
    {
        QMetaObject::invokeMethod(
            &anchor, [this] { ++passes; }, Qt::QueuedConnection);
    }
};
} // namespace

TEST(Sequencer, RunsStepsInOrderAndWaitsOnlyAfterNonZeroResults)
{
    TSequencer seq;
    QString trace;
    EXPECT_EQ(seq.AddStep([&] {
        trace += 'a';
        return 0;
    }),
        0u);
    EXPECT_EQ(seq.AddStep([&] {
        trace += 'b';
        return -1;
    }),
        1u);
    EXPECT_EQ(seq.AddStep([&] {
        trace += 'c';
        return 5;
    }),
        2u);
    EXPECT_EQ(seq.GetLastIndex(), 2);

    // The exact differences below need a clock that moves only by the waits asked for.
    const int64_t t0 = GetTickCount();
    EXPECT_EQ(seq.Next(300), 0);
    EXPECT_EQ(GetTickCount() - t0, 0); // result 0: no wait
    EXPECT_EQ(seq.Next(300), -1);
    EXPECT_EQ(GetTickCount() - t0, 300); // negative results wait too
    EXPECT_EQ(seq.Next(300), 5);
    EXPECT_EQ(GetTickCount() - t0, 600);
    EXPECT_EQ(seq.Index(), 3u);
    EXPECT_EQ(seq.Next(300), 0); // past the end: nothing runs, no wait
    EXPECT_EQ(GetTickCount() - t0, 600);
    EXPECT_EQ(trace, "abc");

    seq.Reset();
    EXPECT_EQ(seq.Next(0), 0);
    EXPECT_EQ(trace, "abca");
    seq.Clear();
    EXPECT_EQ(seq.Next(0), 0);
    EXPECT_EQ(seq.GetLastIndex(), -1);
}

TEST(Sequencer, PumpsMessagesOncePerStepButNotWhenEmpty)
{
    PumpCounter pump;
    TSequencer seq;
    pump.arm();
    // With no steps Next returns before it processes messages, so the queued call stays pending
    // until the next call runs a real step.
    EXPECT_EQ(seq.Next(100), 0);
    EXPECT_EQ(pump.passes, 0);
    seq.AddStep([] { return 0; });
    EXPECT_EQ(seq.Next(100), 0);
    EXPECT_EQ(pump.passes, 1);
}

TEST(Sequencer, RetryRunsTheSameStepAgainAndNeverGoesBelowZero)
{
    TSequencer seq;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i)
        seq.AddStep([&ran, i] {
            ran.push_back(i);
            return 1;
        });
    seq.Retry(0); // at index 0: runs step 0
    EXPECT_EQ(seq.Index(), 1u);
    seq.Next(0);
    // Next left the index at 2; Retry takes it back to 1, runs step 1 again and advances to 2.
    seq.Retry(0); // runs step 1 again
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 1 }));
    EXPECT_EQ(seq.Index(), 2u);
}

TEST(Sequencer, HoldsAtMost257StepsAndClampsSetIndex)
{
    TSequencer seq;
    int lastRun = -1;
    for (int i = 0; i < 257; ++i)
        seq.AddStep([&lastRun, i] {
            lastRun = i;
            return 0;
        });
    // The refusal returns 0, which is also the index of the first step, so the return value alone
    // does not show that the table was full.
    EXPECT_EQ(seq.AddStep([&lastRun] {
        lastRun = 999;
        return 0;
    }),
        0u);
    EXPECT_EQ(seq.GetLastIndex(), 256);
    seq.SetIndex(256);
    seq.Next(0);
    EXPECT_EQ(lastRun, 256);
    EXPECT_EQ(seq.Next(0), 0);
    EXPECT_EQ(lastRun, 256); // the 258th step never runs

    seq.SetIndex(257);
    EXPECT_EQ(seq.Index(), 0u);
    TSequencer empty;
    // The last index of an empty sequencer is -1, which the cast turns into 4294967295; SetIndex
    // brings it to 0.
    empty.SetIndex(static_cast<uint32_t>(empty.GetLastIndex()));
    EXPECT_EQ(empty.Index(), 0u);
}

TEST(Sequencer, AnExceptionInAStepLeavesTheIndexWhereItWas)
{
    TSequencer seq;
    seq.AddStep([]() -> int32_t { throw std::runtime_error("step failed"); });
    // The exception leaves Next before the index advances and before the wait, so a further call
    // would run the same step again.
    EXPECT_THROW(seq.Next(100), std::runtime_error);
    EXPECT_EQ(seq.Index(), 0u);
}

TEST(Sequencer, DrivenFromALoopWithRetriesAsTheCallersDo)
{
    TSequencer seq;
    int attempts = 0;
    seq.AddStep([] { return 1; });
    seq.AddStep([&] { return ++attempts < 4 ? 0 : 1; }); // not finished three times
    seq.AddStep([] { return 1; });
    seq.Reset();
    int retries = 0;
    while (seq.GetLastIndex() >= static_cast<int32_t>(seq.Index())) {
        // Step 1 returns 0 here on its first attempt, and the index has already moved to 2. The
        // inner loop steps back each time: attempts 2 and 3 count as retries, and attempt 4
        // returns 1 and ends it.
        if (seq.Next(200) < 1) {
            while (seq.Retry(500) == 0)
                ++retries;
        }
    }
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(retries, 2);
}

TEST(Sequencer, AStepThatClearsAndRebuildsItsSequencerFinishesSafely)
{
    TSequencer seq;
    std::vector<int> ran;
    const std::vector<int> payload(1000, 7); // state the running step still uses after the clear
    // The payload lives inside the step's own closure, which Clear destroys in the table; Next
    // runs a copy, so payload.back() below still reads 7.
    seq.AddStep([&, payload] {
        seq.Clear();
        seq.AddStep([&] {
            ran.push_back(2);
            return 0;
        });
        ran.push_back(payload.back());
        return 1;
    });
    seq.AddStep([&] {
        ran.push_back(99);
        return 0;
    });
    EXPECT_EQ(seq.Next(10), 1);
    EXPECT_EQ(seq.Index(), 0u); // the rebuilt sequence starts at its first step
    EXPECT_EQ(seq.Next(10), 0);
    EXPECT_EQ(ran, (std::vector<int> { 7, 2 }));
    // The single rebuilt step has run and the index is 1, so nothing more happens.
    EXPECT_EQ(seq.Next(10), 0);
    EXPECT_EQ(ran.size(), 2u);
}

TEST(Sequencer, ATimerThatClearsTheSequencerDuringAStepsWaitLeavesItFinished)
{
    TSequencer seq;
    TTimer abort;
    abort.setEnabled(false);
    abort.setInterval(5);
    abort.OnTimer = [&] {
        abort.setEnabled(false);
        seq.Clear();
    };
    seq.AddStep([&] {
        abort.setEnabled(true);
        WaitWithMessages(50); // the abort timer fires while the step waits
        return -1;
    });
    // The step's result still comes back although the table was emptied during its wait; the index
    // stays at 0, where Clear put it.
    EXPECT_EQ(seq.Next(10), -1);
    EXPECT_EQ(seq.Count(), 0u);
    EXPECT_EQ(seq.GetLastIndex(), -1);
    EXPECT_EQ(seq.Next(10), 0);
}
