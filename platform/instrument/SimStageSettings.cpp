// The stage server's Z-axis settings and jog speed factors, for tests.
#include "platform/instrument/SimState.h"

namespace {
// Both accessors below must use the same key: a read under a key nobody wrote gives the fallback
// of 1.0, so a mismatch would show no error.
const QString kFastRatioKey = QStringLiteral("Stage.FastSpeedRatio");
const QString kSlowRatioKey = QStringLiteral("Stage.SlowSpeedRatio");
}  // namespace

SimInstrument::StageSettings SimInstrument::stageSettings() const
{
    std::lock_guard lock(mutex_);
    StageSettings out;
    out.zWarningHeight = s_->zWarningHeight;
    out.upConfirm = s_->upConfirm;
    out.upConfirmPosiMemo = s_->upConfirmPosiMemo;
    out.zSpeed = s_->zSpeed;
    out.zSlowSpeed = s_->zSlowSpeed;
    // The two ratios have no field of their own in the state; they live in its value map and read
    // 1.0 until a test sets them.
    out.fastSpeedRatio = s_->storedDouble(kFastRatioKey, 1.0);
    out.slowSpeedRatio = s_->storedDouble(kSlowRatioKey, 1.0);
    return out;
}

void SimInstrument::setStageSettings(const StageSettings& settings)
{
    // Holding the lock over all seven writes keeps a reader from seeing a half-changed set. Every
    // setting is replaced, so to change one, start from stageSettings().
    std::lock_guard lock(mutex_);
    s_->zWarningHeight = settings.zWarningHeight;
    s_->upConfirm = settings.upConfirm;
    s_->upConfirmPosiMemo = settings.upConfirmPosiMemo;
    s_->zSpeed = settings.zSpeed;
    s_->zSlowSpeed = settings.zSlowSpeed;
    s_->store(kFastRatioKey, settings.fastSpeedRatio);
    s_->store(kSlowRatioKey, settings.slowSpeedRatio);
}
