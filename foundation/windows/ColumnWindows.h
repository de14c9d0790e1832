#pragma once
// Owned by the column adjustment windows (columns/): the SEM adjustment
// windows' column data, the argon gun window, the ion column's window and
// the second ion column's control window. Implemented beside them in
// columns/ColumnWindowsCalls.cpp. Each answers nullptr, nothing or the
// value given below, and does nothing, while its window does not exist.

#include <cstdint>
#include <optional>

class TJSEMData;
class TSEMData;
class TZSEMData;

namespace semcolumns
{
// The J-type data of the J-type adjustment window, the A-type data of the
// A-type window, the monitoring SEM's data of the SEM adjustment window.
[[nodiscard]] TJSEMData* JSemData();
[[nodiscard]] TZSEMData* ZSemData();
[[nodiscard]] TSEMData* MonitoringSemData();
// The SEM adjustment window's scan-rotation zero reference; the beam
// conditions' RotationOffset while that window does not exist.
[[nodiscard]] double ScanRotZeroReference();
// The A-type window's factors written to their file; its calibration wizard
// shown.
void ZSemSaveFactors();
void ZSemShowCalibration();
// The J-type window asks for a SEM optics file and applies it as the
// "Extra" condition.
void JSemLoadOpticsFile();
// The J-type window's optics file commands as its own buttons run them: the
// present condition saved to its file (a name asked for when it has none or
// is the "Last.sem" kept by the program), saved under a name asked for; the
// SEM optics table window shown.
void JSemSaveOpticsFile();
void JSemSaveOpticsFileAs();
void JSemShowOpticsTable();
} // namespace semcolumns

// The argon gun window: its beam switched off, its magnification step set,
// the gun's angle to the stage (degrees).
void ArGunBeamOff();
void ArGunSetMagIndex(int32_t index);
// The argon gun window takes the instrument link's magnification step of the
// second optics (nothing without the window or the link).
void ArGunTakeLinkMagIndex();
[[nodiscard]] std::optional<double> ArGunAngleDegrees();
// The argon gun window's file jobs: an optics file chosen and applied, the
// record saved to its file (a name asked for when it has none), saved under
// a name asked for.
void ArGunLoadFile();
void ArGunSaveFile();
void ArGunSaveFileAs();
// Asks "Save F.Cup (Ar) Position ?"; on Yes the stage position is stored as
// the argon Faraday cup's.
void ArGunSaveFCupPosition();
// The window's scan-start button put down (on) or up and the argon scan
// switched to match.
void ArGunSetScan(bool on);
// The window's argon mode button ("KyrBtn_ArMode") is down; its objective
// dial choice is "Fine". Both false without the window.
[[nodiscard]] bool ArGunModeDown();
[[nodiscard]] bool ArGunOLDialFine();

// The ion column's scan factors swapped for the wide view (on) or back; true
// when the column's data exist (a swap that fails throws).
bool FibSwapWideView(bool on);

// The second ion column's control window: its "contrast fixed" check box and
// its wait after selecting that column (ms); nothing without the window.
[[nodiscard]] std::optional<bool> SubFibContrastFixed();
[[nodiscard]] int SubFibContrastWaitMs();
// Its "55" tilt button is down (the second column looks at the specimen at
// 55 degrees); false without the window.
[[nodiscard]] bool SubFibTiltAt55();

namespace fibcheckers
{
// A point picked on an image (pixels from its centre, right and up
// positive) goes to the focus and stigma checker while it waits for a pick,
// else to the aperture-position check while that waits; true when one took it.
bool TakePick(int dx, int dy);
} // namespace fibcheckers
