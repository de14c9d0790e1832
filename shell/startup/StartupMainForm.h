#pragma once
// The start-up window: the first screen the operator sees (1024 x 1024 on the
// last monitor, left of the main window's strip) and the owner of the GUI
// thread's instrument link. Its creation builds the link, hands the hardware
// servers' events to the main window, tells the link which SEM column is
// fitted, points the ion-column control at its controller, waits for the
// real-time controller to boot, and arranges the screen for the machine type.
// Until a user logs in, the login cover hides the equipment commands and
// only Login, Message, Lock and Exit can be used.
//
// Layout: the login column on the right (login door, equipment commands,
// login cover), and on its left the ion-column control above the vacuum
// panel, the optics and high-voltage groups, the stage address, the SEM, Tilt
// FIB and door groups and the equipment-state panel.

#include <array>
#include <cstdint>
#include <memory>

#include <QRect>
#include <QString>

#include "foundation/link/InstrumentLink.h"
#include "platform/vcl/Forms.h"

class QLabel;
class TActiveIonCtrlX;
class TComboBox;
class TGroupBox;
class TKyrBtn;
class TKyrCom;
class TKyrGroupBox;
class TKYRStatusLabel;
class TPowerLabel;
class TLabel;
class TMainLinkCalls;
class TPanel;
class TShape;
class TStatusBar;
class TTimer;
class TVacuumFormX;
class Table;

// The GUI thread's instrument link, used by every window of the GUI thread;
// the start-up window builds it. nullptr until then.

class TStartupForm : public TForm
{
    Q_OBJECT
public:
    // Boot waits: polls one second apart.
    static constexpr int kVmeBootPolls = 121;
    static constexpr int kTronBootPolls = 31;
    static constexpr int kTronSwitchAfter = 10;

    explicit TStartupForm(QWidget* parent = nullptr);
    ~TStartupForm() override;

    // -- Components
    TStatusBar* StsBarStartup;
    TPanel* PnlLoginBase;
    TPanel* PnlLoginCtrl;
    TPanel* PnlLoginDoor;
    TKyrBtn* BtnLogin;
    // Shown only while the hardware servers are the simulated instrument's.
    TKyrBtn* BtnKnobPanel = nullptr;
    TGroupBox* GroupBoxToMember;
    TKyrBtn* BtnMessage;
    TGroupBox* GroupBoxAccessCtrl;
    TKyrBtn* BtnLock;
    TPanel* PnlEquipCtrl;
    TGroupBox* GroupBoxPower;
    TKyrBtn* BtnPowerOn;
    TGroupBox* GroupBoxBeam;
    TKyrBtn* BtnBeamOn;
    TKyrGroupBox* KyrGroupBeamCtrl2;
    TKyrBtn* KyrBtnEmi;
    TKyrBtn* KyrBtnHvOn;
    TKyrBtn* KyrBtnBeamOn;
    TKyrBtn* KyrBtn_SEMStart;
    TComboBox* Cb30k;
    // The four sample groups; one is shown, by machine type.
    TGroupBox* GroupBoxSample;
    TKyrBtn* BtnSampLoad;
    TKyrBtn* BtnSampUnload;
    TKyrBtn* BtnSubEvac;
    TKyrBtn* BtnSubVent;
    TGroupBox* GroupBoxSampleForRobotLoader;
    TKyrBtn* KyrBtnRobotLoader;
    TLabel* KyrLabelOpenCassetteStatus;
    TLabel* KyrLabelFoupCassetteStatus;
    TGroupBox* GroupBoxSampleForNoSubChamber;
    TKyrBtn* BtnSampleExchange;
    TKyrBtn* BtnMainEvac;
    TKyrBtn* BtnMainVent;
    // The KYR-B with sub chamber.
    TGroupBox* GroupBoxSampleForSubChamber;
    TKyrBtn* BtnExchangeWithSubChamber;
    TKyrBtn* BtnSubEvacB;
    TKyrBtn* BtnSubVentB;
    TKyrBtn* BtnValveOpen;
    TKyrBtn* BtnValveClose;
    TPanel* PnlLoginInfo;
    TLabel* LabelUser;
    TLabel* LabelStart;
    TLabel* LabelPass;
    TPanel* PnlLoginCover;
    QLabel* ImgLoginAnime;
    TKyrBtn* BtnExit;

    TPanel* StartBaseRight;
    TPanel* Startupper;
    TActiveIonCtrlX* ActiveIonCtrlX1;
    TPanel* StartLower;
    TPanel* PnlVacBase;
    TVacuumFormX* VacuumFormX1;
    TGroupBox* GroupBoxOptics;
    TGroupBox* GroupBoxHV;
    TGroupBox* GroupBoxStageAdrs;
    TLabel* StageAdrsX;
    TLabel* StageAdrsY;
    TLabel* StageAdrsZ;
    TLabel* StageAdrsT;
    TLabel* StageAdrsR;
    TGroupBox* GroupBox_SEM;
    TGroupBox* GroupBox_2ndFIB;
    TGroupBox* GroupBoxDoor;
    TKyrBtn* BtnDoorOpen;
    TKyrBtn* BtnDoorClose;
    TPanel* PanelRQ5;
    TKyrGroupBox* KyrGroupBoxColumnEB;

    TTimer* TimerMonitor;
    TTimer* TimerLogCnt;
    TTimer* TimerCassetteMonitor;
    TTimer* TimerEquipStateView;
    // The aperture table the link's aperture reader looks probe currents up in.
    std::unique_ptr<Table> TableApCtrl;

    // -- State
    bool MoveLocked = false;
    bool SizeLocked = false;
    bool LoggedIn = false;
    uint8_t LoginLevel = 0;
    int32_t LoginUserId = 0;
    QString LoginUserName;
    // The moment of the login, milliseconds since the epoch on the program clock.
    int64_t LoginTime = 0;
    bool WatchConnection = false;
    // The network-address dialog's name for it: a connection attempt is
    // under way (its Cancel clears it, so the status timer tries again).
    bool& ConnectPending = WatchConnection;
    bool ValveWorkPending = false;
    int InterlockResetCount = 0;
    std::array<uint8_t, 5> EquipState {};
    // The boot wait gave up: the program runs against a controller that
    // may not be ready.
    bool ControllerNotReady = false;

    // -- Handlers
    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormActivate(QObject* Sender);
    void FormDestroy(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    // Adds the lock flags to a position change's flags.
    void WMWindowPosChanging(unsigned& flags) const;
    // Shows the long part of a hint ("short|long": the part after the bar)
    // in panel 0 of the status bar.
    void AppHint(const QString& hint);

    // The link's system-event callback: hands the code to the main window.
    void ForwardServerEvent(int Code);
    // The start-up screen's own reaction: 1128 shows the stage address.
    void HandleServerEvent(int Code);

    // Disables the main window and the control area, and, logged in, the
    // application window in use, the side panel, the sub controller and the
    // command groups.
    void LockOperation();
    void UnlockOperation();
    // Tells the link to connect and arms the connection check.
    void Reconnect();

    // Polls the controller version: the VME kind for a version above "V4.1",
    // the Tron kind for one at or above "Ver1.00" (table set B from
    // "Ver1.00.09"). Each returns whether the controller was found ready.
    bool WaitVmeBoot();
    bool WaitTronBoot();

    // The login door (shell/login/LoginDoor.cpp). Down: the login dialog
    // decides the user, the login is recorded and the windows uncovered for
    // the user's level; up: the logout is recorded and everything covered
    // again. Refused while the lock is on.
    void BtnLoginClick(QObject* Sender);
    // Nobody may log in again before the program restarts (the common data
    // location is being moved): the main window goes back to the start-up
    // screen, a logged-in user is logged out as by the login door, and the
    // door stays shut. With nobody logged in the door just shuts.
    void LogoutForRestart();
    // Down: every window frozen; up: the login dialog must name the
    // logged-in user or a higher level.
    void BtnLockOnClick(QObject* Sender);
    // Edits the message left for the next users.
    void BtnMessageClick(QObject* Sender);
    // The time since the login in LabelPass.
    void TimerLogCntTimer();
    // The ion-column control's user level from the logged-in user's level.
    void SetIonCtrlUserLevel();
    void BtnExitClick(QObject* Sender);
    // Switches the column supplies by the power button's new state
    // (StartupPower.cpp).
    void BtnPowerOnClick(QObject* Sender);

    // Connects and places the components by the machine type.
    void ArrangeScreen();
    // The beam group's buttons with the monitoring SEM's start button among
    // them, or without it.
    void ArrangeBeamButtons(bool monitoringSem);


protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createPowerButton();
    void placeSampleGroup(TGroupBox* group);
    void bootFailed(const QString& message);
    void login();
    void logout();
    void showMemberMessage();
    void checkTransferArm();
    std::unique_ptr<TMainLinkCalls> mainLink_;
    TKyrCom* ownLink_ = nullptr;
    bool closeSpontaneous_ = false;

public:
    // The SEM start button (StartupSEMStart.cpp): writes the vacuum-log
    // event and, pressed, switches the column power on first, then the
    // maintenance window's "SEM Source" group switches the source.
    void KyrBtn_SEMStartClick(QObject* Sender);

    // Areas added side by side; each keeps its members under its own heading.
public:
    // ---- application selection, mouse action and tool gates of the screens ----

public:
    // ---- side panel, magnification, scan speed and condition buttons ----

public:
    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----

public:
    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----

public:
    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----
    // Gives the equipment commands, the ion-column control's events and the
    // status timer their handlers (called by FormCreate).
    void WireEquipmentCommands();

    // Power and beam (shell/startup/StartupBeam.cpp).
    void BtnBeamOnClick(QObject* Sender);
    void KyrBtnEmiClick(QObject* Sender);
    void KyrBtnHvOnClick(QObject* Sender);
    void KyrBtnBeamOnClick(QObject* Sender);
    void Cb30kChange(QObject* Sender);
    // The acceleration list's choice to the link: items 0..4 are 10..30 kV;
    // no choice sends 30 kV.
    void SendAccVoltage();
    // The heating question's answer (4 yes, 3 no) to the ion-column control.
    void HeatAnswer(int Answer);
    void ActiveIonCtrlX1ChangeBtn(int BtnId, bool Down, bool Blink, bool Enable);
    void ActiveIonCtrlX1KyrComboChg(int itemNo, bool Enable);
    void ActiveIonCtrlX1ChamberReq(int reqType, int reqParam1);
    void ActiveIonCtrlX1Error(int ErrorType);
    void ActiveIonCtrlX1Warning(int WarnType);
    void ActiveIonCtrlX1PowerOffReq();
    void ActiveIonCtrlX1SetOS9Req(int requestType, double Value);
    // The system error code of an ion-column error type (its absolute value).
    [[nodiscard]] static int IonErrorCode(int ErrorType);
    // Set while the Ar-gun window's HV timer runs the power button, which
    // then leaves the argon supplies alone.
    bool PowerFromArHvTimer = false;

    // Exit (shell/startup/StartupExit.cpp).
    // Switches the ion beam off as the beam button's release does and waits
    // (at most 30 s on the clock) until the column reports it off; false when
    // it stays on. Exit offers it, since the beam buttons are hidden while
    // nobody is logged in.
    [[nodiscard]] bool SwitchIonBeamOff();
    // The answer a stop signal gives for the operator: the ion beam and the
    // electron beam switched off, and the operation log told which.
    void SwitchBeamsOffForStop();
    // The SEM's acceleration (the A-type column's high voltage, the
    // field-emission source's acceleration) is on.
    [[nodiscard]] bool ElectronBeamOn() const;
    void CloseGasLines();
    void WaitAsemShutdown();
    int64_t AsemShutdownStart = 0;

    // The status monitor (shell/startup/StartupMonitor.cpp): lens values,
    // the SEM and Tilt FIB lamps and pressures, and the power, beam and
    // chamber buttons brought into agreement with the hardware once a second.
    // The value labels of the high-voltage and optics-setting groups are made
    // with the groups; CreateMonitorLabels makes the lamps and pressures.
    TLabel* CLHV = nullptr;
    TLabel* OLHV = nullptr;
    TLabel* CLSet = nullptr;
    TLabel* OLCSet = nullptr;
    TLabel* OLFSet = nullptr;
    TLabel* OLSFSet = nullptr;
    TLabel* StigmaXSet = nullptr;
    TLabel* StigmaYSet = nullptr;
    TLabel* FineXSet = nullptr;
    TLabel* FineYSet = nullptr;
    TKYRStatusLabel* SLabel_EmissionNow = nullptr;
    TKYRStatusLabel* SLabel_SEMValveNow = nullptr;
    TPowerLabel* VacValSEM = nullptr;
    TKYRStatusLabel* SLabel_2ndFIBValveNow = nullptr;
    TPowerLabel* VacVal2ndFIB = nullptr;
    void CreateMonitorLabels();
    void TimerMonitorTimer();
    // Status text in panel 0 of the status bar.
    void SetStatusText(const QString& Text);

    // Sample transfer and chamber commands (shell/startup/StartupTransfer.cpp).
    void BtnSampLoadClick(QObject* Sender);
    void BtnSubChamberClick(QObject* Sender);
    void BtnSubChamberBClick(QObject* Sender);
    void BtnSampleExchangeClick(QObject* Sender);
    void BtnMainVentClick(QObject* Sender);
    void BtnMainChamberClick(QObject* Sender);
    // The chamber commands other windows ask for (the maintenance window's
    // vacuum page): this window's own buttons go down and run their course,
    // with the vent's stage move question and supply shutdowns.
    void EvacuateMainChamber();
    void VentMainChamber();
    void EvacuateSubChamber(bool evacuate);
    void BtnExchangeWithSubChamberClick(QObject* Sender);
    void BtnValveOpenClick(QObject* Sender);
    void BtnValveCloseClick(QObject* Sender);
    void BtnDoorClick(QObject* Sender);
    // The robot loader's "Open": the sample-loader window, not modal.
    void KyrBtnRobotLoaderClick(QObject* Sender);
    // The cassette labels of the robot-loader group follow the robot
    // controller's pod sensors (machine types 4 and 5, once a second).
    void TimerCassetteMonitorTimer();
    void ShowCassetteStatus();
    // The Z-safety warning after loads and exchanges.
    void ZSafetyWarning();
    // Moves the tilt above the safety limit before an exchange; false when it
    // did not get there within 10 s (reported; the exchange stops).
    [[nodiscard]] bool TiltSafetyMove();
    // Run by the status timer: follows a running load or unload and finishes
    // the buttons when it ends.
    void TransferFollowUp();
    static constexpr int64_t kTiltSafetyMoveMs = 10000;

public:

public:
    // ---- detectors, scan rotation, printing, export and import, holder limits ----

public:
    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----

public:
    // ---- wafer robots and sample loader ----
    // The equipment-state view of the KYR-DE (shell/startup/EquipStateView.cpp):
    // five pictures of the equipment, the pressures and the sample route map
    // in PanelRQ5, redrawn by TimerEquipStateView once a second.
    QLabel* ImageMainChamber = nullptr;
    QLabel* ImageStage = nullptr;
    QLabel* ImageGas = nullptr;
    QLabel* ImageEB = nullptr;
    QLabel* ImageFIB = nullptr;
    TGroupBox* GroupBoxVacuumPressure = nullptr;
    TPowerLabel* PowerLabelMainChamber = nullptr;
    TPowerLabel* PowerLabelColumnFIB = nullptr;
    TPowerLabel* PowerLabelColumnEB = nullptr;
    TPanel* PanelSampleMapBase = nullptr;
    TShape* ShapeOpenCassette = nullptr;
    TShape* ShapeFoupCassette = nullptr;
    TShape* ShapeAirRobo = nullptr;
    TShape* ShapeAligner = nullptr;
    TShape* ShapeVacRobo = nullptr;
    TShape* ShapeIOChamber = nullptr;
    TShape* ShapeHolderPort = nullptr;
    TShape* ShapeHolderOnIoChamber = nullptr;
    TShape* ShapeHolderOnHolderPort = nullptr;
    // Builds the view's parts inside PanelRQ5 and gives the timer its handler.
    void CreateEquipStateView();
    void TimerEquipStateViewTimer();
    // Outlines the chosen sample source in magenta, the others in silver:
    // 0 open cassette, 1 FOUP cassette, 2 holder port; others none.
    void MarkSampleSource(uint8_t Source);
    void ShowSampleMap();
    void ShowMainChamberState();
    void ShowStageState();
    void ShowGasInjectorState();
    void ShowEBColumnState();
    void ShowFIBColumnState();
    // Loads the picture file of "EquipStateParts" into the image when the
    // file exists; false (image unchanged) otherwise.
    bool LoadStatePicture(QLabel* Image, const QString& FileName);
    // The picture of index (0 main chamber .. 4 FIB column) to this state:
    // loaded, and handed to the maintenance window, only when it changed.
    void SetEquipState(int Index, uint8_t State, const QString& FileName);
    // The folder of the pictures: "EquipStateParts" of the data folder.
    [[nodiscard]] static QString EquipStatePartsFolder();

};

extern TStartupForm* StartupForm;

// An elapsed time as "dd hh:mm:ss", dd counting whole days (two digits at
// least); "-- --:--:--" for a negative time.
[[nodiscard]] QString FormatElapsed(int64_t milliseconds);
