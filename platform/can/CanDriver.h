#pragma once
// A CAN interface driver: what the column link needs of the bus. The binding
// (CanBinding.h) holds at most one and routes every call through it; the
// back ends are SocketCAN (SocketCanDriver.h) and the simulated A-type
// column (SimCanDriver.h). A driver must accept calls from several threads.

#include <cstdint>

#include <QString>

#include "platform/can/CanTypes.h"

class CanDriver
{
public:
    virtual ~CanDriver() = default;

    // Makes the driver usable (opens the library, the socket, ...). false with
    // the reason when it cannot; the binding then drops the driver.
    [[nodiscard]] virtual bool load(QString* error) = 0;
    // What the communication log and the messages call this driver.
    [[nodiscard]] virtual QString name() const = 0;

    virtual int32_t open() = 0;
    virtual int32_t close() = 0;
    virtual uint8_t setBaudrate(uint16_t code) = 0;
    virtual uint8_t init(uint8_t mode) = 0;
    virtual uint8_t send(const TCanObject& obj) = 0;
    // The last frame of an identifier; clears its unread mark.
    virtual uint8_t receive(uint32_t id, TCanObject& obj) = 0;
    virtual uint8_t idStatus(uint32_t id, TCanStatus& status) = 0;
};
