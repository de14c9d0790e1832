#include "platform/base/ChangeNotices.h"

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>

#include "platform/shm/SharedMemory.h"

Q_LOGGING_CATEGORY(lcChangeNotices, "kyr.changes")

namespace changenotices
{

namespace
{

// A file written in place tells it when its writer closes it, not at every
// write: the folders watched also hold logs appended line by line and
// pictures rewritten at every scan stop, and a notice per write woke the
// watcher thousands of times a run for files no reader keeps. A reader
// learns of a change once the writer is done with the file.
constexpr uint32_t kFileEvents = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose changes made on another machine send no notice here.
bool SendsEveryNotice(const QByteArray& folder)
{
    struct statfs fs {
    };
    if (statfs(folder.constData(), &fs) != 0)
        return true; // the watch itself will tell
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
        return false;
    default:
        return true;
    }
}

struct Notices;
// The one instance, once made; the exit handler reaches it through this.
Notices* created = nullptr;

struct Notices {
    std::atomic<uint64_t>* shared = nullptr; // inside the shared mapping
    QByteArray counterName;
    int counterFd = -1; // kept open, holding the shared lock on the counter
    pid_t counterPid = 0;
    std::atomic<uint64_t> local { 0 };
    int inotifyFd = -1;
    std::atomic<bool> available { false };

    std::mutex mutex; // guards the folders and the listener
    std::map<QByteArray, int> folderWatches; // native folder path -> watch, -1 when it cannot be watched
    std::map<int, QString> watchedFolders; // watch -> folder as the program names it
    std::function<bool(const QString&)> listener;

    Notices()
    {
        if (!openCounter() || !startWatcher())
            qCInfo(lcChangeNotices) << "change notices unavailable: settings files are checked at every read";
        else
            available = true;
    }

    // The counter's name is removed by the last process to leave: each user
    // holds a shared lock on it for as long as it lives, and one that can turn
    // its lock exclusive at exit knows nobody else holds it.
    bool openCounter()
    {
        static_assert(std::atomic<uint64_t>::is_always_lock_free);
        counterName = kyrshm::ObjectName(QString::fromLatin1(kCounterName));
        int fd = -1;
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            fd = shm_open(counterName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
            if (fd < 0) {
                qCWarning(lcChangeNotices) << "cannot open the change counter:" << strerror(errno);
                return false;
            }
            while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
            }
            // A last user leaving between the open and the lock has removed the
            // name: this object is nobody's counter any more, so open afresh.
            if (!stillNamed(fd)) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd < 0) {
            qCWarning(lcChangeNotices) << "cannot keep hold of the change counter";
            return false;
        }
        struct stat st {
        };
        // A new object is zero-filled; growing it twice is harmless.
        bool ok = fstat(fd, &st) == 0 && (st.st_size >= 8 || ftruncate(fd, 8) == 0);
        void* p = ok ? mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        ok = ok && p != MAP_FAILED;
        if (!ok) {
            qCWarning(lcChangeNotices) << "cannot map the change counter:" << strerror(errno);
            ::close(fd);
            return false;
        }
        shared = static_cast<std::atomic<uint64_t>*>(p);
        counterFd = fd;
        counterPid = getpid();
        std::atexit([] {
            if (created)
                created->leaveCounter();
        });
        // A forced end (a second stop signal) skips the exit handlers: the
        // name goes from the signal handler then, on the same condition.
        kyrshm::OwnName(QString::fromLatin1(kCounterName), &Notices::lastUserAtForcedEnd, this);
        return true;
    }

    // Whether this process is the counter's last user; async-signal-safe.
    static bool lastUserAtForcedEnd(void* self)
    {
        const auto* n = static_cast<const Notices*>(self);
        return n->counterFd >= 0 && getpid() == n->counterPid && flock(n->counterFd, LOCK_EX | LOCK_NB) == 0;
    }

    bool stillNamed(int fd) const
    {
        const int named = shm_open(counterName.constData(), O_RDWR | O_CLOEXEC, 0);
        if (named < 0)
            return false;
        struct stat mine {
        };
        struct stat theirs {
        };
        const bool same = fstat(fd, &mine) == 0 && fstat(named, &theirs) == 0 && mine.st_dev == theirs.st_dev
            && mine.st_ino == theirs.st_ino;
        ::close(named);
        return same;
    }

    // At exit: removes the counter's name when no other process holds it. A
    // forked child shares the parent's lock and leaves the name alone.
    void leaveCounter()
    {
        if (counterFd < 0 || getpid() != counterPid)
            return;
        kyrshm::DisownName(QString::fromLatin1(kCounterName));
        if (flock(counterFd, LOCK_EX | LOCK_NB) == 0)
            shm_unlink(counterName.constData());
    }

    bool startWatcher()
    {
        inotifyFd = inotify_init1(IN_CLOEXEC);
        if (inotifyFd < 0) {
            qCWarning(lcChangeNotices) << "cannot watch for file changes:" << strerror(errno);
            return false;
        }
        try {
            // The watcher lives as long as the process; it only ever blocks on
            // its descriptor and touches nothing that static destruction frees.
            std::thread([this] { run(); }).detach();
        } catch (const std::system_error& e) {
            qCWarning(lcChangeNotices) << "cannot start the change watcher:" << e.what();
            ::close(inotifyFd);
            inotifyFd = -1;
            return false;
        }
        return true;
    }

    void run()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Without notices nothing may be trusted any more.
                qCWarning(lcChangeNotices) << "change watcher stopped:" << strerror(errno);
                available = false;
                local.fetch_add(1);
                return;
            }
            bool moved = false;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                moved = handle(*e) || moved;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (moved)
                local.fetch_add(1, std::memory_order_release);
        }
    }

    bool handle(const inotify_event& e)
    {
        std::lock_guard lock(mutex);
        if (e.mask & IN_Q_OVERFLOW)
            return tell({});
        const auto folder = watchedFolders.find(e.wd);
        if (folder == watchedFolders.end())
            return false;
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
            // The folder itself went away or moved: its name may now stand for
            // another folder, which a later read watches afresh.
            if (!(e.mask & IN_IGNORED))
                inotify_rm_watch(inotifyFd, e.wd);
            std::erase_if(folderWatches, [&](const auto& w) { return w.second == e.wd; });
            watchedFolders.erase(folder);
            return tell({});
        }
        if (e.len == 0)
            return false;
        return tell(folder->second + QLatin1Char('/') + QFile::decodeName(e.name));
    }

    bool tell(const QString& path) { return !listener || listener(path) || path.isEmpty(); }

    bool watch(const QString& path, const QByteArray& nativePath)
    {
        if (!available)
            return false;
        // A link or a second name of the file could be written through a
        // folder that is not watched.
        struct stat st {
        };
        if (lstat(nativePath.constData(), &st) == 0 && (S_ISLNK(st.st_mode) || st.st_nlink > 1))
            return false;
        const int slash = nativePath.lastIndexOf('/');
        const QByteArray folder = slash <= 0 ? QByteArray("/") : nativePath.left(slash);
        std::lock_guard lock(mutex);
        const auto known = folderWatches.find(folder);
        if (known != folderWatches.end())
            return known->second >= 0;
        if (!SendsEveryNotice(folder)) {
            folderWatches[folder] = -1;
            return false;
        }
        const int wd = inotify_add_watch(inotifyFd, folder.constData(), kFileEvents);
        if (wd < 0) {
            // A folder that is missing now may appear later; any other refusal stands.
            if (errno != ENOENT) {
                qCWarning(lcChangeNotices) << "cannot watch" << folder << strerror(errno);
                folderWatches[folder] = -1;
            }
            return false;
        }
        const int pathSlash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
        const QString name = pathSlash <= 0 ? QString() : path.left(pathSlash);
        // One folder reached under two names reports under one of them only.
        const auto other = watchedFolders.find(wd);
        if (other != watchedFolders.end() && other->second != name) {
            folderWatches[folder] = -1;
            return false;
        }
        folderWatches[folder] = wd;
        watchedFolders[wd] = name;
        return true;
    }
};

Notices& instance()
{
    // Never destroyed: the watcher thread may still run while the process ends.
    static Notices* notices = [] {
        created = new Notices();
        // A forked child has no watcher thread: nothing may be trusted there.
        pthread_atfork(nullptr, nullptr, [] {
            created->available = false;
            created->local.fetch_add(1);
        });
        return created;
    }();
    return *notices;
}

} // namespace

bool Available()
{
    return instance().available;
}

Generations Current()
{
    Notices& n = instance();
    return { n.shared ? n.shared->load(std::memory_order_acquire) : 0, n.local.load(std::memory_order_acquire) };
}

void Announce()
{
    Notices& n = instance();
    if (n.shared)
        n.shared->fetch_add(1, std::memory_order_acq_rel);
}

bool Watch(const QString& path, const QByteArray& nativePath)
{
    return instance().watch(path, nativePath);
}

void SetListener(std::function<bool(const QString& path)> listener)
{
    Notices& n = instance();
    std::lock_guard lock(n.mutex);
    n.listener = std::move(listener);
}

} // namespace changenotices
