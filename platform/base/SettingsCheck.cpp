#include "platform/base/SettingsCheck.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

Q_LOGGING_CATEGORY(lcSettingsCheck, "kyr.settings")

namespace
{

// The root's own folders hold the settings: "Data", "KYR/Data", "bin" and the
// program folders in them. Picture folders may hold many thousands of files
// deeper down; they hold no settings the start-up reads.
constexpr int kRootDepth = 3;
constexpr int kHomeDepth = 2;

void Collect(const QString& folder, int depth, std::vector<QString>& found)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (depth > 0 && !entry.isSymLink())
                Collect(entry.filePath(), depth - 1, found);
        } else if (entry.suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) == 0) {
            found.push_back(entry.absoluteFilePath());
        }
    }
}

// The first free name beside the file: "<name>.bad", then "<name>.bad2", ...
// so that a file kept aside at an earlier start is never lost.
QString AsideName(const QString& path)
{
    QString aside = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".bad") + QString::number(n);
    return aside;
}

// The common data location as "KyrSysInfo.ini" of the root's "Data" names it,
// when that file is whole; empty otherwise (the root's own check covers it).
QString StoredHomeFolder()
{
    const IniFile sysInfo(JoinPath(KyrRoot(), QStringLiteral("Data/KyrSysInfo.ini")));
    if (!sysInfo.Damage().isEmpty())
        return {};
    const QString stored = sysInfo.ReadString(QStringLiteral("SYS_INFO"), QStringLiteral("KyrHomePath"), QString());
    return stored.trimmed().isEmpty() ? QString() : QDir::cleanPath(FromRootRelative(stored));
}

} // namespace

std::vector<DamagedSettingsFile> FindDamagedSettingsFiles(const QStringList& folders, int depth)
{
    std::vector<QString> files;
    for (const QString& folder : folders)
        Collect(folder, depth, files);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::vector<DamagedSettingsFile> damaged;
    for (const QString& file : files) {
        const QString damage = IniFile(file).Damage();
        if (!damage.isEmpty())
            damaged.push_back({ file, damage });
    }
    return damaged;
}

bool CheckSettingsFilesAtStart()
{
    const QString root = KyrRoot();
    std::vector<DamagedSettingsFile> damaged = FindDamagedSettingsFiles({ root }, kRootDepth);
    const QString home = StoredHomeFolder();
    if (!home.isEmpty() && !(home + QLatin1Char('/')).startsWith(root + QLatin1Char('/'))) {
        for (DamagedSettingsFile& d : FindDamagedSettingsFiles({ home }, kHomeDepth))
            damaged.push_back(std::move(d));
    }
    if (damaged.empty())
        return true;

    QString list;
    for (const DamagedSettingsFile& d : damaged) {
        qCWarning(lcSettingsCheck) << "damaged settings file" << d.path << d.damage;
        list += QStringLiteral("%1: %2\n").arg(QDir::toNativeSeparators(d.path), d.damage);
    }
    const QString text = QStringLiteral(
        "These settings files are damaged:\n\n%1\n"
        "Yes: go on with the shipped defaults; each damaged file is kept beside as \"<name>.bad\".\n"
        "No: stop the program and leave the files as they are.")
                             .arg(list);
    if (MessageDlg(text, TMsgDlgType::mtError, mbYes | mbNo) != mrYes) {
        qCWarning(lcSettingsCheck) << "the operator stopped the start at the damaged settings files";
        return false;
    }
    for (const DamagedSettingsFile& d : damaged) {
        const QString aside = AsideName(d.path);
        if (!QFile::rename(d.path, aside)) {
            MessageDlg(QStringLiteral("The damaged settings file %1 cannot be moved aside as %2. The program stops.")
                           .arg(QDir::toNativeSeparators(d.path), QDir::toNativeSeparators(aside)),
                TMsgDlgType::mtError, mbOK);
            return false;
        }
        qCInfo(lcSettingsCheck) << "damaged settings file" << d.path << "kept as" << aside;
    }
    return true;
}
