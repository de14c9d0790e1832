#pragma once
// The CAN driver over a Linux SocketCAN interface ("can0" on the instrument,
// "vcan0" for trials): one raw socket bound to the interface, frames written
// as they are sent, and every frame that has arrived drained into the
// per-identifier mailbox whenever the link asks for a status or a frame.

#include <mutex>

#include "platform/can/CanDriver.h"
#include "platform/can/CanMailbox.h"

class SocketCanDriver : public CanDriver
{
public:
    explicit SocketCanDriver(QString interfaceName);
    ~SocketCanDriver() override;

    // Opens and binds the socket; false with the reason when the interface
    // does not exist or cannot be opened.
    [[nodiscard]] bool load(QString* error) override;
    [[nodiscard]] QString name() const override;

    int32_t open() override;
    int32_t close() override;
    // The bit rate and mode belong to the interface's own configuration
    // (ip link), so these only answer success once the socket is open.
    uint8_t setBaudrate(uint16_t code) override;
    uint8_t init(uint8_t mode) override;
    uint8_t send(const TCanObject& obj) override;
    uint8_t receive(uint32_t id, TCanObject& obj) override;
    uint8_t idStatus(uint32_t id, TCanStatus& status) override;

    // Whether a SocketCAN interface of that name exists on this machine.
    [[nodiscard]] static bool InterfaceExists(const QString& interfaceName);

private:
    // Moves every waiting frame into the mailbox; false when reading failed.
    bool drain();
    void closeSocket();

    QString interface_;
    std::mutex socketMutex_;
    int socket_ = -1;
    CanMailbox mailbox_;
};
