#include "foundation/controls/OperationLog.h"

#include <mutex>
#include <optional>

#include <sys/stat.h>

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

// What the last append left on disk, so that the next one need not read the
// whole log again to count its lines. It is trusted only while the file is the
// same one with the same size and modification time; anything else (another
// process appended, someone edited or replaced the log) reads it afresh.
struct FileStamp
{
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

struct KnownLog
{
    QString path;
    FileStamp stamp;
    qint64 lineCount = 0;
    bool endsOpen = false;
    bool valid = false;
};

KnownLog& knownLog()
{
    static KnownLog known;
    return known;
}

// The stamp of a regular file; none for a missing file or anything else.
std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp s;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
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
        KnownLog& known = knownLog();
        const std::optional<FileStamp> stampBefore = stampOf(path);
        if (known.valid && stampBefore && known.path == path && known.stamp == *stampBefore) {
            sizeBefore = stampBefore->size;
            lineCount = known.lineCount;
            endsOpen = known.endsOpen;
        } else if (QFileInfo::exists(path)) {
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

        // Until this append is known to have landed, the next one reads the log.
        known.valid = false;
        const auto remember = [&](qint64 lines) {
            if (const std::optional<FileStamp> after = stampOf(path)) {
                known.path = path;
                known.stamp = *after;
                known.lineCount = lines;
                known.endsOpen = false;
                known.valid = true;
            }
        };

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
            remember(1);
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
        // An open last line was already counted; closing it adds none.
        remember(lineCount + 1);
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
