#pragma once
// A named shared-memory block seen as a byte stream, and the named mutex that
// guards it. The hardware servers create the blocks; every thread that talks
// to the hardware opens its own view and its own handle of the mutex.

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <QString>

#include "platform/base/Exceptions.h"
#include "platform/shm/SharedMemory.h"

class TSharedMemory
{
public:
    // master: creates the named block with `size` bytes; otherwise opens the
    // one a server made. A block that cannot be had stays without a view.
    TSharedMemory(const QString& name, int size, bool master);
    virtual ~TSharedMemory();
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    // Copies from the view at the position; -1 without a view; shortened at the end.
    virtual int Read(void* buffer, int count);
    // Copies into the view at the position; -1 without a view or when the
    // bytes would pass the end (a write is never truncated).
    virtual int Write(const void* buffer, int count);
    // origin 0 from the start, 1 from the position, 2 from the end; no bounds check.
    virtual int Seek(int offset, int origin);
    // Unmaps the view; raises EStreamError when the system refuses.
    void CloseMapping();

    [[nodiscard]] bool HasView() const { return mapping_.isOpen(); }
    [[nodiscard]] const uint8_t* View() const { return mapping_.data(); }
    [[nodiscard]] int Size() const { return size_; }
    [[nodiscard]] int Position() const { return position_; }
    [[nodiscard]] const QString& Name() const { return name_; }

protected:
    // Read and Write at the position, for a view known to be there: inline,
    // as an item access of a few bytes is mostly the calls around its copy.
    int CopyOut(void* buffer, int count)
    {
        if (position_ < 0 || count < 0)
            return 0;
        const int available = size_ - position_;
        if (available < 1)
            return 0;
        const int n = count < available ? count : available;
        std::memcpy(buffer, mapping_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    int CopyIn(const void* buffer, int count)
    {
        if (position_ < 0 || count < 0 || position_ + count < 1)
            return 0;
        if (position_ + count > size_)
            return -1;
        std::memcpy(mapping_.data() + position_, buffer, static_cast<size_t>(count));
        position_ += count;
        return count;
    }

    kyrshm::SharedMapping mapping_;
    int size_ = 0;
    int position_ = 0;
    QString name_;
};

// What one wait for a named mutex came to.
using TMutexResult = kyrshm::LockResult;

class TMutex
{
public:
    TMutex() = default;
    ~TMutex() { Close(); }
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    // An empty name becomes the application title followed by "_"; names
    // keep at most 99 characters.
    void SetName(const QString& name);
    [[nodiscard]] const QString& Name() const { return name_; }
    [[nodiscard]] int Timeout() const { return timeout_; }

    // Creates the named mutex, not held, or opens the existing one.
    bool Open();
    void Close();

    // Waits at most the time-out: obtained (or abandoned by a dead holder,
    // which counts as obtained) runs OnExecute, a time-out or a failed wait
    // runs OnTimeout. The mutex is released afterwards, also when OnExecute
    // raises; the exception then reaches the caller.
    TMutexResult Execute();

    // The same wait around `action` in place of OnExecute, without a call
    // through a stored function (each item access of a block goes this way).
    template <typename Action> TMutexResult ExecuteWith(Action&& action)
    {
        kyrshm::MutexHold hold(handle_, timeout_);
        if (hold.held())
            action();
        else if (OnTimeout)
            OnTimeout(this);
        return hold.result();
    }

    std::function<void(TMutex* sender)> OnExecute;
    std::function<void(TMutex* sender)> OnTimeout;

private:
    QString name_;
    int timeout_ = 100;
    kyrshm::RobustMutex handle_;
};
