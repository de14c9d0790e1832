// Creating, deleting, emptying, widening and copying tables.

#include <atomic>
#include <cstdio>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/TableImpl.h"

using kyrdb::Exec;

namespace
{

// Builds a table file aside and renames it over the target, so that a failure
// never leaves a half-written table where the old one was.
template <typename Fill> void writeTableFile(const QString& target, Fill&& fill)
{
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot create folder " + info.absolutePath());
    // Renaming over a file that a connection in this process still holds would leave that
    // connection on the old, unlinked file.
    if (kyrdb::IsOpenInProcess(target))
        throw EDBEngineError(EDBEngineError::Kind::Busy, "Table is busy.\nTable: " + target);
    // A name of its own per writer: two writers never build into one file.
    static std::atomic<int> serial { 0 };
    // The second writer in process 4242 builds stock.db in stock.db.~new-4242-2. It lies in the
    // target's folder, so the final rename stays within one file system.
    const QString temp = target + QStringLiteral(".~new-%1-%2").arg(getpid()).arg(++serial);
    QFile::remove(temp);
    {
        // SQLite takes an empty file as an empty database. Creating it first reports an unwritable
        // folder before a connection is opened.
        QFile create(temp);
        if (!create.open(QIODevice::WriteOnly))
            throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot create table file " + temp);
    }
    try {
        QSqlDatabase db = kyrdb::OpenPrivateConnection(temp);
        // The connection is given back on both ways out, before the file is renamed or removed.
        try {
            fill(db);
        } catch (...) {
            kyrdb::ReleasePrivateConnection(db);
            throw;
        }
        kyrdb::ReleasePrivateConnection(db);
        // What the engine kept beside the file being replaced is its own.
        if (!kyrdb::RemoveCompanionFiles(target))
            throw EDBEngineError(EDBEngineError::Kind::Busy, "Table is busy.\nTable: " + target);
        // The old companions must be gone by now, since SQLite would take a journal found beside
        // the new file for its own. std::rename replaces an existing target in one step, where
        // QFile::rename would refuse.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot replace table file " + target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

} // namespace

void Table::CreateTable()
{
    d->checkInactive();
    const QString path = TableFilePath(d->databaseName, d->tableName);
    // The table is named after the file without its last suffix, the name StoredTableName looks
    // for: stock.v2.db holds the table stock.v2.
    const QString name = QFileInfo(path).completeBaseName();
    const QStringList statements = kyrdb::CreateStatements(name, d->fieldDefs, d->indexDefs);
    // A table of pictures moves megabytes per record: large pages write and
    // journal them in few calls instead of hundreds of 4 KB pieces each.
    bool pictures = false;
    for (const TFieldDef& f : d->fieldDefs.defs)
        pictures = pictures || f.DataType == TFieldType::ftGraphic;
    writeTableFile(path, [&](QSqlDatabase& db) {
        // The page size has to be set while the database is still empty and before the transaction
        // starts; 65536 is the largest SQLite allows.
        if (pictures)
            Exec(db, QStringLiteral("PRAGMA page_size = 65536"));
        kyrdb::InTransaction(db, [&] {
            for (const QString& sql : statements)
                Exec(db, sql);
        });
    });
}

void Table::DeleteTable()
{
    d->checkInactive();
    const QString path = TableFilePath(d->databaseName, d->tableName);
    if (!QFileInfo(path).isFile())
        throw EDBEngineError(EDBEngineError::Kind::NoSuchTable, "Table does not exist.\nFile: " + path);
    if (kyrdb::IsOpenInProcess(path))
        throw EDBEngineError(EDBEngineError::Kind::Busy, "Table is busy.\nTable: " + path);
    if (!QFile::remove(path))
        throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot delete table file " + path);
    if (!kyrdb::RemoveCompanionFiles(path))
        throw EDBEngineError(EDBEngineError::Kind::Other, "Cannot delete the log of table file " + path);
}

void Table::EmptyTable()
{
    // The table is left open or closed as it was found, on success and on failure alike.
    const bool wasActive = Active();
    if (!wasActive)
        Open();
    try {
        d->checkWritable();
        d->checkBrowseMode();
        kyrdb::InTransaction(d->db, [&] { Exec(d->db, "DELETE FROM " + QuoteTableName(d->sqlName)); });
        // No record is left to return to, so -1 goes where AddField and AddIndex pass the row they
        // were on.
        d->rebuild(-1);
    } catch (...) {
        if (!wasActive)
            Close();
        throw;
    }
    if (!wasActive)
        Close();
}

void Table::AddField(const TFieldDef& field)
{
    d->checkWritable();
    if (!d->openedExclusive)
        throw EDatabaseError(d->qualifiedName() + ": Table must be opened exclusively to restructure");
    d->checkBrowseMode();
    CheckFieldName(field.Name);
    if (d->fieldIndex(field.Name) >= 0)
        throw EDatabaseError(d->qualifiedName() + ": Duplicate field name '" + field.Name + "'");
    TFieldDef def = field;
    def.Required = false; // the records already there have no value for it
    const int64_t row = d->currentRow();
    kyrdb::InTransaction(d->db, [&] {
        Exec(d->db,
            "ALTER TABLE " + QuoteTableName(d->sqlName) + " ADD COLUMN " + QuoteFieldName(def.Name) + ' '
                + kyrdb::DeclaredType(def));
    });
    // What was prepared and read before the change knows nothing of the new column, so it is
    // renewed before the rows are rebuilt.
    d->forgetStatements();
    d->openStructure();
    d->computeOrder();
    d->clearBuffer();
    d->rebuild(row);
}

void Table::AddIndex(const TIndexDef& index)
{
    d->checkWritable();
    if (!d->openedExclusive)
        throw EDatabaseError(d->qualifiedName() + ": Table must be opened exclusively to restructure");
    d->checkBrowseMode();
    // SQLite fixes the primary key in CREATE TABLE and has no statement that adds one later.
    if (kyrdb::IsPrimaryIndex(index))
        throw EDatabaseError(d->qualifiedName() + ": a primary index cannot be added to an existing table");
    // An index of that name counts as done, even if its fields or options differ from those asked
    // for.
    if (d->indexDefs.IndexOf(index.Name) >= 0)
        return;
    TIndexDefs one;
    // With the key, which decides how the index is made (CreateStatements).
    for (const TIndexDef& key : d->indexDefs.defs)
        if (kyrdb::IsPrimaryIndex(key)) {
            one.defs.push_back(key);
            break;
        }
    one.Add(index.Name, index.Fields, index.Options);
    // The statements of a table with this one index: the second creates it.
    const QStringList statements = kyrdb::CreateStatements(d->sqlName, d->fieldDefs, one);
    const int64_t row = d->currentRow();
    // Entry 0 is CREATE TABLE and the key adds no entry of its own, so entry 1 is the one CREATE
    // INDEX.
    kyrdb::InTransaction(d->db, [&] { Exec(d->db, statements.value(1)); });
    d->forgetStatements();
    d->openStructure();
    d->computeOrder();
    d->clearBuffer();
    d->rebuild(row);
}

void Table::CopyTable(const QString& destinationPath)
{
    const bool wasActive = Active();
    if (!wasActive)
        Open();
    try {
        d->checkBrowseMode();
        // Dots and doubled slashes are resolved first, because the comparison with the table's own
        // path is by text.
        const QString target = QDir::cleanPath(ResolvePath(destinationPath));
        if (target == d->filePath)
            throw EDatabaseError(d->qualifiedName() + ": a table cannot be copied onto itself");
        const QString name = QFileInfo(target).completeBaseName();
        const QStringList statements = kyrdb::CreateStatements(name, d->fieldDefs, d->indexDefs);
        writeTableFile(target, [&](QSqlDatabase& db) {
            Exec(db, QStringLiteral("ATTACH DATABASE :kyr_f AS kyr_source"), { { "kyr_f", d->filePath } });
            try {
                kyrdb::InTransaction(db, [&] {
                    for (const QString& sql : statements)
                        Exec(db, sql);
                    // SELECT * matches columns by position, which holds because CreateStatements
                    // writes them in the order of fieldDefs. Sorting by rowid keeps the record
                    // order: source rows 3, 7 and 9 arrive as 1, 2 and 3.
                    Exec(db,
                        "INSERT INTO main." + QuoteTableName(name) + " SELECT * FROM kyr_source."
                            + QuoteTableName(d->sqlName) + " ORDER BY rowid");
                });
            } catch (...) {
                // A bare query with its result ignored, so that a failing detach cannot take the
                // place of the error being passed on.
                QSqlQuery detach(db);
                detach.exec(QStringLiteral("DETACH DATABASE kyr_source"));
                throw;
            }
            // This waits for the end of the transaction, because SQLite refuses to detach a
            // database that a transaction still uses.
            Exec(db, QStringLiteral("DETACH DATABASE kyr_source"));
        });
    } catch (...) {
        if (!wasActive)
            Close();
        throw;
    }
    if (!wasActive)
        Close();
}
