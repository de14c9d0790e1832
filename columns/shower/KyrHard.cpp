/*
 * Turns the shower's set-points and readings into calls on the GUI link, each made through
 * onGuiLink with a text for the failure. FEmiOffset is the state they share: loaded at
 * construction, applied to emission in both directions and stored back at destruction. SetShowerOn
 * goes through SetEmission and SetFilament, so the offset and the remembered filament value hold
 * there too.
 */
#include "columns/shower/KyrHard.h"

#include <algorithm>

#include <QLoggingCategory>

#include "columns/GuiLink.h"
#include "columns/shower/UnitEShower.h"
#include "foundation/config/EGunValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/instrument/SockServers.h"

Q_LOGGING_CATEGORY(lcKyrHard, "kyr.columns.shower")

TKyrHard* KyrHard = nullptr;

namespace kyrhard
{
template <typename Call> void onGuiLink(const char* what, Call call)
{
    CallGuiLink(lcKyrHard(), what, call);
}
} // namespace kyrhard

using kyrhard::onGuiLink;

TKyrHard::TKyrHard()
    : FEmiOffset(appvalues::EGunEmiOffset())
{
}

TKyrHard::~TKyrHard()
{
    // The system information may already be gone at shutdown, and then the offset is not stored.
    if (KyrSysInfo)
        appvalues::SetEGunEmiOffset(FEmiOffset);
    // Only the instance the global points to clears it, so freeing another one leaves the global
    // alone.
    if (KyrHard == this)
        KyrHard = nullptr;
}

void TKyrHard::SetFilament(double v)
{
    lastFilament_ = v;
    onGuiLink("the shower filament could not be set:", [v](TKyrCom& k) { k.SetEShowerParam3(v); });
}

void TKyrHard::SetEmission(double v)
{
    // With an offset of 1.0, a set value of 5.0 goes out as 6.0, while 0.0 stays 0.0 so that
    // switching off really sends zero.
    const double sent = v >= kEmissionFloor ? v + FEmiOffset : v;
    onGuiLink("the shower emission could not be set:", [sent](TKyrCom& k) { k.SetEShowerSetValue(sent); });
}

double TKyrHard::GetEmission() const
{
    // Stays 0 if the call never assigns it, which makes the result 0 as well.
    double reading = 0.0;
    onGuiLink("the shower emission could not be read:", [&reading](TKyrCom& k) { reading = k.GetEShowerReadback(); });
    // A reading of 0.4 with an offset of 1.0 gives 0.0, not -0.6.
    return std::max(reading - FEmiOffset, 0.0);
}

void TKyrHard::SetEGunCL(double v)
{
    onGuiLink("the shower condenser lens could not be set:", [v](TKyrCom& k) { k.SetEGunCLValue(-v); });
}

void TKyrHard::SetEGunOL(double v)
{
    onGuiLink("the shower objective lens could not be set:", [v](TKyrCom& k) { k.SetEShowerParam4(-v); });
}

void TKyrHard::SetEGunPower(bool on)
{
    onGuiLink("the shower gun supply could not be switched:", [on](TKyrCom& k) {
        if (on)
            k.EGunPowerOn();
        else
            k.EGunPowerOff();
    });
}

void TKyrHard::SetShowerOn(bool on)
{
    if (on) {
        onGuiLink("the shower mode could not be set:", [](TKyrCom& k) { k.SetEShowerMode(kControlMode); });
        SetEmission(kShowerOnEmission);
        if (FormEShower)
            SetFilament(FormEShower->FilamentSetValue);
        return;
    }
    if (FFilamentOnOff)
        SetFilament(0.0);
    // Off uses control mode too; the zero emission is what ends the shower.
    onGuiLink("the shower mode could not be set:", [](TKyrCom& k) { k.SetEShowerMode(kControlMode); });
    SetEmission(0.0);
}

void TKyrHard::SetSamplingMode(bool on)
{
    const int32_t mode = on ? kSamplingMode : kControlMode;
    onGuiLink("the shower mode could not be set:", [mode](TKyrCom& k) { k.SetEShowerMode(mode); });
}

double TKyrHard::GetProbeCurrent() const
{
    double current = 0.0;
    onGuiLink("the probe current could not be read:", [&current](TKyrCom& k) { current = k.GetProbeCurrent(); });
    return current;
}

void TKyrHard::SetSpotMode(bool on)
{
    onGuiLink("the spot mode could not be set:", [on](TKyrCom& k) { k.SetSpotMode(ToWordBool(on)); });
}

bool TKyrHard::GetSpotMode() const
{
    bool on = false;
    onGuiLink("the spot mode could not be read:", [&on](TKyrCom& k) { on = k.GetSpotMode() != 0; });
    return on;
}

void TKyrHard::SetEmiOffset(double v)
{
    // A new offset sends nothing by itself; it counts from the next emission set or read.
    FEmiOffset = std::clamp(v, 0.0, kMaxEmiOffset);
}
