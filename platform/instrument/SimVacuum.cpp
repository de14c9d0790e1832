// The vacuum and aperture servers of the simulated instrument and what they
// publish in the monitor block. Vacuum commands are fire-and-forget texts;
// their effect shows later in the vacuum status words.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <QHash>

#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SimState.h"

namespace {

constexpr int kLiftItem = 44;               // 6.44 lift: 1 up, 2 travelling, 3 down
constexpr int kHolderItem = 3;              // 6.3 sample-holder position
constexpr std::int64_t kLiftTravelMs = 3000;
constexpr std::int64_t kApertureSelectMs = 1000;
constexpr std::int64_t kApertureStepMs = 500;
constexpr std::int64_t kApertureInitMs = 2000;

// Apertures sit in a row along X, 1000 drive steps apart.
int apertureDriveX(int aperture)
{
    return 1000 * aperture;
}

void setVacuumStatus(SimState& s, int index, int value)
{
    const int old = s.vacuumStatus.count(index) ? s.vacuumStatus[index] : 0;
    s.vacuumStatus[index] = value;
    s.publish(6, index, SimValue::word(value));
    if (index == kHolderItem && old != value)
        s.raise(simevent::HolderPositionChanged);
}

void moveLift(SimState& s, int target)
{
    s.liftTarget = target;
    s.liftArrives = s.now + kLiftTravelMs;
    setVacuumStatus(s, kLiftItem, 2);
}

using VacuumCommand = void (*)(SimState&);

// The commands the instrument acts on; any other text is accepted and only remembered.
const QHash<QString, VacuumCommand>& vacuumCommands()
{
    static const QHash<QString, VacuumCommand> commands{
        {QStringLiteral("LIFT_UP"), [](SimState& s) { moveLift(s, 1); }},
        {QStringLiteral("LIFT_DOWN"), [](SimState& s) { moveLift(s, 3); }},
    };
    return commands;
}

// A position move of a stuck drive: the drive stays where it stood.
void holdIfStuck(SimState& s)
{
    if (!s.apertureStuck || s.apertureHeld)
        return;
    s.apertureHeld = true;
    s.apertureStuckX = s.apertureX;
    s.apertureStuckY = s.apertureY;
}

void startAperture(SimState& s, std::int64_t durationMs)
{
    s.apertureArrives = s.now + durationMs;
    simPublishVacuum(s, false);
}

// Whether the drive, at rest and free, already stands at (x, y).
bool restsAt(const SimState& s, int x, int y)
{
    return !s.apertureStuck && !s.apertureHeld && s.apertureArrives < 0 && s.apertureX == x && s.apertureY == y;
}

// A move of the drive to (x, y): it takes durationMs, unless the drive already
// rests there, when there is nothing to travel and it stays in place at once.
void moveAperture(SimState& s, int x, int y, std::int64_t durationMs)
{
    const bool inPlace = restsAt(s, x, y);
    holdIfStuck(s);
    s.apertureX = x;
    s.apertureY = y;
    startAperture(s, inPlace ? 0 : durationMs);
}

class SimVacuumServer : public ISockVacuum, SimServerBase {
public:
    SimVacuumServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Vacuum) {}

    HRESULT SendCommand(const QString& command) override
    {
        return run(7, "SendCommand", {command}, [&](SimState& s) {
            s.lastVacuumCommand = command;
            auto it = vacuumCommands().find(command);
            if (it != vacuumCommands().end())
                it.value()(s);
            else
                (void)simServeVacuumCommand(s, command);
            return S_OK;
        });
    }
};

class SimApertureServer : public ISockAperture, SimServerBase {
public:
    SimApertureServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Aperture) {}

    HRESULT SetPosition(std::int32_t x, std::int32_t y) override
    {
        return run(7, "SetPosition", {x, y}, [&](SimState& s) {
            moveAperture(s, x, y, kApertureStepMs);
            return S_OK;
        });
    }
    HRESULT SetPositionX(std::int32_t x) override
    {
        return run(8, "SetPositionX", {x}, [&](SimState& s) {
            moveAperture(s, x, s.apertureY, kApertureStepMs);
            return S_OK;
        });
    }
    HRESULT SetPositionY(std::int32_t y) override
    {
        return run(9, "SetPositionY", {y}, [&](SimState& s) {
            moveAperture(s, s.apertureX, y, kApertureStepMs);
            return S_OK;
        });
    }
    HRESULT MoveAxis(std::int32_t position, std::int32_t axis) override
    {
        return run(10, "MoveAxis", {position, axis}, [&](SimState& s) {
            if (axis != 0 && axis != 1)
                return E_INVALIDARG;
            moveAperture(s, axis == 0 ? position : s.apertureX, axis == 1 ? position : s.apertureY, kApertureStepMs);
            return S_OK;
        });
    }
    HRESULT Init(std::int32_t a, std::int32_t b) override
    {
        return run(11, "Init", {a, b}, [&](SimState& s) {
            s.apertureHeld = false;
            s.apertureNo = 0;
            s.apertureX = 0;
            s.apertureY = 0;
            startAperture(s, kApertureInitMs);
            return S_OK;
        });
    }
    HRESULT Select(std::int32_t aperture) override
    {
        return run(12, "Select", {aperture}, [&](SimState& s) {
            // A selection of the aperture in place, with the drive at rest
            // on it, has nothing to travel.
            const bool inPlace = s.apertureNo == aperture && restsAt(s, apertureDriveX(aperture), 0);
            s.apertureHeld = false;
            s.apertureNo = aperture;
            s.apertureX = apertureDriveX(aperture);
            s.apertureY = 0;
            startAperture(s, inPlace ? 0 : kApertureSelectMs);
            // The column's optics controller sets the lenses for the aperture.
            simStoreApertureLenses(s);
            simPublishOptics(s, false);
            return S_OK;
        });
    }
    HRESULT MoveBy(std::int32_t dx, std::int32_t dy) override
    {
        return run(13, "MoveBy", {dx, dy}, [&](SimState& s) {
            moveAperture(s, s.apertureX + dx, s.apertureY + dy, kApertureStepMs);
            return S_OK;
        });
    }
};

}  // namespace

void simPublishVacuum(SimState& s, bool force)
{
    simPublishVacuumCommands(s, force);
    for (const auto& [index, value] : s.vacuumStatus)
        s.publish(6, index, SimValue::word(value), force);  // vacuum status words
    s.publish(5, 2, SimValue::int32(s.vacuumError), force);   // vacuum error code
    s.publish(9, 17, SimValue::extended(simMainChamberPressure(s)), force);  // chamber vacuum, Pa
    s.publish(3, 0, SimValue::int32(s.apertureNo), force);  // current aperture number
    // A stuck drive reports where it stuck, whatever it was told since.
    s.publish(3, 1, SimValue::int32(s.apertureHeld ? s.apertureStuckX : s.apertureX), force);  // aperture drive X
    s.publish(3, 2, SimValue::int32(s.apertureHeld ? s.apertureStuckY : s.apertureY), force);  // aperture drive Y
    // Aperture flag: set while the drive travels, so the number reads as unknown.
    const bool travelling = s.apertureArrives > s.now || (s.apertureStuck && s.apertureArrives >= 0);
    s.publish(3, 5, SimValue::word(travelling ? 1 : 0), force);
    const double apertureCurrent = 1.0e-12 * simIonProbeCurrentPa(s);
    s.publish(9, 18, SimValue::extended(simShowerSelected(s) ? simShowerReading(s) : apertureCurrent), force);
}

double simIonProbeCurrentPa(const SimState& s)
{
    const double set = s.storedDouble(QStringLiteral("Ion.ProbeCurrentPa"), 0.0);
    if (set > 0.0)
        return set;
    // The column's apertures, largest hole first, as its aperture table
    // ("KYRApInitial.INI" of the shipped data) records them. The rows past
    // them (the user conditions' and the wide view's) share the finest hole.
    static constexpr double kApertureCurrentPa[]
        = { 20000.0, 12000.0, 7000.0, 4000.0, 2500.0, 1300.0, 700.0, 300.0, 100.0, 50.0, 20.0, 5.0, 1.0 };
    constexpr int n = static_cast<int>(std::size(kApertureCurrentPa));
    return kApertureCurrentPa[std::clamp(s.apertureNo, 0, n - 1)];
}

void simAdvanceVacuum(SimState& s)
{
    simAdvanceVacuumCommands(s);
    simSyncTransferWorld(s);
    if (s.liftArrives >= 0 && s.now >= s.liftArrives) {
        s.liftArrives = -1;
        setVacuumStatus(s, kLiftItem, s.liftTarget);
    }
    if (s.apertureArrives >= 0 && s.now >= s.apertureArrives && !s.apertureStuck)
        s.apertureArrives = -1;
    simPublishVacuum(s, false);
}

void SimInstrument::setApertureBestOffset(int dx, int dy)
{
    std::lock_guard lock(mutex_);
    s_->apertureBestDX = dx;
    s_->apertureBestDY = dy;
}

double SimInstrument::apertureMisalignment()
{
    std::lock_guard lock(mutex_);
    const SimState& s = *s_;
    const double x = s.apertureHeld ? s.apertureStuckX : s.apertureX;
    const double y = s.apertureHeld ? s.apertureStuckY : s.apertureY;
    return std::hypot(x - (apertureDriveX(s.apertureNo) + s.apertureBestDX), y - s.apertureBestDY);
}

int SimInstrument::apertureInPlace()
{
    // Read at the clock without publishing: the aperture control asks five
    // times a second, and the refresh publishes the arrival.
    const std::int64_t now = GetTickCount();
    std::lock_guard lock(mutex_);
    const bool travelling = s_->apertureArrives > now || (s_->apertureStuck && s_->apertureArrives >= 0);
    return travelling ? -1 : s_->apertureNo;
}

void SimInstrument::placeAperture(int aperture)
{
    std::lock_guard lock(mutex_);
    SimState& s = *s_;
    s.now = GetTickCount();
    s.apertureStuck = false;
    s.apertureHeld = false;
    s.apertureArrives = -1;
    s.apertureNo = aperture;
    s.apertureX = apertureDriveX(aperture);
    s.apertureY = 0;
    simStoreApertureLenses(s);
    simPublishOptics(s, false);
    simPublishVacuum(s, false);
}

void SimInstrument::stickAperture(bool stuck)
{
    std::lock_guard lock(mutex_);
    s_->now = GetTickCount();
    s_->apertureStuck = stuck;
    if (!stuck)
        s_->apertureHeld = false;
    simAdvanceVacuum(*s_);
}

std::shared_ptr<ISockUnknown> simMakeVacuumServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimVacuumServer>(sim, client);
}

std::shared_ptr<ISockUnknown> simMakeApertureServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimApertureServer>(sim, client);
}
