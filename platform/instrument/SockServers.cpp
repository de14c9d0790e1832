/*
 * Creates the hardware-server objects and carries event codes from a server back end to the
 * application window. Each co-class's Create goes through one template, which asks the active back
 * end for an object and converts it to the wanted interface, or raises EOleError. The active back
 * end is the installed one, or the simulated instrument while none is installed. Separately, one
 * receiver slot guarded by a mutex holds a context object and a handler, and posted codes reach
 * that handler through the context's event loop.
 */
#include "platform/instrument/SockServers.h"

#include <atomic>
#include <mutex>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "platform/instrument/SimInstrument.h"

namespace {

struct ServerIds {
    const char* name;
    const char* iid;
    const char* clsid;
};

// Interface and class identifiers of the servers' type library.
constexpr ServerIds kIds[kSockServerCount] = {
    {"ISockSystem", "{ABA90EE9-900A-11D2-8608-00C04FCB7FA4}", "{ABA90EED-900A-11D2-8608-00C04FCB7FA4}"},
    {"ISockOptics", "{67DECCB2-92FC-11D2-860D-00C04FCB7FA4}", "{67DECCB6-92FC-11D2-860D-00C04FCB7FA4}"},
    {"ISockOpticsMonitor", "{D0F0B082-9654-11D2-8615-00C04FCB7FA4}", "{D0F0B086-9654-11D2-8615-00C04FCB7FA4}"},
    {"ISockIon", "{D0F0B088-9654-11D2-8615-00C04FCB7FA4}", "{D0F0B08C-9654-11D2-8615-00C04FCB7FA4}"},
    {"ISockScan", "{3CA58F41-98B1-11D2-8617-00C04FCB7FA4}", "{3CA58F45-98B1-11D2-8617-00C04FCB7FA4}"},
    {"ISockVacuum", "{3CA58F47-98B1-11D2-8617-00C04FCB7FA4}", "{3CA58F4B-98B1-11D2-8617-00C04FCB7FA4}"},
    {"ISockStage", "{015031B0-9942-11D2-8618-00C04FCB7FA4}", "{015031B4-9942-11D2-8618-00C04FCB7FA4}"},
    {"ISockAperture", "{015031B7-9942-11D2-8618-00C04FCB7FA4}", "{015031BB-9942-11D2-8618-00C04FCB7FA4}"},
    {"ISockEShower98", "{9378F791-9973-11D2-8618-00C04FCB7FA4}", "{9378F795-9973-11D2-8618-00C04FCB7FA4}"},
    {"ISockCPD98", "{9378F797-9973-11D2-8618-00C04FCB7FA4}", "{9378F79B-9973-11D2-8618-00C04FCB7FA4}"},
    {"ISockHard3", "{BD900752-B76A-11D2-862D-00C04FCB7FA4}", "{BD900756-B76A-11D2-862D-00C04FCB7FA4}"},
    {"ISockMonitoringSEM", "{68029DF0-2D59-11D5-88E7-00C04FCB7FA4}", "{68029DF4-2D59-11D5-88E7-00C04FCB7FA4}"},
};

// The enum starts at 1 and the table at 0, so rows must stay in enum order: Stage is 7 and reads
// row 6, "ISockStage". A value outside 1 to 12 yields the ISockSystem row instead of reading past
// the table.
const ServerIds& idsOf(SockServer server)
{
    int i = static_cast<int>(server) - 1;
    if (i < 0 || i >= kSockServerCount)
        i = 0;
    return kIds[i];
}

// Null stands for the simulated instrument. The pointer is not owned, so a back end must outlive
// its installation.
std::atomic<HardwareServerBackend*> g_backend{nullptr};

template <class Iface>
std::shared_ptr<Iface> createServer(SockServer server)
{
    std::shared_ptr<ISockUnknown> object = ActiveHardwareServerBackend().createServer(server);
    if (!object)
        throw EOleError(REGDB_E_CLASSNOTREG, OleErrorText(REGDB_E_CLASSNOTREG));
    // The cast result shares ownership with the object, so the server lives as long as the
    // returned interface pointer.
    auto iface = std::dynamic_pointer_cast<Iface>(object);
    if (!iface)
        throw EOleError(E_NOINTERFACE, OleErrorText(E_NOINTERFACE));
    return iface;
}

struct OleMessageTarget {
    std::mutex mutex;
    // QPointer turns null when the context is destroyed, so later posts are dropped even if the
    // receiver was never cleared.
    QPointer<QObject> context;
    std::function<void(std::int32_t)> handler;
};

OleMessageTarget& oleMessageTarget()
{
    static OleMessageTarget target;
    return target;
}

}  // namespace

QString SockServerName(SockServer server) { return QString::fromLatin1(idsOf(server).name); }
QUuid SockServerIid(SockServer server) { return QUuid::fromString(QLatin1String(idsOf(server).iid)); }
QUuid SockServerClsid(SockServer server) { return QUuid::fromString(QLatin1String(idsOf(server).clsid)); }

void InstallHardwareServerBackend(HardwareServerBackend* backend) { g_backend.store(backend); }

HardwareServerBackend& ActiveHardwareServerBackend()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread installs a back end in between.
    HardwareServerBackend* b = g_backend.load();
    return b ? *b : SimInstrument::instance();
}

#define KYR_DEFINE_COCLASS(Name, Iface, Server) \
    std::shared_ptr<Iface> Name::Create() { return createServer<Iface>(Server); }
KYR_DEFINE_COCLASS(CoSockSystem, ISockSystem, SockServer::System)
KYR_DEFINE_COCLASS(CoSockOptics, ISockOptics, SockServer::Optics)
KYR_DEFINE_COCLASS(CoSockOpticsMonitor, ISockOpticsMonitor, SockServer::OpticsMonitor)
KYR_DEFINE_COCLASS(CoSockIon, ISockIon, SockServer::Ion)
KYR_DEFINE_COCLASS(CoSockScan, ISockScan, SockServer::Scan)
KYR_DEFINE_COCLASS(CoSockVacuum, ISockVacuum, SockServer::Vacuum)
KYR_DEFINE_COCLASS(CoSockStage, ISockStage, SockServer::Stage)
KYR_DEFINE_COCLASS(CoSockAperture, ISockAperture, SockServer::Aperture)
KYR_DEFINE_COCLASS(CoSockEShower98, ISockEShower98, SockServer::EShower98)
KYR_DEFINE_COCLASS(CoSockCPD98, ISockCPD98, SockServer::CPD98)
KYR_DEFINE_COCLASS(CoSockHard3, ISockHard3, SockServer::Hard3)
KYR_DEFINE_COCLASS(CoSockMonitoringSEM, ISockMonitoringSEM, SockServer::MonitoringSEM)
#undef KYR_DEFINE_COCLASS

void SetOleMessageReceiver(QObject* context, std::function<void(std::int32_t)> handler)
{
    OleMessageTarget& t = oleMessageTarget();
    std::lock_guard lock(t.mutex);
    t.context = context;
    t.handler = std::move(handler);
}

void ClearOleMessageReceiver(QObject* context)
{
    OleMessageTarget& t = oleMessageTarget();
    std::lock_guard lock(t.mutex);
    // Only the current holder can clear the slot; a late call from a replaced context leaves its
    // successor registered.
    if (t.context == context) {
        t.context = nullptr;
        t.handler = nullptr;
    }
}

void PostOleMessage(std::int32_t code)
{
    OleMessageTarget& t = oleMessageTarget();
    std::lock_guard lock(t.mutex);
    if (!t.context || !t.handler)
        return;
    // The handler is copied into the queued call and runs after the lock is released, so it may
    // itself set or clear the receiver without deadlock. A code already queued still reaches the
    // old handler after a replacement, provided its context is alive.
    QMetaObject::invokeMethod(t.context.data(), [handler = t.handler, code] { handler(code); }, Qt::QueuedConnection);
}
