#include "transfer/TransferPaths.h"

#include "foundation/config/KyrSysInfo.h"
#include "screens/HomePath.h"

QString TransferHomePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : ScreensHomePath();
}
