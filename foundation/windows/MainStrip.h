#pragma once
// The main window's strip (screen 1) as the other areas reach it: its window,
// its application buttons, its defect page and the stage and transfer jobs it
// runs. The main window owns all of it (shell/KyrMainForm) and implements
// these functions in shell/MainStripCalls.cpp. Before the main window is made
// and after it is gone, a query gives its stated default and an operation does
// nothing.

#include <cstdint>
#include <optional>

#include <QString>

class QWidget;
class Table;
class TDefectMap;
class TKYRStatusLabel;
class TScreenTools;

// The strip's window (parent of dialogs it opens, place of overlays, the
// window whose named controls are looked up); nullptr when there is none.
[[nodiscard]] QWidget* MainStripWindow();
// The strip's screen tools, which the side panel's strip shares.
[[nodiscard]] TScreenTools* MainStripTools();
// Disables or enables the whole strip while another window runs a job that
// must not be disturbed.
void EnableMainStrip(bool on);
// Disables or enables the application buttons only.
void EnableMainAppSelect(bool on);

// The applications of screen 1, numbered as the application index.
enum class TMainApp : uint8_t {
    Startup = 0,
    Linkage = 1, // "Wafer Map"
    ProcessView = 2, // "Process View"
    Image = 3, // "Large View"
    Mainte = 4,
    Service = 5,
    Measure = 6, // "Measurement"
};
// Whether screen 1 shows the application (false without a main window).
[[nodiscard]] bool MainStripShows(TMainApp app);
// Whether the application's button is down (false without it).
[[nodiscard]] bool MainAppButtonDown(TMainApp app);
// Shows the application on screen 1 as its button's click does; the button
// state is left as it is.
void ShowMainApp(TMainApp app);
// The application's button goes down, then the application shows.
void SelectMainApp(TMainApp app);
// Makes the application screen 1's selection without placing its window.
void SelectMainApplication(TMainApp app);

// The automatic process: whether its button is down, and starting it from
// the strip (its window docks to the process view, which shows).
[[nodiscard]] bool MainAutoProcDown();
void StartMainAutoProc();
// Closing the automatic process's window puts the application that was
// selected before it back down on the strip.
void RestoreMainAppBeforeAutoProc();

// The defect page: its map, the selected defect's number and its list.
[[nodiscard]] TDefectMap* MainDefectMap();
void ShowMainDefectID(int id);
void RepaintMainDefectList();
// The map page's list and map let go of the table wherever they show it.
void ReleaseMainDefectTable(const Table* table);

// The lamps of the ion source and the vacuum on the strip's status page,
// which other windows repeat (nullptr without them).
[[nodiscard]] const TKYRStatusLabel* MainIonStatusLabel();
[[nodiscard]] const TKYRStatusLabel* MainVacuumStatusLabel();

// The stage and transfer jobs the strip runs for everyone.
void ShowMainPopupIRView();
void StartMainStageInitialize();
void ShowMainStageRotationDialog(double angle);
void SetMainTransferLock(bool lock);
// Copies the position memory into the folder (a user's backup).
void BackupMainPositionMemory(const QString& folder);
// Lays the strip out again for the installed options.
void ApplyMainOptionLayout();
// Writes the process view's line style the strip keeps (0 bold, 1 fine,
// 2 dot, 3 dash, 4 transparent) and saves it.
void SetMainProcLineStyle(int style);
// The image title of screen 1.
void SetMainImageTitle(const QString& title);
// Prints both screens, asking first when askUser.
void PrintMainScreens(bool askUser);

// What the side panel repeats of the strip: the machine type its title shows
// and whether its "Wide View" button is shown; nothing without the strip or
// the control.
[[nodiscard]] std::optional<QString> MainTypeCaption();
[[nodiscard]] std::optional<bool> MainWideViewShown();
// What the side panel repeats at its first showing: whether the strip shows
// its "Limit Ctrl." group, its main and sub chamber lamps and its top plate
// and sub chamber states, and its version panel's colour and hint; nothing
// without the strip or the item.
enum class TMainStatusItem : uint8_t { StageLimitCtrl, TopNow, SubChamberNow, TopPlateStatus, SubStatus };
[[nodiscard]] std::optional<bool> MainStatusItemShown(TMainStatusItem item);
struct TMainVersionLook {
    uint32_t color = 0;
    QString hint;
};
[[nodiscard]] std::optional<TMainVersionLook> MainVersionLook();
// The "Charge Neutralizer" button is down.
[[nodiscard]] bool MainChargeNeutralizerDown();
// The ion column's status code shown in the main window's status page
// ("SLabel_IonNow"); nothing without the window.
void ShowMainIonStatus(int code);
// The "Charge Neutralizer" button's click run once more while it is down, so
// that the neutraliser follows a new ion condition; nothing otherwise.
void RerunMainChargeNeutralizer();
// The camera detector's button is down (screen 1 shows the optical camera).
[[nodiscard]] bool MainCameraDetectorDown();
// Only the button's state: the side panel has switched both screens already.
void ShowMainCameraDetector(bool down);
// The "Popup" box of the infrared view takes the side panel's state (its own
// click runs when the state changes).
void SetMainPopupIRView(bool on);
