#include "platform/base/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAtomicFile, "kyr.files")

namespace
{

QString systemError(const char* what, int code)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(code)));
}

bool fail(QString* error, const QString& why, const QString& path)
{
    qCWarning(lcAtomicFile) << "not written:" << path << why;
    if (error)
        *error = why;
    return false;
}

std::atomic<AtomicWriteStepHook> atomicWriteStepHook { nullptr };
std::atomic<bool> diskSyncEnabled { true };

void reachedAtomicWriteStep(AtomicWriteStep step)
{
    if (const AtomicWriteStepHook hook = atomicWriteStepHook.load(std::memory_order_relaxed))
        hook(step);
}

// ".<name>." followed by the six characters mkostemp puts in place of XXXXXX.
bool isWriteTempOf(const QString& entry, const QString& fileName)
{
    constexpr int kSuffix = 6;
    if (entry.size() != fileName.size() + 2 + kSuffix || !entry.startsWith(QLatin1Char('.'))
        || entry.at(fileName.size() + 1) != QLatin1Char('.') || QStringView(entry).mid(1, fileName.size()) != fileName)
        return false;
    for (QChar c : QStringView(entry).right(kSuffix))
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
            return false;
    return true;
}

// The file name whose write the entry would be a temporary of, or empty.
QString writeTempTarget(const QString& entry)
{
    constexpr int kSuffix = 6;
    if (entry.size() < 3 + kSuffix || !entry.startsWith(QLatin1Char('.')))
        return {};
    const QString name = entry.mid(1, entry.size() - 2 - kSuffix);
    return isWriteTempOf(entry, name) ? name : QString();
}

// Removes one leftover unless its writer still holds it.
bool removeIfAbandoned(const QString& tempPath)
{
    const QByteArray native = QFile::encodeName(tempPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held {
    }, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
        && ::lstat(native.constData(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        removed = ::unlink(native.constData()) == 0;
    ::close(fd);
    if (removed)
        qCInfo(lcAtomicFile) << "removed the leftover of an interrupted write:" << tempPath;
    return removed;
}

} // namespace

bool DiskSyncEnabled()
{
    return diskSyncEnabled.load(std::memory_order_relaxed);
}

void SetDiskSyncEnabled(bool enabled)
{
    diskSyncEnabled.store(enabled, std::memory_order_relaxed);
}

void SetAtomicWriteStepHook(AtomicWriteStepHook hook)
{
    atomicWriteStepHook.store(hook);
}

int RemoveInterruptedWrites(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString name = info.fileName();
    int removed = 0;
    // Only hidden names are listed; the name itself is compared exactly, as
    // a wildcard would take brackets in it for a pattern.
    const QStringList entries = folder.entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (isWriteTempOf(entry, name) && removeIfAbandoned(folder.filePath(entry)))
            ++removed;
    return removed;
}

int RemoveInterruptedWritesUnder(const QString& folder, int depth)
{
    int removed = 0;
    const QDir dir(folder);
    // Only beside the file it was written for, so that a hidden file of some
    // other kind whose name happens to fit the pattern is left alone.
    for (const QString& entry : dir.entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString target = writeTempTarget(entry);
        if (!target.isEmpty() && dir.exists(target) && removeIfAbandoned(dir.filePath(entry)))
            ++removed;
    }
    if (depth > 0)
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            removed += RemoveInterruptedWritesUnder(dir.filePath(sub), depth - 1);
    return removed;
}

namespace
{
// Puts a file in place whole or not at all: `fill` writes the content to the
// temporary file's descriptor and returns why it could not (empty: written).
bool replaceAtomically(const QString& path, QString* error, const std::function<QString(int)>& fill)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("the folder cannot be created"), path);

    (void)RemoveInterruptedWrites(path);

    QByteArray tempName;
    int fd = -1;
    // The temporary is locked for as long as it lives, so that a clean-up
    // running beside this write tells it from the leftover of a dead writer.
    // One taken away between its making and its locking is made again.
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        tempName = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        fd = mkostemp(tempName.data(), O_CLOEXEC);
        if (fd < 0)
            return fail(error, systemError("create", errno), path);
        struct stat held {
        }, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(tempName.constData(), &named) != 0
            || named.st_ino != held.st_ino) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return fail(error, QStringLiteral("create: the temporary file was taken away"), path);
    reachedAtomicWriteStep(AtomicWriteStep::Created);
    auto discard = [&](const QString& why) {
        ::close(fd);
        ::unlink(tempName.constData());
        return fail(error, why, path);
    };

    // The new file keeps the old one's permissions; a new file gets the usual
    // ones under the process's mask rather than the temporary's private 0600.
    struct stat old {
    };
    mode_t mode = 0;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return discard(systemError("permissions", errno));

    const QString unwritten = fill(fd);
    if (!unwritten.isEmpty())
        return discard(unwritten);
    reachedAtomicWriteStep(AtomicWriteStep::Written);
    if (DiskSyncEnabled() && ::fdatasync(fd) != 0)
        return discard(systemError("flush", errno));
    reachedAtomicWriteStep(AtomicWriteStep::Flushed);
    // A second descriptor of the same open file keeps the lock past the
    // checked close, until the rename has put the file in place.
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockHolder < 0)
        return discard(systemError("lock", errno));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        ::close(lockHolder);
        return fail(error, systemError("close", code), path);
    }
    reachedAtomicWriteStep(AtomicWriteStep::Closed);
    const bool renamed = ::rename(tempName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    const int code = errno;
    if (!renamed)
        ::unlink(tempName.constData());
    ::close(lockHolder);
    return renamed || fail(error, systemError("rename", code), path);
}

// Writes all the bytes to fd; why not, or empty.
QString writeAll(int fd, const char* p, size_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemError("write", errno);
        }
        if (n == 0)
            return QStringLiteral("write: nothing written");
        p += n;
        left -= static_cast<size_t>(n);
    }
    return QString();
}
} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return replaceAtomically(
        path, error, [&bytes](int fd) { return writeAll(fd, bytes.constData(), static_cast<size_t>(bytes.size())); });
}

FileLock::FileLock(const QString& path, int timeoutMs)
{
    const QFileInfo info(path);
    const QByteArray lockName
        = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock"));
    // A lock file that is there is opened for reading only (the lock needs no
    // more): closed after writing, or opened for it, it would tell the folder's
    // watchers of a written file at every lock, and a log takes one a line.
    int fd = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // The folder is made only when it is missing: most locks are taken beside
    // files that are there.
    if (fd < 0 && errno == ENOENT) {
        if (!QDir().mkpath(info.absolutePath()))
            return;
        fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        qCWarning(lcAtomicFile) << "cannot open the lock beside" << path << std::strerror(errno);
        return;
    }
    // The holders are other threads or processes, so the wait is in real time;
    // a holder keeps the lock only for one read and one write of a small file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            qCWarning(lcAtomicFile) << "the lock beside" << path << "was not had:" << std::strerror(errno);
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fd_ = fd;
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock
}
