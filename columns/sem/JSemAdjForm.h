#pragma once
// The SEM-2 Optics Controller window. It owns the J-type column's condition
// record (`JSEMData`, created when the option "JSEM" is installed), which the
// rest of the program reaches through `FormJSemAdj`. Its creation declares
// the J-type column to the instrument link and makes sure the column holds
// the SED and AFC factors; its controls come with the column adjustment
// windows.

#include <functional>
#include <memory>
#include <vector>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemMappings.h"
#include "platform/vcl/Forms.h"

class QWidget;
class TGroupBox;
class TKyrBtn;
class TKyrLabel;
class TLabel;
class TNumEdit;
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

    // The edit whose value Enter confirmed and which has not been applied.
    QWidget* EnteredEdit = nullptr;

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

    // Lower pages.
    TPageControl* PageControl_SEMAdjust;
    TTabSheet* TabSheet_Probe;
    TTabSheet* TabSheet_Else;
    TTabSheet* TabSheet_HREU;
    TTabSheet* TabSheet_Power;
    TTabSheet* TabSheet_HardMonitor;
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

protected:
    // The detector bars refresh when they lose the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One lens control of the "Column" page: edit, up-down, their scale and
    // the record's setter (none for VAcc, which only "Set" sends) and getter.
    struct Lens {
        TNumEdit* Edit = nullptr;
        TUpDown* Up = nullptr;
        TJSemMapping Mapping = TJSemMapping::Scale100;
        std::function<void(TJSEMData&, double)> Set;
        std::function<double(const TJSEMData&)> Get;
        // Written by the monitor pass on the "Column" page.
        bool Followed = false;
    };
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
    void applyNewSemLayout();
    [[nodiscard]] bool newSem() const;
    [[nodiscard]] const Lens* lensOf(const QObject* control) const;
    void showLens(const Lens& lens, bool skipFocused);
    void moveSharedControls();
    void setShiftBars();
    void setDetectorBars(bool skipFocused);
    void applyRatioGains();
    void runWobbler(QObject* sender);
    void switchWobbler(TKyrBtn* button, bool on);
    // A value label with its caption on the header strip or a page.
    TLabel* valueLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int width = 60);
    std::vector<Lens> lenses_;
    std::vector<Wobbler> wobblers_;
    [[nodiscard]] bool loadSedParameters();
    [[nodiscard]] bool columnHoldsSedParameters() const;
};

extern TFormJSemAdj* FormJSemAdj;
