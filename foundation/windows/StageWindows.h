#pragma once
// Owned by the stage windows (stage/): the position memory window
// (stage/PmemPanel) and the holder selection window (stage/HolderData).
// Implemented beside them in stage/StageWindowsCalls.cpp.

#include <cstdint>
#include <optional>

// The whole picture of the main screen (main) or of the side screen stored
// as a new position in the position memory; nothing without that window.
void PositionMemoryRegisterScreen(bool main);

// The stage controller's Go button put up and its handler run: its wait
// and its boxes reset, the stage itself not stopped; nothing without that
// window.
void StageControlReleaseGo();

// The micro-probing window shown; nothing without it.
void ShowMicroProbe();

// The holder type chosen in the holder selection window (1 the
// high-resolution holder); nothing without that window.
[[nodiscard]] std::optional<uint8_t> SelectedHolderType();
