// The peers' line server: lines cut at the protocol's line end with the other
// line-end byte dropped, the greeting, delayed replies and a close.
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>

#include "platform/net/LineServer.h"

namespace
{

// Real waits: the server answers on its own thread.
bool waitFor(const std::function<bool()>& done, int boundMs = 5000)
{
    QElapsedTimer t;
    t.start();
    // The client socket lives on this thread, so its events arrive only while they are processed
    // here. The condition is tested once more after the time limit.
    while (!done() && t.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Client {
    QTcpSocket socket;
    QByteArray received;
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
};

} // namespace

TEST(LineServer, EachProtocolCutsLinesAtItsOwnLineEndAndDropsTheOther)
{
    struct Case {
        LineServer::LineEnd end;
        QByteArray sent;
        QStringList lines;
    };
    // In the second case the LF in the middle of "x\ny\r" is dropped without cutting, giving the
    // single line "xy". The last case shows that an empty line is still handed over.
    const Case cases[] = {
        { LineServer::LineEnd::CR, "A;\r\nB;\r", { "A;", "B;" } },
        { LineServer::LineEnd::CR, "x\ny\r", { "xy" } },
        { LineServer::LineEnd::LF, "PORT 1\r\nHAND?\n", { "PORT 1", "HAND?" } },
        { LineServer::LineEnd::LF, "\n", { "" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.toStdString());
        // Declared before the server, so both outlive it: its destructor stops the thread that
        // runs the handler using them.
        QStringList seen;
        std::mutex m;
        LineServer server(c.end, [&](const QString& line) {
            std::lock_guard lock(m);
            seen << line;
            return std::vector<LineServer::Reply> { { line.toLatin1() + "!" } };
        });
        ASSERT_TRUE(server.Listen(QStringLiteral("127.0.0.1"), 0));
        Client client(server.Port());
        client.socket.write(c.sent);
        // Replies carry no line end and run together: the first case expects "A;!B;!".
        QByteArray expected;
        for (const QString& l : c.lines)
            expected += l.toLatin1() + "!";
        EXPECT_TRUE(waitFor([&] { return client.received == expected; })) << client.received.toStdString();
        // The handler notes a line before it returns the reply, so once all replies are in, the
        // list is complete. The lock is still needed for reading what another thread wrote.
        std::lock_guard lock(m);
        EXPECT_EQ(seen, c.lines);
    }
}

TEST(LineServer, AClientIsGreetedAndGetsDelayedRepliesBroadcastsAndACloseInOrder)
{
    LineServer server(
        LineServer::LineEnd::CR,
        [](const QString& line) {
            if (line == QLatin1String("bye"))
                return std::vector<LineServer::Reply> { { {}, 0, true } };
            // The second reply waits 50 ms, so "later" has to follow "now".
            return std::vector<LineServer::Reply> { { "now\r" }, { "later\r", 50 } };
        },
        [] { return QByteArray("hello\r"); });
    ASSERT_TRUE(server.Listen(QStringLiteral("127.0.0.1"), 0));
    Client client(server.Port());
    EXPECT_TRUE(waitFor([&] { return client.received == "hello\r"; }));
    client.socket.write("go\r");
    EXPECT_TRUE(waitFor([&] { return client.received == "hello\rnow\rlater\r"; }));
    // Sent only after the delayed reply has arrived, which fixes its place at the end of the
    // received bytes.
    server.Broadcast("news\r");
    EXPECT_TRUE(waitFor([&] { return client.received.endsWith("news\r"); }));
    client.socket.write("bye\r");
    EXPECT_TRUE(waitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(LineServer, APortInUseIsRefusedAndClosingTwiceIsHarmless)
{
    LineServer first(LineServer::LineEnd::CR, [](const QString&) { return std::vector<LineServer::Reply> {}; });
    ASSERT_TRUE(first.Listen(QStringLiteral("127.0.0.1"), 0));
    LineServer second(LineServer::LineEnd::CR, [](const QString&) { return std::vector<LineServer::Reply> {}; });
    // The first server still holds the port, so the second must fail and keep port 0.
    EXPECT_FALSE(second.Listen(QStringLiteral("127.0.0.1"), first.Port()));
    EXPECT_EQ(second.Port(), 0);
    first.Close();
    // The first call cleared the thread pointer, so this one returns at once.
    first.Close();
    EXPECT_EQ(first.Port(), 0);
}
