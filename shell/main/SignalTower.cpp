/*
 * Turns the installed option and the machine state into lamp writes in three steps: InstalledTower
 * picks the variant, TowerRule works out a wish from the inputs, and ApplyTowerWish carries it out
 * over the link. TowerRule neither reads nor writes the link, so its result depends on its
 * arguments alone. The current lamp state comes in only at the last step, where it is read back to
 * leave out needless writes.
 */
#include "shell/main/SignalTower.h"

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"

// The first match wins, so with both "PATLITE(Vandis)" and "PATLITE" installed the result is
// Vandis.
TowerKind InstalledTower(const TOption& option)
{
    if (option.IsOption(QStringLiteral("PATLITE(Vandis)")))
        return TowerKind::Vandis;
    if (option.IsOption(QStringLiteral("PATLITE(Korvane)")))
        return TowerKind::Korvane;
    if (option.IsOption(QStringLiteral("TG Navi Tower")))
        return TowerKind::TgNavi;
    if (option.IsOption(QStringLiteral("PATLITE")))
        return TowerKind::Patlite;
    return TowerKind::None;
}

namespace
{
constexpr int kBeamOff = 1011;
constexpr int kHolderInMainChamber = 3;

// Gives the lamp a definite state. A false set here switches the lamp off, while an entry not set
// leaves it alone.
void set(TowerWish& w, TowerLamp lamp, bool on)
{
    w.lamps[static_cast<int>(lamp)] = on;
}
} // namespace

TowerWish TowerRule(TowerKind kind, const TowerInputs& in)
{
    TowerWish w;
    const bool ionBusy = in.iauPowerOn || in.ionStatusCode != kBeamOff;
    switch (kind) {
    case TowerKind::None:
        break;
    case TowerKind::Vandis:
        // The order is the priority: a busy ion column gives L1 even with the holder at position
        // 3.
        w.alone = ionBusy ? TowerLamp::L1
            : in.holderPosition == kHolderInMainChamber ? TowerLamp::L4
                                                        : TowerLamp::L2;
        break;
    // Lamps are set one by one, so L1 can be lit together with L2 or L4. Both limits are strict: a
    // current of 0.6 at -5 lights L1, exactly 0.5 does not. An alarm swaps L4 for L2.
    case TowerKind::Korvane:
        set(w, TowerLamp::L1, ionBusy || (in.emissionCurrent > 0.5 && in.accVoltage < -0.3));
        if (in.alarm) {
            set(w, TowerLamp::L4, false);
            set(w, TowerLamp::L2, true);
        } else {
            set(w, TowerLamp::L2, false);
            set(w, TowerLamp::L4, !in.vacuumNotReady && in.emissionCurrent > 0.5);
        }
        break;
    // Only L1 is decided; L2 and L4 stay untouched. With the beam off, -0.3 leaves L1 dark and
    // -0.31 lights it.
    case TowerKind::TgNavi:
        set(w, TowerLamp::L1, !(in.ionStatusCode == kBeamOff && in.accVoltage >= -0.3));
        break;
    case TowerKind::Patlite:
        w.alone = in.vacuumNotReady ? TowerLamp::L1
            : in.holderPosition == kHolderInMainChamber ? TowerLamp::L4
                                                        : TowerLamp::L2;
        break;
    }
    return w;
}

bool IsTowerLampOn(TKyrCom& com, TowerLamp lamp)
{
    switch (lamp) {
    case TowerLamp::L1:
        return com.GetTowerLamp1() != 0;
    case TowerLamp::L2:
        return com.GetTowerLamp2() != 0;
    case TowerLamp::L4:
        return com.GetTowerLamp3() != 0;
    }
    return false;
}

void SwitchTowerLamp(TKyrCom& com, TowerLamp lamp, bool on)
{
    // The state is read back first, so repeating the same wish causes no further writes.
    if (IsTowerLampOn(com, lamp) == on)
        return;
    const WordBool v = on ? kWordTrue : kWordFalse;
    switch (lamp) {
    case TowerLamp::L1:
        com.SetTowerLamp1(v);
        break;
    case TowerLamp::L2:
        com.SetTowerLamp2(v);
        break;
    case TowerLamp::L4:
        com.SetTowerLamp3(v);
        break;
    }
}

void ApplyTowerWish(TKyrCom& com, const TowerWish& wish)
{
    // A lamp to light alone takes precedence, and the per-lamp entries are then not looked at. The
    // new lamp goes on before the others go off, so the tower is not dark in between.
    if (wish.alone) {
        if (IsTowerLampOn(com, *wish.alone))
            return;
        SwitchTowerLamp(com, *wish.alone, true);
        for (TowerLamp l : { TowerLamp::L1, TowerLamp::L2, TowerLamp::L4 })
            if (l != *wish.alone)
                SwitchTowerLamp(com, l, false);
        return;
    }
    // The condition tests whether the entry holds a value, not whether that value is true; a
    // stored false still gets through and switches the lamp off.
    for (TowerLamp l : { TowerLamp::L1, TowerLamp::L2, TowerLamp::L4 })
        if (const auto& on = wish.lamps[static_cast<int>(l)])
            SwitchTowerLamp(com, l, *on);
}
