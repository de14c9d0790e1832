/*
 * Wraps two global objects, so callers can ask for an option or the SEM kind even before those
 * objects exist.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "screens/semcond/SemColumns.h"

#include <QString>

#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"

namespace semcolumns
{

bool OptionInstalled(const QString& name)
{
    return KyrOption && KyrOption->IsOption(name);
}

uint8_t SemType()
{
    return KyrCom ? KyrCom->GetSemType() : 0;
}

} // namespace semcolumns
