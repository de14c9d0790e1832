#pragma once
// The signal tower: a three-lamp stack light on the instrument, driven
// through the controller's output register. Which machine state lights
// which lamp depends on the installed tower option. The rules are plain
// functions of the inputs read at a tick, so that each variant can be
// checked on its own; the lamps are written through the instrument link.

#include <array>
#include <optional>

class TKyrCom;
class TOption;

enum class TowerKind { None, Patlite, Vandis, Korvane, TgNavi };

// The first installed tower option in the order the rules take them.
[[nodiscard]] TowerKind InstalledTower(const TOption& option);

// What the rules read at a tick.
struct TowerInputs {
    bool iauPowerOn = false;
    int ionStatusCode = 1011; // 1011: "Beam Off"
    int holderPosition = 0; // 3: in the main chamber
    bool vacuumNotReady = false;
    double emissionCurrent = 0.0;
    double accVoltage = 0.0; // negative kV
    bool alarm = false; // Korvane's alarm test
};

// Lamps 1, 2 and 4 (the tower's third lamp is the register's bit 0x4).
enum class TowerLamp { L1 = 0, L2 = 1, L4 = 2 };

// The tick's wish: a lamp to light alone, or per lamp on, off or untouched.
struct TowerWish {
    std::optional<TowerLamp> alone;
    std::array<std::optional<bool>, 3> lamps {};
};

[[nodiscard]] TowerWish TowerRule(TowerKind kind, const TowerInputs& in);

// Writes a wish through the link: lighting a lamp alone writes nothing when
// it is lit already, else switches it on and the others off; each switch
// writes only a lamp whose state differs.
void ApplyTowerWish(TKyrCom& com, const TowerWish& wish);
[[nodiscard]] bool IsTowerLampOn(TKyrCom& com, TowerLamp lamp);
void SwitchTowerLamp(TKyrCom& com, TowerLamp lamp, bool on);
