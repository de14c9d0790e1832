#pragma once
// One thread kept for work that goes alongside the calling thread's own:
// while a registration encodes its picture, the thumbnail is made here.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace imagestore
{

class SideWorker
{
public:
    SideWorker() = default;
    // Waits for a job still running, then lets the thread go.
    ~SideWorker();
    SideWorker(const SideWorker&) = delete;
    SideWorker& operator=(const SideWorker&) = delete;

    // Hands the job over and returns at once; the thread starts with the
    // first job. One job at a time: the last must have been waited for.
    void Start(std::function<void()> job);
    // Waits until the job handed over last has ended and gives back what it
    // threw (null when it ended normally or there was none).
    std::exception_ptr Wait();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> job_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// Waits for the worker when it leaves scope, so that a job never outlives
// what it works on, whichever way the scope is left. Join reports the job's
// failure by throwing it on.
class SideJob
{
public:
    SideJob(SideWorker& worker, std::function<void()> job);
    ~SideJob();
    SideJob(const SideJob&) = delete;
    SideJob& operator=(const SideJob&) = delete;
    void Join();

private:
    SideWorker& worker_;
    bool joined_ = false;
};

} // namespace imagestore
