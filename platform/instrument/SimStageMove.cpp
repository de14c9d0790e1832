// The stage server's jog speeds and controller parameters, and the view of
// one axis that tests read.
#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

namespace simstagemove {

// Parameter commands work on two stores: the tables in stageParams and, for the limits and the
// preset top speed of a stage axis, the live SimAxis fields that moves use. simSeedStageParams
// fills the tables from the axes, and simStageParam then reads and writes them, with the live
// field deciding what a read returns. simJogSpeed derives the speed of a jog from the axis speed,
// and stageAxis copies out one axis under the lock.
constexpr int kMoveAxes = 5;
constexpr double kSlowJogShare = 0.1;

constexpr int kReadFromController = 1, kReadCommon = 4, kWriteCommon = 5, kReadMove = 6, kWriteMove = 7,
              kSaveToRom = 8;
// These are indexes into the common table of an axis; only the two limit entries are tied to live
// fields.
constexpr int kStep2 = 1, kStroke = 2, kInitialPosition = 3, kLowerLimitParameter = 4, kUpperLimitParameter = 5,
              kLimitOffset = 8;
constexpr int kPresetGroup = 1, kTopSpeed = 0;
// The aperture axes of the seven-axis controller.
constexpr double kApertureStroke = 10000.0, kApertureSpeed = 1000.0;
constexpr int kRotationAxis = 4;
constexpr double kFullTurn = 360000.0;

// The rotation axis keeps its limits as angles of one turn: 360000 and
// 720000 read back as 0, -10000 as 350000.
double turnAngle(double value)
{
    // fmod keeps the sign, so -10000 needs a full turn added to give 350000, while 720000 leaves
    // 0.
    const double folded = std::fmod(value, kFullTurn);
    return folded < 0.0 ? folded + kFullTurn : folded;
}

}  // namespace simstagemove

double simJogSpeed(SimState& s, int axis)
{
    using namespace simstagemove;
    if (axis < 0 || axis >= kMoveAxes)
        return 1.0;
    // A non-zero word selects the fast jog. At axis speed 1000, a fast ratio of 2 gives 2000 and a
    // slow ratio of 0.5 gives 1000 * 0.1 * 0.5 = 50.
    const bool fast = s.readBack(4, 24, BlockItemKind::Word).toSignedWord() != 0;
    const double base = s.axes[axis].speed;
    const double speed = fast ? base * s.storedDouble(QStringLiteral("Stage.FastSpeedRatio"), 1.0)
                              : base * kSlowJogShare * s.storedDouble(QStringLiteral("Stage.SlowSpeedRatio"), 1.0);
    // The floor also keeps the jog speed in force, since a runSpeed of 0 means that the axis's own
    // speed applies.
    return std::max(speed, 1.0);
}

// Copies limits and speeds from the axes, so those must be set before the call. Entries beyond the
// stage axes get the aperture values instead.
void simSeedStageParams(SimState& s)
{
    using namespace simstagemove;
    for (size_t axis = 0; axis < s.stageParams.size(); ++axis) {
        SimState::StageParams& p = s.stageParams[axis];
        const bool stage = axis < s.axes.size();
        const double lower = stage ? s.axes[axis].lower : 0.0;
        const double upper = stage ? s.axes[axis].upper : kApertureStroke;
        const double speed = stage ? s.axes[axis].speed : kApertureSpeed;
        // Fills every entry first; the assignments below then replace the ones with a particular
        // value.
        p.common.fill(1.0);
        p.common[kStep2] = 8.0;
        p.common[kStroke] = upper - lower;
        p.common[kInitialPosition] = 0.0;
        p.common[kLowerLimitParameter] = lower;
        p.common[kUpperLimitParameter] = upper;
        p.common[kLimitOffset] = 0.0;
        // Index 0 is the top speed and the next two are shares of it: speed 1000 gives 1000, 20,
        // 500, 50, 50, 10.
        for (auto& group : p.move)
            group = { speed, speed / 50.0, speed / 2.0, 50.0, 50.0, 10.0 };
    }
}

bool simStageParam(SimState& s, int cmd, int axis, double& value, int group, int index)
{
    using namespace simstagemove;
    // Accepted without any effect and before the axis check, so value stays as given and the axis
    // number doesn't matter.
    if (cmd == kReadFromController || cmd == kSaveToRom)
        return true;
    if (axis < 0 || axis >= static_cast<int>(s.stageParams.size()))
        return false;
    SimState::StageParams& p = s.stageParams[static_cast<size_t>(axis)];
    SimAxis* a = axis < kMoveAxes ? &s.axes[static_cast<size_t>(axis)] : nullptr;
    switch (cmd) {
    case kReadCommon:
    case kWriteCommon: {
        if (group < 0 || group >= static_cast<int>(p.common.size()))
            return false;
        const bool limit = group == kLowerLimitParameter || group == kUpperLimitParameter;
        // Points at the live limit of a stage axis, and is null for other groups and for the
        // aperture axes, which have only the table.
        double* bound = !a || !limit ? nullptr : group == kLowerLimitParameter ? &a->lower : &a->upper;
        if (cmd == kReadCommon) {
            // Only the reading is folded. The axis keeps the raw limit, so a window from 0 to
            // 360000 still counts as a full turn in withinLimits although its upper limit reads 0.
            value = bound ? (axis == kRotationAxis ? turnAngle(*bound) : *bound) : p.common[group];
            return true;
        }
        // The write reports success but changes neither table nor axis, so only a read shows that
        // the limit didn't take.
        if (bound && s.limitsNeverConfirm)
            return true;
        p.common[group] = value;
        if (bound)
            *bound = value;
        return true;
    }
    case kReadMove:
    case kWriteMove: {
        if (group < 0 || group >= static_cast<int>(p.move.size()) || index < 0 || index >= 6)
            return false;
        // The preset group's top speed is the speed of the server's moves.
        const bool speed = a && group == kPresetGroup && index == kTopSpeed;
        if (cmd == kReadMove) {
            value = speed ? a->speed : p.move[group][index];
            return true;
        }
        // A top speed below 1 is accepted but dropped, and the axis keeps its former speed. Other
        // groups and indexes store any value.
        if (speed && value < 1.0)
            return true;
        p.move[group][index] = value;
        if (speed)
            a->speed = value;
        return true;
    }
    default:
        return false;
    }
}

// Returns a copy, so the caller can read it without holding the lock. An axis out of range gives a
// default view.
SimInstrument::StageAxisView SimInstrument::stageAxis(int axis)
{
    using namespace simstagemove;
    refresh();
    std::lock_guard lock(mutex_);
    if (axis < 0 || axis >= kMoveAxes)
        return {};
    const SimAxis& a = s_->axes[axis];
    StageAxisView v;
    v.position = a.position;
    v.target = a.target;
    // The speed in force: the jog speed during a jog, otherwise the axis's own.
    v.speed = a.runSpeed > 0.0 ? a.runSpeed : a.speed;
    v.lower = a.lower;
    v.upper = a.upper;
    v.moving = a.moving;
    v.locked = a.locked;
    v.jogDirection = a.jogDirection;
    v.stops = a.stops;
    return v;
}
