/*
 * Ramps two detector voltages on a timer and sends each change over the instrument link. StartSI
 * and StartSE only store a target and a rate; TimerTick does the work by reading power, dropping
 * the idle channel, stepping the other and advancing the state. The voltage fields hold the last
 * value sent, not a reading back, and each new step is worked out from them. The link pointer is a
 * global set in the constructor, and the tick uses it without a check.
 */
#include "maintenance/utility/SEIDctrl.h"

#include <cmath>

#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

TSEIDctrl* SEIDctrl = nullptr;
TKyrCom* SEIDKyrCom = nullptr;

namespace detectorramp
{
double StepOf(int intervalMs, double rateKVps)
{
    // At 300 ms and 0.5 kV/s this gives 0.15 kV.
    return intervalMs * rateKVps / 1000.0;
}

double StepToward(double present, double target, double step)
{
    double d = target - present;
    // From 1 toward -3 with step 0.5, d is -4 and becomes -0.5, so the result is 0.5. The division
    // needs a step of 0 or more, which keeps d nonzero here.
    if (std::fabs(d) > step)
        d = step * d / std::fabs(d);
    return present + d;
}
} // namespace detectorramp

TSEIDctrl::TSEIDctrl(QObject* owner, TKyrCom* kyrCom)
    : QObject(owner)
{
    SEIDKyrCom = kyrCom;
    FTimer = std::make_unique<TTimer>();
    FTimer->OnTimer = [this] { TimerTick(); };
    FTimer->setInterval(kHoldIntervalMs);
    FTimer->setEnabled(true);
    ResetOutputs();
}

TSEIDctrl::~TSEIDctrl()
{
    FTimer.reset();
    if (SEIDctrl == this)
        SEIDctrl = nullptr;
}

int TSEIDctrl::TimerInterval() const
{
    return FTimer->interval();
}

void TSEIDctrl::StartSI(double vc, double rate)
{
    FModeSI = true;
    FTargetSI = vc;
    FTargetSE = 0;
    FRateSI = rate;
    // Back to the short interval, since a finished ramp leaves the timer at the hold interval.
    FTimer->setInterval(kRampIntervalMs);
    FTimer->setEnabled(true);
}

void TSEIDctrl::StartSE(double vc, double rate)
{
    FModeSI = false;
    FTargetSE = vc;
    FTargetSI = 0;
    FRateSE = rate;
    FTimer->setInterval(kRampIntervalMs);
    FTimer->setEnabled(true);
}

void TSEIDctrl::SetGridHeader(TStringGrid& grid) const
{
    grid.setCells(0, 1, QStringLiteral("Detec-SE"));
    grid.setCells(0, 2, QStringLiteral("Detec-SI"));
    grid.setCells(1, 0, QStringLiteral("  VC(kV)  "));
    grid.setCells(2, 0, QStringLiteral("Rate(kV/s)"));
    grid.setCells(3, 0, QStringLiteral(" Contrast "));
    grid.setCells(4, 0, QStringLiteral("Brightness"));
}

void TSEIDctrl::SetNegative(bool value)
{
    FNegative = value;
    SEIDKyrCom->SetCPDSwitch(value ? 0 : 1);
}

void TSEIDctrl::SetSIVoltage(double v)
{
    FVoltageSI = v;
    SEIDKyrCom->SetSeidCollectorVoltage1(v);
}

void TSEIDctrl::SetSEVoltage(double v)
{
    FVoltageSE = v;
    SEIDKyrCom->SetSeidCollectorVoltage0(v);
}

void TSEIDctrl::OutputSI(double v)
{
    SetNegative(true);
    SetSIVoltage(v);
}

void TSEIDctrl::OutputSE(double v)
{
    SetNegative(false);
    SetSEVoltage(v);
}

void TSEIDctrl::ResetOutputs()
{
    FState = 0;
    // A channel already at 0 sends nothing, so the repeated calls while the power is off add no
    // link traffic.
    if (FVoltageSI != 0) {
        OutputSI(0);
        FTargetSI = 0;
    }
    if (FVoltageSE != 0) {
        OutputSE(0);
        FTargetSE = 0;
    }
}

void TSEIDctrl::TimerTick()
{
    if (MainteForm)
        MainteForm->ShowSEIDVoltages(FVoltageSE, FVoltageSI);
    if (OnContrast)
        OnContrast(SEIDKyrCom->GetContrast());
    if (OnBrightness)
        OnBrightness(SEIDKyrCom->GetBrightness());
    if (!SEIDKyrCom->GetSEIDPower()) {
        ResetOutputs();
        return;
    }
    if (FState == 0) {
        // The detector came on: it starts on the ion side at the page's set value.
        if (MainteForm)
            MainteForm->SetSEIDMode(false);
        FState = 1;
    }
    // States 0 and 1 are left out so that the power-up ramp finishes before the operator's choice
    // can replace it.
    if ((FState == 2 || FState == 3) && MainteForm) {
        const uint8_t choice = MainteForm->GetSEIDSelection();
        if (choice != (FModeSI ? 1 : 0))
            MainteForm->ApplySEIDSelection();
    }
    const int interval = FTimer->interval();
    const double stepSI = detectorramp::StepOf(interval, FRateSI);
    const double stepSE = detectorramp::StepOf(interval, FRateSE);

    // Going to 0 needs no ramp.
    if (FVoltageSI != FTargetSI && FTargetSI == 0)
        OutputSI(FTargetSI);
    // Both drops come before any ramp step, so the last polarity sent in a tick belongs to the
    // ramping channel.
    if (FVoltageSE != FTargetSE && FTargetSE == 0)
        OutputSE(FTargetSE);
    // With a step of 0.15 the limit is 0.165, so a remaining 0.16 goes in one move.
    if (FVoltageSI != FTargetSI && std::fabs(FTargetSI - FVoltageSI) < 1.1 * stepSI)
        OutputSI(FTargetSI);
    if (FVoltageSE != FTargetSE && std::fabs(FTargetSE - FVoltageSE) < 1.1 * stepSE)
        OutputSE(FTargetSE);

    // Exact comparison works because the final move stores the target itself, not a computed sum.
    if (FVoltageSI == FTargetSI && FVoltageSE == FTargetSE) {
        if (FState == 1) {
            FState = 2;
            if (MainteForm)
                MainteForm->ApplySEIDSelection();
        } else {
            FTimer->setInterval(kHoldIntervalMs);
            FState = 3;
        }
        return;
    }
    if (FVoltageSI != FTargetSI)
        OutputSI(detectorramp::StepToward(FVoltageSI, FTargetSI, stepSI));
    if (FVoltageSE != FTargetSE)
        OutputSE(detectorramp::StepToward(FVoltageSE, FTargetSE, stepSE));
}
