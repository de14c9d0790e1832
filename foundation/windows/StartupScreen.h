#pragma once
// The start-up screen (TStartupForm, shell/startup/StartupMainForm.h): what other
// units read of it and the jobs they ask of it: the login level, the column
// power, the SEM source start, the chambers, the sample source, its status
// bar and the ion-column control it hosts. The start-up screen owns and
// shows all of it; the functions are defined beside it
// (shell/startup/StartupScreenCalls.cpp). Before the screen exists they do nothing
// and answer nullptr or false.

#include <cstdint>
#include <optional>

class QString;
class QWidget;
class TActiveIonCtrlX;

[[nodiscard]] QWidget* StartupScreenWindow();

// The ion-column control on the screen.
[[nodiscard]] TActiveIonCtrlX* StartupIonColumn();
// The control back on the screen's own panel, in its start-up view.
void HostIonColumnOnStartup();

// The level of the logged-in user; nothing without the screen.
[[nodiscard]] std::optional<uint8_t> StartupLoginLevel();

// The first panel of the status bar shows the text (or gets it appended).
void ShowStartupStatus(const QString& text, bool append = false);

// The column power ("Power ON"): whether it is on, and switching it as the
// power button does (the button follows).
[[nodiscard]] bool StartupPowerOn();
void SwitchStartupPower(bool on);
// Only the button back down and enabled: a job that switched the power off
// for a while has switched it on again itself.
void ShowStartupPowerOn();

// The SEM source's start button: down while the source is started or
// starting; StopSemSource switches the source off as the button does.
[[nodiscard]] bool SemSourceStarted();
void StopSemSource();
// What the A-type start sequence shows when it ends: started (the button
// stops blinking) or off (the button up and still).
void ShowSemSourceStartEnded();
void ShowSemSourceOff();

// A sample load or unload of the screen runs (its button is down), or an
// exchange with the sub chamber.
[[nodiscard]] bool StartupSampleExchangeRuns();
[[nodiscard]] bool StartupSubChamberExchangeRuns();
// The login door is down (a user is logged in or logging in).
[[nodiscard]] bool StartupLoginDown();
// The user the login dialog accepted: the screen shows the name and keeps
// the user's id and level.
void SetStartupUser(const QString& name, int32_t userId, uint8_t level);
// The equipment view marks where the sample on the stage came from.
void StartupMarkSampleSource(uint8_t source);

// The chambers, as the vacuum panel's commands.
void StartupEvacuateMainChamber();
void StartupVentMainChamber();
void StartupEvacuateSubChamber(bool evacuate);
