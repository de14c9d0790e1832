#pragma once
// The charged-particle detector's two voltages, MCP IN and MCP BIAS, moved
// toward their set values at 1 kV/s. MCP IN changes sign only through zero:
// its polarity is switched while it is within a step of 0, and BIAS holds
// while MCP IN still has the other sign.

#include <memory>

#include <QObject>

class TKyrCom;
class TTimer;

class TCPDctrl : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRampIntervalMs = 100;
    static constexpr double kRateKVps = 1.0;
    // A voltage of V kV is sent as V x 10 / 1.5 (10 is 1.5 kV full scale).
    static constexpr double kFullScaleKV = 1.5;

    // Builds its own instrument link.
    explicit TCPDctrl(QObject* owner);
    ~TCPDctrl() override;

    // Targets in kV; MCP IN is signed.
    void RampMcpIn(double target);
    void RampMcpBias(double target);
    [[nodiscard]] double GetMcpIn() const;
    [[nodiscard]] double GetMcpBias() const;
    [[nodiscard]] double GetBeamShiftX();
    [[nodiscard]] double GetBeamShiftY();
    // The CPD's beam-shift field holds -10..10. A value outside it is
    // refused with an Exception naming the axis, the value and the range,
    // and nothing is sent: it is never clipped to the limit.
    static constexpr double kBeamShiftLimit = 10.0;
    static void CheckBeamShift(const char* axis, double v);
    void SetBeamShiftX(double v);
    void SetBeamShiftY(double v);
    [[nodiscard]] bool IsNegative() const { return FNegative; }
    [[nodiscard]] bool Ramping() const;

    void TimerTick();

private:
    void SetNegative(bool value);
    void SetMcpInOutput(double kV);
    void SetMcpBiasOutput(double kV);

    double FMcpInTarget = 0;
    double FMcpBiasTarget = 0;
    double FMcpInOutput = 0;
    double FMcpBiasOutput = 0;
    std::unique_ptr<TTimer> FTimer;
    bool FNegative = false;
    std::unique_ptr<TKyrCom> ownLink_;
};

// The CPD ramp's own instrument link, made with it.
extern TKyrCom* CPDKyrCom;
