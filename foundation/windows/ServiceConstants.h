#pragma once
// What the service window owns and shows that other areas read or ask for:
// the tilt recovery settings, the holder's orientation, the operation-panel
// grid, the power-recovery modes, and its jobs on the panel dials, the stigma
// constants, the high-voltage monitor and the stage controller's data. The
// window implements these beside its own code
// (maintenance/service/ServiceCalls.cpp). Without the window a value is
// absent (std::nullopt) and an operation does nothing, unless said otherwise.

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

class TKyrCom;

namespace servicewindow
{

// Which axes go back after a tilt move, and the tilt (degrees) from which they do.
struct TiltRecovery {
    bool X = false;
    bool Y = false;
    bool R = false;
    double Requirement = 0.0;
};
[[nodiscard]] std::optional<TiltRecovery> TiltRecoverySettings();

// The holder's orientation code.
[[nodiscard]] std::optional<uint8_t> OrientDirection();

// The panel dials.
void SetArDial();
void SetWideViewDial();
void RestoreDials();
void SendStigmaConstant(uint8_t accIndex);
void AutoStartHVMonitor(int beam);
// Reads the stage controller's data into the stage control page.
void ReadStageControlData();

// The operation-panel grid: whether it is there, a cell's text, and marks
// the grid as sent.
[[nodiscard]] bool OpPanelPresent();
[[nodiscard]] QString OpPanelCell(int column, int row);
void MarkOpPanelSent();

// The power units' recovery modes: the window's, or its file's without it.
inline constexpr std::size_t kPowerUnits = 10;
[[nodiscard]] std::array<uint8_t, kPowerUnits> PowerRecoverModes();
// Switches on the units whose mode says so.
void SwitchOnAutoUnits(TKyrCom& com, const std::array<uint8_t, kPowerUnits>& modes);

// The detector power rows by the "CPD" option: with it the CPD and SED2 rows
// come back on by themselves and PMT1 and SED1 do not; without it the other
// way round.
void ApplyDetectorPowerRows(bool cpdInstalled);

// The "Brightness" page's detector buttons follow a detector another window
// has switched to (0 SED-W, 1 SED-R, 2 Add), so its offsets and contrasts
// are set for the detector in use.
void ShowFibDetector(uint8_t detector);

// --- Measuring on the window's image ---
// The column angles its drag line measures with: the SEM's and the argon
// gun's where given (else they stay), the tilted second ion column's.
void TakeColumnAngles(std::optional<double> semAngle, std::optional<double> arAngle, double tiltedFibAngle);

} // namespace servicewindow
