#pragma once
// The robot-loader control as the program uses it: each operation is one
// text line to the robot loader device over a TCP socket and one line back,
// awaited for a bounded time. The address belongs to the robot's port number
// ("COM_ID"): "RobotPara.ini" [ROBOT_ADDRESS] "COM<n>" = "host:port",
// loopback by default.
//
// A reply names the operation it answers ("OK HAND? 1", "NG PICK <why>").
// Each request also carries a number of its own as a last word ("HAND? #12")
// that the device repeats at the end of its reply ("OK HAND? 1 #12"), so the
// late answer to a request that timed out is never taken for the answer to a
// later request of the same operation.
// Whatever is waiting before a request is sent (a late or doubled reply, the
// rest of a reply that timed out) is discarded, and a line that does not
// answer the request sent is discarded while the answer is awaited, so no
// reply is ever taken for the next request's. A device may answer without
// the number: such an answer is taken only while its request is the only one
// waiting. So after a request has gone unanswered, the next one is sent once
// the late answer has come and been discarded, or once a further time-out
// has passed without it. A line longer than
// LineFramer::kMaxLine is refused and the link picks up at the next line.
//
// An exchange that fails (no answer in time, a refusal, a garbled answer, a
// device that cannot be reached) leaves the link in robot error kLinkError,
// so a running sequence stops as it would for the robot's own error. The
// error belongs to that exchange: the next good exchange clears it.
//
// Used on the GUI thread only; the sequence threads reach it through
// synchronised calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include "platform/net/LineFramer.h"

class QTcpSocket;

class RobotLoaderLink
{
public:
    static constexpr int16_t kLinkError = 0x7FFF;
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr quint16 kBasePort = 14000;  // default port = base + COM_ID

    explicit RobotLoaderLink(int timeoutMs = kDefaultTimeoutMs);
    ~RobotLoaderLink();

    // The address of a port number from the settings file (written with its default when missing).
    static void AddressOf(const QString& iniPath, int comId, QString& host, quint16& port);

    // "set communication port": (re)connects to the device of that port.
    bool SetPort(int comId, const QString& iniPath);
    bool Connect(const QString& host, quint16 port);
    [[nodiscard]] bool Connected() const;

    bool Map(int mode);
    bool Place(int station, int slot);
    bool Pick(int station, int slot);
    bool Align();
    [[nodiscard]] bool AlignerHolding();
    [[nodiscard]] bool HandHolding();
    [[nodiscard]] int SlotOccupied(int slotIndex);
    bool PickFromAligner(int station);
    // The robot's error (ERROR?), or kLinkError when the last exchange failed.
    [[nodiscard]] int16_t RobotError();
    bool Initialize1();
    bool Initialize2();
    [[nodiscard]] int SlotCount();
    // One raw request; false (and the link error) when no fitting answer came.
    bool Request(const QString& line, int& value);

    // What one reply line is to the request of operation `op` (upper case)
    // numbered `tag` ("#12"; empty: any): its answer, its refusal ("NG"), an
    // answer to it that makes no sense, or a line that answers something
    // else (another operation, or the same one under another number).
    enum class Reply { Answer, Refusal, Garbled, Stray };
    [[nodiscard]] static Reply Classify(const QByteArray& line, const QByteArray& op, int& value,
                                        const QByteArray& tag = {});

    // Every discarded or refused line and every failed exchange, as a text
    // for the operator's log (called on the link's thread).
    std::function<void(const QString&)> OnMessage;

private:
    void report(const QString& text);
    void drain();
    // True when the line is the late answer of a request that timed out; that
    // request then waits no more.
    bool settleLate(const QByteArray& line);
    // The requests that timed out and may still be answered, oldest first,
    // and until when their answers are waited for.
    struct Unanswered {
        QByteArray op;
        QByteArray tag;
    };
    std::vector<Unanswered> unanswered_;
    QDeadlineTimer lateUntil_;
    void discard(const QByteArray& line, const char* why);
    void tellDiscards();
    static constexpr int kToldDiscards = 5;
    int discarded_ = 0;
    unsigned requestNumber_ = 0;
    std::unique_ptr<QTcpSocket> socket_;
    LineFramer framer_{ '\n', '\r' };
    int timeoutMs_;
    int16_t linkError_ = 0;
    int port_ = 0;
};
