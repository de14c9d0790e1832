/*
 * Defines the two shared pointers and answers queries through them; while a pointer is null, every
 * name counts as off.
 */
#include "foundation/config/InstalledOptions.h"

#include <QLatin1String>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/Option.h"

TOption* KyrOption = nullptr;
TAccessCtrl* KyrAccessCtrl = nullptr;

bool MainHasOption(const char* name)
{
    return KyrOption && KyrOption->IsOption(QLatin1String(name));
}

bool AccessSwitchOn(const char* name)
{
    return KyrAccessCtrl && KyrAccessCtrl->IsEnabled(QLatin1String(name));
}
