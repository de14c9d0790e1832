/*
 * Reads and switches the installed options, which are on/off keys in one section of Option.ini in
 * the common data location. Construction adds the missing default keys; after that the class keeps
 * no copy of the states, and each query or listing goes to the IniFile object. Names, states and
 * count all come from the same section, so entry n of one list belongs to entry n of the other as
 * long as no key is added or removed in between.
 */
#include "foundation/config/Option.h"

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"

namespace
{
constexpr const char* kOptionSection = "KYR OPTION";

// An option switch: "1" installed, "0" (and a missing key) not.
constexpr settings::Key OptionKey(const char* key, bool shipped)
{
    return { kOptionSection, key, settings::Type::Bool, "0", 0, 1, "", shipped, "" };
}

const settings::File kOptionFile {
    "Option.ini",
    "TOption",
    false,
    {
        // The keys written with "0" when missing (TOption::DefaultKeys).
        OptionKey("OM CCD", true),
        OptionKey("Charge Neutralizer", true),
        OptionKey("CPD", true),
        OptionKey("CAD Linkage for Knights", true),
        OptionKey("CAD Linkage for Advantest", true),
        OptionKey("Stage Limit", true),
        OptionKey("Monitoring SEM", true),
        OptionKey("PATLITE", true),
        OptionKey("MGS", true),
        OptionKey("PATLITE(Vandis)", true),
        OptionKey("Monitoring SEM 2", true),
        OptionKey("MSEM2 Neutralizer", true),
        OptionKey("SEM Differential Pumping", true),
        OptionKey("SEID", true),
        OptionKey("Ar Ion Gun", true),
        OptionKey("JSEM", true),
        OptionKey("MGS2", true),
        OptionKey("EDS", true),
        OptionKey("PICOAMMETER", true),
        OptionKey("NEW SEM", true),
        OptionKey("PATLITE(Korvane)", true),
        OptionKey("HR Holder", true),
        OptionKey("TG Navi Tower", true),
        OptionKey("Micro Probe", true),
        OptionKey("IR CCD", true),
        OptionKey("Multi Stage Limit", true),
        OptionKey("Dynamic Stage Limit", true),
        OptionKey("MGS3", true),
        OptionKey("Extra Low Acc Voltage", true),
        OptionKey("ASEM", true),
        // Asked by the windows, never written when missing.
        OptionKey("Advanced Measure", true),
        OptionKey("Auto Process App", true),
        OptionKey("Auto Process App(Wafer Map)", true),
        OptionKey("Auto Process App(One Point)", false),
        OptionKey("Expand Beam Condition", false),
        OptionKey("KRF Client Tool", false),
        // The section may hold further keys, listed and switched like these.
        OptionKey("*", false),
    },
};
const settings::Declare kDeclareOptionFile(kOptionFile);

} // namespace

// Each name here also has an entry of its own in kOptionFile. A key added here needs one there
// with the same spelling, or only the "*" entry is left to cover it.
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

// Needs the shared TKyrSysInfo to exist: SharedSysInfoHomePath throws EInOutError while the
// pointer is null. The other constructor takes any folder and has no such condition.
TOption::TOption()
    : TOption(SharedSysInfoHomePath())
{
}

TOption::TOption(const QString& homePath)
    : ini_(std::make_unique<IniFile>(JoinPath(homePath, QStringLiteral("Option.ini"))))
{
    // The keys missing are added in one write of the file, not one each.
    std::vector<std::pair<QString, QString>> missing;
    // With an empty section all 30 default keys are added as "0"; a key already there keeps its
    // value, so an installed option survives the next start.
    for (const QString& key : DefaultKeys()) {
        if (!ini_->ValueExists(kOptionSection, key))
            missing.emplace_back(key, QStringLiteral("0"));
    }
    // Without this test, a file that is already complete would be written again at each start.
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
    // An empty name counts as not installed and is not looked up.
    if (name.isEmpty())
        return false;
    return ReadBoolSetting(*ini_, kOptionFile, QLatin1String(kOptionSection), name);
}

void TOption::SetOption(const QString& name, bool installed)
{
    // An empty name is ignored, since it could not be asked for again through IsOption.
    if (name.isEmpty())
        return;
    // The name is not checked against DefaultKeys, so a new name adds a further key to the
    // section.
    ini_->WriteBool(kOptionSection, name, installed);
}

void TOption::GetOptionNames(QStringList& names) const
{
    names = ini_->ReadSection(kOptionSection);
}

void TOption::GetOptionStates(QStringList& states) const
{
    // The caller's old entries are dropped first. Keys "MGS" with 1 and "EDS" with 0, in this
    // order, give "Enable", "Disable".
    states.clear();
    for (const QString& key : ini_->ReadSection(kOptionSection))
        states << (IsOption(key) ? QStringLiteral("Enable") : QStringLiteral("Disable"));
}

int32_t TOption::GetOptionCount() const
{
    // Counts the keys present in the section, switched on or not, including those outside
    // DefaultKeys; it is not the number of installed options.
    return static_cast<int32_t>(ini_->ReadSection(kOptionSection).size());
}
