#pragma once
// The SEM-2 Optics Controller window. It owns the J-type column's condition
// record (`JSEMData`, created when the option "JSEM" is installed), which the
// rest of the program reaches through `FormJSemAdj`. Its creation declares
// the J-type column to the instrument link and makes sure the column holds
// the SED and AFC factors; its controls come with the column adjustment
// windows.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemMappings.h"
#include "platform/vcl/Forms.h"

class QWidget;
class TGroupBox;
class TKyrBtn;
class TKyrLabel;
class TCheckBox;
class TLabel;
class TNumEdit;
class TOpenDialog;
class TRadioButton;
class TSaveDialog;
class TPageControl;
class TPanel;
class TRadioGroup;
class TScrollBar;
class TShape;
class TSpinEdit;
class TTabSheet;
class TTimer;
class TTrackBar;
class TUpDown;

class TFormJSemAdj : public TForm
{
    Q_OBJECT
public:
    // The start-up SED check's passes and the wait before each comparison.
    static constexpr int kSedCheckPasses = 10;
    static constexpr int kSedCheckWaitMs = 500;
    // How close the column's factors must come to the record's.
    static constexpr double kSedCheckTolerance = 0.002;

    explicit TFormJSemAdj(QWidget* parent = nullptr);
    ~TFormJSemAdj() override;

    std::unique_ptr<TJSEMData> JSEMData;

    // Takes the column's present read-backs into the data before the first
    // "Extra" condition (on virtual hardware the data keep what was set).
    void ReadColumn();

    // Loads "SED_FACTOR.ssf" and the AFC parameters until the column holds
    // them, at most ten passes of 500 ms; then the error message.
    void CheckSedParameters();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;

    // One pass of the 500 ms monitor: never writes the control that holds
    // the keyboard focus; labels always.
    void UpdateMonitor();
    // Writes every edit and up-down of the shown upper page from the record,
    // the focused one included.
    void RefreshPage();
    // Sets the seven detector bars from the record and the link.
    void RefreshSedScrollBars();

    void Timer_MonitorTimer();
    void PageControl_JSEMMainChange(QObject* Sender);
    void PageControl_SEMAdjustChange(QObject* Sender);

    // Lens edits and up-downs.
    void NumEdit_KeyPress(QObject* Sender, char& Key);
    void NumEditColumnExit(QObject* Sender);
    // The changing handler of any lens up-down: sends the value the present
    // position stands for; the mouse-up runs it again.
    void UpDown_LensChanging(QObject* Sender, bool& AllowChange);
    void UpDown_LensMouseUp(QObject* Sender);

    // Bars.
    void ScrollBarContBrightScroll(QObject* Sender, int ScrollPos);
    void ScrollBar_SEDContBrightExit(QObject* Sender);
    void ScrollBar_BeamShiftScroll(QObject* Sender, int ScrollPos);
    void ScrollBar_BLXScroll(QObject* Sender, int ScrollPos);
    void ScrollBar_UpperlowerRatioScroll(QObject* Sender, int ScrollPos);
    void TrackBar_UpperLowerRatioChange(QObject* Sender);

    // Wobblers.
    void KyrBtn_WobblerVAccClick(QObject* Sender);
    void KyrBtn_WobblerVExtClick(QObject* Sender);
    void KyrBtn_WobblerCL1Click(QObject* Sender);
    void KyrBtn_WobblerCL2Click(QObject* Sender);
    void KyrBtn_WobblerACLClick(QObject* Sender);
    void KyrBtn_WobblerCL3Click(QObject* Sender);
    void KyrBtn_WobblerVIntClick(QObject* Sender);
    void KyrBtn_WobblerAFCClick(QObject* Sender);
    void KyrBtn_WobblerOLClick(QObject* Sender);
    void KyrBtn_WobblerStigClick(QObject* Sender);

    // Commands.
    void KyrBtn_SpotClick(QObject* Sender);
    void KyrBtn_SaveProbeClick(QObject* Sender);
    void KyrBtn_GoFCupClick(QObject* Sender);
    void KyrBtn_OLClearClick(QObject* Sender);
    void KyrBtn_BlankingOnClick(QObject* Sender);
    void KyrBtn_BeamShiftResetClick(QObject* Sender);
    void KyrBtn_HRClick(QObject* Sender);
    void KyrBtn1Click(QObject* Sender);
    void KyrBtn_DEFUpperLowerClick(QObject* Sender);
    void KyrBtn_SEDRClick(QObject* Sender);
    void KyrBtn_SEDWClick(QObject* Sender);
    void CheckBox_SEDK_UseMouseUp(QObject* Sender);
    void NumEdit_BrightnessGainKeyPress(QObject* Sender, char& Key);
    void CkBox_A1A4UlinkClick(QObject* Sender);
    void KyrBtn_AFCTiltCorrectClick(QObject* Sender);
    void KyrBtn_SaveAFCFactorClick(QObject* Sender);
    void KyrBtn_JSEMPowerClick(QObject* Sender);
    void KyrBtn_OPPanelSelectClick(QObject* Sender);
    void Rd_FocusDialClick(QObject* Sender);
    void KyrBtn_AccSetClick(QObject* Sender);
    void KyrBtn_DynamicScanClick(QObject* Sender);
    void KyrBtn_SRotSetClick(QObject* Sender);
    void KyrBtn_SRotClearClick(QObject* Sender);
    void KyrBtn_EucentricClick(QObject* Sender);
    // File bar.
    void KyrBtn_LoadClick(QObject* Sender);
    // A SEM optics file asked for and applied as the "Extra" condition, as
    // the "Load" button does; also asked by both strips' "File" buttons.
    void LoadOpticsFile();
    void KyrBtn_SaveClick(QObject* Sender);
    void KyrBtn_SaveAsClick(QObject* Sender);
    void KyrBtn_LoadFactorClick(QObject* Sender);
    void KyrBtn_SaveFactorClick(QObject* Sender);
    void KyrBtn_SaveAsFactorClick(QObject* Sender);
    void KyrBtn_SaveSEDFactorClick(QObject* Sender);
    void KyrBtn_TableSelectClick(QObject* Sender);
    // Loads an optics file into the record (which sends it) and clears the
    // objective lens.
    void ApplyOpticsFile(const QString& FileName);
    // The acceleration voltage (kV) shown in its box and on its up-down, as the
    // SEM operation table sets a condition.
    void ShowAcceleration(double acc);
    // Records the loaded optics file as the "Extra" condition's file.
    void WriteSemConditionFileName();
    // "Last.sof", then "Last.sem"; SaveLastFiles writes them while the SEM
    // runs its own condition.
    void LoadLastFiles();
    void SaveLastFiles();

    // Assigns the operation panel's focus dial to a lens (its code).
    void SetFocusDial(int LensCode);
    // Sets the gain of the operation panel's brightness dial.
    void SetBrightnessGainDial(int Gain);

    // The edit whose value Enter confirmed and which has not been applied.
    QWidget* EnteredEdit = nullptr;
    // The SEM magnification index of the last "Surface" re-application.
    int LastMagIndex = 0;
    // Stage Y and Z (um) before the last "Go HR"; "Go Eucentric" returns there.
    double HRSavedY = 0.0;
    double HRSavedZ = 0.0;
    // Set by "Go HR", cleared by "Go Eucentric": each moves only from the
    // other's position, so the working distance is changed once per move.
    bool AtHRPosition = false;

    // File bar.
    TShape* Shape_OpticsFileName;
    TKyrLabel* KyrLabel_OpticsFileName;
    TShape* Shape_FactorFileName;
    TKyrLabel* KyrLabel_FactorFileName;

    // Header strip.
    TPanel* PnlHVBase;
    TLabel* LblACL;
    TLabel* Label_MonAccVValue;
    TLabel* Label_MonExtVValue;
    TLabel* Label_MonEmiAValue;
    TLabel* Label_MonValueCL1;
    TLabel* Label_MonValueCL2;
    TLabel* Label_MonValueACL;
    TLabel* Label_MonValueAFC;
    TLabel* Label_MonOLValue;
    TLabel* Label_MonStigmaXValue;
    TLabel* Label_MonStigmaYValue;
    TLabel* Label_BrightValueR;
    TLabel* Label_ContrastValueR;
    TLabel* Label_BrightValueW;
    TLabel* Label_ContrastValueW;
    TLabel* Label_Status;
    TLabel* Label_StatusValue;
    TLabel* Label_WDValue;
    TLabel* Label_VAccValue;
    TLabel* Label_VIntValue;
    TLabel* Label_VSampValue;

    // Upper pages.
    TPageControl* PageControl_JSEMMain;
    TTabSheet* TabSheet_Column;
    TTabSheet* TabSheet_Aligner;
    TTabSheet* TabSheet_Detector;
    TTabSheet* TabSheet_AutoFocus;
    TTabSheet* TabSheet_AlignerNew;
    TGroupBox* GroupBox_Column;
    TGroupBox* GroupBox_AL1;
    TGroupBox* GroupBox_AL4;

    // Commands of the "Column" page.
    TKyrBtn* KyrBtn_AccSet;
    TKyrBtn* KyrBtn_DEFUpper;
    TKyrBtn* KyrBtn_DEFLower;
    TRadioButton* Rd_FocusCL1;
    TRadioButton* Rd_FocusCL2;
    TRadioButton* Rd_FocusACL;
    TRadioButton* Rd_FocusAFC;
    TRadioButton* Rd_FocusOL;
    TRadioButton* Rd_FocusCL3;
    TCheckBox* CkBox_A1Ulink;
    TCheckBox* CkBox_A4Ulink;
    TCheckBox* CkBox_A23Ulink;

    // Lens edits and their up-downs ("Column" page).
    TNumEdit* NumEdit_VAcc;
    TUpDown* UpDown_VAcc;
    TNumEdit* NumEdit_VExt;
    TUpDown* UpDown_VExt;
    TLabel* Label_VExtValue;
    TNumEdit* NumEdit_CL1;
    TUpDown* UpDown_CL1;
    TNumEdit* NumEdit_CL2;
    TUpDown* UpDown_CL2;
    TLabel* Label_ACL;
    TLabel* Label_ACLMinus;
    TNumEdit* NumEdit_ACL;
    TUpDown* UpDown_ACL;
    TLabel* Label_CL3;
    TNumEdit* NumEdit_CL3;
    TUpDown* UpDown_CL3;
    TNumEdit* NumEdit_VInt;
    TUpDown* UpDown_VInt;
    TNumEdit* NumEdit_AL1ShiftX;
    TUpDown* UpDown_AL1ShiftX;
    TNumEdit* NumEdit_AL1ShiftY;
    TUpDown* UpDown_AL1ShiftY;
    TNumEdit* NumEdit_AL1TiltX;
    TUpDown* UpDown_AL1TiltX;
    TNumEdit* NumEdit_AL1TiltY;
    TUpDown* UpDown_AL1TiltY;
    TNumEdit* NumEdit_AL4ShiftX;
    TUpDown* UpDown_AL4ShiftX;
    TNumEdit* NumEdit_AL4ShiftY;
    TUpDown* UpDown_AL4ShiftY;
    TNumEdit* NumEdit_AL4TiltX;
    TUpDown* UpDown_AL4TiltX;
    TNumEdit* NumEdit_AL4TiltY;
    TUpDown* UpDown_AL4TiltY;
    TNumEdit* NumEdit_StigmaX;
    TUpDown* UpDown_StigmaX;
    TNumEdit* NumEdit_StigmaY;
    TUpDown* UpDown_StigmaY;
    TLabel* Label_AFC;
    TNumEdit* NumEdit_AFC;
    TUpDown* UpDown_AFC;
    TNumEdit* NumEdit_OL;
    TUpDown* UpDown_OL;
    TNumEdit* NumEdit_VSamp;
    TUpDown* UpDown_VSamp;

    // Wobblers ("Column" page).
    TKyrBtn* KyrBtn_WobblerVAcc;
    TRadioGroup* RadioGroup_WobblerRangeVAcc;
    TGroupBox* GroupBox_AccWobFree;
    TSpinEdit* SpinEditn_AccWobRange;
    TSpinEdit* SpinEdit_AccWobDiv;
    TSpinEdit* SpinEdit_AccWobInterval;
    TKyrBtn* KyrBtn_WobblerVExt;
    TRadioGroup* RadioGroup_WobblerRangeVExt;
    TKyrBtn* KyrBtn_WobblerCL1;
    TSpinEdit* SpinEditn_WobblerCL1;
    TKyrBtn* KyrBtn_WobblerCL2;
    TSpinEdit* SpinEdit_WobblerCL2;
    TKyrBtn* KyrBtn_WobblerACL;
    TRadioGroup* RadioGroup_WobblerRangeACL;
    TKyrBtn* KyrBtn_WobblerCL3;
    TSpinEdit* SpinEdit_WobblerCL3;
    TKyrBtn* KyrBtn_WobblerVInt;
    TRadioGroup* RadioGroup_WobblerRangeVInt;
    TKyrBtn* KyrBtn_WobblerAFC;
    TRadioGroup* RadioGroup_WobblerRangeAFC;
    TKyrBtn* KyrBtn_WobblerOL;
    TSpinEdit* SpinEdit_WobblerOL;
    TKyrBtn* KyrBtn_WobblerStigX;
    TKyrBtn* KyrBtn_WobblerStigY;
    TSpinEdit* SpinEdit_WobblerStig;

    // "Aligner / DEF" page.
    TLabel* Label_AL1_UXDac;
    TLabel* Label_AL1_UYDac;
    TLabel* Label_AL1_LXDac;
    TLabel* Label_AL1_LYDac;
    TLabel* Label_AL4_UXDac;
    TLabel* Label_AL4_UYDac;
    TLabel* Label_AL4_LXDac;
    TLabel* Label_AL4_LYDac;
    TScrollBar* ScrollBar_ShiftX;
    TScrollBar* ScrollBar_ShiftY;
    TLabel* Label_ShiftXValue;
    TLabel* Label_ShiftYValue;

    // Factors of the "Aligner / DEF" page.
    TGroupBox* GroupBox_DEF;
    TGroupBox* GrBox_BeamShift;
    TNumEdit* NumEdit_A1SXUK;
    TUpDown* UpDown_A1SXUK;
    TNumEdit* NumEdit_A1SYUK;
    TUpDown* UpDown_A1SYUK;
    TNumEdit* NumEdit_A1TXUK;
    TUpDown* UpDown_A1TXUK;
    TNumEdit* NumEdit_A1TYUK;
    TUpDown* UpDown_A1TYUK;
    TNumEdit* NumEdit_A1SXLK;
    TUpDown* UpDown_A1SXLK;
    TNumEdit* NumEdit_A1SYLK;
    TUpDown* UpDown_A1SYLK;
    TNumEdit* NumEdit_A1TXLK;
    TUpDown* UpDown_A1TXLK;
    TNumEdit* NumEdit_A1TYLK;
    TUpDown* UpDown_A1TYLK;
    TNumEdit* NumEdit_A4SXUK;
    TUpDown* UpDown_A4SXUK;
    TNumEdit* NumEdit_A4SYUK;
    TUpDown* UpDown_A4SYUK;
    TNumEdit* NumEdit_A4TXUK;
    TUpDown* UpDown_A4TXUK;
    TNumEdit* NumEdit_A4TYUK;
    TUpDown* UpDown_A4TYUK;
    TNumEdit* NumEdit_A4SXLK;
    TUpDown* UpDown_A4SXLK;
    TNumEdit* NumEdit_A4SYLK;
    TUpDown* UpDown_A4SYLK;
    TNumEdit* NumEdit_A4TXLK;
    TUpDown* UpDown_A4TXLK;
    TNumEdit* NumEdit_A4TYLK;
    TUpDown* UpDown_A4TYLK;
    TNumEdit* NumEdit_Vax;
    TUpDown* UpDown_Vax;
    TNumEdit* NumEdit_Vay;
    TUpDown* UpDown_Vay;
    TNumEdit* NumEdit_Vbx;
    TUpDown* UpDown_Vbx;
    TNumEdit* NumEdit_Vby;
    TUpDown* UpDown_Vby;
    TNumEdit* NumEdit_Cax;
    TUpDown* UpDown_Cax;
    TNumEdit* NumEdit_Cay;
    TUpDown* UpDown_Cay;
    TNumEdit* NumEdit_Cbx;
    TUpDown* UpDown_Cbx;
    TNumEdit* NumEdit_Cby;
    TUpDown* UpDown_Cby;
    TNumEdit* NumEdit_MagAdjustX;
    TUpDown* UpDown_MagAdjustX;
    TNumEdit* NumEdit_MagAdjustY;
    TUpDown* UpDown_MagAdjustY;
    TNumEdit* NumEdit_MagRatioKx;
    TUpDown* UpDown_MagRatioKx;
    TNumEdit* NumEdit_MagRatioKy;
    TUpDown* UpDown_MagRatioKy;
    TNumEdit* NumEdit_FSXXK;
    TUpDown* UpDown_FSXXK;
    TNumEdit* NumEdit_FSXYK;
    TUpDown* UpDown_FSXYK;
    TNumEdit* NumEdit_FSYXK;
    TUpDown* UpDown_FSYXK;
    TNumEdit* NumEdit_FSYYK;
    TUpDown* UpDown_FSYYK;

    // "Aligner(New)" page.
    TGroupBox* GroupBox_AL2;
    TGroupBox* GroupBox_AL3;
    TNumEdit* NumEdit_AL2X;
    TUpDown* UpDown_AL2X;
    TNumEdit* NumEdit_AL2Y;
    TUpDown* UpDown_AL2Y;
    TNumEdit* NumEdit_AL3ShiftX;
    TUpDown* UpDown_AL3ShiftX;
    TNumEdit* NumEdit_AL3ShiftY;
    TUpDown* UpDown_AL3ShiftY;
    TNumEdit* NumEdit_AL3TiltX;
    TUpDown* UpDown_AL3TiltX;
    TNumEdit* NumEdit_AL3TiltY;
    TUpDown* UpDown_AL3TiltY;
    TNumEdit* NumEdit_A3SXUK;
    TUpDown* UpDown_A3SXUK;
    TNumEdit* NumEdit_A3SYUK;
    TUpDown* UpDown_A3SYUK;
    TNumEdit* NumEdit_A3TXUK;
    TUpDown* UpDown_A3TXUK;
    TNumEdit* NumEdit_A3TYUK;
    TUpDown* UpDown_A3TYUK;
    TNumEdit* NumEdit_A3SXLK;
    TUpDown* UpDown_A3SXLK;
    TNumEdit* NumEdit_A3SYLK;
    TUpDown* UpDown_A3SYLK;
    TNumEdit* NumEdit_A3TXLK;
    TUpDown* UpDown_A3TXLK;
    TNumEdit* NumEdit_A3TYLK;
    TUpDown* UpDown_A3TYLK;

    // "Detector" page.
    TScrollBar* ScrollBar_SEDMainCont;
    TScrollBar* ScrollBar_SEDMainBright;
    TScrollBar* ScrollBar_SEDAddBright;
    TScrollBar* ScrollBar_SEDRCont;
    TScrollBar* ScrollBar_SEDRBright;
    TScrollBar* ScrollBar_SEDWCont;
    TScrollBar* ScrollBar_SEDWBright;
    TLabel* Label_SEDMainContValue;
    TLabel* Label_SEDMainBrightValue;
    TLabel* Label_SEDAddBrightValue;
    TLabel* Label_SEDRContValue;
    TLabel* Label_SEDRBrightValue;
    TLabel* Label_SEDWContValue;
    TLabel* Label_SEDWBrightValue;
    TTrackBar* TrackBar_UpperLowerRatio;
    TScrollBar* ScrollBar_UpperlowerRatio;
    TNumEdit* NumEdit_SEDK_K1;
    TUpDown* UpDown_SEDK_K1;
    TNumEdit* NumEdit_SEDK_K2;
    TUpDown* UpDown_SEDK_K2;
    TNumEdit* NumEdit_SEDK_K3;
    TUpDown* UpDown_SEDK_K3;
    TNumEdit* NumEdit_SEDK_K4;
    TUpDown* UpDown_SEDK_K4;
    TNumEdit* NumEdit_SEDK_A1;
    TUpDown* UpDown_SEDK_A1;
    TNumEdit* NumEdit_SEDK_A2;
    TUpDown* UpDown_SEDK_A2;
    TNumEdit* NumEdit_SEDK_A3;
    TUpDown* UpDown_SEDK_A3;
    TNumEdit* NumEdit_SEDK_A4;
    TUpDown* UpDown_SEDK_A4;
    TGroupBox* GroupBox_SEDK;
    TKyrBtn* KyrBtn_SEDRAdd;
    TKyrBtn* KyrBtn_SEDRSub;
    TKyrBtn* KyrBtn_SEDRNone;
    TKyrBtn* KyrBtn_SEDWAdd;
    TKyrBtn* KyrBtn_SEDWSub;
    TKyrBtn* KyrBtn_SEDWNone;
    TCheckBox* CheckBox_SEDK_Use1;
    TCheckBox* CheckBox_SEDK_Use2;
    TCheckBox* CheckBox_SEDK_Use3;
    TCheckBox* CheckBox_SEDK_Use4;
    TNumEdit* NumEdit_BrightnessGain;
    TKyrBtn* KyrBtn_SaveSEDFactor;

    // "AFC" page.
    TGroupBox* GroupBox_DynamicScan;
    TGroupBox* GroupBox_AFCK;
    TGroupBox* GroupBox_AFCTiltCorrect;
    TNumEdit* NumEdit_AFCOffset;
    TNumEdit* NumEdit_AFCScanK;
    TNumEdit* NumEdit_AFC_OL_K;
    TNumEdit* NumEdit_AFCDEFXK;
    TNumEdit* NumEdit_AFCDEFYK;
    TNumEdit* NumEdit_AFCStigXK;
    TNumEdit* NumEdit_AFCStigYK;
    TNumEdit* NumEdit_AFCScanKBaseK;
    TKyrBtn* KyrBtn_DynamicScan;
    TKyrBtn* KyrBtn_AFCSurface;
    TKyrBtn* KyrBtn_AFCCross;
    TKyrBtn* KyrBtn_AFCNone;
    TKyrBtn* KyrBtn_SaveAFCFactor;

    // Lower pages.
    TPageControl* PageControl_SEMAdjust;
    TTabSheet* TabSheet_Probe;
    TTabSheet* TabSheet_Else;
    TTabSheet* TabSheet_HREU;
    TTabSheet* TabSheet_Power;
    TTabSheet* TabSheet_HardMonitor;
    TKyrBtn* KyrBtn_Spot;
    TKyrBtn* KyrBtn_SaveProbe;
    TKyrBtn* KyrBtn_GoFCup;
    TLabel* Label_ProbeNowValue;
    TLabel* Label_ProbeSavedValue;
    TKyrBtn* KyrBtn_OLClear;
    TKyrBtn* KyrBtn_BlankingOn;
    TKyrBtn* KyrBtn_BeamShiftReset;
    TNumEdit* NumEdit_ScanRotOffset;
    TUpDown* UpDown_ScanRotOffset;
    TKyrBtn* KyrBtn_SRotSet;
    TKyrBtn* KyrBtn_SRotClear;
    TNumEdit* NumEdit_UeMax;
    TNumEdit* NumEdit_UbMax;
    TNumEdit* NumEdit_BeamSize;
    TNumEdit* NumEdit_EuWD;
    TNumEdit* NumEdit_HRdeltaZ;
    TNumEdit* NumEdit_HRMinTilt;
    TNumEdit* NumEdit_HRMaxTilt;
    TKyrBtn* KyrBtn_Eucentric;
    TKyrBtn* KyrBtn_HR;
    TKyrBtn* KyrBtn1;
    TKyrBtn* KyrBtn_CL1Power;
    TKyrBtn* KyrBtn_CL2Power;
    TKyrBtn* KyrBtn_ACLPower;
    TKyrBtn* KyrBtn_VIntPower;
    TKyrBtn* KyrBtn_SampleBiasPower;
    TKyrBtn* KyrBtn_OPPanelSelect;
    TScrollBar* ScrollBar_BLX;
    TLabel* Label_BLX_Value;
    TLabel* Label_Align4UpperXMon;
    TLabel* Label_Align4UpperYMon;
    TLabel* Label_Align4LowerXMon;
    TLabel* Label_Align4LowerYMon;
    TLabel* Label_AfcDefXMon;
    TLabel* Label_AfcDefYMon;
    TLabel* Label_AFCmAMon;
    TLabel* Label_AccCurMon;
    TLabel* Label_EmissionCurMon;
    TLabel* Label_FilamentCurMon;
    TLabel* Label_FilamentVoltMon;
    TLabel* Label_SupVoltMon;
    TLabel* Label_ErrStatus;
    TLabel* Label_ErrStatusMon;

    TTimer* Timer_Monitor;
    std::unique_ptr<TOpenDialog> OpenDialog_SEMLoad;
    std::unique_ptr<TSaveDialog> SaveDialog_SEMSave;

protected:
    // The detector bars refresh when they lose the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One value control: a numeric edit with its up-down (none for the AFC,
    // eucentric and limit edits), their scale and the record's setter (none
    // for VAcc, which only "Set" sends) and getter. The lens controls of the
    // "Column" page and every factor edit share the Enter, exit and step
    // handling through it.
    struct Lens {
        TNumEdit* Edit = nullptr;
        TUpDown* Up = nullptr;
        TJSemMapping Mapping = TJSemMapping::Scale100;
        std::function<void(TJSEMData&, double)> Set;
        std::function<double(const TJSEMData&)> Get;
        // Written by the monitor pass on the "Column" page.
        bool Followed = false;
        // Written by the page refresh of the upper page that holds it.
        bool Refreshed = true;
        // What follows an applied value or step (the bars that depend on it).
        std::function<void()> After;
    };
    // What one value control is built from.
    struct LensSpec {
        const char* edit;
        const char* up; // nullptr: no up-down
        TNumEdit** editField;
        TUpDown** upField;
        const char* format;
        double min, max;
        int upMin, upMax, step;
        TJSemMapping mapping;
        std::function<void(TJSEMData&, double)> set;
        std::function<double(const TJSEMData&)> get;
    };
    static std::function<void(TJSEMData&, double)> setterOf(void (TJSEMData::*f)(double))
    {
        return [f](TJSEMData& d, double v) { (d.*f)(v); };
    }
    static std::function<double(const TJSEMData&)> getterOf(double (TJSEMData::*f)() const)
    {
        return [f](const TJSEMData& d) { return (d.*f)(); };
    }
    // Builds the edit (and up-down) of a spec at (x, y) in parent, wires the
    // shared handlers and registers it.
    Lens& addLens(QWidget* parent, const LensSpec& spec, int x, int y, int width = 72);
    // One wobbler toggle and what switches it.
    struct Wobbler {
        TKyrBtn* Button = nullptr;
        std::function<void(bool on)> Switch;
    };
    void buildControls();
    void buildHeader();
    void buildColumnPage();
    void buildWobblers();
    void buildOtherUpperPages();
    void buildLowerPages();
    // The command buttons, boxes and radio buttons of every page.
    void buildCommands();
    void buildColumnCommands();
    void buildDetectorCommands();
    void buildLowerCommands();
    // The factor edits of the "Aligner / DEF", "Aligner(New)", "Detector",
    // "AFC", "Else" and "EU/HR" pages.
    void buildFactorControls();
    void buildAlignerFactors();
    void buildDetectorAndAfcFactors();
    void buildLowerFactors();
    void buildFileCommands();
    void showOpticsFileName();
    void showFactorFileName();
    // "Now Data " while the spot is on; the "Surface" re-application.
    void monitorCommands();
    void applyNewSemLayout();
    [[nodiscard]] bool newSem() const;
    [[nodiscard]] const Lens* lensOf(const QObject* control) const;
    void showLens(const Lens& lens, bool skipFocused);
    void moveSharedControls();
    void setShiftBars();
    void setDetectorBars(bool skipFocused);
    void applyRatioGains();
    void runWobbler(QObject* sender);
    // Moves the stage's Y and Z (and the tilt when given), X and R left, and
    // returns once the moved axes stand still.
    void moveStageYZ(double y, double z, std::optional<double> tilt);
    void switchWobbler(TKyrBtn* button, bool on);
    // A value label with its caption on the header strip or a page.
    TLabel* valueLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int width = 60);
    std::vector<Lens> lenses_;
    std::vector<Wobbler> wobblers_;
    [[nodiscard]] bool loadSedParameters();
    [[nodiscard]] bool columnHoldsSedParameters() const;
};

extern TFormJSemAdj* FormJSemAdj;
