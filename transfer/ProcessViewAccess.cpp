/*
 * Keeps one process-wide pair of callbacks and calls them on request; an empty callback is
 * answered with nullptr, because calling it would throw.
 */
#include "transfer/ProcessViewAccess.h"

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
