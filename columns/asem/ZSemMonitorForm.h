#pragma once
// "H/W Monitor" of the A-type column: the raw values the CAN link receives
// from the column's EO, EHT and VAC controllers. Its polling keeps the
// link's cache of vacuum, locks, alpha and high-voltage read-backs fresh for
// the whole program, and it watches the cooling water: a failure switches
// the column off (system error 125), waits for the column to cool and report
// flow again, and after the operator's consent switches the power back on.
//
// Made by the A-type SEM Optics Controller window at start-up; it polls from
// creation until "Monitor Start" is released, shown or not. GUI thread.

#include <functional>
#include <vector>

#include <QString>

#include "platform/vcl/Forms.h"

class TCANCom;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPowerLabel;
class TSpinEdit;
class TTabSheet;
class TTimer;

class TForm_ZSemMonitor : public TForm
{
    Q_OBJECT
public:
    // The recovery's states.
    static constexpr int kWaterIdle = 0;
    static constexpr int kWaterFailed = 1;
    static constexpr int kWaterCooling = 2;
    static constexpr int kWaterAskPower = 3;
    // Below this (and above 0) the column counts as cooled.
    static constexpr double kCooledBelow = 27.1;
    static constexpr int kErrWaterFlow = 125;
    static constexpr int kErrPowerRecover = 75;

    explicit TForm_ZSemMonitor(QWidget* parent = nullptr);
    ~TForm_ZSemMonitor() override;

    TPageControl* PageControl_HWMonitor;
    TTabSheet* TabSheet_CANEO;
    TTabSheet* TabSheet_EO2;
    TTabSheet* TabSheet_EHT;
    TTabSheet* TabSheet_VAC;
    TTimer* Timer_EOMonitor;
    TTimer* Timer_WaterFlowRecover;
    TKyrBtn* KyrBtn_AllUpdate;
    TKyrBtn* KyrBtn_MonitorStart;
    TSpinEdit* SpinEdit_TimerInterval;
    TKyrBtn* KyrBtn_GetVacStatus;
    TLabel* Label_PowerValue;
    TLabel* Label_TouchValue;
    TLabel* Label_WaterFlowValue;
    TLabel* Label_TemperatureValue;
    TLabel* Label_BakeDetail;
    TPowerLabel* PowerLabel_PVG;
    TPowerLabel* PowerLabel_HVG;
    TPowerLabel* PowerLabel_IPS;

    void FormCreate(QObject* Sender) override;
    void KyrBtn_MonitorStartClick(QObject* Sender);
    void SpinEdit_TimerIntervalChange(QObject* Sender);
    void KyrBtn_AllUpdateClick(QObject* Sender);
    void KyrBtn_GetVacStatusClick(QObject* Sender);
    void Timer_EOMonitorTimer();
    void Timer_WaterFlowRecoverTimer();

    [[nodiscard]] int WaterFlowState() const { return waterFlowState_; }
    // A page's value label by its name without "Label_": the caption, or
    // "DynFocusAmp" and "WobblerAmp" for the two "Amp", and the supply and
    // read-back for the EHT page ("ExtVMonitor").
    [[nodiscard]] TLabel* ValueLabel(const QString& name) const;

private:
    // One caption and value of a page, filled from the link.
    struct Row {
        TTabSheet* page;
        TLabel* value;
        std::function<QString(TCANCom&)> text;
    };
    void buildControls();
    void addRow(TTabSheet* page, const QString& caption, const QString& name, int y,
        std::function<QString(TCANCom&)> text);
    void fillShownPage(TCANCom& can);
    void showWaitMessage(double temperature);

    std::vector<Row> rows_;
    int waterFlowState_ = kWaterIdle;
};

extern TForm_ZSemMonitor* Form_ZSemMonitor;
