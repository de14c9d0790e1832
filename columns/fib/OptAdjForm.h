#pragma once
// The "Optics Adjust" window: a small step-by-step panel for adjusting the
// ion column around its apertures (lenses, gun alignment, aperture position,
// alignment position, beam shift, probe current). It works directly on the
// instrument link and stores its results in the maintenance window's
// aperture table.

#include <QString>

#include "columns/fib/AdjustControls.h"
#include "platform/vcl/Forms.h"

class TActiveApCtrl;
class TComboBox;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPanel;
class TRadioButton;
class TRadioGroup;
class TScrollBar;
class TSpeedButton;
class TTabSheet;
class TTimer;
class TUpDown;
enum class TScrollCode;
enum class TUDBtnType;

class TFormOptAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormOptAdj(QWidget* parent = nullptr);

    // How long the window waits for a selected aperture to arrive before it
    // gives up with a message.
    static constexpr int64_t kApertureWaitMs = 30000;

    TPanel* PnlAp;
    TActiveApCtrl* ActiveApCtrl1;
    TGroupBox* GrpCurMode;
    TRadioButton* RdIonCurHi;
    TRadioButton* RdIonCurLow;
    TPanel* PnlSeq;
    TUpDown* UpDownSeq;
    TLabel* TxtSeq;
    TPanel* PnlAdj;
    TKyrBtn* KyrBtnAdj;
    TKyrBtn* KyrBtnSave;
    TPageControl* PageOptAdj;
    TTabSheet* ShtFocus;
    TTabSheet* ShtGunAlign;
    TTabSheet* ShtApAdj;
    TTabSheet* ShtAlign;
    TTabSheet* ShtBeam;
    TTabSheet* ShtProbe;
    // "CL / OL".
    TLabel* LblStgX;
    TLabel* LblStgY;
    TLabel* LblBright2;
    TLabel* LblCont2;
    TLabel* LblCLSet2;
    TScrollBar* ScrollCL;
    TLabel* LblOLCSet2;
    TScrollBar* ScrollOLC;
    TLabel* LblOLFSet2;
    TLabel* LblOLSFSet2;
    TLabel* LblCL2;
    TLabel* LblOL2;
    TLabel* LblPcur2;
    // "Gun Alignment".
    TRadioGroup* RdoScanMode;
    TPanel* PnlCL;
    TSpeedButton* BtnCLON;
    TSpeedButton* BtnCLOFF;
    // "Aperture Adjust".
    TLabel* LabelApX2;
    TLabel* LabelApY2;
    TUpDown* UpDown_ApAdjust_ApX;
    TUpDown* UpDown_ApAdjust_ApY;
    TComboBox* ComboBox_ApAdjust_APXIncValue;
    TComboBox* ComboBox_ApAdjust_APYIncValue;
    TRadioGroup* RadioWob;
    TSpeedButton* WobAmp1;
    TSpeedButton* WobAmp2;
    TSpeedButton* WobAmp3;
    TSpeedButton* WobAmp4;
    TSpeedButton* WobAmp5;
    TSpeedButton* WobSpdL;
    TSpeedButton* WobSpdM;
    TSpeedButton* WobSpdH;
    // "Alignment Adjust" and "Beam Shift Adjust".
    TKyrBtn* BtnAlReset;
    TLabel* TxtAlignX;
    TLabel* TxtAlignY;
    TScrollBar* ScrollAlignX;
    TScrollBar* ScrollAlignY;
    TKyrBtn* BtnShtReset;
    TLabel* TxtBeamShiftX;
    TLabel* TxtBeamShiftY;
    TScrollBar* ScrollShiftX;
    TScrollBar* ScrollShiftY;
    // "Probe Current".
    TSpeedButton* BtnGoFCup;
    TKyrBtn* BtnSpot;
    TKyrBtn* BtnSaveProbe;
    TLabel* LblPrbNow3;
    TLabel* LblPrbSave3;
    TTimer* Timer_OptMonitor;

    // True while an alignment or beam-shift slider is being dragged.
    [[nodiscard]] bool Dragging() const { return dragging_; }

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void UpDownSeqClick(QObject* Sender, TUDBtnType Button);
    void UpDownSeqMouseUp(QObject* Sender);
    void Timer_OptMonitorTimer(QObject* Sender);
    void RdoScanModeClick(QObject* Sender);
    void BtnCLONClick(QObject* Sender);
    void BtnCLOFFClick(QObject* Sender);
    void ScrollAdjust(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void RdoCurClick(QObject* Sender);
    void MoveAperture(QObject* Sender, TUDBtnType Button);
    void UpDown_ApAdjust_ApXMouseUp(QObject* Sender);
    void ScrollOptScroll(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void RadioWobClick(QObject* Sender);
    void BtnGoFCupClick(QObject* Sender);
    void KyrBtnAdjClick(QObject* Sender);
    void KyrBtnSaveClick(QObject* Sender);
    void BtnSpotClick(QObject* Sender);
    void BtnSaveProbeClick(QObject* Sender);
    void BtnAlResetClick(QObject* Sender);
    // Shows a sequence step: its page and "<n>: <caption>".
    void ShowStep(int Step);

    // The probe current as the window shows it: pA below 1000, else nA.
    [[nodiscard]] static QString ProbeCurrentText(double pA);

private:
    void buildControls();
    void monitorLenses();
    void monitorGunAlign();
    // Shows a reading when it differs from the one shown last.
    void showChanged(TLabel* label, double& last, double value, const QString& text);
    void setCurrentMode(TRadioButton* button);
    adjustcontrols::WobblerButtons wobbler_;
    bool dragging_ = false;
    double lastCL_ = 0, lastOL_ = 0, lastCLSet_ = 0, lastOLCSet_ = 0, lastProbe_ = 0;
};

extern TFormOptAdj* FormOptAdj;
