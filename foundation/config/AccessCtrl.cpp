/*
 * Keeps a list of named on/off switches in memory and in an INI file, and declares the settings of
 * that file. Construction first adds the default switches the file lacks and then loads the whole
 * section as "name=value" lines. Queries are answered from these lines without reading the file
 * again, while SetEnabled changes the line and then the file. Names are compared without case and
 * without surrounding spaces.
 */
#include "foundation/config/AccessCtrl.h"

#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcAccessCtrl, "kyr.foundation.accessctrl")

namespace
{
constexpr const char* kAccessSection = "ACCESS_CTRL";

// An access switch: on unless empty or a number that is 0, so a word counts
// as on; kept as text for that reason.
constexpr settings::Key AccessKey(const char* key)
{
    return { kAccessSection, key, settings::Type::Text, "0", 0, 0, "", false, "" };
}

// The switch names here repeat those of DefaultKeys, so a new default switch has to be added in
// both places. The "*" entry covers names that only the site's file contains.
const settings::File kAccessCtrlFile {
    "AccessCtrl.ini",
    "TAccessCtrl",
    false,
    {
        // The keys written with "0" when missing (TAccessCtrl::DefaultKeys).
        AccessKey("Ion Beam Control"),
        AccessKey("Electron Beam Control"),
        AccessKey("Electron Beam Monitor"),
        AccessKey("FIB Base Adjust"),
        AccessKey("FIB Beam Condition Setting"),
        AccessKey("SEM Base Adjust"),
        AccessKey("SEM Beam Condition Setting"),
        AccessKey("Stage Setting Edit"),
        AccessKey("Stage Limit Edit"),
        AccessKey("Gas Injector Control"),
        AccessKey("Gas Injector Monitor"),
        AccessKey("Auto Execution Parameter Edit"),
        AccessKey("Process Data/Program Data Edit"),
        AccessKey("Drift Correct Parameter Edit"),
        AccessKey("Photo Scan Properties Edit"),
        AccessKey("Beam Condition Properties Edit"),
        AccessKey("Auto Focus Properties Edit"),
        // The section may hold further switches, listed and set like these.
        AccessKey("*"),
        // The service login's salted hash and whether the installation has
        // changed it (ServicePassword.h); never a password in clear.
        { "LOGIN", "ServicePassword", settings::Type::Text, "", 0, 0, "", false, "ReadServicePasswordSetting" },
        { "LOGIN", "ServicePasswordChanged", settings::Type::Text, "", 0, 0, "", false, "ReadServicePasswordSetting" },
        // The first password of a new user; empty for the program's own.
        { "USER_ENTRY", "DefaultPassword", settings::Type::Text, "", 0, 0, "", false, "TFormUserEntryDlg" },
    },
};
// Must stay below the table it refers to, because objects at namespace scope in one file are
// initialized in the order they are written.
const settings::Declare kDeclareAccessCtrlFile(kAccessCtrlFile);

QString nameOf(const QString& line)
{
    // Cuts at the first equals sign, so "Stage Limit Edit=1" gives "Stage Limit Edit". A line
    // without one is returned whole.
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}
} // namespace

// The switches every installation is to have. The constructor writes those that are absent with
// "0", so a new entry here starts as off.
QStringList TAccessCtrl::DefaultKeys()
{
    return { QStringLiteral("Ion Beam Control"), QStringLiteral("Electron Beam Control"),
        QStringLiteral("Electron Beam Monitor"), QStringLiteral("FIB Base Adjust"),
        QStringLiteral("FIB Beam Condition Setting"), QStringLiteral("SEM Base Adjust"),
        QStringLiteral("SEM Beam Condition Setting"), QStringLiteral("Stage Setting Edit"),
        QStringLiteral("Stage Limit Edit"), QStringLiteral("Gas Injector Control"),
        QStringLiteral("Gas Injector Monitor"), QStringLiteral("Auto Execution Parameter Edit"),
        QStringLiteral("Process Data/Program Data Edit"), QStringLiteral("Drift Correct Parameter Edit"),
        QStringLiteral("Photo Scan Properties Edit"), QStringLiteral("Beam Condition Properties Edit"),
        QStringLiteral("Auto Focus Properties Edit") };
}

TAccessCtrl::TAccessCtrl()
    : TAccessCtrl(SharedSysInfoHomePath())
{
}

TAccessCtrl::TAccessCtrl(const QString& homePath)
    : fileName_(JoinPath(homePath, QStringLiteral("AccessCtrl.ini")))
{
    IniFile ini(fileName_);
    // The keys missing are added in one write of the file, not one each.
    std::vector<std::pair<QString, QString>> missing;
    // Only absent keys are collected, so a value the site has set is never put back to "0".
    for (const QString& key : DefaultKeys()) {
        if (!ini.ValueExists(kAccessSection, key))
            missing.emplace_back(key, QStringLiteral("0"));
    }
    if (!missing.empty())
        ini.WriteStrings(kAccessSection, missing);
    lines_.clear();
    // Reading comes after the write so that the defaults just added are loaded too. The loop goes
    // over the section and not over DefaultKeys, which brings in the site's further switches.
    for (const QString& key : ini.ReadSection(kAccessSection))
        lines_ << key + QLatin1Char('=') + ReadTextSetting(ini, kAccessCtrlFile, QLatin1String(kAccessSection), key);
}

// Returns the first matching line, or -1. If a name occurred twice, the later line would not be
// reached by name.
int TAccessCtrl::indexOf(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < lines_.size(); ++i) {
        if (nameOf(lines_[i]).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TAccessCtrl::IsEnabled(const QString& name) const
{
    if (name.isEmpty())
        return false;
    const int at = indexOf(name);
    // A switch nobody has declared is off, so a misspelled name denies the function.
    if (at < 0)
        return false;
    // Off only when empty or a number that is 0; a word counts as enabled.
    const QString text = lines_[at].section(QLatin1Char('='), 1).trimmed();
    int value = 0;
    if (text.isEmpty())
        return false;
    // For example "0" is off, while "1", "2" and "yes" are on.
    return !TryStrToInt(text, value) || value != 0;
}

// Memory is changed before the file. If the write fails, only a warning is logged: the switch
// holds for this run, and the next start loads what the file still says.
void TAccessCtrl::SetEnabled(const QString& name, bool enabled)
{
    if (name.isEmpty())
        return;
    const QString value = enabled ? QStringLiteral("1") : QStringLiteral("0");
    const int at = indexOf(name);
    // The spelling already in the list is kept, even if the caller wrote the name in another case.
    // An unknown name is appended as a new switch.
    if (at >= 0)
        lines_[at] = nameOf(lines_[at]) + QLatin1Char('=') + value;
    else
        lines_ << name + QLatin1Char('=') + value;
    IniFile ini(fileName_);
    if (!ini.WriteString(kAccessSection, name, value))
        qCWarning(lcAccessCtrl) << "cannot write" << name << "to" << fileName_;
}

void TAccessCtrl::GetNames(QStringList& names) const
{
    names.clear();
    for (const QString& line : lines_)
        names << nameOf(line);
}

// Gives the states in the same order as GetNames gives the names, so the two lists can be paired
// by index as long as no switch is added in between.
void TAccessCtrl::GetStates(QStringList& states) const
{
    states.clear();
    for (const QString& line : lines_)
        states << (IsEnabled(nameOf(line)) ? QStringLiteral("Enable") : QStringLiteral("Disable"));
}
