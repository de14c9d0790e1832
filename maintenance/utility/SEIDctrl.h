#pragma once
// The SE/SI detector's two high voltages, moved toward their set values in
// timed steps. SE detects electrons with a positive voltage, SI ions with a
// negative one; only one channel ramps at a time, the other drops to 0. The
// ramp follows the detector's power: off sends 0 and waits; power seen again
// starts the SI ramp of the maintenance page, then the operator's choice.

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

class TKyrCom;
class TTimer;
class TStringGrid;

class TSEIDctrl : public QObject
{
    Q_OBJECT
public:
    // Ticks of the ramp and of the hold that follows it.
    static constexpr int kRampIntervalMs = 300;
    static constexpr int kHoldIntervalMs = 500;

    // kyrCom is kept for every later call (the system makes one of these).
    TSEIDctrl(QObject* owner, TKyrCom* kyrCom);
    ~TSEIDctrl() override;

    // vc in kV (negative for SI), rate in kV/s; the other channel's target
    // becomes 0.
    void StartSI(double vc, double rate);
    void StartSE(double vc, double rate);
    [[nodiscard]] double GetSIVoltage() const { return FVoltageSI; }
    [[nodiscard]] double GetSEVoltage() const { return FVoltageSE; }
    void SetGridHeader(TStringGrid& grid) const;

    // 0 off, 1 power-up ramp, 2 ramp to the operator's choice, 3 holding.
    [[nodiscard]] uint8_t State() const { return FState; }
    [[nodiscard]] bool ModeSI() const { return FModeSI; }
    [[nodiscard]] int TimerInterval() const;

    std::function<void(double)> OnContrast;
    std::function<void(double)> OnBrightness;

    void TimerTick();

private:
    void SetNegative(bool value);
    void SetSIVoltage(double v);
    void SetSEVoltage(double v);
    // Each output sends its polarity first: the supply may have been
    // switched by the other channel since.
    void OutputSI(double v);
    void OutputSE(double v);
    void ResetOutputs();

    double FTargetSI = 0;
    double FTargetSE = 0;
    double FVoltageSI = 0;
    double FVoltageSE = 0;
    double FRateSI = 0;
    double FRateSE = 0;
    std::unique_ptr<TTimer> FTimer;
    bool FNegative = false;
    uint8_t FState = 0;
    bool FModeSI = false;
};

// The one SE/SI ramp, made by the maintenance window when "SEID" is
// installed; nullptr otherwise.
extern TSEIDctrl* SEIDctrl;
// The instrument link the SE/SI ramp sends through.
extern TKyrCom* SEIDKyrCom;

// Moving a value one step toward its target: the whole way when it is
// within 1.1 steps, else one step. Shared by both detector ramps.
namespace detectorramp
{
// The step of one tick: interval (ms) x rate (kV/s) / 1000, in kV.
[[nodiscard]] double StepOf(int intervalMs, double rateKVps);
[[nodiscard]] double StepToward(double present, double target, double step);
} // namespace detectorramp
