#pragma once
// The side panel: the operator strip of image screen 0, the image on monitor 0
// when two monitors are connected. So far it holds what the start-up needs of
// it (the flag that keeps hardware events and tool actions out until every
// window exists) and the tools of its screen that the screen manager sets;
// the shell lays it out and gives the tools their handlers.

#include <QRect>

#include "platform/vcl/Forms.h"
#include "foundation/windows/ScreenTools.h"

class QAction;
class QCloseEvent;
class QMenu;
class TGroupBox;
class TKyrBtn;
class TKyrGroupBox;
class TKYRStatusLabel;
class TKYRSpeedButton;
class TLabel;
class TPageControl;
class TPanel;
class TTabSheet;
class TSpeedButton;
class TTimer;
class TCheckBox;
class TSpeedButton;
class TTrackBar;
class QAction;
class QMenu;

class TForm_KyrMainSub : public TForm, public TScreenTools
{
    Q_OBJECT
public:
    explicit TForm_KyrMainSub(QWidget* parent = nullptr);

    // Set once by the start-up after the last window is created and the
    // splash is gone; until then the panel takes no server event or tool action.
    bool StartupFinished = false;

    // Codes 1128 to 1139 for screen 0, from the main window's dispatcher
    // (scan start and stop only from the scan boards of screen 0's display).
    void HandleServerEvent(int Code);

    // Areas added side by side; each keeps its members under its own heading.
public:
    // ---- application selection, mouse action and tool gates of the screens ----

public:
    // ---- side panel, magnification, scan speed and condition buttons ----
    // The panel's form, placement, first showing, layouts by option and
    // user level, condition buttons and closing (shell/strips/KyrMainFormSub.cpp,
    // shell/strips/SidePanel*.cpp).
    TPanel* Panel_Version = nullptr;
    TPanel* Panel_Type = nullptr;
    TPanel* Panel_Time = nullptr;
    TPanel* Panel_AppSelect = nullptr;
    TKYRSpeedButton* SPB_StartupSp = nullptr;
    TKYRSpeedButton* SPB_Linkage = nullptr;
    TKYRSpeedButton* SPB_Factory = nullptr;
    TKYRSpeedButton* SPB_Image = nullptr;
    TKYRSpeedButton* SPB_Mainte = nullptr;
    TKYRSpeedButton* SPB_Service = nullptr;
    TPanel* Panel_ImageSave = nullptr;
    TKyrBtn* SPB_PositionMemor = nullptr;
    TKyrBtn* SPB_FileSave = nullptr;
    TKyrBtn* SPB_Eucentric = nullptr;
    TKyrBtn* SPB_Printer = nullptr;
    TKyrBtn* KyrBtnBrightChart = nullptr;
    TPageControl* PageCtrl_MultiOp = nullptr;
    TTabSheet* Sheet_ImageCtrl = nullptr;
    TTabSheet* Sheet_Status = nullptr;
    TTabSheet* Sheet_SharingScan = nullptr;
    TTimer* TimerMonitor = nullptr;
    // Over the whole client area, hidden; the login slides it as the main
    // window's.
    TPanel* CoverPanel = nullptr;
    // The panel may not be moved or resized (but for its own placement).
    bool MoveLocked = false;
    bool SizeLocked = false;
    // How far right of monitor 0's left edge screen 0's window stands: the
    // panel's width at the left edge, 0 at the right edge.
    int PanelOffset = 256;
    // The last beam button pressed was the electron beam's.
    bool LastBeamIsEB = true;
    // Screen 0's state an auto-focus run saves and restores.
    struct TAfSaved {
        bool ReduceScan = false;
        bool Scanning = false;
        bool MovingAverage = false;
        bool Integration = false;
        uint8_t ScanSpeed = 0;
        QRect ScanArea;
    } AfSaved;
    // " Processing......." over the detectors while a change runs.
    TLabel* ProcessingLabel = nullptr;
    // While the list of CbBox_Mag is open.
    bool MagListDropped = false;

    // Placement by the monitors: two or more, the left edge of monitor 0;
    // one of 1281 pixels or more, its right edge; a narrower one hides the
    // panel for the run.
    void FormCreate(QObject* Sender) override;
    // The first showing: beams by the options, the large view on screen 0,
    // the layouts and screen 0's initial state.
    void FormShow(QObject* Sender) override;
    // Alt+F4 is refused; with a user logged in, the logout is recorded
    // unless the main window recorded it already.
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    // The ion beam leaves processing, both gun valves close, the link
    // leaves the client state and disconnects.
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;
    // Enter moves the focus to the next control and is eaten.
    void FormKeyPress(QObject* Sender, char& Key);
    // Pictures of screen 0 are stored under the wafer of the wafer-map
    // window's map (the panel has no map of its own).
    [[nodiscard]] QString ScreenWaferID() const override;
    // Adds the lock flags (1 no size, 2 no move) to a position change.
    void WMWindowPosChanging(unsigned& flags) const;
    // Puts a scan control in place of a design-time placeholder.
    void HostScanControl(QWidget* Placeholder, TAxScanForm*& Control);
    void ApplyOptionLayout();
    // By the raw level of the logged-in user.
    void ApplyUserLevelLayout();
    // The condition and speed buttons as the model stands.
    void ShowCurrentConditions();
    // Two or more monitors: the panel alternates between monitor 0's edges
    // and screen 0's window moves along.
    void Panel_AppSelectDblClick(QObject* Sender);
    // The system configuration for a user of level 3.
    void Panel_TypeClick(QObject* Sender);

    // --- Screen 0's applications (shell/strips/SubAppSelect.cpp), run by
    // the selection both screens share (shell/strips/AppSelect.h) ---
    // "OLE Server", the popup item of SPB_Service.
    QMenu* PopupMenu_Service = nullptr;
    QAction* OLEServer1 = nullptr;
    // Gives the application buttons and the popup their handlers.
    void CreateAppSelectHandlers();
    // Place the application window (beside the panel, or with Ctrl on
    // monitor 1) and select it for screen 0; an application screen 1 shows
    // sends screen 1 to its large view first.
    void SPB_StartupSpClick(QObject* Sender);
    void SPB_LinkageClick(QObject* Sender);
    void SPB_FactoryClick(QObject* Sender);
    // Ctrl counts only when the button itself is the sender.
    void SPB_ImageClick(QObject* Sender);
    void SPB_MainteClick(QObject* Sender);
    void SPB_ServiceClick(QObject* Sender);
    void SPB_ServiceMouseUp(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Shows the hardware server's own window.
    void OLEServer1Click(QObject* Sender);
    // "Display Information ": which parts of screen 0's information overlay
    // are drawn, at the foot of the Status page as on the main window (the
    // Image page is full); each box's click switches its part of the
    // overlay (the memo's also the scratch pad).
    TGroupBox* GpBox_DispInfo = nullptr;
    TCheckBox* CkBox_CrossMark = nullptr;
    TCheckBox* CkBox_MicronBar = nullptr;
    TCheckBox* CkBox_Coordinate = nullptr;
    TCheckBox* CkBox_Optics = nullptr;
    TCheckBox* CkBox_DateTime = nullptr;
    TCheckBox* CkBox_UserName = nullptr;
    TCheckBox* CkBox_Title = nullptr;
    TCheckBox* CkBox_Memo = nullptr;
    void CreateDispInfoSwitches(QWidget* page);
    void CkBox_CrossMarkClick(QObject* Sender);
    void CkBox_MicronBarClick(QObject* Sender);
    void CkBox_CoordinateClick(QObject* Sender);
    void CkBox_OpticsClick(QObject* Sender);
    void CkBox_DateTimeClick(QObject* Sender);
    void CkBox_UserNameClick(QObject* Sender);
    void CkBox_TitleClick(QObject* Sender);
    void CkBox_MemoClick(QObject* Sender);
    // The selection proper; other windows call it to put an application on screen 0.
    void SelectApplication(uint8_t Index);
    // The main window's application buttons follow a selection here.
    void SyncMainAppButtons(uint8_t Index);
    // The window of an application index (outside 0..6 the start-up window).
    [[nodiscard]] QWidget* AppWindowOf(int Index) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createLayout();
    void placeAt(int left, int top);
    bool closeSpontaneous_ = false;

public:
    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----
    // Screen 0's beam and detector controls (shell/strips/SubBeamConditions.cpp);
    // LastBeamIsEB, ProcessingLabel and MagListDropped are the panel's own, above.
    // The ion condition Wide View returns to when it is released ("View" at first).
    uint8_t WideViewReturnCondition = 0;
    // Creates the beam, condition and detector controls the panel does not
    // carry yet and gives all of them their handlers.
    void CreateBeamConditionControls();
    void KyrBtn_FIBEBClick(QObject* Sender);
    void KyrBtn_WideViewClick(QObject* Sender);
    void SPB_ScanClick(QObject* Sender);
    void ChangeBeamConditionForSEM(QObject* Sender);
    void SpeedButtonOpenDlgForSemConditionClick(QObject* Sender);
    void BtnDetecIonClick(QObject* Sender);
    void BtnDetecElecClick(QObject* Sender);
    void BtnDetecCamClick(QObject* Sender);
    void ShowProcessingLabel(bool On);
    void KyrBtn_ASEMAdjClick(QObject* Sender);
    void CkBox_ASemHiCurrentClick(QObject* Sender);
    void CbBox_ASEMApNoChange(QObject* Sender);
    // A list item chosen (Change) or the typed text confirmed by Enter or by
    // leaving the box (Exit); typing alone sends nothing to the column.
    void CbBox_ASEMAccChange(QObject* Sender);
    void CbBox_ASEMAccExit(QObject* Sender);

    // --- Screen 0's hardware events (shell/strips/SubServerEvents.cpp) ---
    // Set by the photo-scan button when the live scan's stop is its own:
    // the next scan-stopped event leaves the photo scan running once.
    bool PhotoScanKeepOnce = false;
    // Either screen shows the beam kind and its window scans.
    [[nodiscard]] bool IsBeamKindScanning(uint8_t Kind) const;

    // --- Screen 0's zoom, speeds, image sizes and reduced scan (shell/strips/SubZoom.cpp) ---
    // The image sizes " 250x250", " 500x500", " 800x800" of the scan-size popup.
    QMenu* PopupScanSize = nullptr;
    QAction* Menu250 = nullptr;
    QAction* Menu500 = nullptr;
    QAction* Menu800 = nullptr;
    // "Remote Control" with "ON" and "OFF": shown from user level 3.
    QMenu* MenuRemoteCtrl = nullptr;
    QAction* MenuRemoteOn = nullptr;
    QAction* MenuRemoteOff = nullptr;
    // Either item stops screen 0's live image.
    void RemoteCtrlSwitchClick(QObject* Sender);
    // Creates the reduce button and the size popup and wires the zoom
    // buttons, the magnification box and the speed buttons.
    void CreateZoomControls();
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
    // Every 200 ms while a zoom button is held: one step by the timer's Tag.
    void Timer_MagCtrlTimer();
    void CbBox_MagDropDown(QObject* Sender);
    void CbBox_MagChange(QObject* Sender);
    void CbBox_MagExit(QObject* Sender);
    // The box shows screen 0's index; the image information follows when live.
    void ShowMagIndex();
    // The five speed buttons; any other sender does nothing.
    void RdGroup_ScanSpeedClick(QObject* Sender);
    // Offers the sizes the scan control is wide enough for.
    void PopupScanSizePopup(QObject* Sender);
    void SPB_ImageSizeChangelClick(QObject* Sender);
    // The rectangle dragged in "Scan Area" (image coordinates, Y upward).
    void StartReduceScanArea(int X1, int Y1, int X2, int Y2) { SetReduceScanArea(X1, Y1, X2, Y2); }


public:
    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----

public:
    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----

public:
    // ---- detectors, scan rotation, printing, export and import, holder limits ----

public:
    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----
    // The clock of the title strip (shell/main/KyrMainFormClock.cpp); the
    // main window's clock tick sets it in Panel_Time, blinking Panel_Version.
    TLabel* KyrLabel_PauseDisp = nullptr;
    void CreateClockPanels();

    // The "Dual Scan" page (shell/strips/scan/DualScanPage.cpp): the machine-wide
    // two-beam settings. Nothing is kept here but the two sharing times,
    // which the screen manager holds and "KYRInitData.INI" stores.
    TGroupBox* GroupBoxSharingScan = nullptr;
    TCheckBox* CheckBoxSharingDisabled = nullptr;
    TCheckBox* CheckBoxRapidScanEnabled = nullptr;
    TGroupBox* GroupBoxSharingTimeSEM = nullptr;
    TGroupBox* GroupBoxSharingTimeSIM = nullptr;
    TSpeedButton* SpeedButtonSharingTimeSEM = nullptr;
    TSpeedButton* SpeedButtonSharingTimeSIM = nullptr;
    TGroupBox* GroupBoxDetectorSelect = nullptr;
    TGroupBox* GroupBoxSEMDetectorSelect = nullptr;
    TGroupBox* GroupBoxFIBDetectorSelect = nullptr;
    TKyrBtn* KyrBtn_DetecImage1SEM = nullptr; // "Lower"
    TKyrBtn* KyrBtn_DetecImage2SEM = nullptr; // "Upper"
    TKyrBtn* KyrBtn_DetecImageAddSEM = nullptr; // "Both"
    TKyrBtn* KyrBtn_DetecImage1 = nullptr;
    TKyrBtn* KyrBtn_DetecImage2 = nullptr;
    TKyrBtn* KyrBtn_DetecImageAdd = nullptr;
    // The upper detector's share in percent; the stored ratio is the lower's.
    TTrackBar* TrackBar_UpperLowerRatio = nullptr;
    TLabel* Label_DecUpperValue = nullptr;
    TGroupBox* GroupBox_SEMAFC = nullptr;
    TKyrBtn* KyrBtn_AFCSurface = nullptr;
    TKyrBtn* KyrBtn_AFCCross = nullptr;
    TKyrBtn* KyrBtn_AFCNone = nullptr;
    TGroupBox* GroupBox_SEMCenteringMode = nullptr;
    TKyrBtn* KyrBtn_Linkinging = nullptr; // "Link SIM"
    TKyrBtn* KyrBtn_Panning = nullptr;
    TKyrBtn* KyrBtn_PanReset = nullptr;
    TLabel* Label_SEMPanX = nullptr;
    TLabel* Label_SEMPanY = nullptr;
    TKyrBtn* KyrBtnDoubleCursor = nullptr;
    // Builds the page's controls on Sheet_SharingScan and gives them their handlers.
    void CreateDualScanPage();

    // --- The Status page (shell/strips/SubStatusPage.cpp): the lamps of
    // the ion source, the vacuum and the holder, the stage position, the
    // stage groups and the infrared view, refreshed every second while the
    // Status or the Dual Scan page is shown ---
    TKYRStatusLabel* SLabel_IonNow = nullptr;
    TKYRStatusLabel* SLabel_VacNow = nullptr;
    TKYRStatusLabel* SLabel_TopNow = nullptr;
    TKYRStatusLabel* SLabel_SubChamberNow = nullptr;
    TLabel* Label_VaccumeStatus = nullptr;
    TLabel* Label_TopPlateStatus = nullptr;
    TLabel* LabelSubStatus = nullptr;
    TPanel* Panel_StageInfo = nullptr;
    TGroupBox* GroupBoxStagePosi = nullptr;
    TLabel* Label_AdrX = nullptr;
    TLabel* Label_AdrY = nullptr;
    TLabel* Label_AdrZ = nullptr;
    TLabel* Label_AdrT = nullptr;
    TLabel* Label_AdrR = nullptr;
    TKyrGroupBox* KyrGroupBoxIRView = nullptr;
    TKyrBtn* KyrBtnOpenIRView = nullptr;
    TCheckBox* CheckBoxPopupIRView = nullptr;
    void CreateStatusPage();
    void PageCtrl_MultiOpChange(QObject* Sender);
    void TimerMonitorTimer();
    void RefreshStatusPage();
    void UpdateStagePositionLabels();
    void UpdateHolderLamps();
    void UpdateIonVacuumStatus();
    void ShowIonStatus(int Code);
    void KyrBtnOpenIRViewClick(QObject* Sender);
    // The main window's "Popup" box takes this one's state.
    void CheckBoxPopupIRViewClick(QObject* Sender);
    // The two times from "KYRInitData.INI"; a missing value, or one the
    // entry would not take (no number, below 1 ms), keeps the default
    // (130 ms SEM, 180 ms SIM).
    void LoadSharedScanTimes();
    // Both times back to the file, SEM first; false when the file could not be written.
    bool SaveSharedScanTimes();
    // The detector buttons and the ratio bar as the instrument stands, and
    // the chosen detectors applied (the panel's first showing).
    void ShowDetectorSelection();
    // Run each time the page becomes active: the detector buttons read back
    // and the sharing times shown to engineers only.
    void RefreshDualScanPage();
    // The SEM's pan offset in micrometres.
    void ShowSemPanning();
    void CheckBoxSharingDisabledClick(QObject* Sender);
    void CheckBoxRapidScanEnabledClick(QObject* Sender);
    // Asks for a new time; one that is not a number becomes 100 ms, one of
    // 0 ms or less is refused and the present time stays.
    void SpeedButtonSharingTimeSEMClick(QObject* Sender);
    void SpeedButtonSharingTimeSIMClick(QObject* Sender);
    // Also run by other windows with one of the page's buttons as sender;
    // the contrast read before the switch is kept across it.
    void KyrBtn_DetecSEMClick(QObject* Sender);
    void KyrBtn_DetecFIBClick(QObject* Sender);
    void TrackBar_UpperLowerRatioChange(QObject* Sender);
    void KyrBtn_AFCModeClick(QObject* Sender);
    void KyrBtn_SEMCenteringModeClick(QObject* Sender);
    void KyrBtn_PanResetClick(QObject* Sender);
    // Engineers (raw level 3 and above) get the screen manager's own window.
    void GroupBoxSharingScanDblClick(QObject* Sender);

    // The adjust menu over the beam conditions and the page control, the
    // tool buttons and the double cursor (shell/menus/SubMenus.cpp).
    QMenu* PopupMenuOptAdj = nullptr;
    QAction* Menu_BeamCond = nullptr;
    QAction* MenuPhotoScanProperties = nullptr;
    QAction* Menu_FocusStigma = nullptr;
    QAction* Menu_StageCtrl = nullptr;
    QAction* Menu_StageSearch = nullptr;
    QAction* Menu_EuCalc = nullptr;
    QAction* Menu_OptAdj = nullptr;
    QAction* Menu_SEMAdjust = nullptr;
    QAction* Menu_JSEMAdjust = nullptr;
    QAction* Menu_FIBAdjust = nullptr;
    QAction* Menu_ArIonAdjust = nullptr;
    QAction* Menu_ApInitialize = nullptr;
    QMenu* Menu_2Contrast = nullptr;
    QAction* Menu_2Contrast_Off = nullptr;
    QAction* Menu_2Contrast_Preset1 = nullptr;
    QAction* Menu_2Contrast_Preset2 = nullptr;
    QAction* Menu_2Contrast_Setting = nullptr;
    QAction* FineShiftAdjust = nullptr;
    QAction* ACBinput = nullptr;
    QAction* AFsetupSIM = nullptr;
    QAction* AFsetupSEM = nullptr;
    void CreateMenus();
    // As the main window's: "Aperture Initialize" only over the maintenance
    // window's image-adjust panel, the gamma ticks, the auto-focus setups
    // only where their windows exist.
    void PopupMenuOptAdjPopup(QWidget* Source);
    // Down shows the double-cursor manager, up hides it.
    void KyrBtnDoubleCursorClick(QObject* Sender);

public:
    // ---- wafer robots and sample loader ----

};

extern TForm_KyrMainSub* Form_KyrMainSub;
