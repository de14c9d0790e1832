#pragma once
// What the vacuum and gas windows ask of the processing view: its start
// button ("SPB_Start", down while processing runs; its click handler stops
// processing when the button is up) and the gas of the running process. The
// processing view installs the two when it is built; until then both answer
// nullptr, so nothing counts as processing.

#include <functional>

class TGasGunData;
class TSpeedButton;

struct ProcessViewAccess {
    std::function<TSpeedButton*()> StartButton;
    std::function<TGasGunData*()> CurrentGas;
};

// The installed access (empty functions when none is installed).
[[nodiscard]] const ProcessViewAccess& GetProcessViewAccess();
void SetProcessViewAccess(ProcessViewAccess access);
// The start button and the current gas through the installed access.
[[nodiscard]] TSpeedButton* ProcessViewStartButton();
[[nodiscard]] TGasGunData* ProcessViewCurrentGas();
