#pragma once
// The tools for one image screen that the main window (screen 1) and the side
// panel (screen 0) both carry under the same names: the live-image button,
// the five scan speeds, the spot and moving-average buttons, the scan
// rotation, the magnification box and the mouse action, with the objects of
// the application window that the screen shows (its active screen). The two
// strips own them: the shell's windows derive from this class, lay the tools
// out and give them their handlers (shell/strips/ScreenTools.cpp and the areas named
// below); the screen manager sets them. The class is declared here, below the
// windows, so that the units that read a screen's tools and application
// objects need no window's header.

#include <cstdint>

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/vcl/FileDialogs.h"

class QAction;
class QMenu;
class QObject;
class QWidget;
struct TAutoFocusParams;
class TTimer;
class TAxScanForm;
class TButton;
class TComboBox;
class TGroupBox;
class TImageInfo;
class TKyrBtn;
class TLabel;
class TPanel;
class TKYRDispInfo;
class TKYRDragLine;
class TRadioGroup;
class TScratchPad;
class TSpeedButton;
class TTimer;
class TUpDown;
enum class TUDBtnType;

class TScreenTools
{
public:
    virtual ~TScreenTools() = default;

    TSpeedButton* SPB_Eye = nullptr;
    TSpeedButton* SPB_Speed1 = nullptr;
    TSpeedButton* SPB_Speed2 = nullptr;
    TSpeedButton* SPB_Speed3 = nullptr;
    TSpeedButton* SPB_Speed4 = nullptr;
    TSpeedButton* SPB_Speed5 = nullptr;
    TSpeedButton* SPB_SpotSelect = nullptr;
    TSpeedButton* SPB_MovingAVG = nullptr;
    TSpeedButton* BtnScanRot = nullptr;
    TComboBox* CbBox_ScanRotAngle = nullptr;
    TUpDown* UpDown_ScanRot = nullptr;
    TComboBox* CbBox_Mag = nullptr;
    TRadioGroup* RdGroup_MouseAction = nullptr;
    // The beam of the screen (one group, one down) and the beam-condition
    // groups the screen manager shows for it.
    TKyrBtn* KyrBtn_FIB = nullptr;
    TKyrBtn* KyrBtn_EB = nullptr;
    TGroupBox* GroupBoxBeamConditionForSIM = nullptr;
    TGroupBox* GroupBoxBeamConditionForSEM = nullptr;
    TGroupBox* KyrGrBox_BeamCondASEM = nullptr;
    // "HR": high-resolution SEM mode, down while it is on (in the SEM group).
    TKyrBtn* KyrBtnSemHR = nullptr;
    // "Stage Limit ON", shown while any stage-limit source is on.
    TLabel* KyrLabelStageLimitInfo = nullptr;

    // The Status page's stage groups: "Search" and "Stage Ctrl." open the
    // stage windows, "Limit Ctrl." (GroupBoxStageLimitCtrl, shown only with
    // both stage-limit options) chooses the holder whose limits apply; a
    // double click on the stage position group opens the stage controller.
    TGroupBox* GroupBoxStageSearch = nullptr;
    TGroupBox* GroupBoxStageCtrl = nullptr;
    TGroupBox* GroupBoxStageLimitCtrl = nullptr;
    TButton* BtnOpenStageSearch = nullptr;
    TButton* BtnOpenStgCtrl = nullptr;
    TButton* BtnOpenStgLimitCtrl = nullptr;
    // Makes the three groups side by side within Bounds of Page.
    void CreateStageButtons(QWidget* Page, const QRect& Bounds);
    void BtnOpenStageSearchClick(QObject* Sender);
    void BtnOpenStgCtrlClick(QObject* Sender);
    void GroupBoxStagePosiDblClick(QObject* Sender);
    // The holder-type choice for the stage limits.
    void BtnOpenStgLimitCtrlClick(QObject* Sender);

    // Which of the main window's MagList1..MagList3 CbBox_Mag shows (1..3).
    uint8_t MagListMode = 1;
    // Mouse action of the screen, 0..5 as RdGroup_MouseAction (5 the memo).
    uint8_t MouseAction = 0;

    QWidget* AppForm = nullptr;
    TAxScanForm* AppScanControl = nullptr;
    TKYRDragLine* AppDragLine = nullptr;
    TKYRDispInfo* AppDispInfo = nullptr;
    TScratchPad* AppScratchPad = nullptr;
    TImageInfo* AppImageInfo = nullptr;

    // Where and how the beam is parked by the window's spot routine.
    int SpotX = 0;
    int SpotY = 0;
    int SpotMode = 0;

    // The image store's shown picture and its information onto the screen's
    // application window; false when it has no scan control or information.
    bool ShowStoredImage();
    // Stores the screen's picture with its conditions and annotations in the
    // image store (the title dialog shows), under the window's wafer; false
    // without image information.
    bool RegisterScreenImage();
    // The wafer a picture of the screen is stored under: the wafer id of the
    // defect map the window goes with (the main window's own "Map" page, the
    // wafer-map window's for the side panel).
    [[nodiscard]] virtual QString ScreenWaferID() const = 0;

    // SPB_Speed1..SPB_Speed5 by index 0..4; nullptr for other indexes.
    [[nodiscard]] TSpeedButton* SpeedButton(int index) const;
    // Takes the mouse action: stores the mode and shows it in RdGroup_MouseAction.
    virtual void SetMouseAction(uint8_t mode);
    // Asks the screen manager for the state KyrBtnSemHR now shows.
    void KyrBtnSemHRClick(QObject* Sender);
    // KyrLabelStageLimitInfo to the front, visible while any limit is on.
    virtual void ShowStageLimitInfo();

    // The window's own routines for its screen, which the screen manager runs
    // on behalf of other windows. The scan start, stop and spot run the one
    // core of shell/strips/scan/ for the window's screen.
    virtual void StartScreenScan(bool restart);
    virtual void StopScreenScan();
    // Beam blanked for the shown beam, scan stopped, spot button up.
    virtual void SpotOff();
    // Parks the beam at SpotX, SpotY with SpotMode.
    virtual void SpotOn();
    // Image tools disabled and enabled again while processing runs (the
    // tool gates of the application selection).
    virtual void DisableImageTools();
    virtual void EnableImageTools();
    virtual void GrabCameraImage();
    virtual void ExportScreenImage();
    virtual void SaveScreenImageAs(const QString& file);
    virtual void ImportScreenImage(const QString& file);

    // --- Scan start, stop and spot (shell/strips/scan/ScreenScan.h) ---
    // The screen the window works: 1 the main window, 0 the side panel.
    uint8_t ScreenNumber = 1;
    // The application shown on the screen: 0 start-up, 1 linkage, 2 process
    // view, 3 large view, 4 maintenance, 5 service, 6 measure.
    uint8_t AppIndex = 0;
    // The camera detector (its image is never scanned) and the automatic
    // contrast of the live image.
    TSpeedButton* BtnDetecCam = nullptr;
    TSpeedButton* SPB_ACB = nullptr;
    // The SE, SI and camera detector buttons the image information reads,
    // each looked up by name once: it runs on every zoom step, and a lookup
    // walks the whole window. Guarded, so a button made again is found again.
    QPointer<TSpeedButton> DetectorButtons[3];
    // Set while the window's auto focus runs: its scans take no frame limit.
    bool AutoFocusRunning = false;
    // The eye button: starts or stops the live image by its state.
    virtual void SPB_EyeClick(QObject* Sender);
    // The spot button: parks the beam (down) or blanks it (up).
    virtual void SPB_SpotSelectClick(QObject* Sender);
    // The pixel dwell of the screen's beam at its speed is below 0.3 us.
    [[nodiscard]] bool IsFastScan() const;
    // Whether the screen's eye button is down (its picture is live).
    [[nodiscard]] bool EyeDown() const;
    // The photo dwell of the screen's beam (us).
    [[nodiscard]] double PhotoDwell() const;

protected:
    // Creates the tools on the window, named as above.
    void CreateScreenTools(QWidget* window);

    // Areas added side by side; each keeps its members under its own heading.
public:
    // ---- application selection, mouse action and tool gates of the screens ----

public:
    // ---- side panel, magnification, scan speed and condition buttons ----
    // (shell/strips/scan/ZoomTools.cpp, shell/strips/ConditionButtons.cpp)
    // The zoom buttons and their repeat: the timer's Tag holds the direction
    // (1 in, 2 out, 0 none) and steps every 200 ms while enabled.
    TSpeedButton* SPB_MagUp = nullptr;
    TSpeedButton* SPB_Magdown = nullptr;
    TTimer* Timer_MagCtrl = nullptr;
    // The ion condition buttons 0..8 ("View" .. "User 3"), one group in
    // GroupBoxBeamConditionForSIM, and Wide View (condition 9), a group of
    // its own that may be all up.
    TKyrBtn* SPB_ScanView = nullptr;
    TKyrBtn* SPB_ScanUFine = nullptr;
    TKyrBtn* SPB_ScanFine = nullptr;
    TKyrBtn* SPB_ScanMid = nullptr;
    TKyrBtn* SPB_ScanRough = nullptr;
    TKyrBtn* SPB_ScanURough = nullptr;
    TKyrBtn* SPB_ScanUser1 = nullptr;
    TKyrBtn* SPB_ScanUser2 = nullptr;
    TKyrBtn* SPB_ScanUser3 = nullptr;
    TKyrBtn* KyrBtn_WideView = nullptr;
    // Creates the zoom buttons, the repeat timer and the condition buttons
    // on the window (the ion buttons inside GroupBoxBeamConditionForSIM).
    void CreateZoomAndConditionTools(QWidget* window);
    // The ion condition button of a condition index 0..9; nullptr otherwise.
    [[nodiscard]] TKyrBtn* IonConditionButton(int index) const;
    // Puts the condition and speed buttons down as the model stands: the ion
    // button of the ion beam's condition (anything outside 0..9 "View"; a
    // disabled button is enabled for the moment of setting it), the SEM
    // button of the electron beam's (11..15 the second to sixth, anything
    // else the first), and the speed button of the screen's scan speed.
    void ShowConditionButtons();
    // Zoom of the screen's beam by one step within its scan control's
    // MagIndexMin..MagIndexMax; false at the bound (nothing changes).
    bool StepMagIndex(bool zoomIn);
    // The magnification index the screen's box shows: the electron beam's
    // for beam kind 1, else the ion beam's.
    [[nodiscard]] int32_t ShownMagIndex() const;

public:
    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----

public:
    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----
    // The image record of the screen's application window from the live
    // instrument (shell/strips/scan/ImageInfoUpdate.cpp); nothing without one.
    void UpdateImageInfo();
    // The image-condition tools of the screen (shell/strips/scan/ImageTools.cpp):
    // photo scan, auto focus, ACB, charge neutraliser and moving average.
    // The two screens run one implementation; their differences are the
    // table imagetools::TraitsOf.
    TKyrBtn* SPB_PhotoScanA = nullptr; // "Photo Scan"
    TKyrBtn* SPB_AF = nullptr; // "Auto Focus"
    TKyrBtn* SPB_EShower = nullptr; // "Charge Neutralizer"
    QMenu* PopupMenuEGun = nullptr;
    QAction* MenuEGunFilamentOnOff = nullptr; // "E-Gun Filament On/Off"
    TTimer* TimerAFMonit = nullptr; // 1000 ms while an auto focus runs
    // The screen's state saved when an auto focus starts; restored once.
    struct TAfSaved {
        bool Reduce = false;
        bool Scanning = false;
        bool MovingAverage = false;
        bool Integration = false;
        uint8_t Speed = 0;
        QRect Rect;
    } AfSaved;
    // Set from the start of an auto focus until its saved state is restored.
    bool AfRestorePending = false;
    // Creates the tools above on the window and gives them and SPB_ACB and
    // SPB_MovingAVG their handlers.
    void CreateImageTools(QWidget* window);
    void SPB_PhotoScanAClick(QObject* Sender);
    // A scan stop ends the screen's photo scan (button up, the pre-scan's gas
    // valve closed and its scan buttons released), except the one stop the
    // restart for the photo scan itself caused, and not while a pre-scan runs.
    void EndPhotoScanAtStop();
    void SPB_AFClick(QObject* Sender);
    void MonitAFStatus();
    void StartAutoFocus(const TAutoFocusParams& P);
    // Restores what StartAutoFocus saved; a second call does nothing.
    void EndAutoFocus();
    void SPB_ACBClick(QObject* Sender);
    void SPB_EShowerClick(QObject* Sender);
    void MenuEGunFilamentOnOffClick(QObject* Sender);
    void SPB_MovingAVGClick(QObject* Sender);
    // The window's StartupFinished (the main window's or the side panel's).
    [[nodiscard]] bool ToolsStarted() const;

public:
    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----

public:
    // ---- detectors, scan rotation, printing, export and import, holder limits ----
    // The scan rotation of the window's screen, one routine for both windows
    // (shell/strips/scan/ScanRotation.cpp). The angle box keeps the operator's
    // last five entries (items 0-4, newest first) above the stage
    // controller's five scan-rotation presets (items 5-9); its texts use the
    // stage-address notation. Pressed, the button applies the box's text;
    // released, it sends 0. With the same beam on both screens the other
    // window's button and arrows follow.
    void BtnScanRotClick(QObject* Sender);
    // Parses the box, keeps the history and, with the button down, sends the
    // angle. A text that does not parse beeps and changes nothing.
    void ApplyTypedScanRotation();
    // One jog step while the button is down; steps closer together than the
    // jog interval are dropped.
    void UpDown_ScanRotClick(QObject* Sender, TUDBtnType Button);
    void CbBox_ScanRotAngleDropDown(QObject* Sender);
    // Enter presses the button and applies the box; the key is swallowed.
    void CbBox_ScanRotAngleKeyDown(QObject* Sender, int& Key);
    void CbBox_ScanRotAngleClick(QObject* Sender);
    // Time of the last jog step (invalid before the first).
    QDateTime LastScanRotStep;
    // Ten items in the box and the handlers on the controls.
    void InstallScanRotation();

    // Printing of the monitors or of the screen's image (shell/main/print/).
    // "Print Out (Ctrl+Print)": the screen's application window comes
    // forward, then the print with the target and printer dialogs.
    void SPB_PrinterClick(QObject* Sender);
    // The print: "Cannot Find Printer" without a printer; the live image
    // stops unless processing runs; the desktop is captured to "Screen.bmp";
    // with AskUser the "Printing Target" and printer dialogs; then the main
    // window prints the monitors from the second on (one a page) or, when
    // PrintStacked, all of them on one page; the side panel prints monitor 1.
    // Each page picture is kept as "PrintImgMain.bmp" / "PrintImgSub.bmp".
    // Any failure while printing: "Printer Not Ready!".
    void PrintScreens(bool AskUser);
    // Set by Ctrl+Print Screen (with two monitors or more); cleared by the
    // printer button.
    bool PrintStacked = false;

    // Export and import of the screen's image (shell/main/).
    // The screen's raw image, in 24-bit colour with the screen's overlay and
    // annotations drawn over it, as a bitmap file; false when it could not be written.
    bool SaveScreenImage(const QString& FileName);
    // "Export Image": BMP, TIFF (below 3000 pixels each way) or JPEG at quality 100.
    TSaveDialog ExportImageDialog;

public:
    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----
    // The adjust menu's and the tool buttons' commands, one routine for both
    // strips (shell/menus/MenuCommands.cpp). Each shows its window, or does
    // nothing while that window does not exist.
    void Menu_BeamCondClick(QObject* Sender);
    void MenuPhotoScanPropertiesClick(QObject* Sender);
    void Menu_StageCtrlClick(QObject* Sender);
    void Menu_StageSearchClick(QObject* Sender);
    void Menu_EuCalcClick(QObject* Sender);
    void Menu_SEMAdjustClick(QObject* Sender);
    void Menu_OptAdjClick(QObject* Sender);
    void Menu_FocusStigmaClick(QObject* Sender);
    void Menu_FIBAdjustClick(QObject* Sender);
    // The A-type SEM's adjust window with the option "ASEM", else the J-type's.
    void Menu_JSEMAdjustClick(QObject* Sender);
    void Menu_ArIonAdjustClick(QObject* Sender);
    void Menu_2ndFIBClick(QObject* Sender);
    void Menu_ApInitializeClick(QObject* Sender);
    // Gamma correction off, a preset on (the item "Preset 1" or "Preset 2"
    // as sender), or the gamma dialog.
    void Menu_2Contrast_OffClick(QObject* Sender);
    void Menu_2Contrast_PresetClick(QObject* Sender);
    void Menu_2Contrast_SettingClick(QObject* Sender);
    void FineShiftAdjustClick(QObject* Sender);
    void ACBinputClick(QObject* Sender);
    void AFsetupSIMClick(QObject* Sender);
    void AFsetupSEMClick(QObject* Sender);
    void SPB_PositionMemorClick(QObject* Sender);
    void SPB_EucentricClick(QObject* Sender);
    void KyrBtnBrightChartClick(QObject* Sender);
    // The image store: on one monitor of at most 1280 pixels where the
    // active window is; otherwise on the monitor left of the primary one,
    // with its extra view on the main screen.
    void SPB_FileSaveClick(QObject* Sender);

public:
    // ---- wafer robots and sample loader ----

public:
    // ---- strip layout and reduced scan ----
    // The panels a strip is laid out in (shell/strips/StripLayout.h): the
    // scan control (image conditions over the scan tools) and the pages.
    TPanel* Panel_ScanCotrol = nullptr;
    TPanel* Panel_ImageCond = nullptr;
    TPanel* Panel_ImageTool = nullptr;
    TGroupBox* GroupBox_ImageScale = nullptr;
    TGroupBox* GroupBox_ScanSpeed = nullptr;
    TPanel* Panel_MultiOp = nullptr;
    // "Reduce Scan" on the Image page: a smaller scan area inside the
    // screen's image (shell/strips/scan/ReduceScan.cpp).
    TKyrBtn* SPB_ReduceScan = nullptr;
    void CreateReduceScanButton(QWidget* page);
    // With the start-up finished and a scan control: the screen's reduced
    // scan follows the button. Switched on while the image is still, the
    // mouse drags the scan area; switched off, the box shows the screen's
    // magnification again.
    void SPB_ReduceScanClick(QObject* Sender);
    // A dragged area (image coordinates, Y upward, any two corners) becomes
    // the screen's scan area and the reduced scan comes on.
    void SetReduceScanArea(int X1, int Y1, int X2, int Y2);
};
