#pragma once
// What other windows ask of the processing view, through one seam so that
// they need not know the window: its start button ("SPB_Start", down while
// processing runs; its click handler stops processing when the button is
// up), the gas of the running process, its area-edit button
// ("SPB_EditOnOff") with its click handler, whether it is the main window's
// current application window, and its processing trace list. The
// processing view installs them (TFactoryForm::InstallAccess); until then
// each answers nullptr, false or nothing.

#include <functional>

#include <QString>

class TGasGunData;
class TSpeedButton;

struct ProcessViewAccess {
    std::function<TSpeedButton*()> StartButton;
    std::function<TGasGunData*()> CurrentGas;
    std::function<TSpeedButton*()> EditButton;
    std::function<void()> EditOnOffClick;
    std::function<bool()> IsCurrentApplication;
    // Adds a line to the processing trace list while that list is visible.
    std::function<void(const QString& line)> AddTrace;
};

// The installed access (empty functions when none is installed).
[[nodiscard]] const ProcessViewAccess& GetProcessViewAccess();
void SetProcessViewAccess(ProcessViewAccess access);
// The start button and the current gas through the installed access.
[[nodiscard]] TSpeedButton* ProcessViewStartButton();
[[nodiscard]] TGasGunData* ProcessViewCurrentGas();
// When the processing view is the current application window and its edit
// button is down: releases the button and runs its click handler, which
// closes the process-data editor. True when it did.
bool CloseProcessViewEditor();
// Adds a trace line when the processing view takes them.
void AddProcessViewTrace(const QString& line);
