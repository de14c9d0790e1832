#pragma once
// The beam switch of one image screen and the condition controls that come
// with it, shared by the main window (screen 1) and the side panel (screen
// 0): both carry the controls under the same names and differ only in a few
// steps, which the caller hands in. The A-type SEM's manual controls and
// Wide View live here too, since both strips have them.

#include <cstdint>
#include <functional>

#include <QString>

class QObject;
class QWidget;
class TScreenTools;
class TSpeedButton;

namespace beamswitch
{
// The nine ion condition buttons, conditions 0..8 in this order.
inline constexpr const char* kIonButtons[] = { "SPB_ScanView", "SPB_ScanUFine", "SPB_ScanFine",
    "SPB_ScanMid", "SPB_ScanRough", "SPB_ScanURough", "SPB_ScanUser1", "SPB_ScanUser2", "SPB_ScanUser3" };
inline constexpr int kIonButtonCount = 9;
inline constexpr uint8_t kWideViewCondition = 9;
inline constexpr uint8_t kManualSemCondition = 15;
// The acceleration voltages the A-type box offers (volts); typed values
// outside the first and last are refused.
inline constexpr int kAccMinVolts = 500;
inline constexpr int kAccMaxVolts = 30000;

// The window's speed button, check box, combo box ... of that name; nullptr
// when the window has none.
[[nodiscard]] TSpeedButton* FindButton(const QWidget* window, const char* name);
// The ion condition of an ion condition button (0..8), -1 for any other.
[[nodiscard]] int IonConditionOfButton(const QWidget* window, const QObject* button);
// The button that shows an ion condition: 1..8 their buttons, anything else "View".
[[nodiscard]] const char* IonButtonOfCondition(uint8_t condition);

// What differs between the two windows' switches.
struct Steps {
    // Side panel: the high-resolution switch comes back with the J-type SEM
    // group, and the ion condition's button is put down at once.
    bool enableHRSwitch = false;
    bool showIonCondition = false;
    // Run after the beam kind became ion / before it becomes electron /
    // after it became electron (the main window's charge neutraliser,
    // the maintenance window's beam buttons ...).
    std::function<void()> afterIon;
    std::function<void()> beforeElectron;
    std::function<void()> afterElectron;
};

// Stops the screen's live image for a switch unless the process view
// processes; true when it must be started again afterwards.
bool StopLiveForSwitch(TScreenTools& tools, uint8_t screen);
// Starts the screen's live image again, as its eye button does.
void ResumeLive(uint8_t screen);
// The ion conditions' group, nine buttons and Wide View usable (only while
// the eye button is enabled).
void EnableIonConditions(QWidget* window, TScreenTools& tools);
// The SEM group of the installed column usable, unless a SEM condition
// change still runs. On the A-type column the manual controls follow
// whether the "Manual" condition is current.
void EnableSemConditions(QWidget* window, TScreenTools& tools, bool withHRSwitch);
// Puts the button of the ion beam's current condition down.
void ShowIonCondition(QWidget* window);

// The whole switch of a screen to the electron beam (true) or the ion beam.
// LastBeamIsEB is set to the chosen beam.
void SwitchBeam(QWidget* window, TScreenTools& tools, uint8_t screen, bool electron, bool& LastBeamIsEB,
    const Steps& steps = {});

// Wide View on: remembers the current ion condition (unless it is Wide View
// already) and selects Wide View; off: returns to the remembered one.
void WideView(bool down, uint8_t& returnCondition);

// The A-type column's manual controls. The acceleration text is a whole
// number of volts within kAccMinVolts..kAccMaxVolts; anything else shows
// "SEM ACC Input Error" and changes nothing (false).
bool ApplyASemAccText(const QString& text);
void ApplyASemApertureItem(int itemIndex);
void ApplyASemHighCurrent(bool ticked);

// The SEM condition of a SEM button of the window's installed set (10..15);
// 10 for any other sender.
[[nodiscard]] uint8_t SemConditionOfButton(const QWidget* window, const QObject* button);
} // namespace beamswitch
