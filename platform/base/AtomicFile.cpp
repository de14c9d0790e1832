#include "platform/base/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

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

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("the folder cannot be created"), path);

    QByteArray tempName
        = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, systemError("create", errno), path);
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

    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return discard(systemError("write", errno));
        }
        if (n == 0)
            return discard(QStringLiteral("write: nothing written"));
        p += n;
        left -= n;
    }
    if (::fdatasync(fd) != 0)
        return discard(systemError("flush", errno));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        return fail(error, systemError("close", code), path);
    }
    if (::rename(tempName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        return fail(error, systemError("rename", code), path);
    }
    return true;
}

FileLock::FileLock(const QString& path, int timeoutMs)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return;
    const QByteArray lockName
        = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock"));
    const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
