#pragma once
// "Photo Scan Properties": the photo-scan options of the ion and SEM scan
// controls, twins of the scan-condition dialog's, kept equal with them by the
// dialog's handlers, to which every control here forwards its events.
//
// It also holds the pre-scan: settings kept in "PreScanProperty.ini" and a
// sequence of ten steps run on a 100 ms timer before a photo scan (injector
// up or down, gas valve, a wait, a short scan of a few frames). Every waiting
// step has a bound; at the bound the sequence stops with a message naming
// the step.

#include <cstdint>
#include <memory>

#include <QString>

#include "platform/vcl/Forms.h"

class IniFile;
class QRadioButton;
class TButton;
class TEdit;
class TKyrBtn;
class TLabel;
class TSequencer;
class TTimer;
class TGasGunData;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TKyrLabel;
class TPageControl;
class TRadioGroup;
class TTabSheet;

class TFormPreScanProperty : public TForm
{
    Q_OBJECT
public:
    explicit TFormPreScanProperty(QWidget* parent = nullptr);
    ~TFormPreScanProperty() override;

    TPageControl* PageControl_Photo;
    TTabSheet* TabSheet_SIM; // " SIM"
    TTabSheet* TabSheet_SEM; // " SEM"
    TGroupBox* GroupBox_PhotoSIM; // "Photo Scan for SIM"
    TComboBox* CbBox_PhotoSpeedSIM;
    TCheckBox* CkBox_PhotoLineSyncSIM;
    TRadioGroup* RdGroup_AccumuTypeSIM;
    TRadioGroup* RadioGroupScanDensitySIM;
    TCheckBox* CheckBoxPreScanSIM;
    TRadioGroup* RGLineAccumNumSIM;
    TKyrLabel* KyrLabel_PhotoA1000Time;
    TGroupBox* GroupBox_PhotoSEM; // "Photo Scan for SEM"
    TComboBox* CbBox_PhotoSpeedSEM;
    TCheckBox* CkBox_PhotoLineSyncSEM;
    TRadioGroup* RdGroup_AccumuTypeSEM;
    TRadioGroup* RadioGroupScanDensitySEM;
    TCheckBox* CheckBoxPreScanSEM;
    TRadioGroup* RGLineAccumNumSEM;
    TKyrLabel* KyrLabel_PhotoA1000TimeSEM;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

    // --- The pre-scan (PreScanSequence.cpp) ---
    TGroupBox* GroupBox_PreScan; // "PreScan"
    TRadioGroup* RdGroup_GasInjector; // "Gas Injector": "Up", "Down"
    TGroupBox* GroupBox_GasValve; // "Gas Valve"
    QRadioButton* RadioButton_Open;
    QRadioButton* RadioButton_Close;
    TEdit* Edit_WaitTime; // "Wait Time(sec) : "
    TComboBox* CbBox_ScanSpeed; // "ScanSpeed : " "1".."5"
    TEdit* Edit_FrameCount; // "Frame Count : "
    TKyrBtn* KyrBtnPreScan; // "PreScan", down while the pre-scan runs
    TKyrBtn* KyrBtn_ScanSIM; // "Scan" of the " SIM" page
    TKyrBtn* KyrBtn_ScanSEM; // "Scan" of the " SEM" page
    TTimer* TimerSeqProc;
    std::unique_ptr<TSequencer> Sequencer;
    std::unique_ptr<IniFile> SettingsFile;

    // "PreScanProperty.ini" in the common data location.
    [[nodiscard]] static QString SettingsFileName();
    void LoadSettings();
    bool SaveSettings();

    [[nodiscard]] bool IsPreScanRunning() const;
    void StartPreScan();
    void StopPreScan();
    // "Frame Count" as a number, 0 when negative or not a number.
    [[nodiscard]] int GetFrameCount() const;
    // "Wait Time" in seconds, 0 when negative or not a number.
    [[nodiscard]] int GetWaitTime() const;
    void ReleaseScanButtons();
    // The valve of the processing view's current gas injector, by its port
    // and multi-gas line; nothing without a current gas.
    void OpenGasValve();
    void CloseGasValve();
    // Points the dial selector at the beam of the screen the window lies on.
    void SelectDialBeam();
    // The photo-scan button of a screen's window (0 the side panel, else the
    // main window) pressed or released, with its handler.
    void PressPhotoButton(int screen);
    void ReleasePhotoButton(int screen);

    void KyrBtnPreScanClick(QObject* Sender);
    void TimerSeqProcTimer();
    void KyrBtn_ScanClick(QObject* Sender);
    // Enter, line feed or leaving the box: a whole number is written back
    // plainly; anything else is refused with a message and the last valid
    // text comes back.
    void EditNumberConfirm(TEdit* edit);
    void FormClose(QObject* Sender, TCloseAction& Action) override;

    // The ten steps; 1 done, -1 waiting.
    int32_t Step1SelectScreen();
    int32_t Step2StopLiveImage();
    int32_t Step3WaitStopped();
    int32_t Step4MoveInjector();
    int32_t Step5WaitInjector();
    int32_t Step6Valve();
    int32_t Step7Wait();
    int32_t Step8Speed();
    int32_t Step9Scan();
    int32_t Step10WaitScanned();

    // Bounds of the waiting steps (ms). The scan waits the frames at the
    // chosen speed and this margin; a frame time that cannot be worked out
    // counts as kUnknownFrameMs.
    static constexpr int64_t kInjectorBoundMs = 60000;
    static constexpr int64_t kScanMarginMs = 10000;
    static constexpr int64_t kUnknownFrameMs = 60000;
    // The time one frame of the active window takes at a speed index.
    [[nodiscard]] int64_t FrameTimeMs(int speed) const;
    // The message at a bound: the sequence stops and PreScan comes up.
    void GiveUp(const QString& step);

private:
    [[nodiscard]] QWidget* activeWindow() const;
    [[nodiscard]] bool activeHasScanControl() const;
    [[nodiscard]] TGasGunData* currentGas() const;
    // Starts the bound of a waiting step the first time it waits.
    [[nodiscard]] bool boundPassed(int step, int64_t boundMs);
    void buildPreScanControls();
    int waitStep_ = -1;
    int64_t waitStart_ = 0;
    int64_t valveTime_ = 0;
    QString lastWaitTime_ = QStringLiteral("2");
    QString lastFrameCount_ = QStringLiteral("10");
    bool confirming_ = false;

private:
    // What Cancel puts back, taken when the window is shown.
    struct Remembered {
        int speedSim = -1;
        int speedSem = -1;
        bool lineSyncSim = false;
        bool lineSyncSem = false;
        uint8_t accumSim = 0;
        uint8_t accumSem = 0;
        bool preScanSim = false;
        bool preScanSem = false;
        uint8_t densitySim = 0;
        uint8_t densitySem = 0;
    } remembered_;
};

extern TFormPreScanProperty* FormPreScanProperty;
