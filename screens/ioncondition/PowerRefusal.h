#pragma once
// A tool that needs the beam (auto focus, photo) asks this first: on real
// hardware with the column power off (the start-up window's power button up)
// it tells the operator as the beam preparation does and gives true, and the
// tool is not run. The optical view needs no column power.

#include <cstdint>

[[nodiscard]] bool RefusedForPowerOff(uint8_t beam);
