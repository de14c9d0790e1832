/*
 * Plays the far end of a TCP session on a thread of its own. Start makes that thread and an object
 * living on it, and the sockets are built, written and deleted by calls run through that object.
 * Incoming bytes are cut into lines, recorded, passed to OnLine and answered in the mode last set.
 * The mutex guards what the caller's thread shares with the peer's: both records, the connection
 * state and the answer mode. Start has to come before Send and Abort, which post their work to the
 * object it creates.
 */
#include "tools/peers/cad_nav_sim/CadNavPeer.h"

#include <memory>

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace
{

// Cuts complete lines (ended by CR, LF or, when semicolons end lines, ';')
// off the front of the buffer; empty lines are dropped.
QList<QByteArray> cadPeerTakeLines(QByteArray& buffer, bool semicolonEnds)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const char c = buffer[i];
        if (c == '\r' || c == '\n' || (semicolonEnds && c == ';')) {
            // A semicolon stays in the line while CR and LF do not: with semicolons ending lines,
            // "AB;\r\nC" gives "AB;", then two empty lines that are dropped, and "C" stays in the
            // buffer for the next read.
            QByteArray line = buffer.mid(start, i - start + (c == ';' ? 1 : 0)).trimmed();
            if (!line.isEmpty())
                out << line;
            start = i + 1;
        }
    }
    buffer.remove(0, start);
    return out;
}

} // namespace

CadNavPeer::CadNavPeer(Kind kind)
    : kind_(kind)
{
}

CadNavPeer::~CadNavPeer()
{
    if (!thread_)
        return;
    // Sockets must be deleted on the thread they live on. The blocking call would wait for itself
    // on the peer's own thread, so the peer must not be destroyed from OnLine.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete session_;
            delete listener_;
            session_ = nullptr;
            listener_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    context_->deleteLater();
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool CadNavPeer::Start(const QString& host, quint16 port, int listenPort, const QString& listenAddress)
{
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("CadNavPeer"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    thread_->start();
    bool ok = true;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            if (kind_ == Kind::Advantest) {
                listener_ = new QTcpServer;
                // Port 5000 without a listen port gives 4999. Port 0 would give -1, which is
                // refused below.
                const int want = listenPort < 0 ? static_cast<int>(port) - 1 : listenPort;
                if (want < 0 || !listener_->listen(QHostAddress(listenAddress), static_cast<quint16>(want))) {
                    // session_ stays null here, which is why Send and Abort test it; the
                    // destructor still ends the thread.
                    ok = false;
                    return;
                }
                listenPort_ = listener_->serverPort();
                QObject::connect(listener_, &QTcpServer::newConnection, context_, [this] { onRequestConnection(); });
            }
            session_ = new QTcpSocket;
            QObject::connect(session_, &QTcpSocket::connected, context_, [this] {
                std::lock_guard lock(mutex_);
                connected_ = true;
            });
            QObject::connect(session_, &QTcpSocket::disconnected, context_, [this] {
                std::lock_guard lock(mutex_);
                connected_ = false;
            });
            QObject::connect(session_, &QTcpSocket::readyRead, context_, [this] { onSession(session_->readAll()); });
            // This returns before the connection is made, so ok tells of the listener alone.
            session_->connectToHost(host, port);
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

bool CadNavPeer::Connected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

void CadNavPeer::Send(const QByteArray& bytes)
{
    // The bytes are captured by value because the call may run after Send has returned.
    QMetaObject::invokeMethod(context_, [this, bytes] {
        if (session_) {
            session_->write(bytes);
            session_->flush();
        }
    });
}

void CadNavPeer::Abort()
{
    QMetaObject::invokeMethod(context_, [this] {
        if (session_)
            session_->abort();
    });
}

void CadNavPeer::SetAnswer(Answer answer, int lateMs)
{
    std::lock_guard lock(mutex_);
    answer_ = answer;
    lateMs_ = lateMs;
}

QStringList CadNavPeer::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

QStringList CadNavPeer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void CadNavPeer::ClearRecord()
{
    std::lock_guard lock(mutex_);
    received_.clear();
    requests_.clear();
}

void CadNavPeer::record(QStringList& list, const QString& where, const QByteArray& line)
{
    {
        std::lock_guard lock(mutex_);
        list << QString::fromLatin1(line);
    }
    // The lock is released first, so the callback may call Received or SetAnswer, which take the
    // same non-recursive mutex. OnLine itself is read without it and so must be set before Start.
    if (OnLine)
        OnLine(where, QString::fromLatin1(line));
}

void CadNavPeer::onSession(const QByteArray& bytes)
{
    sessionBuffer_ += bytes;
    for (const QByteArray& line : cadPeerTakeLines(sessionBuffer_, false)) {
        record(received_, QStringLiteral("session"), line);
        // The instrument's own commands come on the session connection of a
        // Knights program; lines beginning with "R" answer the peer's requests.
        if (kind_ == Kind::Knights && !line.startsWith('R'))
            answerOn(session_, "R" + line + "\n");
    }
}

void CadNavPeer::onRequestConnection()
{
    while (QTcpSocket* s = listener_->nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // Each connection has its own buffer, so fragments from two connections never mix.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            for (const QByteArray& line : cadPeerTakeLines(*buffer, true)) {
                record(requests_, QStringLiteral("request"), line);
                answerOn(s, line + "\r\n");
            }
        });
    }
}

void CadNavPeer::answerOn(QTcpSocket* socket, const QByteArray& bytes)
{
    Answer answer;
    int late;
    {
        std::lock_guard lock(mutex_);
        answer = answer_;
        late = lateMs_;
    }
    // A late answer may come due after its socket is deleted; the guard is null by then and the
    // answer is dropped.
    QPointer<QTcpSocket> guard(socket);
    switch (answer) {
    case Answer::None:
        return;
    case Answer::Close:
        socket->disconnectFromHost();
        return;
    case Answer::Garbage:
        // The length is given because the bytes include a zero, at which a plain C string would
        // end.
        socket->write(QByteArray("\x01\xff\x00 ?? \x7f", 8) + "\r\n");
        return;
    case Answer::Late:
        QTimer::singleShot(late, context_, [guard, bytes] {
            if (guard)
                guard->write(bytes);
        });
        return;
    case Answer::Normal:
        socket->write(bytes);
        return;
    }
}
