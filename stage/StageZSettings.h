#pragma once
// The stage's Z settings that the maintenance window owns and shows: the
// base height (the Z origin of automatic processing and of wafer-point moves
// when it is in use) and the Z warning function. The window writes each value
// here when its control changes and follows a value set here; every other
// unit reads and sets them through these operations, never through the
// window's controls. Without an owner window the values are their defaults:
// no base height and no Z warning.

#include <functional>
#include <optional>

namespace stagezsettings
{

[[nodiscard]] bool UseBaseHeight();
// The base height as entered (mm), whether or not it is in use.
[[nodiscard]] double BaseHeight();
// The base height when it is in use.
[[nodiscard]] std::optional<double> BaseHeightInUse();
void SetUseBaseHeight(bool use);
void SetBaseHeight(double mm);

[[nodiscard]] bool ZWarning();
void SetZWarning(bool on);

// The owner window: `follow` runs after a value changed, so the window's
// controls show it. Attaching replaces an earlier owner; detaching the
// present owner puts the values back to their defaults.
void Attach(const void* owner, std::function<void()> follow);
void Detach(const void* owner);

} // namespace stagezsettings
