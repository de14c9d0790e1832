#include "shell/startup/SingleInstance.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include "platform/base/Clock.h"
#include "platform/base/Paths.h"

Q_LOGGING_CATEGORY(lcInstance, "kyr.shell.instance")

namespace
{

constexpr int64_t kRetryPauseMs = 20;
const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseAnswer = "raised\n";

QString Prefixed(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("KYR_SHM_PREFIX")) + name;
}

} // namespace

QString ExecutableFileName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("kyr") : QFileInfo(path).fileName();
}

TInstanceLock::TInstanceLock(const QString& name, const QString& folder)
    : name_(Prefixed(name))
    , folder_(folder)
{
    lockFile_ = QDir(folder.isEmpty() ? KyrRoot() : folder).filePath(name_ + QStringLiteral(".instance.lock"));
}

TInstanceLock::~TInstanceLock()
{
    Release();
}

TInstanceCheck TInstanceLock::Acquire(std::function<void()> onRaise)
{
    if (Held())
        return TInstanceCheck::FirstInstance;
    QStringList folders { folder_ };
    if (folder_.isEmpty()) {
        folders = { KyrRoot() };
        // A root the user cannot write in (an installed program) leaves the
        // lock to the user's own runtime folder, never to a folder that all
        // users share.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
            folders.append(runtime);
    }
    std::optional<TInstanceCheck> check;
    for (const QString& folder : folders) {
        check = acquireIn(folder);
        if (check)
            break;
    }
    if (!check)
        return TInstanceCheck::LockFailed;
    if (*check != TInstanceCheck::FirstInstance)
        return *check;
    onRaise_ = std::move(onRaise);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server_->listen(serverName_)) {
        qCWarning(lcInstance) << "later starts cannot reach this instance:" << server_->errorString();
        return TInstanceCheck::FirstInstance;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (!peer->canReadLine())
                    return;
                if (peer->readLine() == kRaiseRequest) {
                    qCInfo(lcInstance) << "a second start asked this instance to come forward";
                    if (onRaise_)
                        onRaise_();
                    peer->write(kRaiseAnswer);
                    peer->flush();
                }
                peer->disconnectFromServer();
            });
        }
    });
    return TInstanceCheck::FirstInstance;
}

std::optional<TInstanceCheck> TInstanceLock::acquireIn(const QString& folder)
{
    lockFile_ = QDir(folder).filePath(name_ + QStringLiteral(".instance.lock"));
    // The socket is named after the lock file: an instance of another root
    // or of another user has a name of its own.
    const QByteArray key = QFile::encodeName(lockFile_) + '/' + QByteArray::number(::getuid());
    serverName_ = name_ + QStringLiteral(".instance.")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    const QByteArray path = QFile::encodeName(lockFile_);
    // The holder removes the file at its end while still holding it, so a
    // start that opened the file just before holds a file that is gone: it
    // opens the file of that name again. The bound is only there against a
    // folder that keeps changing under us.
    constexpr int kOpenTries = 20;
    for (int tries = 0; tries < kOpenTries; ++tries) {
        // Readable by all, so that a file another user left behind can still
        // be opened to take its lock (a lock needs no writing).
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            qCWarning(lcInstance) << "cannot make the instance lock" << lockFile_ << ::strerror(errno);
            return std::nullopt;
        }
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int err = locked ? 0 : errno;
        // The file opened is still the one of that name; otherwise its holder
        // has just removed it at its end, and the name is tried again.
        struct stat opened = {};
        struct stat named = {};
        const bool current = ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (locked && current) {
            fd_ = fd;
            return TInstanceCheck::FirstInstance;
        }
        ::close(fd);
        if (!current)
            continue;
        if (err != EWOULDBLOCK) {
            qCWarning(lcInstance) << "cannot take the instance lock" << lockFile_ << ::strerror(err);
            return TInstanceCheck::LockFailed;
        }
        // Held by a live instance: it comes forward and this start ends.
        if (askHolderToRaise())
            return TInstanceCheck::OtherRaised;
        // A holder that does not answer is hung; two instances must still
        // never run at once.
        qCWarning(lcInstance) << "the running instance does not answer";
        return TInstanceCheck::LockFailed;
    }
    qCWarning(lcInstance) << "the instance lock keeps changing" << lockFile_;
    return TInstanceCheck::LockFailed;
}

bool TInstanceLock::askHolderToRaise() const
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    QDeadlineTimer deadline(kAnswerTimeoutMs);
    // The holder listens right after it takes the lock; until then the
    // connection is refused and is tried again within the deadline.
    while (true) {
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        socket.abort();
        Sleep(kRetryPauseMs);
    }
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired()
            || !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return socket.readLine() == kRaiseAnswer;
}

void TInstanceLock::Release()
{
    // Removed while still held: a start that opens the name from here on
    // makes a fresh file, and one that opened it before sees it gone instead
    // of asking an instance that no longer answers.
    if (fd_ >= 0)
        (void)::unlink(QFile::encodeName(lockFile_).constData());
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}
