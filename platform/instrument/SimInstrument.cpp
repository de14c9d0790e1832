/*
 * Holds the shared state of one simulated instrument and runs server calls, time and events
 * against it. A server call or a timer refresh first advances the state to the current tick, then
 * publishes changed values to the attached block store and queues events. One mutex guards the
 * state. It is not recursive, so events are delivered by a separate step that takes the lock again
 * after the caller has released it. The refresh timer is handled on the GUI thread and slows down
 * once nothing changes or moves.
 */
#include "platform/instrument/SimInstrument.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

SimState::SimState()
{
    // Z, T and R travel more slowly and over other ranges than X and Y.
    axes[2].speed = 1000.0;
    axes[2].lower = -5000.0;
    axes[2].upper = 30000.0;
    axes[3].speed = 5000.0;
    axes[3].lower = -10000.0;
    axes[3].upper = 60000.0;
    axes[4].speed = 20000.0;
    axes[4].lower = -360000.0;
    axes[4].upper = 360000.0;
    simSeedStageParams(*this);
    hardwareInfo[{6, 5}] = 0;  // no IOS2 deflection hardware
    hardwareInfo[{7, 7}] = 0;  // monitoring SEM without the beam-mode port
    analogVacuum[3] = 2.5e-7;  // the electron gun at rest
    vacuumStatus[0] = 3;   // main chamber evacuated
    vacuumStatus[1] = 3;   // sub-chamber evacuated
    vacuumStatus[44] = 3;  // lift down
}

// The comparison is with what the instrument last published, not with what the store holds now. If
// the program has overwritten an item, an unforced publish of the old value is dropped, so such
// items need force. A forced write also counts as a change, even with an equal value.
void SimState::publish(int table, int index, const SimValue& value, bool force)
{
    const auto key = std::make_pair(table, index);
    auto it = published.find(key);
    if (!force && it != published.end() && it->second == value)
        return;
    published[key] = value;
    ++publishedChanges;
    writer->writeItem(table, index, value);
}

// Tells refresh() and call() whether the pump must stay at its busy period. A time-dependent
// process not listed here would advance only at the idle period once the instrument rests.
bool SimState::inMotion() const
{
    for (const SimAxis& a : axes)
        if (a.moving || a.jogDirection != 0)
            return true;
    for (const SimSlowUp& u : slowUp)
        if (u.running)
            return true;
    // These members hold a negative value while idle, so a tick of 0 already counts as running.
    return apertureArrives >= 0 || liftArrives >= 0 || !vacuumSteps.empty() || beamCtrlPending >= 0 || wobbler.on
        || interlockPulseStart[0] >= 0 || interlockPulseStart[1] >= 0 || argonGasOpenedAt >= 0
        || argonDischargeSetAt >= 0 || driftVx != 0.0 || driftVy != 0.0;
}

// Reads the attached store rather than the published cache, which is how a value written by the
// program becomes visible.
SimValue SimState::readBack(int table, int index, BlockItemKind kind)
{
    return writer->readItem(table, index, kind);
}

// Only queues the event, for dispatch identifier 1 and the OLE message. The caller holds the mutex
// and has deliverPending() run after releasing it.
void SimState::raise(std::int32_t code)
{
    pending.push_back({SockServer::System, 1, QVariant(code), true});
}

double SimState::storedDouble(const QString& key, double fallback) const
{
    // The fallback covers a missing key only; a stored value that is not a number converts to 0.0.
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second.toDouble();
}

namespace {

// The refresh period while something happens.
constexpr int kBusyPumpMs = 100;

// The pump belongs to the GUI thread; only there is it touched.
bool onPumpThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Published by the instrument as master when it takes the blocks.
void publishMasterItems(SimState& s)
{
    s.publish(10, 1, SimValue::word(-1), true);  // stage move flag
    s.publish(13, 2, SimValue::int32(1), true);  // detector kind: electron detector
    s.publish(18, 0, SimValue::int32(0), true);  // no acknowledge request
    s.publish(18, 1, SimValue::int32(-1), true); // error list cursor
    // The flags come from the active error set, so errors still standing reappear in a store
    // attached later.
    for (int i = 0; i <= 150; ++i)
        s.publish(19, i, SimValue::word(s.hardwareErrors.count(i) ? 1 : 0), true);
    s.publish(10, 4, SimValue::int32(1), true);  // condenser-lens type
    s.publish(4, 23, SimValue::int32(-2), true); // stage ownership token free
    s.publish(5, 2, SimValue::int32(s.vacuumError), true);
    // The stage tilts about X (direction 1, "right"): a tilt shortens the
    // pictures' vertical axis and a height shifts them vertically, as the
    // scene draws them, so the program corrects the axis the pictures show.
    s.publish(1, kStageMemoryTiltDirec, SimValue::extended(kSimTiltDirection), true);
}

void publishAll(SimState& s)
{
    publishMasterItems(s);
    simPublishStage(s, true);
    simPublishOptics(s, true);
    simPublishVacuum(s, true);
    simPublishSupplies(s, true);
    simPublishDetectors(s, true);
}

// The operator's clear request: the instrument forgets its active errors.
void serveAcknowledge(SimState& s)
{
    // The request is the value 2; anything else, including the 0 published at start, leaves the
    // errors alone.
    if (s.readBack(18, 0, BlockItemKind::Int32).toInt() != 2)
        return;
    // No force is needed: raising the error published 1, so the cached value differs from 0.
    for (int n : s.hardwareErrors)
        s.publish(19, n, SimValue::word(0));
    s.hardwareErrors.clear();
    // Must be forced: the cache still holds 0 because the program, not the instrument, wrote the
    // 2. Without the write the 2 would stay and clear later errors at every advance.
    s.publish(18, 0, SimValue::int32(0), true);
}

void advance(SimState& s)
{
    // Read once, so that all the steps below work with the same tick. The caller holds the mutex.
    s.now = GetTickCount();
    simAdvanceStage(s);
    simAdvanceVacuum(s);
    simAdvanceRegisters(s);
    simAdvanceSlowUp(s);
    serveAcknowledge(s);
}

}  // namespace

SimInstrument& SimInstrument::instance()
{
    static SimInstrument sim;
    return sim;
}

SimInstrument::SimInstrument() : s_(std::make_unique<SimState>())
{
    std::lock_guard lock(mutex_);
    // The writer has to be set before anything is published, since publish() writes through it
    // without a check.
    s_->writer = &memory_;
    s_->now = GetTickCount();
    s_->powerOnTick = s_->now;
    simStoreApertureLenses(*s_);
    simReadSystemSettings(*s_);
    s_->writer->createBlocks();
    publishAll(*s_);
}

// The pump is deliberately never deleted here: at process exit its clock may be gone.
SimInstrument::~SimInstrument() = default;

std::shared_ptr<ISockUnknown> SimInstrument::createServer(SockServer server)
{
    int client;
    {
        std::lock_guard lock(mutex_);
        // A creation failure stays in force until cleared and uses up no client number. The lock
        // is released as the exception leaves.
        auto f = s_->creationFailures.find(static_cast<int>(server));
        if (f != s_->creationFailures.end())
            throw EOleError(f->second, OleErrorText(f->second));
        client = s_->nextClient++;
    }
    ensurePump();
    switch (server) {
    case SockServer::System: return simMakeSystemServer(*this, client);
    case SockServer::Optics: return simMakeOpticsServer(*this, client);
    case SockServer::OpticsMonitor: return simMakeOpticsMonitorServer(*this, client);
    case SockServer::Ion: return simMakeIonServer(*this, client);
    case SockServer::Scan: return simMakeScanServer(*this, client);
    case SockServer::Vacuum: return simMakeVacuumServer(*this, client);
    case SockServer::Stage: return simMakeStageServer(*this, client);
    case SockServer::Aperture: return simMakeApertureServer(*this, client);
    case SockServer::EShower98: return simMakeEShowerServer(*this, client);
    case SockServer::CPD98: return simMakeCpdServer(*this, client);
    case SockServer::Hard3: return simMakeHard3Server(*this, client);
    case SockServer::MonitoringSEM: return simMakeMonitoringSemServer(*this, client);
    }
    return nullptr;
}

// The caller holds the mutex. The state object is replaced whole, so whatever is not set again
// here returns to its defaults.
void SimInstrument::resetLocked()
{
    for (SimConnection& c : s_->connections) {
        *c.active = false;
        // A QObject may be deleted directly only on its own thread; elsewhere the deletion is left
        // to that thread's event loop. The active flag, cleared first, silences events that run
        // before then.
        if (c.context->thread() == QThread::currentThread())
            delete c.context;
        else
            c.context->deleteLater();
    }
    memory_.clear();
    s_ = std::make_unique<SimState>();
    // Puts the internal store back in place of any writer given to attachBlocks().
    s_->writer = &memory_;
    s_->now = GetTickCount();
    s_->powerOnTick = s_->now;
    simStoreApertureLenses(*s_);
    simReadSystemSettings(*s_);
    s_->writer->createBlocks();
    publishAll(*s_);
    lastActivity_ = s_->now;
    // The items just published have raised the counter, so the next refresh sees a change and
    // starts out busy.
    changesSeen_ = 0;
}

// From another thread the state is reset but the timer is left as it is.
void SimInstrument::reset()
{
    {
        std::lock_guard lock(mutex_);
        resetLocked();
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // A new pump runs on the clock installed now; a clock that went away
        // has already let go of the old one.
        delete pump_;
        pump_ = nullptr;
        ensurePump();
    }
}

void SimInstrument::attachBlocks(SimBlockWriter* writer)
{
    std::lock_guard lock(mutex_);
    s_->writer = writer ? writer : &memory_;
    // The cache describes the previous store. Kept, it would suppress unforced writes of equal
    // values that the new store has never received.
    s_->published.clear();
    s_->now = GetTickCount();
    s_->writer->createBlocks();
    publishAll(*s_);
}

MemoryBlockStore& SimInstrument::memoryBlocks()
{
    return memory_;
}

// Cheap to repeat, and called for every server call: it does nothing while the timer runs on the
// current clock. Calls from other threads never create the timer.
void SimInstrument::ensurePump()
{
    // The pump is a form timer of the GUI thread, so that the simulated clock
    // fires it while that thread waits.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    Clock* clock = &KyrClock();
    if (pump_ && pump_->clock() == clock)
        return;
    delete pump_;
    pump_ = new TTimer();
    pump_->setInterval(kBusyPumpMs);
    pump_->OnTimer = [this] { refresh(); };
    pump_->setEnabled(true);
}

void SimInstrument::refresh()
{
    int period = 0;
    {
        std::lock_guard lock(mutex_);
        SimState& s = *s_;
        advance(s);
        // The counter also includes changes made by calls since the last refresh, so activity on
        // another thread brings the timer back to its busy period here.
        const bool changed = s.publishedChanges != changesSeen_;
        changesSeen_ = s.publishedChanges;
        if (changed || s.inMotion())
            lastActivity_ = s.now;
        // With the default 2000 ms and the last activity at tick 10000, a refresh at 11900 stays
        // busy and one at 12000 rests. An idle period below 100 ms is raised to 100.
        const bool resting = s.now - lastActivity_ >= s.config.pumpRestAfterMs;
        period = resting ? std::max(s.config.idlePumpMs, kBusyPumpMs) : kBusyPumpMs;
    }
    if (onPumpThread() && pump_ && pump_->interval() != period)
        pump_->setInterval(period);
    deliverPending();
}

int SimInstrument::pumpInterval() const
{
    return pump_ && pump_->enabled() ? pump_->interval() : 0;
}

// The common path of server calls: advance the state, run the body or an injected failure, record
// the call, then deliver events. The body runs under the mutex, so it must not use public methods
// that lock it.
HRESULT SimInstrument::call(int client, SockServer server, int slot, const char* method, QVariantList args,
                            const std::function<HRESULT(SimState&)>& body)
{
    ensurePump();
    HRESULT hr = S_OK;
    QString errorText;
    bool stirred = false;
    {
        std::lock_guard lock(mutex_);
        SimState& s = *s_;
        advance(s);
        // Taken after advancing, so that changes due to elapsed time alone are not credited to
        // this call.
        const std::uint64_t changesBefore = s.publishedChanges;
        auto f = s.failures.find({static_cast<int>(server), slot});
        if (f != s.failures.end()) {
            hr = f->second.hr;
            errorText = f->second.text;
            // A count of 2 fails two calls and is then erased; a negative count is never
            // decremented and lasts until cleared.
            if (f->second.remaining > 0 && --f->second.remaining == 0)
                s.failures.erase(f);
        } else {
            hr = body(s);
        }
        // A call that changed what the instrument publishes, or set something
        // going, wakes a resting pump; a query leaves it resting.
        stirred = s.publishedChanges != changesBefore || s.inMotion();
        if (stirred)
            lastActivity_ = s.now;
        // At 131072 records the oldest 65536 go at once, so the costly shift happens once in 65536
        // calls instead of on each one.
        if (s.calls.size() >= kMaxRecordedCalls)
            s.calls.erase(s.calls.begin(), s.calls.begin() + static_cast<std::ptrdiff_t>(kMaxRecordedCalls / 2));
        // Recorded after the body so that the result is known; injected failures are recorded too.
        s.calls.push_back({server, slot, QString::fromLatin1(method), std::move(args), hr, client,
                           QThread::currentThreadId()});
    }
    // A call on another thread is seen at the pump's next refresh.
    if (stirred && onPumpThread() && pump_ && pump_->interval() != kBusyPumpMs)
        pump_->setInterval(kBusyPumpMs);
    deliverPending();
    // A text given with an injected failure takes precedence over the standard text for the code.
    if (Failed(hr))
        SetOleErrorInfo(errorText.isEmpty() ? OleErrorText(hr) : errorText);
    return hr;
}

void SimInstrument::deliverPending()
{
    std::vector<SimPendingEvent> events;
    std::lock_guard lock(mutex_);
    // The swap hands each event to exactly one caller, even when several threads deliver at once.
    events.swap(s_->pending);
    // Posting under the lock keeps every context alive until its event is queued.
    for (const SimPendingEvent& e : events) {
        for (const SimConnection& c : s_->connections) {
            if (c.server != e.server)
                continue;
            // Queued even for the current thread: the sink runs later from its thread's event
            // loop, outside this lock, and may therefore call the instrument again.
            QMetaObject::invokeMethod(
                c.context,
                [active = c.active, sink = c.sink, id = e.dispId, arg = e.argument] {
                    // Checked at delivery, because the sink may have been disconnected after the
                    // event was queued. The captured shared flag outlives the connection record.
                    if (*active)
                        sink->Invoke(id, arg);
                },
                Qt::QueuedConnection);
        }
        // Posted once per event, whether or not a sink is connected.
        if (e.oleMessage && e.argument.canConvert<int>())
            PostOleMessage(e.argument.toInt());
    }
}

HRESULT SimAccess::advise(SimInstrument& sim, SockServer server, ISockEventSink* sink, std::uint32_t& cookie)
{
    if (!sink)
        return E_POINTER;
    std::lock_guard lock(sim.mutex_);
    SimConnection c;
    c.cookie = sim.s_->nextCookie++;
    c.server = server;
    c.sink = sink;
    // Events reach the sink only if this thread runs an event loop.
    c.context = new QObject();  // belongs to the connecting thread: events arrive there
    c.active = std::make_shared<bool>(true);
    sim.s_->connections.push_back(c);
    cookie = c.cookie;
    return S_OK;
}

// An unknown cookie, or one already disconnected, gives E_INVALIDARG and changes nothing.
HRESULT SimAccess::unadvise(SimInstrument& sim, std::uint32_t cookie)
{
    std::lock_guard lock(sim.mutex_);
    auto& conns = sim.s_->connections;
    for (auto it = conns.begin(); it != conns.end(); ++it) {
        if (it->cookie != cookie)
            continue;
        *it->active = false;
        if (it->context->thread() == QThread::currentThread())
            delete it->context;  // drops the events still queued for it
        else
            it->context->deleteLater();
        conns.erase(it);
        return S_OK;
    }
    return E_INVALIDARG;
}

std::vector<SimCall> SimInstrument::calls() const
{
    std::lock_guard lock(mutex_);
    return s_->calls;
}

// A negative slot matches all slots of the server.
std::vector<SimCall> SimInstrument::callsTo(SockServer server, int slot) const
{
    std::lock_guard lock(mutex_);
    std::vector<SimCall> out;
    for (const SimCall& c : s_->calls)
        if (c.server == server && (slot < 0 || c.slot == slot))
            out.push_back(c);
    return out;
}

void SimInstrument::clearCalls()
{
    std::lock_guard lock(mutex_);
    s_->calls.clear();
}

void SimInstrument::failCall(SockServer server, int slot, HRESULT hr, int times, const QString& text)
{
    std::lock_guard lock(mutex_);
    // Zero times is a no-op and does not withdraw a failure set earlier; any other count replaces
    // it.
    if (times == 0)
        return;
    s_->failures[{static_cast<int>(server), slot}] = SimFailure{hr, times, text};
}

void SimInstrument::failCreation(SockServer server, HRESULT hr)
{
    std::lock_guard lock(mutex_);
    s_->creationFailures[static_cast<int>(server)] = hr;
}

// Also frees stuck axes, which are kept as axis flags rather than in the failure maps.
void SimInstrument::clearFailures()
{
    std::lock_guard lock(mutex_);
    s_->failures.clear();
    s_->creationFailures.clear();
    for (SimAxis& a : s_->axes)
        a.stuck = false;
}

void SimInstrument::raiseHardwareError(int number)
{
    {
        std::lock_guard lock(mutex_);
        // A number outside 0..150 has no flag item, yet the event is still raised.
        if (number >= 0 && number <= 150) {
            s_->hardwareErrors.insert(number);
            s_->publish(19, number, SimValue::word(1));
        }
        s_->raise(simevent::HardwareError);
    }
    deliverPending();
}

// Withdraws the flag without raising an event; a number that is not active is ignored.
void SimInstrument::clearHardwareError(int number)
{
    std::lock_guard lock(mutex_);
    if (s_->hardwareErrors.erase(number))
        s_->publish(19, number, SimValue::word(0));
}

void SimInstrument::setVacuumError(int code)
{
    std::lock_guard lock(mutex_);
    s_->vacuumError = code;
    s_->publish(5, 2, SimValue::int32(code));
}

void SimInstrument::raiseEvent(std::int32_t code)
{
    {
        std::lock_guard lock(mutex_);
        s_->raise(code);
    }
    deliverPending();
}

void SimInstrument::raiseIonEvent(std::int32_t code)
{
    {
        std::lock_guard lock(mutex_);
        // Goes to the ion sinks only; the false flag keeps it from being posted as an OLE message.
        s_->pending.push_back({SockServer::Ion, 1, QVariant(code), false});
    }
    deliverPending();
}

void SimInstrument::dispatchSystemEvent(std::int32_t dispId, const QVariant& argument)
{
    {
        std::lock_guard lock(mutex_);
        s_->pending.push_back({SockServer::System, dispId, argument, false});
    }
    deliverPending();
}

int SimInstrument::connectedSinks(SockServer server) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const SimConnection& c : s_->connections)
        n += c.server == server ? 1 : 0;
    return n;
}

SimConfig SimInstrument::config() const
{
    std::lock_guard lock(mutex_);
    return s_->config;
}

// Replaces the whole configuration, so change single fields on a copy from config(). New pump
// periods take effect at the next refresh.
void SimInstrument::setConfig(const SimConfig& config)
{
    std::lock_guard lock(mutex_);
    s_->config = config;
}

void SimInstrument::setAnalogInput(int address, int code)
{
    std::lock_guard lock(mutex_);
    // Keeps the low 16 bits: 0x12345 becomes 0x2345 and -1 becomes 0xFFFF.
    s_->analogInOverride[address] = static_cast<std::uint16_t>(code);
}

void SimInstrument::setInputPort(int address, int word)
{
    std::lock_guard lock(mutex_);
    s_->inPorts[address] = static_cast<std::uint16_t>(word);
}

std::uint16_t SimInstrument::analogOutput(int address) const
{
    std::lock_guard lock(mutex_);
    auto it = s_->analogOut.find(address);
    // An output never written gets its reading from the simulation's rule for that address, not a
    // plain 0.
    return it == s_->analogOut.end() ? simUnwrittenOutput(*s_, address) : it->second;
}

std::uint16_t SimInstrument::outputPort(int address) const
{
    std::lock_guard lock(mutex_);
    auto it = s_->outPorts.find(address);
    // A port never written reads 0, the same as one written with 0.
    return it == s_->outPorts.end() ? 0 : it->second;
}

// An empty result means the constant was never stored, which keeps it distinct from a stored 0.
std::optional<double> SimInstrument::realConstant(int group, int item) const
{
    std::lock_guard lock(mutex_);
    auto it = s_->realConstants.find({group, item});
    if (it == s_->realConstants.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::int32_t> SimInstrument::intConstant(int group, int item) const
{
    std::lock_guard lock(mutex_);
    auto it = s_->intConstants.find({group, item});
    if (it == s_->intConstants.end())
        return std::nullopt;
    return it->second;
}

void SimInstrument::setRealConstant(int group, int item, double value)
{
    std::lock_guard lock(mutex_);
    s_->realConstants[{group, item}] = value;
}

void SimInstrument::setIntConstant(int group, int item, std::int32_t value)
{
    std::lock_guard lock(mutex_);
    s_->intConstants[{group, item}] = value;
}

void SimInstrument::setHardwareInfo(int group, int item, std::int32_t value)
{
    std::lock_guard lock(mutex_);
    s_->hardwareInfo[{group, item}] = value;
}

void SimInstrument::setAnalogVacuum(int channel, double value)
{
    std::lock_guard lock(mutex_);
    // Only stored here; this call itself publishes nothing.
    s_->analogVacuum[channel] = value;
}

void SimInstrument::setGunStatus(std::int32_t status)
{
    std::lock_guard lock(mutex_);
    s_->gunStatus = status;
}

QVariant SimInstrument::storedValue(const QString& key) const
{
    std::lock_guard lock(mutex_);
    auto it = s_->values.find(key);
    return it == s_->values.end() ? QVariant() : it->second;
}

QString SimInstrument::lastVacuumCommand() const
{
    std::lock_guard lock(mutex_);
    return s_->lastVacuumCommand;
}
