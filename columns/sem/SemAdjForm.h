#pragma once
// The "SEM Adjust" window of the monitoring SEM: the service engineer's panel
// for its acceleration, lenses, beam shift, aligners, deflection factors,
// correction coil, stigmator and blanking. It owns the column's condition
// record (SEMData) and the SEM scan-rotation offset (ScanRotOffset), watches
// the column twice a second, wobbles for alignment, loads and saves ".sem"
// files, and changes the condition for the main window: the charge
// neutraliser's file and back to the condition parked in "Temp.sem".

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "columns/fib/AdjustControls.h"
#include "columns/sem/SEMData.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"

class TCheckBox;
class TComboBox;
class TGroupBox;
class TKyrBtn;
class TKyrLabel;
class TLabel;
class TNumEdit;
class TPageControl;
class TRadioGroup;
class TScrollBar;
class TShape;
class TSpeedButton;
class TTabSheet;
class TTimer;
enum class TMouseButton;
enum class TScrollCode;

class TFormSemAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormSemAdj(QWidget* parent = nullptr);
    ~TFormSemAdj() override;

    // The program's one monitoring-SEM condition record.
    std::unique_ptr<TSEMData> SEMData;
    // The SEM scan-rotation offset (degrees) the beam control turns image
    // displacements by on this column.
    double ScanRotOffset = 0.0;

    // File bar.
    TShape* Shape_FileName;
    TKyrLabel* KyrLabel_FileName;
    TKyrBtn* KyrBtn_Load;
    TKyrBtn* KyrBtn_Adjust;
    TKyrBtn* KyrBtn_Save;
    TKyrBtn* KyrBtn_SaveAs;
    // Read-outs.
    TLabel* Label_CLCurrentValue;
    TLabel* Label_OLCurrentV;
    TLabel* Label_OLCurrentA;
    TLabel* Label_StigmaXValue;
    TLabel* Label_StigmaYValue;
    TLabel* Label_BrightValue;
    TLabel* Label_ContrastValue;
    TGroupBox* GrBox_Acc;
    TLabel* Label_AccValue;
    TScrollBar* ScrollBar_Acc;
    TGroupBox* GrBox_CLOLSetting;
    TLabel* Label_CLValue;
    TScrollBar* ScrollBar_CL;
    TLabel* Label_OLValue;
    TScrollBar* ScrollBar_OLC;
    TGroupBox* GrBox_BeamShift;
    TLabel* Label_ShiftXValue;
    TScrollBar* ScrollBar_ShiftX;
    TLabel* Label_ShiftYValue;
    TScrollBar* ScrollBar_ShiftY;
    // Alignment pages.
    TPageControl* PageControl_Alignment;
    TTabSheet* TabSheet_Align1;
    TTabSheet* TabSheet_Align2;
    TTabSheet* TabSheet_Def;
    TTabSheet* TabSheet_Coil;
    TScrollBar* ScrollBar_Aliner1ShiftX;
    TScrollBar* ScrollBar_Aliner1ShiftY;
    TScrollBar* ScrollBar_Aliner1TiltX;
    TScrollBar* ScrollBar_Aliner1TiltY;
    TScrollBar* ScrollBar_Aliner1ShiftXK;
    TScrollBar* ScrollBar_Aliner1ShiftYK;
    TScrollBar* ScrollBar_Aliner1TiltXK;
    TScrollBar* ScrollBar_Aliner1TiltYK;
    TScrollBar* ScrollBar_Aliner2ShiftX;
    TScrollBar* ScrollBar_Aliner2ShiftY;
    TScrollBar* ScrollBar_Aliner2TiltX;
    TScrollBar* ScrollBar_Aliner2TiltY;
    TScrollBar* ScrollBar_Aliner2ShiftXK;
    TScrollBar* ScrollBar_Aliner2ShiftYK;
    TScrollBar* ScrollBar_Aliner2TiltXK;
    TScrollBar* ScrollBar_Aliner2TiltYK;
    TScrollBar* ScrollBar_DVXK;
    TScrollBar* ScrollBar_DVYK;
    TScrollBar* ScrollBar_DGXK;
    TScrollBar* ScrollBar_DGYK;
    TScrollBar* ScrollBar_DRXK;
    TScrollBar* ScrollBar_DRYK;
    TScrollBar* ScrollBar_FSXK;
    TScrollBar* ScrollBar_FSYK;
    TKyrBtn* KyrBtn_CoilOnOff;
    TKyrBtn* KyrBtn_CoilClear;
    TScrollBar* ScrollBar_CoilX;
    TScrollBar* ScrollBar_CoilY;
    TLabel* Label_CoilXValue;
    TLabel* Label_CoilYValue;
    TLabel* Label_CoilXVValue;
    TLabel* Label_CoilYVValue;
    // Lower pages.
    TPageControl* PageControl_SEMAdjust;
    TTabSheet* TabSheet_Wobbler;
    TTabSheet* TabSheet_Probe;
    TTabSheet* TabSheet_Else;
    TTabSheet* TabSheet_Stigma;
    TRadioGroup* RdGroup_ScanMode;
    TGroupBox* GrBox_Wobbler;
    TRadioGroup* RdGroup_WobblerMode;
    TSpeedButton* WobAmp1;
    TSpeedButton* WobAmp2;
    TSpeedButton* WobAmp3;
    TSpeedButton* WobAmp4;
    TSpeedButton* WobAmp5;
    TGroupBox* GrpStigmaSel;
    TCheckBox* ChkStgX1;
    TCheckBox* ChkStgY1;
    TCheckBox* ChkStgX2;
    TCheckBox* ChkStgY2;
    TLabel* Label_ProbeNowValue;
    TLabel* Label_ProbeSavedValue;
    TKyrBtn* KyrBtn_Spot;
    TKyrBtn* KyrBtn_SaveProbe;
    TKyrBtn* KyrBtn_GoFCup;
    TKyrBtn* KyrBtn_PowerCL;
    TKyrBtn* KyrBtn_OLClear;
    TKyrBtn* KyrBtn_OverLoadReset;
    TKyrBtn* KyrBtn_StigmaReset;
    TKyrBtn* KyrBtn_AlignFilter;
    TKyrBtn* KyrBtn_DefFilter;
    TKyrBtn* KyrBtn_BlankingOn;
    TNumEdit* NumEdit_BeamSize;
    TRadioGroup* RdGroup_WD;
    TLabel* Label_StigmaXValue2;
    TLabel* Label_StigmaYValue2;
    TKyrBtn* KyrBtn_StigXDown;
    TKyrBtn* KyrBtn_StigXUp;
    TKyrBtn* KyrBtn_StigYDown;
    TKyrBtn* KyrBtn_StigYUp;
    TComboBox* CbBox_StigXIncValue;
    TScrollBar* ScrollBar_K1;
    TScrollBar* ScrollBar_K2;
    TScrollBar* ScrollBar_K3;
    TScrollBar* ScrollBar_K4;
    TScrollBar* ScrollBar_VBLK;
    TLabel* Label_VBLK_Value;
    TLabel* Label_ScanRotOffsetValue;
    TKyrBtn* KyrBtn_SRot0Deg;
    TTimer* Timer_Monitor;
    TTimer* Timer_StigJog;
    TOpenDialog OpenDialog_SEMLoad;
    TSaveDialog SaveDialog_SEMSave;

    // One slider: its scale, its value label and what it works through.
    struct Slider {
        TScrollBar* Bar = nullptr;
        TLabel* Label = nullptr;
        TFibSliderScale Scale;
        QString Format;
        std::function<void(TSEMData&, double)> Set;
        // What the bar's position shows (empty: the label's value) and what
        // the label shows; the coil bars show the stored current, their
        // labels the measured one.
        std::function<double(TSEMData&)> Position;
        std::function<double(TSEMData&)> Shown;
    };
    [[nodiscard]] const std::vector<Slider>& Sliders() const { return sliders_; }
    [[nodiscard]] const Slider* SliderOf(const QObject* bar) const;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Timer_MonitorTimer(QObject* Sender);
    void Timer_StigJogTimer(QObject* Sender);
    void KyrBtn_AdjustClick(QObject* Sender);
    void KyrBtn_LoadClick(QObject* Sender);
    void KyrBtn_SaveClick(QObject* Sender);
    void KyrBtn_SaveAsClick(QObject* Sender);
    void ScrollBar_AccScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_CLOLScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_ShiftScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_AlinerScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_Aliner_KScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_DEF_KScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_CoilScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_StigmaScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_VBLKScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void KyrBtn_SpotClick(QObject* Sender);
    void KyrBtn_SaveProbeClick(QObject* Sender);
    void KyrBtn_GoFCupClick(QObject* Sender);
    void KyrBtn_PowerCLClick(QObject* Sender);
    void KyrBtn_OLClearClick(QObject* Sender);
    void KyrBtn_OverLoadResetClick(QObject* Sender);
    void KyrBtn_StigmaResetClick(QObject* Sender);
    void KyrBtn_AlignFilterClick(QObject* Sender);
    void KyrBtn_DefFilterClick(QObject* Sender);
    void KyrBtn_BlankingOnClick(QObject* Sender);
    void KyrBtn_CoilOnOffClick(QObject* Sender);
    void KyrBtn_CoilClearClick(QObject* Sender);
    void WobblerModeAmpClick(QObject* Sender);
    void ChkStgClick(QObject* Sender);
    void RdGroup_ScanModeClick(QObject* Sender);
    void RdGroup_WDClick(QObject* Sender);
    void KyrBtn_SRot0DegClick(QObject* Sender);
    void KyrBtn_StigMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void NumEdit_BeamSizeKeyPress(QObject* Sender, char& Key);

    // --- The condition for the rest of the program (SemAdjCondition.cpp) ---
    // Applies a ".sem" file behind the wait window: the file's values, the
    // condenser-lens power, both scan modes, the lens and coil clear pulses,
    // then the scan-rotation offset, carried over to an electron-beam image.
    // A refused file sends nothing and is reported; false then.
    bool ChangeCondition(const QString& FileName, bool KeepImageSettings);
    // Parks the present condition in "Temp.sem" while the SEM runs its own
    // condition (the main window's state 16); the labels keep naming the
    // file in use. False when nothing was written.
    bool SaveTempCondition();
    // ChangeCondition with "Temp.sem".
    bool RestoreTempCondition();
    void SetScanRotOffset(double Angle);
    // "Temp.sem" in the folder "SEM" of the common data location.
    [[nodiscard]] static QString TempConditionFile();
    [[nodiscard]] static QString SemFolder();

    // One monitor pass: about forty reads of the column.
    void UpdateMonitor();
    // The SEM tilt offset of "KyrMSem.ini" into the beam control.
    void LoadTiltOffset();
    // The file label and hint of this window and of the maintenance window.
    void ShowFileName(const QString& path);
    // The amplitude of the first amplitude button down; 0.6 when none is.
    [[nodiscard]] double WobblerAmplitude() const;

private:
    void buildControls();
    void buildAlignPages();
    void buildLowerPages();
    TScrollBar* addSlider(QWidget* parent, const char* name, const char* labelName, const QString& caption, int x,
        int y, TFibSliderScale scale, const QString& format, std::function<void(TSEMData&, double)> set,
        std::function<double(TSEMData&)> get, int barWidth = 188);
    void sliderScroll(QObject* sender, int position);
    // One jog of the stigmator by the step box; false when the step was refused.
    bool stigmaStep(QObject* button);
    std::vector<Slider> sliders_;
};

extern TFormSemAdj* FormSemAdj;
