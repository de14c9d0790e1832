/*
 * Rewrites a database file without its unused space by way of a copy that takes the file's place.
 * The copy is made by VACUUM INTO under a hidden name in the same folder, synced, and renamed over
 * the original. The sync must come before the rename, or a power cut could leave the table's name
 * on an incomplete file. An error on the way removes the copy and is passed on.
 */
#include "platform/db/TableCompact.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/base/AtomicFile.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace
{

bool SyncPath(const QString& path, bool directory)
{
    // With syncing switched off this counts as success, so the compaction goes on.
    if (!DiskSyncEnabled())
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

void CompactTableFile(const QString& path)
{
    const QString target = QDir::cleanPath(ResolvePath(path));
    const QFileInfo info(target);
    if (!info.isFile())
        throw EDBEngineError(EDBEngineError::Kind::NoSuchTable, "Table does not exist.\nFile: " + target);
    if (kyrdb::IsOpenInProcess(target))
        throw EDBEngineError(EDBEngineError::Kind::Busy, "Table is busy.\nTable: " + target);
    // A hidden name of its own: never the name of another table of the folder.
    const QString temp
        = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".~compact-%1").arg(::getpid());
    // VACUUM INTO refuses a target that already has content, such as a copy left by an interrupted
    // run.
    QFile::remove(temp);
    try {
        QSqlDatabase db = kyrdb::OpenPrivateConnection(target);
        try {
            kyrdb::Exec(db, QStringLiteral("VACUUM INTO :kyr_target"), { { "kyr_target", temp } });
        } catch (...) {
            kyrdb::ReleasePrivateConnection(db);
            throw;
        }
        // Closed before the look for a log, as the last connection to close normally removes it.
        kyrdb::ReleasePrivateConnection(db);
        // A log still beside the file (another program has it open) holds
        // commits the copy may lack, and would be read into the copy.
        if (QFileInfo::exists(target + QStringLiteral("-wal")))
            throw EDBEngineError(EDBEngineError::Kind::Busy, "Table is busy.\nTable: " + target);
        if (!SyncPath(temp, false))
            throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot write the compacted table " + temp);
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot replace table file " + target);
        // The result is not used: the new file is already in place, and a failure here could not
        // undo the rename.
        SyncPath(info.absolutePath(), true);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}
