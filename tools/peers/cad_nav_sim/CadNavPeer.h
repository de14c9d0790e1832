#pragma once
// A CAD navigation program as a TCP peer of the instrument's session window,
// on a thread of its own. It connects to the instrument's listening port and
// sends whatever it is given, byte for byte (so fragments, several lines in
// one write, binary bytes or text without a terminator are all possible).
//
// Kind 1 (Knights) answers each command line the instrument sends it with
// "R" followed by the line; lines beginning with "R" are the instrument's
// answers to its own requests. Kind 2 (Advantest) also listens on the
// instrument's port minus 1, where the instrument connects for its own
// commands and answers; it records each text there and answers it.
//
// Answer faults: none (no answer), late (after a delay), garbage (bytes that
// are no answer), close (the connection is closed instead).

#include <cstdint>
#include <functional>
#include <mutex>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QObject;
class QThread;
class QTcpServer;
class QTcpSocket;

class CadNavPeer
{
public:
    enum class Kind { Knights = 1, Advantest = 2 };
    enum class Answer { Normal, None, Late, Garbage, Close };

    explicit CadNavPeer(Kind kind);
    ~CadNavPeer();
    CadNavPeer(const CadNavPeer&) = delete;
    CadNavPeer& operator=(const CadNavPeer&) = delete;

    // Advantest: listens on address:listenPort first (-1: the instrument's
    // port minus 1; 0: a free port). Then connects to host:port. False when
    // either fails (the connection is made in the background: see Connected).
    [[nodiscard]] bool Start(const QString& host, quint16 port, int listenPort = -1,
                             const QString& listenAddress = QStringLiteral("127.0.0.1"));
    [[nodiscard]] quint16 ListenPort() const { return listenPort_; }
    [[nodiscard]] bool Connected() const;
    // Writes the bytes as they are on the session connection.
    void Send(const QByteArray& bytes);
    // Closes the session connection at once.
    void Abort();
    void SetAnswer(Answer answer, int lateMs = 0);

    // Lines received on the session connection, without their line ends.
    [[nodiscard]] QStringList Received() const;
    // Texts received on the listening side (Advantest), without line ends.
    [[nodiscard]] QStringList Requests() const;
    void ClearRecord();
    [[nodiscard]] Kind PeerKind() const { return kind_; }

    // Called on the peer's thread for each line recorded (for the program's --record).
    std::function<void(const QString& where, const QString& line)> OnLine;

private:
    void onSession(const QByteArray& bytes);
    void onRequestConnection();
    void answerOn(QTcpSocket* socket, const QByteArray& bytes);
    void record(QStringList& list, const QString& where, const QByteArray& line);

    const Kind kind_;
    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
    QTcpSocket* session_ = nullptr;
    QTcpServer* listener_ = nullptr;
    quint16 listenPort_ = 0;
    QByteArray sessionBuffer_;
    mutable std::mutex mutex_;
    QStringList received_;
    QStringList requests_;
    Answer answer_ = Answer::Normal;
    int lateMs_ = 0;
    bool connected_ = false;
};
