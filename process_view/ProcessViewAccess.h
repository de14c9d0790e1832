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
class TKYRProcArea;
class TRadioGroup;
class TSpeedButton;
class TSpinEdit;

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

    // --- The areas, their conversion and the bitmap-to-vector window ---
    // The view's area control (FProcArea), its area number edit
    // (SpinEdit_ProcessID, counted from 1), its area-kind group
    // (RdGroup_RectBitmap) and its conversion of micrometres to scan-DAC
    // steps in X at its magnification (UmToDacX).
    // PENDING(TFactoryForm): install ProcArea, ProcessID, RectBitmap and UmToDacX in InstallAccess.
    std::function<TKYRProcArea*()> ProcArea;
    std::function<TSpinEdit*()> ProcessID;
    std::function<TRadioGroup*()> RectBitmap;
    std::function<double(double um)> UmToDacX;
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

// --- The areas, their conversion and the bitmap-to-vector window ---
// Each answers nullptr or nothing while no view installed it.
[[nodiscard]] inline TKYRProcArea* ProcessViewProcArea()
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    return a.ProcArea ? a.ProcArea() : nullptr;
}
[[nodiscard]] inline TSpinEdit* ProcessViewProcessID()
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    return a.ProcessID ? a.ProcessID() : nullptr;
}
[[nodiscard]] inline TRadioGroup* ProcessViewRectBitmap()
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    return a.RectBitmap ? a.RectBitmap() : nullptr;
}
[[nodiscard]] inline std::optional<double> ProcessViewUmToDacX(double um)
{
    const ProcessViewAccess& a = GetProcessViewAccess();
    if (!a.UmToDacX)
        return std::nullopt;
    return a.UmToDacX(um);
}
