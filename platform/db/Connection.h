#pragma once
// Inside the table layer: one Qt SQL connection per thread and file, shared by
// the table objects of that thread, and the process-wide record of which files
// are open and which exclusively.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

namespace kyrdb {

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

// BEGIN IMMEDIATE ... COMMIT, rolled back when the body raises.
template <typename F>
void InTransaction(const QSqlDatabase& db, F&& body)
{
    Exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
    } catch (...) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    Exec(db, QStringLiteral("COMMIT"));
}

}  // namespace kyrdb
