#include "platform/shm/RunNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>

#include "platform/shm/BlockLayout.h"
#include "platform/shm/SharedMemory.h"

Q_LOGGING_CATEGORY(lcRunNames, "kyr.shm")

namespace kyrshm
{

namespace
{

// Where the system keeps the names of its POSIX shared memory.
constexpr const char* kShmFolder = "/dev/shm";

// The kinds of run prefix: those RunPrefix makes, the run command's test
// ("kyrserve") and two that older benchmarks used ("kyrb", "kyrw"). A kind
// is followed by the digits of its process id.
constexpr const char* kRunKinds[] = { "kyrt", "kyrfuzz", "kyrbench", "kyrstop", "kyrserve", "kyrb", "kyrw" };

struct RunOwner {
    pid_t pid = 0;
    uint64_t start = 0; // 0: a prefix of the older form, without it
};

// Reads the digits at `at`, moving past them; false when there are none or
// they do not fit.
bool runNameDigits(const QByteArray& text, qsizetype& at, uint64_t& value)
{
    const qsizetype from = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (value > (UINT64_MAX - 9) / 10)
            return false;
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        ++at;
    }
    return at > from;
}

bool runOwnerOf(const QByteArray& name, RunOwner& owner)
{
    for (const char* kind : kRunKinds) {
        if (!name.startsWith(kind))
            continue;
        qsizetype at = static_cast<qsizetype>(std::strlen(kind));
        uint64_t pid = 0;
        if (!runNameDigits(name, at, pid))
            continue;
        if (pid == 0 || pid > INT32_MAX)
            return false;
        owner.pid = static_cast<pid_t>(pid);
        owner.start = 0;
        uint64_t start = 0;
        if (at < name.size() && name[at] == '-' && runNameDigits(name, ++at, start))
            owner.start = start;
        return true;
    }
    return false;
}

// The suffix of a block's mutex name.
QByteArray mutexSuffix()
{
    return MutexName(QString()).toUtf8();
}

// Whether a live process holds the object of the system name `path` ("/…"):
// a master's claim on a block, a user's lock on the change counter; a
// block's mutex while its block is held. When nobody does and `remove` is
// set, the name goes while the check's own lock keeps claimants out.
bool heldOrRemoved(const QByteArray& path, bool remove, bool& removed)
{
    removed = false;
    static const QByteArray suffix = mutexSuffix();
    if (path.endsWith(suffix)) {
        bool unused = false;
        if (heldOrRemoved(path.chopped(suffix.size()), false, unused))
            return true;
    }
    const int fd = shm_open(path.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false; // gone already, or another user's, which is not ours to judge
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    if (remove)
        removed = shm_unlink(path.constData()) == 0;
    ::close(fd);
    return false;
}

// The names in the system's shared memory that `wanted` picks.
QList<QByteArray> shmNamesWhere(const std::function<bool(const QByteArray&)>& wanted)
{
    QList<QByteArray> names;
    DIR* dir = opendir(kShmFolder);
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != ".." && wanted(name))
            names << name;
    }
    closedir(dir);
    return names;
}

} // namespace

uint64_t ProcessStartTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces and parentheses of its
    // own; the fields after the last ')' start with the third, the state.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    constexpr int kStartTimeField = 22;
    constexpr int kFirstFieldAfterName = 3;
    const int index = kStartTimeField - kFirstFieldAfterName;
    if (fields.size() <= index)
        return 0;
    bool ok = false;
    const uint64_t ticks = fields[index].toULongLong(&ok);
    return ok ? ticks : 0;
}

QByteArray RunPrefix(const char* kind)
{
    const pid_t self = getpid();
    return QByteArray(kind) + QByteArray::number(static_cast<qlonglong>(self)) + '-'
        + QByteArray::number(static_cast<qulonglong>(ProcessStartTicks(self))) + '_';
}

bool RunEnded(const QByteArray& objectName)
{
    RunOwner owner;
    if (!runOwnerOf(objectName, owner))
        return false;
    if (kill(owner.pid, 0) != 0 && errno == ESRCH)
        return true;
    if (owner.start == 0)
        return false;
    // A process whose start cannot be read (it ended just now, or is hidden)
    // is left to the next start.
    const uint64_t start = ProcessStartTicks(owner.pid);
    return start != 0 && start != owner.start;
}

int RemoveNamesOfGoneRuns()
{
    int count = 0;
    for (const QByteArray& name : shmNamesWhere(RunEnded)) {
        bool removed = false;
        (void)heldOrRemoved('/' + name, true, removed);
        count += removed ? 1 : 0;
    }
    if (count > 0)
        qCInfo(lcRunNames) << "removed" << count << "shared-memory names of runs that have ended";
    return count;
}

int RemoveNamesWithPrefix(const QByteArray& prefix)
{
    int count = 0;
    const auto mine = [&prefix](const QByteArray& name) { return !prefix.isEmpty() && name.startsWith(prefix); };
    for (const QByteArray& name : shmNamesWhere(mine))
        count += shm_unlink(('/' + name).constData()) == 0 ? 1 : 0;
    return count;
}

int RemoveUnheldNames(const QStringList& names)
{
    int count = 0;
    for (const QString& name : names) {
        bool removed = false;
        (void)heldOrRemoved(ObjectName(name), true, removed);
        count += removed ? 1 : 0;
    }
    if (count > 0)
        qCInfo(lcRunNames) << "removed" << count << "shared-memory names that an earlier run left";
    return count;
}

} // namespace kyrshm
