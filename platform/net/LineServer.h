#pragma once
// A TCP server for the simulated outside peers: it listens on its own thread,
// cuts what each client sends into lines and hands every line to the peer,
// which answers with byte strings (now, later, or by closing the connection).
// Lines end in CR or in LF as the peer's protocol has it; the other line-end
// byte is dropped, so a CR LF pair ends one line, never two.

#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

class QThread;
class QTcpServer;

class LineServer
{
public:
    enum class LineEnd { CR, LF };
    struct Reply {
        QByteArray bytes;  // sent as they are (line ends included)
        int delayMs = 0;   // after the line arrived
        bool close = false;
    };
    // One received line (without its line end) to the replies; called on the
    // server's thread.
    using Handler = std::function<std::vector<Reply>(const QString& line)>;
    // What a client gets on connecting (nothing when empty).
    using Greeting = std::function<QByteArray()>;

    LineServer(LineEnd lineEnd, Handler handler, Greeting greeting = {});
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Serves address:port (0: a free port); false when it cannot listen.
    [[nodiscard]] bool Listen(const QString& address, quint16 port);
    [[nodiscard]] quint16 Port() const { return port_; }
    [[nodiscard]] bool IsListening() const { return server_ != nullptr; }
    // Sends the bytes to every connected client now.
    void Broadcast(const QByteArray& bytes);
    // Closes every connection and stops the thread.
    void Close();

private:
    void accept();
    const LineEnd lineEnd_;
    const Handler handler_;
    const Greeting greeting_;
    QThread* thread_ = nullptr;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
};
