// The table object: where it lives, opening, order, moving and finding.

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlQuery>

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/TableImpl.h"

using kyrdb::Exec;

namespace
{
// Starts the bind names that ranges and searches make up here, such as "kyr_rs0" or "kyr_l0". They
// share one map with the filter's parameters, and SetFilter refuses a parameter that begins this
// way, so neither can overwrite the other's value.
const QString kInternal = QStringLiteral("kyr_");
Q_LOGGING_CATEGORY(lcTable, "kyr.db.table")
thread_local bool placeBySearchOnly = false;
} // namespace

namespace
{
// Runs a query through the engine's own statement, its named values bound as
// the driver binds them, and hands each row to `row`: the driver's row cache
// and its value for each column cost more than the reading itself where a
// whole table goes through. Raises EDBEngineError.
template <typename F> void eachRow(const QSqlDatabase& db, const QString& sql, const QVariantMap& binds, F&& row)
{
    // The statement runs on the engine handle beneath the Qt connection, so it sees the same
    // transaction as the queries that go through the driver.
    sqlite3* handle = kyrdb::EngineHandle(db);
    if (!handle)
        throw EDatabaseError("The table's engine cannot be read row by row: " + db.databaseName());
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        kyrdb::RaiseEngineError(db, QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    // Finalizes the statement on every way out from here, also when a bind fails or `row` throws
    // in the middle of the reading.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
        // The map's keys lack the colon that the SQL carries. A name that the statement does not
        // mention gives 0 and is passed over: a filter may be given more parameters than its text
        // uses.
        const int p = sqlite3_bind_parameter_index(raw, (':' + it.key()).toUtf8().constData());
        if (p > 0 && kyrdb::BindStored(raw, p, it.value()) != SQLITE_OK)
            kyrdb::RaiseEngineError(db, QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        row(raw);
    // The loop also ends on an error, possibly after some rows were handed over. Callers that must
    // not keep half a result collect into a list of their own and take it over after this returns,
    // as rebuild does.
    if (rc != SQLITE_DONE)
        kyrdb::RaiseEngineError(db, QString::fromUtf8(sqlite3_errmsg(handle)));
}
} // namespace

// Sets a switch of the calling thread alone. While it is on, countBefore answers -1 at once, and
// insertionPoint places a record by its remembered last key or by comparing pairs in the database.
void kyrdb::PlaceBySearchOnly(bool on)
{
    placeBySearchOnly = on;
}

// ---------------------------------------------------------------------------
// Helpers of the state

void Table::Impl::checkThread() const
{
    // A closed table has no thread and passes. Once open, the table belongs to the thread that
    // opened it, because its connection and prepared statements do.
    if (thread && threadId != std::this_thread::get_id())
        throw EDatabaseError(qualifiedName() + ": table used by a thread that did not open it");
}

void Table::Impl::checkActive() const
{
    if (state == TDataSetState::dsInactive)
        throw EDatabaseError(qualifiedName() + ": Cannot perform this operation on a closed dataset");
    checkThread();
}

void Table::Impl::checkInactive() const
{
    if (state != TDataSetState::dsInactive)
        throw EDatabaseError(qualifiedName() + ": Cannot perform this operation on an open dataset");
}

void Table::Impl::checkWritable() const
{
    checkActive();
    if (readOnly)
        throw EDatabaseError(qualifiedName() + ": Cannot modify a read-only dataset");
}

QString Table::Impl::qualifiedName() const
{
    // The stored name is known only while the table is open, as closeNow clears it; before and
    // after, messages carry the name the caller set.
    if (!sqlName.isEmpty())
        return sqlName;
    return tableName.isEmpty() ? QStringLiteral("Table") : tableName;
}

// Gives the field's number, which is its index in fieldDefs, fields, quoted, values and loaded
// alike. Unlike fieldIndex, whose negative answer the caller must handle, an unknown name raises
// here.
int Table::Impl::requireField(const QString& name) const
{
    // Callers mostly spell a name as it was defined: found by a plain
    // comparison before the one that trims and ignores case.
    for (size_t i = 0; i < fieldDefs.defs.size(); ++i)
        if (fieldDefs.defs[i].Name == name)
            return static_cast<int>(i);
    const int i = fieldIndex(name.trimmed());
    if (i < 0)
        throw EDatabaseError(qualifiedName() + ": Field '" + name.trimmed() + "' not found");
    return i;
}

// Splits a list such as "a; B" into the names as the table defines them, so later comparisons with
// def(i).Name hold. Empty pieces between semicolons are skipped, but a piece of blanks alone is
// looked up and raises.
QStringList Table::Impl::splitFields(const QString& list) const
{
    QStringList out;
    for (const QString& raw : list.split(';', Qt::SkipEmptyParts))
        out << fieldDefs[requireField(raw)].Name;
    return out;
}

QString Table::Impl::selectList(bool includeBlobs) const
{
    // A blob left out is asked for by its kind only: the engine answers that
    // from the row's header, where "IS NOT NULL" loads the whole value (a
    // picture of hundreds of kilobytes read back at every move of the cursor).
    QStringList cols;
    // One column per field in field order, blobs included, so that column i of the result is field
    // i (i + 1 where rowid is selected first). Leaving blobs out altogether would shift the
    // columns after them.
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const QString& name = quoted[static_cast<size_t>(i)];
        cols << ((includeBlobs || !kyrdb::IsBlobType(def(i).DataType)) ? name
                                                                       : "(typeof(" + name + ") <> 'null')");
    }
    return cols.join(", ");
}

void Table::Impl::notify(TableChange change)
{
    // The caches are dropped before the controls are looked at: a cell asked for while notices are
    // held back must not come from before the reset. aheadKeptThroughReset spares the records read
    // ahead when the caller knows they still hold.
    if (change == TableChange::Reset) {
        displayCache.clear();
        if (!aheadKeptThroughReset)
            ahead.clear();
    }
    // While controls are off, notices shrink to two flags: a hundred moves become one Moved when
    // EnableControls runs.
    if (controlsOff > 0) {
        (change == TableChange::Reset ? missedReset : missedMove) = true;
        return;
    }
    tell(change);
}

// Goes through a copy of the map, so a listener may add or remove others safely for the loop. One
// that is removed during the round by an earlier listener is still called in that round.
void Table::Impl::tell(TableChange change)
{
    // A listener may remove itself while being told.
    const auto copy = listeners;
    for (const auto& [id, listener] : copy)
        listener(change);
}

void Table::Impl::clearBuffer()
{
    // The three lists are sized by the field definitions, so this must run again after the
    // structure is read. A field with loaded 0 holds a null that stands for "not read yet", not
    // for a null in the file.
    const size_t n = fieldDefs.defs.size();
    values = QVariantList(static_cast<qsizetype>(n), NullVariant());
    loaded.assign(n, 0);
    changed.assign(n, 0);
    bufferValid = false;
}

// Keeps one driver statement per SQL text for as long as the table is open. The reference stays
// good while other statements are added, since the map owns the query through a pointer;
// forgetStatements ends it.
QSqlQuery& Table::Impl::prepared(const QString& sql)
{
    auto it = statements.find(sql);
    if (it == statements.end()) {
        auto q = std::make_unique<QSqlQuery>(db);
        // Forward only, so the driver need not keep the rows already passed.
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            kyrdb::Run(*q, db, {}); // raises the preparation error
        it = statements.emplace(sql, std::move(q)).first;
    }
    return *it->second;
}

// The engine's counterpart of prepared. The table owns the statement: callers reset it and clear
// its bindings after use but do not finalize it. A null answer means there is no engine handle,
// and readAhead then takes the driver's way; an error in the SQL raises instead.
sqlite3_stmt* Table::Impl::enginePrepared(const QString& sql)
{
    const auto it = engineStatements.find(sql);
    if (it != engineStatements.end())
        return it->second;
    sqlite3* handle = kyrdb::EngineHandle(db);
    if (!handle)
        return nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handle, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
            &statement, nullptr)
        != SQLITE_OK) {
        // Copied first, since the finalize that follows is a call on the same connection and the
        // engine's text does not outlast such calls.
        const QString why = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(statement);
        kyrdb::RaiseEngineError(db, why);
    }
    engineStatements.emplace(sql, statement);
    return statement;
}

// Runs a prepared write with its values bound by position: values[0] goes to parameter 1, as the
// engine counts from one. The statement is left reset and unbound on success and failure alike, so
// it can be run again after a refused record.
void Table::Impl::runEngineWrite(sqlite3_stmt* statement, const QVariantList& values)
{
    sqlite3* handle = sqlite3_db_handle(statement);
    int rc = SQLITE_OK;
    for (qsizetype i = 0; i < values.size() && rc == SQLITE_OK; ++i)
        rc = kyrdb::BindStored(statement, static_cast<int>(i) + 1, values[i]);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        // A row counts as success too; the statement is stepped once and whatever it returns is
        // not read.
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    // The message before the reset, which may replace it; the values are
    // let go with it, as they live only as long as the caller's list.
    const QString why = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_OK)
        kyrdb::RaiseEngineError(db, why);
}

void Table::Impl::forgetStatements()
{
    // Finalizing has to come before the connection is let go, as the engine does not close a
    // connection cleanly while statements on it live. closeNow therefore calls this before it
    // drops db.
    finalizeBulkStatement();
    for (const auto& [sql, statement] : engineStatements)
        sqlite3_finalize(statement);
    engineStatements.clear();
    statements.clear();
    ahead.clear();
    // The kept record goes as well: its values lie by field number and would mean nothing under
    // another structure.
    postedRow = -1;
    postedValues.clear();
}

void Table::Impl::finalizeBulkStatement()
{
    // Setting the pointers to null makes a second call do nothing, which matters because
    // forgetStatements calls this without knowing whether a bulk append ran.
    for (sqlite3_stmt** statement : { &bulkStatement, &bulkRunStatement }) {
        if (*statement)
            sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

// Fills `ahead` with the records around the cursor in one query, keyed by row number, so that
// walking through the table does not cost a query per record. loadBuffer calls it when the current
// record is not at hand.
void Table::Impl::readAhead()
{
    // Forward from the cursor, or backward when it walks toward the start.
    const int count = static_cast<int>(rows.size());
    int first = pos;
    // The current record is missing but the one after it was read before, so the cursor came from
    // behind. The window is then laid to end at the cursor. This looks into the old content of
    // `ahead` and so must precede the clear.
    if (pos + 1 < count && ahead.count(rows[static_cast<size_t>(pos + 1)]))
        first = std::max(0, pos - kReadAhead + 1);
    // True when the cursor stands exactly on the record after the last one read, the sign of a
    // steady walk forward. A jump elsewhere fails this and brings the span back to kReadAhead.
    const bool walkingOn = first == pos && pos == aheadNext;
    ahead.clear();
    // Both marks are noted before the reading: the own connection's change count and the version
    // that other connections' commits raise.
    aheadChanges = connection ? connection->changes : 0;
    aheadVersion = connection ? dataVersion() : -1;
    // Records appended in order have consecutive row numbers: a range of
    // them is asked for by its ends rather than by each of its numbers.
    int last = std::min(first + kReadAhead, count) - 1;
    bool consecutive = true;
    // Compares each row number with the first plus its distance. From 7, the rows 7, 8, 9 pass as
    // 7 + 1 and 7 + 2, while 7, 9 fails at the first step and is asked for by a list.
    for (int i = first + 1; i <= last && consecutive; ++i)
        consecutive = rows[static_cast<size_t>(i)] == rows[static_cast<size_t>(first)] + (i - first);
    // The span doubles with each reading of a steady walk up to kLongestReadAhead, so a full pass
    // needs few queries while a single look at a record stays cheap.
    aheadSpan = consecutive && walkingOn ? std::min(2 * aheadSpan, kLongestReadAhead) : kReadAhead;
    if (consecutive && aheadSpan > kReadAhead) {
        const int far = std::min(first + aheadSpan, count) - 1;
        // The check above covered only the first kReadAhead records; the longer span is taken
        // record by record as far as the numbers run on without a gap.
        while (last < far && rows[static_cast<size_t>(last + 1)] == rows[static_cast<size_t>(last)] + 1)
            ++last;
    }
    aheadNext = last + 1;
    QVariantList ids;
    QString sql = "SELECT rowid, " + selectList(false) + " FROM " + quotedTable;
    if (consecutive) {
        sql += QLatin1String(" WHERE rowid BETWEEN ? AND ?");
        ids << QVariant::fromValue<qlonglong>(rows[static_cast<size_t>(first)])
            << QVariant::fromValue<qlonglong>(rows[static_cast<size_t>(last)]);
    } else {
        sql += QLatin1String(" WHERE rowid IN (?");
        // The list has kReadAhead places however few records are left. The SQL text is then the
        // same each time, and one prepared statement serves all such reads.
        for (int i = 1; i < kReadAhead; ++i)
            sql += QLatin1String(", ?");
        sql += ')';
        ids.reserve(kReadAhead);
        // Near the end the spare places repeat the last record's number. A number that occurs
        // twice in an IN list still yields its record once.
        for (int i = 0; i < kReadAhead; ++i)
            ids << QVariant::fromValue<qlonglong>(rows[static_cast<size_t>(std::min(first + i, count - 1))]);
    }
    if (sqlite3_stmt* statement = enginePrepared(sql)) {
        int rc = SQLITE_OK;
        // Row numbers are bound directly as 64-bit integers; parameters count from one, the list
        // from zero.
        for (qsizetype i = 0; i < ids.size() && rc == SQLITE_OK; ++i)
            rc = sqlite3_bind_int64(statement, static_cast<int>(i) + 1, ids[i].toLongLong());
        while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            QVariantList vals;
            vals.reserve(fieldDefs.Count());
            // A blob's column tells only whether there is content, so an empty value is kept in
            // its place to hold the field numbering; loadField reads the blob itself when asked.
            for (int i = 0; i < fieldDefs.Count(); ++i)
                vals << (kyrdb::IsBlobType(def(i).DataType) ? QVariant()
                                                            : kyrdb::ColumnValue(statement, i + 1, def(i).DataType));
            ahead.emplace(sqlite3_column_int64(statement, 0), std::move(vals));
            // The loop condition wants SQLITE_OK before it steps again. Whatever ends the loop
            // stays in rc, and only SQLITE_DONE means that all rows came.
            rc = SQLITE_OK;
        }
        const QString why
            = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement)));
        sqlite3_reset(statement); // no read lock is held between moves
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE) {
            // Half a window must not pass for a whole one: without this, a later call could take
            // records from a reading that failed.
            ahead.clear();
            kyrdb::RaiseEngineError(db, why);
        }
        return;
    }
    QSqlQuery& q = prepared(sql);
    kyrdb::Run(q, db, ids);
    while (q.next()) {
        QVariantList vals;
        vals.reserve(fieldDefs.Count());
        for (int i = 0; i < fieldDefs.Count(); ++i)
            vals << (kyrdb::IsBlobType(def(i).DataType) ? QVariant()
                                                        : kyrdb::FromStorage(def(i).DataType, q.value(i + 1)));
        ahead.emplace(q.value(0).toLongLong(), std::move(vals));
    }
    q.finish(); // no read lock is held between moves
}

// The number changes when another connection commits to the file, not when this one does. It is
// therefore checked together with connection->changes, which stands for the own writes. A negative
// result means the version is unknown.
qint64 Table::Impl::dataVersion()
{
    // Within a batch the answer cannot change: read once, not at every
    // record a batch appends.
    const bool inBatch = connection && connection->batchDepth > 0;
    // Kept on the connection rather than on the table, so tables that share the file's connection
    // share the answer for the length of the batch.
    if (inBatch && connection->batchDataVersion >= 0)
        return connection->batchDataVersion;
    QSqlQuery& q = prepared(QStringLiteral("PRAGMA data_version"));
    kyrdb::Run(q, db, {});
    const qint64 version = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    if (inBatch)
        connection->batchDataVersion = version;
    return version;
}

void Table::Impl::keepPosted(int64_t row, qint64 versionBefore)
{
    // Forgotten first, so that the early return below leaves no older record behind that might
    // pass for the one just written.
    postedRow = -1;
    if (!connection || versionBefore < 0)
        return;
    // Kept as written (a shared copy of the buffer); made what a read of the
    // stored record gives only when it is read: a batch of appends reads
    // back at most its last record.
    postedValues = values;
    postedAsRead = false;
    postedRow = row;
    postedChanges = connection->changes;
    // Taken before the write: a commit of another connection in between
    // makes the kept values look stale, never the other way round.
    postedVersion = versionBefore;
}

// Sends each value to its stored form and back, so that a record taken from memory shows the same
// values as one read from the file. Blobs become empty values, as readAhead leaves them.
QVariantList Table::Impl::asRead(const QVariantList& written) const
{
    QVariantList out = written;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TFieldType type = def(i).DataType;
        out[i] = kyrdb::IsBlobType(type) ? QVariant() : kyrdb::FromStorage(type, kyrdb::ToStorage(type, out[i]));
    }
    return out;
}

// Says whether the buffer holds every field but the blobs and was filled from a window that no
// write of this connection has outdated. It asks the file nothing, so commits of other connections
// are not looked for here.
bool Table::Impl::bufferFromCurrentAhead(int64_t row) const
{
    if (!connection || !bufferValid || connection->changes != aheadChanges || aheadVersion < 0 || !ahead.count(row))
        return false;
    for (int i = 0; i < fieldDefs.Count(); ++i)
        if (!loaded[static_cast<size_t>(i)] && !kyrdb::IsBlobType(def(i).DataType))
            return false;
    return true;
}

bool Table::Impl::postedStillCurrent(int64_t row)
{
    // Asking for another record leaves the kept one as it is; it is forgotten only when the marks
    // show that the file changed.
    if (postedRow < 0 || row != postedRow)
        return false;
    if (connection && connection->changes == postedChanges && dataVersion() == postedVersion)
        return true;
    postedRow = -1;
    postedValues.clear();
    return false;
}

// Fills the buffer for the current record, first from the window, then from the record last
// written, and from the file as the last resort. It does nothing while the buffer is valid; setPos
// and resetTo make it invalid.
void Table::Impl::loadBuffer()
{
    if (bufferValid)
        return;
    clearBuffer();
    bufferValid = true;
    // Without a current record, as in an empty table, the buffer stays all nulls.
    if (pos < 0)
        return;
    const int64_t row = currentRow();
    if (!connection || connection->changes != aheadChanges || !ahead.count(row)) {
        if (postedStillCurrent(row)) {
            ahead.clear();
            if (!postedAsRead) {
                postedValues = asRead(postedValues);
                postedAsRead = true;
            }
            // The written record becomes a window of one, under its own marks. The append that was
            // just made is thus read back without a query.
            ahead.emplace(row, postedValues);
            aheadChanges = connection->changes;
            aheadVersion = postedVersion;
        } else {
            readAhead();
        }
    }
    const auto it = ahead.find(row);
    if (it == ahead.end())
        return; // deleted by someone else since the order was taken
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        // Blobs keep loaded at 0, which is what makes loadField fetch them on first use.
        if (kyrdb::IsBlobType(def(i).DataType))
            continue;
        values[i] = it->second[i];
        loaded[static_cast<size_t>(i)] = 1;
    }
}

// Reads one field that the buffer lacks, in practice a blob. A record being inserted has no stored
// row to read from, so its fields stay as the buffer has them.
void Table::Impl::loadField(int i)
{
    loadBuffer();
    if (loaded[static_cast<size_t>(i)] || state == TDataSetState::dsInsert || pos < 0)
        return;
    QSqlQuery q = Exec(db,
        "SELECT " + QuoteFieldName(def(i).Name) + " FROM " + QuoteTableName(sqlName) + " WHERE rowid = :kyr_r",
        { { "kyr_r", QVariant::fromValue<qlonglong>(currentRow()) } });
    if (q.next())
        values[i] = kyrdb::FromStorage(def(i).DataType, q.value(0));
    // Marked even when the record is gone from the file: the field then stays null and is not
    // asked for again until the buffer is renewed.
    loaded[static_cast<size_t>(i)] = 1;
}

// The one place that moves the cursor. Any number may be passed: with 5 records, 9 becomes 4 and
// -3 becomes 0, while an empty table gives -1.
void Table::Impl::setPos(int newPos)
{
    if (rows.empty())
        newPos = -1;
    else
        newPos = std::clamp(newPos, 0, static_cast<int>(rows.size()) - 1);
    // Going to the place where the cursor already stands sends no notice if the buffer was valid.
    // The buffer is dropped regardless, so the next access takes the record again.
    const bool moved = newPos != pos || !bufferValid;
    pos = newPos;
    bufferValid = false;
    if (moved)
        notify(TableChange::Moved);
}

// ---------------------------------------------------------------------------
// Order, range and filter

void Table::Impl::computeOrder()
{
    order.clear();
    // Whether counting can use an index depends on the order, so countBefore has to look at the
    // query plan anew.
    countOnIndex = -1;
    // Field names win over an index name. They sort ascending with case, whatever the options of
    // an index on the same fields.
    if (!indexFieldNames.trimmed().isEmpty()) {
        for (const QString& f : splitFields(indexFieldNames))
            order.push_back(OrderKey { f, false, false });
        return;
    }
    // An empty index name is the primary index's own name, so a table without a chosen index is
    // ordered by its primary key if it has one.
    const int i = indexDefs.IndexOf(indexName);
    if (i < 0) {
        if (indexName.isEmpty())
            return; // no primary index: the order in which records were added
        throw EDatabaseError(qualifiedName() + ": Index '" + indexName + "' not found");
    }
    const TIndexDef& ix = indexDefs[i];
    // Direction and case belong to the index as a whole and are copied to each of its keys.
    for (const QString& f : splitFields(ix.Fields))
        order.push_back(OrderKey { f, (ix.Options & ixDescending) != 0, (ix.Options & ixCaseInsensitive) != 0 });
}

// True when the index has the same fields in the same sequence with the same direction and case
// rule. An index on "A;B" does not count for an order by A alone, nor an ascending one for the
// descending order.
bool Table::Impl::givesOrder(const TIndexDef& index) const
{
    const QStringList keys = index.Fields.split(';', Qt::SkipEmptyParts);
    if (order.empty() || keys.size() != static_cast<qsizetype>(order.size()))
        return false;
    for (size_t k = 0; k < order.size(); ++k) {
        const int f = fieldIndex(keys[static_cast<qsizetype>(k)].trimmed());
        if (f < 0 || def(f).Name != order[k].field || ((index.Options & ixDescending) != 0) != order[k].descending
            || ((index.Options & ixCaseInsensitive) != 0) != order[k].caseInsensitive)
            return false;
    }
    return true;
}

void Table::Impl::makeOrderIndex()
{
    if (order.empty())
        return;
    makePendingIndex([this](const TIndexDef& index) { return givesOrder(index); });
}

// For searches: any waiting index whose first field is the one searched for will do, whatever
// follows it.
void Table::Impl::makeIndexLeadingWith(const QString& field)
{
    makePendingIndex([&field](const TIndexDef& index) {
        return index.Fields.section(QLatin1Char(';'), 0, 0).trimmed().compare(field, Qt::CaseInsensitive) == 0;
    });
}

// Makes the first waiting index that `wanted` accepts and takes it off the waiting list, both in
// the file and in memory. A read-only table and one in a bulk append leave their waiting indexes
// alone.
void Table::Impl::makePendingIndex(const std::function<bool(const TIndexDef&)>& wanted)
{
    if (pending.empty() || readOnly || bulk)
        return;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (!wanted(it->def))
            continue;
        const kyrdb::PendingIndex p = *it;
        try {
            QString sql = p.sql;
            static const QRegularExpression head(
                QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(IF\\s+NOT\\s+EXISTS\\s+)?"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = head.match(sql);
            if (!m.hasMatch())
                throw EDatabaseError(qualifiedName() + ": the pending index " + p.sqlName + " is no index");
            // Puts IF NOT EXISTS into the stored statement, as another connection may have made
            // the index meanwhile. "CREATE UNIQUE INDEX x" becomes "CREATE UNIQUE INDEX IF NOT
            // EXISTS x"; where the words are there already, the cut at the second group keeps them
            // from standing twice.
            sql = m.captured(0).left(m.capturedStart(2) >= 0 ? m.capturedStart(2) : m.capturedEnd(0))
                + QStringLiteral("IF NOT EXISTS ") + sql.mid(m.capturedEnd(0));
            // The index and the removal of its entry go in as one write, so the list in the file
            // and the indexes it has agree.
            kyrdb::InSingleWrite(db, connection, [&] {
                Exec(db, sql);
                Exec(db, QStringLiteral("DELETE FROM %1 WHERE name = :n").arg(QString::fromLatin1(kyrdb::kPendingIndexTable)),
                    { { "n", p.sqlName } });
            });
            pending.erase(it);
        } catch (const std::exception& e) {
            // A failure is logged and not raised: the queries give the same order without the
            // index, just more slowly, and the entry stays for a later attempt.
            qCInfo(lcTable) << qualifiedName() << "reads its order without the index" << p.sqlName << "for now:"
                            << e.what();
        }
        return;
    }
}

bool Table::Impl::pendingGivesOrder() const
{
    if (order.empty() || !connection)
        return false;
    return std::any_of(
        pending.begin(), pending.end(), [this](const kyrdb::PendingIndex& p) { return givesOrder(p.def); });
}

namespace
{
// One key value as the engine orders it: null, then numbers by value, then
// text by its (collated) bytes, then blobs by their bytes. Text and blobs
// lie in one buffer beside the parts, so a part stays small to sort.
struct SortPart {
    // The sequence of these names is the sorting order of the kinds; compareSortParts compares
    // them as numbers.
    enum Class : unsigned char { Null, Number, Text, Blob };
    Class kind = Null;
    bool integer = false;
    uint32_t length = 0;
    union {
        int64_t i;
        double d;
        // An offset and not a pointer, because the shared buffer moves in memory as it grows
        // during the reading.
        size_t at;
    };
};

// Gives -1, 0 or 1 for the ascending order; the caller turns the sign for a descending key. Two
// nulls are equal here, which leaves the decision to the next key or the row number.
int compareSortParts(const SortPart& a, const SortPart& b, const std::string& bytes)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case SortPart::Null:
        return 0;
    case SortPart::Number:
        if (a.integer && b.integer)
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        {
            const double x = a.integer ? static_cast<double>(a.i) : a.d;
            const double y = b.integer ? static_cast<double>(b.i) : b.d;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    default: {
        // The shared length is compared first, and then the shorter value comes first: "ab" stands
        // before "abc", and "b" after both.
        const int c = std::memcmp(bytes.data() + a.at, bytes.data() + b.at, std::min(a.length, b.length));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
    }
    }
}

// A record's place: its row number and its first key part, so that the
// sort by one column (what a click on a grid's title asks) reads no other
// memory.
struct SortEntry {
    SortPart first;
    int64_t rowid;
};
} // namespace

// Reads the keys of the whole table and sorts the row numbers without the database. False means
// that it cannot promise the engine's order; `out` is then untouched and rebuild asks the engine.
// The order must have at least one key, which pendingGivesOrder has checked.
bool Table::Impl::sortInMemory(std::vector<int64_t>& out)
{
    QStringList columns;
    for (size_t k = 0; k < order.size(); ++k) {
        const int field = requireField(order[k].field);
        const TFieldType type = def(field).DataType;
        const bool text = type == TFieldType::ftString || type == TFieldType::ftMemo;
        // A key without case needs no such check, as orderClause names its collation itself
        // instead of relying on the column's.
        if (text && !order[k].caseInsensitive && !textOrderedByBytes(field))
            return false;
        columns << quoted[static_cast<size_t>(field)];
    }
    const size_t keys = order.size();
    std::vector<SortEntry> entries;
    std::vector<SortPart> more; // the parts after the first, `keys - 1` a record
    std::string bytes;
    entries.reserve(rows.size());
    more.reserve(rows.size() * (keys - 1));
    bool comparable = true;
    eachRow(db, "SELECT rowid, " + columns.join(", ") + " FROM " + quotedTable, {}, [&](sqlite3_stmt* row) {
        SortEntry e;
        e.rowid = sqlite3_column_int64(row, 0);
        for (size_t k = 0; k < keys; ++k) {
            const int c = static_cast<int>(k) + 1;
            SortPart p;
            p.i = 0;
            switch (sqlite3_column_type(row, c)) {
            case SQLITE_INTEGER:
                p.kind = SortPart::Number;
                p.integer = true;
                p.i = sqlite3_column_int64(row, c);
                break;
            case SQLITE_FLOAT:
                p.kind = SortPart::Number;
                p.d = sqlite3_column_double(row, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const bool text = sqlite3_column_type(row, c) == SQLITE_TEXT;
                p.kind = text ? SortPart::Text : SortPart::Blob;
                // The value is fetched before its length is asked: fetching may convert it, and
                // the byte count must be that of the converted form.
                const auto* data = text ? reinterpret_cast<const char*>(sqlite3_column_text(row, c))
                                        : static_cast<const char*>(sqlite3_column_blob(row, c));
                p.length = static_cast<uint32_t>(sqlite3_column_bytes(row, c));
                p.at = bytes.size();
                bytes.append(data ? data : "", p.length);
                if (text && order[k].caseInsensitive) {
                    // The engine's fold without case stops at a zero byte.
                    for (size_t j = p.at; j < bytes.size(); ++j) {
                        char& ch = bytes[j];
                        // One such value spoils the comparison for the whole table, so the flag
                        // makes the function give up once the reading is over.
                        if (ch == '\0')
                            comparable = false;
                        else if (ch >= 'A' && ch <= 'Z')
                            ch = static_cast<char>(ch - 'A' + 'a');
                    }
                }
                break;
            }
            default:
                break;
            }
            if (k == 0)
                e.first = p;
            else
                more.push_back(p);
        }
        entries.push_back(e);
    });
    // Decided after the reading, as the row callback has no way to stop the query short of
    // throwing.
    if (!comparable)
        return false;
    const bool down = order[0].descending;
    // A column of reals alone, or of whole numbers alone (most columns a
    // grid is sorted by), compares its values directly.
    const auto allOf = [&entries](bool integer) {
        return std::all_of(entries.begin(), entries.end(), [integer](const SortEntry& e) {
            return e.first.kind == SortPart::Number && e.first.integer == integer;
        });
    };
    const auto sortBy = [&entries, down](auto value) {
        std::sort(entries.begin(), entries.end(), [&value, down](const SortEntry& a, const SortEntry& b) {
            const auto x = value(a.first);
            const auto y = value(b.first);
            if (x != y)
                return down ? x > y : x < y;
            // Equal keys go by ascending row number even when the key descends, just as
            // orderClause ends with a plain rowid. It also makes the result definite, since
            // std::sort does not keep equal entries in place.
            return a.rowid < b.rowid;
        });
    };
    if (keys == 1 && allOf(false)) {
        sortBy([](const SortPart& p) { return p.d; });
    } else if (keys == 1 && allOf(true)) {
        sortBy([](const SortPart& p) { return p.i; });
    } else if (keys == 1) {
        std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
            const int c = compareSortParts(a.first, b.first, bytes);
            if (c != 0)
                return down ? c > 0 : c < 0;
            return a.rowid < b.rowid;
        });
    } else {
        // The later parts are found by the record's place in the reading.
        std::vector<uint32_t> at(entries.size());
        // Numbers are sorted in place of the entries: an entry that moved would lose the link to
        // its later parts, which are found by its index.
        for (uint32_t i = 0; i < at.size(); ++i)
            at[i] = i;
        std::sort(at.begin(), at.end(), [&](uint32_t a, uint32_t b) {
            int c = compareSortParts(entries[a].first, entries[b].first, bytes);
            if (c != 0)
                return down ? c > 0 : c < 0;
            for (size_t k = 1; k < keys; ++k) {
                // Each record has keys - 1 parts in a row. With three keys, record 2 has its
                // second key at 2 * 2 + 0 = 4 and its third at 5.
                c = compareSortParts(more[a * (keys - 1) + k - 1], more[b * (keys - 1) + k - 1], bytes);
                if (c != 0)
                    return order[k].descending ? c > 0 : c < 0;
            }
            return entries[a].rowid < entries[b].rowid;
        });
        out.clear();
        out.reserve(at.size());
        for (const uint32_t i : at)
            out.push_back(entries[i].rowid);
        return true;
    }
    out.clear();
    out.reserve(entries.size());
    for (const SortEntry& e : entries)
        out.push_back(e.rowid);
    return true;
}

// Gives, for example, " ORDER BY A COLLATE NOCASE DESC, rowid". The row number at the end leaves
// no two records equal, and sortInMemory, countBefore and insertionPoint all rely on that same
// last rule. Without keys the row number alone decides.
QString Table::Impl::orderClause() const
{
    QStringList keys;
    for (const OrderKey& k : order)
        keys << quoted[static_cast<size_t>(requireField(k.field))] + (k.caseInsensitive ? " COLLATE NOCASE" : "")
                + (k.descending ? " DESC" : "");
    keys << QStringLiteral("rowid");
    return " ORDER BY " + keys.join(", ");
}

// Gives the first n keys as the left side of a comparison: one column as it is, several as a row
// value such as (A, B), which the engine compares field by field. n must be from 1 to the number
// of keys.
static QString rowExpression(const std::vector<OrderKey>& order, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        const OrderKey& k = order[static_cast<size_t>(i)];
        parts << QuoteFieldName(k.field) + (k.caseInsensitive ? " COLLATE NOCASE" : "");
    }
    return n == 1 ? parts.first() : '(' + parts.join(", ") + ')';
}

// Builds the condition that the range and the filter set, with its leading " WHERE ", or an empty
// string. It adds its values to `binds` and leaves those already there, so callers can join
// conditions of their own with AND.
QString Table::Impl::whereClause(QVariantMap& binds) const
{
    QStringList conds;
    if (rangeActive) {
        auto bound = [&](const QVariantList& vals, const char* op, const QString& prefix) {
            // Values beyond the keys of the order are ignored, and an empty list leaves that end
            // of the range open. With the order A;B, a start of {1, 2} becomes (A, B) >=
            // (:kyr_rs0, :kyr_rs1).
            const int n = static_cast<int>(std::min<qsizetype>(vals.size(), static_cast<qsizetype>(order.size())));
            if (n == 0)
                return;
            QStringList params;
            for (int i = 0; i < n; ++i) {
                const QString p = prefix + QString::number(i);
                const TFieldDef& f = fieldDefs[fieldIndex(order[static_cast<size_t>(i)].field)];
                binds[p] = kyrdb::ToStorage(f.DataType, kyrdb::Normalize(f, vals[i]));
                params << ':' + p;
            }
            conds << rowExpression(order, n) + ' ' + op + ' '
                    + (n == 1 ? params.first() : '(' + params.join(", ") + ')');
        };
        bound(rangeStart, ">=", kInternal + "rs");
        bound(rangeEnd, "<=", kInternal + "re");
    }
    if (filtered && !filterText.trimmed().isEmpty()) {
        // The brackets keep an OR within the filter from reaching past it to the range or to a
        // search condition joined later.
        conds << '(' + filterText + ')';
        for (auto it = filterParams.begin(); it != filterParams.end(); ++it) {
            const QVariant& v = it.value();
            QVariant stored = v;
            // A filter's parameter is tied to no field, so the type of the value itself decides in
            // which stored form it is compared.
            switch (v.typeId()) {
            case QMetaType::QDateTime:
                stored = kyrdb::ToStorage(TFieldType::ftDateTime, v);
                break;
            case QMetaType::QDate:
                stored = kyrdb::ToStorage(TFieldType::ftDate, v);
                break;
            case QMetaType::QTime:
                stored = kyrdb::ToStorage(TFieldType::ftTime, v);
                break;
            case QMetaType::Bool:
                stored = v.toBool() ? 1 : 0;
                break;
            default:
                break;
            }
            binds[it.key()] = stored;
        }
    }
    return conds.isEmpty() ? QString() : " WHERE " + conds.join(" AND ");
}

// Takes the row numbers of the table in its order again and puts the cursor back on keepRow if it
// is still there. With unlessCurrent the reading is spared when neither this connection nor
// another changed the file; the cursor and the notices are renewed all the same.
void Table::Impl::rebuild(int64_t keepRow, bool unlessCurrent)
{
    const int oldPos = pos;
    // A filter may hold more than values bound to it: it is always asked again.
    if (!unlessCurrent || (filtered && !filterText.trimmed().isEmpty()) || !orderCurrent()) {
        // Taken before the reading: a commit in between makes the order look
        // stale, never the other way round.
        QVariantMap binds;
        const QString where = whereClause(binds);
        // The whole table in an order whose index waits to be made is sorted
        // here: making the index of a million records costs seconds on the
        // click that first asks for it, sorting them a fraction of one.
        const bool inMemory = where.isEmpty() && pendingGivesOrder();
        if (!inMemory)
            makeOrderIndex();
        orderVersion = connection ? dataVersion() : -1;
        orderChanges = connection ? connection->changes : 0;
        std::vector<int64_t> fresh;
        fresh.reserve(rows.size());
        if (!inMemory || !sortInMemory(fresh)) {
            // The sort in memory refused, so the index that was put off is wanted after all before
            // the engine is asked.
            if (inMemory)
                makeOrderIndex();
            eachRow(db, "SELECT rowid FROM " + QuoteTableName(sqlName) + where + orderClause(), binds,
                [&fresh](sqlite3_stmt* row) { fresh.push_back(sqlite3_column_int64(row, 0)); });
        }
        // Taken over only when the reading is complete; an error on the way leaves the old list
        // standing.
        rows = std::move(fresh);
    }
    lastKeyRow = -1;
    // When the record is gone the cursor keeps its number. After the deletion of the third record
    // it stands on the one that moved up to third place, or on the new last one, as setPos limits
    // the number.
    int newPos = oldPos < 0 ? 0 : oldPos;
    if (keepRow >= 0) {
        const auto it = std::find(rows.begin(), rows.end(), keepRow);
        if (it != rows.end())
            newPos = static_cast<int>(it - rows.begin());
    }
    resetTo(newPos);
}

bool Table::Impl::orderCurrent()
{
    // Both marks must match: the change count covers writes through this connection, the version
    // those of other connections.
    return connection && orderVersion >= 0 && connection->changes == orderChanges && dataVersion() == orderVersion;
}

// Tells the listeners that the records changed and then that the cursor moved, in that order, even
// if the cursor's number stays the same.
void Table::Impl::resetTo(int newPos)
{
    pos = -2; // force a Moved notice
    bufferValid = false;
    notify(TableChange::Reset);
    setPos(newPos);
    // With records present both flags are off, even on the first or last one. Callers that want a
    // flag set, as Open does for bof, set it afterwards.
    eof = bof = rows.empty();
}

namespace
{

// A stored value that orders as a number (not null, not text or a blob).
bool isStoredNumber(const QVariant& v)
{
    const int type = v.typeId();
    return !v.isNull()
        && (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double
            || type == QMetaType::UInt || type == QMetaType::ULongLong);
}

bool isTextField(const TFieldDef& f)
{
    return f.DataType == TFieldType::ftString || f.DataType == TFieldType::ftMemo;
}

// -1, 0 or 1 as SQLite orders two numbers: integers exactly, others as reals.
int compareNumbers(const QVariant& a, const QVariant& b)
{
    // Large whole numbers would fall together as reals: 9007199254740993 and 9007199254740992 give
    // the same double, but differ here.
    if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// -1, 0 or 1 as SQLite orders two key values made by keyPart: numbers
// before text, text by its bytes, the shorter of two equal starts first.
int compareKeyParts(const QVariant& a, const QVariant& b)
{
    // keyPart hands out text as bytes and numbers as they are, so the type tells the two kinds
    // apart. Nulls do not get this far, because keyPart refuses them.
    const bool aText = a.typeId() == QMetaType::QByteArray;
    const bool bText = b.typeId() == QMetaType::QByteArray;
    if (!aText && !bText)
        return compareNumbers(a, b);
    if (aText != bText)
        return aText ? 1 : -1;
    const QByteArray x = a.toByteArray(), y = b.toByteArray();
    const int c = std::memcmp(x.constData(), y.constData(), static_cast<size_t>(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

} // namespace

bool Table::Impl::textOrderedByBytes(int field) const
{
    // One mark per field: -1 not asked yet, 0 no, 1 yes. openStructure empties the list, so the
    // answers are sought again for a newly opened file.
    if (textByBytes.size() != static_cast<size_t>(fieldDefs.Count()))
        textByBytes.assign(static_cast<size_t>(fieldDefs.Count()), -1);
    signed char& known = textByBytes[static_cast<size_t>(field)];
    if (known >= 0)
        return known == 1;
    // Noted as "no" before asking, so that each early return below leaves the cautious answer
    // behind.
    known = 0;
    // Text compares by its bytes only in a file that keeps it as UTF-8
    // (UTF-8 bytes order as code points) and in a column that collates by
    // bytes: a column declared with another collation orders otherwise.
    QSqlQuery q = Exec(db, QStringLiteral("PRAGMA encoding"), {});
    if (!q.next() || q.value(0).toString() != QLatin1String("UTF-8"))
        return false;
    q.finish();
    sqlite3* handle = kyrdb::EngineHandle(db);
    const char* collation = nullptr;
    if (handle
        && sqlite3_table_column_metadata(handle, nullptr, sqlName.toUtf8().constData(),
               fieldDefs[field].Name.toUtf8().constData(), nullptr, &collation, nullptr, nullptr, nullptr)
            == SQLITE_OK
        && collation && qstricmp(collation, "BINARY") == 0)
        known = 1;
    return known == 1;
}

// Turns a stored value into a form that compareKeyParts orders as the engine would. False is no
// error: it says that memory cannot answer for this value, and the caller asks the database
// instead.
bool Table::Impl::keyPart(size_t k, const QVariant& stored, QVariant& out) const
{
    const int field = fieldIndex(order[k].field);
    const TFieldDef& f = fieldDefs[field];
    // A text column keeps a number as text: no in-memory answer for it.
    if (isStoredNumber(stored)) {
        out = stored;
        return !isTextField(f);
    }
    // Text is kept as text only in a text column (others turn text that
    // reads as a number into one); a null string is bound as NULL.
    if (stored.typeId() != QMetaType::QString || !isTextField(f))
        return false;
    const QString text = stored.toString();
    // The engine turns a lone surrogate into bytes of its own making.
    if (text.isNull() || !QStringView(text).isValidUtf16())
        return false;
    QByteArray bytes = text.toUtf8();
    if (order[k].caseInsensitive) {
        // NOCASE folds ASCII letters only, and stops at a zero byte.
        if (bytes.contains('\0'))
            return false;
        for (char& c : bytes)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    } else if (!textOrderedByBytes(field)) {
        return false;
    }
    out = bytes;
    return true;
}

// Takes the keys from the record buffer, so the buffer must hold the record being placed. One key
// that keyPart refuses, such as a null, makes the whole key unusable.
bool Table::Impl::memoryKey(QVariantList& key) const
{
    key.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = fieldIndex(order[k].field);
        QVariant part;
        if (!keyPart(k, kyrdb::ToStorage(def(i).DataType, values[i]), part))
            return false;
        key << part;
    }
    return true;
}

// Counts the records that stand before the given one within range and filter, which is its place
// counted from zero. -1 means that no count was made and another way is needed.
int Table::Impl::countBefore(int64_t row)
{
    if (placeBySearchOnly || countOnIndex == 0)
        return -1;
    // The record's own key values are taken from the file, so that each
    // compares with the others exactly as the order clause sorts them:
    // field by field with the key's collation, a null before any value
    // (after it going down), equal keys by row number.
    const QString p = QStringLiteral(":kyr_p");
    QString before = "rowid < " + p;
    // Built from the last key outward. For the order A;B without nulls it reads: A < own A OR (A
    // IS own A AND (B < own B OR (B IS own B AND (rowid < :kyr_p)))).
    for (size_t k = order.size(); k-- > 0;) {
        const OrderKey& key = order[k];
        const int field = requireField(key.field);
        const QString& column = quoted[static_cast<size_t>(field)];
        const QString collated = column + (key.caseInsensitive ? " COLLATE NOCASE" : "");
        const QString own = "(SELECT " + column + " FROM " + quotedTable + " WHERE rowid = " + p + ")";
        QString less = collated + (key.descending ? " > " : " < ") + own;
        // A column that refuses nulls needs no terms for them, and its count
        // then searches the index from one end instead of reading all of it.
        if (!def(field).Required)
            less += key.descending ? " OR (" + own + " IS NULL AND " + column + " IS NOT NULL)"
                                   : " OR (" + column + " IS NULL AND " + own + " IS NOT NULL)";
        // IS and not "=", so that two nulls count as equal and the next key decides between them.
        before = less + " OR (" + collated + " IS " + own + " AND (" + before + "))";
    }
    QVariantMap binds;
    QString where = whereClause(binds);
    where += (where.isEmpty() ? QStringLiteral(" WHERE (") : QStringLiteral(" AND (")) + before + ')';
    binds[p.mid(1)] = QVariant::fromValue<qlonglong>(row);
    const QString sql = "SELECT COUNT(*) FROM " + quotedTable + where;
    // Asked once for an order: -1 not known yet, 0 no index to count on, 1 countable. computeOrder
    // sets it back.
    if (countOnIndex < 0) {
        // Counting is cheap only where an index holds the keys: a table whose
        // records hold pictures would otherwise be read whole at each insert.
        countOnIndex = 1;
        QSqlQuery plan = Exec(db, "EXPLAIN QUERY PLAN " + sql, binds);
        while (plan.next()) {
            // The fourth column of the plan describes the step. A "SCAN" that names no index reads
            // the table itself, while a scan of a constant row costs nothing.
            const QString detail = plan.value(3).toString();
            if (detail.startsWith(QLatin1String("SCAN")) && !detail.contains(QLatin1String("INDEX"))
                && !detail.contains(QLatin1String("CONSTANT")))
                countOnIndex = 0;
        }
        if (countOnIndex == 0)
            return -1;
    }
    QSqlQuery& q = prepared(sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(':' + it.key(), it.value());
    kyrdb::Run(q, db, {});
    const int count = q.next() ? q.value(0).toInt() : -1;
    q.finish();
    return count;
}

// Finds where a record belongs in `rows`, which must not hold it at that time. Three ways are
// tried from cheap to dear: the remembered key of the last record, a count in the file, and a
// search by pairs. -1 means unknown, and the caller then reads the order anew; `current` tells
// whether the count saw no commit of others.
int Table::Impl::insertionPoint(int64_t row, bool orderWasCurrent, bool& current)
{
    current = false;
    if (rows.empty())
        return 0;
    QVariantList key;
    const bool inMemory = !order.empty() && memoryKey(key);
    // Holds only while the remembered key belongs to the record that is now last. If that key is
    // 5, a new 6 goes to the end, and so does another 5 with a higher row number; a 4 is left to
    // the ways below.
    if (inMemory && lastKeyRow == rows.back()) {
        int c = 0;
        for (size_t i = 0; i < order.size() && c == 0; ++i) {
            c = compareKeyParts(key[static_cast<qsizetype>(i)], lastKey[static_cast<qsizetype>(i)]);
            // Turning the sign makes "greater" mean "later in the order" for a descending key too.
            if (order[i].descending)
                c = -c;
        }
        if (c > 0 || (c == 0 && row > lastKeyRow)) {
            lastKeyRow = row;
            lastKey = key;
            return static_cast<int>(rows.size());
        }
    }
    if (order.empty()) {
        // Without an index records keep the order in which they were added.
        return static_cast<int>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
    }
    if (orderWasCurrent) {
        // While the kept order is the file's, the records before this one in
        // the file are those before it in the order: one count places it.
        // The commits of others are looked for after the count, which would
        // have counted them.
        const int counted = countBefore(row);
        current = dataVersion() == orderVersion;
        // A count that does not fit the kept list, or one taken after another connection's commit,
        // is not used; the search by pairs follows.
        if (counted >= 0 && current && counted <= static_cast<int>(rows.size())) {
            if (inMemory && counted == static_cast<int>(rows.size())) {
                lastKeyRow = row;
                lastKey = key;
            }
            return counted;
        }
    }
    // The database compares two records exactly as the order is built.
    const QString sql = "SELECT rowid FROM " + quotedTable + " WHERE rowid IN (?, ?)" + orderClause();
    // Becomes false when a query returns fewer than two records, that is when one of the pair is
    // missing from the file or its range. No comparison can be trusted to place the record then.
    bool known = true;
    const auto before = [&](int64_t a) {
        QSqlQuery& q = prepared(sql);
        kyrdb::Run(q, db, { QVariant::fromValue<qlonglong>(a), QVariant::fromValue<qlonglong>(row) });
        const int64_t first = q.next() ? q.value(0).toLongLong() : -1;
        known = known && q.next();
        q.finish();
        return first == a;
    };
    // The end is tried first, as records appended in key order belong there and need just this one
    // query.
    if (before(rows.back())) {
        if (!known)
            return -1;
        if (inMemory) {
            lastKeyRow = row;
            lastKey = key;
        }
        return static_cast<int>(rows.size());
    }
    // The last record is known to come after the new one, so its place is the highest possible
    // answer. Each query halves what is left: among 8 records three are enough.
    int lo = 0;
    int hi = static_cast<int>(rows.size()) - 1;
    while (lo < hi && known) {
        const int mid = lo + (hi - lo) / 2;
        if (before(rows[static_cast<size_t>(mid)]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return known ? lo : -1;
}

// Answers 1 for inside the range, 0 for outside and -1 when memory cannot tell. Both ends belong
// to the range.
int Table::Impl::inRange() const
{
    QVariantList key;
    if (!memoryKey(key))
        return -1;
    // Row values compare as SQLite compares them: field by field, the first
    // that differs decides.
    const auto compareTo = [&](const QVariantList& bound, int& result) {
        // A bound with fewer values than keys compares just those: a record (5, 9) equals the
        // bound {5} and is inside. An empty bound compares as equal and so limits nothing.
        const int n = static_cast<int>(std::min<qsizetype>(bound.size(), static_cast<qsizetype>(order.size())));
        result = 0;
        for (int i = 0; i < n && result == 0; ++i) {
            const TFieldDef& f = fieldDefs[fieldIndex(order[static_cast<size_t>(i)].field)];
            QVariant b;
            if (!keyPart(static_cast<size_t>(i), kyrdb::ToStorage(f.DataType, kyrdb::Normalize(f, bound[i])), b))
                return false;
            result = compareKeyParts(key[i], b);
        }
        return true;
    };
    int fromStart = 0, fromEnd = 0;
    if (!compareTo(rangeStart, fromStart) || !compareTo(rangeEnd, fromEnd))
        return -1;
    return fromStart >= 0 && fromEnd <= 0 ? 1 : 0;
}

// Puts a record that was just written into its place in `rows` without reading the whole order,
// and falls back to rebuild wherever the place cannot be told. The cursor ends on the record, and
// listeners get the usual Reset and Moved.
void Table::Impl::placeChanged(int64_t row, bool inserted, bool keyMoved, bool orderWasCurrent)
{
    // A filter may take the record in or out: ask the file. A range over
    // numbers is told here: appending many records to a ranged table (a
    // recipe's points) would otherwise read the whole range again at each.
    if ((filtered && !filterText.trimmed().isEmpty()) || (rangeActive && inRange() != 1)) {
        rebuild(row);
        return;
    }
    auto it = rows.end();
    // The written record is mostly the current one, so the cursor's place is tried before the list
    // is searched.
    if (!inserted)
        it = pos >= 0 && rows[static_cast<size_t>(pos)] == row ? rows.begin() + pos
                                                               : std::find(rows.begin(), rows.end(), row);
    if (!inserted && it == rows.end()) {
        rebuild(row);
        return;
    }
    // An edit that left the keys alone cannot move the record; the notices still go out, as its
    // values changed.
    if (!inserted && !keyMoved) {
        resetTo(static_cast<int>(it - rows.begin()));
        return;
    }
    // Taken out of its old place first: insertionPoint compares with the other records and would
    // otherwise meet the record itself.
    if (it != rows.end())
        rows.erase(it);
    bool current = false;
    const int at = insertionPoint(row, orderWasCurrent, current);
    if (at < 0) {
        rebuild(row);
        return;
    }
    rows.insert(rows.begin() + at, row);
    // Placed where a reading of the file puts it, the order stays the file's
    // as long as it was before this change.
    if (orderWasCurrent && (current || dataVersion() == orderVersion))
        orderChanges = connection->changes;
    resetTo(at);
}

// Gives the row number of the first matching record in the table's order, or -1. The range and the
// filter apply too, so records that they hide are not found.
int64_t Table::Impl::firstMatch(const QString& condition, const QVariantMap& extra) const
{
    QVariantMap binds = extra;
    QString where = whereClause(binds);
    where = where.isEmpty() ? " WHERE " + condition : where + " AND " + condition;
    QSqlQuery q = Exec(db, "SELECT rowid FROM " + QuoteTableName(sqlName) + where + orderClause() + " LIMIT 1", binds);
    return q.next() ? q.value(0).toLongLong() : -1;
}

QString Table::Impl::matchCondition(const QStringList& names, const QVariantList& vals, TLocateOptions options,
    QVariantMap& binds, const QString& prefix) const
{
    // Raised before any SQL is built, which also assures the callers that the list has a first
    // name.
    if (names.size() != vals.size() || names.isEmpty())
        throw EDatabaseError(qualifiedName() + ": " + QString::number(names.size()) + " fields but "
            + QString::number(vals.size()) + " values to find");
    QStringList conds;
    for (int i = 0; i < names.size(); ++i) {
        const TFieldDef& f = fieldDefs[requireField(names[i])];
        const QString col = QuoteFieldName(f.Name);
        const QVariant v = kyrdb::Normalize(f, vals[i]);
        // A comparison by "=" with null matches nothing in SQL, so a null to find needs a term of
        // its own and no bound value.
        if (VarIsNull(v)) {
            conds << col + " IS NULL";
            continue;
        }
        const QString p = prefix + QString::number(i);
        binds[p] = kyrdb::ToStorage(f.DataType, v);
        const bool text = f.DataType == TFieldType::ftString || f.DataType == TFieldType::ftMemo;
        const QString collate = (text && (options & loCaseInsensitive)) ? " COLLATE NOCASE" : "";
        // Compares as many leading characters as the value has: "Sm" finds "Smith", since
        // substr(name, 1, 2) is "Sm". The option has no effect on fields that are not text.
        if (text && (options & loPartialKey))
            conds << "substr(" + col + ", 1, length(:" + p + "))" + collate + " = :" + p;
        else
            conds << col + collate + " = :" + p;
    }
    return conds.join(" AND ");
}

// ---------------------------------------------------------------------------
// Construction and properties

Table::Table()
    : d(std::make_unique<Impl>(this))
{
}

Table::Table(const QString& filePath)
    : Table()
{
    d->tableName = filePath;
}

Table::Table(const QString& databaseName, const QString& tableName)
    : Table()
{
    d->databaseName = databaseName;
    d->tableName = tableName;
}

Table::~Table()
{
    // An exception that left the destructor would end the program.
    try {
        d->closeNow();
    } catch (...) {
        // Nothing is pending at this point that an error could still save.
    }
}

void Table::SetDatabaseName(const QString& name)
{
    d->checkInactive();
    d->databaseName = name;
}
QString Table::DatabaseName() const
{
    return d->databaseName;
}

void Table::SetTableName(const QString& name)
{
    d->checkInactive();
    d->tableName = name;
}
QString Table::TableName() const
{
    return d->tableName;
}

void Table::SetTableType(TTableType type)
{
    d->checkInactive();
    d->tableType = type;
}
TTableType Table::TableType() const
{
    return d->tableType;
}

// A type that was set decides; otherwise the file's extension does, without regard to case.
// "parts.DBF" gives DBASE, and a name with no known extension gives PARADOX.
QString Table::DriverName() const
{
    switch (d->tableType) {
    case TTableType::ttParadox:
        return QStringLiteral("PARADOX");
    case TTableType::ttDBase:
        return QStringLiteral("DBASE");
    case TTableType::ttFoxPro:
        return QStringLiteral("FOXPRO");
    case TTableType::ttASCII:
        return QStringLiteral("ASCIIDRV");
    case TTableType::ttDefault:
        break;
    }
    const QString suffix = QFileInfo(d->tableName).suffix().toLower();
    if (suffix == QLatin1String("dbf"))
        return QStringLiteral("DBASE");
    if (suffix == QLatin1String("txt"))
        return QStringLiteral("ASCIIDRV");
    return QStringLiteral("PARADOX");
}

void Table::SetCommitMode(TCommitMode mode)
{
    d->checkInactive();
    d->commitMode = mode;
}
TCommitMode Table::CommitMode() const
{
    // Tells how the open file commits now, which need not be what SetCommitMode asked for. The
    // state is the connection's, so a LoggedCommitSpan on the same file shows here as well. A
    // closed table answers Synced.
    return d->connection && d->connection->logged ? TCommitMode::Logged : TCommitMode::Synced;
}

void Table::SetExclusive(bool exclusive)
{
    d->checkInactive();
    d->exclusive = exclusive;
}
bool Table::Exclusive() const
{
    return d->exclusive;
}

void Table::SetReadOnly(bool readOnly)
{
    d->checkInactive();
    d->readOnly = readOnly;
}
bool Table::ReadOnly() const
{
    return d->readOnly;
}

QString Table::FilePath() const
{
    // An open table keeps the path it was opened with, even if its alias has been moved to another
    // folder since.
    if (d->state != TDataSetState::dsInactive)
        return d->filePath;
    return TableFilePath(d->databaseName, d->tableName);
}

bool Table::Exists() const
{
    try {
        return QFileInfo(FilePath()).isFile();
    } catch (const EDatabaseError&) {
        // An alias that is not known counts as "does not exist" here, where FilePath itself would
        // raise.
        return false;
    }
}

// ---------------------------------------------------------------------------
// Opening and closing

void Table::Impl::openStructure()
{
    // Reads the fields and indexes from the file and builds everything that is laid out by field
    // number. Needs db and filePath, which Open sets just before.
    sqlName = kyrdb::StoredTableName(db, filePath);
    kyrdb::Structure s = kyrdb::ReadStructure(db, sqlName);
    fieldDefs = std::move(s.fields);
    indexDefs = std::move(s.indexes);
    pending = std::move(s.pending);
    for (const TFieldDef& f : fieldDefs.defs) {
        if (f.DataType == TFieldType::ftUnknown)
            throw EDBEngineError(EDBEngineError::Kind::NotATable,
                "Not a valid table file: " + filePath + " (field '" + f.Name + "' of unknown type)");
    }
    fields.clear();
    quoted.clear();
    insertSql.clear();
    insertFields.clear();
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        fields.push_back(std::unique_ptr<TField>(new TField(self, i)));
        // Quoting also checks the name, so a field name that the rules refuse stops the opening
        // here.
        quoted.push_back(QuoteFieldName(fieldDefs[i].Name));
    }
    quotedTable = QuoteTableName(sqlName);
    textByBytes.clear();
    primaryFields.clear();
    // The primary index is the one with an empty name; without it primaryFields stays empty.
    const int primary = indexDefs.IndexOf(QString());
    if (primary >= 0)
        primaryFields = indexDefs[primary].Fields.split(';');
}

void Table::Open()
{
    if (d->state != TDataSetState::dsInactive)
        return;
    const QString path = TableFilePath(d->databaseName, d->tableName);
    if (!QFileInfo(path).isFile())
        throw EDBEngineError(EDBEngineError::Kind::NoSuchTable, "Table does not exist.\nFile: " + path);
    CheckTableName(QFileInfo(path).completeBaseName());
    // The table is entered as open before the connection is taken, so a conflict over exclusive
    // use shows before the file is touched; a failure to connect takes the entry back.
    kyrdb::RegisterOpen(path, d->exclusive);
    try {
        d->db = kyrdb::AcquireConnection(path);
    } catch (...) {
        kyrdb::UnregisterOpen(path, d->exclusive);
        throw;
    }
    d->filePath = path;
    d->connection = kyrdb::StateOf(d->db);
    if (d->commitMode == TCommitMode::Logged && d->connection && !d->connection->logged)
        d->connection->logged = kyrdb::UseLoggedCommits(d->db);
    d->openedExclusive = d->exclusive;
    d->thread = QThread::currentThread();
    d->threadId = std::this_thread::get_id();
    // Set before the structure is read: closeNow does nothing for an inactive table, and the
    // handler below needs it to release the connection and the entry if a later step fails.
    d->state = TDataSetState::dsBrowse;
    try {
        d->openStructure();
        // The steps build on one another: the order needs the fields and indexes, the buffer is
        // sized by the fields, and rebuild reads in the computed order.
        d->computeOrder();
        d->pos = -1;
        d->clearBuffer();
        d->rebuild(-1);
        d->setPos(0);
        // Set last, because rebuild goes through resetTo, which clears both flags when there are
        // records.
        d->bof = true;
        d->eof = d->rows.empty();
    } catch (...) {
        d->closeNow();
        throw;
    }
}

// Closes without asking about the thread, which the destructor needs; Close checks it first.
// Calling it on a closed table does nothing.
void Table::Impl::closeNow()
{
    if (state == TDataSetState::dsInactive)
        return;
    // A table closed in the middle of a bulk append makes its indexes again
    // first: the batch may still be committed through another table object
    // on the same file.
    try {
        endBulk();
    } catch (const std::exception& e) {
        qCWarning(lcTable) << "indexes not made again on closing:" << e.what();
    }
    state = TDataSetState::dsInactive;
    // The statements go first, then the table's own handle on the connection, and only then is the
    // connection released: each would otherwise still be in use when the next is let go.
    forgetStatements();
    db = QSqlDatabase();
    connection = nullptr;
    // Connections are held per thread, so from another thread there is none of this table's to
    // release.
    if (thread == QThread::currentThread())
        kyrdb::ReleaseConnection(filePath);
    kyrdb::UnregisterOpen(filePath, openedExclusive);
    // Field objects end with the closing. References taken from Fields or FieldByName must not be
    // used after it, not even when the table is opened again.
    fields.clear();
    rows.clear();
    lastKeyRow = -1;
    pos = -1;
    eof = bof = true;
    bufferValid = false;
    thread = nullptr;
    threadId = {};
    sqlName.clear();
    // Told last, so that a listener which asks finds a closed table without records.
    notify(TableChange::Reset);
}

void Table::Close()
{
    if (d->state == TDataSetState::dsInactive)
        return;
    d->checkThread();
    d->closeNow();
}

void Table::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

bool Table::Active() const
{
    return d->state != TDataSetState::dsInactive;
}
TDataSetState Table::State() const
{
    return d->state;
}
TFieldDefs& Table::FieldDefs()
{
    return d->fieldDefs;
}
TIndexDefs& Table::IndexDefs()
{
    return d->indexDefs;
}

// ---------------------------------------------------------------------------
// Fields

int Table::FieldCount() const
{
    return d->state == TDataSetState::dsInactive ? 0 : static_cast<int>(d->fields.size());
}

TField& Table::Fields(int index)
{
    d->checkActive();
    // Raises for a number out of range, unlike FindField, which answers null for an unknown name
    // or a closed table.
    if (index < 0 || index >= static_cast<int>(d->fields.size()))
        throw EDatabaseError(d->qualifiedName() + ": Field index out of range");
    return *d->fields[static_cast<size_t>(index)];
}

TField& Table::FieldByName(const QString& name)
{
    d->checkActive();
    return *d->fields[static_cast<size_t>(d->requireField(name))];
}

TField* Table::FindField(const QString& name)
{
    if (d->state == TDataSetState::dsInactive)
        return nullptr;
    const int i = d->fieldIndex(name.trimmed());
    return i < 0 ? nullptr : d->fields[static_cast<size_t>(i)].get();
}

QStringList Table::FieldNames() const
{
    QStringList names;
    // The definitions outlive the closing, so the names of the last opened structure can still be
    // read from a closed table.
    for (const TFieldDef& f : d->fieldDefs.defs)
        names << f.Name;
    return names;
}

void Table::SetDisplayFormat(const QString& fieldName, const QString& format)
{
    // The name is not compared with the table's fields, so a format can be set before opening and
    // stays through a closing. An empty format removes the entry.
    const QString key = fieldName.trimmed().toLower();
    if (format.isEmpty())
        d->displayFormats.erase(key);
    else
        d->displayFormats[key] = format;
}

QString Table::DisplayFormat(const QString& fieldName) const
{
    const auto it = d->displayFormats.find(fieldName.trimmed().toLower());
    return it == d->displayFormats.end() ? QString() : it->second;
}

// ---------------------------------------------------------------------------
// Moving

void Table::First()
{
    d->checkActive();
    d->checkBrowseMode();
    d->setPos(0);
    d->bof = true;
    d->eof = d->rows.empty();
}

void Table::Last()
{
    d->checkActive();
    d->checkBrowseMode();
    d->setPos(static_cast<int>(d->rows.size()) - 1);
    d->eof = true;
    d->bof = d->rows.empty();
}

void Table::Next()
{
    MoveBy(1);
}

void Table::Prior()
{
    MoveBy(-1);
}

// Moves by a number of records and returns how far the cursor really went. Of 10 records, standing
// on the ninth, MoveBy(5) goes one step to the tenth, returns 1 and sets eof.
int Table::MoveBy(int distance)
{
    d->checkActive();
    d->checkBrowseMode();
    const int count = static_cast<int>(d->rows.size());
    if (count == 0) {
        d->eof = d->bof = true;
        return 0;
    }
    const int target = d->pos + distance;
    const int clamped = std::clamp(target, 0, count - 1);
    const int moved = clamped - d->pos;
    if (distance != 0) {
        // Eof needs a step beyond the last record, not the arrival on it. A loop that runs Next
        // until Eof therefore sees the last record too. A distance of 0 leaves both flags alone.
        d->eof = distance > 0 && target > count - 1;
        d->bof = distance < 0 && target < 0;
    }
    d->setPos(clamped);
    return moved;
}

bool Table::Eof() const
{
    return d->state == TDataSetState::dsInactive || d->eof;
}
bool Table::Bof() const
{
    return d->state == TDataSetState::dsInactive || d->bof;
}
bool Table::IsEmpty() const
{
    return d->rows.empty();
}

int Table::RecNo() const
{
    // Counts from one. 0 stands for a closed or an empty table, as pos is -1 there, and -1 for a
    // record that is being inserted and has no number yet.
    if (d->state == TDataSetState::dsInactive || d->state == TDataSetState::dsInsert)
        return d->state == TDataSetState::dsInsert ? -1 : 0;
    return d->pos + 1;
}

void Table::SetRecNo(int recNo)
{
    d->checkActive();
    d->checkBrowseMode();
    // A number outside the table is not refused: setPos takes it to the first or last record.
    d->setPos(recNo - 1);
    d->eof = d->bof = d->rows.empty();
}

int Table::RecordCount() const
{
    d->checkActive();
    return static_cast<int>(d->rows.size());
}

int64_t Table::Bookmark() const
{
    // The row number serves as the bookmark, so it still finds the record after a change of order,
    // where a record number would point to another.
    return d->state == TDataSetState::dsInactive ? -1 : d->currentRow();
}

bool Table::GotoBookmark(int64_t bookmark)
{
    d->checkActive();
    d->checkBrowseMode();
    // Searches the kept list from its start, so the cost grows with the table. A record that the
    // range or the filter hides is not in the list: the answer is false and the cursor stays.
    const auto it = std::find(d->rows.begin(), d->rows.end(), bookmark);
    if (it == d->rows.end())
        return false;
    d->setPos(static_cast<int>(it - d->rows.begin()));
    d->eof = d->bof = false;
    return true;
}

void Table::Refresh()
{
    d->checkActive();
    d->checkBrowseMode();
    // The key of a record this object appended last stays known through a
    // fresh reading while nothing changed the file since: the next record
    // appended in key order is placed without asking the file.
    const int64_t keyRow = d->lastKeyRow;
    // Taken out beforehand, because rebuild forgets the last key.
    QVariantList key = std::move(d->lastKey);
    d->rebuild(d->currentRow(), true);
    // Put back only if the same record is still last and neither this connection nor another wrote
    // since it was posted. Otherwise insertionPoint would trust a key that may no longer be the
    // greatest.
    if (keyRow >= 0 && !d->rows.empty() && d->rows.back() == keyRow && d->postedStillCurrent(keyRow)) {
        d->lastKeyRow = keyRow;
        d->lastKey = std::move(key);
    }
}

// ---------------------------------------------------------------------------
// Order

void Table::SetIndexName(const QString& name)
{
    // The index name and the list of field names exclude each other; the one set last counts. On a
    // closed table it is just kept and takes effect at the next Open.
    d->indexName = name.trimmed();
    d->indexFieldNames.clear();
    if (d->state == TDataSetState::dsInactive)
        return;
    d->checkThread();
    d->checkBrowseMode();
    d->computeOrder();
    // The cursor stays on its record, whose number may well change in the new order.
    d->rebuild(d->currentRow());
}

QString Table::IndexName() const
{
    return d->indexName;
}

void Table::SetIndexFieldNames(const QString& fields)
{
    d->indexFieldNames = fields.trimmed();
    d->indexName.clear();
    if (d->state == TDataSetState::dsInactive)
        return;
    d->checkThread();
    d->checkBrowseMode();
    d->computeOrder();
    d->rebuild(d->currentRow());
}

QString Table::IndexFieldNames() const
{
    return d->indexFieldNames;
}

QStringList Table::IndexFields() const
{
    QStringList out;
    for (const OrderKey& k : d->order)
        out << k.field;
    return out;
}

// ---------------------------------------------------------------------------
// Finding

bool Table::Locate(const QString& fields, const QVariant& value, TLocateOptions options)
{
    return Locate(fields, QVariantList { value }, options);
}

// Moves to the first record, in the table's order, whose fields match, and leaves the cursor alone
// if there is none. The search asks the file, so a match must also be in the kept list for
// GotoBookmark to reach it.
bool Table::Locate(const QString& fields, const QVariantList& values, TLocateOptions options)
{
    d->checkActive();
    d->checkBrowseMode();
    QVariantMap binds;
    const QStringList names = d->splitFields(fields);
    const QString cond = d->matchCondition(names, values, options, binds, kInternal + "l");
    // A search by a field whose index waits would read every record, at
    // every call: the index is made for it first.
    d->makeIndexLeadingWith(names.value(0));
    return GotoBookmark(d->firstMatch(cond, binds));
}

// Finds a record by exact values and returns one of its fields without moving the cursor or
// leaving an edit. Null comes back both when nothing matches and when the field itself is null.
QVariant Table::Lookup(const QString& fields, const QVariantList& values, const QString& resultField)
{
    d->checkActive();
    QVariantMap binds;
    const QStringList names = d->splitFields(fields);
    const QString cond = d->matchCondition(names, values, 0, binds, kInternal + "l");
    const int result = d->requireField(resultField);
    d->makeIndexLeadingWith(names.value(0));
    const int64_t row = d->firstMatch(cond, binds);
    if (row < 0)
        return NullVariant();
    QSqlQuery q = Exec(d->db,
        "SELECT " + QuoteFieldName(d->def(result).Name) + " FROM " + QuoteTableName(d->sqlName)
            + " WHERE rowid = :kyr_r",
        { { "kyr_r", QVariant::fromValue<qlonglong>(row) } });
    return q.next() ? kyrdb::FromStorage(d->def(result).DataType, q.value(0)) : NullVariant();
}

bool Table::FindKey(const QVariantList& values)
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->order.empty())
        throw EDatabaseError(d->qualifiedName() + ": No index currently active");
    // Fewer values than keys are allowed and match the leading ones: with the order A;B, one value
    // finds the first record with that A.
    if (values.size() > static_cast<qsizetype>(d->order.size()) || values.isEmpty())
        throw EDatabaseError(d->qualifiedName() + ": Too many or too few key values");
    QStringList names;
    for (qsizetype i = 0; i < values.size(); ++i)
        names << d->order[static_cast<size_t>(i)].field;
    TLocateOptions options = 0;
    // Keys that come from an index share one case rule, so the first speaks for all; those from
    // field names compare with case.
    if (d->order.front().caseInsensitive)
        options |= loCaseInsensitive;
    QVariantMap binds;
    const QString cond = d->matchCondition(names, values, options, binds, kInternal + "k");
    d->makeOrderIndex();
    return GotoBookmark(d->firstMatch(cond, binds));
}

// Goes to the first record at or after the values in the table's order. With the keys 10, 20, 30,
// a search for 15 stops at 20, and one for 35 goes to the last record. Values beyond the keys are
// ignored.
void Table::FindNearest(const QVariantList& values)
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->order.empty())
        throw EDatabaseError(d->qualifiedName() + ": No index currently active");
    const int n = static_cast<int>(std::min<qsizetype>(values.size(), static_cast<qsizetype>(d->order.size())));
    if (n == 0)
        throw EDatabaseError(d->qualifiedName() + ": Too many or too few key values");
    QVariantMap binds;
    QStringList params;
    for (int i = 0; i < n; ++i) {
        const TFieldDef& f = d->fieldDefs[d->fieldIndex(d->order[static_cast<size_t>(i)].field)];
        const QString p = kInternal + "n" + QString::number(i);
        binds[p] = kyrdb::ToStorage(f.DataType, kyrdb::Normalize(f, values[i]));
        params << ':' + p;
    }
    // In a descending order "at or after" means smaller or equal, so the comparison turns around
    // with the first key.
    const QString cond = rowExpression(d->order, n) + (d->order.front().descending ? " <= " : " >= ")
        + (n == 1 ? params.first() : '(' + params.join(", ") + ')');
    d->makeOrderIndex();
    if (!GotoBookmark(d->firstMatch(cond, binds)))
        Last();
}

// Limits the table to the records between two keys, both included, and goes to the first of them.
// It needs an order, since the values are matched to its fields by position.
void Table::SetRange(const QVariantList& start, const QVariantList& end)
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->order.empty())
        throw EDatabaseError(d->qualifiedName() + ": No index currently active");
    // Set before the rebuild, as whereClause reads these three members. They stay in force through
    // later rebuilds until CancelRange.
    d->rangeActive = true;
    d->rangeStart = start;
    d->rangeEnd = end;
    d->rebuild(-1);
    First();
}

void Table::CancelRange()
{
    d->checkActive();
    d->checkBrowseMode();
    if (!d->rangeActive)
        return;
    d->rangeActive = false;
    d->rebuild(d->currentRow());
}

void Table::SetFilter(const QString& expression, const QVariantMap& parameters)
{
    // The condition is SQL written by the program; values go in as parameters.
    static const QRegularExpression forbidden(QStringLiteral("[;'\"`\\[\\]]|--|/\\*"));
    // Refuses quotes, brackets, semicolons and comment marks anywhere in the text. "Price > :p"
    // passes with p as a parameter, while "Name = 'x'" raises.
    if (expression.contains(forbidden))
        throw EDatabaseError("Filter: values must be parameters, not literals: " + expression);
    static const QRegularExpression paramName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (!paramName.match(it.key()).hasMatch() || it.key().startsWith(kInternal, Qt::CaseInsensitive))
            throw EDatabaseError("Filter: invalid parameter name '" + it.key() + "'");
    }
    // Kept even when the table is closed or not filtered; it takes effect once the table is open
    // and Filtered is on.
    d->filterText = expression;
    d->filterParams = parameters;
    if (d->state != TDataSetState::dsInactive && d->filtered) {
        d->checkThread();
        d->checkBrowseMode();
        d->rebuild(d->currentRow());
    }
}

QString Table::Filter() const
{
    return d->filterText;
}

void Table::SetFiltered(bool filtered)
{
    // Setting the same value again costs no reading of the table.
    if (filtered == d->filtered)
        return;
    d->filtered = filtered;
    if (d->state != TDataSetState::dsInactive) {
        d->checkThread();
        d->checkBrowseMode();
        d->rebuild(d->currentRow());
    }
}

bool Table::Filtered() const
{
    return d->filtered;
}

// ---------------------------------------------------------------------------
// Observers

int Table::AddChangeListener(ChangeListener listener)
{
    // Numbers are handed out upward and not used again, so removing a listener twice cannot hit
    // one that was added later.
    const int id = d->nextListener++;
    d->listeners[id] = std::move(listener);
    return id;
}

void Table::RemoveChangeListener(int id)
{
    d->listeners.erase(id);
}

void Table::DisableControls()
{
    // Calls may be nested; notices flow again when EnableControls has been called as often.
    ++d->controlsOff;
}

void Table::EnableControls()
{
    if (d->controlsOff == 0 || --d->controlsOff > 0)
        return;
    // The flags are cleared before anyone is told, so a listener that turns the controls off and
    // on again does not set off the same notice a second time.
    const bool reset = std::exchange(d->missedReset, false);
    const bool moved = std::exchange(d->missedMove, false);
    if (reset)
        d->tell(TableChange::Reset);
    // A reset is followed by a Moved even if no move was missed, the same pair that resetTo sends.
    if (reset || moved)
        d->tell(TableChange::Moved);
}

bool Table::ControlsDisabled() const
{
    return d->controlsOff > 0;
}

TableControlsOff::~TableControlsOff()
{
    // This may run while another exception is on its way out, and a second one from a listener
    // would then end the program.
    try {
        table.EnableControls();
    } catch (const std::exception& e) {
        qCWarning(lcTable) << "a listener of the table failed on being told of the changes:" << e.what();
    }
}

// Gives a cell by record number, counted from one, without moving the cursor. A blob comes back
// with its content where DisplayValueAt gives a label. A place outside the table gives an invalid
// value instead of raising.
QVariant Table::ValueAt(int recNo, int fieldIndex)
{
    if (d->state == TDataSetState::dsInactive || recNo < 1 || recNo > static_cast<int>(d->rows.size()) || fieldIndex < 0
        || fieldIndex >= d->fieldDefs.Count())
        return {};
    if (!kyrdb::IsBlobType(d->def(fieldIndex).DataType))
        return DisplayValueAt(recNo, fieldIndex);
    d->checkThread();
    const int64_t row = d->rows[static_cast<size_t>(recNo - 1)];
    QSqlQuery q = Exec(d->db,
        "SELECT " + d->quoted[static_cast<size_t>(fieldIndex)] + " FROM " + QuoteTableName(d->sqlName)
            + " WHERE rowid = :kyr_r",
        { { "kyr_r", QVariant::fromValue<qlonglong>(row) } });
    return q.next() ? q.value(0) : QVariant();
}

QVariant Table::DisplayValueAt(int recNo, int fieldIndex)
{
    if (d->state == TDataSetState::dsInactive || recNo < 1 || recNo > static_cast<int>(d->rows.size()) || fieldIndex < 0
        || fieldIndex >= d->fieldDefs.Count())
        return {};
    d->checkThread();
    const int64_t row = d->rows[static_cast<size_t>(recNo - 1)];
    // The record under edit shows what has been typed so far; the cache and the file still hold
    // the old values.
    if (d->state == TDataSetState::dsEdit && row == d->currentRow()
        && !kyrdb::IsBlobType(d->def(fieldIndex).DataType)) {
        d->loadBuffer();
        return d->values[fieldIndex];
    }
    auto it = d->displayCache.find(row);
    if (it == d->displayCache.end()) {
        // The cache is emptied as a whole once it holds more than 512 records. That bounds the
        // memory without keeping track of use, and the visible cells fill it again.
        if (d->displayCache.size() > 512)
            d->displayCache.clear();
        QSqlQuery q = Exec(d->db,
            "SELECT " + d->selectList(false) + " FROM " + QuoteTableName(d->sqlName) + " WHERE rowid = :kyr_r",
            { { "kyr_r", QVariant::fromValue<qlonglong>(row) } });
        QVariantList vals;
        // A record that someone deleted meanwhile leaves an empty list, which is cached as well.
        // The size check below turns it into an empty cell.
        if (q.next()) {
            for (int i = 0; i < d->fieldDefs.Count(); ++i)
                vals << (kyrdb::IsBlobType(d->def(i).DataType) ? q.value(i)
                                                               : kyrdb::FromStorage(d->def(i).DataType, q.value(i)));
        }
        it = d->displayCache.emplace(row, vals).first;
    }
    if (fieldIndex >= it->second.size())
        return {};
    // As the grids showed them: the kind in capitals when there is content.
    QString kind;
    switch (d->def(fieldIndex).DataType) {
    case TFieldType::ftBlob:
        kind = QStringLiteral("(blob)");
        break;
    case TFieldType::ftMemo:
        kind = QStringLiteral("(memo)");
        break;
    case TFieldType::ftGraphic:
        kind = QStringLiteral("(graphic)");
        break;
    default:
        return it->second[fieldIndex];
    }
    // For blobs selectList asked whether there is a value, so 1 shows "(MEMO)" and 0 shows
    // "(memo)".
    return it->second[fieldIndex].toBool() ? kind.toUpper() : kind;
}

std::vector<QVariantList> Table::ReadRecords(const QStringList& fields)
{
    std::vector<QVariantList> out;
    out.reserve(d->rows.size());
    (void)ForEachRecord(fields, [&out](const QVariantList& vals) { out.push_back(vals); });
    return out;
}

// Reads the chosen fields of all records in range and filter, in the table's order, straight from
// the file. The cursor and the buffer are not touched. The number returned is that of the records
// read, which can differ from RecordCount if others committed since.
int Table::ForEachRecord(const QStringList& fields, const std::function<void(const QVariantList&)>& take)
{
    d->checkThread();
    d->checkActive();
    QStringList cols;
    std::vector<TFieldType> types;
    for (const QString& f : fields) {
        const int i = d->requireField(f);
        types.push_back(d->def(i).DataType);
        cols << d->quoted[static_cast<size_t>(i)];
    }
    QVariantMap binds;
    const QString where = d->whereClause(binds);
    // One list serves for all records and is overwritten by the next. A `take` that wants to keep
    // a record must copy it, as ReadRecords does.
    QVariantList vals(static_cast<qsizetype>(types.size()));
    int count = 0;
    eachRow(d->db, "SELECT " + cols.join(", ") + " FROM " + d->quotedTable + where + d->orderClause(), binds,
        [&](sqlite3_stmt* row) {
            for (size_t k = 0; k < types.size(); ++k)
                kyrdb::ReadColumn(row, static_cast<int>(k), types[k], vals[static_cast<qsizetype>(k)]);
            take(vals);
            ++count;
        });
    return count;
}
