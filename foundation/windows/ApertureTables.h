#pragma once
// The ion column's aperture tables (one per acceleration voltage, a row per
// aperture), which the maintenance window owns and shows. The window
// implements these beside its own code (maintenance/mainte/MainteCalls.cpp).
// Without the window a value is absent (std::nullopt) or false, and nothing
// is written.

#include <array>
#include <cstdint>
#include <optional>

class QObject;
class Table;
class TScanCtrl;
class TScanData;

namespace aptables
{

// Opens the selected table on the table of that voltage.
void SelectApTable(uint8_t accIndex);
// Shows an acceleration index in the first panel of the window's status bar
// (the ion condition change does so in debug mode 1).
void ShowAccIndexInStatusBar(uint8_t accIndex);
// The selected table; nullptr until one is selected or without the window.
[[nodiscard]] Table* SelectedApTable();

[[nodiscard]] std::optional<double> ApProbeCurrent(const TScanData* data, uint8_t accIndex, int32_t apNo);
[[nodiscard]] std::optional<double> ApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo);
bool SetApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo, double size);
bool GetApShift(const TScanCtrl* ctrl, uint8_t accIndex, int32_t apNo, double& shiftX, double& shiftY);
bool GetApAlignValues(const TScanCtrl* ctrl, uint8_t accIndex, int32_t apNo, std::array<double, 8>& values);
bool GetApContrastBrightness(uint8_t accIndex, int32_t apNo, double& contrast, double& brightness);
bool SetApContrastBrightness(uint8_t accIndex, int32_t apNo, double contrast, double brightness);

// The present lens values into the present aperture's row; true without the
// window (there is no table to keep them in).
bool StoreApOptics();
bool StoreApOpticsFull();
bool StoreWideViewOptics(QObject* sender);
bool StoreApProbeCurrent();

} // namespace aptables
