#pragma once
// "Ar Gun Adjust", the service window of the argon ion gun. It owns the
// gun's condition record, shows the controller's read-backs and set-points
// twice a second while it is shown, sets each set-point from its scroll bar,
// keeps the deflection and magnification factors, loads and saves ".ar"
// files, records the argon Faraday-cup position, shows the total emission
// time and samples the currents into "ArSampling.csv" every five minutes.
// Other windows use its record, its column angle, its cup position, its beam
// switch and its file handlers.

#include <array>
#include <cstdint>
#include <memory>

#include <QDateTime>

#include "columns/ar/ArData.h"

#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"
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
class TTabSheet;
class TTimer;


class TFormArAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormArAdj(QWidget* parent = nullptr);
    ~TFormArAdj() override;

    // "SCAN_ROTATION_OFFSET" of "KyrArIon.ini", read at creation.
    double ScanRotationOffset = 0.0;
    // Degrees between the argon column and the electron-beam axis: 42.5 on
    // machine types 1 and 2, else 35.
    double ArGunAngle = 35.0;
    // The argon Faraday cup's stage position: X, Y, Z mm, T, R degrees.
    std::array<float, 5> FCupPosition {};
    QDateTime LastSampleTime;
    bool SamplingOn = false;
    // The gun's condition record, made when the window is.
    std::unique_ptr<TArData> ArData = std::make_unique<TArData>();
    // The high voltage is up.
    bool HVOn = false;
    // The start sequence's step, -1 while none runs, and the last failure:
    // 0 none, 1 vacuum, 2 discharge.
    int ArHVStep = -1;
    int ArHVError = 0;
    // Panel dial 0's table from before the argon beam was selected.
    std::array<int32_t, 32> SavedDialTable {};
    // The dial table of the argon beam: the panel dial's base table at a
    // quarter, halves to even.
    static const std::array<int32_t, 32> kArDialTable;

    // Top panel.
    TKyrBtn* KyrBtn_Adjust;
    TKyrBtn* KyrBtn_Save;
    TKyrBtn* KyrBtn_SaveAs;
    TKyrBtn* KyrBtn_Load;
    TShape* Shape_FileName;
    TKyrLabel* KyrLabel_FileName;
    // Read-backs.
    TLabel* Label_AccCurValue;
    TLabel* Label_DischageCurValue;
    TLabel* Label_AccVoltValue;
    TLabel* Label_DischageVoltValue;
    TLabel* Label_MonVExtValue;
    TLabel* Label_MonVIntValue;
    TLabel* Label_MonCLValue;
    TLabel* Label_MonOLValue;
    TLabel* Label_MonFlowValue;
    // Lens set-points.
    TGroupBox* GroupBox_CLOL;
    TScrollBar* ScrollBar_CLC;
    TScrollBar* ScrollBar_OLC;
    TScrollBar* ScrollBar_CLF;
    TScrollBar* ScrollBar_OLF;
    TLabel* Label_CLCValue;
    TLabel* Label_OLCValue;
    TLabel* Label_CLFValue;
    TLabel* Label_OLFValue;
    // Voltage set-points.
    TGroupBox* GroupBox_Acc;
    TScrollBar* ScrollBar_Acc;
    TScrollBar* ScrollBar_VExt;
    TScrollBar* ScrollBar_VInt;
    TScrollBar* ScrollBar_Discharge;
    TLabel* Label_AccValue;
    TLabel* Label_VExtValue;
    TLabel* Label_VIntValue;
    TLabel* Label_DischargeValue;
    // Pages "Probe", "Else", "Operation", "Management".
    TPageControl* PageControl_ArAdjust;
    TTabSheet* TabSheet_Probe;
    TTabSheet* TabSheet_Else;
    TTabSheet* TabSheet_Operation;
    TTabSheet* TabSheet_Management;
    TKyrBtn* KyrBtn_Spot;
    TKyrBtn* KyrBtn_GoFCup;
    TKyrBtn* KyrBtn_SaveFCupAr;
    TLabel* Label_ProbeNowValue;
    TKyrBtn* KyrBtn_BlankingOn;
    TKyrBtn* KyrBtn_ScanStart;
    TKyrBtn* KyrBtn_StopValveOpen;
    TKyrBtn* KyrBtn_MassFlowValveOpen;
    TLabel* Label_StopValveOpen;
    TLabel* Label_MassFlowValveOpen;
    TLabel* Label_MonDEFXValue;
    TLabel* Label_MonDEFXBValue;
    TLabel* Label_MonDEFYValue;
    TLabel* Label_MonDEFYBValue;
    TKyrBtn* KyrBtn_ArHVOn;
    TKyrBtn* KyrBtn_ArMode;
    TKyrBtn* KyrBtn_ArAngle;
    TScrollBar* ScrollBar_Flow;
    TLabel* Label_FlowValue;
    TRadioGroup* RadioGroup_OLDial;
    TRadioGroup* RadioGroup_CLDial;
    TKyrBtn* KyrBtn_ArMonitorStart;
    TLabel* Label_EmissionTime;
    TKyrBtn* KyrBtn_TotalReset;
    // Pages "Scan" and "Factor".
    TPageControl* PageControl_Alignment;
    TTabSheet* TabSheet_Scan;
    TTabSheet* TabSheet_Factor;
    TComboBox* CbBox_ArMag;
    TScrollBar* ScrollBar_MAG_X;
    TScrollBar* ScrollBar_MAG_Y;
    TScrollBar* ScrollBar_DEF_X;
    TScrollBar* ScrollBar_DEF_Y;
    TLabel* Label_MAG_XValue;
    TLabel* Label_MAG_YValue;
    TLabel* Label_DEF_XValue;
    TLabel* Label_DEF_YValue;
    TCheckBox* CheckBox_MagSync;
    TNumEdit* NumEdit_MagKX;
    TNumEdit* NumEdit_MagKY;
    TNumEdit* NumEdit_DefKX;
    TNumEdit* NumEdit_DefKY;
    TKyrBtn* KyrBtn_SaveFactor;
    TTimer* Timer_Monitor;
    TTimer* Timer_ArHV_On;
    TOpenDialog OpenDialog_ArLoad;
    TSaveDialog SaveDialog_ArSave;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Timer_MonitorTimer(QObject* Sender);
    void PageControl_AlignmentChange(QObject* Sender);
    void ScrollBar_AccScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_CLOLScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_DischargeScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void ScrollBar_DEF_KScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void CheckBox_MagSyncClick(QObject* Sender);
    void KyrBtn_AdjustClick(QObject* Sender);
    void KyrBtn_SaveClick(QObject* Sender);
    void KyrBtn_SaveAsClick(QObject* Sender);
    void KyrBtn_LoadClick(QObject* Sender);
    // The file jobs of those buttons, also asked of the window by the
    // maintenance window's Ar page and the processing view: an argon optics
    // file chosen and applied; the record saved to its file (a name asked for
    // when it has none or is the window's own "Last.ar"); saved under a name
    // asked for.
    void LoadArFile();
    void SaveArFile();
    void SaveArFileAs();
    void KyrBtn_SpotClick(QObject* Sender);
    void KyrBtn_GoFCupClick(QObject* Sender);
    void KyrBtn_SaveFCupArClick(QObject* Sender);
    // Asks "Save F.Cup (Ar) Position ?"; on Yes the stage position is stored.
    void AskSaveFCupPosition();
    void KyrBtn_ArAngleClick(QObject* Sender);
    void KyrBtn_ArMonitorStartClick(QObject* Sender);
    void KyrBtn_TotalResetClick(QObject* Sender);
    void NumEdit_KXExit(QObject* Sender);
    void KyrBtn_SaveFactorClick(QObject* Sender);
    void RadioGroup_OLDialClick(QObject* Sender);
    void RadioGroup_CLDialClick(QObject* Sender);

    // Reads "KyrArIon.ini": scan rotation offset, cup position, emission
    // total and factors. A value that is no number refuses the file with a
    // message naming file and key; the values in use stay.
    void LoadSettings();
    void UpdateMonitor();
    // Bars from the record; the scan page's bars only with All or while
    // that page is shown.
    void UpdateScrollBars(bool All);
    // One row of "ArSampling.csv" when five minutes of the sampling grid
    // have passed; the grid moves on only when the row was written.
    void WriteSample();
    void SaveFCupPosition();
    // The record to "Last.ar", its file name kept.
    void SaveLast();
    void LoadLast();
    [[nodiscard]] static QString ArFolder();
    [[nodiscard]] static QString LastArFileName();

    // Shows the magnification step and scales the argon scan to its field.
    void SetMagIndex(int32_t index);
    [[nodiscard]] int32_t MagIndex() const { return magIndex_; }

    // On: the mass-flow valve opens, the emission count (re)starts and the
    // discharge asked for goes out. Off: the valve closes, the count stops
    // and the discharge is held off.
    void ArBeamOn();
    void ArBeamOff();
    [[nodiscard]] bool ArBeamIsOn() const { return beamOn_; }

    // Down: the argon scan bit set; up: cleared. The main window's eye
    // button presses it with itself as sender.
    void KyrBtn_ScanStartClick(QObject* Sender);
    // The scan-start button put down (on) or up and the scan bit set to match.
    void SetArScan(bool on);
    // Down starts the high voltage through the start sequence, up switches
    // it off; the mirror buttons of other windows copy their state here.
    void KyrBtn_ArHVOnClick(QObject* Sender);
    // What the mirror buttons of other windows do: this window's button
    // takes their state and its handler runs.
    void PressHVOn(bool down);
    void PressArMode(bool down);
    // One step of the start sequence per tick.
    void Timer_ArHV_OnTimer(QObject* Sender);
    // Down selects the argon beam on screen 1 (dial, scan bit, locks),
    // up goes back to the electron or ion beam.
    void KyrBtn_ArModeClick(QObject* Sender);
    void KyrBtn_BlankingOnClick(QObject* Sender);
    void KyrBtn_StopValveOpenClick(QObject* Sender);
    void KyrBtn_MassFlowValveOpenClick(QObject* Sender);
    // The main window's ion-beam controls while the argon beam is selected.
    void LockMainControls(bool Lock);
    // The column power going off and on: the conditions are kept in
    // "Last.ar" while the high voltage is up and come back from it.
    void ZeroArOptics();
    void RestoreArOptics();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void showFileName(const QString& path, bool processView);
    [[nodiscard]] bool pageShown(TTabSheet* page) const;
    void zeroSetPoints();
    void hvSwitchOff();
    void refreshMagnification();
    void setMirrorHV(bool down, bool blink);
    QDateTime gasStart_;
    QDateTime dischargeStart_;
    int32_t magIndex_ = 0;
    bool beamOn_ = false;
    bool sampleErrorShown_ = false;
};

extern TFormArAdj* FormArAdj;
