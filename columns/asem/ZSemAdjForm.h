#pragma once
// "SEM Adjust", the service window of the A-type SEM column, made hidden at
// start-up by the service window when the option "ASEM" is installed. Its
// creation opens the column's CAN link and brings the column up (link test,
// versions, start-up frames, the factors of "MConstant_ASEM.ini", the SED
// factors of "SED_FACTOR.ssf"), makes the optics record (`ZSEMData`), the gun
// record and the monitors, whether the window is ever shown or not. Shown,
// it refreshes twice a second and lets service staff load and save optics
// and factor files, drive the gun supplies, valve V3, bake-out and the
// cooling-water signals. The beam conditions, the screen manager and the
// maintenance window reach the optics record through `FormZSemAdj`.
//
// GUI thread.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QRect>
#include <QString>

#include "columns/asem/ASEMTFEData.h"
#include "columns/asem/ZSEMData.h"
#include "columns/asem/ZTFEMonitorForm.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"

class CanDriver;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKyrBtn;
class TKyrLabel;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TRadioGroup;
class TScrollBar;
class TCANCom;
class TShape;
class TSpeedButton;
class TSpinEdit;
class TStringGrid;
class TTabSheet;
class TTimer;
class TUpDown;

class TFormZSemAdj : public TForm
{
    Q_OBJECT
public:
    // The link test: polls 200 ms apart before "SEM Communication Error".
    static constexpr int kLinkTestPolls = 11;
    static constexpr int kLinkTestPollMs = 200;
    static constexpr int kSEDAttempts = 10;
    static constexpr int kSEDSettleMs = 500;
    static constexpr double kSEDTolerance = 0.001;
    // The working distance the column starts with (nm).
    static constexpr int32_t kStartWD = 6200000;
    // Below this EHT target read-back at show, the set value starts at 10 kV.
    static constexpr int32_t kShowEHTFloorVolts = 50;
    static constexpr int32_t kShowEHTDefaultVolts = 10000;
    static constexpr const char* kFactorStartFile = "MConstant_ASEM.ini";
    static constexpr const char* kSEDFactorFile = "SED_FACTOR.ssf";
    static constexpr const char* kSEDSection = "SEM_SED_FACTOR";
    // The magnification index runs over the 24 fields of view of the list.
    static constexpr int kMagIndexLast = 23;
    static constexpr int kMagRepeatMs = 200;
    // The field-of-view list of the A-type column.
    static constexpr int kMagListMode = 3;
    // The operation-panel dials the window programs.
    static constexpr int kStigmaDialX = 2;
    static constexpr int kStigmaDialY = 3;
    static constexpr int kFocusDial = 6;
    static constexpr int kDialSettleMs = 200;
    // The shared dial-tune tables dial 3 gets with aperture alignment and stigma.
    static constexpr int kApAlignTuneTable = 0;
    static constexpr int kStigmaTuneTable = 3;

    explicit TFormZSemAdj(QWidget* parent = nullptr);
    ~TFormZSemAdj() override;

    // The CAN driver the creation opens the link with; unset, it is the
    // back end the system configuration names.
    static std::function<std::unique_ptr<CanDriver>()> CanDriverSource;

    std::unique_ptr<TZSEMData> ZSEMData;
    // The gun record behind ASEMTFEData, made with ZSEMData.
    std::unique_ptr<TASEMTFEData> TFEData;
    // The gun monitor behind FormZTFEMonitor, sampling from start-up.
    std::unique_ptr<TFormZTFEMonitor> TFEMonitor;
    // K1..K4 and A1..A4 as "SED_FACTOR.ssf" gave them at creation.
    std::array<double, 8> SedFactors { 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0 };
    double SedRatio = 50.0;
    // The window's creation gave up the start-up after no link-test echo.
    bool LinkTestFailed = false;

    // File bar.
    TPanel* PnlAdj;
    TShape* Shape_OpticsFileName;
    TKyrLabel* KyrLabel_OpticsFileName;
    TKyrBtn* KyrBtn_Load;
    TKyrBtn* KyrBtn_Save;
    TKyrBtn* KyrBtn_SaveAs;
    TShape* Shape_FactorFileName;
    TKyrLabel* KyrLabel_FactorFileName;
    TKyrBtn* KyrBtn_LoadFactor;
    TKyrBtn* KyrBtn_SaveFactor;
    TKyrBtn* KyrBtn_SaveAsFactor;
    TOpenDialog OpenDialog_SEMLoad;
    TSaveDialog SaveDialog_SEMSave;
    // Monitor strip.
    TPanel* PnlHVBase;
    TLabel* Label_MonAccVValue;
    TLabel* Label_MonExtVValue;
    TLabel* Label_MonEmiAValue;
    TLabel* Label_MonValueFil;
    TLabel* Label_MonVIntValue;
    TLabel* Label_WDValue;
    // Pages.
    TPageControl* PageControl_SEMMain;
    TTabSheet* TabSheet_Column;
    TTabSheet* TabSheet_Coeffcient;
    TTabSheet* TabSheet_EHT;
    TTabSheet* TabSheet_Detector;
    TTabSheet* TabSheet_Aperture;
    TTabSheet* TabSheet_StigBalance;
    TPageControl* PageControl_SEMAdjust;
    TTabSheet* TabSheet_Else;
    TTabSheet* TabSheet_EmissionDynamicFocus;
    TTabSheet* TabSheet_Wobbler;
    TTabSheet* TabSheet_VAC;
    TTabSheet* TabSheet_WaterFlow;
    // The fields of view the magnification list offers.
    QStringList MagList;

    // Column page read-outs.
    TLabel* Label_GunAlignXValue;
    TLabel* Label_GunAlignYValue;
    TLabel* Label_ApAlignXValue;
    TLabel* Label_ApAlignYValue;
    TLabel* Label_StigmaXValue;
    TLabel* Label_StigmaYValue;
    TLabel* Label_FocusCValue;
    TLabel* Label_FocusFValue;
    TLabel* Label_GetWDVal;
    TLabel* Label_ShiftXValue;
    TLabel* Label_ShiftYValue;
    TLabel* Label_ScanRotationValue;
    TRadioGroup* RadioGroup_CLMode;
    TRadioGroup* RadioGroup_ApNo;
    TScrollBar* ScrollBar_ShiftX;
    TScrollBar* ScrollBar_ShiftY;
    TScrollBar* ScrollBar_GunAlignX;
    TScrollBar* ScrollBar_GunAlignY;
    TScrollBar* ScrollBar_ApAlignX;
    TScrollBar* ScrollBar_ApAlignY;
    TScrollBar* ScrollBar_StigmaX;
    TScrollBar* ScrollBar_StigmaY;
    TScrollBar* ScrollBar_FocusC;
    TScrollBar* ScrollBar_FocusF;
    TScrollBar* ScrollBar_WD;
    TNumEdit* NumEdit_VAcc;
    TKyrBtn* KyrBtn_AccSet;
    TNumEdit* NumEdit_ScanRotation;
    TUpDown* UpDown_ScanRotation;
    TRadioGroup* RadioGroup_FocusCoarseFine;
    TRadioGroup* RadioGroup_StigApAlign;
    TKyrBtn* KyrBtn_EFTWob;
    TCheckBox* CheckBox_EHTWobFast;
    TScrollBar* ScrollBar_EHTWobAmp;
    // Coefficient page: magnification, coefficients, image scale, rotation.
    TScrollBar* MagBar;
    TLabel* Label_SetMagVal;
    TLabel* Label_GetMagVal;
    TNumEdit* NumEdit_MagCoef;
    TNumEdit* NumEdit_ShiftCoefX;
    TNumEdit* NumEdit_ShiftCoefY;
    TKyrBtn* KyrBtn_Mag;
    TEdit* Edit_Mag;
    TComboBox* CbBox_Mag;
    TSpeedButton* SPB_MagUp;
    TSpeedButton* SPB_Magdown;
    TTimer* Timer_MagCtrl;
    TRadioGroup* RadioGroup_RotateMode;
    // Aperture page.
    TStringGrid* StringGrid_ApData;
    TKyrBtn* KyrBtn_ApSave;
    TKyrBtn* KyrBtn_BlankingON;
    // Stigma Balance page.
    TStringGrid* StringGrid_StigmaBalance;
    TScrollBar* ScrollBar_StigmaBalanceXP;
    TScrollBar* ScrollBar_StigmaBalanceYP;
    TScrollBar* ScrollBar_StigmaBalanceXM;
    TScrollBar* ScrollBar_StigmaBalanceYM;
    TLabel* Label_StigmaBalanceXPValue;
    TLabel* Label_StigmaBalanceYPValue;
    TLabel* Label_StigmaBalanceXMValue;
    TLabel* Label_StigmaBalanceYMValue;
    TKyrBtn* KyrBtn_StigBalanceSave;
    // Wobbler page.
    TKyrBtn* KyrBtn_WobblerOL;
    TRadioGroup* RadioGroup_WobItem;
    TSpinEdit* SpinEdit_WobCycle;
    TSpinEdit* SpinEdit_WobAmp;
    TSpinEdit* SpinEdit_WobSteAmp;
    // Coefficient page: each calibration value of the column as a bar and an
    // edit ("ScrollBar_Orthogonal" and "NumEdit_Orthogonal", ...).
    struct TCalibPair {
        TScrollBar* Bar = nullptr;
        TNumEdit* Edit = nullptr;
        // An angle: a negative bar position goes out as position + 3600.
        bool Wraps = false;
        std::function<void(TCANCom&, int32_t)> Send;
        std::function<int32_t(const TCANCom&)> Read;
    };
    std::vector<TCalibPair> CalibPairs;
    // Emi Mode/Dyn Focus page.
    TKyrBtn* KyrBtn_EmiScan;
    TScrollBar* ScrollBar_EmiAmp;
    TLabel* Label_EmiAmpValue;
    TKyrBtn* KyrBtn_DynamicFocus;
    TScrollBar* ScrollBar_DynFocusAmp;
    TLabel* Label_DynFocusAmpValue;
    TKyrBtn* KyrBtn_CLReverse;
    TNumEdit* NumEdit_AFCScanKBaseK;
    // Detector page bars.
    TScrollBar* ScrollBar_ContrastR;
    TScrollBar* ScrollBar_BrightnessR;
    TScrollBar* ScrollBar_ContrastL;
    TScrollBar* ScrollBar_BrightnessL;
    TScrollBar* ScrollBar_ContrastW;
    TScrollBar* ScrollBar_BrightnessW;
    TScrollBar* ScrollBar_BrightAdd;
    // Detector page: each group's signal mode ("Add", "Sub.", "None") and
    // the value labels of its bars.
    struct TDetectorModes {
        TKyrBtn* Add = nullptr;
        TKyrBtn* Sub = nullptr;
        TKyrBtn* None = nullptr;
    };
    TDetectorModes DetectorModesR, DetectorModesL, DetectorModesW;
    TLabel* Label_ContrastRValue;
    TLabel* Label_BrightnessRValue;
    TLabel* Label_ContrastLValue;
    TLabel* Label_BrightnessLValue;
    TLabel* Label_ContrastWValue;
    TLabel* Label_BrightnessWValue;
    TLabel* Label_BrightAddValue;
    TCheckBox* CheckBox_SEDK_Use1;
    TCheckBox* CheckBox_SEDK_Use2;
    TCheckBox* CheckBox_SEDK_Use3;
    TCheckBox* CheckBox_SEDK_Use4;
    // Detector supplies.
    TKyrBtn* KyrBtn_ScinitillatorOn;
    TKyrBtn* KyrBtn_CapVoltOn;
    TKyrBtn* KyrBtn_CollectorOn;
    TKyrBtn* KyrBtn_GridVoltOn;
    TScrollBar* ScrollBar_CapVolt;
    TScrollBar* ScrollBar_CollectorV;
    TScrollBar* ScrollBar_GridVolt;
    TLabel* Label_CapVoltValue;
    TLabel* Label_CollectorVValue;
    TLabel* Label_GridVoltValue;
    // "Else" page.
    TKyrBtn* KyrBtn_ComLog;
    TKyrBtn* KyrBtn_HardwareMonitor;
    TKyrBtn* KyrBtn_EOVersion;
    TKyrBtn* KyrBtn_EHTVersion;
    TKyrBtn* KyrBtn_VACVersion;
    TKyrBtn* KyrBtn_AllUpdate;
    TKyrBtn* KyrBtn_TFEMonitor;
    TKyrBtn* KyrBtn_ShowApAlignForm;
    TKyrBtn* KyrBtn_ShowCalibration;
    TLabel* Label_EOFirmVersion;
    TLabel* Label_EOHardVersion;
    TLabel* Label_EHTFirmVersion;
    TLabel* Label_EHTHardVersion;
    TLabel* Label_VACFirmVersion;
    // EHT page.
    TNumEdit* NumEdit_EHTVolt;
    TNumEdit* NumEdit_FilCurrent;
    TNumEdit* NumEdit_LinerVolt;
    TNumEdit* NumEdit_SupressorVolt;
    TNumEdit* NumEdit_ExtVolt;
    TKyrBtn* KyrBtn_EHTVoltOn;
    TKyrBtn* KyrBtn_FilCurrentOn;
    TKyrBtn* KyrBtn_LinerVoltOn;
    TKyrBtn* KyrBtn_SupressorVoltOn;
    TKyrBtn* KyrBtn_ExtVoltOn;
    TLabel* Label_EHTCondition;
    TLabel* Label_FilamentCondition;
    TLabel* Label_LinerCondition;
    TLabel* Label_ExtCondition;
    TKyrBtn* KyrBtn_EHTOn;
    TNumEdit* NumEdit_FilMax;
    TKyrBtn* KyrBtn_FilMaxSet;
    TNumEdit* NumEdit_ExtMax;
    TNumEdit* NumEdit_TFETargetFil;
    TNumEdit* NumEdit_TFETargetExt;
    TNumEdit* NumEdit_TFETargetSup;
    TKyrBtn* KyrBtn_SaveTFEData;
    TKyrBtn* KyrBtn_TFEStart;
    TSpinEdit* SpinEdit_ParaSupply;
    TSpinEdit* SpinEdit_ParaMember;
    TSpinEdit* SpinEdit_ParaIndex;
    TKyrBtn* KyrBtn_GetParameter;
    TLabel* Label_ParaData;
    // Detector page: the SED factors.
    TNumEdit* NumEdit_SEDK_K1;
    TNumEdit* NumEdit_SEDK_K2;
    TNumEdit* NumEdit_SEDK_K3;
    TNumEdit* NumEdit_SEDK_K4;
    TNumEdit* NumEdit_SEDK_A1;
    TNumEdit* NumEdit_SEDK_A2;
    TNumEdit* NumEdit_SEDK_A3;
    TNumEdit* NumEdit_SEDK_A4;
    TKyrBtn* KyrBtn_SaveSEDFactor;
    // Vacuum page.
    TKyrBtn* KyrBtn_V3Open;
    TKyrBtn* KyrBtn_V3Close;
    TKyrBtn* KyrBtn_EVAC;
    TKyrBtn* KyrBtn_VENT;
    TRadioGroup* RadioGroup_Baking;
    TKyrBtn* KyrBtn_BakeOn;
    TKyrBtn* KyrBtn_BakeOff;
    TLabel* Label_BakeDetail;
    // Water Flow page.
    TKyrBtn* KyrBtn_WaterFlowFailure;
    TKyrBtn* KyrBtn_WaterFlowOK;
    TKyrBtn* KyrBtn_PowerOff;
    TKyrBtn* KyrBtn_PowerOn;

    TTimer* Timer_Monitor;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    // Enter moves the focus on to the next control (its exit applies the value).
    void FormKeyPress(char& Key);

    // Start-up.
    void StartCANLink();
    void LoadFactorsAtStart();
    void ReadSEDFactorFile();
    void SendSEDFactors();
    void SetSEDFactorsAtStart();

    // Refresh.
    void Timer_MonitorTimer();
    void RefreshMonitor();
    void RefreshEHTButtons();
    void RefreshEHTEdits();
    void RefreshSupplyStates();
    void RefreshCalibEdits();
    void RefreshCalibScrollBars();
    void RefreshColumnControls();
    void RefreshColumnExtras();
    void RefreshEmissionFocusPage();
    void RefreshSEDScrollBars();
    void RefreshDetectorLabels();
    void RefreshDetectorPage();
    void RefreshMagValues();
    void RefreshApDataGrid();
    void RefreshStigBalanceGrid();
    void RefreshStigBalancePage();
    // Bar positions of a detector's contrast (0..10 V) and brightness (-10..10 V).
    [[nodiscard]] static int ContrastPosition(double volts);
    [[nodiscard]] static int BrightnessPosition(double volts);
    void ColumnBarScroll(QObject* Sender, int Position);
    void CalibBarScroll(int Pair, int Position);
    void CalibEditExit(int Pair);
    [[nodiscard]] static QString SupplyStatusText(int state);
    void PageControl_SEMMainChange(QObject* Sender);
    void PageControl_SEMAdjustChange(QObject* Sender);

    // Column page.
    void NumEdit_VAccExit(QObject* Sender);
    void KyrBtn_AccSetClick(QObject* Sender);
    void NumEdit_ScanRotationExit(QObject* Sender);
    void UpDown_ScanRotationChanging(QObject* Sender, bool& AllowChange);
    void UpDown_ScanRotationMouseUp(QObject* Sender);
    void RadioGroup_FocusCoarseFineClick(QObject* Sender);
    void RadioGroup_StigApAlignClick(QObject* Sender);
    void KyrBtn_EFTWobClick(QObject* Sender);
    // Operation-panel dials.
    void SetupStigmaDials();
    void SetupApAlignDials();
    void SetupFocusDial(int Code);

    // Coefficient page.
    void MagBarChange(QObject* Sender);
    void CoefEditExit(QObject* Sender);
    void CbBox_MagChange(QObject* Sender);
    void SPB_MagMouseDown(QObject* Sender, TMouseButton Button);
    void SPB_MagMouseUp(QObject* Sender, TMouseButton Button);
    void Timer_MagCtrlTimer();
    void KyrBtn_MagClick(QObject* Sender);
    void RadioGroup_RotateModeClick(QObject* Sender);

    // Aperture, Stigma Balance and Wobbler pages.
    void KyrBtn_ApSaveClick(QObject* Sender);
    void KyrBtn_BlankingONClick(QObject* Sender);
    void StigBalanceBarScroll(QObject* Sender, int Position);
    void KyrBtn_StigBalanceSaveClick(QObject* Sender);
    void KyrBtn_WobblerOLClick(QObject* Sender);

    // Files.
    void KyrBtn_LoadClick(QObject* Sender);
    void KyrBtn_SaveClick(QObject* Sender);
    void KyrBtn_SaveAsClick(QObject* Sender);
    void KyrBtn_LoadFactorClick(QObject* Sender);
    void KyrBtn_SaveFactorClick(QObject* Sender);
    void KyrBtn_SaveAsFactorClick(QObject* Sender);
    void KyrBtn_SaveSEDFactorClick(QObject* Sender);

    // "Else" page.
    void KyrBtn_ComLogClick(QObject* Sender);
    void KyrBtn_HardwareMonitorClick(QObject* Sender);
    void KyrBtn_VersionClick(QObject* Sender);
    void KyrBtn_AllUpdateClick(QObject* Sender);
    void KyrBtn_TFEMonitorClick(QObject* Sender);
    void KyrBtn_ShowApAlignFormClick(QObject* Sender);
    void KyrBtn_ShowCalibrationClick(QObject* Sender);

    // EHT page.
    void NumEdit_EHTVoltExit(QObject* Sender);
    void NumEdit_FilCurrentExit(QObject* Sender);
    void NumEdit_LinerVoltExit(QObject* Sender);
    void NumEdit_SupressorVoltExit(QObject* Sender);
    void NumEdit_ExtVoltExit(QObject* Sender);
    void SupplyOnClick(QObject* Sender);
    void KyrBtn_EHTOnClick(QObject* Sender);
    void NumEdit_FilMaxExit(QObject* Sender);
    void KyrBtn_FilMaxSetClick(QObject* Sender);
    void TFEDataEditExit(QObject* Sender);
    void KyrBtn_SaveTFEDataClick(QObject* Sender);
    void KyrBtn_TFEStartClick(QObject* Sender);
    void KyrBtn_GetParameterClick(QObject* Sender);
    void SEDFactorEditExit(QObject* Sender);
    void DetectorModeClick(QObject* Sender);
    void SEDKUseMouseUp(QObject* Sender);
    void DetectorSupplyClick(QObject* Sender);
    void DetectorSupplyScroll(QObject* Sender, int Position);

    // Vacuum and Water Flow pages.
    void KyrBtn_V3OpenClick(QObject* Sender);
    void KyrBtn_V3CloseClick(QObject* Sender);
    void KyrBtn_EVACClick(QObject* Sender);
    void KyrBtn_VENTClick(QObject* Sender);
    void KyrBtn_BakeOnClick(QObject* Sender);
    void KyrBtn_BakeOffClick(QObject* Sender);
    void WaterFlowPageClick(QObject* Sender);

private:
    void buildControls();
    void buildEHTPage();
    void buildDetectorPage();
    void buildLowerPages();
    void buildOpticsControls();
    void buildColumnExtras();
    void buildCoefficientExtras();
    void buildApertureAndWobblerPages();
    void buildDetectorExtras();
    // Programs dials 2 and 3 with the two panel codes from the grid's
    // column 4.
    void setupPairDials(int codeX, int codeY);
    void showMagIndex();
    // Sets a bar from a read-back, held at the bar's ends, unless the
    // operator holds or drags it.
    void setBarUnlessOperated(TScrollBar* bar, int64_t value);
    void showOpticsFileName();
    void showFactorFileName();
    // Runs an EHT-page edit's apply with the refresh of those edits held off.
    void applyEHTEdit(const std::function<void()>& apply);
    [[nodiscard]] QString semFolder() const;
    // K1..K4, A1..A4.
    [[nodiscard]] std::array<TNumEdit*, 8> sedEdits() const;
    TKyrBtn* makeButton(QWidget* parent, const char* name, const QString& caption, QRect r, bool toggle = false);
    TNumEdit* makeEdit(QWidget* parent, const char* name, QRect r, double min, double max, double value,
        const char* format);
    TLabel* makeValue(QWidget* parent, const char* name, const QString& caption, int x, int y);
    TScrollBar* makeBar(QWidget* parent, const char* name, QRect r, int min, int max, int large = 1);

    bool EHTEditBusy = false;
    bool ownsLink_ = false;
    // The hardware monitor this window made at its creation.
    bool ownsMonitor_ = false;
    // The alignment dialog this window made at its creation.
    bool ownsAlignDlg_ = false;
    // The calibration wizard this window made at its creation.
    bool ownsCalibration_ = false;
};

extern TFormZSemAdj* FormZSemAdj;
// Set while the window runs a bake-out it indicated with the Baking button.
extern bool BakeIndicated;
