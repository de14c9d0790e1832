/*
 * Runs a QTcpServer on a thread of its own and reaches it from outside through blocking queued
 * calls. Listen builds the thread and server, accept wires up each client, and Close takes both
 * down again. Handler, greeting and socket writes run on the server's thread. Broadcast and Close
 * wait for that thread, so calling them from a handler would deadlock.
 */
#include "platform/net/LineServer.h"

#include <memory>

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

LineServer::LineServer(LineEnd lineEnd, Handler handler, Greeting greeting)
    : lineEnd_(lineEnd), handler_(std::move(handler)), greeting_(std::move(greeting))
{
}

LineServer::~LineServer()
{
    Close();
}

bool LineServer::Listen(const QString& address, quint16 port)
{
    Close();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("LineServer"));
    server_ = new QTcpServer;
    server_->moveToThread(thread_);
    thread_->start();
    bool listening = false;
    QTcpServer* server = server_;
    // Listening on the server's own thread ties its socket events to that thread. The call blocks,
    // which keeps the reference to the local result valid.
    QMetaObject::invokeMethod(
        server,
        [this, &listening, server, address, port] {
            listening = server->listen(QHostAddress(address), port);
            QObject::connect(server, &QTcpServer::newConnection, server, [this] { accept(); });
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        Close();
        return false;
    }
    // Asked of the server rather than taken from the argument, since port 0 lets the system
    // choose.
    port_ = server_->serverPort();
    return true;
}

void LineServer::accept()
{
    const char end = lineEnd_ == LineEnd::CR ? '\r' : '\n';
    const char dropped = lineEnd_ == LineEnd::CR ? '\n' : '\r';
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // One buffer for each client, kept alive by the lambda, holds a part line until its end
        // arrives.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, end, dropped] {
            for (char c : s->readAll()) {
                if (c == dropped)
                    continue;
                if (c != end) {
                    buffer->append(c);
                    continue;
                }
                const QString line = QString::fromLatin1(*buffer);
                buffer->clear();
                for (const Reply& r : handler_(line)) {
                    // The client may be gone when a delayed reply falls due. Delays all count from
                    // now, so a reply with no delay overtakes an earlier one that has 50 ms.
                    QPointer<QTcpSocket> guard(s);
                    auto send = [guard, r] {
                        if (!guard)
                            return;
                        if (r.close)
                            guard->disconnectFromHost();
                        else
                            guard->write(r.bytes);
                    };
                    if (r.delayMs <= 0)
                        send();
                    else
                        QTimer::singleShot(r.delayMs, s, send);
                }
            }
        });
        if (greeting_) {
            const QByteArray hello = greeting_();
            if (!hello.isEmpty())
                s->write(hello);
        }
    }
}

void LineServer::Broadcast(const QByteArray& bytes)
{
    if (!server_)
        return;
    QTcpServer* server = server_;
    QMetaObject::invokeMethod(
        server,
        [server, bytes] {
            // Accepted sockets are children of the server, so no separate client list is kept.
            for (QTcpSocket* s : server->findChildren<QTcpSocket*>())
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write(bytes);
        },
        Qt::BlockingQueuedConnection);
}

void LineServer::Close()
{
    if (!thread_)
        return;
    if (QTcpServer* server = server_) {
        QMetaObject::invokeMethod(
            server,
            [server] {
                server->close();
                for (QTcpSocket* s : server->findChildren<QTcpSocket*>())
                    s->abort();
                delete server;
            },
            Qt::BlockingQueuedConnection);
    }
    // The server had to be deleted while its event loop still ran; only now may the loop end, and
    // the thread object goes after wait().
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    server_ = nullptr;
    port_ = 0;
}
