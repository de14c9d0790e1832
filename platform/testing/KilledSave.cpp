// Saves killed part-way, to show what a kill at each step of a file write
// leaves behind.

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/TestEnv.h"

namespace
{

AtomicWriteStep g_killStep = AtomicWriteStep::Created;
int g_killWrite = 1;
int g_writesBegun = 0;

void killAtStep(AtomicWriteStep step)
{
    if (step == AtomicWriteStep::Created)
        ++g_writesBegun;
    if (step == g_killStep && g_writesBegun == g_killWrite)
        ::raise(SIGKILL);
}

std::atomic<int> g_counted { 0 };

void countWrites(AtomicWriteStep step)
{
    if (step == AtomicWriteStep::Created)
        ++g_counted;
}

} // namespace

namespace testenv
{

bool SaveKilledAt(AtomicWriteStep step, const std::function<void()>& save, int write)
{
    // A child can get stuck on a lock that another thread of this process
    // (a change watcher, a logger) held at the fork: it never reaches the
    // step. Such a child is ended without running anything more and the save
    // is tried again in a fresh fork; a save that never reaches its step
    // fails every try.
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            g_killStep = step;
            g_killWrite = write;
            g_writesBegun = 0;
            SetAtomicWriteStepHook(&killAtStep);
            try {
                save();
            } catch (...) {
            }
            ::_exit(3); // the save ended before the write to kill
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool stuck = false;
        for (;;) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child)
                break;
            if (done < 0)
                return false;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                stuck = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!stuck)
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    return false;
}

int FilesWrittenBy(const std::function<void()>& save)
{
    g_counted = 0;
    SetAtomicWriteStepHook(&countWrites);
    try {
        save();
    } catch (...) {
        SetAtomicWriteStepHook(nullptr);
        throw;
    }
    SetAtomicWriteStepHook(nullptr);
    return g_counted;
}

} // namespace testenv
