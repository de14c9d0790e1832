/*
 * Chooses the folder afresh at each call, so the answer can change once KyrSysInfo exists.
 */
#include "transfer/TransferPaths.h"

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/HomePath.h"

QString TransferHomePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : ScreensHomePath();
}
