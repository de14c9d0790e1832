#include "columns/asem/ASEMTFEData.h"

#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

TASEMTFEData* ASEMTFEData = nullptr;

void TASEMTFEData::Load(const QString& homePath)
{
    const IniFile ini(JoinPath(homePath, QStringLiteral("KYRZTFEData.INI")));
    const QString section = QStringLiteral("__PARAMETER");
    LimitFilA = ini.ReadInteger(section, QStringLiteral("LIMIT_FIL_A"), LimitFilA);
    LimitExtV = ini.ReadInteger(section, QStringLiteral("LIMIT_EXT_V"), LimitExtV);
    MakerFilA = ini.ReadInteger(section, QStringLiteral("MAKER_FIL_A"), MakerFilA);
    MakerSupV = ini.ReadInteger(section, QStringLiteral("MAKER_SUP_V"), MakerSupV);
    MakerExtV = ini.ReadInteger(section, QStringLiteral("MAKER_EXT_V"), MakerExtV);
    TargetFilA = ini.ReadInteger(section, QStringLiteral("TARGET_FIL_A"), TargetFilA);
    TargetSupV = ini.ReadInteger(section, QStringLiteral("TARGET_SUP_V"), TargetSupV);
    TargetExtV = ini.ReadInteger(section, QStringLiteral("TARGET_EXT_V"), TargetExtV);
}
