#pragma once
// The main window: the narrow control strip (256 x 1024) right of the
// start-up screen on the last monitor, and the application's main form. It
// makes the system information, the system configuration, the installed
// options and the access switches while it is created, keeps the database
// alias on the common data location, lies under its cover panel until a user
// logs in, brings the start-up screen to the front, hands the hardware
// servers' events on, and keeps the display-information switches of the
// image overlay in "KyrDispInfo.ini". Closing it ends the program; Alt+F4 is
// refused.

#include <cstdint>
#include <vector>

#include <QDateTime>
#include <QRect>
#include <QStringList>

#include "foundation/config/InstalledOptions.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "foundation/windows/ScreenTools.h"

class QAction;
class QMenu;
class QTableView;
class TDefectMap;
class TableModel;
class TAccessCtrl;
class TCheckBox;
class TKYRStatusLabel;
class TLabel;
class TPageControl;
class TTabSheet;
class TTimer;
class TGroupBox;
class TKYRDragLine;
class TSequencer;
class QEvent;
class TKYRSpeedButton;
class TKyrGroupBox;
class TKyrBtn;
class TOption;
class TPanel;
class TScanOperation;
class TSpeedButton;

class TForm_KyrMain : public TForm, public TScreenTools
{
    Q_OBJECT
public:
    explicit TForm_KyrMain(QWidget* parent = nullptr);
    ~TForm_KyrMain() override;

    TPanel* Panel_AppSelect;
    TKYRSpeedButton* SPB_StartupSp;
    TKYRSpeedButton* SPB_Image; // "Large View"
    // The maintenance and service applications, shown by the user's level.
    TKYRSpeedButton* SPB_Mainte;
    TKYRSpeedButton* SPB_Service;
    // The adjustment menu; its items are shown by the user's level.
    QMenu* PopupMenuOptAdj;
    QAction* Menu_BeamCond;
    QAction* MenuPhotoScanProperties;
    QAction* Menu_StageCtrl;
    QAction* Menu_StageSearch;
    QAction* Menu_EuCalc;
    QAction* Menu_OptAdj;
    QAction* Menu_SEMAdjust;
    QAction* Menu_JSEMAdjust;
    QAction* Menu_FIBAdjust;
    QAction* Menu_ArIonAdjust;
    QMenu* Menu_2Contrast;
    QAction* Menu_2Contrast_Setting;
    QAction* AFsetupSIM;
    QAction* AFsetupSEM;
    QAction* Menu_2ndFIB;
    TTimer* TimerStageLimitMonitor;

    // The "Status" page: lamps of the ion source, the vacuum and the holder,
    // and the five stage positions (shell/events/StatusPage.cpp).
    TPageControl* PageCtrl_MultiOp;
    TTabSheet* Sheet_ImageCtrl;
    TTabSheet* Sheet_Status;
    TTabSheet* Sheet_DieMap;
    TKYRStatusLabel* SLabel_IonNow;
    TKYRStatusLabel* SLabel_VacNow;
    TKYRStatusLabel* SLabel_TopNow;
    TKYRStatusLabel* SLabel_SubChamberNow;
    TGroupBox* GroupBoxStagePosi;
    TLabel* Label_AdrX;
    TLabel* Label_AdrY;
    TLabel* Label_AdrZ;
    TLabel* Label_AdrT;
    TLabel* Label_AdrR;
    TTimer* TimerMonitor;
    // Lies over the whole client area while nobody is logged in.
    TPanel* CoverPanel = nullptr;
    // The overlay switches ("Display Information " on the Status page).
    TGroupBox* GpBox_DispInfo;
    TCheckBox* CkBox_MicronBar;
    TCheckBox* CkBox_Coordinate;
    TCheckBox* CkBox_Optics;
    TCheckBox* CkBox_DateTime;
    TCheckBox* CkBox_UserName;
    TCheckBox* CkBox_Title;
    TCheckBox* CkBox_Memo;
    TCheckBox* CkBox_CrossMark;
    // The overlay's colours and grid (Windows colour values).
    uint32_t DispInfoColor = 0x00FF00;
    uint32_t DispBackColor = 0xFFFFFF;
    bool DispPaintInfoBack = false;
    uint32_t DispMicronBarColor = 0x000000;
    uint32_t DispMicronBarBackColor = 0xFFFFFF;
    bool DispPaintMicronBarBack = true;
    int DispGridSize = 2;
    int DispGridPenWidth = 2;
    // Line style of the processing areas (0 bold, 1 fine, 2 dot, 3 dash,
    // 4 transparent); the process view takes it and sets it.
    int ProcLineStyle = 1;
    bool MoveLocked = false;
    bool SizeLocked = false;
    // The installed options and access switches this window reads and owns;
    // other areas reach them through foundation/config/InstalledOptions.h.
    TOption*& Option = KyrOption;
    TAccessCtrl*& AccessCtrl = KyrAccessCtrl;
    // Set once by the start-up after the last window is created and the
    // splash is gone; until then server events and tool actions are dropped.
    bool StartupFinished = false;
    // Acceleration-voltage index of the ion column (5: 30 kV); the ion
    // condition changes keep it, the blanking waits are corrected by it.
    uint8_t AccIndex = 5;
    // Probe current (pA) of the present ion condition.
    double ProbeCurrent = 0.0;
    // Magnification table set B and its wider ranges are in use.
    bool ModelTableB = true;
    // The field-of-view texts of list modes 1, 2 and 3.
    QStringList MagList1;
    QStringList MagList2;
    QStringList MagList3;
    // MagList1..MagList3 by list mode; list mode 3 for any other value.
    [[nodiscard]] const QStringList& MagListOf(int mode) const;

    // Creates KyrSysInfo, reads the system configuration, creates Option and
    // AccessCtrl and registers the database alias. Raises EInOutError when
    // the system information cannot be made.
    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

    // Creates the folder "DBase" of the common data location and points the
    // alias "KyrDataBase" at it.
    static void RegisterDatabaseAlias();
    // Returns the alias to its default folder.
    static void DeleteDatabaseAlias();

    // --- Hardware events (shell/events/ServerEvents.cpp) ---
    // Handles a code of the hardware servers, then passes it to the start-up
    // screen and, except scan start and stop, to the side panel. Nothing is
    // handled or passed on before the start-up finished.
    void HandleServerEvent(int code);
    // The registered message "OLEMESSAGE" of the servers: the code is
    // handled unless it is the same announcement that already came through
    // the instrument link.
    void AppWndProc(int code);
    // The link's road: called by the start-up screen's link callback.
    void LinkServerEvent(int code);
    // The scan control's start and stop triggers become codes 1134 and 1135
    // of the window that shows that display.
    void ScanBoardStartStop(QObject* Sender, int BoardId, int TriggerType, int ScanType, int DisplayId);
    [[nodiscard]] bool IsBeamKindScanning(uint8_t Kind) const;
    [[nodiscard]] uint8_t ScanBoardOfBeam(uint8_t Kind) const;
    // Set by the photo-scan button when the live scan's restart will stop
    // the scan once without ending the photo scan.
    bool PhotoScanKeepOnce = false;
    // While the magnification list is dropped down.
    bool MagListDropped = false;

    // --- The Status page (shell/events/StatusPage.cpp) ---
    void TimerMonitorTimer();
    void RefreshStatusPage();
    void UpdateStagePositionLabels();
    void UpdateHolderLamps();
    void UpdateIonVacuumStatus();
    void ShowIonStatus(int Code);
    // Refreshes the Status page once and runs its timer only while it is shown.
    void PageCtrl_MultiOpChange(QObject* Sender);

    // --- Login and logout (shell/login/MainLogin.cpp) ---
    // Lays the window and the other windows out for the logged-in level.
    void ApplyLogin();
    // Hides every window but the start-up ones and tells the others.
    void ApplyLogout();
    // true slides the cover over the controls, false slides it away (and
    // shows the side panel where there is room for it).
    void SlideCoverPanel(bool Cover);
    void HideAllWindows();
    // The program ends: wide view off, the frame grabber closed, the ion-gun
    // and field-emission valves closed after their waits, the timers
    // stopped and the link disconnected.
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    // Refuses Alt+F4; with a user logged in, marks nobody as logged in.
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    // Enter moves the focus to the next control and is eaten.
    void FormKeyPress(QObject* Sender, char& Key);
    // The window sees its controls' typed keys before they do (made once for
    // the program, at the window's creation).
    static void InstallKeyPreview();
    // The window of an application index (0 start-up, 1 linkage, 2 process
    // view, 3 large view, 4 maintenance, 5 service, 6 measure; any other the
    // start-up window); nullptr while that window does not exist.
    [[nodiscard]] QWidget* GetApplicationForm(uint8_t Index) const;
    // Puts a scan control in place of an application window's design-time
    // placeholder: the placeholder's children move into it and it fills the
    // placeholder's parent, or, on a placeholder covering only part of its
    // parent, lies on the placeholder and follows it. Nothing happens when
    // Control is already set.
    void HostScanControl(QWidget* Placeholder, TAxScanForm*& Control);
    // The search-complete event of every hosted scan control: score and
    // level go to the windows that show the matching score.
    void ScanSearchComplete(double Score, double Level);
    // Adds the lock flags (1 no size, 2 no move) to a position change.
    void WMWindowPosChanging(unsigned& flags) const;

    // "KyrDispInfo.ini": the switches, line style, colours and grid read at
    // login; the switches written at logout; the line style when it changes.
    void LoadDisplaySettings();
    void SaveDisplaySwitches();
    void SaveProcLineStyle();
    // Debug mode 2 and above: the overlay text colour, for this run only.
    void GpBox_DispInfoClick(QObject* Sender);
    // Brings the start-up screen to the front.
    void SPB_StartupSpClick(QObject* Sender);
    // The start-up button down and what its press does, for the start-up
    // screen's logout.
    void ShowStartupScreen();
    // Screen 1 shows the large view: the view comes up, takes the screen's
    // image objects and starts its live scan.
    void SPB_ImageClick(QObject* Sender);
    // The title of the image information of the large view, the sub view,
    // the process view and the wafer-map window, each that has one, shown
    // at once.
    void SetImageTitle(const QString& Title);
    // Pictures of screen 1 are stored under the wafer of the "Map" page's map.
    [[nodiscard]] QString ScreenWaferID() const override;
    // The wafer-map window's wafer position of the stage shown again.
    void UpdateLinkageWaferPosition();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createLoginControls();
    void createStatusPage();
    void stageLimitExceeded();
    void enforceLowestMagnification();
    // Codes that came through the link and not yet through the message.
    std::vector<int> linkCodes_;
    bool closeSpontaneous_ = false;
public:
    // --- What the stage windows ask of the main window (KyrMainFormStage.cpp) ---
    // Before a stage move: shows the chamber camera's pop-up view when the
    // option "IR CCD" is installed, the Status page's "Popup" box
    // (CheckBoxPopupIRView) is ticked and the view is hidden.
    void ShowPopupIRView();
    // Starts the initialisation of all stage axes when the loader arm and
    // the minus-tilt return allow it; with stage limits on, a watch restores
    // them once every axis has finished (KyrMainFormStage.cpp).
    void StartStageInitialize();
    // Opens the stage rotation dialog with an angle (degrees) as a relative proposal.
    void ShowStageRotationDialog(double Angle);

public:
    // --- A new user's own copies (KyrMainFormUsers.cpp) ---
    // Copies every file of the common "PosiMemo" folder into the user
    // folder's "PosiMemo" (made when missing), over files of the same name.
    void BackupPositionMemory(const QString& Folder);

    // --- The Status page's stage panel and the title click (shell/events/StatusPage.cpp) ---
    // The stage position group shares Panel_StageInfo with the infrared
    // camera's group, which only a machine with the "IR CCD" option shows.
    TPanel* Panel_StageInfo = nullptr;
    TKyrGroupBox* KyrGroupBoxIRView = nullptr;
    TKyrBtn* KyrBtnOpenIRView = nullptr;
    TCheckBox* CheckBoxPopupIRView = nullptr;
    TLabel* Label_StageX = nullptr;
    TLabel* Label_StageY = nullptr;
    TLabel* Label_StageZ = nullptr;
    TLabel* Label_StageT = nullptr;
    TLabel* Label_StageR = nullptr;
    // The title panel; a click opens the system configuration for service
    // engineers, or with Ctrl moves the work between the two monitors.
    TPanel* Panel_Type = nullptr;
    void Panel_TypeClick(QObject* Sender);
    // Lays the stage position group out for a machine with or without the
    // infrared camera.
    void LayoutStagePositionGroup();
    void KyrBtnOpenIRViewClick(QObject* Sender);
    // The side panel's "Popup" box takes this one's state.
    void CheckBoxPopupIRViewClick(QObject* Sender);

private:
    // The beam of screen 1 goes on at a scan start and off at its stop
    // (shell/events/ServerEvents.cpp).
    void beamOnForScan(bool started);
    // On a machine with the tilted second ion column, a scan start selects
    // that column and a stop of screen 1's last scan gives the selection back.
    void selectTiltedFibForScan(bool started);

    // -- sample transfer (shell/main/KyrMainFormRobot.cpp) --
public:
    // On: hides the other visible windows (this one, the start-up window and
    // the sample position view stay) and disables this window; on machine
    // types 0 and 3 it shows the wait window in dark blue and yellow at
    // (500, 360). Off: hides the wait window, restores its colours, enables
    // this window and, with two or more monitors, shows the second main
    // window again.
    void SetTransferLock(bool lock);

    // Areas added side by side; each keeps its members under its own heading.
public:
    // ---- application selection, mouse action and tool gates of the screens ----
    // (shell/strips/MainAppSelect.cpp; the core is shell/strips/AppSelect.h)
    TKYRSpeedButton* SPB_Linkage = nullptr; // "Wafer Map"
    TKYRSpeedButton* SPB_Factory = nullptr; // "Process View"
    TKYRSpeedButton* SPB_Measure = nullptr; // "Measurement"
    // "Auto Execution": shares the group; down while the automatic-processing
    // window shows in the process view.
    TKYRSpeedButton* SPB_AutoProc = nullptr;
    // The application (0 start-up .. 6 measurement) active before
    // SPB_AutoProc went down; the automatic-processing window's Close puts
    // its button down again.
    uint8_t AutoProcPrevApp = 2;
    // Docks the automatic-processing window into the process view, shows the
    // process view and the information strip.
    void SPB_AutoProcClick(QObject* Sender);
    // Creates the application buttons above and gives the application
    // buttons, the mouse action and the display switches their handlers.
    void CreateAppSelectControls();
    // Place the window of the button's application and select it.
    void SPB_LinkageClick(QObject* Sender);
    void SPB_FactoryClick(QObject* Sender);
    void SPB_MainteClick(QObject* Sender);
    void SPB_ServiceClick(QObject* Sender);
    // Selects the measurement window (it is not placed).
    void SPB_MeasureClick(QObject* Sender);
    // Alt with a left click reveals the service window's option page; any
    // other click hides it again.
    void SPB_ServiceMouseUp(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // The application on screen 1 (also run by other windows).
    void SelectApplication(uint8_t Index);
    // The side panel's application buttons follow the selection.
    void SyncSubAppButtons(uint8_t Index);
    void SetMagListMode(uint8_t Mode);
    // When SPB_AutoProc is up, the automatic-processing window's close
    // button runs (every application button ends with it).
    void CloseAutoProcWindow();
    void ShowStartupApp();
    void ShowLinkageApp();
    void ShowProcessViewApp();
    void ShowImageApp();
    void ShowMainteApp();
    void ShowServiceApp();
    void ShowMeasureApp();
    void RdGroup_MouseActionClick(QObject* Sender);
    void CkBox_CrossMarkClick(QObject* Sender);
    void CkBox_MicronBarClick(QObject* Sender);
    void CkBox_CoordinateClick(QObject* Sender);
    void CkBox_OpticsClick(QObject* Sender);
    void CkBox_DateTimeClick(QObject* Sender);
    void CkBox_UserNameClick(QObject* Sender);
    void CkBox_TitleClick(QObject* Sender);
    void CkBox_MemoClick(QObject* Sender);
    // The six overlay colours into an overlay (nothing for nullptr).
    void CopyInfoColorsTo(TKYRDispInfo* Overlay);
    void ApplyDispInfoSettings();
    // The gates of screen 1's scan tools, run when its application changes.
    void EnableImageControls();
    void DisableImageControls();

public:
    // ---- side panel, magnification, scan speed and condition buttons ----
    // Screen 1's zoom, magnification box, scan speeds and image sizes
    // (shell/strips/scan/MainZoom.cpp).
    // The image-size items " 250x250", " 500x500", " 800x800" of the
    // scan-size menu.
    QAction* Menu250 = nullptr;
    QAction* Menu500 = nullptr;
    QAction* Menu800 = nullptr;
    // The scan-size popup of the image tools: the three sizes and "Remote
    // Control" with "ON" and "OFF" (shown from user level 3).
    QMenu* PopupScanSize = nullptr;
    QMenu* MenuRemoteCtrl = nullptr;
    QAction* MenuRemoteOn = nullptr;
    QAction* MenuRemoteOff = nullptr;
    void PopupScanSizePopup(QObject* Sender);
    // Either item stops screen 1's live image.
    void RemoteCtrlSwitchClick(QObject* Sender);
    // The popups of the laid-out tool panels: the scan sizes on the image
    // tools, the adjust menu on the beam-condition area.
    void AttachStripPopups();
    // Creates the size items and wires the zoom buttons, the box, the
    // speeds and the condition buttons.
    void CreateStripHandlers();
    // Left button only: one step and the repeat starts (down) or stops (up).
    void SPB_MagUpMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void SPB_MagUpMouseUp(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void SPB_MagdownMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void SPB_MagdownMouseUp(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // The same for the application's key and mouse filter.
    void MagUpPress(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MagUpRelease(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MagDownPress(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MagDownRelease(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Every 200 ms while enabled: the middle button held zooms in at or above
    // its press point and out below it; otherwise the timer's Tag decides.
    void Timer_MagCtrlTimer();
    void CbBox_MagDropDown(QObject* Sender);
    void CbBox_MagChange(QObject* Sender);
    void CbBox_MagExit(QObject* Sender);
    // The box shows the screen's index; the image information follows.
    void UpdateMagCombo();
    // The five speed buttons; any other sender does nothing.
    void RdGroup_ScanSpeedClick(QObject* Sender);
    // The size items set screen 1's scan area and turn the reduced scan on.
    void SPB_ImageSizeChangelClick(QObject* Sender);

    // Screen 1's condition buttons and the condition-changed message
    // (shell/strips/MainConditions.cpp).
    void SPB_ScanClick(QObject* Sender);
    void ChangeBeamConditionForSEM(QObject* Sender);
    // The condition changed: both strips put their buttons down as the
    // model stands, the maintenance window refreshes its SEM display.
    void WMUser200();
    // Accepted and ignored.
    void WMUser106();

protected:
    // The window messages the beam conditions send to this window.
    bool event(QEvent* e) override;

public:

public:
    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----
    // --- Scan boards (shell/strips/scan/ScanBoards.cpp) ---
    // The scan operations the windows share around a scan control; made by
    // SetupScanBoards and owned by this window.
    TScanOperation* ScanOperation = nullptr;
    // Hosts the application windows' scan controls with their display and
    // board ids, attaches the boards' events to the linkage window's control
    // and initialises the boards from "scan.idm" in the program folder.
    void SetupScanBoards();
    // The flags the boards are initialised with (debug mode, blue key,
    // correlation matching).
    [[nodiscard]] static int ScanBoardInitFlags();
    // A board's interrupt: logged in the scan-information window for
    // engineers when it carries an error or an unexpected input.
    void ScanBoardDspIrq(QObject* Sender, int BoardId, int DIO, int Error);
    // The boards' automatic functions set and read optics and signal values
    // (board 1 is the electron beam's).
    void ScanBoardSetExternal(QObject* Sender, int Board, int InfoType, double Value);
    void ScanBoardGetExternalReq(QObject* Sender, int Board, int InfoType1, int InfoType2);
    // The objective lens fine value is on the boards' 0..10 scale of the
    // electron column; false, with a message, when it is not.
    [[nodiscard]] static bool BoardOLFineInRange(double value);
    // The program's five cursors into the screen's cursor table
    // (shell/main/CursorTable.cpp).
    static void LoadCursorTable();

    // --- The first showing and the option layout (shell/main/) ---
    // Runs once, at the first showing after the start-up finished: hosts the
    // scan controls, lays the windows out by machine kind and installed
    // options, writes the title and puts the instrument into its initial
    // state. Later showings (after a transfer lock) change nothing.
    void FormShow(QObject* Sender) override;
    bool FirstShowDone = false;
    // The installed options on the controls of this and the other windows;
    // also run by the service window after the option list was edited.
    void ApplyOptionLayout();
    // The model of the title: a server-reported name containing "9" wins
    // (FromServer set); otherwise the configured machine type (low seven
    // bits), with "3" as its fourth character on an IOS2 column.
    [[nodiscard]] static QString TitleModel(uint8_t MachineType, int32_t IosType, const QString& ServerModel,
        bool* FromServer = nullptr);
    // Writes "<model>  Ver .<version>" into Panel_Type; a server model with
    // "9" sets the system configuration's machine type to 6.
    void ShowTitle();
    // Panel_Version's colour and hint for the hardware, grabber and debug mode.
    struct TVersionMarks {
        bool Colored = false;
        uint32_t Color = 0;
        QString Hint;
    };
    [[nodiscard]] static TVersionMarks VersionMarks(uint8_t HardState, uint8_t Genesis, int DebugMode);
    // The magnification index range of a beam kind (0 ion, 1 electron, 3 argon).
    struct TMagRange {
        int32_t Min = 0;
        int32_t Max = 0;
    };
    [[nodiscard]] static TMagRange MagIndexRange(bool TableB, uint8_t Kind);


public:
    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----
    // Index of the ion condition whose charge-neutralize file the monitoring
    // SEM runs; 16 while none is (shell/strips/scan/MainNeutraliser.cpp).
    uint8_t LastNeutralizeCondition = 16;
    // The SEM magnification index screen 1 had at the first showing, kept
    // with the neutraliser's state.
    int32_t EShowerSemMagIndex = 0;
    // The monitoring SEM takes the current ion condition's neutralize file,
    // once per condition; the first time the SEM's own condition is parked
    // in "Temp.sem". False, after a message, when none is registered or the
    // file is missing.
    bool LoadNeutralizeCondition();
    // After neutralising: the parked SEM condition comes back once and
    // LastNeutralizeCondition is 16 again.
    void RestoreSemAfterNeutralize();
    // Screen 1's beam switch (shell/beam/MainBeamSwitch.cpp): true after the
    // electron beam was chosen, false after the ion beam (the stage search's
    // tile search reads it).
    bool LastBeamIsEB = false;
    // The ion condition Wide View returns to when it is released.
    uint8_t WideViewReturnCondition = 0;
    // Gives the beam buttons, Wide View, "File" and the A-type SEM's manual
    // controls their handlers (made here when the window has none).
    void InstallBeamSwitch();
    void KyrBtn_FIBEBClick(QObject* Sender);
    void KyrBtn_WideViewClick(QObject* Sender);
    void SpeedButtonOpenDlgForSemConditionClick(QObject* Sender);
    void KyrBtn_ASEMAdjClick(QObject* Sender);
    void CkBox_ASemHiCurrentClick(QObject* Sender);
    void CbBox_ASEMApNoChange(QObject* Sender);
    // The acceleration box: a chosen item, Enter or leaving the box.
    void CbBox_ASEMAccChange(QObject* Sender);
    void CbBox_ASEMAccExit(QObject* Sender);

public:
    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----
    // Centring a point of a live image (shell/strips/scan/Centring.cpp). The
    // offset is in micrometres along the stage axes (X right, Y up).
    struct TCenterOffset {
        double X = 0.0;
        double Y = 0.0;
    };
    // The drag line of the last centring and the timer that marks the centre
    // 200 ms after the move (made on the first centring).
    TKYRDragLine* CenterDragLine = nullptr;
    TTimer* CenterTimer = nullptr;
    // Shows the drag line's dropped line and centres its start point.
    void CenterOnDragLine(TKYRDragLine* DragLine);
    // Brings the point at Offset to the centre by stage, beam or both; Moved
    // is what the stage moved. The drag line's centring type and the Z
    // safety are restored on every way out.
    void CenterPoint(TKYRDragLine* DragLine, const TCenterOffset& Offset, TCenterOffset& Moved);
    // The beam's part; Remain is what is left for the stage.
    void ShiftBeamToPoint(TKYRDragLine* DragLine, const TCenterOffset& Offset, bool BeamOnly, double Tilt,
        uint8_t TiltDirec, uint8_t BeamSrc, TCenterOffset& Remain);
    void CenterDoneTimer();
    // Screen 1's magnification from a field of view, and that many steps wider.
    void SetMagIndexFromFov(double Fov);
    void SetMagIndexFromFovLess(int Steps, double Fov);
    // The step of the field of view lowered by Steps, within 0..23.
    void SetMagIndexBelowFov(double Fov, int Steps);
    // Screen 1's pixel dwell at its present scan speed is below 0.3 us.
    [[nodiscard]] bool IsShortDwell() const;

    // The application's message filter (shell/menus/AppMessageFilter.cpp):
    // wheel and middle button zoom the live screens, function keys are the
    // program's shortcuts, whichever window has the focus. True: handled,
    // the event goes no further. Nothing is taken before start-up finished.
    [[nodiscard]] bool AppMessageFilter(QObject* Receiver, QEvent* Event);
    // One monitor: always; two or more: the cursor is at or right of
    // monitor 1's left edge.
    [[nodiscard]] bool IsMouseOnScreen1() const;

    // Stage services (KyrMainFormStage.cpp): the completion watch of a stage
    // initialisation, the HR-limit switch by tilt and the map callbacks.
    TSequencer* StageInitSeq = nullptr;
    TTimer* TimerStageInitialMonit = nullptr;
    bool StageInitRetry = false;
    int LowTiltCount = 0;
    // The watch gives up when no axis starts initialising within this time
    // after the command, or the initialisation does not finish within the
    // second bound.
    static constexpr int64_t kStageInitStartMs = 10000;
    static constexpr int64_t kStageInitFinishMs = 300000;
    int64_t StageInitStartedAt = 0;
    bool StageInitBegun = false;
    // Creates the stage-service timers and installs the message filter.
    void CreateStageServices();
    void TimerStageInitialMonitor();
    void TimerStageLimitMonitorTimer();
    void MapMoveStage(int X, int Y, int Z, int T, int R);
    void MapGetStagePosition(int& X, int& Y, int& Z, int& T, int& R);
    // Gives the Z, R and RZ correction maps the data folder, the rotation
    // centre and the two stage operations above (shell/main/MainShow.cpp).
    void InstallCorrectionMaps();
    // The sample-transfer wait of the start-up window (the transfer lock).
    void ShowTransferWait(bool Show);

private:
    bool functionKey(int key);
    int32_t stageInitStepA();
    int32_t stageInitStepB();
    int32_t stageInitStepC();
    void endStageInitWatch();

public:

public:
    // ---- detectors, scan rotation, printing, export and import, holder limits ----
    // The detector of screen 1 (shell/strips/scan/): secondary electrons,
    // secondary ions or the optical microscope's camera; one group, one down.
    TPanel* PnlDetector = nullptr;
    TKyrGroupBox* KyrGroupBoxDetector = nullptr;
    TSpeedButton* BtnDetecElec = nullptr;
    TSpeedButton* BtnDetecIon = nullptr;
    // " Processing......." over the detector group while a change runs;
    // made on the first change.
    TLabel* ProcessingLabel = nullptr;
    void BtnDetecIonClick(QObject* Sender);
    void BtnDetecElecClick(QObject* Sender);
    // Camera picture on screen 1, or back to the beam; refused while
    // processing runs; nothing at all when screen 1 already shows it.
    void BtnDetecCamClick(QObject* Sender);
    // Tag := 1 when the pressed button was already down, else 0.
    void BtnDetecMouseDown(QObject* Sender);
    void ShowProcessingLabel(bool On);
    // Ctrl+Print Screen: all monitors stacked on one page.
    void PrintAllMonitors();
    void CreateDetectorControls();

public:
    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----
    // The map page (shell/main/KyrMainFormDefect.cpp): the defect map and
    // list are views onto the linkage window's defect table; a pick drives
    // the stage there and is mirrored in the linkage window.
    TPanel* PnlDefectID = nullptr;
    TKyrBtn* SPB_PrevID = nullptr;
    TKyrBtn* SPB_NextID = nullptr;
    TPanel* Panel_DispID = nullptr;
    TLabel* Label_DefectID = nullptr;
    TPanel* Panel_DieMap = nullptr;
    TDefectMap* DefectMap = nullptr;
    TPanel* PanelWaitMessage = nullptr;
    TPanel* Panel_DefectList = nullptr;
    QTableView* DBGridDefectData = nullptr;
    TableModel* DataSourceDefectData = nullptr;
    // The map's wafer record and die map, as the linkage window's map has them.
    TableModel* DataSourceWaferData = nullptr;
    TableModel* DataSourceDieMap = nullptr;
    void CreateDefectPage();
    // The list and the map onto the linkage window's wafer, die-map and
    // defect tables.
    void ConnectDefectData();
    void DBGridDefectListTitleClick(int column);
    void DBGridDefectDataCellClick(int column);
    void SPB_NextIDClick(QObject* Sender);
    void SPB_PrevIDClick(QObject* Sender);
    void DefectMapMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A defect chosen on the page's map: with the live image on, the
    // picture's information is read afresh.
    void DefectMapSelect(QObject* Sender);
    // The stage position (X0, Y0) carried from one stage rotation to another.
    void CalcStagePosition(double& X, double& Y, double FromAngle, double ToAngle, double X0, double Y0);
    // The signal tower (shell/main/KyrMainFormTower.cpp): its timer exists
    // only with a tower option; StartSignalTower sets the starting lamps and
    // creates it.
    TTimer* TowerTimer = nullptr;
    void StartSignalTower();
    void TowerTimerTimer(QObject* Sender);
    [[nodiscard]] bool IsTowerAlarm();
    // The clock of the title strip and the slide show
    // (shell/main/KyrMainFormClock.cpp). Panel_Version's caption "Stage
    // Moving" shows while Panel_Type and Panel_Time are hidden.
    TPanel* Panel_Version = nullptr;
    TPanel* Panel_Time = nullptr;
    TLabel* KyrLabel_PauseDisp = nullptr;
    TTimer* Timer_NowTime = nullptr;
    void CreateClockPanels();
    void Timer_NowTimeTimer(QObject* Sender);
    void SlideShowStep();
    // Time of the last slide; invalid before the first.
    QDateTime LastSlideTime;
    // The menus and tool buttons of the strip (shell/menus/MainMenus.cpp).
    // The adjust menu's items the login layout does not make.
    QAction* Menu_FocusStigma = nullptr;
    QAction* Menu_ApInitialize = nullptr;
    QAction* Menu_2Contrast_Off = nullptr;
    QAction* Menu_2Contrast_Preset1 = nullptr;
    QAction* Menu_2Contrast_Preset2 = nullptr;
    QAction* FineShiftAdjust = nullptr;
    QAction* ACBinput = nullptr;
    // Over the map page's list and map.
    QMenu* PopupMenuDefectMap = nullptr;
    QAction* MenuZoomIN = nullptr;
    QAction* MenuZoomOUT = nullptr;
    QAction* MenuEditClassCode = nullptr;
    QAction* MenuAppendDefectData = nullptr;
    QAction* MenuExportKrfFile = nullptr;
    // Over the service button.
    QMenu* PopupOLEServer = nullptr;
    QAction* OLEServer1 = nullptr;
    TPanel* Panel_ImageSave = nullptr;
    TKyrBtn* SPB_PositionMemor = nullptr;
    TKyrBtn* SPB_FileSave = nullptr;
    TKyrBtn* SPB_Printer = nullptr;
    TKyrBtn* SPB_Eucentric = nullptr;
    TKyrBtn* KyrBtn_EDS = nullptr;
    // Hidden at design; the option layout shows it in KyrBtn_EDS's place.
    TKyrBtn* KyrBtnBrightChart = nullptr;
    void CreateMenus();
    // The adjust menu's items as they stand when it opens over Source:
    // "Aperture Initialize" only over the maintenance window's image-adjust
    // panel, the gamma ticks as the instrument reports, and the auto-focus
    // setups only where their windows exist.
    void PopupMenuOptAdjPopup(QWidget* Source);
    // The class-code and KRF items need the option "KRF Client Tool".
    void PopupMenuDefectMapPopup();
    void MenuZoomINClick(QObject* Sender);
    void MenuZoomOUTClick(QObject* Sender);
    void OLEServer1Click(QObject* Sender);
    // The EDS notice window, made once, in EDS mode; the chamber's infrared
    // light goes off.
    void KyrBtn_EDSClick(QObject* Sender);

public:
    // ---- wafer robots and sample loader ----

public:
    // ---- strip layout and reduced scan ----
    // Places the controls the window's areas made into the strip's panels,
    // top to bottom under the application buttons: the scan control, the
    // image-save row and the pages.
    void LayOutStrip();

};

extern TForm_KyrMain* Form_KyrMain;


// The display-information file in a common data location and its section.
[[nodiscard]] QString DispInfoFile(const QString& homePath);
inline constexpr const char* kDispInfoSection = "DESPLAY_SECTION";
// The logout's texts: the time "hh:mm:ss mm/dd" and the time logged in
// "dd hh:mm:ss" (dd counting whole days; "-- --:--:--" when the clock is
// earlier than the login).
[[nodiscard]] QString LogoutTimeText(const QDateTime& now);
[[nodiscard]] QString LoginDurationText(int64_t nowMs, int64_t loginMs);
