#pragma once
// "Tilt FIB Control": the small always-on-top panel of the tilted second FIB
// column. It fixes which column the detector contrast belongs to or leaves
// that choice to the scan start, sets how long a scan waits after the choice
// was switched ("SCAN_WAIT_TIME" of "KYRInitData.INI" [FIB-FIB]), states
// whether the stage stands at 0 or 55 degrees for the image information,
// shows the beam shift and resets it. The system configuration creates it
// when that column is fitted.

#include <cstdint>
#include <memory>

#include "platform/vcl/Forms.h"

class TCheckBox;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TSpinEdit;
class TTimer;

class TForm_SubFIBCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TForm_SubFIBCtrl(QWidget* parent = nullptr);
    ~TForm_SubFIBCtrl() override;

    static constexpr int kMonitorMs = 500;
    static constexpr int kMaxWaitMs = 2000;
    static constexpr int kWaitStepMs = 50;

    TGroupBox* KyrGroupBox_ContCtrl;
    // Ticked: the operator chooses the column; scan start and stop leave the
    // selection alone.
    TCheckBox* CheckBox_ContFixed;
    TKyrBtn* KyrBtn_2ndFIB;
    TKyrBtn* KyrBtn_1stFIB;
    // Milliseconds a scan waits after switching to the second column (none at 0).
    TSpinEdit* SpinEditl_CotrastSetWaitTime;
    TLabel* Label_WaitTime;
    TGroupBox* KyrGroupBox_TiltCtrl;
    TKyrBtn* KyrBtn_Tilt0;
    // Down while the tilted column's image is taken at 55 degrees; the image
    // information then records that tilt.
    TKyrBtn* KyrBtn_Tilt55;
    TGroupBox* KyrGroupBox_BeamShift;
    TLabel* Label_ShiftX;
    TLabel* Label_ShiftY;
    TLabel* Label_ShiftXValue;
    TLabel* Label_ShiftYValue;
    TKyrBtn* KyrBtn_BeamShiftReset;
    std::unique_ptr<TTimer> TimerMonitBeamCtrlMode;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void KyrBtn_1st2ndFIBClick(QObject* Sender);
    void CheckBox_ContFixedClick(QObject* Sender);
    void TimerMonitBeamCtrlModeTimer();
    void KyrBtn_TiltClick(QObject* Sender);
    void KyrBtn_BeamShiftResetClick(QObject* Sender);

    void LoadWaitTime();
    void SaveWaitTime();

private:
    int32_t FSavedWaitTime = 0;
};

extern TForm_SubFIBCtrl* Form_SubFIBCtrl;
