/*
 * Looks the smoothing switch up in an ini file under the home path, falling back to on without
 * system information.
 */
#include "autoproc/AutoProcPara.h"

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

bool IsPreSmoothingOn()
{
    if (!KyrSysInfo)
        return true;
    const IniFile ini(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("AutoProcPara.ini")));
    return ini.ReadBool(QStringLiteral("Auto Exec Option"), QStringLiteral("Pre-Smoothing"), true);
}
