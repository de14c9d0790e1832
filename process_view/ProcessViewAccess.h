#pragma once
// What other windows ask of the processing view, through one seam so that
// they need not know the window: its start button ("SPB_Start", down while
// processing runs; its click handler stops processing when the button is
// up), the gas of the running process, its area-edit button
// ("SPB_EditOnOff") with its click handler, whether it is the main window's
// current application window, its processing trace list, its conversion of
// a length in scan-DAC steps to micrometres at its magnification and beam,
// and the information of the image it shows. The
// processing view installs them (TFactoryForm::InstallAccess); until then
// each answers nullptr, false or nothing.

#include <functional>
#include <optional>

#include <QString>

class TGasGunData;
class TImageInfo;
class TSpeedButton;

struct ProcessViewAccess {
    std::function<TSpeedButton*()> StartButton;
    std::function<TGasGunData*()> CurrentGas;
    std::function<TSpeedButton*()> EditButton;
    std::function<void()> EditOnOffClick;
    std::function<bool()> IsCurrentApplication;
    // Adds a line to the processing trace list while that list is visible.
    std::function<void(const QString& line)> AddTrace;
    // A length in scan-DAC steps as micrometres (the step of one image
    // pixel times the field-of-view factor of the view's magnification).
    std::function<double(double steps)> PixelsToUm;
    // The information of the view's image (nullptr when it has none).
    std::function<TImageInfo*()> ImageInfo;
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
// The view's conversion; nothing when no view is installed.
[[nodiscard]] std::optional<double> ProcessViewPixelsToUm(double steps);
[[nodiscard]] TImageInfo* ProcessViewImageInfo();
