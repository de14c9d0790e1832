#include "platform/shm/SharedMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kyrshm
{

namespace
{

constexpr uint32_t kUnset = 0;
constexpr uint32_t kInitialising = 1;
constexpr uint32_t kReady = 2;
// How long an opener waits for another process to finish setting a new mutex up.
constexpr int kSetupWaitMs = 1000;

timespec monotonicIn(int ms)
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

bool passed(const timespec& deadline)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

} // namespace

QByteArray ObjectName(const QString& name)
{
    QByteArray n = qgetenv("KYR_SHM_PREFIX") + name.toUtf8();
    for (char& c : n) {
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    }
    // POSIX names stop at NAME_MAX bytes with the leading slash.
    return "/" + n.left(250);
}

bool RemoveObject(const QString& name)
{
    return shm_unlink(ObjectName(name).constData()) == 0;
}

// ---------------------------------------------------------------- owned names

namespace
{

struct OwnedName {
    std::atomic<int> state { 0 }; // 0 free, 1 being written, 2 owned
    char path[256] = {};
    bool (*lastOne)(void*) = nullptr;
    void* arg = nullptr;
};
constexpr int kOwnedNames = 48;
OwnedName g_owned[kOwnedNames];

} // namespace

void OwnName(const QString& name, bool (*lastOne)(void*), void* arg)
{
    const QByteArray path = ObjectName(name);
    for (OwnedName& o : g_owned) {
        int expected = 0;
        if (!o.state.compare_exchange_strong(expected, 1))
            continue;
        const auto n = std::min<qsizetype>(path.size(), sizeof(o.path) - 1);
        std::copy_n(path.constData(), n, o.path);
        o.path[n] = '\0';
        o.lastOne = lastOne;
        o.arg = arg;
        o.state.store(2);
        return;
    }
}

void DisownName(const QString& name)
{
    const QByteArray path = ObjectName(name);
    for (OwnedName& o : g_owned) {
        int expected = 2;
        if (o.state.load() == 2 && path == o.path && o.state.compare_exchange_strong(expected, 1)) {
            o.state.store(0);
            return;
        }
    }
}

void RemoveOwnedNamesNow()
{
    for (OwnedName& o : g_owned) {
        if (o.state.load() != 2)
            continue;
        if (!o.lastOne || o.lastOne(o.arg))
            shm_unlink(o.path);
        o.state.store(0);
    }
}

// ---------------------------------------------------------------- exit

namespace
{

class ExitActions
{
public:
    static ExitActions& instance()
    {
        // Made once and never destroyed, so the exit handler finds it whole
        // whatever the order of static destruction.
        static ExitActions* actions = [] {
            auto* a = new ExitActions;
            std::atexit([] { ExitActions::instance().runAll(); });
            return a;
        }();
        return *actions;
    }

    void add(const void* owner, std::function<void()> action)
    {
        std::lock_guard lock(mutex_);
        drop(owner);
        actions_.emplace_back(owner, std::move(action));
    }

    void remove(const void* owner)
    {
        std::lock_guard lock(mutex_);
        drop(owner);
    }

private:
    ExitActions() : pid_(getpid()) { }

    void drop(const void* owner)
    {
        actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                           [owner](const auto& a) { return a.first == owner; }),
            actions_.end());
    }

    void runAll()
    {
        std::vector<std::pair<const void*, std::function<void()>>> left;
        {
            std::lock_guard lock(mutex_);
            if (getpid() != pid_)
                return;
            left.swap(actions_);
        }
        for (auto& a : left)
            a.second();
    }

    std::mutex mutex_;
    std::vector<std::pair<const void*, std::function<void()>>> actions_;
    pid_t pid_;
};

} // namespace

void AtProcessExit(const void* owner, std::function<void()> action)
{
    ExitActions::instance().add(owner, std::move(action));
}

void WithdrawAtProcessExit(const void* owner)
{
    ExitActions::instance().remove(owner);
}

// ---------------------------------------------------------------- mapping

SharedMapping::~SharedMapping()
{
    close();
}

OpenStatus SharedMapping::open(const QString& name, int size, bool create)
{
    close();
    error_ = 0;
    if (size <= 0) {
        error_ = EINVAL;
        return OpenStatus::Failed;
    }
    const QByteArray path = ObjectName(name);
    const int fd = shm_open(path.constData(), O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC, 0660);
    if (fd < 0) {
        error_ = errno;
        return error_ == ENOENT && !create ? OpenStatus::NotFound : OpenStatus::Failed;
    }
    struct stat st {
    };
    if (fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return OpenStatus::Failed;
    }
    int length = size;
    if (create) {
        if (st.st_size < size && ftruncate(fd, size) != 0) {
            error_ = errno;
            ::close(fd);
            return OpenStatus::Failed;
        }
    } else if (st.st_size < size) {
        // Mapping past the end of the object would fault on first touch.
        length = static_cast<int>(st.st_size);
        if (length <= 0) {
            ::close(fd);
            error_ = ENOENT;
            return OpenStatus::NotFound;
        }
    }
    void* p = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int mapError = errno;
    if (p == MAP_FAILED) {
        ::close(fd);
        error_ = mapError;
        return OpenStatus::Failed;
    }
    // The claim is an advisory lock on the object itself, held through the
    // descriptor for the mapping's life.
    if (create && flock(fd, LOCK_EX | LOCK_NB) == 0)
        ownerFd_ = fd;
    else
        ::close(fd);
    data_ = static_cast<uint8_t*>(p);
    size_ = length;
    return OpenStatus::Ok;
}

void SharedMapping::close()
{
    if (data_) {
        error_ = 0;
        if (munmap(data_, static_cast<size_t>(size_)) != 0)
            error_ = errno;
    }
    if (ownerFd_ >= 0)
        ::close(ownerFd_); // gives the claim up
    ownerFd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

// ---------------------------------------------------------------- mutex

struct RobustMutex::Shared {
    uint32_t state;
    int32_t initialiser; // the process that set the mutex up, or is doing so
    pthread_mutex_t mutex;
};

namespace
{

bool processGone(int32_t pid)
{
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

bool initialiseMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    // A Windows mutex may be taken again by the thread that holds it.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0;
}

} // namespace

RobustMutex::~RobustMutex()
{
    close();
}

OpenStatus RobustMutex::open(const QString& name)
{
    close();
    const QByteArray path = ObjectName(name);
    const int fd = shm_open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0)
        return OpenStatus::Failed;
    struct stat st {
    };
    if (fstat(fd, &st) != 0
        || (st.st_size < static_cast<off_t>(sizeof(Shared)) && ftruncate(fd, sizeof(Shared)) != 0)) {
        ::close(fd);
        return OpenStatus::Failed;
    }
    void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return OpenStatus::Failed;
    auto* shared = static_cast<Shared*>(p);

    // A fresh object is all zeros; whoever moves it out of "unset" sets the
    // mutex up, everyone else waits until it is ready. A setter that died
    // half way (or an object left in any other unfinished state) would fail
    // every later start: once the setter is known gone, or the wait is over,
    // one waiter takes the set-up over and finishes it.
    const int32_t self = static_cast<int32_t>(getpid());
    uint32_t expected = kUnset;
    bool mine = __atomic_compare_exchange_n(
        &shared->state, &expected, kInitialising, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    if (mine) {
        __atomic_store_n(&shared->initialiser, self, __ATOMIC_RELEASE);
    } else {
        const timespec deadline = monotonicIn(kSetupWaitMs);
        while (__atomic_load_n(&shared->state, __ATOMIC_ACQUIRE) != kReady) {
            int32_t setter = __atomic_load_n(&shared->initialiser, __ATOMIC_ACQUIRE);
            if ((processGone(setter) || passed(deadline)) && setter != self
                && __atomic_compare_exchange_n(
                    &shared->initialiser, &setter, self, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                __atomic_store_n(&shared->state, kInitialising, __ATOMIC_RELEASE);
                mine = true;
                break;
            }
            if (passed(deadline) && setter == self) {
                munmap(p, sizeof(Shared));
                return OpenStatus::Failed;
            }
            sched_yield();
        }
    }
    if (mine) {
        if (!initialiseMutex(&shared->mutex)) {
            __atomic_store_n(&shared->initialiser, 0, __ATOMIC_RELEASE);
            __atomic_store_n(&shared->state, kUnset, __ATOMIC_RELEASE);
            munmap(p, sizeof(Shared));
            return OpenStatus::Failed;
        }
        __atomic_store_n(&shared->state, kReady, __ATOMIC_RELEASE);
    }
    shared_ = shared;
    mutex_ = &shared->mutex;
    return OpenStatus::Ok;
}

void RobustMutex::close()
{
    if (shared_)
        munmap(shared_, sizeof(Shared));
    shared_ = nullptr;
    mutex_ = nullptr;
}

LockResult RobustMutex::lockAfter(int tried, int timeoutMs)
{
    if (!shared_)
        return LockResult::Failed;
    // The deadline is worked out only when someone else holds the mutex.
    int rc = tried;
    if (rc == EBUSY) {
        const timespec deadline = monotonicIn(timeoutMs < 0 ? 0 : timeoutMs);
        rc = pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (rc) {
    case 0:
        return LockResult::Obtained;
    case EOWNERDEAD:
        // The dead holder's access may be half done; the items are plain
        // values, so the next access simply overwrites or rereads them.
        pthread_mutex_consistent(&shared_->mutex);
        return LockResult::Abandoned;
    case ETIMEDOUT:
        return LockResult::TimedOut;
    default:
        return LockResult::Failed;
    }
}

} // namespace kyrshm
