#pragma once
// The robot loader as a device on the network: a robot with one hand, a
// cassette folder of up to 25 slots, an aligner and the sub chamber's
// holder as its three stations. One text line per operation, one line back:
//
//   PORT n | INIT1 | INIT2 | MAP 1 | PLACE s n | PICK s n | PICKALIGNER 2 |
//   ALIGN | HAND? | ALIGNER? | SLOT? i | COUNT? | ERROR? | RESET
//   -> "OK <op> <value>" (value 1/0 for done/not done or the asked number;
//      <op> the request's operation word, upper case, so that a reply
//      names the request it answers)
//   FAULT <op> <code>  the next <op> fails with robot error <code>
//   STALL <op>         the next <op> gets no answer at all
//   -> "OK <op> 1"; anything else -> "NG <op> <text>"
//   A request may end in a number of its own ("#<n>"); its reply then ends
//   in the same word.
//
// Stations: 1 cassette (slot 1..count), 2 aligner, 3 sub chamber. The sub
// chamber's holder is the transfer world's (TransferWorld): a sample placed
// there is a holder in the sub chamber for the instrument, and the robot
// only picks one back from there while the holder is in the sub chamber.
// The robot's serial protocol is not known, so this is the only back end.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>

#include "platform/net/LineServer.h"

class RobotLoaderDevice
{
public:
    RobotLoaderDevice();
    // One request line (without its line end) to its reply (without line end);
    // an empty reply means the device stays silent.
    [[nodiscard]] QString Handle(const QString& line);
    // The device as a line server's handler: one LF-ended reply, none when silent.
    [[nodiscard]] static LineServer::Handler Serve(std::shared_ptr<RobotLoaderDevice> device);

    // State for tests and the tool (thread-safe).
    void SetSlotCount(int count);
    void SetSample(int slotIndex, bool present);
    [[nodiscard]] bool Sample(int slotIndex) const;
    [[nodiscard]] bool Hand() const;
    [[nodiscard]] bool Aligner() const;
    [[nodiscard]] int Error() const;
    void SetHand(bool holding);
    void SetAligner(bool holding);
    void Fault(const QString& op, int code);
    void Stall(const QString& op);
    [[nodiscard]] int Requests() const;

private:
    QString handleLocked(const QString& op, const QStringList& args);
    mutable std::mutex mutex_;
    int count_ = 25;
    std::array<bool, 25> slots_{};
    bool hand_ = false;
    bool aligner_ = false;
    bool initialised_ = false;
    int error_ = 0;
    int port_ = 0;
    int requests_ = 0;
    QString faultOp_;
    int faultCode_ = 0;
    QString stallOp_;
};

// The device behind a loopback (or given) TCP port, served on its own thread
// so that a client on the calling thread may block on its answers.
class RobotLoaderDeviceServer
{
public:
    explicit RobotLoaderDeviceServer(std::shared_ptr<RobotLoaderDevice> device);
    ~RobotLoaderDeviceServer();
    // Listens on address:port (0 picks a free port); false when it cannot.
    [[nodiscard]] bool Listen(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    [[nodiscard]] quint16 Port() const;
    [[nodiscard]] RobotLoaderDevice& Device() { return *device_; }
    void Close();

private:
    std::shared_ptr<RobotLoaderDevice> device_;
    std::unique_ptr<LineServer> server_;
};
