#include "shell/startup/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include "platform/base/Clock.h"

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
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    lockFile_ = QDir(dir).filePath(Prefixed(name) + QStringLiteral(".instance.lock"));
    serverName_ = Prefixed(name) + QStringLiteral(".instance");
}

TInstanceLock::~TInstanceLock()
{
    Release();
}

TInstanceCheck TInstanceLock::Acquire(std::function<void()> onRaise)
{
    if (Held())
        return TInstanceCheck::FirstInstance;
    const QByteArray path = QFile::encodeName(lockFile_);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcInstance) << "cannot make the instance lock" << lockFile_ << ::strerror(errno);
        return TInstanceCheck::LockFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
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
    fd_ = fd;
    onRaise_ = std::move(onRaise);
    // A socket file left by a dead holder is in the way of listening.
    QLocalServer::removeServer(serverName_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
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

bool TInstanceLock::askHolderToRaise() const
{
    QLocalSocket socket;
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
