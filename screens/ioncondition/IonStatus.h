#pragma once
// The ion-column control's status codes as the operator windows show them.

#include <QString>

inline constexpr int kIonStatusBeamOn = 1010;
inline constexpr int kIonStatusBeamOff = 1011;

// The caption of the ion-status lamp for a code: " GOOD" beam on, " OFF"
// beam off, " ERROR", " WARN", and " BUSY" for every code of a stage on its
// way and every unknown code.
[[nodiscard]] QString IonStatusCaption(int code);
