/*
 * Runs a password job on a second thread while the calling thread keeps handling messages, then
 * returns the result or rethrows the exception. The lambdas capture the callers' locals by
 * reference, which holds because runAside joins the thread before it returns.
 */
#include "foundation/config/PasswordWork.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "foundation/config/PasswordHash.h"
#include "platform/base/Clock.h"

namespace
{
// How often the waiting thread looks for the end of the work.
constexpr int64_t kPollMs = 10;

void runAside(const std::function<void()>& job)
{
    std::atomic<bool> done { false };
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            // An exception that left the thread function would end the program, so it is carried
            // over to the caller.
            failure = std::current_exception();
        }
        // Set last, and after a failure too, because the waiting loop ends only on this flag.
        done = true;
    });
    while (!done)
        WaitWithMessages(kPollMs);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace

QString HashPasswordAside(const QString& password)
{
    QString hash;
    runAside([&] { hash = HashPassword(password); });
    return hash;
}

bool VerifyPasswordAside(const QString& hash, const QString& password)
{
    bool match = false;
    runAside([&] { match = VerifyPassword(hash, password); });
    return match;
}
