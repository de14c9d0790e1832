#pragma once
// The side panel, screen 0's strip (TForm_KyrMainSub, shell/strips/KyrMainFormSub.h):
// its window and screen tools for the units that read screen 0's active
// application, scan control and image objects, and the jobs other units ask
// of it. The panel owns and shows all of it; the functions are defined beside
// it (shell/strips/SideStripCalls.cpp). Before the panel exists they do nothing and
// answer nullptr, false or -1.
//
// Each job puts its button down (or up) as a press would and then does what
// the button's own press does, so the panel shows what was done.

class QWidget;
class TScreenTools;

// The panel as a window, and screen 0's tools (see
// foundation/windows/ScreenTools.h): the application it shows (AppIndex),
// that window's scan control and image objects.
[[nodiscard]] QWidget* SideStripWindow();
[[nodiscard]] TScreenTools* SideStripTools();

// The large view on screen 0 (the "Image" application button). With
// evenWhenShown false nothing happens while the button is down already;
// false when nothing was done.
bool ShowSideLargeView(bool evenWhenShown);
[[nodiscard]] bool SideLargeViewSelected();

// The detectors of the "Dual Scan" page: 0 "Lower", 1 "Upper", 2 "Both".
// Select switches the instrument as the page's button does; Show only puts
// the button down (another window has switched already).
void SelectSideSemDetector(int detector);
void SelectSideFibDetector(int detector);
void ShowSideFibDetector(int detector);
// The SEM detector whose button is down; -1 when none or no panel.
[[nodiscard]] int SideSemDetector();
[[nodiscard]] int SideFibDetector();

// The tilt correction of the "Dual Scan" page's AFC mode: 0 "Surface",
// 1 "Cross", 2 "None". Select sets the mode as the button does unless that
// button is down already (false then); Show only puts the button down.
bool SelectSideTiltCorrection(int mode);
void ShowSideTiltCorrection(int mode);

// Screen 0's live image, automatic contrast and auto focus, as the eye, ACB
// and "Auto Focus" buttons.
[[nodiscard]] bool SideLiveImageOn();
void SwitchSideLiveImage(bool on);
[[nodiscard]] bool SideAcbOn();
void SwitchSideAcb(bool on);
// Only the ACB button's state (a sequence runs the contrast itself).
void ShowSideAcb(bool on);
void StartSideAutoFocus();
[[nodiscard]] bool SideAutoFocusRunning();
// An auto focus given up: the button up, the saved screen state restored and
// the monitoring tick stopped.
void StopSideAutoFocus();
// The speed button of a scan speed (0..4) down, as when the speed was set.
void ShowSideScanSpeed(int index);

// Screen 0 shows the electron beam (its beam button "EB" is down).
[[nodiscard]] bool SideElectronBeamSelected();
// The magnification box as a new table set leaves it: one visible item
// (table B, chosen in the field-of-view dialog) or 28 from the sixth.
void ResetSideMagBox(bool tableB);
// The "Popup" box of the infrared view takes the main window's state (its
// own click runs when the state changes).
void SetSidePopupIRView(bool on);
