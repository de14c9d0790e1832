#pragma once
// The CAN driver of the simulated A-type column: frames sent go straight to
// the column in this process, its replies wait in the per-identifier mailbox
// until the link polls them. On a dead bus sends and status queries answer
// kCanBusError.

#include "platform/can/CanDriver.h"
#include "platform/can/CanMailbox.h"
#include "platform/can/SimACanColumn.h"

class SimCanDriver : public CanDriver
{
public:
    // statusIntervalMs > 0: the column sends its status frames on the clock.
    explicit SimCanDriver(int statusIntervalMs = 0);

    [[nodiscard]] bool load(QString* error) override;
    [[nodiscard]] QString name() const override;
    int32_t open() override;
    int32_t close() override;
    uint8_t setBaudrate(uint16_t code) override;
    uint8_t init(uint8_t mode) override;
    uint8_t send(const TCanObject& obj) override;
    uint8_t receive(uint32_t id, TCanObject& obj) override;
    uint8_t idStatus(uint32_t id, TCanStatus& status) override;

    [[nodiscard]] SimACanColumn& column() { return column_; }
    [[nodiscard]] CanMailbox& mailbox() { return mailbox_; }

private:
    CanMailbox mailbox_;
    SimACanColumn column_;
    int statusIntervalMs_;
};
