/*
 * Joins the driver interface to an in-process column: sends call straight into it, its replies are
 * posted to a mailbox, and polls read only that mailbox.
 */
#include "platform/can/SimCanDriver.h"

// The column's callback uses mailbox_, which is declared before column_ and so outlives it.
SimCanDriver::SimCanDriver(int statusIntervalMs)
    : column_([this](const TCanObject& reply) { mailbox_.post(reply); })
    , statusIntervalMs_(statusIntervalMs)
{
}

bool SimCanDriver::load(QString*)
{
    column_.setStatusInterval(statusIntervalMs_);
    return true;
}

QString SimCanDriver::name() const
{
    return QStringLiteral("simulated A-type column");
}

int32_t SimCanDriver::open()
{
    column_.setStatusInterval(statusIntervalMs_);
    return kCanOk;
}

int32_t SimCanDriver::close()
{
    // Stops the periodic status frames; replies already in the mailbox stay there.
    column_.setStatusInterval(0);
    return kCanOk;
}

uint8_t SimCanDriver::setBaudrate(uint16_t)
{
    return kCanOk;
}

uint8_t SimCanDriver::init(uint8_t)
{
    return kCanOk;
}

uint8_t SimCanDriver::send(const TCanObject& obj)
{
    if (column_.busDead())
        return kCanBusError;
    column_.receive(obj);
    return kCanOk;
}

uint8_t SimCanDriver::receive(uint32_t id, TCanObject& obj)
{
    return mailbox_.take(id, obj);
}

uint8_t SimCanDriver::idStatus(uint32_t id, TCanStatus& status)
{
    mailbox_.status(id, status);
    // A controller on a dead bus is off the bus: its queries fail as its sends do.
    return column_.busDead() ? kCanBusError : kCanOk;
}
