#include "platform/base/SettingsFiles.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"

namespace
{

// The settings files whose owners still read their keys by hand, without a
// declaration (SettingsDeclarations.h), in the order of their names; a file
// leaves this list when its owner declares it, so the list only shrinks. A
// file a recipe, a program or a user keeps in a folder of its own is no
// settings file of this list: its loader refuses it by name when it is
// damaged.
const std::vector<SettingsFileEntry> kReadByHand = {
    { "BaseAPData.ini" },
    // The apertures' initial data: the program has no values of its own.
    { "KYRApInitial.INI", true },
    { "KyrArIon.ini" },
    { "KYRDefaultProcData.INI" },
    { "KYRMachineConstant.Ini" },
    { "KYRZTFEData.INI" },
    { "LastAPData.ini" },
    { "LineInfo.ini" },
    { "MConstant_ASEM.ini" },
    { "MONITOR_CTRL.INI" },
    { "MonitoringSEMData.INI" },
    { "ProcessView.Ini" },
    { "Program/Drift/DriftLineData.Ini" },
    { "SEMBeamCond.ini" },
    { "SystemBkup.ini" },
    { "TempMonitoringPara.ini" },
};

std::vector<SettingsFileEntry> AllSettingsFiles()
{
    std::vector<SettingsFileEntry> all;
    for (const settings::File* file : settings::DeclaredFiles())
        all.push_back({ file->name, file->required });
    for (const SettingsFileEntry& entry : kReadByHand) {
        if (!settings::FindDeclaredFile(QLatin1String(entry.name)))
            all.push_back(entry);
    }
    std::sort(all.begin(), all.end(), [](const SettingsFileEntry& a, const SettingsFileEntry& b) {
        return QLatin1String(a.name).compare(QLatin1String(b.name), Qt::CaseInsensitive) < 0;
    });
    return all;
}

} // namespace

const std::vector<SettingsFileEntry>& SettingsFileList()
{
    // The declarations register while the program loads, before anyone asks.
    static const std::vector<SettingsFileEntry> all = AllSettingsFiles();
    return all;
}

const std::vector<SettingsFileEntry>& SettingsFilesReadByHand()
{
    return kReadByHand;
}

const SettingsFileEntry* FindSettingsFile(const QString& name)
{
    const QString wanted = QDir::fromNativeSeparators(name);
    for (const SettingsFileEntry& entry : SettingsFileList()) {
        if (wanted.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString ShippedSettingsFolder()
{
    const QString set = qEnvironmentVariable("KYR_SHIPPED_DATA");
    if (!set.isEmpty())
        return QDir::cleanPath(set);
    return JoinPath(ExeFolder(), QStringLiteral("Shipped/Data"));
}

QString ShippedSettingsFile(const QString& name)
{
    const QString folder = ShippedSettingsFolder();
    if (!QFileInfo(folder).isDir())
        return {};
    const QString path = ResolvePath(JoinPath(folder, name));
    return QFileInfo(path).isFile() ? path : QString();
}
