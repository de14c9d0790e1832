#include "platform/db/LoggedCommitSpan.h"

#include <sqlite3.h>

#include <QLoggingCategory>
#include <QSqlDatabase>

#include "platform/base/AtomicFile.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

Q_LOGGING_CATEGORY(lcLoggedSpan, "kyr.db.span")

LoggedCommitSpan::LoggedCommitSpan(const Table& table)
{
    if (!table.Active())
        return;
    // Held for the span: the table may be closed and opened again meanwhile
    // without the file leaving its log.
    try {
        db_ = kyrdb::AcquireConnection(table.FilePath());
    } catch (const EDatabaseError& e) {
        qCWarning(lcLoggedSpan) << "commits stay synced:" << e.what();
        return;
    }
    kyrdb::ConnectionState* state = kyrdb::StateOf(db_);
    if (state && !state->logged) {
        state->logged = kyrdb::UseLoggedCommits(db_);
        switched_ = state->logged;
    }
}

LoggedCommitSpan::~LoggedCommitSpan()
{
    if (!db_.isValid())
        return;
    kyrdb::ConnectionState* state = kyrdb::StateOf(db_);
    if (switched_ && state) {
        // A span that ends inside a batch (an error on its way out) cannot
        // leave the log: what it committed is synced, and the file's last
        // close copies the log back.
        if (kyrdb::InBatch(db_))
            Sync();
        else
            state->logged = !kyrdb::UseSyncedCommits(db_);
    }
    const QString path = db_.databaseName();
    db_ = QSqlDatabase();
    kyrdb::ReleaseConnection(path);
}

bool LoggedCommitSpan::Logged() const
{
    const kyrdb::ConnectionState* state = db_.isValid() ? kyrdb::StateOf(db_) : nullptr;
    return state && state->logged;
}

void LoggedCommitSpan::Sync()
{
    if (!Logged() || !DiskSyncEnabled())
        return;
    // The engine's own file of the log, which its commits wrote (not open
    // before the first read through the log).
    sqlite3* handle = kyrdb::EngineHandle(db_);
    sqlite3_file* log = nullptr;
    if (handle && sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log
        && log->pMethods && log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
        qCWarning(lcLoggedSpan) << "log not synced:" << db_.databaseName();
}
