#include "platform/base/SettingsCheck.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/base/AsideName.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/ChangeNotices.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsFiles.h"
#include "platform/base/SettingsReader.h"

Q_LOGGING_CATEGORY(lcSettingsCheck, "kyr.settings")

QString AsideName(const QString& path)
{
    QString aside = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".bad") + QString::number(n);
    return aside;
}

namespace
{

using Sections = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

// A folder that "KyrSysInfo.ini" of the root's "Data" names, when that file
// is whole and names one; empty otherwise.
QString StoredFolder(const char* key)
{
    const IniFile sysInfo(JoinPath(KyrRoot(), QStringLiteral("Data/KyrSysInfo.ini")));
    if (!sysInfo.Damage().isEmpty())
        return {};
    const QString stored = sysInfo.ReadString(QStringLiteral("SYS_INFO"), QLatin1String(key), QString());
    return stored.trimmed().isEmpty() ? QString() : QDir::cleanPath(FromRootRelative(stored.trimmed()));
}

// The common data location, where a file the program cannot run without is
// made again when it is missing.
QString HomeFolder()
{
    const QString stored = StoredFolder("KyrHomePath");
    return stored.isEmpty() ? JoinPath(KyrRoot(), QStringLiteral("Data")) : ResolvePath(stored);
}

struct ListedFile {
    QString path;
    const SettingsFileEntry* entry;
};

// The listed files that exist in the folders, each once, in a stable order.
std::vector<ListedFile> ListedFilesIn(const QStringList& folders)
{
    std::vector<ListedFile> found;
    std::vector<QString> seen;
    for (const QString& folder : folders) {
        for (const SettingsFileEntry& entry : SettingsFileList()) {
            const QString path = ResolvePath(JoinPath(folder, QLatin1String(entry.name)));
            const QFileInfo info(path);
            if (!info.isFile())
                continue;
            const QString same = info.canonicalFilePath();
            if (std::find(seen.begin(), seen.end(), same) != seen.end())
                continue;
            seen.push_back(same);
            found.push_back({ info.absoluteFilePath(), &entry });
        }
    }
    std::sort(found.begin(), found.end(), [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
    return found;
}

// Bytes no settings text holds (as IniFile tells them).
bool IsByteNoTextHolds(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a) || c == 0x7f;
}

// The lines of a damaged file that still read as what was written, with CR
// LF line ends: a line holding a byte no settings text holds is lost, and so
// is every key after a section header that is lost or never closed (the
// section it belongs to is not known); what stands before the first header
// belongs to no section. `keys` counts the keys kept.
QByteArray ReadableLines(const QByteArray& all, int* keys)
{
    qsizetype size = all.size();
    while (size > 0 && all[size - 1] == '\x1a')
        --size;
    QByteArray out;
    bool inSection = false;
    *keys = 0;
    const QList<QByteArray> lines = all.left(size).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (i + 1 == lines.size() && line.isEmpty())
            break;
        const bool foreign = std::any_of(
            line.begin(), line.end(), [](char c) { return IsByteNoTextHolds(static_cast<unsigned char>(c)); });
        const QByteArray t = line.trimmed();
        if (t.startsWith('[')) {
            inSection = !foreign && t.contains(']');
            if (!inSection)
                continue;
        } else if (foreign || !inSection) {
            continue;
        } else if (t.contains('=')) {
            ++*keys;
        } else if (!t.isEmpty() && !t.startsWith(';') && !t.startsWith('#') && !t.startsWith("//")) {
            continue;
        }
        out += line;
        out += "\r\n";
    }
    return out;
}

// The keys the file lacks that its shipped copy holds, by section in the
// shipped order. A declared file takes the keys its declaration marks as
// shipped, each with the shipped copy's value (its declared default where the
// copy lacks it); a file read by hand takes every key of its shipped copy.
Sections MissingKeys(const IniFile& file, const IniFile& shipped, const settings::File* declared, int* count)
{
    Sections missing;
    *count = 0;
    const auto add = [&missing, count](const QString& section, const QString& key, const QString& value) {
        auto at = std::find_if(missing.begin(), missing.end(),
            [&section](const auto& s) { return s.first.compare(section, Qt::CaseInsensitive) == 0; });
        if (at == missing.end())
            at = missing.insert(missing.end(), { section, {} });
        at->second.emplace_back(key, value);
        ++*count;
    };
    if (declared) {
        for (const settings::Key& key : declared->keys) {
            const QString section = QString::fromUtf8(key.section);
            const QString name = QString::fromUtf8(key.key);
            if (!key.shipped || name == QLatin1String("*") || file.ValueExists(section, name))
                continue;
            const QString def = QString::fromUtf8(key.def);
            add(section, name, shipped.ValueExists(section, name) ? shipped.ReadString(section, name, def) : def);
        }
        return missing;
    }
    for (const QString& section : shipped.ReadSections()) {
        for (const QString& key : shipped.ReadSection(section)) {
            if (!file.ValueExists(section, key))
                add(section, key, shipped.ReadString(section, key, QString()));
        }
    }
    return missing;
}

// Writes into the file the keys its shipped copy holds and it lacks, each
// named in the log; false (with the reason) when the file cannot take them.
bool TakeMissingKeys(const QString& path, const QString& shipped, const QString& listed, const SettingsCheckLog& log,
    QString* error)
{
    IniFile file(path);
    int count = 0;
    const Sections missing = MissingKeys(file, IniFile(shipped), settings::FindDeclaredFile(listed), &count);
    if (missing.empty())
        return true;
    if (!file.WriteSections(missing)) {
        *error = QStringLiteral("the %1 keys it lacks cannot be written to it").arg(count);
        return false;
    }
    for (const auto& [section, keys] : missing) {
        for (const auto& [key, value] : keys) {
            const QString line = QStringLiteral("Settings file %1: [%2] %3 was missing; the shipped value \"%4\" "
                                                "was taken")
                                     .arg(QDir::toNativeSeparators(path), section, key, value);
            qCInfo(lcSettingsCheck).noquote() << line;
            if (log)
                log(line);
        }
    }
    return true;
}

// Writes the bytes as the file, whole or not at all.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    const FileLock lock(path);
    if (!lock.held()) {
        *error = QStringLiteral("its lock cannot be taken");
        return false;
    }
    QString why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        *error = why;
        return false;
    }
    changenotices::Announce();
    return true;
}

// Keeps the damaged file beside as "<name>.bad" and makes it again from what
// of it can be read and from its shipped copy; false when either step failed
// (then said in a message).
bool MoveAsideKeepingWhatReads(const DamagedSettingsFile& d, const SettingsCheckLog& log)
{
    QByteArray all;
    QFile in(d.path);
    if (in.open(QIODevice::ReadOnly))
        all = in.readAll();
    in.close();
    int keys = 0;
    const QByteArray readable = ReadableLines(all, &keys);
    const QString aside = AsideName(d.path);
    if (!QFile::rename(d.path, aside)) {
        MessageDlg(QStringLiteral("The damaged settings file %1 cannot be moved aside as %2. The program stops.")
                       .arg(QDir::toNativeSeparators(d.path), QDir::toNativeSeparators(aside)),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    const QString shipped = ShippedSettingsFile(d.listed);
    QString line = QStringLiteral("Settings file %1 was damaged (%2): kept as %3; its %4 readable keys kept")
                       .arg(QDir::toNativeSeparators(d.path), d.damage, QDir::toNativeSeparators(aside))
                       .arg(keys);
    line += shipped.isEmpty() ? QStringLiteral(", no shipped copy: the program's own values for the rest")
                              : QStringLiteral(", the rest from the shipped copy %1").arg(QDir::toNativeSeparators(shipped));
    qCWarning(lcSettingsCheck).noquote() << line;
    if (log)
        log(line);
    QString error;
    bool made = true;
    if (keys > 0 || !shipped.isEmpty())
        made = WriteWhole(d.path, readable, &error) && (shipped.isEmpty() || TakeMissingKeys(d.path, shipped, d.listed, log, &error));
    if (!made) {
        MessageDlg(QStringLiteral("The settings file %1 cannot be made again from what of it could be read (%2); the "
                                  "damaged file is kept as %3. The program stops.")
                       .arg(QDir::toNativeSeparators(d.path), error, QDir::toNativeSeparators(aside)),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

// The listed files that exist take the keys they lack from their shipped
// copies; a file the program cannot run without that is missing from the
// common data location is made from its shipped copy. A failure is logged
// and the start goes on: the file keeps what it holds.
void TakeShippedValues(const QStringList& folders, const SettingsCheckLog& log)
{
    const QString home = HomeFolder();
    for (const SettingsFileEntry& entry : SettingsFileList()) {
        const QString path = ResolvePath(JoinPath(home, QLatin1String(entry.name)));
        if (!entry.required || QFileInfo::exists(path))
            continue;
        const QString shipped = ShippedSettingsFile(QLatin1String(entry.name));
        if (shipped.isEmpty())
            continue;
        QFile from(shipped);
        QString error;
        if (!from.open(QIODevice::ReadOnly) || !WriteWhole(path, from.readAll(), &error)) {
            qCWarning(lcSettingsCheck) << "cannot make" << path << "from" << shipped << error;
            continue;
        }
        const QString line = QStringLiteral("Settings file %1 was missing: made from the shipped copy %2")
                                 .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(shipped));
        qCInfo(lcSettingsCheck).noquote() << line;
        if (log)
            log(line);
    }
    for (const ListedFile& file : ListedFilesIn(folders)) {
        const QString shipped = ShippedSettingsFile(QLatin1String(file.entry->name));
        if (shipped.isEmpty() || !IniFile(file.path).Damage().isEmpty())
            continue;
        QString error;
        if (!TakeMissingKeys(file.path, shipped, QLatin1String(file.entry->name), log, &error))
            qCWarning(lcSettingsCheck) << "settings file" << file.path << error;
    }
}

// Every key a declared file holds is read through its declaration, so that a
// value outside its range is named in the operation log at the start, before
// a window uses the default in its place.
void LogRefusedValues(const QStringList& folders, const SettingsCheckLog& log)
{
    for (const ListedFile& listed : ListedFilesIn(folders)) {
        const settings::File* declared = settings::FindDeclaredFile(QLatin1String(listed.entry->name));
        if (!declared)
            continue;
        IniFile file(listed.path);
        file.HoldOneReading();
        for (const QString& section : file.ReadSections()) {
            for (const QString& key : file.ReadSection(section)) {
                if (!settings::FindKey(*declared, section, key))
                    continue;
                const SettingValue value = ReadSetting(file, *declared, section, key);
                if (value.refused && log)
                    log(value.refusal);
            }
        }
    }
}

} // namespace

QStringList SettingsFolders()
{
    const QString root = KyrRoot();
    const QStringList candidates = {
        JoinPath(root, QStringLiteral("Data")),
        ResolvePath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data"))),
        StoredFolder("KyrDataPath"),
        StoredFolder("KyrHomePath"),
    };
    QStringList folders;
    QStringList same;
    for (const QString& folder : candidates) {
        if (folder.isEmpty())
            continue;
        const QString resolved = ResolvePath(folder);
        const QFileInfo info(resolved);
        if (!info.isDir() || same.contains(info.canonicalFilePath()))
            continue;
        same << info.canonicalFilePath();
        folders << info.absoluteFilePath();
    }
    return folders;
}

QString SettingsDataFolder()
{
    const QString stored = StoredFolder("KyrDataPath");
    return stored.isEmpty() ? JoinPath(KyrRoot(), QStringLiteral("Data")) : ResolvePath(stored);
}

std::vector<DamagedSettingsFile> FindDamagedSettingsFiles(const QStringList& folders)
{
    std::vector<DamagedSettingsFile> damaged;
    for (const ListedFile& file : ListedFilesIn(folders)) {
        const QString damage = IniFile(file.path).Damage();
        if (!damage.isEmpty())
            damaged.push_back({ file.path, damage, QLatin1String(file.entry->name) });
    }
    return damaged;
}

bool CheckSettingsFilesAtStart(const SettingsCheckLog& log)
{
    const QStringList folders = SettingsFolders();
    const std::vector<DamagedSettingsFile> damaged = FindDamagedSettingsFiles(folders);
    if (!damaged.empty()) {
        QString list;
        QStringList cannotGoOn;
        for (const DamagedSettingsFile& d : damaged) {
            qCWarning(lcSettingsCheck) << "damaged settings file" << d.path << d.damage;
            const bool shipped = !ShippedSettingsFile(d.listed).isEmpty();
            list += QStringLiteral("%1: %2%3\n")
                        .arg(QDir::toNativeSeparators(d.path), d.damage,
                            shipped ? QString() : QStringLiteral(" (no shipped copy)"));
            const SettingsFileEntry* entry = FindSettingsFile(d.listed);
            if (entry && entry->required && !shipped)
                cannotGoOn << QDir::toNativeSeparators(d.path);
        }
        if (!cannotGoOn.isEmpty()) {
            MessageDlg(QStringLiteral("These settings files are damaged:\n\n%1\n"
                                      "The program cannot run without %2, and no copy of it is shipped to make it "
                                      "again from. The program stops and leaves the files as they are.")
                           .arg(list, cannotGoOn.join(QStringLiteral(", "))),
                TMsgDlgType::mtError, mbOK);
            qCWarning(lcSettingsCheck) << "the start stops: no shipped copy of" << cannotGoOn;
            return false;
        }
        const QString text = QStringLiteral(
            "These settings files are damaged:\n\n%1\n"
            "Yes: move aside and go on. Each damaged file is kept beside as \"<name>.bad\" and made again from "
            "every key of it that can still be read; the keys it lost take the values of its shipped copy (the "
            "program's own values where no copy is shipped).\n"
            "No: stop the program and leave the files as they are.")
                                 .arg(list);
        if (MessageDlgDefault(text, TMsgDlgType::mtError, mbYes | mbNo, mbNo) != mrYes) {
            qCWarning(lcSettingsCheck) << "the operator stopped the start at the damaged settings files";
            return false;
        }
        for (const DamagedSettingsFile& d : damaged) {
            if (!MoveAsideKeepingWhatReads(d, log))
                return false;
        }
    }
    TakeShippedValues(folders, log);
    LogRefusedValues(folders, log);
    return true;
}
