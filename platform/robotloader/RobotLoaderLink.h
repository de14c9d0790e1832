#pragma once
// The robot-loader control as the program uses it: each operation is one
// text line to the robot loader device over a TCP socket and one line back,
// awaited for a bounded time. The address belongs to the robot's port number
// ("COM_ID"): "RobotPara.ini" [ROBOT_ADDRESS] "COM<n>" = "host:port",
// loopback by default. A device that does not answer in time, or cannot be
// reached, leaves the link in robot error kLinkError, so a running sequence
// stops as it would for the robot's own error.
//
// Used on the GUI thread only; the sequence threads reach it through
// synchronised calls.

#include <cstdint>
#include <memory>

#include <QString>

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
    [[nodiscard]] int16_t RobotError();
    bool Initialize1();
    bool Initialize2();
    [[nodiscard]] int SlotCount();
    // One raw request; false (and the link error) when no answer came.
    bool Request(const QString& line, int& value);

private:
    std::unique_ptr<QTcpSocket> socket_;
    int timeoutMs_;
    int16_t linkError_ = 0;
    int port_ = 0;
};
