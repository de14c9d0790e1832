/*
 * Moves two detector voltages in timed steps and passes beam-shift values to the instrument link.
 * A ramp call stores its target and starts the shared timer; TimerTick then picks the polarity,
 * steps the outputs and stops the timer once both targets are reached. The outputs kept here are
 * the last values sent, in control units, so the voltage getters report what was sent and not a
 * measurement.
 */
#include "maintenance/utility/CPDctrl.h"

#include <cmath>

#include "foundation/link/KyrCom.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

TKyrCom* CPDKyrCom = nullptr;

namespace
{
double cpdToControl(double kV)
{
    // 0.75 kV becomes 5 and 1.5 kV becomes 10; nothing is clipped here.
    return kV * 10.0 / TCPDctrl::kFullScaleKV;
}

double cpdToKV(double control)
{
    return control * TCPDctrl::kFullScaleKV / 10.0;
}
} // namespace

TCPDctrl::TCPDctrl(QObject* owner)
    : QObject(owner)
{
    // A later controller replaces the link of an earlier one.
    ownLink_ = std::make_unique<TKyrCom>();
    CPDKyrCom = ownLink_.get();
    FTimer = std::make_unique<TTimer>();
    FTimer->OnTimer = [this] { TimerTick(); };
    FTimer->setEnabled(false);
}

TCPDctrl::~TCPDctrl()
{
    // Members are destroyed in reverse order of declaration, so the link would go before the
    // timer; resetting the timer first keeps a tick from using a dead link.
    FTimer.reset();
    if (CPDKyrCom == ownLink_.get())
        CPDKyrCom = nullptr;
}

bool TCPDctrl::Ramping() const
{
    return FTimer->enabled();
}

void TCPDctrl::RampMcpIn(double target)
{
    FMcpInTarget = target;
    FTimer->setInterval(kRampIntervalMs);
    FTimer->setEnabled(true);
}

void TCPDctrl::RampMcpBias(double target)
{
    FMcpBiasTarget = target;
    FTimer->setInterval(kRampIntervalMs);
    FTimer->setEnabled(true);
}

double TCPDctrl::GetMcpIn() const
{
    // The stored output is a magnitude; the sign comes from the polarity flag.
    const double kV = cpdToKV(FMcpInOutput);
    return FNegative ? -kV : kV;
}

double TCPDctrl::GetMcpBias() const
{
    return cpdToKV(FMcpBiasOutput);
}

double TCPDctrl::GetBeamShiftX()
{
    return CPDKyrCom->GetBeamShiftX();
}

double TCPDctrl::GetBeamShiftY()
{
    return CPDKyrCom->GetBeamShiftY();
}

void TCPDctrl::CheckBeamShift(const char* axis, double v)
{
    // Written as a negated range test so that NaN is refused too; -10 and 10 themselves pass.
    if (!(v >= -kBeamShiftLimit && v <= kBeamShiftLimit))
        throw Exception(QStringLiteral("CPD beam shift %1: %2 is outside -10 to 10; it is not sent.")
                            .arg(QLatin1String(axis), FloatToStr(v)));
}

void TCPDctrl::SetBeamShiftX(double v)
{
    CheckBeamShift("X", v);
    CPDKyrCom->SetBeamShiftX(v);
}

void TCPDctrl::SetBeamShiftY(double v)
{
    CheckBeamShift("Y", v);
    CPDKyrCom->SetBeamShiftY(v);
}

void TCPDctrl::SetNegative(bool value)
{
    FNegative = value;
    CPDKyrCom->SetCPDSwitch(value ? 0 : 1);
}

void TCPDctrl::SetMcpInOutput(double kV)
{
    // The sign goes out as the polarity, never in the value.
    const double c = std::fabs(cpdToControl(kV));
    CPDKyrCom->SetCPDValueA(c);
    FMcpInOutput = c;
}

void TCPDctrl::SetMcpBiasOutput(double kV)
{
    // Unlike MCP IN, BIAS keeps its sign in the value: -0.3 kV is sent as -2.
    const double c = cpdToControl(kV);
    CPDKyrCom->SetCPDValueB(c);
    FMcpBiasOutput = c;
}

void TCPDctrl::TimerTick()
{
    const double step = detectorramp::StepOf(FTimer->interval(), kRateKVps);
    // The margin of a tenth over one step absorbs rounding; with a step of 0.1 kV it is 0.11 kV.
    const double near = 1.1 * step;
    if (std::fabs(GetMcpIn()) < near)
        SetNegative(FMcpInTarget < 0);
    // The polarity has to be settled before this test, because switching it flips the reading:
    // +0.05 kV reads as -0.05 kV afterwards. The exact targets are written last, so no rounding
    // remains from the steps.
    if (std::fabs(FMcpInTarget - GetMcpIn()) < near && std::fabs(FMcpBiasTarget - GetMcpBias()) < near) {
        SetMcpInOutput(FMcpInTarget);
        SetMcpBiasOutput(FMcpBiasTarget);
        FTimer->setEnabled(false);
        return;
    }
    if (GetMcpIn() != FMcpInTarget)
        SetMcpInOutput(detectorramp::StepToward(GetMcpIn(), FMcpInTarget, step));
    // BIAS waits while MCP IN still has the other sign.
    if (GetMcpIn() * FMcpInTarget >= 0 && GetMcpBias() != FMcpBiasTarget)
        SetMcpBiasOutput(detectorramp::StepToward(GetMcpBias(), FMcpBiasTarget, step));
}
