#pragma once
// The event sink of the instrument link: connects to the connection point of
// the system or the ion server and turns each dispatch into a call of the
// link's handler. One sink per server per link; its life is the link's.

#include <cstdint>
#include <functional>
#include <memory>

#include <QUuid>
#include <QVariant>

#include "platform/instrument/SockServers.h"

class TKyrCom;

// The event interfaces of the two servers that report events.
[[nodiscard]] QUuid SockSystemEventsIid();  // {ABA90EEB-900A-11D2-8608-00C04FCB7FA4}
[[nodiscard]] QUuid SockIonEventsIid();     // {D0F0B08A-9654-11D2-8615-00C04FCB7FA4}

class TOLEEventSink : public ISockSystemEvents, public ISockIonEvents {
public:
    using THandler = std::function<void(std::int32_t code)>;

    // Connects to the source's connection point for the event interface
    // `eventIid` (the system events on an ISockSystem, the ion events on an
    // ISockIon). Raises EOleError when the source refuses the connection.
    TOLEEventSink(TKyrCom* controller, const QUuid& eventIid, const QUuid& queryIid,
                  std::shared_ptr<ISockUnknown> source);
    // Disconnects; a server that has already forgotten the connection is no error.
    ~TOLEEventSink() override;
    TOLEEventSink(const TOLEEventSink&) = delete;
    TOLEEventSink& operator=(const TOLEEventSink&) = delete;

    // Dispatch identifier 1 runs handler 1, 2 runs handler 2, others are
    // ignored; the answer is always success. An argument that is not an
    // integer is dropped with a warning: raising here would unwind through
    // the event loop of the thread that owns the link.
    HRESULT Invoke(std::int32_t dispId, const QVariant& argument) override;

    [[nodiscard]] std::uint32_t Cookie() const { return cookie_; }
    [[nodiscard]] const QUuid& EventIid() const { return eventIid_; }

    THandler Handler1;
    THandler Handler2;

private:
    TKyrCom* controller_;
    std::shared_ptr<ISockUnknown> source_;
    QUuid eventIid_;
    QUuid queryIid_;
    std::uint32_t cookie_ = 0;
    bool connected_ = false;
};
