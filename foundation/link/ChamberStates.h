#pragma once
// The captions of a chamber's vacuum state (the vacuum server's state codes)
// as the transfer and maintenance windows show them.

#include <cstdint>

#include <QString>

// "Not Ready", "VENT IN", "EVAC IN", "Ready" or "Alarm" for the states 0 to
// 4; empty for any other state.
[[nodiscard]] inline QString ChamberStateText(int32_t state)
{
    static const char* const texts[] = { "Not Ready", "VENT IN", "EVAC IN", "Ready", "Alarm" };
    return state >= 0 && state <= 4 ? QString::fromLatin1(texts[state]) : QString();
}
