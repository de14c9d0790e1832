/*
 * Connects a link to the events of the system or ion server and passes their integer codes to two
 * handlers. The constructor picks the server by the event interface and keeps the cookie that the
 * destructor hands back to disconnect. The shared source pointer keeps the server object alive
 * until then.
 */
#include "foundation/link/OleEventSink.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLinkEvents, "kyr.link.events")

QUuid SockSystemEventsIid()
{
    static const QUuid iid(QStringLiteral("{ABA90EEB-900A-11D2-8608-00C04FCB7FA4}"));
    return iid;
}

QUuid SockIonEventsIid()
{
    static const QUuid iid(QStringLiteral("{D0F0B08A-9654-11D2-8615-00C04FCB7FA4}"));
    return iid;
}

TOLEEventSink::TOLEEventSink(TKyrCom* controller, const QUuid& eventIid, const QUuid& queryIid,
                             std::shared_ptr<ISockUnknown> source)
    : controller_(controller), source_(std::move(source)), eventIid_(eventIid), queryIid_(queryIid)
{
    // Stays in force for an unknown event interface or a source of the wrong type, so OleCheck
    // raises in those cases too.
    HRESULT hr = E_NOINTERFACE;
    if (eventIid_ == SockSystemEventsIid()) {
        if (auto* system = dynamic_cast<ISockSystem*>(source_.get()))
            hr = system->Advise(static_cast<ISockSystemEvents*>(this), cookie_);
    } else if (eventIid_ == SockIonEventsIid()) {
        if (auto* ion = dynamic_cast<ISockIon*>(source_.get()))
            hr = ion->Advise(static_cast<ISockIonEvents*>(this), cookie_);
    }
    OleCheck(hr);
    connected_ = true;
}

TOLEEventSink::~TOLEEventSink()
{
    if (!connected_)
        return;
    // The result is of no use here: a server that was restarted has already
    // dropped the connection.
    if (auto* system = dynamic_cast<ISockSystem*>(source_.get()))
        (void)system->Unadvise(cookie_);
    else if (auto* ion = dynamic_cast<ISockIon*>(source_.get()))
        (void)ion->Unadvise(cookie_);
}

HRESULT TOLEEventSink::Invoke(std::int32_t dispId, const QVariant& argument)
{
    // An empty handler is skipped, so events arriving before the owner assigns one are lost
    // without an error.
    const THandler* handler = dispId == 1 ? &Handler1 : dispId == 2 ? &Handler2 : nullptr;
    if (!handler || !*handler)
        return S_OK;
    bool ok = false;
    const int code = argument.toInt(&ok);
    if (!ok) {
        qCWarning(lcLinkEvents) << "event" << dispId << "with an argument that is no integer dropped:" << argument;
        return S_OK;
    }
    (*handler)(code);
    return S_OK;
}
