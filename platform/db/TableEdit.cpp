// Field values of the current record and the changes: Append, Edit, Post, Delete.

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>

#include "platform/base/SysUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/TableBulkRows.h"
#include "platform/db/TableImpl.h"

using kyrdb::Exec;

// ---------------------------------------------------------------------------
// TField

const QString& TField::FieldName() const
{
    return table->d->def(index).Name;
}
TFieldType TField::DataType() const
{
    return table->d->def(index).DataType;
}
int TField::Size() const
{
    return table->d->def(index).Size;
}
bool TField::Required() const
{
    return table->d->def(index).Required;
}
bool TField::IsBlob() const
{
    return kyrdb::IsBlobType(DataType());
}
bool TField::IsInteger() const
{
    return kyrdb::IsIntegerType(DataType());
}

// The way the other readers get the value: it has the field loaded if it is not yet in the buffer,
// and gives every kind of null as the one NullVariant.
QVariant TField::Value() const
{
    table->d->checkActive();
    table->d->loadField(index);
    const QVariant& v = table->d->values[index];
    return v.isNull() ? NullVariant() : v;
}

bool TField::IsNull() const
{
    return Value().isNull();
}

// Null gives a null text, whatever the type, so a caller that must tell it from an empty one asks
// IsNull.
QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    switch (DataType()) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return FloatToStr(v.toDouble());
    case TFieldType::ftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftDate:
        // Qt's own codes, where MM is the month and mm would be the minutes; the FormatDateTime
        // call below uses mm for the month and nn for the minutes.
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case TFieldType::ftTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case TFieldType::ftDateTime:
        return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), v.toDateTime());
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
        return DecodeText(v.toByteArray());
    default:
        return v.toString();
    }
}

int64_t TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    switch (DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: {
        int64_t out = 0;
        // Text that is no whole number raises an error here and does not pass as 0; only a null
        // field reads as 0.
        if (!TryStrToInt64(v.toString(), out))
            throw EConvertError("'" + v.toString() + "' is not a valid integer value");
        return out;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return Round(v.toDouble());
    default:
        return v.toLongLong();
    }
}

int TField::AsInteger() const
{
    return static_cast<int>(AsLargeInt());
}

// Numbers come back as they are and texts are parsed. Dates become the serial number, so with day
// 0 on 1899-12-30 a date field of 1900-01-01 gives 2, and a date and time at noon of that day
// gives 2.5.
double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0.0;
    if (DataType() == TFieldType::ftString || DataType() == TFieldType::ftMemo)
        return StrToFloat(v.toString());
    if (DataType() == TFieldType::ftDateTime || DataType() == TFieldType::ftDate) {
        // The platform's date-time number: days since 1899-12-30.
        return DateTimeToSerial(AsDateTime());
    }
    return v.toDouble();
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    // A text is read by the rules for storing into a boolean field, by way of a definition made
    // just for this call. A null result of Normalize reads as false.
    if (DataType() == TFieldType::ftString || DataType() == TFieldType::ftMemo)
        return kyrdb::Normalize(TFieldDef { FieldName(), TFieldType::ftBoolean }, v).toBool();
    return v.toBool();
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    switch (DataType()) {
    case TFieldType::ftDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case TFieldType::ftTime:
        // A time alone is put on day 0 of the serial numbers, so that its serial is only the
        // fraction of the day.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case TFieldType::ftDateTime:
        return v.toDateTime();
    default:
        // Other types go through their text, read as a value for a date and time field would be.
        return kyrdb::Normalize(TFieldDef { FieldName(), TFieldType::ftDateTime }, v.toString()).toDateTime();
    }
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    // Decided by the value held and not by the field's type: text is given as UTF-8, the rest as
    // QVariant converts it.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

// Changes the buffer only; the file is written by Post. The value is converted to the field's type
// before it is put in, so one that Normalize refuses leaves the field and its marks as they were.
void TField::SetValue(const QVariant& value)
{
    Table::Impl& d = *table->d;
    d.checkActive();
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert)
        throw EDatabaseError(d.qualifiedName() + ": Dataset not in edit or insert mode");
    // The buffer must hold the current record before one of its fields is replaced.
    d.loadBuffer();
    d.values[index] = kyrdb::Normalize(d.def(index), value);
    d.loaded[static_cast<size_t>(index)] = 1;
    // This mark puts the field into the UPDATE of Post, and makes checkBrowseMode post the record
    // where it would otherwise cancel it.
    d.changed[static_cast<size_t>(index)] = 1;
}

// ---------------------------------------------------------------------------
// Changes

void Table::Impl::checkBrowseMode()
{
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        return;
    // Leaving an edit posts it only if some field was set. An Append followed by a move, with
    // nothing set between, therefore leaves no empty record. Post may raise, and the operation
    // that called this then does not go on.
    if (std::find(changed.begin(), changed.end(), 1) != changed.end())
        self->Post();
    else
        self->Cancel();
}

// Only prepares an empty buffer; the file gets the record at Post.
void Table::Append()
{
    d->checkWritable();
    // Must come before the buffer is cleared, since posting the previous edit reads its values
    // from there.
    d->checkBrowseMode();
    d->clearBuffer();
    d->bufferValid = true;
    // A new record has no row in the file to load from, so every field counts as loaded. Post also
    // needs this, as it checks required fields only where they are loaded.
    d->loaded.assign(d->loaded.size(), 1);
    d->state = TDataSetState::dsInsert;
    d->notify(TableChange::Moved);
}

void Table::Insert()
{
    Append();
}

void Table::Edit()
{
    d->checkWritable();
    // A second Edit keeps the changes made so far.
    if (d->state == TDataSetState::dsEdit || d->state == TDataSetState::dsInsert)
        return;
    // There is no record to edit in an empty table, so the edit becomes an insert.
    if (d->rows.empty()) {
        Append();
        return;
    }
    d->loadBuffer();
    d->changed.assign(d->changed.size(), 0);
    d->state = TDataSetState::dsEdit;
}

bool Table::Modified() const
{
    return std::find(d->changed.begin(), d->changed.end(), 1) != d->changed.end();
}

// Drops the buffer, so that the values are taken afresh from the current record. After an Append
// that is the record which was current before, since Append moves no position. In browse state it
// does nothing.
void Table::Cancel()
{
    d->checkActive();
    if (d->state != TDataSetState::dsEdit && d->state != TDataSetState::dsInsert)
        return;
    d->state = TDataSetState::dsBrowse;
    d->bufferValid = false;
    d->changed.assign(d->changed.size(), 0);
    d->notify(TableChange::Moved);
}

// Writes the buffer as one INSERT or UPDATE, then brings the state, the records kept in memory and
// the position into line with it. An error while checking or writing leaves the state and the
// change marks as they were, so the caller can correct the values or cancel.
void Table::Post()
{
    d->checkWritable();
    if (d->state != TDataSetState::dsEdit && d->state != TDataSetState::dsInsert)
        return;
    const bool inserting = d->state == TDataSetState::dsInsert;
    for (int i = 0; i < d->fieldDefs.Count(); ++i) {
        const TFieldDef& f = d->def(i);
        // A field of an edited record that was not loaded was not changed either, so it is passed
        // over without being read. Auto-increment fields may be null here, as an insert numbers
        // them below.
        if (f.Required && f.DataType != TFieldType::ftAutoInc && d->loaded[static_cast<size_t>(i)]
            && d->values[i].isNull())
            throw EDBEngineError(EDBEngineError::Kind::RequiredField, "Field '" + f.Name + "' must have a value");
    }
    const QString& table = d->quotedTable;
    int64_t row = d->currentRow();
    bool keyMoved = inserting;
    // An edit can move the record in the current order only if it changed one of the order's
    // fields; an insert always needs a place.
    for (const OrderKey& k : d->order)
        keyMoved = keyMoved || d->changed[static_cast<size_t>(d->fieldIndex(k.field))];
    // An edit of a record read ahead, with no other change to the file since
    // that read, leaves every other record read ahead as the file holds it:
    // a walk that edits records on its way (a recipe's points) does not read
    // them all again after each one, a cost that grows with the size of the
    // records (pictures) rather than with the change.
    const bool editOfAhead = !inserting && d->bufferFromCurrentAhead(row);
    // Must be read before the write, to compare the file as it was with the records read ahead. It
    // is read only where it is used below; -1 stands for not read.
    const qint64 versionBefore = inserting || editOfAhead ? d->dataVersion() : -1;
    // Whether the kept order was the file's before this change, but for
    // other connections' commits, which the placing looks for.
    const bool orderWasCurrent
        = d->connection && d->orderVersion >= 0 && d->connection->changes == d->orderChanges;
    // The insert or update is the only write, so a failure leaves nothing.
    kyrdb::InSingleWrite(d->db, d->connection, [&] {
        QVariantList binds;
        binds.reserve(d->fieldDefs.Count() + 1);
        if (inserting) {
            // Marks the fields the INSERT names. Null ones are left out and take the default the
            // file gives them. With fields A, B and C and B null, the marks are 1, 0, 1 and the
            // statement is INSERT INTO t (A, C) VALUES (?, ?).
            std::vector<char> written(static_cast<size_t>(d->fieldDefs.Count()), 0);
            for (int i = 0; i < d->fieldDefs.Count(); ++i) {
                const TFieldDef& f = d->def(i);
                QVariant v = d->values[i];
                if (f.DataType == TFieldType::ftAutoInc && v.isNull()) {
                    // The next number is one above the highest in the table: 1, 2 and 5 give 6,
                    // and an empty table gives 1 through IFNULL. It is read inside the same write
                    // as the insert that uses it.
                    QSqlQuery& q
                        = d->prepared("SELECT IFNULL(MAX(" + QuoteFieldName(f.Name) + "), 0) + 1 FROM " + table);
                    kyrdb::Run(q, d->db, {});
                    v = q.next() ? q.value(0) : QVariant(1);
                    // Ends the read, so that the query is not still open when the insert runs.
                    q.finish();
                    // The number also goes into the buffer, so that the record kept after the
                    // insert holds it.
                    d->values[i] = kyrdb::FromStorage(f.DataType, v);
                }
                if (v.isNull())
                    continue;
                written[static_cast<size_t>(i)] = 1;
                binds << kyrdb::ToStorage(f.DataType, v);
            }
            // The statement's text is kept between calls and built again only when another set of
            // fields is filled, which saves work when many records alike are appended.
            if (d->insertSql.isEmpty() || written != d->insertFields) {
                QString cols, params;
                for (int i = 0; i < d->fieldDefs.Count(); ++i) {
                    if (!written[static_cast<size_t>(i)])
                        continue;
                    if (!cols.isEmpty()) {
                        cols += QLatin1String(", ");
                        params += QLatin1String(", ");
                    }
                    cols += d->quoted[static_cast<size_t>(i)];
                    params += QLatin1Char('?');
                }
                // SQL takes no empty list of columns, so a record of nulls alone needs this form.
                d->insertSql = cols.isEmpty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                              : "INSERT INTO " + table + " (" + cols + ") VALUES (" + params + ")";
                d->insertFields = std::move(written);
            }
            // The engine's own statement is used where there is one; otherwise the insert goes
            // through Qt's driver, with the same text and values. Either way the new rowid is
            // needed to place the record.
            if (sqlite3_stmt* statement = d->enginePrepared(d->insertSql)) {
                d->runEngineWrite(statement, binds);
                row = sqlite3_last_insert_rowid(sqlite3_db_handle(statement));
            } else {
                QSqlQuery& q = d->prepared(d->insertSql);
                kyrdb::Run(q, d->db, binds);
                row = q.lastInsertId().toLongLong();
            }
        } else {
            // Only changed fields are written, so a change another writer made to the record's
            // other fields is not overwritten with old values.
            QString sets;
            for (int i = 0; i < d->fieldDefs.Count(); ++i) {
                if (!d->changed[static_cast<size_t>(i)])
                    continue;
                if (!sets.isEmpty())
                    sets += QLatin1String(", ");
                sets += d->quoted[static_cast<size_t>(i)] + " = ?";
                binds << kyrdb::ToStorage(d->def(i).DataType, d->values[i]);
            }
            // Leaves only the write, not Post: an edit that changed nothing still returns to
            // browse state below.
            if (sets.isEmpty())
                return;
            // Added last, to match the rowid parameter at the end of the statement.
            binds << QVariant::fromValue<qlonglong>(row);
            const QString update = "UPDATE " + table + " SET " + sets + " WHERE rowid = ?";
            if (sqlite3_stmt* statement = d->enginePrepared(update))
                d->runEngineWrite(statement, binds);
            else
                kyrdb::Run(d->prepared(update), d->db, binds);
        }
    });
    d->state = TDataSetState::dsBrowse;
    d->changed.assign(d->changed.size(), 0);
    // An inserted record holds just what was written; an edited one may hold
    // fields another writer changed since they were read, so it is read again.
    if (inserting)
        d->keepPosted(row, versionBefore);
    else
        d->postedRow = -1;
    // Equal versions mean that no other connection has committed since the records were read
    // ahead. Only then is the edited record replaced among them and the rest kept; otherwise they
    // are not marked as current.
    if (editOfAhead && versionBefore == d->aheadVersion) {
        d->ahead[row] = d->asRead(d->values);
        d->aheadChanges = d->connection->changes;
        d->aheadKeptThroughReset = true;
    }
    {
        // The permission to keep the records read ahead holds for this one placing, and the guard
        // takes it back even if the placing raises.
        const auto unkeep = qScopeGuard([this] { d->aheadKeptThroughReset = false; });
        d->placeChanged(row, inserting, keyMoved, orderWasCurrent);
    }
    // The position is now on the posted record, so it is neither before the first nor after the
    // last.
    d->eof = d->bof = false;
}

// Writes the same fields of many records, each found by its key. A row holds the values in the
// order of the fields and then the key: for fields A and B it is the new A, the new B, the key.
// Returns how many records were written.
int Table::UpdateRecords(const QString& keyField, const QStringList& fields, const std::vector<QVariantList>& rows)
{
    d->checkWritable();
    d->checkBrowseMode();
    const int key = d->requireField(keyField);
    std::vector<int> indexes;
    QString sets;
    for (const QString& f : fields) {
        const int i = d->requireField(f);
        indexes.push_back(i);
        if (!sets.isEmpty())
            sets += QLatin1String(", ");
        sets += d->quoted[static_cast<size_t>(i)] + " = ?";
    }
    // Without fields the UPDATE would have an empty SET, and without rows there is nothing to do.
    if (indexes.empty() || rows.empty())
        return 0;
    int written = 0;
    kyrdb::InTransaction(d->db, [&] {
        QSqlQuery& q = d->prepared(
            "UPDATE " + d->quotedTable + " SET " + sets + " WHERE " + d->quoted[static_cast<size_t>(key)] + " = ?");
        for (const QVariantList& row : rows) {
            // Checked for each row before it is bound, as a value too few or too many would shift
            // the key to another parameter.
            if (row.size() != static_cast<qsizetype>(indexes.size()) + 1)
                throw EDatabaseError(d->qualifiedName() + ": a row of values does not match the fields to write");
            QVariantList binds;
            binds.reserve(row.size());
            // The values go straight to ToStorage, without the Normalize of SetValue, so they must
            // already be of their fields' types.
            for (size_t k = 0; k < indexes.size(); ++k)
                binds << kyrdb::ToStorage(d->def(indexes[k]).DataType, row[static_cast<qsizetype>(k)]);
            binds << kyrdb::ToStorage(d->def(key).DataType, row.back());
            kyrdb::Run(q, d->db, binds);
            // A key that matches no record adds 0, and one that several records share adds each of
            // them.
            written += q.numRowsAffected();
        }
    });
    // The record kept from the last Post may be among those changed, so it is not used again. The
    // order is rebuilt too, as the fields written may belong to it.
    d->postedRow = -1;
    d->rebuild(d->currentRow());
    return written;
}

void Table::Delete()
{
    d->checkWritable();
    // A record being inserted is not in the file yet, so dropping the buffer is all there is to
    // do.
    if (d->state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    d->state = TDataSetState::dsBrowse;
    if (d->rows.empty())
        throw EDatabaseError(d->qualifiedName() + ": Cannot perform this operation on an empty dataset");
    // Taken before the list of rows changes; the list is touched only once the file has accepted
    // the delete.
    const int64_t row = d->currentRow();
    kyrdb::InSingleWrite(d->db, d->connection, [&] {
        kyrdb::Run(d->prepared("DELETE FROM " + d->quotedTable + " WHERE rowid = ?"), d->db,
            { QVariant::fromValue<qlonglong>(row) });
    });
    // The following record takes the deleted one's place (the previous one at the end).
    d->rows.erase(d->rows.begin() + d->pos);
    d->lastKeyRow = -1;
    // The position stays while the list closes up. With rows 10, 20, 30 and position 1, deleting
    // 20 leaves 10, 30 and position 1 is now row 30.
    d->resetTo(d->pos);
}

void Table::StartTransaction()
{
    d->checkWritable();
    // A pending edit is posted before the batch begins, so a later Rollback does not take it back.
    d->checkBrowseMode();
    kyrdb::BeginBatch(d->db);
}

void Table::Commit()
{
    d->checkActive();
    // Here a pending edit still belongs to the batch and is posted into it before the commit.
    d->checkBrowseMode();
    kyrdb::CommitBatch(d->db);
}

void Table::Rollback()
{
    d->checkActive();
    // Cancelled and not posted, as the batch it belongs to is about to be undone.
    if (d->state == TDataSetState::dsEdit || d->state == TDataSetState::dsInsert)
        Cancel();
    kyrdb::RollbackBatch(d->db);
    // The list of indexes waiting to be made is the file's as it was.
    d->pending = kyrdb::ReadStructure(d->db, d->sqlName).pending;
    // The rows in memory may include records the rollback took out and lack ones it brought back.
    d->rebuild(d->currentRow());
}

bool Table::InTransaction() const
{
    return d->state != TDataSetState::dsInactive && kyrdb::InBatch(d->db);
}

// Values go to the fields by position. An invalid QVariant or a missing value leaves its field
// null, and values beyond the last field are ignored.
void Table::AppendRecord(const QVariantList& values)
{
    Append();
    try {
        // As each field's SetValue, without its checks of the state that
        // Append has just made.
        for (int i = 0; i < values.size() && i < d->fieldDefs.Count(); ++i) {
            if (values[i].isValid()) {
                d->values[i] = kyrdb::Normalize(d->def(i), values[i]);
                d->changed[static_cast<size_t>(i)] = 1;
            }
        }
        Post();
    } catch (...) {
        // Takes the table out of insert state, so that a refused record is not posted by the next
        // operation. The error itself goes on to the caller.
        Cancel();
        throw;
    }
}

// Prepares for many inserts by dropping the table's indexes, keeping the statements that make them
// again, and setting up the two INSERT texts. BulkAppend then holds records, writeBulkRows writes
// them in runs, and EndBulkAppend restores the indexes.
void Table::BeginBulkAppend()
{
    d->checkWritable();
    d->checkBrowseMode();
    if (d->bulk)
        throw EDatabaseError(d->qualifiedName() + ": a bulk append is already running");
    // The batch covers the dropped indexes as well as the records, so a rollback brings the
    // indexes back too.
    if (!kyrdb::InBatch(d->db))
        throw EDatabaseError(d->qualifiedName() + ": a bulk append needs an open batch");
    QString cols, params;
    for (int i = 0; i < d->fieldDefs.Count(); ++i) {
        // Post numbers such a field with a query for each record, which records held in memory do
        // not get.
        if (d->def(i).DataType == TFieldType::ftAutoInc)
            throw EDatabaseError(d->qualifiedName() + ": a table with an auto-increment field takes no bulk append");
        if (i > 0) {
            cols += QLatin1String(", ");
            params += QLatin1String(", ");
        }
        cols += d->quoted[static_cast<size_t>(i)];
        params += QLatin1Char('?');
    }
    // The indexes as the file holds them, each made again by its own
    // statement; those the engine keeps for the key itself stay.
    QStringList names;
    QStringList makes;
    {
        // Names and statements are collected first, and the block ends the query before anything
        // is dropped: the engine refuses to drop an index while a statement is still reading.
        QSqlQuery q = Exec(d->db,
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                           "AND tbl_name = :t COLLATE NOCASE"),
            { { QStringLiteral("t"), d->sqlName } });
        while (q.next()) {
            names << q.value(0).toString();
            QString sql = q.value(1).toString();
            // Where an error left the index standing it is not made twice.
            static const QRegularExpression head(
                QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+"), QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = head.match(sql);
            // For example, CREATE UNIQUE INDEX "ix_a" ON ... becomes CREATE UNIQUE INDEX IF NOT
            // EXISTS "ix_a" ON ..., with the rest of the text unchanged.
            if (m.hasMatch())
                sql = m.captured(0) + QStringLiteral("IF NOT EXISTS ") + sql.mid(m.capturedEnd(0));
            makes << sql;
        }
    }
    kyrdb::InSingleWrite(d->db, d->connection, [&] {
        for (const QString& name : names)
            Exec(d->db, "DROP INDEX " + QuoteFieldName(name));
    });
    d->bulkSql = QString("INSERT INTO " + d->quotedTable + " (" + cols + ") VALUES (" + params + ")").toUtf8();
    d->bulkRunSql = kyrdb::BulkRowsInsert(d->quotedTable, d->quoted);
    // Statements left from an earlier bulk append were made from the old texts. writeBulkRows
    // prepares only where there is none, so they have to go.
    d->finalizeBulkStatement();
    d->bulkRows.reset();
    d->bulkIndexes = makes;
    d->bulkIndexNames = names;
    d->bulkLastRow = -1;
    // Set only after the indexes are dropped, so an error above leaves no bulk append running.
    d->bulk = true;
    if (d->connection) {
        Impl* impl = d.get();
        // Lets the connection have the held records written, or forgotten when write is false. It
        // holds a bare pointer to this table's data, so endBulk must take the entry out again.
        d->connection->heldRecords[impl] = [impl](bool write) {
            if (write)
                impl->writeBulkRows();
            else if (impl->bulkRows)
                impl->bulkRows->clear();
        };
    }
}

namespace
{
// Whether the driver binds the value as NULL: a null text, date or bytes
// counts, as do a date and time or a time that is not valid.
bool boundAsNull(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // In Qt 6 a QVariant that holds a null QString is not itself null, so the value inside is
    // looked at. An empty text that is not null stays a text.
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime*>(v.constData())->isValid();
    default:
        return false;
    }
}
// The text the driver binds for a value of another type: dates and times
// in the forms the table layer reads back.
QString driverBoundText(const QVariant& v)
{
    // Written out with milliseconds, which the plain conversion to text would not keep for a time.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    return v.toString();
}
} // namespace

// Binds a value already in its stored form to parameter p, counted from 1, and returns the
// engine's code. Blobs and texts are bound in place, so v must stay alive and unchanged until the
// statement has run.
int kyrdb::BindStored(sqlite3_stmt* statement, int p, const QVariant& v)
{
    if (boundAsNull(v))
        return sqlite3_bind_null(statement, p);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const auto* bytes = static_cast<const QByteArray*>(v.constData());
        return sqlite3_bind_blob64(statement, p, bytes->constData(), static_cast<sqlite3_uint64>(bytes->size()),
            SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, p, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, p, v.toDouble());
    // An unsigned value may exceed what a 32-bit int holds, 3000000000 for example, so it is bound
    // as 64 bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, p, v.toLongLong());
    case QMetaType::QString: {
        const auto* text = static_cast<const QString*>(v.constData());
        // The engine wants the length in bytes: a text of 3 UTF-16 units is passed as 6.
        return sqlite3_bind_text64(statement, p, reinterpret_cast<const char*>(text->utf16()),
            static_cast<sqlite3_uint64>(text->size()) * sizeof(char16_t), SQLITE_STATIC, SQLITE_UTF16);
    }
    default: {
        const QString text = driverBoundText(v);
        // The text is local to this block, so the engine is told to make its own copy.
        return sqlite3_bind_text64(statement, p, reinterpret_cast<const char*>(text.utf16()),
            static_cast<sqlite3_uint64>(text.size()) * sizeof(char16_t), SQLITE_TRANSIENT, SQLITE_UTF16);
    }
    }
}

// Puts a stored value into a cell by the same cases as BindStored. The two must agree, or a record
// would be stored differently depending on how it is written. Bytes are copied into the store, so
// v need not outlive the call.
void kyrdb::KeepStored(BulkRows& rows, BulkCell& cell, const QVariant& v)
{
    cell.kind = BulkCell::Null;
    if (boundAsNull(v))
        return;
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const auto* bytes = static_cast<const QByteArray*>(v.constData());
        rows.keep(cell, BulkCell::Blob, bytes->constData(), static_cast<size_t>(bytes->size()));
        return;
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        cell.kind = BulkCell::Integer;
        cell.i = v.toInt();
        return;
    case QMetaType::Double:
        cell.kind = BulkCell::Real;
        cell.d = v.toDouble();
        return;
    case QMetaType::UInt:
    case QMetaType::LongLong:
        cell.kind = BulkCell::Integer;
        cell.i = v.toLongLong();
        return;
    default: {
        // Only values of other types need a converted text. A QString is used through the
        // reference below without a copy, and the local is there to give the reference something
        // that lasts.
        const QString other = v.typeId() == QMetaType::QString ? QString() : driverBoundText(v);
        const QString& text = v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : other;
        rows.keep(cell, BulkCell::Text16, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
        return;
    }
    }
}

// Adds one record to those held, and has them written once there are enough. Values go by
// position; a record may have fewer than the fields, the rest being null, but not more.
void Table::BulkAppend(const QVariantList& values)
{
    if (!d->bulk)
        throw EDatabaseError(d->qualifiedName() + ": no bulk append is running");
    const int count = d->fieldDefs.Count();
    if (values.size() > count)
        throw EDatabaseError(d->qualifiedName()
            + QStringLiteral(": a record of %1 values for %2 fields").arg(values.size()).arg(count));
    if (!d->bulkRows)
        d->bulkRows = std::make_unique<kyrdb::BulkRows>(count);
    kyrdb::BulkRows& rows = *d->bulkRows;
    // Each value is converted as Post converts it and held as it is to be
    // stored; one that does not fit its field raises before the record is
    // held, so it never goes in. Values already of the field's own kind (a
    // number for a number field, a text that fits a string field) are held
    // as they come, the others go the general way of Normalize.
    kyrdb::BulkCell* cells = rows.add();
    try {
        for (int i = 0; i < count; ++i) {
            const TFieldDef& f = d->def(i);
            kyrdb::BulkCell& cell = cells[i];
            const QVariant* v = i < values.size() ? &values[i] : nullptr;
            const int type = v ? v->typeId() : QMetaType::UnknownType;
            // Missing, invalid and null values are treated alike. The cell is already null from
            // add, so passing on to the next field is enough, unless the field is required.
            if (type == QMetaType::UnknownType || v->isNull()) {
                if (f.Required)
                    throw EDBEngineError(
                        EDBEngineError::Kind::RequiredField, "Field '" + f.Name + "' must have a value");
                continue;
            }
            if (kyrdb::IsIntegerType(f.DataType) && (type == QMetaType::Int || type == QMetaType::LongLong)) {
                const int64_t n = type == QMetaType::Int ? *static_cast<const int*>(v->constData())
                                                         : *static_cast<const qlonglong*>(v->constData());
                // The short way skips Normalize, so the range of the field's type has to be
                // checked here.
                kyrdb::CheckIntegerRange(f, n);
                cell.kind = kyrdb::BulkCell::Integer;
                cell.i = n;
                continue;
            }
            switch (f.DataType) {
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency:
                if (type == QMetaType::Double) {
                    cell.kind = kyrdb::BulkCell::Real;
                    cell.d = *static_cast<const double*>(v->constData());
                    continue;
                }
                break;
            case TFieldType::ftString:
                if (type == QMetaType::QString) {
                    const auto* text = static_cast<const QString*>(v->constData());
                    // An empty text, or one longer than the field, is left to Normalize. A size of
                    // 0 or less sets no limit here.
                    if (!text->isEmpty() && (f.Size <= 0 || text->size() <= f.Size)) {
                        // Plain ASCII is held as the bytes the file keeps,
                        // with no conversion by the engine; any other text
                        // as UTF-16, as the driver binds it.
                        const auto* units = reinterpret_cast<const char16_t*>(text->utf16());
                        // Joins the bits of all units, so that one comparison tells whether any
                        // lies outside ASCII. "Ab" gives 0x41 | 0x62 = 0x63, below 0x80; a single
                        // é (0xE9) sets the high bit, and the text stays UTF-16.
                        char16_t all = 0;
                        for (qsizetype k = 0; k < text->size(); ++k)
                            all |= units[k];
                        if (all < 0x80) {
                            // Texts of up to 64 characters are narrowed on the stack, which spares
                            // an allocation for each; longer ones use the string.
                            char ascii[64];
                            std::string longer;
                            char* bytes = ascii;
                            if (text->size() > static_cast<qsizetype>(sizeof ascii)) {
                                longer.resize(static_cast<size_t>(text->size()));
                                bytes = longer.data();
                            }
                            for (qsizetype k = 0; k < text->size(); ++k)
                                bytes[k] = static_cast<char>(units[k]);
                            rows.keep(cell, kyrdb::BulkCell::Text8, bytes, static_cast<size_t>(text->size()));
                        } else {
                            rows.keep(cell, kyrdb::BulkCell::Text16, units,
                                static_cast<size_t>(text->size()) * sizeof(char16_t));
                        }
                        continue;
                    }
                }
                break;
            default:
                break;
            }
            // Reached by values that did not match their field's own kind. Those that did have
            // gone on to the next field, since continue inside the switch belongs to the loop.
            const QVariant n = kyrdb::Normalize(f, *v);
            if (n.isNull()) {
                if (f.Required)
                    throw EDBEngineError(
                        EDBEngineError::Kind::RequiredField, "Field '" + f.Name + "' must have a value");
                continue;
            }
            kyrdb::KeepStored(rows, cell, kyrdb::ToStorage(f.DataType, n));
        }
    } catch (...) {
        // Without this a record filled halfway would be written with the next run. Bytes it has
        // already stored stay unused until the store is cleared.
        rows.dropLast();
        throw;
    }
    // Whichever limit is reached first, so that large texts or blobs do not pile up while the
    // count is low. An error from this write can concern a record added by an earlier call.
    if (rows.count() >= Impl::kBulkRun || rows.bytes() >= Impl::kBulkBytes)
        d->writeBulkRows();
}

// Writes the held records and leaves none held, on success as on failure. It first tries one
// statement for the whole run and falls back to an insert for each record.
void Table::Impl::writeBulkRows()
{
    if (!bulkRows || bulkRows->count() == 0)
        return;
    kyrdb::BulkRows& rows = *bulkRows;
    // The held records are the batch's: what is not yet written when it
    // ends is written before its commit and dropped with its rollback.
    if (!kyrdb::InBatch(db)) {
        // Cleared before the error is raised, so that the records cannot slip into a later batch.
        rows.clear();
        throw EDatabaseError(qualifiedName() + ": a bulk append needs an open batch");
    }
    sqlite3* engine = kyrdb::EngineHandle(db);
    if (!engine) {
        rows.clear();
        throw EDatabaseError(qualifiedName() + ": the table's engine takes no bulk append");
    }
    // Prepares a statement on first use and keeps it for the following runs. On failure the
    // pointer is null again, so a later call would try once more.
    const auto prepare = [&](const QByteArray& sql, sqlite3_stmt*& statement) {
        if (!statement
            && sqlite3_prepare_v3(engine, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                   &statement, nullptr)
                != SQLITE_OK) {
            sqlite3_finalize(statement);
            statement = nullptr;
        }
        return statement != nullptr;
    };
    kyrdb::InSingleWrite(db, connection, [&] {
        // The whole run by one statement, where the engine takes the table
        // of held records; a run that fails goes in again record by record
        // below, so that each record that breaks the table is refused alone
        // and the others go in, as they would one at a time.
        if (rows.width() <= kyrdb::kBulkRowsWidest && connection && !connection->bulkRowsRefused) {
            // What the engine answered is remembered on the connection, so registration is tried
            // once for all tables that share it. After a refusal their runs go straight to the
            // single inserts.
            if (!connection->bulkRowsKnown) {
                connection->bulkRowsKnown = kyrdb::RegisterBulkRows(engine);
                connection->bulkRowsRefused = !connection->bulkRowsKnown;
            }
            if (connection->bulkRowsKnown && !prepare(bulkRunSql, bulkRunStatement))
                connection->bulkRowsRefused = true;
            if (bulkRunStatement) {
                int done = kyrdb::BindBulkRows(bulkRunStatement, &rows);
                if (done == SQLITE_OK)
                    done = sqlite3_step(bulkRunStatement);
                // Reset and unbound before the records are cleared or read again, so that the
                // statement keeps no pointer to them.
                sqlite3_reset(bulkRunStatement);
                (void)kyrdb::BindBulkRows(bulkRunStatement, nullptr);
                // On any other result the engine has undone what the statement had inserted, so
                // the loop below can start from the first record without storing any twice.
                if (done == SQLITE_DONE) {
                    bulkLastRow = sqlite3_last_insert_rowid(engine);
                    rows.clear();
                    return;
                }
            }
        }
        if (!prepare(bulkSql, bulkStatement)) {
            // Copied at once, as later calls on the connection may replace the message.
            const QString why = QString::fromUtf8(sqlite3_errmsg(engine));
            rows.clear();
            kyrdb::RaiseEngineError(db, why);
        }
        QString firstError;
        // One refused record does not stop the rest. If the second of three fails, the third is
        // still tried, and the second's message is raised after the loop; messages of later
        // failures are not kept.
        for (size_t r = 0; r < rows.count(); ++r) {
            int done = kyrdb::BindBulkRecord(bulkStatement, rows, r);
            if (done == SQLITE_OK)
                done = sqlite3_step(bulkStatement);
            // The message before the reset, which may replace it.
            const QString why = done == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(engine));
            sqlite3_reset(bulkStatement);
            if (done == SQLITE_DONE)
                bulkLastRow = sqlite3_last_insert_rowid(engine);
            else if (firstError.isEmpty())
                firstError = why.isEmpty() ? QStringLiteral("insert failed") : why;
        }
        // The last record's texts and blobs were bound in place, so the bindings go before the
        // bytes do.
        sqlite3_clear_bindings(bulkStatement);
        rows.clear();
        if (!firstError.isEmpty())
            kyrdb::RaiseEngineError(db, firstError);
    });
}

// Ends the bulk append: writes what is held, lets go of its statements and memory, and makes the
// indexes again or enters them in the list of pending ones.
void Table::Impl::endBulk()
{
    if (!bulk)
        return;
    // The records still held go in first; where they fail, the indexes are
    // made all the same and the error is passed on after them.
    std::exception_ptr unwritten;
    try {
        writeBulkRows();
    } catch (...) {
        unwritten = std::current_exception();
    }
    // Cleared before the indexes are made, so that a second call does nothing even if making one
    // of them fails.
    bulk = false;
    // The callback points at this object and must not be left behind.
    if (connection)
        connection->heldRecords.erase(this);
    finalizeBulkStatement();
    bulkRows.reset();
    const QStringList makes = std::exchange(bulkIndexes, {});
    const QStringList names = std::exchange(bulkIndexNames, {});
    // Made now: the unique indexes, which refuse a record that breaks them,
    // and the index of the current order, which is read next. The others
    // wait in the file's list until an order first needs them: making every
    // index of a table of a million records costs several times what
    // storing them does, and most are never asked for.
    const QString pendingTable = QString::fromLatin1(kyrdb::kPendingIndexTable);
    std::vector<kyrdb::PendingIndex> later;
    kyrdb::InSingleWrite(db, connection, [&] {
        for (qsizetype i = 0; i < makes.size(); ++i) {
            const QString& sql = makes[i];
            const QString name = names.value(i);
            static const QRegularExpression unique(
                QStringLiteral("^\\s*CREATE\\s+UNIQUE\\s"), QRegularExpression::CaseInsensitiveOption);
            // Names that begin with ix_ carry the name of a definition after it: ix_City is looked
            // up as City. Any other index, or one with no such definition, gives -1 and is made at
            // once, as there would be no definition to enter in the list.
            const int def = name.startsWith(QLatin1String("ix_")) ? indexDefs.IndexOf(name.mid(3)) : -1;
            if (def < 0 || unique.match(sql).hasMatch() || givesOrder(indexDefs[def])) {
                Exec(db, sql);
                continue;
            }
            // The list's table is made when the first index is put off, so a file where none is
            // put off does not get it.
            if (later.empty())
                Exec(db, "CREATE TABLE IF NOT EXISTS " + pendingTable
                        + " (name TEXT PRIMARY KEY, tbl TEXT NOT NULL, sql TEXT NOT NULL, fields TEXT NOT NULL, "
                          "options INTEGER NOT NULL)");
            const TIndexDef& ix = indexDefs[def];
            Exec(db,
                "INSERT OR REPLACE INTO " + pendingTable
                    + " (name, tbl, sql, fields, options) VALUES (:n, :t, :s, :f, :o)",
                { { "n", name }, { "t", sqlName }, { "s", sql }, { "f", ix.Fields },
                    { "o", static_cast<qlonglong>(ix.Options) } });
            // Gathered apart and joined to the list in memory after the write, so that a failed
            // write does not leave that list ahead of the file's.
            later.push_back(kyrdb::PendingIndex { name, sql, ix });
        }
    });
    for (kyrdb::PendingIndex& p : later) {
        const auto known = std::find_if(pending.begin(), pending.end(),
            [&p](const kyrdb::PendingIndex& k) { return k.sqlName.compare(p.sqlName, Qt::CaseInsensitive) == 0; });
        // An index already waiting from before is not listed twice; names are compared without
        // regard to case, as the engine does.
        if (known == pending.end())
            pending.push_back(std::move(p));
    }
    if (unwritten)
        std::rethrow_exception(unwritten);
}

// Ends a running bulk append and rebuilds the order with the new records, passing the row inserted
// last. Without one running it does nothing, so it may be called twice. An error from endBulk is
// passed on before the rebuild.
void Table::EndBulkAppend()
{
    if (!d->bulk)
        return;
    d->endBulk();
    // The record kept from the last Post dates from before the bulk append and is not used again.
    d->postedRow = -1;
    d->rebuild(d->bulkLastRow);
}
