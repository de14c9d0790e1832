#pragma once
// Controls that both strips, the main window's (screen 1) and the side
// panel's (screen 0), carry under the same names, as other areas read and set
// them: the display-information switches, the A-type column's boxes, the SEM
// condition buttons' hints and file label, and the side panel's centring,
// double-cursor and application buttons. The strips own and show them; the
// functions are defined beside them (shell/strips/StripControlsCalls.cpp). A
// screen whose strip does not exist answers false and takes nothing.

#include <cstddef>
#include <cstdint>
#include <iterator>

class QString;
enum class TMainApp : uint8_t;

// The switches of the image information overlay ("Cross Mark" .. "Memo").
enum class TDispSwitch : uint8_t { CrossMark, MicronBar, Coordinate, Optics, DateTime, UserName, Title, Memo };
// The switches' check boxes on both strips, in the order of TDispSwitch.
inline constexpr const char* kDispSwitchBoxes[] = { "CkBox_CrossMark", "CkBox_MicronBar", "CkBox_Coordinate",
    "CkBox_Optics", "CkBox_DateTime", "CkBox_UserName", "CkBox_Title", "CkBox_Memo" };
inline constexpr std::size_t kDispSwitchCount = std::size(kDispSwitchBoxes);
static_assert(kDispSwitchCount == static_cast<std::size_t>(TDispSwitch::Memo) + 1);
[[nodiscard]] constexpr const char* DispSwitchBox(TDispSwitch s)
{
    return kDispSwitchBoxes[static_cast<std::size_t>(s)];
}

// screen: 0 the side panel, 1 the main window.
[[nodiscard]] bool StripHasDispSwitch(int screen, TDispSwitch s);
[[nodiscard]] bool StripDispSwitchOn(int screen, TDispSwitch s);
// A change runs the switch's click, which applies it to the overlays as the
// operator's click does; the same state again does nothing.
void SetStripDispSwitch(int screen, TDispSwitch s, bool on);
// Shows or hides the switch on its strip (a capture hides them).
void ShowStripDispSwitch(int screen, TDispSwitch s, bool visible);

// The A-type column as both strips show it: the acceleration text, the
// aperture item (the main window's box takes it first and the side panel
// shows what that box then shows) and the high-current box, whose change
// runs its click. The high-current box of one strip.
void ShowStripsAsemAcc(const QString& text);
void ShowStripsAsemAperture(int item);
void ShowStripsAsemHighCurrent(bool on);
[[nodiscard]] bool StripAsemHighCurrent(int screen);
// The name of the SEM condition file in use, under the condition buttons.
void ShowStripsSemConditionFile(const QString& name);
// The hint of SEM condition button number (1..6) of the J-type set or of the
// A-type set; the side panel repeats what the main window's button shows.
void SetStripsSemButtonHint(int number, bool aType, const QString& hint);

// The hints of the main window's scan tools: the ion condition buttons
// (0 "View" .. 8 "User 3"), the scan speed buttons (0..4) and "Photo Scan".
void SetMainIonConditionHint(int index, const QString& hint);
void SetMainScanSpeedHint(int index, const QString& hint);
void SetMainPhotoScanHint(const QString& hint);

// The side panel's centring buttons: 1 panning ("Panning"), any other
// linking ("Link SIM"), as the screen manager's centring mode stands.
void ShowSideSemCentering(uint8_t mode);
// The side panel's double-cursor button follows its window's showing.
void ShowSideDoubleCursor(bool down);
// The side panel's application button is down (the window it shows is the
// one in use).
[[nodiscard]] bool SideAppButtonDown(TMainApp app);
