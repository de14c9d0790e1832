#include "foundation/config/Option.h"

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

namespace
{
constexpr const char* kOptionSection = "KYR OPTION";
} // namespace

QStringList TOption::DefaultKeys()
{
    return { QStringLiteral("OM CCD"), QStringLiteral("Charge Neutralizer"), QStringLiteral("CPD"),
        QStringLiteral("CAD Linkage for Knights"), QStringLiteral("CAD Linkage for Advantest"),
        QStringLiteral("Stage Limit"), QStringLiteral("Monitoring SEM"), QStringLiteral("PATLITE"),
        QStringLiteral("MGS"), QStringLiteral("PATLITE(Vandis)"), QStringLiteral("Monitoring SEM 2"),
        QStringLiteral("MSEM2 Neutralizer"), QStringLiteral("SEM Differential Pumping"), QStringLiteral("SEID"),
        QStringLiteral("Ar Ion Gun"), QStringLiteral("JSEM"), QStringLiteral("MGS2"), QStringLiteral("EDS"),
        QStringLiteral("PICOAMMETER"), QStringLiteral("NEW SEM"), QStringLiteral("PATLITE(Korvane)"),
        QStringLiteral("HR Holder"), QStringLiteral("TG Navi Tower"), QStringLiteral("Micro Probe"),
        QStringLiteral("IR CCD"), QStringLiteral("Multi Stage Limit"), QStringLiteral("Dynamic Stage Limit"),
        QStringLiteral("MGS3"), QStringLiteral("Extra Low Acc Voltage"), QStringLiteral("ASEM") };
}

TOption::TOption()
    : TOption(SharedSysInfoHomePath())
{
}

TOption::TOption(const QString& homePath)
    : ini_(std::make_unique<IniFile>(JoinPath(homePath, QStringLiteral("Option.ini"))))
{
    // The keys missing are added in one write of the file, not one each.
    std::vector<std::pair<QString, QString>> missing;
    for (const QString& key : DefaultKeys()) {
        if (!ini_->ValueExists(kOptionSection, key))
            missing.emplace_back(key, QStringLiteral("0"));
    }
    if (!missing.empty())
        ini_->WriteStrings(kOptionSection, missing);
}

TOption::~TOption() = default;

QString TOption::FileName() const
{
    return ResolvePath(ini_->FileName());
}

bool TOption::IsOption(const QString& name) const
{
    if (name.isEmpty())
        return false;
    return ini_->ReadBool(kOptionSection, name, false);
}

void TOption::SetOption(const QString& name, bool installed)
{
    if (name.isEmpty())
        return;
    ini_->WriteBool(kOptionSection, name, installed);
}

void TOption::GetOptionNames(QStringList& names) const
{
    names = ini_->ReadSection(kOptionSection);
}

void TOption::GetOptionStates(QStringList& states) const
{
    states.clear();
    for (const QString& key : ini_->ReadSection(kOptionSection))
        states << (IsOption(key) ? QStringLiteral("Enable") : QStringLiteral("Disable"));
}

int32_t TOption::GetOptionCount() const
{
    return static_cast<int32_t>(ini_->ReadSection(kOptionSection).size());
}
