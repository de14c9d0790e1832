// The stage server of the simulated instrument: five axes that travel at a
// finite speed over clock time and publish their positions and status words
// in the stage block.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

namespace {

// Motion is computed on demand rather than stepped: an axis holds a start position, a start tick
// and a speed, and advanceAxis works out from them where it stands at a given tick. The commands
// of SimStageServer change the shared SimState through startMoves, stopAxis or home and then call
// simPublishStage, which writes positions and status words to the block. simAdvanceStage brings
// the axes up to s.now and publishes again, so now must be set before that call. The SimInstrument
// methods at the end read or change the same axes while holding mutex_.
constexpr int kAxes = 5;

bool validAxis(int axis) { return axis >= 0 && axis < kAxes; }

// The position is derived afresh from start and elapsed time, so frequent and rare calls give the
// same place. With start 1000, target 0 and speed 2000, 250 ms make 500 travelled and position
// 500. A stuck axis keeps its moving flag while its position stands still.
void advanceAxis(SimAxis& a, std::int64_t now)
{
    if (!a.moving || a.stuck)
        return;
    // A move started under an earlier clock (tests install a fresh one) counts from now.
    const double speed = a.runSpeed > 0.0 ? a.runSpeed : a.speed;
    const double travelled = speed * static_cast<double>(std::max<std::int64_t>(0, now - a.startTick)) / 1000.0;
    const double total = std::abs(a.target - a.start);
    // Arrival copies the target instead of adding the distance, so a late call can't overshoot. A
    // move of zero length has total 0 and arrives at the first call, even if no time has passed.
    if (travelled >= total) {
        a.position = a.target;
        a.moving = false;
        a.runSpeed = 0.0;
        a.jogDirection = 0;
        // An axis under homing becomes initialised only on arrival. A move or stop that clears
        // homing on the way leaves it uninitialised.
        if (a.homing) {
            a.homing = false;
            a.initialized = true;
        }
    } else {
        a.position = a.start + (a.target > a.start ? travelled : -travelled);
    }
}

// The rotation axis turns freely through a window of a full turn or more;
// a narrower window is an arc from the lower to the upper angle, which may
// pass through 0 (lower 350000, upper 10000).
bool withinLimits(int axis, const SimAxis& a, double target)
{
    constexpr double kTurn = 360000.0;
    if (axis != 4)
        return target >= a.lower && target <= a.upper;
    // This test must come before the folding: limits of 0 and 360000 both fold to 0 and would
    // leave a single allowed angle.
    if (a.upper - a.lower >= kTurn)
        return true;
    const auto fold = [](double v) {
        // fmod keeps the sign of its first argument, so -10000 stays -10000 and needs a turn added
        // to become 350000.
        const double f = std::fmod(v, kTurn);
        return f < 0.0 ? f + kTurn : f;
    };
    const double t = fold(target), lo = fold(a.lower), hi = fold(a.upper);
    // With lo 350000 and hi 10000 the arc passes through 0, so one side is enough: 355000 passes
    // by lo, 5000 by hi, and 20000 fails both.
    return lo <= hi ? (t >= lo && t <= hi) : (t >= lo || t <= hi);
}

// Targets of one move command, per axis; an axis the command leaves has none.
using StageTargets = std::array<std::optional<double>, kAxes>;

// One move command starts as a whole: a target of any of its axes beyond
// that axis's software limits refuses the whole command, reported once with
// event 1147, and no axis leaves its place, so the stage never ends where
// one axis went and another did not. A locked axis stays where it is.
void startMoves(SimState& s, const StageTargets& targets)
{
    // This pass only checks, so a refusal on the last axis finds the earlier ones untouched. The
    // target of a locked axis isn't checked, because the second pass skips that axis and its
    // target can't refuse the command.
    for (int i = 0; i < kAxes; ++i)
        if (targets[i] && !s.axes[i].locked && !withinLimits(i, s.axes[i], *targets[i])) {
            s.raise(simevent::StageLimitExceeded);
            return;
        }
    for (int i = 0; i < kAxes; ++i) {
        SimAxis& a = s.axes[i];
        if (!targets[i] || a.locked)
            continue;
        // The new move begins at the present position, so a command given during travel redirects
        // the axis from where it is.
        a.start = a.position;
        a.target = *targets[i];
        a.startTick = s.now;
        a.moving = true;
        // A plain move replaces a homing run or a jog. Clearing runSpeed brings back the axis's
        // own speed, since any value above 0 there takes precedence.
        a.homing = false;
        a.runSpeed = 0.0;
        a.jogDirection = 0;
    }
}

void startMove(SimState& s, int axis, double target)
{
    StageTargets targets;
    targets[axis] = target;
    startMoves(s, targets);
}

// Ends travel, homing and jog at the last computed position. The target is pulled back to that
// position, so no remaining distance is left in the axis.
void stopAxis(SimAxis& a)
{
    a.moving = false;
    a.homing = false;
    a.runSpeed = 0.0;
    a.jogDirection = 0;
    a.target = a.position;
}

// Bit 0x1 is moving and 0x4 is initialised: an initialised axis at rest gives 4, and during a
// normal move 5.
std::int32_t statusWordA(const SimAxis& a) { return (a.moving ? 0x1 : 0) | (a.initialized ? 0x4 : 0); }
std::int32_t statusWordB(const SimAxis& a)
{
    // The bits add up independently: signal1 together with the lock gives 0x2 | 0x8 = 10.
    return (a.signal0 ? 0x1 : 0) | (a.signal1 ? 0x2 : 0) | (a.locked ? 0x8 : 0);
}

// Milliseconds until every moving axis has arrived (a stuck one never does).
std::int64_t remainingTravelMs(const SimState& s)
{
    // The axes travel at the same time, so the longest single time counts, not the sum. 10000
    // units at 4000 per second give 2500 ms; ceil rounds part milliseconds up, and a speed of 0 is
    // skipped to avoid a division by zero.
    std::int64_t longest = 0;
    for (const SimAxis& a : s.axes) {
        const double speed = a.runSpeed > 0.0 ? a.runSpeed : a.speed;
        if (a.moving && speed > 0.0)
            longest = std::max<std::int64_t>(longest, static_cast<std::int64_t>(
                                                          std::ceil(std::abs(a.target - a.position) / speed * 1000.0)));
    }
    return longest;
}

// Hands each command to run with its number, name and arguments, together with a callback that
// works on SimState. Motion callbacks publish before they return, so the moving bit appears in the
// block without waiting for the next advance. A move refused for its limits still returns S_OK
// from the callback; the refusal shows as the raised event.
class SimStageServer : public ISockStage, SimServerBase {
public:
    SimStageServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Stage) {}

    HRESULT InitAll() override
    {
        return run(7, "InitAll", {}, [&](SimState& s) {
            for (int i = 0; i < kAxes; ++i)
                home(s, i);
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT InitAxis(std::int32_t axis) override
    {
        return run(8, "InitAxis", {axis}, [&](SimState& s) {
            if (!validAxis(axis))
                return E_INVALIDARG;
            home(s, axis);
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT MoveAxis(std::int32_t axis, float position) override
    {
        return run(9, "MoveAxis", {axis, position}, [&](SimState& s) {
            if (!validAxis(axis))
                return E_INVALIDARG;
            startMove(s, axis, position);
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT MoveXYRelative(float dx, float dy) override
    {
        return run(11, "MoveXYRelative", {dx, dy}, [&](SimState& s) {
            // The distances are added to the present positions, not to the targets of a move under
            // way. The empty entries leave the other three axes alone.
            startMoves(s, {s.axes[0].position + dx, s.axes[1].position + dy, {}, {}, {}});
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT Jog(std::int32_t axis, std::int32_t direction) override
    {
        return run(13, "Jog", {axis, direction}, [&](SimState& s) {
            if (!validAxis(axis))
                return E_INVALIDARG;
            // The search window's directions: 1 (or more) up, 0 (or less) down;
            // a jog ends with a stop command.
            SimAxis& a = s.axes[axis];
            const int jogDirection = direction > 0 ? 1 : -1;
            const double speed = simJogSpeed(s, axis);
            // A jog is a move to the software limit in its direction, so it ends there by itself
            // if no stop command comes.
            startMove(s, axis, jogDirection > 0 ? a.upper : a.lower);
            if (a.moving) {
                // These must be set after startMove, which clears both fields for an ordinary
                // move.
                a.runSpeed = speed;
                a.jogDirection = jogDirection;
            }
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT Stop(std::int32_t axis) override
    {
        return run(14, "Stop", {axis}, [&](SimState& s) {
            if (!validAxis(axis))
                return E_INVALIDARG;
            stopAxis(s.axes[axis]);
            // The count lets a test see that a stop command came, even if the axis was already at
            // rest.
            ++s.axes[axis].stops;
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT SetLock(std::uint8_t axis, WordBool on) override
    {
        return run(15, "SetLock", {axis, on}, [&](SimState& s) {
            if (!validAxis(axis))
                return E_INVALIDARG;
            // Any non-zero value locks. startMoves and home test this flag before they start an
            // axis.
            s.axes[axis].locked = on != 0;
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT Param(std::int32_t cmd, std::uint8_t axis, double& value, std::int32_t arg1, std::int32_t arg2) override
    {
        // The controller also keeps the parameters of the aperture axes.
        return run(16, "Param", {cmd, axis, value, arg1, arg2}, [&](SimState& s) {
            // No validAxis test here, because simStageParam takes axis numbers above the five
            // stage axes and does its own range check. Read commands put their result into value.
            return simStageParam(s, cmd, axis, value, arg1, arg2) ? S_OK : E_INVALIDARG;
        });
    }
    HRESULT MoveXY(float x, float y) override
    {
        return run(18, "MoveXY", {x, y}, [&](SimState& s) {
            startMoves(s, {x, y, {}, {}, {}});
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT MoveAll(double x, double y, double z, double t, double r, std::int32_t wait) override
    {
        std::int64_t travelMs = 0;
        const HRESULT hr = run(19, "MoveAll", {x, y, z, t, r, wait}, [&](SimState& s) {
            startMoves(s, {x, y, z, t, r});
            simPublishStage(s, false);
            // Taken after startMoves, so it covers the new move and also any axis still travelling
            // from an earlier command.
            travelMs = remainingTravelMs(s);
            return S_OK;
        });
        if (Failed(hr) || wait == 0)
            return hr;
        // The server answers once the axes have arrived; a stuck axis ends the wait with a failure.
        const std::int64_t bound = travelMs + 2000;
        for (std::int64_t waited = 0; waited <= bound; waited += 50) {
            sim_.refresh();
            if (!anyMoving())
                return S_OK;
            Sleep(50);
        }
        SetOleErrorInfo(QStringLiteral("Stage move did not finish"));
        return RPC_E_TIMEOUT;
    }
    HRESULT MoveAxes(double x, double y, double z, double t, double r, std::int32_t selX, std::int32_t selY,
                     std::int32_t selZ, std::int32_t selT, std::int32_t selR) override
    {
        return run(20, "MoveAxes", {x, y, z, t, r, selX, selY, selZ, selT, selR}, [&](SimState& s) {
            const double given[kAxes] = {x, y, z, t, r};
            const std::int32_t selectors[kAxes] = {selX, selY, selZ, selT, selR};
            // Selector 0 is an absolute target, 1 a distance from where the axis is, 2 leaves the axis.
            StageTargets targets;
            for (int i = 0; i < kAxes; ++i)
                if (selectors[i] != 2)
                    targets[i] = selectors[i] == 1 ? s.axes[i].position + given[i] : given[i];
            startMoves(s, targets);
            simPublishStage(s, false);
            return S_OK;
        });
    }
    HRESULT GetZWarningHeight(double& value) override
    {
        return run(21, "GetZWarningHeight", {}, [&](SimState& s) {
            value = s.zWarningHeight;
            return S_OK;
        });
    }
    HRESULT SetZWarningHeight(double value) override
    {
        return run(22, "SetZWarningHeight", {value}, [&](SimState& s) {
            s.zWarningHeight = value;
            return S_OK;
        });
    }
    HRESULT GetUpConfirm(WordBool& on) override
    {
        return run(23, "GetUpConfirm", {}, [&](SimState& s) {
            on = ToWordBool(s.upConfirm);
            return S_OK;
        });
    }
    HRESULT SetUpConfirm(WordBool on) override
    {
        return run(24, "SetUpConfirm", {on}, [&](SimState& s) {
            s.upConfirm = on != 0;
            return S_OK;
        });
    }
    HRESULT GetUpConfirmPosiMemo(WordBool& on) override
    {
        return run(25, "GetUpConfirmPosiMemo", {}, [&](SimState& s) {
            on = ToWordBool(s.upConfirmPosiMemo);
            return S_OK;
        });
    }
    HRESULT SetUpConfirmPosiMemo(WordBool on) override
    {
        return run(26, "SetUpConfirmPosiMemo", {on}, [&](SimState& s) {
            s.upConfirmPosiMemo = on != 0;
            return S_OK;
        });
    }
    HRESULT GetZSpeed(std::int32_t& value) override
    {
        return run(27, "GetZSpeed", {}, [&](SimState& s) {
            value = s.zSpeed;
            return S_OK;
        });
    }
    HRESULT SetZSpeed(std::int32_t value) override
    {
        return run(28, "SetZSpeed", {value}, [&](SimState& s) {
            s.zSpeed = value;
            return S_OK;
        });
    }
    HRESULT GetZSlowSpeed(std::int32_t& value) override
    {
        return run(29, "GetZSlowSpeed", {}, [&](SimState& s) {
            value = s.zSlowSpeed;
            return S_OK;
        });
    }
    HRESULT SetZSlowSpeed(std::int32_t value) override
    {
        return run(30, "SetZSlowSpeed", {value}, [&](SimState& s) {
            s.zSlowSpeed = value;
            return S_OK;
        });
    }
    HRESULT SetFastSpeedRatio(double value) override
    {
        // simJogSpeed reads the ratio under this same key, so the two spellings must stay equal.
        return store(33, "SetFastSpeedRatio", "Stage.FastSpeedRatio", value);
    }
    HRESULT SetSlowSpeedRatio(double value) override
    {
        return store(35, "SetSlowSpeedRatio", "Stage.SlowSpeedRatio", value);
    }

private:
    // An initialisation run drives the axis to its origin and marks it initialised on arrival.
    static void home(SimState& s, int axis)
    {
        SimAxis& a = s.axes[axis];
        if (a.locked)
            return;
        a.initialized = false;
        a.start = a.position;
        a.target = 0.0;
        a.startTick = s.now;
        a.moving = true;
        a.homing = true;
    }
    bool anyMoving()
    {
        // Each axisMoving call advances its axis to the current tick first, so the answer doesn't
        // rest on an old position.
        for (int i = 0; i < kAxes; ++i)
            if (sim_.axisMoving(i))
                return true;
        return false;
    }
};

}  // namespace

// Positions are computed for one common tick before anything is published, so the block gets a
// consistent set for the axes.
void simAdvanceStage(SimState& s)
{
    for (SimAxis& a : s.axes)
        advanceAxis(a, s.now);
    simPublishStage(s, false);
}

void simPublishStage(SimState& s, bool force)
{
    const SimValue positions[kAxes] = {
        SimValue::extended(s.axes[0].position),                                         // 4.7 X
        SimValue::extended(s.axes[1].position),                                         // 4.8 Y
        SimValue::int32(static_cast<std::int32_t>(std::nearbyint(s.axes[2].position))), // 4.4 Z
        SimValue::int32(static_cast<std::int32_t>(std::nearbyint(s.axes[3].position))), // 4.5 T
        SimValue::int32(static_cast<std::int32_t>(std::nearbyint(s.axes[4].position))), // 4.6 R
    };
    // Item numbers in the order of positions: X and Y go to 7 and 8, while Z, T and R go to 4, 5
    // and 6. Both arrays must keep the same order.
    const int items[kAxes] = {7, 8, 4, 5, 6};
    bool changed = false;
    for (int i = 0; i < kAxes; ++i) {
        auto old = s.published.find({4, items[i]});
        // The old value is compared before publish is called for the item. Z, T and R compare as
        // rounded integers, so a step from 100.2 to 100.4 is no change; an item not yet published
        // counts as changed.
        changed = changed || old == s.published.end() || !(old->second == positions[i]);
        s.publish(4, items[i], positions[i], force);
    }
    for (int i = 0; i < kAxes; ++i) {
        // Each axis has a pair of items, word A on the even number and word B on the odd one: axis
        // 0 uses 12 and 13, axis 4 uses 20 and 21.
        s.publish(4, 12 + 2 * i, SimValue::int32(statusWordA(s.axes[i])), force);
        s.publish(4, 13 + 2 * i, SimValue::int32(statusWordB(s.axes[i])), force);
    }
    // One event covers a publication, however many axes moved. A forced one raises none, and a
    // change in the status words alone doesn't count.
    if (changed && !force)
        s.raise(simevent::StagePositionChanged);
}

std::shared_ptr<ISockUnknown> simMakeStageServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimStageServer>(sim, client);
}

// Test controls of the axes.

void SimInstrument::stickAxis(int axis, bool stuck)
{
    std::lock_guard lock(mutex_);
    if (!validAxis(axis))
        return;
    s_->now = GetTickCount();
    SimAxis& a = s_->axes[axis];
    // The axis is brought up to date before the flag changes, because advanceAxis skips a stuck
    // axis. It therefore sticks where it is now, not at the last computed place.
    advanceAxis(a, s_->now);
    if (a.stuck && !stuck) {
        // Freed, it carries on from where it stuck.
        a.start = a.position;
        // Without a new start tick the time spent stuck would count as travel: after 5 s at speed
        // 1000 the axis would jump up to 5000 units.
        a.startTick = s_->now;
    }
    a.stuck = stuck;
}

void SimInstrument::setAxisPosition(int axis, double position)
{
    std::lock_guard lock(mutex_);
    if (!validAxis(axis))
        return;
    SimAxis& a = s_->axes[axis];
    a.position = position;
    // Must follow the assignment, since stopAxis copies the position into the target. The limits
    // aren't consulted.
    stopAxis(a);
    simPublishStage(*s_, false);
}

double SimInstrument::axisPosition(int axis)
{
    refresh();
    std::lock_guard lock(mutex_);
    return validAxis(axis) ? s_->axes[axis].position : 0.0;
}

// Advances the one axis to the current tick but doesn't publish, so an arrival noticed here
// reaches the block with the next publication. An invalid axis counts as not moving.
bool SimInstrument::axisMoving(int axis)
{
    std::lock_guard lock(mutex_);
    if (!validAxis(axis))
        return false;
    s_->now = GetTickCount();
    advanceAxis(s_->axes[axis], s_->now);
    return s_->axes[axis].moving;
}

void SimInstrument::setAxisSpeed(int axis, double unitsPerSecond)
{
    std::lock_guard lock(mutex_);
    // A speed of zero or less is ignored and the former one stays, as an axis without speed would
    // never arrive.
    if (validAxis(axis) && unitsPerSecond > 0.0)
        s_->axes[axis].speed = unitsPerSecond;
}

void SimInstrument::setAxisLimits(int axis, double lower, double upper)
{
    std::lock_guard lock(mutex_);
    if (!validAxis(axis))
        return;
    // The bounds may come in either order; the smaller one becomes the lower limit. An axis
    // already outside them isn't moved.
    s_->axes[axis].lower = std::min(lower, upper);
    s_->axes[axis].upper = std::max(lower, upper);
}

void SimInstrument::setLimitsNeverConfirm(bool on)
{
    std::lock_guard lock(mutex_);
    // While set, simStageParam accepts limit writes for the stage axes but stores nothing, so a
    // read returns the old limit.
    s_->limitsNeverConfirm = on;
}

void SimInstrument::setAxisInitialized(int axis, bool initialized)
{
    std::lock_guard lock(mutex_);
    if (!validAxis(axis))
        return;
    s_->axes[axis].initialized = initialized;
    // Published at once because the flag is bit 0x4 of status word A.
    simPublishStage(*s_, false);
}

void SimInstrument::setAxisSignals(int axis, bool signal0, bool signal1)
{
    std::lock_guard lock(mutex_);
    if (!validAxis(axis))
        return;
    s_->axes[axis].signal0 = signal0;
    s_->axes[axis].signal1 = signal1;
    // The signals are bits 0x1 and 0x2 of status word B, so the block must be written again.
    simPublishStage(*s_, false);
}
