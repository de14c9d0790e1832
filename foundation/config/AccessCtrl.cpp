#include "foundation/config/AccessCtrl.h"

#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcAccessCtrl, "kyr.foundation.accessctrl")

namespace
{
constexpr const char* kAccessSection = "ACCESS_CTRL";

QString nameOf(const QString& line)
{
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}
} // namespace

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
    for (const QString& key : DefaultKeys()) {
        if (!ini.ValueExists(kAccessSection, key))
            missing.emplace_back(key, QStringLiteral("0"));
    }
    if (!missing.empty())
        ini.WriteStrings(kAccessSection, missing);
    lines_ = ini.ReadSectionValues(kAccessSection);
}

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
    if (at < 0)
        return false;
    // Off only when empty or a number that is 0; a word counts as enabled.
    const QString text = lines_[at].section(QLatin1Char('='), 1).trimmed();
    int value = 0;
    if (text.isEmpty())
        return false;
    return !TryStrToInt(text, value) || value != 0;
}

void TAccessCtrl::SetEnabled(const QString& name, bool enabled)
{
    if (name.isEmpty())
        return;
    const QString value = enabled ? QStringLiteral("1") : QStringLiteral("0");
    const int at = indexOf(name);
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

void TAccessCtrl::GetStates(QStringList& states) const
{
    states.clear();
    for (const QString& line : lines_)
        states << (IsEnabled(nameOf(line)) ? QStringLiteral("Enable") : QStringLiteral("Disable"));
}
