#include "foundation/controls/OperationLog.h"

#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcOperationLog, "kyr.foundation.operationlog")

namespace
{

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

QString& explicitFolder()
{
    static QString folder;
    return folder;
}

constexpr const char* kLogName = "OperationLog.txt";
constexpr const char* kBackupName = "OperationLog.bak";

QString folderLocked()
{
    QString folder = explicitFolder();
    if (folder.isEmpty())
        folder = qEnvironmentVariable("KyrDataPath").trimmed();
    if (folder.isEmpty())
        return KyrRoot();
    return MapWindowsPath(folder);
}

QString fileIn(const QString& folder, const char* name)
{
    return ResolvePath(JoinPath(folder, QString::fromLatin1(name)));
}

// A log that cannot be read is renamed aside so that nothing in it is lost.
bool keepAside(const QString& path)
{
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now());
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(path, target)) {
        qCWarning(lcOperationLog) << "cannot read the operation log" << path << "nor set it aside";
        return false;
    }
    qCWarning(lcOperationLog) << "the operation log" << path << "could not be read; kept as" << target;
    return true;
}

// Copies the full log over the backup through a temporary file, so that a
// failed copy never leaves half a backup nor loses the previous one.
bool writeBackup(const QString& log, const QString& backup)
{
    QFile in(log);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    return WriteFileAtomically(backup, bytes);
}

} // namespace

void SetOperationLogFolder(const QString& folder)
{
    std::lock_guard lock(logMutex());
    explicitFolder() = folder.trimmed();
}

QString OperationLogFolder()
{
    std::lock_guard lock(logMutex());
    return folderLocked();
}

QString OperationLogPath()
{
    return fileIn(OperationLogFolder(), kLogName);
}

QString OperationLogBackupPath()
{
    return fileIn(OperationLogFolder(), kBackupName);
}

bool AppendOperationLog(const QString& text)
{
    try {
        const QString line = FormatDateTime(QStringLiteral("YYYY-MM-DD hh:mm:ss "), Now()) + text;
        std::lock_guard lock(logMutex());
        const QString folder = folderLocked();
        QDir().mkpath(folder);
        const QString path = fileIn(folder, kLogName);
        const QString backup = fileIn(folder, kBackupName);
        // Another process may append to the same log at the same time.
        const FileLock fileLock(path);
        if (!fileLock.held())
            return false;

        // Only the line count and the last byte matter; the lines already
        // written stay untouched on disk.
        qint64 lineCount = 0;
        qint64 sizeBefore = 0;
        bool endsOpen = false;
        if (QFileInfo::exists(path)) {
            QFile in(path);
            QByteArray bytes;
            bool readable = in.open(QIODevice::ReadOnly);
            if (readable) {
                bytes = in.readAll();
                readable = in.error() == QFileDevice::NoError;
                in.close();
            }
            if (!readable) {
                if (!keepAside(path))
                    return false;
            } else {
                sizeBefore = bytes.size();
                lineCount = bytes.count('\n');
                endsOpen = !bytes.isEmpty() && !bytes.endsWith('\n');
                if (endsOpen)
                    ++lineCount;
            }
        }

        bool fresh = !QFileInfo::exists(path);
        if (lineCount >= kOperationLogMaxLines) {
            if (writeBackup(path, backup))
                fresh = true;
            else
                // Starting afresh without a backup would lose the full log: keep
                // it growing until the backup can be written.
                qCWarning(lcOperationLog) << "cannot write the operation log backup" << backup;
        }

        QByteArray data;
        if (endsOpen && !fresh)
            data += "\r\n"; // a line left open by an interrupted write is closed first
        data += line.toUtf8();
        data += "\r\n";
        if (fresh) {
            // The rolled-over or first log starts as a whole new file.
            QString why;
            if (!WriteFileAtomically(path, data, &why)) {
                qCWarning(lcOperationLog) << "cannot write the operation log" << path << why;
                return false;
            }
            return true;
        }
        QFile out(path);
        bool appended = out.open(QIODevice::WriteOnly | QIODevice::Append) && out.write(data) == data.size()
            && out.flush();
        const QString why = out.errorString();
        out.close();
        if (!appended || out.error() != QFileDevice::NoError) {
            // Part of a line must not stay behind: the log goes back to what it was.
            QFile::resize(path, sizeBefore);
            qCWarning(lcOperationLog) << "cannot append to the operation log" << path << why;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcOperationLog) << "operation log line not written:" << e.what();
        return false;
    }
}

bool WriteOperationLogEntry(OperationLogKind kind, const QString& text)
{
    static const char* const prefixes[] = { "Operation: ", "Message: ", "Alarm: " };
    const int k = static_cast<int>(kind);
    return AppendOperationLog(QString::fromLatin1(prefixes[k >= 0 && k <= 2 ? k : 0]) + text);
}
