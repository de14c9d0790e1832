#pragma once
// Inside the table layer: one Qt SQL connection per thread and file, shared by
// the table objects of that thread, and the process-wide record of which files
// are open and which exclusively.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

namespace kyrdb
{

// Opens (or shares) this thread's connection to an existing file; every
// Acquire is matched by one Release. Raises EDBEngineError.
[[nodiscard]] QSqlDatabase AcquireConnection(const QString& filePath);
void ReleaseConnection(const QString& filePath);
// A connection of its own, for creating and copying files; closed by ReleasePrivate.
[[nodiscard]] QSqlDatabase OpenPrivateConnection(const QString& filePath);
void ReleasePrivateConnection(QSqlDatabase& db);

// Process-wide open record. Raise EDBEngineError (Busy).
void RegisterOpen(const QString& filePath, bool exclusive);
void UnregisterOpen(const QString& filePath, bool exclusive);
[[nodiscard]] bool IsOpenInProcess(const QString& filePath);

// Runs one statement with named values; raises EDBEngineError on failure.
QSqlQuery Exec(const QSqlDatabase& db, const QString& sql, const QVariantMap& values = {});
// Runs a prepared statement again with its values in order; raises EDBEngineError.
void Run(QSqlQuery& query, const QSqlDatabase& db, const QVariantList& values);
// Raises the EDBEngineError that the engine's message `why` stands for.
[[noreturn]] void RaiseEngineError(const QSqlDatabase& db, const QString& why);

// What this thread's connection to a file knows about its own use: an open
// batch, and a count of the changes made through it (cached reads compare it).
struct ConnectionState {
    int batchDepth = 0;
    uint64_t changes = 0;
    bool logged = false; // commits through the write-ahead log
    // Other connections' commits seen, as read once in the open batch: while
    // the batch holds the write lock no other connection can commit (-1:
    // not read yet, or no batch).
    qint64 batchDataVersion = -1;
    // The statements that open and close the connection's transactions
    // (BEGIN, COMMIT, savepoints), prepared at their first use and run again
    // at every change: preparing one costs about what running it does.
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> transactionStatements;
    // The records that bulk appends of table objects on the connection hold
    // (see TableBulkRows.h), by table object: each is called with true to
    // write them before the batch commits, with false to drop them when it
    // rolls back.
    std::map<const void*, std::function<void(bool write)>> heldRecords;
    // Whether the engine's table of held records is known to the
    // connection, or was refused (records then go in one by one).
    bool bulkRowsKnown = false;
    bool bulkRowsRefused = false;
};

// Runs one of the statements that open or close a transaction, prepared once
// per connection (state null: a private connection, prepared each time).
// Raises EDBEngineError.
void RunTransactionStatement(const QSqlDatabase& db, ConnectionState* state, const QString& sql);

// Switches a connection with no batch open to commits through a write-ahead
// log without a sync per commit; false when it stays synced (a network file
// system, a batch open, another process holding the file in its own mode).
[[nodiscard]] bool UseLoggedCommits(const QSqlDatabase& db);
// Switches a connection (back) to commits synced through a rollback journal
// kept beside the file; false when it stays in its log (another connection,
// of this process or another, holds the file in that mode). Called on every
// connection as it opens.
bool UseSyncedCommits(const QSqlDatabase& db);
// Waits until no copy of the connection's file log into the file is queued
// or running on the checkpoint thread; called before a connection closes.
void SettleLogCheckpoint(const QSqlDatabase& db);
// The engine's own handle of a connection; null when the driver is not SQLite.
[[nodiscard]] sqlite3* EngineHandle(const QSqlDatabase& db);
// Whether a path lies on a network (or user-space) file system, where the
// log's shared memory cannot be trusted.
[[nodiscard]] bool OnNetworkFileSystem(const QString& path);
// Removes what the engine keeps beside a table file that no connection of
// this process has open (the log and its index, a kept journal): a log left
// by a crash belongs to the file it was written for and must never be read
// into a new file of the same name. False when one of them stays.
bool RemoveCompanionFiles(const QString& filePath);
// The state of the thread's shared connection db; nullptr for a private
// connection. It lives as long as the connection.
[[nodiscard]] ConnectionState* StateOf(const QSqlDatabase& db);
[[nodiscard]] bool InBatch(const QSqlDatabase& db);
void NoteChange(const QSqlDatabase& db);

// One batch over the thread's connection: BEGIN IMMEDIATE, then COMMIT or
// ROLLBACK. Raises EDatabaseError when a batch is already open or none is.
void BeginBatch(const QSqlDatabase& db);
void CommitBatch(const QSqlDatabase& db);
void RollbackBatch(const QSqlDatabase& db);

// Undoes what body did when it raises, and lets the error through.
template <typename F>
void Guarded(const QSqlDatabase& db, ConnectionState* state, const QString& begin, const QString& commit,
    const QString& undo, F&& body)
{
    RunTransactionStatement(db, state, begin);
    try {
        body();
    } catch (...) {
        QSqlQuery rollback(db);
        rollback.exec(undo);
        if (undo.startsWith(QLatin1String("ROLLBACK TO")))
            rollback.exec(commit);
        throw;
    }
    RunTransactionStatement(db, state, commit);
}

// A change of several statements as one: BEGIN IMMEDIATE ... COMMIT, rolled
// back when the body raises; inside a batch, a savepoint that is undone alone.
// state is the connection's (StateOf(db)), null for a private connection.
template <typename F> void InTransaction(const QSqlDatabase& db, ConnectionState* state, F&& body)
{
    if (state)
        ++state->changes;
    if (state && state->batchDepth > 0)
        Guarded(db, state, QStringLiteral("SAVEPOINT kyr_change"), QStringLiteral("RELEASE kyr_change"),
            QStringLiteral("ROLLBACK TO kyr_change"), body);
    else
        Guarded(db, state, QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK"),
            body);
    if (state)
        ++state->changes;
}

template <typename F> void InTransaction(const QSqlDatabase& db, F&& body)
{
    InTransaction(db, StateOf(db), body);
}

// A change whose only write is one statement: SQLite undoes a failing
// statement by itself, so inside a batch it needs no savepoint of its own.
template <typename F> void InSingleWrite(const QSqlDatabase& db, F&& body)
{
    if (!InBatch(db)) {
        InTransaction(db, body);
        return;
    }
    NoteChange(db);
    body();
    NoteChange(db);
}

// The same for a table object that holds its connection's state (null:
// none): no look-up of the state at every record written.
template <typename F> void InSingleWrite(const QSqlDatabase& db, ConnectionState* state, F&& body)
{
    if (!state || state->batchDepth == 0) {
        InTransaction(db, state, body);
        return;
    }
    ++state->changes;
    body();
    ++state->changes;
}

} // namespace kyrdb
