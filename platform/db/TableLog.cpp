// Commits through a write-ahead log, and the files the engine keeps beside a
// table file.
#include <sys/vfs.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlQuery>

#include "platform/base/AtomicFile.h"
#include "platform/db/Connection.h"

Q_LOGGING_CATEGORY(lcTableLog, "kyr.db.log")

namespace kyrdb
{

bool OnNetworkFileSystem(const QString& path)
{
    struct statfs fs {};
    const QString folder = QFileInfo(path).absolutePath();
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return true; // unknown: the safe answer
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x564CUL: // NCP
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x01021997UL: // 9P
    case 0x65735546UL: // FUSE (sshfs and the like)
    case 0x00C36400UL: // Ceph
    case 0x0BD00BD0UL: // Lustre
    case 0x47504653UL: // GPFS
        return true;
    default:
        return false;
    }
}

bool UseLoggedCommits(const QSqlDatabase& db)
{
    if (InBatch(db) || OnNetworkFileSystem(db.databaseName()))
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()
        || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        qCInfo(lcTableLog) << "commits stay synced:" << db.databaseName();
        return false;
    }
    q.finish();
    // In log mode this keeps every state consistent: only the last commits
    // before a crash can go, the log being synced when it is copied back.
    if (!q.exec(DiskSyncEnabled() ? QStringLiteral("PRAGMA synchronous = NORMAL") : QStringLiteral("PRAGMA synchronous = OFF")))
        qCWarning(lcTableLog) << "log sync level not set:" << db.databaseName();
    q.finish();
    return true;
}

bool RemoveCompanionFiles(const QString& filePath)
{
    bool ok = true;
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        const QString companion = filePath + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::remove(companion)) {
            qCWarning(lcTableLog) << "cannot remove" << companion;
            ok = false;
        }
    }
    return ok;
}

} // namespace kyrdb
