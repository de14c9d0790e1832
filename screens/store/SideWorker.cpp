/*
 * Runs jobs one after another on a single kept thread and carries a job's exception back to the
 * waiting caller. Start sets job_ and busy_ under mutex_ and signals wake_; Run does the job
 * unlocked, stores its failure, clears busy_ and signals done_ for Wait.
 */
#include "screens/store/SideWorker.h"

#include <utility>

namespace imagestore
{

SideWorker::~SideWorker()
{
    {
        std::unique_lock lock(mutex_);
        // Run tests stop_ before job_, so stopping earlier would discard a job not yet begun.
        done_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SideWorker::Start(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        busy_ = true;
        failure_ = nullptr;
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

std::exception_ptr SideWorker::Wait()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    return std::exchange(failure_, nullptr);
}

void SideWorker::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (stop_)
            return;
        std::function<void()> job = std::move(job_);
        // A moved-from function may still test as filled, which would wake the loop again.
        job_ = nullptr;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // The job's captures go before the caller hears it has ended.
        job = nullptr;
        lock.lock();
        failure_ = failure;
        busy_ = false;
        done_.notify_all();
    }
}

SideJob::SideJob(SideWorker& worker, std::function<void()> job)
    : worker_(worker)
{
    worker_.Start(std::move(job));
}

SideJob::~SideJob()
{
    if (!joined_)
        worker_.Wait(); // leaving by an error: that error is the one to report
}

void SideJob::Join()
{
    // Set before the rethrow, so the destructor does not wait a second time.
    joined_ = true;
    if (std::exception_ptr failure = worker_.Wait())
        std::rethrow_exception(failure);
}

} // namespace imagestore
