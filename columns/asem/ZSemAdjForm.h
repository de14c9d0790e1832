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
class TSpinEdit;
class TTabSheet;
class TTimer;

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
    // Detector page bars.
    TScrollBar* ScrollBar_ContrastR;
    TScrollBar* ScrollBar_BrightnessR;
    TScrollBar* ScrollBar_ContrastL;
    TScrollBar* ScrollBar_BrightnessL;
    TScrollBar* ScrollBar_ContrastW;
    TScrollBar* ScrollBar_BrightnessW;
    TScrollBar* ScrollBar_BrightAdd;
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
    void RefreshEmissionFocusPage();
    void RefreshSEDScrollBars();
    // Bar positions of a detector's contrast (0..10 V) and brightness (-10..10 V).
    [[nodiscard]] static int ContrastPosition(double volts);
    [[nodiscard]] static int BrightnessPosition(double volts);
    void ColumnBarScroll(QObject* Sender, int Position);
    void CalibBarScroll(int Pair, int Position);
    void CalibEditExit(int Pair);
    [[nodiscard]] static QString SupplyStatusText(int state);
    void PageControl_SEMMainChange(QObject* Sender);
    void PageControl_SEMAdjustChange(QObject* Sender);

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

    bool EHTEditBusy = false;
    bool ownsLink_ = false;
    // The hardware monitor this window made at its creation.
    bool ownsMonitor_ = false;
};

extern TFormZSemAdj* FormZSemAdj;
// Set while the window runs a bake-out it indicated with the Baking button.
extern bool BakeIndicated;
