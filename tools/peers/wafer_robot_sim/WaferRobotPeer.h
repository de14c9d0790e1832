#pragma once
// One outside wafer-robot controller as a TCP peer: the "Cassette Loader"
// (pods P1 and P2, aligner, the two-armed air robot) or the "Holder Loader"
// (holder port, holder robot, vacuum robot between sub and main chamber).
//
// Lines end in CR (an LF is never needed). On connect the peer reports
// "INF:READY;". A command "VERB:BODY;" is answered "ACK:BODY;" and, except
// for SET, completed later by "INF:..." (a move after the motion time, a
// query at once); an unknown command gets "NAK:BODY;", a move whose source is
// empty "CAN:BODY|EMP;". The host echoes every INF with ACK; echoes are
// recorded and need no answer. What the robots carry lives in the transfer
// world (TransferWorld), so the instrument sees a holder the vacuum robot
// moves.
//
// Faults, each for the next command that begins with its match (empty
// match: any command), or for the whole run where said:
//   noready            no ready report on connect (whole run)
//   lf                 every reply line followed by an LF (whole run)
//   silent             no reply at all
//   late@ms            every reply ms later
//   nak | abs | ackerr NAK, ABS or "ACK:ERR..." instead of the replies
//   can@REASON         "CAN:BODY|REASON;" ("CAN:BODY;" without a reason)
//   close              the connection is closed instead of a reply
//   badmap@letters     a slot map with a letter in it
//   badmap@nosemi      a slot map without its closing ";"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/net/LineServer.h"

class TransferWorld;

class WaferRobotPeer
{
public:
    enum class Controller { Cassette, Holder };
    // Whole lines, CR included; a delay after the command arrived, or a close.
    using Reply = LineServer::Reply;

    // world: the transfer world to act on; nullptr attaches the process's own.
    WaferRobotPeer(Controller controller, TransferWorld* world = nullptr);
    ~WaferRobotPeer();
    WaferRobotPeer(const WaferRobotPeer&) = delete;
    WaferRobotPeer& operator=(const WaferRobotPeer&) = delete;

    // Serves address:port (0: a free port) on a thread of its own.
    [[nodiscard]] bool Listen(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    [[nodiscard]] quint16 Port() const { return server_ ? server_->Port() : 0; }
    void Close();

    // Settings and faults (thread-safe).
    void SetMotionMs(int ms);
    // kind as listed above; arg the reason, delay or map fault.
    void AddFault(const QString& kind, const QString& match = {}, const QString& arg = {});
    // Parses "kind[@match[@arg]]"; false when the kind is unknown. For late
    // and can the second part is the argument when no third is given and
    // it does not look like a command ("late@3000", "can@BUSY").
    bool AddFaultSpec(const QString& spec);
    // Sends a line (CR added) to every connected host now.
    void SendUnsolicited(const QString& line);

    // Every line received, in order, without its CR; ACK echoes included.
    [[nodiscard]] QStringList Record() const;
    // Only the commands (lines that are not ACK echoes).
    [[nodiscard]] QStringList Commands() const;
    void ClearRecord();
    [[nodiscard]] Controller Kind() const { return controller_; }

    // The peer's answer to one received line (without its CR); no replies for an echo.
    [[nodiscard]] std::vector<Reply> Handle(const QString& line);
    // The ready report sent on connect (empty with the noready fault).
    [[nodiscard]] QByteArray ReadyReport() const;

private:
    struct Fault {
        QString kind, match, arg;
    };
    std::vector<Reply> handleLocked(const QString& line);
    // Runs a command on the world; empty result: unknown command. cancel is
    // set when the move cannot be done.
    QString executeLocked(const QString& verb, const QString& body, QString& cancel);
    QString lineEnd() const;
    Controller controller_;
    TransferWorld* world_;
    std::unique_ptr<TransferWorld> ownWorld_;
    mutable std::mutex mutex_;
    int motionMs_ = 0;
    bool noReady_ = false;
    bool lf_ = false;
    std::vector<Fault> faults_;
    QStringList record_;
    std::unique_ptr<LineServer> server_;
};
