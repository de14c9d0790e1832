/*
 * Exercises how a SideWorker runs the jobs given to it through SideJob guards: the work happens on
 * the worker's thread, and Join waits for it and throws on what it threw. A guard left without
 * Join waits too, but the job's own error is then dropped in favour of the one already under way.
 * Each test makes its own worker, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "screens/store/SideWorker.h"

using imagestore::SideJob;
using imagestore::SideWorker;

TEST(SideWorker, JobsRunOneAfterAnotherOnOneThreadKeptBesideTheCaller)
{
    SideWorker worker;
    std::thread::id first;
    for (int k = 0; k < 3; ++k) {
        std::thread::id ran;
        int value = 0;
        // The job writes ran and value by reference and without a lock, so they may be read only
        // after Join, and they are declared before the guard so that they outlive it.
        SideJob job(worker, [&] {
            ran = std::this_thread::get_id();
            value = k + 1;
        });
        job.Join();
        EXPECT_EQ(value, k + 1) << "the job's work is seen once joined";
        EXPECT_NE(ran, std::this_thread::get_id());
        if (k == 0)
            first = ran;
        EXPECT_EQ(ran, first) << "the thread is started once and kept";
    }
}

TEST(SideWorker, AJobsFailureIsThrownOnByJoinAndTheWorkerGoesOn)
{
    SideWorker worker;
    SideJob failing(worker, [] { throw std::runtime_error("no thumbnail"); });
    EXPECT_THROW(
        {
            try {
                failing.Join();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "no thumbnail");
                // Thrown again so that EXPECT_THROW still sees the error once its text is checked.
                throw;
            }
        },
        std::runtime_error);
    bool ran = false;
    SideJob next(worker, [&] { ran = true; });
    EXPECT_NO_THROW(next.Join());
    EXPECT_TRUE(ran);
}

TEST(SideWorker, LeavingTheScopeByAnErrorWaitsForTheJobAndKeepsThatError)
{
    SideWorker worker;
    std::atomic<bool> release { false };
    std::atomic<bool> finished { false };
    // Let go as the scope unwinds, just before the job's guard: the job is
    // still running when the guard is left and must be waited for there.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    };
    try {
        SideJob job(worker, [&] {
            while (!release.load())
                std::this_thread::yield();
            finished = true;
            throw std::runtime_error("the job's own failure");
        });
        // Declared after the job and so destroyed before it. The other way round, the guard would
        // wait for ever on a flag not yet set.
        Release letGo { release };
        throw std::logic_error("the caller's failure");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "the caller's failure");
        EXPECT_TRUE(finished.load());
    }
    // The job's failure went with it; the next job starts clean.
    SideJob next(worker, [] {});
    EXPECT_NO_THROW(next.Join());
}

TEST(SideWorker, AWorkerNeverGivenAJobStartsNoThreadAndEndsAtOnce)
{
    SideWorker worker;
    EXPECT_EQ(worker.Wait(), nullptr);
}
