#pragma once
// The "FIB Adjust" window: the service engineer's panel for the ion
// column's optics. It owns the program's one FIB condition record
// (FIBData), through which the beam control, the maintenance and the service
// windows reach the column's optics; shows the column's lens and deflector
// values twice a second; sets lenses, aligners, scan factors and beam shift
// with sliders; drives wobbler, scan mode, spot beam and detector; stores the
// optics into the aperture tables; and loads and saves ".fib" files.

#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QString>

#include "columns/fib/AdjustControls.h"
#include "columns/fib/FIBData.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"

class TGroupBox;
class TKyrBtn;
class TKyrLabel;
class TLabel;
class TPageControl;
class TRadioGroup;
class TScrollBar;
class TShape;
class TSpeedButton;
class TTabSheet;
class TTimer;
enum class TScrollCode;

class TFormFibAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormFibAdj(QWidget* parent = nullptr);
    ~TFormFibAdj() override;

    // The program's one ion-column condition record.
    std::unique_ptr<TFIBData> FIBData;

    // File panel.
    TKyrBtn* KyrBtn_Load;
    TKyrBtn* KyrBtn_Adjust;
    TKyrBtn* KyrBtn_Save;
    TKyrBtn* KyrBtn_SaveAs;
    TKyrLabel* KyrLabel_FileName;
    TShape* Shape_FileName;
    // Readings.
    TLabel* Label_CLCurrentValue;
    TLabel* Label_OLCurrentV;
    TLabel* Label_StigmaXValue;
    TLabel* Label_StigmaYValue;
    TLabel* Label_BrightValue;
    TLabel* Label_ContrastValue;
    TGroupBox* GrBox_Acc;
    TLabel* Label_AccValue;
    TGroupBox* GrBox_CLOLSetting;
    TLabel* Label_CLValue;
    TLabel* Label_OLValue;
    TScrollBar* ScrollBar_CL;
    TScrollBar* ScrollBar_OLC;
    // Wobbler, probe and else pages.
    TPageControl* PageControl_FIBAdjust;
    TTabSheet* TabSheet_Wobbler;
    TTabSheet* TabSheet_Probe;
    TTabSheet* TabSheet_Else;
    TRadioGroup* RdGroup_ScanMode;
    TRadioGroup* RdGroup_WobblerMode;
    TSpeedButton* WobAmp1;
    TSpeedButton* WobAmp2;
    TSpeedButton* WobAmp3;
    TSpeedButton* WobAmp4;
    TSpeedButton* WobAmp5;
    TSpeedButton* WobSpdL;
    TSpeedButton* WobSpdM;
    TSpeedButton* WobSpdH;
    TKyrBtn* KyrBtn_Spot;
    TKyrBtn* KyrBtn_GoFCup;
    TLabel* Label_ProbeNowValue;
    TKyrBtn* KyrBtn_DBSet;
    TKyrBtn* KyrBtn_WideDBSet;
    TKyrBtn* KyrBtn_DetecImage1;
    TKyrBtn* KyrBtn_DetecImage2;
    TKyrBtn* KyrBtn_DetecImageAdd;
    // Alignment pages.
    TPageControl* PageControl_Alignment;
    TTabSheet* TabSheet_Align1;
    TTabSheet* TabSheet_Align2;
    TTabSheet* TabSheet_Scan;
    TTabSheet* TabSheet_BeamShift;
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
    TScrollBar* ScrollBar_MAGGainXK;
    TScrollBar* ScrollBar_MAGGainYK;
    TScrollBar* ScrollBar_MAGRatioXK;
    TScrollBar* ScrollBar_MAGRatioYK;
    TScrollBar* ScrollBar_AxisUpX;
    TScrollBar* ScrollBar_AxisUpY;
    TScrollBar* ScrollBar_AxisLoX;
    TScrollBar* ScrollBar_AxisLoY;
    TScrollBar* ScrollBar_FSXK;
    TScrollBar* ScrollBar_FSYK;
    TKyrBtn* KyrBtn_BeamShiftZero;
    TGroupBox* GrBox_BeamShift;
    TScrollBar* ScrollBar_ShiftX;
    TScrollBar* ScrollBar_ShiftY;
    TTimer* Timer_Monitor;
    TOpenDialog OpenDialog_FIBLoad;
    TSaveDialog SaveDialog_FIBSave;

    // One value slider: its scale, its value label and the record's
    // accessors it works through.
    struct Slider {
        TScrollBar* Bar = nullptr;
        TLabel* Label = nullptr;
        TTabSheet* Page = nullptr; // nullptr: the lens sliders
        TFibSliderScale Scale;
        QString Format;
        bool Integer = false;
        std::function<void(TFIBData&, double)> Set;
        std::function<double(TFIBData&)> Get;
    };
    [[nodiscard]] const std::vector<Slider>& Sliders() const { return sliders_; }
    [[nodiscard]] const Slider* SliderOf(const QObject* bar) const;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Timer_MonitorTimer(QObject* Sender);
    void PageControl_AlignmentChange(QObject* Sender);
    void PageControl_FIBAdjustChange(QObject* Sender);
    void KyrBtn_AdjustClick(QObject* Sender);
    void ScrollBar_CLOLScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_AlinerScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_Aliner_KScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_DEF_KScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_ShiftScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void KyrBtn_SpotClick(QObject* Sender);
    void KyrBtn_GoFCupClick(QObject* Sender);
    void KyrBtn_SaveAsClick(QObject* Sender);
    void KyrBtn_SaveClick(QObject* Sender);
    void KyrBtn_LoadClick(QObject* Sender);
    void WobblerModeAmpClick(QObject* Sender);
    void RdGroup_ScanModeClick(QObject* Sender);
    void KyrBtn_DBSetClick(QObject* Sender);
    void KyrBtn_BeamShiftZeroClick(QObject* Sender);
    void KyrBtn_WideDBSetClick(QObject* Sender);
    void KyrBtn_DetecModeClick(QObject* Sender);

    // Refreshes the reading labels from the record and the link.
    void UpdateMonitor();
    // Puts the lens sliders and those of every alignment page (All) or of
    // the page shown to the record's values.
    void SetScrollPositions(bool All);
    // Captures the present condition as the wide view and writes its file.
    void SaveWideView();

    // The folder of the ".fib" files and the reserved "Last.fib" in it.
    [[nodiscard]] static QString FibFolder();
    [[nodiscard]] static QString LastFibFileName();

private:
    void buildControls();
    TScrollBar* addSlider(QWidget* parent, TTabSheet* page, const char* name, const char* labelName,
        const QString& caption, QPoint at, TFibSliderScale scale, const QString& format,
        std::function<void(TFIBData&, double)> set, std::function<double(TFIBData&)> get, bool integer = false);
    void sliderScroll(QObject* sender, int position);
    void showFileName(const QString& path);
    std::vector<Slider> sliders_;
    adjustcontrols::WobblerButtons wobbler_;
};

extern TFormFibAdj* FormFibAdj;
