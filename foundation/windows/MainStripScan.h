#pragma once
// What the main window's strip (screen 1) does with its beams and its image,
// as the other areas reach it: the beam buttons, the automatic contrast and
// brightness, the auto focus, the photo scan, the reduced scan, the
// magnification, centring on a point, the ion condition it keeps and the
// screen's active application window. The main window owns all of it
// (shell/KyrMainForm) and implements these functions in
// shell/MainStripCalls.cpp. Without a main window a query gives its stated
// default and an operation does nothing.

#include <cstdint>

#include <QtContainerFwd>

class QWidget;
class TAxScanForm;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TKyrBtn;
class TScanOperation;
class TScratchPad;
class TScreenTools;
class TSpeedButton;

// --- Beams ---
// Whether the strip's electron-beam or ion-beam button is down (false
// without the button).
[[nodiscard]] bool MainEbSelected();
[[nodiscard]] bool MainFibSelected();
// The strip's beam buttons (their state, and locking them while the argon
// gun is adjusted).
[[nodiscard]] TKyrBtn* MainBeamButton(bool eb);
// Selects the electron or ion beam as its button does, the button going
// down; a beam that is selected already is selected again only when asked.
// false when nothing was done.
bool SelectMainBeam(bool eb, bool evenWhenSelected = false);
// Locks or frees the strip's beam buttons and, while the ion beam is
// selected, its ion condition and scan buttons (the electron-beam button
// only on a machine with the monitoring SEM); false without an ion-beam
// button.
bool LockMainBeamControls(bool lock);
// The detector choice on the strip: electrons, ions.
[[nodiscard]] bool MainElectronDetectorDown();
[[nodiscard]] bool MainIonDetectorDown();
// The electron detector is chosen as its button does, the button going down.
void SelectMainElectronDetector();

// --- Automatic contrast and brightness ---
[[nodiscard]] bool MainAcbOn();
// Switches the run on or off as the button does; the button shows the state.
void SwitchMainAcb(bool on);
// Only the button shows the state, for a run someone else started.
void ShowMainAcbDown(bool down);

// --- Auto focus and photo scan: the button follows the run ---
[[nodiscard]] TSpeedButton* MainAutoFocusButton();
void SwitchMainAutoFocus(bool on);
[[nodiscard]] TSpeedButton* MainPhotoScanButton();
void SwitchMainPhotoScan(bool on);
// The live-scan ("eye") button.
[[nodiscard]] bool MainLiveScanDown();
[[nodiscard]] TSpeedButton* MainLiveScanButton();
// The reduced scan ends and the magnification shows again.
void EndMainReducedScan();

// --- Magnification and image ---
void SetMainMagIndexFromFov(double fov);
void SetMainMagIndexFromFovLess(int steps, double fov);
void SetMainMagIndexBelowFov(double fov, int steps);
[[nodiscard]] bool MainIsShortDwell();
void UpdateMainMagCombo();
void UpdateMainImageInfo();
// The field-of-view texts of list modes 1, 2 and 3, as the strip keeps them.
[[nodiscard]] QStringList* MainMagList(int mode);
// A strip's magnification list (either strip's: the lists are the main
// window's) shows the texts of its list mode with the item at the index
// selected.
void ShowStripMagList(TScreenTools* tools, int32_t index);
// The mouse actions on the image may be chosen or not.
void EnableMainMouseAction(bool on);

// --- Centring ---
struct TStripOffset {
    double X = 0.0;
    double Y = 0.0;
};
void CenterMainOnDragLine(TKYRDragLine* dragLine);
// Moves the point of the drag line at the offset (nm) to the centre; moved
// gets what the stage and the beam shift took.
void CenterMainPoint(TKYRDragLine* dragLine, const TStripOffset& offset, TStripOffset& moved);

// --- The ion condition the strip keeps ---
// Acceleration-voltage index of the ion column (5, 30 kV, without a main
// window).
[[nodiscard]] uint8_t MainAccIndex();
void SetMainAccIndex(uint8_t index);
void SetMainProbeCurrent(double pA);
// Magnification table set B is in use (false without a main window).
[[nodiscard]] bool MainModelTableB();
// The neutralizer condition last loaded (16 none, also without a main window).
[[nodiscard]] uint8_t MainLastNeutralizeCondition();

// --- Screen 1's image ---
[[nodiscard]] uint8_t MainScreenNumber();
[[nodiscard]] TScanOperation* MainScanOperation();
// Makes a scan control on the placeholder's place, once.
void HostMainScanControl(QWidget* placeholder, TAxScanForm*& control);
// The application window that screen 1 shows and its parts; an image
// window sets itself when it becomes the screen's and clears itself when it
// goes.
[[nodiscard]] QWidget* MainAppForm();
void SetMainAppForm(QWidget* form, TAxScanForm* scanControl, TKYRDragLine* dragLine, TKYRDispInfo* dispInfo,
    TScratchPad* scratchPad, TImageInfo* imageInfo);
void ClearMainAppForm(const QWidget* form);
