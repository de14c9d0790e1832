/*
 * Turns database aliases and table names into file paths, checks and quotes the names that go into
 * SQL, and manages the SQLite connections behind the tables. Each thread has its own map from file
 * path to a shared connection, counted by its users, while a process-wide map under a mutex
 * records which files are open and which exclusively. Batches live in the state kept with the
 * shared connection, so they must begin and end on the thread that acquired it. Engine failures
 * are turned into typed errors by the text of their message.
 */
#include "platform/db/Database.h"

#include <map>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include "platform/base/AtomicFile.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace
{

// Guards the folder setting and the alias map together. Both are handed out by reference, so
// callers hold this lock for as long as they use them.
std::mutex& aliasMutex()
{
    static std::mutex m;
    return m;
}
QString& kyrFolderSetting()
{
    static QString folder;
    return folder;
}
std::map<QString, QString>& aliases() // lower-case alias -> folder
{
    static std::map<QString, QString> map;
    return map;
}

} // namespace

QString KyrDataBaseFolder()
{
    std::lock_guard lock(aliasMutex());
    // An empty setting means that none was made, and the folder then defaults to Data/DBase below
    // the root.
    if (!kyrFolderSetting().isEmpty())
        return kyrFolderSetting();
    return JoinPath(JoinPath(KyrRoot(), "Data"), "DBase");
}

void SetKyrDataBaseFolder(const QString& folder)
{
    std::lock_guard lock(aliasMutex());
    kyrFolderSetting() = folder.isEmpty() ? QString() : QDir::cleanPath(MapWindowsPath(folder));
}

void RegisterDatabaseAlias(const QString& alias, const QString& folder)
{
    // The built-in alias is kept in the folder setting, not in the map. This branch comes before
    // the lock because SetKyrDataBaseFolder takes the same mutex, which is not recursive.
    if (alias.compare(kKyrDataBaseAlias, Qt::CaseInsensitive) == 0) {
        SetKyrDataBaseFolder(folder);
        return;
    }
    std::lock_guard lock(aliasMutex());
    // Keys are trimmed and in lower case; deleting and looking up must do the same to find them.
    aliases()[alias.trimmed().toLower()] = QDir::cleanPath(MapWindowsPath(folder));
}

void DeleteDatabaseAlias(const QString& alias)
{
    std::lock_guard lock(aliasMutex());
    aliases().erase(alias.trimmed().toLower());
}

bool DatabaseAliasExists(const QString& alias)
{
    if (alias.compare(kKyrDataBaseAlias, Qt::CaseInsensitive) == 0)
        return true;
    std::lock_guard lock(aliasMutex());
    return aliases().count(alias.trimmed().toLower()) > 0;
}

QString TableFilePath(const QString& databaseName, const QString& tableName)
{
    QString name = tableName.trimmed();
    if (name.isEmpty())
        throw EDatabaseError("Missing TableName property");
    // A name without a suffix gets the default one: Users becomes Users.db, while Log.dat stays as
    // it is.
    if (QFileInfo(MapWindowsPath(name)).suffix().isEmpty())
        name += ".db";

    QString folder;
    const QString db = databaseName.trimmed();
    if (!db.isEmpty()) {
        const bool looksLikePath = db.contains('/') || db.contains('\\') || db.contains(':');
        if (db.compare(kKyrDataBaseAlias, Qt::CaseInsensitive) == 0) {
            // KyrDataBaseFolder locks the alias mutex itself, so the lock below is confined to the
            // other branch.
            folder = KyrDataBaseFolder();
        } else {
            std::lock_guard lock(aliasMutex());
            // A registered alias comes first, even if it looks like a path. Other names count as a
            // path if they contain a slash, a backslash or a colon, and anything else is an
            // unknown alias.
            const auto it = aliases().find(db.toLower());
            if (it != aliases().end())
                folder = it->second;
            else if (looksLikePath)
                folder = MapWindowsPath(db);
            else
                throw EDBEngineError(EDBEngineError::Kind::UnknownAlias, "Unknown database: " + db);
        }
    }
    // Without a database name, the table name may carry the path itself.
    const QString path = folder.isEmpty() ? MapWindowsPath(name) : JoinPath(folder, name);
    // The connection and open-file maps further down compare paths as text, so two spellings of
    // one file would count as two files.
    return QDir::cleanPath(ResolvePath(path));
}

void CheckFieldName(const QString& name)
{
    // Single hyphens and dots occur in the instrument's own tables ("AP-No",
    // "O.L.F"); names are always quoted, and a double hyphen is still refused.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ .\\-]{0,127}$"));
    // The pattern needs a first letter or underscore, which rules out an empty name, and admits up
    // to 128 characters. It accepts spaces, so one at the end is refused separately.
    if (!valid.match(name).hasMatch() || name.endsWith(' ') || name.contains(QStringLiteral("--")))
        throw EDatabaseError("Invalid field name: '" + name + "'");
}

void CheckTableName(const QString& name)
{
    bool ok = !name.trimmed().isEmpty() && name.size() <= 255;
    for (const QChar c : name) {
        // QuoteTableName puts the name between double quotes without escaping, so a quote inside
        // it would end the name early.
        if (c.category() == QChar::Other_Control || c == '"' || c == '[' || c == ']' || c == '`' || c == '\0')
            ok = false;
    }
    if (!ok)
        throw EDatabaseError("Invalid table name: '" + name + "'");
}

QString QuoteFieldName(const QString& name)
{
    CheckFieldName(name);
    return '"' + name + '"';
}

QString QuoteTableName(const QString& name)
{
    CheckTableName(name);
    return '"' + name + '"';
}

// ---------------------------------------------------------------------------
// Connections

namespace kyrdb
{
namespace
{

// Declared ahead because the destructor below closes the connections of its thread through it.
void closeConnection(QSqlDatabase& db);

// The connections of one thread by file path. An entry holds the name under which Qt knows the
// connection, the number of acquires not yet released, and the state that batches and cached reads
// rely on.
struct ThreadConnections {
    struct Entry {
        QString name;
        int users = 0;
        ConnectionState state;
    };
    std::map<QString, Entry> byPath;
    ~ThreadConnections()
    {
        // A thread that ends with tables still open must not leave Qt
        // connections behind that no other thread may touch.
        for (auto& [path, entry] : byPath) {
            // The prepared statements belong to the connection and have to be gone before it is
            // closed and removed.
            entry.state.transactionStatements.clear();
            {
                // The handle sits in a block of its own because removeDatabase expects no
                // QSqlDatabase for that name to be left. The false keeps the look-up from opening
                // a closed connection.
                QSqlDatabase db = QSqlDatabase::database(entry.name, false);
                closeConnection(db);
            }
            QSqlDatabase::removeDatabase(entry.name);
        }
    }
};

ThreadConnections& threadConnections()
{
    // Being local to the thread, the map needs no lock, and its destructor runs when the thread
    // ends.
    thread_local ThreadConnections connections;
    return connections;
}

QString threadTag()
{
    // Qt's connection names are shared by the whole process, but a connection may be used just in
    // its own thread. The thread's address in the name keeps the connections of several threads to
    // one file apart.
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
}

// Set once, before the engine's first connection initialises it: a
// connection's page cache otherwise takes room for twenty pages at its first
// read, and about eighty small tables open at start, most of a few pages.
void SizePageCachesByUse()
{
    // SQLite accepts this setting just before it is initialised, so openConnection calls this
    // first. The static makes the call happen once, even when several threads open at the same
    // time.
    static const int once = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    (void)once;
}

QSqlDatabase openConnection(const QString& name, const QString& filePath)
{
    SizePageCachesByUse();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(filePath);
    // Another process writing the same file holds its lock briefly; wait a bounded time.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        // The error text is read before the handle is emptied, and the handle is emptied before
        // the name is removed, since Qt wants no copy in use at that point.
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw EDBEngineError(EDBEngineError::Kind::NotATable, "Cannot open table " + filePath + ": " + why);
    }
    (void)kyrdb::UseSyncedCommits(db);
    return db;
}

// Leaves the table file alone in its folder: the kept journal goes (unless
// another connection is writing through it).
void closeConnection(QSqlDatabase& db)
{
    if (db.isOpen()) {
        // A copy of the log still running on the checkpoint thread would be in the way of the
        // change of journal mode below.
        SettleLogCheckpoint(db);
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        pragma.finish();
    }
    db.close();
}

std::mutex& openMutex()
{
    static std::mutex m;
    return m;
}
// An entry stays in the map while users is above 0. When exclusive is set, that count is 1.
struct OpenState {
    int users = 0;
    bool exclusive = false;
};
std::map<QString, OpenState>& openFiles()
{
    static std::map<QString, OpenState> map;
    return map;
}

int privateCounter = 0;

} // namespace

QSqlDatabase AcquireConnection(const QString& filePath)
{
    auto& entries = threadConnections().byPath;
    auto it = entries.find(filePath);
    if (it == entries.end()) {
        const QString name = "kyrdb:" + threadTag() + ":" + filePath;
        // The connection is opened before the entry is made, so a failed open raises without
        // leaving an entry behind.
        QSqlDatabase db = openConnection(name, filePath);
        it = entries.emplace(filePath, ThreadConnections::Entry { name, 0, {} }).first;
    }
    ++it->second.users;
    return QSqlDatabase::database(it->second.name, false);
}

void ReleaseConnection(const QString& filePath)
{
    auto& entries = threadConnections().byPath;
    auto it = entries.find(filePath);
    // An unknown path is ignored, and as long as other users remain the call just lowers the
    // count.
    if (it == entries.end() || --it->second.users > 0)
        return;
    // The name is copied because the entry that holds it is erased before the connection is
    // closed.
    const QString name = it->second.name;
    if (it->second.state.batchDepth > 0) {
        // The last table of the file closes with a batch open: its changes were never committed.
        QSqlQuery rollback(QSqlDatabase::database(name, false));
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
    // Erasing the entry also destroys its prepared transaction statements, which must not outlive
    // the connection.
    entries.erase(it);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        closeConnection(db);
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase OpenPrivateConnection(const QString& filePath)
{
    // The counter lets one thread hold several private connections to the same file under
    // different names.
    const QString name = "kyrdb-private:" + threadTag() + ":" + QString::number(++privateCounter) + ":" + filePath;
    return openConnection(name, filePath);
}

void ReleasePrivateConnection(QSqlDatabase& db)
{
    // The name has to be read first; once the handle is emptied it can no longer be asked for it.
    const QString name = db.connectionName();
    closeConnection(db);
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void RegisterOpen(const QString& filePath, bool exclusive)
{
    std::lock_guard lock(openMutex());
    OpenState& s = openFiles()[filePath];
    // An exclusive open needs a file with no users, and a file open exclusively takes no further
    // ones. With two shared users, for example, a third shared open succeeds and an exclusive one
    // raises Busy.
    if (s.exclusive || (exclusive && s.users > 0)) {
        if (s.users == 0)
            openFiles().erase(filePath);
        throw EDBEngineError(EDBEngineError::Kind::Busy, "Table is busy.\nTable: " + filePath);
    }
    ++s.users;
    s.exclusive = exclusive;
}

void UnregisterOpen(const QString& filePath, bool exclusive)
{
    std::lock_guard lock(openMutex());
    auto it = openFiles().find(filePath);
    if (it == openFiles().end())
        return;
    // The caller passes the same flag it registered with; otherwise the file would stay marked as
    // exclusive while it has users.
    if (exclusive)
        it->second.exclusive = false;
    // The entry goes with its last user, since IsOpenInProcess takes the mere presence of an entry
    // as open.
    if (--it->second.users <= 0)
        openFiles().erase(it);
}

bool IsOpenInProcess(const QString& filePath)
{
    std::lock_guard lock(openMutex());
    return openFiles().count(filePath) > 0;
}

void RaiseEngineError(const QSqlDatabase& db, const QString& why)
{
    using Kind = EDBEngineError::Kind;
    // The first match decides, so the specific messages come before the general ones. A message
    // that fits none keeps its text under Kind::Other.
    if (why.contains("UNIQUE constraint failed") || why.contains("PRIMARY KEY"))
        throw EDBEngineError(Kind::KeyViolation, "Key violation.");
    if (why.contains("NOT NULL constraint failed"))
        throw EDBEngineError(Kind::RequiredField, "Field must have a value: " + why.section('.', -1));
    if (why.contains("not a database") || why.contains("malformed") || why.contains("disk image"))
        throw EDBEngineError(Kind::NotATable, "Not a valid table file: " + db.databaseName() + " (" + why + ")");
    if (why.contains("no such table"))
        throw EDBEngineError(Kind::NoSuchTable, "Table does not exist: " + db.databaseName());
    if (why.contains("locked") || why.contains("busy"))
        throw EDBEngineError(Kind::Busy, "Table is busy.\nTable: " + db.databaseName());
    throw EDBEngineError(Kind::Other, why + "\nTable: " + db.databaseName());
}

namespace
{

[[noreturn]] void raise(const QSqlDatabase& db, const QSqlQuery& q)
{
    // The engine's own text is preferred, as RaiseEngineError searches it; Qt's general text
    // stands in when the driver gave none.
    RaiseEngineError(
        db, q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
}

ThreadConnections::Entry* entryOf(const QSqlDatabase& db)
{
    auto& entries = threadConnections().byPath;
    const auto it = entries.find(db.databaseName());
    // A private connection to the same file has the same database name, so the connection name
    // must match as well. A private connection, or one of another thread, therefore yields null.
    if (it == entries.end() || it->second.name != db.connectionName())
        return nullptr;
    return &it->second;
}

} // namespace

QSqlQuery Exec(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (auto it = values.begin(); it != values.end(); ++it)
            q.bindValue(':' + it.key(), it.value());
        ok = q.exec();
    }
    if (!ok)
        raise(db, q);
    return q;
}

void Run(QSqlQuery& query, const QSqlDatabase& db, const QVariantList& values)
{
    // Values are bound by position from 0, in the order of the placeholders.
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!query.exec())
        raise(db, query);
}

void RunTransactionStatement(const QSqlDatabase& db, ConnectionState* state, const QString& sql)
{
    if (!state) {
        Exec(db, sql);
        return;
    }
    auto& kept = state->transactionStatements;
    auto it = kept.find(sql);
    if (it == kept.end()) {
        // The statement is stored after it was prepared, so a failure here leaves nothing behind
        // and the next call tries again.
        auto q = std::make_unique<QSqlQuery>(db);
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            raise(db, *q);
        it = kept.emplace(sql, std::move(q)).first;
    }
    QSqlQuery& q = *it->second;
    if (!q.exec())
        raise(db, q);
    // Reset at once: a statement left running would hold the file.
    q.finish();
}

ConnectionState* StateOf(const QSqlDatabase& db)
{
    ThreadConnections::Entry* e = entryOf(db);
    // The pointer stays valid while other files are opened, because a std::map does not move its
    // entries. It ends with the last release of this file.
    return e ? &e->state : nullptr;
}

bool InBatch(const QSqlDatabase& db)
{
    const ConnectionState* s = StateOf(db);
    return s && s->batchDepth > 0;
}

void NoteChange(const QSqlDatabase& db)
{
    // Private connections have no state, so for them this does nothing.
    if (ConnectionState* s = StateOf(db))
        ++s->changes;
}

void BeginBatch(const QSqlDatabase& db)
{
    ConnectionState* s = StateOf(db);
    if (!s)
        throw EDatabaseError("No table open for a transaction: " + db.databaseName());
    if (s->batchDepth > 0)
        throw EDatabaseError("A transaction is already active.\nTable: " + db.databaseName());
    // IMMEDIATE takes the write lock now and not at the first change, so a busy file shows here.
    // The depth is set afterwards, so a failure leaves no batch marked as open.
    RunTransactionStatement(db, s, QStringLiteral("BEGIN IMMEDIATE"));
    s->batchDepth = 1;
    s->batchDataVersion = -1;
}

void CommitBatch(const QSqlDatabase& db)
{
    ConnectionState* s = StateOf(db);
    if (!s || s->batchDepth == 0)
        throw EDatabaseError("No transaction is active.\nTable: " + db.databaseName());
    // A commit that fails (the disk is full, the file went away) leaves the
    // batch open, so the caller can still roll it back.
    for (const auto& [owner, held] : s->heldRecords)
        held(true);
    // The held records were written just above, inside the transaction, so they are committed or
    // undone together with the rest.
    RunTransactionStatement(db, s, QStringLiteral("COMMIT"));
    s->batchDepth = 0;
    s->batchDataVersion = -1;
}

void RollbackBatch(const QSqlDatabase& db)
{
    ConnectionState* s = StateOf(db);
    if (!s || s->batchDepth == 0)
        throw EDatabaseError("No transaction is active.\nTable: " + db.databaseName());
    for (const auto& [owner, held] : s->heldRecords)
        held(false);
    s->batchDepth = 0;
    s->batchDataVersion = -1;
    // The rollback changes what the tables contain, so the count moves on and cached reads taken
    // during the batch no longer match it.
    ++s->changes;
    QSqlQuery rollback(db);
    rollback.exec(QStringLiteral("ROLLBACK"));
}

} // namespace kyrdb

bool IsDatabaseFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The length is given because the header ends in a zero byte: 15 characters and the zero make
    // 16. A shorter or empty file gives fewer bytes and does not match.
    static const QByteArray kMagic("SQLite format 3\0", 16);
    return f.read(kMagic.size()) == kMagic;
}

bool SnapshotDatabaseFile(const QString& source, const QString& destination, QString* error)
{
    // The caller may pass no error string; the reason is then dropped and the result is still
    // false.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(destination);
    // The copy is built beside the destination, so the rename at the end stays within one folder.
    // For Users.db and process 4711 the name is .Users.db.snapshot-4711.
    const QString temporary
        = target.absoluteDir().filePath(QStringLiteral(".%1.snapshot-%2").arg(target.fileName()).arg(QCoreApplication::applicationPid()));
    // VACUUM INTO refuses a target that already has content, so a leftover of an earlier run goes
    // first.
    QFile::remove(temporary);
    const QString name = QStringLiteral("kyr_snapshot_") + kyrdb::threadTag();
    bool ok = false;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(source);
        // The source is opened read-only, and the wait for another connection's lock is limited to
        // five seconds.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(temporary);
            ok = q.exec();
            if (!ok)
                why = q.lastError().text();
            // The statement is reset before the close, and query and handle leave their blocks
            // before the name is removed below.
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok) {
        QFile::remove(temporary);
        return fail(QStringLiteral("Cannot copy %1: %2").arg(source, why));
    }
    // The old file stays until the copy is complete. QFile::rename does not overwrite, so it has
    // to be removed before the copy takes its name.
    QFile::remove(destination);
    if (!QFile::rename(temporary, destination)) {
        QFile::remove(temporary);
        return fail(QStringLiteral("Cannot write %1").arg(destination));
    }
    return true;
}
