#pragma once
// The one shared image-library application of the process and the number of
// its users. All users live in this process, so a pair of process-wide values
// serves.

#include <cstdint>

[[nodiscard]] int32_t GetMilAppAllocVal();
void SetMilAppAllocVal(int32_t id);
void SetAppAllocCount(int32_t count);
// Adds delta (1 or -1) to the user count and returns the new count.
int32_t IncAppAllocCount(int32_t delta);
