#pragma once
// The durable writes of an alignment's library side: a table of six columns
// (two flags, four coordinates), or of columns of its own, in a database file
// of its own, written through plain Qt SQL with the table layer's journal
// and sync settings, each statement in a commit of its own, as the run
// commits each point it measures (a commit is a few syncs, which on a busy
// disk outweigh most else a run does).

#include <QDir>
#include <QLatin1String>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/base/AtomicFile.h"

class BareAlignTable
{
public:
    // The file in the folder; columns names the four coordinate columns.
    BareAlignTable(const QString& folder, const QString& file, const QStringList& columns)
        : connection_(QStringLiteral("bare_align_") + file)
    {
        if (columns.size() == 4)
            open(folder, file,
                QStringLiteral("RegistFlag INTEGER, AlignFlag INTEGER, %1 REAL, %2 REAL, %3 REAL, %4 REAL")
                    .arg(columns[0], columns[1], columns[2], columns[3]));
    }
    // A table of other columns, committed through a write-ahead log synced
    // at checkpoints as the table layer commits a point table: definition
    // is the column list of its CREATE TABLE statement (a constant of the
    // benchmark, never input).
    BareAlignTable(const QString& folder, const QString& file, const char* definition)
        : connection_(QStringLiteral("bare_align_") + file)
    {
        open(folder, file, QLatin1String(definition), true);
    }
    ~BareAlignTable()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    BareAlignTable(const BareAlignTable&) = delete;
    BareAlignTable& operator=(const BareAlignTable&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    // A statement of the table's connection, prepared; it must be gone
    // before the table is.
    [[nodiscard]] QSqlQuery Prepare(const QString& sql) const
    {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.prepare(sql);
        return q;
    }
    // The statement with its bound values in a commit of its own.
    [[nodiscard]] bool Commit(QSqlQuery& q) const
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        return db.transaction() && q.exec() && db.commit();
    }

private:
    void open(const QString& folder, const QString& file, const QString& definition, bool logged = false)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(QDir(folder).filePath(file));
        if (!db.open())
            return;
        QSqlQuery q(db);
        const QString sync = !DiskSyncEnabled() ? QStringLiteral("OFF")
            : logged                             ? QStringLiteral("NORMAL")
                                                 : QStringLiteral("FULL");
        ok_ = q.exec(logged ? QStringLiteral("PRAGMA journal_mode = WAL") : QStringLiteral("PRAGMA journal_mode = PERSIST"))
            && q.exec(QStringLiteral("PRAGMA synchronous = %1").arg(sync))
            && q.exec(QStringLiteral("CREATE TABLE Points (%1)").arg(definition));
    }

    QString connection_;
    bool ok_ = false;
};
