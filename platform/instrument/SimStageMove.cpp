// The stage server's jog speeds and controller parameters, and the view of
// one axis that tests read.
#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

namespace {

constexpr int kMoveAxes = 5;
constexpr double kSlowJogShare = 0.1;

constexpr int kReadLimit = 4, kWriteLimit = 5, kReadSpeed = 6, kWriteSpeed = 7;
constexpr int kSpeedParameter = 1, kLowerLimitParameter = 4, kUpperLimitParameter = 5;
constexpr int kRotationAxis = 4;
constexpr double kFullTurn = 360000.0;

// The rotation axis keeps its limits as angles of one turn: 360000 and
// 720000 read back as 0, -10000 as 350000.
double turnAngle(double value)
{
    const double folded = std::fmod(value, kFullTurn);
    return folded < 0.0 ? folded + kFullTurn : folded;
}

}  // namespace

double simJogSpeed(SimState& s, int axis)
{
    if (axis < 0 || axis >= kMoveAxes)
        return 1.0;
    const bool fast = s.readBack(4, 24, BlockItemKind::Word).toSignedWord() != 0;
    const double base = s.axes[axis].speed;
    const double speed = fast ? base * s.storedDouble(QStringLiteral("Stage.FastSpeedRatio"), 1.0)
                              : base * kSlowJogShare * s.storedDouble(QStringLiteral("Stage.SlowSpeedRatio"), 1.0);
    return std::max(speed, 1.0);
}

bool simStageParam(SimState& s, int cmd, int axis, double& value, int parameter)
{
    if (axis < 0 || axis >= kMoveAxes)
        return false;
    SimAxis& a = s.axes[axis];
    const bool limit = parameter == kLowerLimitParameter || parameter == kUpperLimitParameter;
    double& bound = parameter == kLowerLimitParameter ? a.lower : a.upper;
    switch (cmd) {
    case kReadLimit:
        if (!limit)
            return false;
        value = axis == kRotationAxis ? turnAngle(bound) : bound;
        return true;
    case kWriteLimit:
        if (!limit)
            return false;
        if (!s.limitsNeverConfirm)
            bound = value;
        return true;
    case kReadSpeed:
        if (parameter != kSpeedParameter)
            return false;
        value = a.speed;
        return true;
    case kWriteSpeed:
        if (parameter != kSpeedParameter)
            return false;
        if (value >= 1.0)
            a.speed = value;
        return true;
    default:
        return false;
    }
}

SimInstrument::StageAxisView SimInstrument::stageAxis(int axis)
{
    refresh();
    std::lock_guard lock(mutex_);
    if (axis < 0 || axis >= kMoveAxes)
        return {};
    const SimAxis& a = s_->axes[axis];
    StageAxisView v;
    v.position = a.position;
    v.target = a.target;
    v.speed = a.runSpeed > 0.0 ? a.runSpeed : a.speed;
    v.lower = a.lower;
    v.upper = a.upper;
    v.moving = a.moving;
    v.locked = a.locked;
    v.jogDirection = a.jogDirection;
    v.stops = a.stops;
    return v;
}
