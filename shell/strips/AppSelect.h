#pragma once
// Which application window shows a screen's image, and what a drag on it
// does. The main window (screen 1) and the side panel (screen 0) run the same
// routines with their screen number; where the two screens differ, the
// routines read one table (AppTraits).
// The application numbers and the move lock are in
// foundation/windows/AppNumbers.h.

#include <array>
#include <cstdint>
#include <optional>

#include <QList>
#include <QRect>
#include <Qt>

#include "foundation/windows/AppNumbers.h"

class QObject;
class QWidget;
class TSpeedButton;
enum class TMouseButton;
class TScreenTools;
class TKYRDispInfo;

namespace appsel
{

// What sets the two screens apart.
struct AppTraits {
    int screen;
    // Two monitors: a plain click puts the window on monitor 1 (screen 1) or
    // beside the panel on monitor 0 (screen 0); Ctrl swaps the two.
    bool plainOnSecondMonitor;
    // One monitor wider than 1280 pixels: a plain click puts the window at
    // 1280 (screen 0) or at 0 (screen 1); Ctrl swaps the two. On one monitor
    // too narrow for both strips the right half is the side panel's, the left
    // one the main window's strip's, and the same holds.
    bool plainAt1280;
    // Screen 1's start-up button ignores Ctrl on two monitors.
    bool startupIgnoresCtrl;
    // Screen 0's large view honours Ctrl only when its own button sent the click.
    bool imageCtrlOnlyFromOwnButton;
    // The other window's buttons a selection here enables again (indexes),
    // and whether the other window's linkage button stays off with a second
    // ion column.
    std::array<uint8_t, 5> otherEnabled;
    bool otherLinkageNeedsSingleFib;
    // The measure window refreshes the camera image as the image windows do.
    bool measureGrabsCamera;
    // "Stage Rotation" falls back to "Measure" with a second ion column.
    bool stageRotationNeedsSingleFib;
    // The gates leave everything as it is while processing runs on another
    // beam than this screen's, or while the start-up screen is shown.
    bool gatesWaitForProcessing;
    // Enabling the tools on this screen enables the other window's beam buttons
    // when the screens show different beams and the other one scans.
    bool enablesOtherBeamButtons;
    // With the start-up screen shown, the gates work on this panel of the
    // start-up window: screen 1's login controls are off while processing
    // runs and on again when the tools are enabled; screen 0's start-up
    // controls are simply disabled.
    const char* startupPanel;
    bool startupPanelFollowsProcessing;
    // Disabling with the process view shown and the same beam on both screens
    // moves the other screen to the other beam.
    bool processViewFreesBeam;
    // The ion-column control stays in the maintenance window's ion page,
    // when the other screen shows it, only with two or more monitors.
    bool ionColumnStaysNeedsTwoMonitors;
};
[[nodiscard]] const AppTraits& TraitsOf(int screen);

// The tools of a screen's window: the side panel for 0, the main window for 1.
[[nodiscard]] TScreenTools* ToolsOf(int screen);

// What a placing click asks.
struct PlaceRequest {
    int screen = 1;
    uint8_t index = kImage;
    bool ctrl = false;
    // The click came from the large-view button itself.
    bool fromOwnImageButton = true;
    // How far right of monitor 0's left edge a window beside the side panel
    // goes: the panel's width for screen 1; for screen 0 the panel's
    // PanelOffset (0 while the panel stands at monitor 0's right edge).
    int panelWidth = 256;
    // The window's width: on one monitor too narrow for both strips a window
    // for the right half ends at the side panel.
    int width = 1024;
};

// The left edge a placed window gets on these monitors; nothing when it
// keeps its position (one monitor of at most 1280 pixels). On one monitor
// too narrow for both strips (`NarrowStripRoom`) a window goes beside the
// main window's strip at the left edge or ends at the side panel at the
// right one, covering neither strip.
[[nodiscard]] std::optional<int> PlacedLeft(const QList<QRect>& monitors, const PlaceRequest& request);

// Either Ctrl key held at this moment.
[[nodiscard]] bool CtrlHeld();

// The application window of an index for a screen (outside 0..6 the start-up
// window): the large view is ViewForm on screen 1 and ViewFormSub on screen 0.
[[nodiscard]] QWidget* AppWindowOf(int screen, int index);
// The application button of an index on a screen's strip: none outside 0..6,
// none without the strip, and none for the measure on the side panel.
[[nodiscard]] TSpeedButton* AppButtonOf(int screen, int index);

// A placing click of an application button: when the other screen shows
// that window it changes to its large view first; the window is placed,
// locked and selected.
void PlaceAndSelect(TScreenTools& tools, int screen, uint8_t index, QObject* sender);

// The selection proper.
void SelectApplication(TScreenTools& tools, int screen, uint8_t index);

// Puts a window in front of the others with the keyboard on it: shown
// (again, when it was closed or hidden), raised and activated. Every press of
// an application button ends so, on any screen of any size, also when its
// application was selected already.
void BringToFront(QWidget* window);

// The other window's application buttons follow a selection on `screen`.
void SyncOtherAppButtons(int screen, uint8_t index);

// Shows an application on a screen: the window, its magnification list and
// its image objects (step of the selection; public for the tests).
void ShowApplication(TScreenTools& tools, int screen, uint8_t index);

// What the previous application leaves running ends: the service window's
// option edit, the maintenance window's wobbler, beam and adjustment
// buttons, the process view's gas-gun monitor.
void LeaveApplication(TScreenTools& tools, int screen, uint8_t previous);
// The start-up window's ion-column control moves to the window that needs it.
void MoveIonColumnControl(int screen, uint8_t index);

// A release on a screen's Service button: the left button with Alt alone
// shows the service window's hidden option page; any other release hides it,
// turning the window to its stage page first when the option page was showing.
void ServiceMouseUp(TMouseButton button, Qt::KeyboardModifiers shift, QObject* sender);

// --- Mouse action (0 Measure .. 5 Memo; 6 to 9 set by other windows) ---
void SetMouseAction(TScreenTools& tools, int screen, uint8_t mode);
void MouseActionClick(TScreenTools& tools, int screen);

// --- Display switches ---
// The eight switches by their check boxes' names ("CkBox_CrossMark" ...).
void DispSwitchClick(TScreenTools& tools, int screen, const char* box);
void CopyInfoColorsTo(TKYRDispInfo* overlay);
void ApplyDispInfoSettings(TScreenTools& tools, int screen);

// --- Tool gates ---
void DisableImageControls(TScreenTools& tools, int screen);
void EnableImageControls(TScreenTools& tools, int screen);

} // namespace appsel
