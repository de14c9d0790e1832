#include "process_view/ProcessViewAccess.h"

#include "platform/vcl/Buttons.h"

namespace
{
ProcessViewAccess& installed()
{
    static ProcessViewAccess access;
    return access;
}
} // namespace

const ProcessViewAccess& GetProcessViewAccess()
{
    return installed();
}

void SetProcessViewAccess(ProcessViewAccess access)
{
    installed() = std::move(access);
}

TSpeedButton* ProcessViewStartButton()
{
    return installed().StartButton ? installed().StartButton() : nullptr;
}

TGasGunData* ProcessViewCurrentGas()
{
    return installed().CurrentGas ? installed().CurrentGas() : nullptr;
}

bool CloseProcessViewEditor()
{
    const ProcessViewAccess& a = installed();
    if (!a.IsCurrentApplication || !a.IsCurrentApplication() || !a.EditButton)
        return false;
    TSpeedButton* edit = a.EditButton();
    if (!edit || !edit->Down())
        return false;
    edit->setDown(false);
    if (a.EditOnOffClick)
        a.EditOnOffClick();
    return true;
}

void AddProcessViewTrace(const QString& line)
{
    if (installed().AddTrace)
        installed().AddTrace(line);
}

std::optional<double> ProcessViewPixelsToUm(double steps)
{
    if (!installed().PixelsToUm)
        return std::nullopt;
    return installed().PixelsToUm(steps);
}

TImageInfo* ProcessViewImageInfo()
{
    return installed().ImageInfo ? installed().ImageInfo() : nullptr;
}
