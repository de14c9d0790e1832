// The CAN link's VAC node: gun vacuum, valve V3, bake-out, gauges, link test
// and the detector grid.

#include "columns/can/ZSEMCanIF.h"
#include "platform/base/Clock.h"
#include "platform/can/CanFrame.h"

// The flag takes the commanded state at once, before the column confirms it; the next status frame
// read by PollVacStatus overwrites it with the reported state.
void TCANCom::SetValveV3(bool open)
{
    V3Open = open;
    Send(CanFrame(0x404, 6, { 10, open ? uint8_t(1) : uint8_t(0) }));
}

void TCANCom::EvacSEM()
{
    Send(CanFrame(0x404, 6, { 1 }));
}
void TCANCom::VentSEM()
{
    Send(CanFrame(0x404, 6, { 2 }));
}
void TCANCom::SetBake(uint8_t mode)
{
    Send(CanFrame(0x404, 2, { 4, mode }));
}

// The voltage is stored even while the grid is off, but then a level of 0 is sent. With the grid
// on, 1500 V becomes a level of 5.0 on the 0 to 10 scale.
void TCANCom::SetGridVoltage(int32_t volts)
{
    // The grid supply takes 0 to 3000 V; a value outside is refused and the
    // voltage in force stays.
    if (!SupplyValueFits(QStringLiteral("The grid voltage (V)"), volts, 0, 3000))
        return;
    GridVoltage = volts;
    const float level = GridOn ? static_cast<float>(volts / 3000.0 * 10.0) : 0.0f;
    TCanObject f = CanFrame(0x408, 8, { 0x3A, 4 });
    CanPutFloat(f, 4, level);
    Send(f);
    // Blocks the calling thread for 100 ms so that the level frame precedes the enable frame by
    // that time.
    Sleep(100);
    TCanObject enable = CanFrame(0x408, 8, { 0x3A, 3 });
    // Anything above 0.001 counts as on, so even 1 V (level 0.0033) enables, while 0 V or a grid
    // switched off sends 0.
    CanPutFloat(enable, 4, level > 0.001f ? 10.0f : 0.0f);
    Send(enable);
}

// GridOn has to change first, since SetGridVoltage reads it. Switching off keeps GridVoltage, so
// switching on again restores the same voltage.
void TCANCom::SetGridVoltageOn(bool on)
{
    GridOn = on;
    SetGridVoltage(GridVoltage);
}

// False means either no new reply or a reply carrying another value than the last one sent.
bool TCANCom::CheckLinkTest()
{
    TCanObject f;
    return Poll(0x111, f) && CanI16(f, 0) == LinkTestValue;
}

void TCANCom::PollVacStatus()
{
    TCanObject f;
    if (!Poll(0x112, f))
        return;
    WaterFlow = CanU8(f, 0);
    VacState1 = CanU8(f, 1);
    VacState2 = CanU8(f, 2);
    V3State = CanU8(f, 3);
    V3Open = V3State == 1;
    VacState4 = CanU8(f, 4);
    const int32_t ips = CanU8(f, 5);
    // Acts on changes only, so repeated frames do not raise the error again: 2 to 4 raises it, 4
    // to 2 withdraws it.
    if (ips != IPSState) {
        IPSState = ips;
        if (ips == 4)
            RaiseError(kErrIonPump);
        else
            ClearError(kErrIonPump);
    }
    TouchState = CanU8(f, 6);
    // Touch is latched: a later frame with another state neither resets the flag nor withdraws the
    // error.
    if (TouchState == 10) {
        Touch = true;
        RaiseError(kErrTouch);
    }
    VacState7 = CanU8(f, 7);
}

void TCANCom::PollLockStatus()
{
    TCanObject f;
    if (!Poll(0x122, f))
        return;
    // Byte 0 says which report this is and so what the other bytes mean: byte 4 is the bake state
    // in report 1 but the EHT lock in report 2.
    switch (CanU8(f, 0)) {
    case 1:
        BakeState = CanU8(f, 4);
        break;
    case 2: {
        SCILock = CanU8(f, 2);
        // State 3 is the only one without an error. Going from 3 to 1 raises the code, 1 to 2
        // raises it again, and back to 3 withdraws it; an unchanged state does nothing.
        const auto update = [this](uint8_t& lock, uint8_t value, int32_t code) {
            if (value == lock)
                return;
            lock = value;
            if (value == 3)
                ClearError(code);
            else
                RaiseError(code);
        };
        update(FilamentLock, CanU8(f, 3), kErrFilamentLock);
        update(EHTLock, CanU8(f, 4), kErrEHTLock);
        break;
    }
    default:
        break;
    }
}

// The field doubles as the cache: without a new frame the last reading is returned, 0 before the
// first one.
double TCANCom::PollGauge(uint16_t id, float& field)
{
    TCanObject f;
    if (Poll(id, f))
        field = CanFloat(f, 2);
    return field;
}

double TCANCom::GetPVG()
{
    return PollGauge(0x113, PVGVacuum);
}
double TCANCom::GetHVG()
{
    return PollGauge(0x114, HVGVacuum);
}
double TCANCom::GetIPSVacuum()
{
    return PollGauge(0x115, IPSVacuum);
}
double TCANCom::GetSCA()
{
    return PollGauge(0x116, SCACurrent);
}

QString TCANCom::GetVACFirmVersion()
{
    TCanObject f;
    if (Poll(0x127, f))
        VACFirmVersion = QString::number(CanU8(f, 2) + 255 * CanU8(f, 3));
    return VACFirmVersion;
}

QString TCANCom::BakeStatusText(int code)
{
    static const char* const kTexts[] = { "OFF", "Bakeout OverWeekend", "Bakeout Quick", "Ready", "Baking",
        "Bakeout OverNight", "Bakeout User Mode", "Bakeout Stopped", "IPS Cool down", "Error", "Both heaters cool down",
        "Cancels Bakeout process", "Disable Bakeout", "Disable Bakeout (Unknown)", "Bake Delay" };
    // The 15 texts cover codes 0 to 14, so 4 gives "Baking", while -1 and 15 get the fallback
    // text.
    if (code < 0 || code >= int(std::size(kTexts)))
        return QStringLiteral("Unkown Status");
    return QString::fromLatin1(kTexts[code]);
}
