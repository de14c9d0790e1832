#pragma once
// The GUI thread's instrument link as the transfer windows and workers reach it.

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"

// The start-up window's link; raises EOleError (E_FAIL) when there is none
// yet, as a failing server call would.
inline TKyrCom& TransferLink()
{
    if (!KyrCom)
        throw EOleError(E_FAIL, QStringLiteral("The instrument link is not available."));
    return *KyrCom;
}
