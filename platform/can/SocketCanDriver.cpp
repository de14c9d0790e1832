/*
 * Carries frames between the program and a Linux CAN interface through one non-blocking raw
 * socket. load() creates and binds the socket and must succeed first, since open(), setBaudrate()
 * and init() merely report whether it exists. There is no reader thread: receive() and idStatus()
 * first drain the socket into the mailbox and then answer from it. The mutex guards the socket and
 * the mailbox across these calls.
 */
#include "platform/can/SocketCanDriver.h"

#include <cerrno>
#include <cstring>

#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

SocketCanDriver::SocketCanDriver(QString interfaceName)
    : interface_(std::move(interfaceName))
{
}

SocketCanDriver::~SocketCanDriver()
{
    closeSocket();
}

bool SocketCanDriver::InterfaceExists(const QString& interfaceName)
{
    const QByteArray name = interfaceName.toLocal8Bit();
    // IFNAMSIZ counts the terminating zero, so the encoded name must be shorter than it.
    return !name.isEmpty() && name.size() < IFNAMSIZ && if_nametoindex(name.constData()) != 0;
}

bool SocketCanDriver::load(QString* error)
{
    // Callers build the reason before this runs, so closing the socket cannot overwrite the errno
    // they describe.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        closeSocket();
        return false;
    };
    const QByteArray name = interface_.toLocal8Bit();
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return fail(QStringLiteral("\"%1\" is not a network interface name").arg(interface_));
    std::lock_guard lock(socketMutex_);
    // Non-blocking, so a full send queue makes a write fail instead of stalling the caller while
    // it holds the mutex.
    socket_ = ::socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (socket_ < 0)
        return fail(
            QStringLiteral("no SocketCAN on this machine (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const unsigned index = if_nametoindex(name.constData());
    // Index 0 has to be refused here, because binding a CAN socket to it would listen on all CAN
    // interfaces.
    if (index == 0)
        return fail(QStringLiteral("the interface %1 does not exist").arg(interface_));
    sockaddr_can address {};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(index);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return fail(QStringLiteral("the interface %1 cannot be bound (%2)")
                        .arg(interface_, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

void SocketCanDriver::closeSocket()
{
    if (socket_ >= 0)
        ::close(socket_);
    // The value -1 marks the socket as closed for send(), drain() and open(), and makes a second
    // call harmless.
    socket_ = -1;
}

QString SocketCanDriver::name() const
{
    return QStringLiteral("SocketCAN %1").arg(interface_);
}

int32_t SocketCanDriver::open()
{
    std::lock_guard lock(socketMutex_);
    return socket_ >= 0 ? kCanOk : kCanBusError;
}

// Empties the mailbox but keeps the socket bound, so open() succeeds again without another load().
int32_t SocketCanDriver::close()
{
    std::lock_guard lock(socketMutex_);
    mailbox_.clear();
    return kCanOk;
}

uint8_t SocketCanDriver::setBaudrate(uint16_t)
{
    return static_cast<uint8_t>(open());
}

uint8_t SocketCanDriver::init(uint8_t)
{
    return static_cast<uint8_t>(open());
}

uint8_t SocketCanDriver::send(const TCanObject& obj)
{
    can_frame frame {};
    frame.can_id = obj.Id & CAN_SFF_MASK;
    frame.can_dlc = static_cast<uint8_t>(CanDataLength(obj));
    std::memcpy(frame.data, obj.Data, frame.can_dlc);
    std::lock_guard lock(socketMutex_);
    if (socket_ < 0)
        return kCanBusError;
    const ssize_t written = ::write(socket_, &frame, sizeof(frame));
    // Anything but a whole frame written counts as a bus error, a full queue included.
    return written == static_cast<ssize_t>(sizeof(frame)) ? kCanOk : kCanBusError;
}

// Runs with socketMutex_ held by the caller. It reads until recv has nothing more, posting frames
// in order of arrival.
bool SocketCanDriver::drain()
{
    if (socket_ < 0)
        return false;
    for (;;) {
        can_frame frame {};
        const ssize_t got = ::recv(socket_, &frame, sizeof(frame), MSG_DONTWAIT);
        // An empty queue is the normal end. An interrupted read also counts as success; what is
        // left waits for the next call.
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (got != static_cast<ssize_t>(sizeof(frame)))
            continue;
        // Extended, remote and error frames are not the column's.
        if (frame.can_id & (CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG))
            continue;
        TCanObject obj;
        obj.Id = static_cast<uint16_t>(frame.can_id & CAN_SFF_MASK);
        // The length is capped before the copy so that it cannot run past obj.Data.
        obj.Dlc = std::min<uint8_t>(frame.can_dlc, kCanMaxData);
        std::memcpy(obj.Data, frame.data, obj.Dlc);
        mailbox_.post(obj);
    }
}

uint8_t SocketCanDriver::receive(uint32_t id, TCanObject& obj)
{
    std::lock_guard lock(socketMutex_);
    // The result is ignored on purpose of the mailbox: frames collected earlier are still handed
    // out when reading fails, and idStatus() reports the failure.
    drain();
    return mailbox_.take(id, obj);
}

uint8_t SocketCanDriver::idStatus(uint32_t id, TCanStatus& status)
{
    std::lock_guard lock(socketMutex_);
    const bool ok = drain();
    // The status is filled in even when draining failed; only the return value tells of the error.
    mailbox_.status(id, status);
    return ok ? kCanOk : kCanBusError;
}
