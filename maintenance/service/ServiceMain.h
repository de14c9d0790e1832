#pragma once
// The service window: service engineers work on the stage, the ion and SEM
// optics, the column supplies and the option list beside the live image of
// the window's own image frame, which follows the page shown. The window
// keeps the ion column's machine constants ("KYRMachineConstant.Ini") and
// the operation panel's dial table, which other windows use. Sources by tab:
// ServiceMain.cpp the frame, ServiceMonitor.cpp the 1 s page monitor,
// ServiceImage.cpp the image frame and its mouse, ServiceMachineConstant.cpp
// the constants, ServiceOpPanel.cpp the dial table; the stage tab's pages
// in ServiceStage*.cpp, ServiceTiltRecovery.cpp, ServiceRotCenter.cpp and
// ServiceRepeat.cpp (listed where their members are declared).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QColor>
#include <QPen>
#include <QPoint>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ScreenFrameHost.h"

class QLabel;
class TCheckBox;
class TNumEdit;
class TShape;
class TSpinEdit;
class TRadioButton;
class TUpDown;
class TGroupBox;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;
class TKyrBtn;
class TKyrGroupBox;
class TKyrCom;
class TLabel;
class TMemo;
class TPageControl;
class TPanel;
class TRadioGroup;
class TScrollBar;
class TSpeedButton;
class TStatusBar;
class TStringGrid;
class TTabSheet;
class TTimer;
class TComboBox;
class TEdit;
class Table;
class QChartView;
class QLineSeries;

// The ion column's calibration values as the file keeps them. Per-acceleration
// arrays run 25, 20, 15, 10, 5, 3, 2, 1 kV; 30 kV uses the general stigma set.
struct TMachineConstant {
    double MagX = 0.0, MagY = 0.0;
    double RatioX = 0.0, RatioY = 0.0;
    double ShiftX = 0.0, ShiftY = 0.0;
    int32_t AxisX = 0, AxisY = 0;
    int32_t AxisUpX = 0, AxisUpY = 0, AxisLoX = 0, AxisLoY = 0;
    int32_t StigmaX = 0, StigmaY = 0, StigmaXM = 0, StigmaYM = 0;
    std::array<bool, 8> Adjusted {};
    // X, Y, XM, YM of each acceleration.
    std::array<std::array<int32_t, 4>, 8> KVStigma {};
    double Align1ShiftXK = 0.0, Align1ShiftYK = 0.0, Align1TiltXK = 0.0, Align1TiltYK = 0.0;
    double Align2ShiftXK = 0.0, Align2ShiftYK = 0.0, Align2TiltXK = 0.0, Align2TiltYK = 0.0;
    double DefVax = 0.0, DefVay = 0.0, DefVbx = 0.0, DefVby = 0.0;
    double DefCax = 0.0, DefCay = 0.0, DefCbx = 0.0, DefCby = 0.0;
};

// The current constants (loaded, saved, sent) and the set before the last save.
extern TMachineConstant MachineConstant;
extern TMachineConstant PrevMachineConstant;

// One row of the high-voltage slow-up table.
struct TSlowUpParam {
    double TimeConstant = 0.0;
    double UpperLimit = 0.0;
};

// An outlined square turned about its centre over the image; the mesh
// function of the optics pages shows it.
class TRotationSquare : public QWidget
{
    Q_OBJECT
public:
    explicit TRotationSquare(QWidget* owner = nullptr);
    ~TRotationSquare() override;

    QPen Pen;
    [[nodiscard]] double Angle() const { return angle_; }
    [[nodiscard]] double Size() const { return size_; }
    // Repaints only when the value changes.
    void SetAngle(double a);
    // The control is twice the side wide and high, centred on the 500-pixel image.
    void SetSize(double s);
    // The outline's four corners in control coordinates, first to fourth.
    [[nodiscard]] std::array<QPoint, 4> Corners() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double angle_ = 0.0;
    double size_ = 50.0;
};

class TForm_Service : public TForm, public TScreenFrameHost
{
    Q_OBJECT
public:
    explicit TForm_Service(QWidget* parent = nullptr);
    ~TForm_Service() override;

    // ---- frame (ServiceMain.cpp) ----
    TStatusBar* StatusBarService;
    TPageControl* PageControlService;
    TTabSheet* TabSheetIon;
    TTabSheet* TabSheetStage;
    TTabSheet* TabShtOptHard3;
    TTabSheet* TabSheetOpticsSEM;
    TTabSheet* TabPower;
    TTabSheet* TabSheetOption;

    TPageControl* PageCtrlSrvStage;
    TTabSheet* ShtStgRotCenter;
    TTabSheet* TabSheet_StagrRepeat;
    TTabSheet* TabSheet_StagrRepeat2P;
    TTabSheet* TabStgCtrl;
    TTabSheet* TabSheetOrientPara;
    TPageControl* PageStageCtrl;
    TTabSheet* TabStgCommon;
    TTabSheet* TabStgMove;
    TTabSheet* TabStgOrigin;
    TTabSheet* TabStgTrackBall;
    TKyrBtn* KyrBtnStageParam;
    TStringGrid* GridStgAdrs;
    QLabel* LblX2;
    QLabel* LblY2;
    TSpeedButton* BtnRotStart;

    TPageControl* PageOptH3;
    TTabSheet* TabShtOptH3Mag;
    TTabSheet* TabShtOptH3AxCor;
    TTabSheet* TabSheet_Axis_CorrectIOS2;
    TTabSheet* TabShtOptH3BeamShift;
    TTabSheet* TabSheet_BeamShift_IOS2;
    TTabSheet* TabShtOptH3Stigma;
    TTabSheet* TabSheet_WideView;
    TTabSheet* TabSht_BrightnessAdjust;
    TTabSheet* TabShtOptOpPanel;
    TTabSheet* TabSheet_OPPanel_Tron;

    TPageControl* PageControl_OpticsSEM;
    TTabSheet* TabSheet_OptSEMAxis;
    TTabSheet* TabSheet_OpticsSEMAFC;
    TTabSheet* TabSheet_OptSEMInitial;
    TTabSheet* TabSheet_OptASEM_MC;
    TTabSheet* TabSheet_OptASEM_AFC;
    TKyrBtn* KyrBtn_ASEMCall;

    // Image panels of the pages the live image moves onto.
    TPanel* PnlImageBase;
    TPanel* Panel_RepeatImage;
    TPanel* Panel_RepeatImage_2P;
    TPanel* Panel_RotImage;
    TPanel* Panel_OpticsH3Image;
    TPanel* Panel_OpticsSEMImage;
    // The image frame: its placeholder takes the screens' scan control.
    TPanel* PnlImageBaseI;
    QWidget* AxGen_Service_org;

    // "Optics(FIB)" labels and controls the frame and its monitor set.
    TLabel* LblMachineSelect;
    TKyrBtn* KyrBtn_SetMachineConst;
    TKyrBtn* BtnMachineSave;
    // "Picoammeter": shows the probe-current check window, which exists only
    // with "PICOAMMETER" installed; the button is disabled without it.
    TKyrBtn* KyrBtn_PicoShow;
    void KyrBtn_PicoShowClick(QObject* Sender);
    TLabel* LblMMagX3;
    TLabel* LblMMagY3;
    TLabel* LblMAxisX1;
    TLabel* LblMAxisY1;
    TLabel* LblMAxisX3;
    TLabel* LblMAxisY3;
    TLabel* LblMSfiftX3;
    TLabel* LblMSfiftY3;
    TLabel* LblMStigmaX3;
    TLabel* LblMStigmaY3;
    TLabel* LblMStigmaXM3;
    TLabel* LblMStigmaYM3;
    TLabel* Label_LoXK;
    TLabel* Label_LoXKCol;
    TLabel* Label_LoXKValue;
    TLabel* Label_LoYK;
    TLabel* Label_LoYKCol;
    TLabel* Label_LoYKValue;
    TKyrBtn* KyrBtn_StgmaGainSave;
    TScrollBar* ScrollBar_StigmaGainX1;
    TScrollBar* ScrollBar_StigmaGainY1;
    TScrollBar* ScrollBar_StigmaGainX2;
    TScrollBar* ScrollBar_StigmaGainY2;
    TLabel* Label_StigmaGainX1Value;
    TLabel* Label_StigmaGainY1Value;
    TLabel* Label_StigmaGainX2Value;
    TLabel* Label_StigmaGainY2Value;
    TMemo* Memo_MachineConstantError;
    TGroupBox* GroupBox_RatioAdjust;
    TGroupBox* GroupBox_AxisCorrect_IOS2;
    TGroupBox* GroupBox_DEF;
    TGroupBox* GroupBox_MagAdjust;
    TGroupBox* GroupBox_MagAdjustSE;
    TScrollBar* ScrollBar_MagAdjustX;
    TScrollBar* ScrollBar_MagAdjustY;
    TLabel* Label_MagAdjustXValueSE;
    TLabel* Label_MagAdjustYValueSE;
    TComboBox* ComboBox_MagAdjust;
    TLabel* Label_MaxBeamShift;
    TRadioGroup* RadioGroup_MaxBeamShift;

    // "Power": the "On" button of each supply, in the order of the table
    // the monitor follows (ion gun, I.A.U., CL, PMT, SED, CPD, SED2, SEID,
    // electron gun, gas heater).
    std::array<TSpeedButton*, 10> PowerOnButtons {};

    TTimer* TimerMonitor;

    // Overlays and the image record of the image frame.
    TKYRDispInfo* DispInfo = nullptr;
    TKYRDragLine* DragLine = nullptr;
    TImageInfo* ImageInfo = nullptr;
    TRotationSquare* RotSquare = nullptr;

    // Forbid moving and sizing while set; the main window's placement clears
    // LockPosition for the time it moves the window.
    bool LockPosition = false;
    bool LockSize = false;
    // The flags the window-position-changing handling adds: 2 forbids the
    // move, 1 the size change.
    void WMWindowPosChanging(unsigned& flags) const;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormActivate(QObject* Sender);
    void FormDestroy(QObject* Sender) override;
    void PageControlServiceChange(QObject* Sender);
    void PageControlServiceChanging(QObject* Sender, bool& AllowChange);

    // TScreenFrameHost: the image panels lime without bevels while this
    // window's screen is the active one.
    void ShowScreenActive() override;
    void ShowScreenInactive() override;

    // The text of an ion acceleration index, ending in one blank.
    static void AccIndexCaption(int index, QString& text);
    [[nodiscard]] static QString AccIndexCaption(int index);

    // The item of RadioGroup_MaxBeamShift for the link's largest beam shift:
    // 1 ("60 um") only for exactly 60, else 0 ("20 um").
    [[nodiscard]] static int MaxBeamShiftItem(double maxBeamShift) { return maxBeamShift == 60.0 ? 1 : 0; }
    [[nodiscard]] static QString MaxBeamShiftCaption(double maxBeamShift);
    // Whether the range of an item is the one in force: "60 um" when the
    // link answers 60, "20 um" when it answers 20 or less (the link gives 10
    // for every server setting up to 20, the 20 um column's).
    [[nodiscard]] static bool MaxBeamShiftInForce(int item, double maxBeamShift);

    // Asks the screen manager for the infrared-camera image on the image pages.
    void CaptureCameraImage();

    // ---- image frame (ServiceImage.cpp) ----
    // Moves the image frame onto the image panel of the page shown.
    void ArrangeImageFrame();
    void KYRDragLineDblClick();
    void KYRDragLineMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Start and end of a drag at least this far apart count as moved.
    static constexpr int kMovedPixels = 6;
    // Repeatability test steps; -1 while no test runs.
    int RepeatStep = -1;
    int RepeatStep2P = -1;
    TKyrBtn* KyrBtn_RepeatSet;
    TKyrBtn* KyrBtn_RepeatSet_2P;

    // ---- page monitor (ServiceMonitor.cpp) ----
    void TimerMonitorTimer();
    void MonitorStagePage();
    void MonitorFibOpticsPage();
    void MonitorPowerPage();

    // ---- machine constants (ServiceMachineConstant.cpp) ----
    [[nodiscard]] static QString MachineConstantFile();
    // Reads both sections into MachineConstant and PrevMachineConstant; a
    // value that is no number refuses the file (EColumnFileError naming
    // file and key) and both records stay as they were.
    void LoadMachineConstant();
    void SaveMachineConstant();
    void SendMachineConstant();
    void SendStigmaConstant(uint8_t accIndex);
    void VerifyMachineConstant();
    void SaveStigmaConstant(uint8_t accIndex);
    void LoadSlowUpParameter();
    void SaveSlowUpParameter();
    std::array<TSlowUpParam, 4> SlowUpParam {};
    // The four stigma values SendStigmaConstant sends at an acceleration.
    [[nodiscard]] static std::array<int32_t, 4> StigmaConstantFor(const TMachineConstant& mc, uint8_t accIndex);
    // Whether MachineConstant holds values that came from the file (or a
    // save): a record that did not is never sent.
    [[nodiscard]] bool MachineConstantLoaded() const { return machineConstantLoaded_; }
    // How many passes the send waits for the controller, 200 ms each.
    static constexpr int kControllerWaitPasses = 150;
    static constexpr int kVerifyAttempts = 10;

    // ---- operation-panel dial table (ServiceOpPanel.cpp) ----
    TStringGrid* GridOpPnl;
    TKyrBtn* BtnTest;
    void InitOpPanelGrid();
    void SendDialColumn(int Column);
    void SetArDial();
    void SetWideViewDial();
    void SetOLCoarseDial();
    void RestoreDials();
    void GridOpPnlKeyPress(char& Key);
    void GridOpPnlSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void GridOpPnlExit(QObject* Sender);
    // The rate settings of the "OP.Panel(Tron)" sub-page: one group a dial
    // target (FIB objective lens, FIB stigmator, SEM stigmator), five edits
    // and "Set" each.
    struct TronDialGroup {
        TKyrGroupBox* Group = nullptr;
        TNumEdit* BaseRate = nullptr;
        TNumEdit* Coef = nullptr;
        TNumEdit* MinRate = nullptr;
        TNumEdit* MaxRate = nullptr;
        TNumEdit* CoarseRatio = nullptr;
        TKyrBtn* Set = nullptr;
        uint8_t Column = 0;
        uint8_t Element = 0;
    };
    std::array<TronDialGroup, 3> TronDials {};
    TKyrGroupBox* KyrGroupBox_DIAL_FIB_OL = nullptr;
    TKyrGroupBox* KyrGroupBox_DIAL_FIB_Stigma = nullptr;
    TKyrGroupBox* KyrGroupBox_DIAL_SEM_Stigma = nullptr;
    void FillTronDialRates();
    void KyrBtn_Set_FIB_OLClick(QObject* Sender);
    void KyrBtn_Set_FIB_StigmaClick(QObject* Sender);
    void KyrBtn_Set_SEM_StigmaClick(QObject* Sender);

    // The link the window reads through: the one set, else the program's.
    void SetLink(TKyrCom* link) { link_ = link; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TKyrCom& link();
    void buildStagePages();
    void buildFibPages();
    void buildSemPages();
    void buildPowerPage();
    void buildOpPanelGrid(QWidget* page);
    void buildOpPanelTron(QWidget* page);
    void sendTronDialRates(const TronDialGroup& g);
    void showFibPagesByIosType();
    void showSemPagesByOptions();
    [[nodiscard]] bool hasOption(const char* name) const;
    [[nodiscard]] TTabSheet* shownTab() const;
    void applyDial6(int element, bool argonPb, int waitMs);
    void sendMachineConstantNow();
    bool fillingDialGrid_ = false;
    bool dialSending_ = false;
    TKyrCom* link_ = nullptr;
    std::unique_ptr<TKyrCom> ownLink_;
    bool machineConstantLoaded_ = false;
    bool machineConstantBusy_ = false;
    QString lastStigmaCaption_;


public:
    // ==== Power switches, power-recover modes, HV slow-up, options ====
    // (ServicePower.cpp the "Power ON/OFF" group, ServiceSlowUp.cpp the
    // slow-up panel of the same tab, ServiceOptions.cpp the "Option" tab.)
    static constexpr size_t kPowerUnits = 10;
    // Per unit, in table order: 0 NONE, 1 MANUAL, 2 AUTO. Read by the
    // start-up power-on, the gas evacuation and the degas start.
    std::array<uint8_t, kPowerUnits> PowerRecover {};
    // Per unit its AUTO, MAN. and NONE buttons (mode 2, 1, 0).
    std::array<std::array<TSpeedButton*, 3>, kPowerUnits> PowerModeButtons {};
    // "AUTO" 2, "MANUAL" 1, any other text (compared exactly) 0.
    [[nodiscard]] static uint8_t StrToPowerRecoverMode(const QString& text);
    [[nodiscard]] static QString PowerRecoverModeToStr(uint8_t mode);
    [[nodiscard]] static QString PowerRecoverFile();
    // The ten modes the file holds; missing or unknown values read as NONE.
    [[nodiscard]] static std::array<uint8_t, kPowerUnits> ReadPowerRecover();
    // Switches on, in table order, every unit whose mode is AUTO.
    static void SwitchOnAutoUnits(TKyrCom& com, const std::array<uint8_t, kPowerUnits>& modes);
    void LoadPowerRecover();
    // Writes all ten keys; a failed write says so in a message.
    void SavePowerRecover();
    void PowerOnClick(QObject* Sender);
    void PowerChangeClick(QObject* Sender);
    // The detector rows by the "CPD" option: with it the CPD and SED2 rows
    // come back on by themselves and PMT1 and SED1 do not; without it the
    // other way round. Each press is the operator's (the file is written).
    void ApplyDetectorPowerRows(bool cpdInstalled);

    TPanel* Panel_HighVolSlowup = nullptr;
    TStringGrid* StringGrid_HVSlowupPara = nullptr;
    TRadioGroup* RadioGroup_HVSelect = nullptr;
    TKyrBtn* KyrBtn_HVSimulationStart = nullptr;
    TKyrBtn* KyrBtn_HVMonitorStart = nullptr;
    TKyrBtn* KyrBtn_HVSlowupParaSend = nullptr;
    TKyrBtn* KyrBtn_HVSlowupParaSave = nullptr;
    QChartView* Chart_HVSimulation = nullptr;
    QLineSeries* Series_HVSumilation = nullptr;
    QLineSeries* Series_HVSumilation2 = nullptr;
    QLineSeries* Series_HVMonitor = nullptr;
    QLineSeries* Series_HVMonitor2 = nullptr;
    TTimer* Timer_HVMonitor = nullptr;
    // A recording ends after this many seconds.
    static constexpr double kHVMonitorSeconds = 120.0;
    // The voltage (kV) a lens reaches t seconds after slow-up starts.
    [[nodiscard]] static double SlowUpVoltage(double seconds, const TSlowUpParam& row);
    void InitSlowUpGrid();
    void AutoStartHVMonitor(int Beam);
    void StringGrid_HVSlowupParaSetEditText(int ACol, int ARow, const QString& Value);
    void KyrBtn_HVSlowupParaSendClick(QObject* Sender);
    void KyrBtn_HVSlowupParaSaveClick(QObject* Sender);
    void KyrBtn_HVSimulationStartClick(QObject* Sender);
    void KyrBtn_HVMonitorStartClick(QObject* Sender);
    void Timer_HVMonitorTimer();

    // ---- installed options (ServiceOptions.cpp) ----
    TPanel* PanelOption = nullptr;
    TLabel* KyrLabelOption = nullptr;
    TKyrBtn* KyrBtnEditOption = nullptr;
    TStringGrid* GridOption = nullptr;
    // The user level the password must give to edit the options.
    static constexpr uint8_t kOptionEditLevel = 3;
    void KyrBtnEditOptionClick(QObject* Sender);
    void GridOptionSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    // Fills the list from the main window's options (once, at creation).
    void FillOptionGrid();
    // A page change hides the list; showing the "Option" tab asks the password.
    void OptionPageChanged();

private:
    void buildOptionPage();
    void paintOptionRow(int row);
    void buildPowerSwitches();
    void buildSlowUpPanel();
    // Clock-service tick count at the start of the recording: a recording
    // across midnight stays whole.
    int64_t hvMonitorStartTick_ = 0;
    // ==== end of power, slow-up and options ====

public:
    // ==== The stage tab's service pages ====
    // ServiceStageCtrl.cpp the controller's parameters, ServiceStageOrigin.cpp
    // the origin adjustment, ServiceStageTables.cpp the stage tables and the
    // wafer orientation, ServiceTiltRecovery.cpp the tilt-recovery settings,
    // ServiceRotCenter.cpp the rotation-centre wizard, ServiceRepeat.cpp the
    // repeatability tests.

    // ---- controller parameters (ServiceStageCtrl.cpp) ----
    static constexpr int kCommonParams = 13;
    static constexpr int kMoveParams = 6;
    static constexpr int kMoveGroups = 4;
    TStringGrid* GridStgComData = nullptr;
    TPageControl* PageStgMvPara = nullptr;
    // "Initial", "Preset", "Manual", "Joy-Stick".
    std::array<TStringGrid*, kMoveGroups> MoveGrids {};
    TStringGrid* GridTrackBall = nullptr;
    TKyrBtn* StgCtrlDataUpdate = nullptr;
    TKyrBtn* StgCtrlDataRead = nullptr;
    TKyrBtn* BtnStgParaEdit = nullptr;
    TKyrBtn* BtnStgParaUpdate = nullptr;
    TKyrBtn* BtnStgRomSave = nullptr;
    TKyrBtn* BtnStgRomSave2 = nullptr;
    TGroupBox* GroupStgInit = nullptr;
    TKyrBtn* BtnStgInitAll = nullptr;
    TKyrBtn* BtnStgInitX = nullptr;
    TKyrBtn* BtnStgInitY = nullptr;
    TKyrBtn* BtnStgInitZ = nullptr;
    TKyrBtn* BtnStgInitT = nullptr;
    TKyrBtn* BtnStgInitR = nullptr;
    TKyrBtn* KyrBtn_SensorPower = nullptr;
    TKyrBtn* BtnCstMainte = nullptr;
    // Seven axes (with AP-Y) for stage kind 4, else six.
    [[nodiscard]] int StageParamAxes();
    void SetupStageControllerGrids();
    void StgCtrlDataReadClick(QObject* Sender);
    void StgCtrlDataUpdateClick(QObject* Sender);
    // What "Update" does: asks the stage controller to read its data.
    void ReadStageControlData();
    void BtnStgChangeClick(QObject* Sender);
    void PageStageCtrlChange(QObject* Sender);
    void BtnStgInitClick(QObject* Sender);
    void KyrBtn_SensorPowerClick(QObject* Sender);
    void BtnCstMainteClick(QObject* Sender);
    void KyrBtnStageParamClick(QObject* Sender) {}
    // Write what the grids hold and the controller does not; every cell is
    // checked first, so a cell that is no integer writes nothing at all.
    [[nodiscard]] bool WriteCommonParameters();
    [[nodiscard]] bool WriteMoveParameters();
    void SeedVirtualStageParameters();
    // The pause between the controller's read-back and the fresh display.
    static constexpr int kParamReadWaitMs = 300;

    // ---- origin adjustment (ServiceStageOrigin.cpp) ----
    TPageControl* PageStgOrigin = nullptr;
    TTabSheet* ShtOrgT = nullptr;
    TTabSheet* ShtOrgZ = nullptr;
    TTabSheet* ShtOrgXY = nullptr;
    TTabSheet* ShtOrgR = nullptr;
    // Super-fine, fine and coarse objective-lens values of the LOW and HIGH groups.
    std::array<TLabel*, 3> LblOLLow {};
    std::array<TLabel*, 3> LblOLHigh {};
    TLabel* LblXPos2 = nullptr;
    TLabel* LblYPos2 = nullptr;
    TLabel* LblZPos2 = nullptr;
    TLabel* LblHXPos2 = nullptr;
    TLabel* LblHYPos2 = nullptr;
    TLabel* LblHZPos2 = nullptr;
    TEdit* EditTarLZ = nullptr;
    TEdit* EditTarHZ = nullptr;
    TKyrBtn* BtnZPosLSave = nullptr;
    TKyrBtn* BtnZPosLGo = nullptr;
    TKyrBtn* BtnZPosHSave = nullptr;
    TKyrBtn* BtnZPosHGo = nullptr;
    TScrollBar* ScrollOL = nullptr;
    TLabel* LblOL = nullptr;
    TKyrBtn* BtnFCup = nullptr;
    TKyrBtn* BtnEUCalc = nullptr;
    TEdit* EdtZheight = nullptr;
    TKyrBtn* BtnXYStg = nullptr;
    TLabel* LblOrgRXPos = nullptr;
    TLabel* LblOrgRYPos = nullptr;
    TLabel* LblOrgR2XPos = nullptr;
    TLabel* LblOrgR2YPos = nullptr;
    TKyrBtn* BtnOrgRSave1 = nullptr;
    TKyrBtn* BtnOrgRGo1 = nullptr;
    TKyrBtn* BtnOrgRSave2 = nullptr;
    TKyrBtn* BtnOrgRGo2 = nullptr;
    TKyrBtn* BtnOrgCalc = nullptr;
    TLabel* LblTZeroPos = nullptr;
    TKyrBtn* BtnOrgSet = nullptr;
    TLabel* LblTLmtOffset = nullptr;
    TRadioGroup* RdoCentering = nullptr;
    double CenterX = 0.0;
    double CenterY = 0.0;
    int32_t NewOffsetX = 0, NewOffsetY = 0, NewOffsetZ = 0, NewOffsetT = 0, NewOffsetR = 0;
    void BtnZPosClick(QObject* Sender);
    void ScrollOLScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void RdoCenteringClick(QObject* Sender);
    // The objective-lens coarse value the monitor shows beside the bar.
    void MonitorOriginPage();
    // The angle (degrees) of the reference direction of the R measurement.
    [[nodiscard]] static double ReferenceRDirection();

    // ---- stage tables and wafer orientation (ServiceStageTables.cpp) ----
    std::unique_ptr<Table> TableMovingRange;
    std::unique_ptr<Table> TableStageData;
    TComboBox* DBComboBoxOrientType = nullptr;
    TComboBox* DBComboBoxOrientDirec = nullptr;
    TKyrBtn* BtnSavePara = nullptr;
    void OpenStageTables();
    // 0 "Bottom", 1 "Right", 2 "Top", 3 "Left" (without case); 2 for an empty
    // table or a text that is none of them.
    [[nodiscard]] uint8_t GetOrientDirection() const;
    [[nodiscard]] static uint8_t OrientDirectionCode(const QString& text);
    void BtnSaveParaClick(QObject* Sender);

    // ---- tilt recovery (ServiceTiltRecovery.cpp) ----
    // Which axes go back after a tilt move, and the tilt (degrees) from which
    // they do; the stage controller window and the processing view read them
    // after every tilt move, before they are saved.
    TGroupBox* GroupTiltRecovering = nullptr;
    TCheckBox* CheckBox_XRecoverAfterTilt = nullptr;
    TCheckBox* CheckBox_YRecoverAfterTilt = nullptr;
    TCheckBox* CheckBox_RRecoverAfterTilt = nullptr;
    TEdit* EditTiltRecoveryRequirement = nullptr;
    TKyrBtn* KyrBtnTiltRecoveringPara = nullptr;
    // The number in the edit; 0.5 while it holds none.
    [[nodiscard]] double GetTiltRecoveryRequirement() const;
    void NormalizeTiltRecoveryRequirement();
    [[nodiscard]] static QString TiltRecoveringStateFile();
    void LoadTiltRecoveringState();
    // False, with a message, when the file cannot be written.
    bool SaveTiltRecoveringState();
    void KyrBtnTiltRecoveringParaClick(QObject* Sender);

    // ---- rotation-centre wizard (ServiceRotCenter.cpp) ----
    struct TRotPoint {
        double X = 0.0, Y = 0.0, R = 0.0;
    };
    TSpeedButton* BtnRotNext = nullptr;
    TKyrBtn* BtnRotGo = nullptr;
    TMemo* MemoRot = nullptr;
    std::array<TLabel*, 4> LblRotStep {};
    int RotStep = 0;
    int RotShownStep = -1;
    double RotClickDX = 0.0, RotClickDY = 0.0;
    std::array<TRotPoint, 4> RotPoints {};
    bool RotSavedMoveFlag = false;
    void BtnRotStartClick(QObject* Sender);
    void BtnRotNextClick(QObject* Sender);
    void BtnRotGoClick(QObject* Sender);
    void ShowRotationInstruction();
    void MonitorRotationWizard();
    void CalculateRotationCentre();
    void SetMapsRotationCentre(double X, double Y);

    // ---- repeatability tests (ServiceRepeat.cpp) ----
    // Entries 1..10 the offsets of the cycles, 11 maximum, 12 minimum,
    // 13 DIFF, 14 mean, 15 SIGM.
    using TRepeatSeries = std::array<double, 16>;
    struct TRepeatPoint {
        std::array<float, 5> Axis {};
        bool Set = false;
    };
    // One page's test: its points, step counter, series (X and Y of each
    // recorded k) and controls.
    struct TRepeatTest {
        int Points = 3;
        std::array<TRepeatPoint, 3> Point {};
        int* Step = nullptr;
        std::array<TRepeatSeries, 8> Series {};
        // DIFF X, SIGM X, DIFF Y, SIGM Y of every recording of B.
        std::array<double, 4> Total {};
        std::array<TKyrBtn*, 3> PointButtons {};
        TKyrBtn* Start = nullptr;
        TKyrBtn* Set = nullptr;
        TKyrBtn* Reset = nullptr;
        TKyrBtn* Clear = nullptr;
        TLabel* Message = nullptr;
        TCheckBox* ZSafety = nullptr;
        TStringGrid* Results = nullptr;
        TStringGrid* TotalGrid = nullptr;
        TRadioGroup* MovingAxis = nullptr;
    };
    TRepeatTest Repeat3P;
    TRepeatTest Repeat2P;
    TKyrBtn* KyrBtn_RepeatStart = nullptr;
    TKyrBtn* KyrBtn_RepeatStart_2P = nullptr;
    TKyrBtn* KyrBtn_RepeatReset = nullptr;
    TKyrBtn* KyrBtn_RepeatReset_2P = nullptr;
    TKyrBtn* KyrBtn_RepeatClear = nullptr;
    TKyrBtn* KyrBtn_RepeatClear_2P = nullptr;
    TLabel* KyrLabel_RepeatMessage = nullptr;
    TLabel* KyrLabel_RepeatMessage_2P = nullptr;
    TCheckBox* CheckBox_RepeatZSafety = nullptr;
    TCheckBox* CheckBox_RepeatZSafety_2P = nullptr;
    TRadioGroup* RadioGroup_RepeatAxis = nullptr;
    TStringGrid* StringGrid_RepeatResults = nullptr;
    TStringGrid* StringGrid_RepeatTotal = nullptr;
    TStringGrid* StringGrid_RepeatResults_2P = nullptr;
    TStringGrid* StringGrid_RepeatTotal_2P = nullptr;
    void RepeatPointClick(TRepeatTest& test, int point);
    void RepeatStartClick(TRepeatTest& test);
    void RepeatSetClick(TRepeatTest& test);
    void RepeatResetClick(TRepeatTest& test);
    void RepeatClearClick(TRepeatTest& test);
    // Maximum, minimum, DIFF, mean and SIGM (divisor 10) of entries 1..10.
    static void RepeatStatistics(TRepeatSeries& series);
    // The titles of both result grids and their total grids.
    void InitRepeatGrids();

private:
    void buildStageCtrlPage();
    void buildOriginPage(QWidget* page);
    void buildOrientPage();
    void buildTiltRecoveryGroup(QWidget* page);
    void buildRotCenterPage();
    void buildRepeatPages();
    void buildRepeatPage(TRepeatTest& test, TTabSheet* page, bool threePoints);
    void showRepeatPointCaptions(TRepeatTest& test);
    void clearRepeatResults(TRepeatTest& test);
    void restartRepeatTest(TRepeatTest& test, int step);
    void setStageGridsEditable(bool editable);
    [[nodiscard]] int originAxisOfShownPage() const;
    void calculateOriginOffset();
    // Per axis whether "Calc." has given it a new limit offset since start-up.
    std::array<bool, 5> originCalculated_ {};
    // ==== end of the stage tab ====

public:
    // ==== The optics tabs ====
    // ServiceFibOptics.cpp the "Optics(FIB)" sub-pages, ServiceBrightness.cpp
    // its "Brightness" page, ServiceSemOptics.cpp the J-type SEM pages and
    // ServiceASemOptics.cpp the A-type SEM pages of "Optics(SEM)".

    // The numeric edit in which Enter was pressed last and whose value is not
    // applied yet; shared by the edits of both optics tabs that apply on
    // Enter and leave.
    TNumEdit* PendingEnterEdit = nullptr;
    // Enter marks the edit modified, makes it the pending one, moves the focus
    // on and is swallowed; other keys pass.
    void PendingEnterKeyPress(TNumEdit* edit, char& Key);
    // True (and nothing pending any more) when the edit that loses the focus
    // is the pending one: only then its value is applied.
    [[nodiscard]] bool TakePendingEnter(TNumEdit* edit);

    // ---- "Optics(FIB)" (ServiceFibOptics.cpp) ----
    TRadioGroup* RdoScanMode = nullptr;
    TScrollBar* ScrollScanArea = nullptr;
    TLabel* LblScanArea = nullptr;
    TRadioGroup* RdoAccVRef = nullptr;
    TGroupBox* GrpMachine = nullptr;
    TKyrBtn* KyrBtn_SEDSlow = nullptr;
    TLabel* Label_MagAdjustXValue = nullptr;
    TLabel* Label_MagAdjustYValue = nullptr;
    TScrollBar* ScrollBar_MAGRatioXK = nullptr;
    TScrollBar* ScrollBar_MAGRatioYK = nullptr;
    TLabel* Label_MAGRatioXKValue = nullptr;
    TLabel* Label_MAGRatioYKValue = nullptr;
    TKyrBtn* KyrBtn_MagAdjustUpX = nullptr;
    TKyrBtn* KyrBtn_MagAdjustDownX = nullptr;
    TKyrBtn* KyrBtn_MagAdjustUpY = nullptr;
    TKyrBtn* KyrBtn_MagAdjustDownY = nullptr;
    TScrollBar* ScrollBar_AxisCorrectX = nullptr;
    TScrollBar* ScrollBar_AxisCorrectY = nullptr;
    TLabel* Label_AxisCorrectXValue = nullptr;
    TLabel* Label_AxisCorrectYValue = nullptr;
    TScrollBar* ScrollBar_AxisUpX = nullptr;
    TScrollBar* ScrollBar_AxisUpY = nullptr;
    TScrollBar* ScrollBar_AxisLoX = nullptr;
    TScrollBar* ScrollBar_AxisLoY = nullptr;
    TLabel* Label_AxisUpXValue = nullptr;
    TLabel* Label_AxisUpYValue = nullptr;
    TLabel* Label_AxisLoXValue = nullptr;
    TLabel* Label_AxisLoYValue = nullptr;
    // Vax, Vay, Vbx, Vby, Cax, Cay, Cbx, Cby and their up-downs.
    std::array<TNumEdit*, 8> NumEdit_DEF {};
    std::array<TUpDown*, 8> UpDown_DEF {};
    TRadioGroup* RdGroup_ScanMode = nullptr;
    TScrollBar* ScrollBar_BeamShiftX = nullptr;
    TScrollBar* ScrollBar_BeamShiftY = nullptr;
    TLabel* Label_BeamShiftXValue = nullptr;
    TLabel* Label_BeamShiftYValue = nullptr;
    TScrollBar* ScrollBar_FSXK = nullptr;
    TScrollBar* ScrollBar_FSYK = nullptr;
    TLabel* Label_FSXKValue = nullptr;
    TLabel* Label_FSYKValue = nullptr;
    // Per-acceleration stigma entries 1st..8th (25, 20, 15, 10, 5, 3, 2, 1 kV).
    std::array<TLabel*, 8> Label_StigmaStatus {};
    std::array<TKyrBtn*, 8> KyrBtn_StgmaReset {};
    TScrollBar* ScrollBar_WVMagAdjustX = nullptr;
    TScrollBar* ScrollBar_WVMagAdjustY = nullptr;
    TLabel* Label_WVMagAdjustXValue = nullptr;
    TLabel* Label_WVMagAdjustYValue = nullptr;
    TScrollBar* ScrollBar_WVFSXK = nullptr;
    TScrollBar* ScrollBar_WVFSYK = nullptr;
    TLabel* Label_WVFSXKValue = nullptr;
    TLabel* Label_WVFSYKValue = nullptr;
    TKyrBtn* KyrBtn_WideViewSave = nullptr;
    TGroupBox* GrpMesh = nullptr;
    TEdit* EditMeshSize = nullptr;
    TEdit* EditMeshAngle = nullptr;
    TKyrBtn* BtnSetMesh = nullptr;
    TShape* ShapeMesh = nullptr;

    // The texts of a stigma entry's status label (14 characters each).
    static constexpr const char* kStigmaAdjusted = " Adjusted     ";
    static constexpr const char* kStigmaNoOperation = " No Operation ";
    // The entry (0 = 1st .. 7th) of an acceleration index; -1 for 30 kV and
    // for indexes without an entry.
    [[nodiscard]] static int StigmaEntryOfAccIndex(int accIndex);
    [[nodiscard]] static int AccIndexOfStigmaEntry(int entry);
    // The step of the step list's text; 0.01 when it is no number.
    [[nodiscard]] static double MagAdjustStep(const QString& text);
    // One step up or down, held within 0.1..2.0.
    [[nodiscard]] static double SteppedMagFactor(double factor, double step, bool up);

    void RefreshFibOpticsPage();
    void MarkScreenActive();
    void MarkScreenInactive();
    void ScrollBar_AdjustScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_WVMagAdjustScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_MAGRatioKScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_AxisKScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_FSKScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_WVFSKScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void KyrBtn_MagAdjustMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void NumEdit_DEFKKeyPress(QObject* Sender, char& Key);
    void NumEdit_DEFKExit(QObject* Sender);
    void UpDown_DEFKChanging(QObject* Sender, bool& AllowChange);
    void UpDown_DEFKMouseUp(QObject* Sender);
    void RdGroup_ScanModeClick(QObject* Sender);
    void RdoScanModeClick(QObject* Sender);
    void ScrollScanAreaChange(QObject* Sender);
    void RdoAccVRefClick(QObject* Sender);
    void KyrBtn_SEDSlowClick(QObject* Sender);
    void BtnSetMeshClick(QObject* Sender);
    void RadioGroup_MaxBeamShiftClick(QObject* Sender);
    void LblMachineSelectClick(QObject* Sender);
    void BtnMachineSaveClick(QObject* Sender);
    void KyrBtn_SetMachineConstClick(QObject* Sender);
    void KyrBtn_WideViewSaveClick(QObject* Sender);
    void KyrBtn_StgmaGainSaveClick(QObject* Sender);
    void KyrBtn_StgmaResetClick(QObject* Sender);
    // "FIBSystem.INI" in the common data location.
    [[nodiscard]] static QString FibSystemFile();
    // Sets a position-based bar as the program does (no scroll event) and
    // remembers it as the position the next scroll event starts from.
    void ShowBarPosition(TScrollBar* bar, int position);

    // ---- "Brightness" (ServiceBrightness.cpp) ----
    TKyrBtn* KyrBtn_DetecImage1 = nullptr;
    TKyrBtn* KyrBtn_DetecImage2 = nullptr;
    TKyrBtn* KyrBtn_DetecImageAdd = nullptr;
    TLabel* LblBrightValue = nullptr;
    TLabel* Label_BrightnessOffsetValue = nullptr;
    TLabel* LblBrightValueSEDR = nullptr;
    TLabel* Label_BrightnessOffsetValueSEDR = nullptr;
    TKyrBtn* KyrBtn_SetBrightnessOffset = nullptr;
    TKyrBtn* KyrBtn_ClearBrightnessOffset = nullptr;
    TLabel* Label_ContValueSEDW = nullptr;
    TLabel* Label_ContSEDWDiffValue = nullptr;
    TKyrBtn* KyrBtn_SetConstDiffSEDW = nullptr;
    TLabel* Label_ContValueSEDR = nullptr;
    TLabel* Label_ContSEDRDiffValue = nullptr;
    TKyrBtn* KyrBtn_SetConstDiffSEDR = nullptr;
    TLabel* Label_ContValueSEDAdd = nullptr;
    TKyrBtn* KyrBtn_SetConstDiffSEDAdd = nullptr;
    TKyrBtn* KyrBtn_ClearConstantDifference = nullptr;
    TKyrBtn* KyrBtn_SaveContrastDiff = nullptr;
    TLabel* Label_NowContrastValue = nullptr;
    TNumEdit* NumEdit_ContrastInput = nullptr;
    TKyrBtn* Button_ContSet = nullptr;
    // The last contrast measured with each detector in this run (not saved).
    double ContrastAdd = 0.0;
    double ContrastSEDW = 0.0;
    double ContrastSEDR = 0.0;
    [[nodiscard]] static QString BrightnessContrastFile();
    void LoadBrightnessContrast();
    void SaveBrightnessOffset();
    void SaveContrastDifference();
    void KyrBtn_DetecImageClick(QObject* Sender);
    void KyrBtn_SetBrightnessOffsetClick(QObject* Sender);
    void KyrBtn_ClearBrightnessOffsetClick(QObject* Sender);
    void KyrBtn_SetConstDiffClick(QObject* Sender);
    void KyrBtn_ClearConstantDifferenceClick(QObject* Sender);
    void KyrBtn_SaveContrastDiffClick(QObject* Sender);
    void NumEdit_ContrastInputKeyPress(QObject* Sender, char& Key);
    void Button_ContSetClick(QObject* Sender);
    // The labels the page refresh and the 1 s monitor write.
    void ShowBrightnessValues();
    // The detector buttons and the "SET" buttons they enable, for a detector
    // the instrument already uses (0 SED-W, 1 SED-R, else Add); nothing is sent.
    void ShowDetectorButtons(uint8_t detector);

    // ---- "Optics(SEM)", J-type pages (ServiceSemOptics.cpp) ----
    std::array<TNumEdit*, 8> NumEdit_SemDEF {};
    TNumEdit* NumEdit_SemRatioXK = nullptr;
    TNumEdit* NumEdit_SemRatioYK = nullptr;
    TLabel* Label_SemBeamShiftX = nullptr;
    TLabel* Label_SemBeamShiftY = nullptr;
    TNumEdit* NumEdit_SemFSXXK = nullptr;
    TNumEdit* NumEdit_SemFSYYK = nullptr;
    TNumEdit* NumEdit_SemFSXYK = nullptr;
    TNumEdit* NumEdit_SemBeamShiftX = nullptr;
    TNumEdit* NumEdit_SemBeamShiftY = nullptr;
    TKyrBtn* KyrBtn_SemBeamShiftSetX = nullptr;
    TKyrBtn* KyrBtn_SemBeamShiftSetY = nullptr;
    TKyrBtn* KyrBtn_SemBeamShiftClearX = nullptr;
    TKyrBtn* KyrBtn_SemBeamShiftClearY = nullptr;
    // SXU-K, SYU-K, TXU-K, TYU-K, SXL-K, SYL-K, TXL-K, TYL-K.
    std::array<TNumEdit*, 8> NumEdit_Align1K {};
    std::array<TNumEdit*, 8> NumEdit_Align4K {};
    TNumEdit* NumEdit_SemUeMax = nullptr;
    TNumEdit* NumEdit_SemUbMax = nullptr;
    TKyrBtn* KyrBtn_SemFactorSave = nullptr;
    TNumEdit* NumEdit_AfcBaseScanK = nullptr;
    TKyrBtn* KyrBtn_DynamicScanMode = nullptr;
    TRadioGroup* RadioGroup_AfcMode = nullptr;
    TNumEdit* NumEdit_AfcOLK = nullptr;
    TKyrBtn* KyrBtn_OLFocus = nullptr;
    TKyrBtn* KyrBtn_AFCFocus = nullptr;
    TKyrBtn* KyrBtn_AfcOLSet = nullptr;
    TKyrBtn* KyrBtn_AfcSave = nullptr;
    TLabel* Label_GunCL1Value = nullptr;
    TLabel* Label_GunAccValue = nullptr;
    TNumEdit* NumEdit_InitCL1 = nullptr;
    TNumEdit* NumEdit_InitAcc = nullptr;
    TKyrBtn* KyrBtn_CL1Wobbler = nullptr;
    TSpinEdit* SpinEdit_WobblerAmp = nullptr;
    TRadioButton* RadioButton_FocusCL1 = nullptr;
    TRadioButton* RadioButton_FocusOL1 = nullptr;
    TKyrBtn* KyrBtn_DefUpper = nullptr;
    TKyrBtn* KyrBtn_DefLower = nullptr;
    TKyrBtn* KyrBtn_ResetLens = nullptr;
    TLabel* Label_VIntValue = nullptr;
    TLabel* Label_ACLValue = nullptr;
    TNumEdit* NumEdit_InitVInt = nullptr;
    TNumEdit* NumEdit_InitACL = nullptr;
    TKyrBtn* KyrBtn_ACLWobbler = nullptr;
    TRadioGroup* RadioGroup_ACLWobSpeed = nullptr;
    TKyrBtn* KyrBtn_VIntWobbler = nullptr;
    TRadioGroup* RadioGroup_VIntWobSpeed = nullptr;
    TRadioButton* RadioButton_FocusACL = nullptr;
    TRadioButton* RadioButton_FocusOL2 = nullptr;
    TKyrBtn* KyrBtn_SetAcc3kV = nullptr;
    TLabel* Label_CLAlignX = nullptr;
    TLabel* Label_CLAlignY = nullptr;
    TKyrBtn* KyrBtn_CLAlignXUp = nullptr;
    TKyrBtn* KyrBtn_CLAlignXDown = nullptr;
    TKyrBtn* KyrBtn_CLAlignYUp = nullptr;
    TKyrBtn* KyrBtn_CLAlignYDown = nullptr;
    TComboBox* CbBox_JSEMAlignIncValue = nullptr;
    TEdit* Edit_SEMMeshSize = nullptr;
    TKyrBtn* KyrBtn_MeshSet = nullptr;
    // The factor-table row of the present acceleration voltage (-1: none).
    int FactorRow = -1;
    // The voltage (volts, to 100 V) at the last monitor pass.
    int LastAccVolts = 0;
    double OLAtOLFocus = 0.0, AfcAtOLFocus = 0.0, OLAtAfcFocus = 0.0, AfcAtAfcFocus = 0.0;
    bool OLFocusDone = false, AfcFocusDone = false;
    // The objective-lens and AFC focus-dial codes of the J-type column.
    static constexpr int kDialCL1 = 4, kDialACL = 1, kDialOL = 24, kDialAFC = 35;
    // The deflector mode of the two stage toggles: 0 both, 1 upper, 2 lower, 3 none.
    [[nodiscard]] static int DeflectorMode(bool upper, bool lower);
    // The AFC-to-OL factor of two captures; false when the AFC values lie
    // within 0.0001 of each other.
    [[nodiscard]] static bool AfcOLFactor(double olAtOL, double afcAtOL, double olAtAfc, double afcAtAfc, double& k);
    // The acceleration voltage (volts, to 100 V, halves to even).
    [[nodiscard]] int SemAccVolts();
    void RefreshSEMPage();
    void MonitorSEMPage();
    void StopSEMWobblers();
    void ShowCLAlignShift();
    // Releases "AFC Focus" and gives the focus dial back to the objective lens.
    void ReleaseAfcFocus();
    // The tab is left: AFC focus and wobblers off, A-type rotate mode normal.
    void LeaveSEMTab();
    void KyrBtn_OLFocusClick(QObject* Sender);
    void KyrBtn_AFCFocusClick(QObject* Sender);
    void KyrBtn_AfcOLSetClick(QObject* Sender);
    void CLAlignMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void KyrBtn_DefUpperLowerClick(QObject* Sender);
    void KyrBtn_ResetLensClick(QObject* Sender);
    void KyrBtn_SetAcc3kVClick(QObject* Sender);
    void KyrBtn_SemFactorSaveClick(QObject* Sender);

    // ---- "Optics(SEM)", A-type pages (ServiceASemOptics.cpp) ----
    TKyrBtn* KyrBtn_ComLog = nullptr;
    TKyrBtn* KyrBtn_HWMonitor = nullptr;
    TKyrBtn* KyrBtn_AllUpdate = nullptr;
    TKyrBtn* KyrBtn_CalibWizard = nullptr;
    TKyrBtn* KyrBtn_ASEMFactorSave = nullptr;
    TScrollBar* ScrollBar_Orthogonal = nullptr;
    TScrollBar* ScrollBar_StageAngle = nullptr;
    TScrollBar* ScrollBar_XYRatio = nullptr;
    TNumEdit* NumEdit_Orthogonal = nullptr;
    TNumEdit* NumEdit_StageAngle = nullptr;
    TNumEdit* NumEdit_XYRatio = nullptr;
    // Mag Adjust CX, CY, MX, MY, FX, FY; Gain the same; Offset the same.
    std::array<TNumEdit*, 18> NumEdit_MagRange {};
    TNumEdit* NumEdit_MagK = nullptr;
    TNumEdit* NumEdit_ShiftKX = nullptr;
    TNumEdit* NumEdit_ShiftKY = nullptr;
    TRadioGroup* RadioGroup_RotateMode = nullptr;
    TLabel* Label_AmpValue = nullptr;
    TScrollBar* ScrollBar_DynFocusAmp = nullptr;
    TNumEdit* NumEdit_ASEMAfcBaseScanK = nullptr;
    TKyrBtn* KyrBtn_ASEMAfcSave = nullptr;
    TKyrBtn* KyrBtn_ASEMAfcSet = nullptr;
    TKyrBtn* KyrBtn_AFCModeSurface = nullptr;
    TKyrBtn* KyrBtn_AFCModeCross = nullptr;
    TKyrBtn* KyrBtn_AFCModeNone = nullptr;
    // The orthogonality a bar position sends: negative positions wrap by 3600.
    [[nodiscard]] static int32_t OrthogonalOfBar(int position);
    // The bar position that shows a kept orthogonality (0..3599).
    [[nodiscard]] static int BarOfOrthogonal(int32_t kept);
    void ShowASEMCalibEdits();
    void ShowASEMCalibScrollBars();
    void RefreshASEMPage();
    void MonitorASEMPage();

private:
    void buildFibOpticsControls();
    void buildBrightnessPage();
    void buildSemOpticsPages();
    void buildASemOpticsPages();
    void reapplyMagnification();
    void showMagAdjustLabels();
    void showMesh(bool on);
    void enterToApply(TNumEdit* edit, std::function<void(double)> apply);
    void applyOnExit(TNumEdit* edit, std::function<void(double)> apply);
    std::map<const TScrollBar*, int> barShown_;
    // ==== end of the optics tabs ====
};

extern TForm_Service* Form_Service;
