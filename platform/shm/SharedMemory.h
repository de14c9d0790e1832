#pragma once
// Named shared memory and named mutexes between processes, in place of the
// Windows named file mappings and named mutexes that the hardware servers and
// the program meet through. A mapping is a POSIX shared-memory object; a mutex
// is a robust, process-shared, recursive pthread mutex living in a small
// shared object of its own, so that a holder that dies is noticed by the next
// waiter instead of blocking everyone for good. Every object name carries the
// prefix in $KYR_SHM_PREFIX, so parallel test runs never meet.

#include <cerrno>
#include <cstdint>
#include <functional>

#include <pthread.h>

#include <QByteArray>
#include <QString>

namespace kyrshm
{

// The system object name for a block or mutex name: "/" + prefix + name, with
// characters that POSIX names cannot hold replaced.
[[nodiscard]] QByteArray ObjectName(const QString& name);
// Removes a named object from the system; those already open keep working.
bool RemoveObject(const QString& name);

// Work this process leaves for its exit: `action` runs at exit() unless
// withdrawn first, so that what a process made or joined in shared memory is
// given up even when it ends without closing it (a lost display ends the
// program through exit() from inside the toolkit, past its shutdown). It runs
// only in the process that left it, never in a forked child. `owner` names the
// action for its withdrawal; an owner leaves at most one.
void AtProcessExit(const void* owner, std::function<void()> action);
void WithdrawAtProcessExit(const void* owner);

// The names a process owns (made as their master), given back by a forced
// end from a signal handler, where nothing may allocate or lock. `lastOne`,
// when given, is asked there first (async-signal-safe itself) and the name
// goes only when it answers true.
void OwnName(const QString& name, bool (*lastOne)(void*) = nullptr, void* arg = nullptr);
void DisownName(const QString& name);
// Removes every owned name now; async-signal-safe.
void RemoveOwnedNamesNow();

enum class OpenStatus {
    Ok,
    NotFound, // opening an object that nobody has created
    Failed, // any other failure of the system calls
};

class SharedMapping
{
public:
    SharedMapping() = default;
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // create: makes the object (or uses an existing one, grown to at least
    // size) and maps size bytes. Otherwise opens an existing object and maps
    // at most size bytes of it (less when it is shorter).
    //
    // A creator also claims the object as its owner for as long as the
    // mapping stays open. Only one process (or mapping) at a time holds the
    // claim; the system drops it when its holder dies, so a master that was
    // killed never blocks the next one. A creator that finds the claim held
    // maps the object all the same but is not its owner.
    [[nodiscard]] OpenStatus open(const QString& name, int size, bool create);
    void close();
    // Whether this mapping holds the owner's claim on its object.
    [[nodiscard]] bool owner() const { return ownerFd_ >= 0; }

    [[nodiscard]] bool isOpen() const { return data_ != nullptr; }
    [[nodiscard]] uint8_t* data() const { return data_; }
    [[nodiscard]] int size() const { return size_; }
    [[nodiscard]] int lastError() const { return error_; }

private:
    uint8_t* data_ = nullptr;
    int size_ = 0;
    int error_ = 0;
    int ownerFd_ = -1;
};

enum class LockResult {
    Obtained,
    Abandoned, // the previous holder died holding it; now held and consistent again
    TimedOut,
    Failed, // not open, or the mutex is beyond repair
};

class RobustMutex
{
public:
    RobustMutex() = default;
    ~RobustMutex();
    RobustMutex(const RobustMutex&) = delete;
    RobustMutex& operator=(const RobustMutex&) = delete;

    // Creates the named mutex, not held, or opens it when it exists.
    [[nodiscard]] OpenStatus open(const QString& name);
    void close();
    [[nodiscard]] bool isOpen() const { return shared_ != nullptr; }

    // Waits at most timeoutMs of real time: the peers are other processes, so
    // no simulated clock can stand in for the wait. Uncontended, the mutex
    // is taken here at once: an item access of a block is a few bytes, and
    // a call into the library for each lock and unlock was a third of it.
    [[nodiscard]] LockResult lock(int timeoutMs)
    {
        const int tried = mutex_ ? pthread_mutex_trylock(mutex_) : EINVAL;
        return tried == 0 ? LockResult::Obtained : lockAfter(tried, timeoutMs);
    }
    void unlock()
    {
        if (mutex_)
            pthread_mutex_unlock(mutex_);
    }

private:
    // The rest of a lock whose first try gave `tried`: waits for a busy
    // mutex, recovers an abandoned one.
    [[nodiscard]] LockResult lockAfter(int tried, int timeoutMs);

    struct Shared;
    Shared* shared_ = nullptr;
    pthread_mutex_t* mutex_ = nullptr; // the one in shared_
};

// Holds a RobustMutex for a scope when the lock succeeded.
class MutexHold
{
public:
    MutexHold(RobustMutex& mutex, int timeoutMs)
        : mutex_(mutex)
        , result_(mutex.lock(timeoutMs))
    {
    }
    ~MutexHold()
    {
        if (held())
            mutex_.unlock();
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    [[nodiscard]] bool held() const { return result_ == LockResult::Obtained || result_ == LockResult::Abandoned; }
    [[nodiscard]] LockResult result() const { return result_; }

private:
    RobustMutex& mutex_;
    LockResult result_;
};

} // namespace kyrshm
