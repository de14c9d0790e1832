#pragma once
// The table object's state, shared by the source files of the table layer.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include "platform/db/Connection.h"
#include "platform/db/Table.h"
#include "platform/db/TableBulkRows.h"

namespace kyrdb
{

// SQL declared type of a field, and back. The declared types keep the
// platform's field types across closing and reopening.
[[nodiscard]] QString DeclaredType(const TFieldDef& def);
[[nodiscard]] TFieldDef FieldFromDeclared(const QString& name, const QString& declared, bool notNull);
[[nodiscard]] bool IsBlobType(TFieldType type);
// The whole-number types: smallint, integer, word, largeint and autoinc.
[[nodiscard]] bool IsIntegerType(TFieldType type);
// The table's key: the index without a name, or one marked primary.
[[nodiscard]] inline bool IsPrimaryIndex(const TIndexDef& index)
{
    return index.Name.isEmpty() || (index.Options & ixPrimary);
}
// The value as the field holds it in memory (raises EConvertError for text that does not convert).
[[nodiscard]] QVariant Normalize(const TFieldDef& def, const QVariant& value);
// Raises EConvertError for an integer wider than its field: a 32-bit field
// would give it back cut short.
void CheckIntegerRange(const TFieldDef& def, int64_t value);
// In-memory value -> bound SQL value, and the value read from SQL -> in-memory value.
[[nodiscard]] QVariant ToStorage(TFieldType type, const QVariant& value);
[[nodiscard]] QVariant FromStorage(TFieldType type, const QVariant& value);

// Binds a stored value (ToStorage) to a statement of the engine as the Qt
// driver binds it, so that what goes in without the driver is stored as what
// goes through it: numbers as numbers, text as UTF-16 text, bytes as a blob.
// Text and bytes are bound without a copy: the value must outlive the run
// of the statement. Returns the engine's result code.
int BindStored(sqlite3_stmt* statement, int parameter, const QVariant& value);
// The value of a column of the engine's current row as a read through the
// Qt driver and FromStorage gives it for a field of that type.
[[nodiscard]] QVariant ColumnValue(sqlite3_stmt* statement, int column, TFieldType type);
// The same into `out`, reusing what it holds where it can.
void ReadColumn(sqlite3_stmt* statement, int column, TFieldType type, QVariant& out);

// A secondary index that a bulk append left to be made when an order first
// needs it (see Table::BeginBulkAppend): listed in the file's table of
// pending indexes, so that every table object on the file knows it.
struct PendingIndex {
    QString sqlName; // the index's name in the file
    QString sql; // the statement that makes it
    TIndexDef def; // as the table lists it
};
// The file's table of pending indexes.
inline constexpr char kPendingIndexTable[] = "kyr_pending_index";

struct Structure {
    TFieldDefs fields;
    TIndexDefs indexes; // the pending ones too
    std::vector<PendingIndex> pending;
};
// Reads fields and indexes of the table `sqlName` through db.
[[nodiscard]] Structure ReadStructure(const QSqlDatabase& db, const QString& sqlName);
// CREATE TABLE and CREATE INDEX statements for a structure.
[[nodiscard]] QStringList CreateStatements(const QString& sqlName, const TFieldDefs& fields, const TIndexDefs& indexes);
// The name of the table stored in an open file (the file's base name, found without case).
[[nodiscard]] QString StoredTableName(const QSqlDatabase& db, const QString& filePath);

// For this thread, places changed records by the search of pairwise
// comparisons alone, as when the file cannot count them: the two ways are
// compared by the table layer's tests.
void PlaceBySearchOnly(bool on);

} // namespace kyrdb

struct OrderKey {
    QString field;
    bool descending = false;
    bool caseInsensitive = false;
};

struct Table::Impl {
    explicit Impl(Table* self)
        : self(self)
    {
    }

    Table* self;
    QString databaseName;
    QString tableName;
    TTableType tableType = TTableType::ttDefault;
    bool exclusive = false;
    bool readOnly = false;
    TCommitMode commitMode = TCommitMode::Synced;
    TFieldDefs fieldDefs;
    TIndexDefs indexDefs;

    // While open.
    TDataSetState state = TDataSetState::dsInactive;
    QString filePath;
    QString sqlName;
    QString quotedTable; // sqlName quoted for statements
    std::vector<QString> quoted; // field names quoted for statements
    QSqlDatabase db;
    kyrdb::ConnectionState* connection = nullptr;
    QThread* thread = nullptr;
    // The same thread as the system knows it: cheaper to compare at every
    // field read or written than asking which QThread runs.
    std::thread::id threadId;
    bool openedExclusive = false;
    std::vector<std::unique_ptr<TField>> fields;
    QStringList primaryFields;

    QString indexName;
    QString indexFieldNames;
    std::vector<OrderKey> order;

    bool rangeActive = false;
    QVariantList rangeStart;
    QVariantList rangeEnd;
    QString filterText;
    QVariantMap filterParams;
    bool filtered = false;

    std::vector<int64_t> rows; // rowids in the current order
    // What the order was read after: the connection's count of changes and
    // the file's count of other connections' commits, taken before the
    // reading (-1: unknown). While the connection's count stands and no other
    // connection commits, rows is the order the file gives: this object's
    // own inserts, placed as they are made, move orderChanges on with them.
    uint64_t orderChanges = 0;
    qint64 orderVersion = -1;
    // Whether the file counts the records before a key on an index, rather
    // than reading every record (-1: not asked yet for this order).
    signed char countOnIndex = -1;
    // The order's key values of the last record, as stored, when known: a
    // record appended in key order is placed without asking the file.
    int64_t lastKeyRow = -1;
    QVariantList lastKey;
    // Per field, whether the file orders its text by bytes (-1: not asked
    // yet); asked once per opening.
    mutable std::vector<signed char> textByBytes;
    int pos = -1; // index into rows; -1 when there are none
    bool eof = true;
    bool bof = true;

    // The current record.
    QVariantList values;
    std::vector<char> loaded;
    std::vector<char> changed;
    bool bufferValid = false;

    std::map<int, ChangeListener> listeners;
    int nextListener = 1;
    // DisableControls depth, and what the listeners missed meanwhile.
    int controlsOff = 0;
    bool missedReset = false;
    bool missedMove = false;
    std::map<int64_t, QVariantList> displayCache;
    // Display pictures by lower-case field name; they outlive an opening.
    std::map<QString, QString> displayFormats;

    // Statements prepared once per table and run again with new values.
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements;
    // The same as the engine's own statements, for the insert and update of
    // Post and the read-ahead: bound value by value and read column by
    // column, without the driver's named-value bookkeeping and row cache,
    // which cost more than a record's insert or read. They belong to the
    // connection and are finalized by forgetStatements.
    std::unordered_map<QString, sqlite3_stmt*> engineStatements;
    // Records read ahead of the cursor in one query (blobs left out), valid
    // while nothing changed through this thread's connection and until the
    // next reset of the order.
    std::unordered_map<int64_t, QVariantList> ahead;
    uint64_t aheadChanges = 0;
    // The file's count of other connections' commits taken before the
    // read-ahead: while it stands, an edit of one of its records through
    // this object leaves the others as the file holds them.
    qint64 aheadVersion = -1;
    // Set while an edit that kept the read-ahead tells the listeners.
    bool aheadKeptThroughReset = false;
    // Records read ahead in one query: enough to make walking a table cheap,
    // few enough to keep the window of reused values short.
    static constexpr int kReadAhead = 64;
    // A walk on through records with consecutive row numbers doubles its
    // window up to this: every query costs the file's read lock and its checks.
    static constexpr int kLongestReadAhead = 1024;
    // The window of the last read-ahead and the position just past it.
    int aheadSpan = kReadAhead;
    int aheadNext = -1;
    // The record this object inserted last, as it was written (blobs left
    // out): it stays the current record's values through the commit and a
    // Refresh without reading it (and its neighbours) back, as long as
    // nothing else changed the file since: no other change through this
    // thread's connection and no commit by another connection.
    int64_t postedRow = -1;
    QVariantList postedValues;
    bool postedAsRead = false; // postedValues converted as a read gives them
    uint64_t postedChanges = 0;
    qint64 postedVersion = -1;
    // The insert last made and the fields it wrote (1 each): a run of
    // appends that set the same fields reuses its text.
    std::vector<char> insertFields;
    QString insertSql;
    // While a bulk append runs: its insert of every field, the statements
    // that make the indexes set aside, and the last record it wrote. The
    // insert is the engine's own statement, bound value by value without
    // the driver's named-value bookkeeping, which cost more than the insert;
    // it belongs to the connection and is finalized before the table lets
    // the connection go (forgetStatements).
    bool bulk = false;
    QByteArray bulkSql;
    sqlite3_stmt* bulkStatement = nullptr;
    QStringList bulkIndexes;
    QStringList bulkIndexNames; // the names of bulkIndexes' indexes, in their order
    // The indexes of this table that wait to be made (see PendingIndex).
    std::vector<kyrdb::PendingIndex> pending;
    int64_t bulkLastRow = -1;
    // The records appended and not yet written, and the insert that writes
    // a run of them by one statement (see TableBulkRows.h); bulkStatement
    // writes them one by one where that cannot be done.
    std::unique_ptr<kyrdb::BulkRows> bulkRows;
    QByteArray bulkRunSql;
    sqlite3_stmt* bulkRunStatement = nullptr;
    // Records held before a run is written: enough that the statement's own
    // cost vanishes beside its inserts, few enough to hold little memory.
    static constexpr size_t kBulkRun = 4096;
    static constexpr size_t kBulkBytes = size_t(8) << 20;

    // Helpers.
    void checkThread() const;
    void checkActive() const;
    void checkInactive() const;
    void checkWritable() const;
    [[nodiscard]] QString qualifiedName() const; // for messages
    [[nodiscard]] const TFieldDef& def(int i) const { return fieldDefs[i]; }
    [[nodiscard]] int fieldIndex(const QString& name) const { return fieldDefs.IndexOf(name); }
    [[nodiscard]] int requireField(const QString& name) const;
    [[nodiscard]] QStringList splitFields(const QString& fields) const;
    [[nodiscard]] QString selectList(bool includeBlobs) const;

    void computeOrder();
    // Makes a pending index that gives the current order, so the order is
    // read by it; an index that cannot be made now (a read-only table, the
    // file busy) stays pending and the order is sorted without it.
    void makeOrderIndex();
    // Makes a pending index whose first field is `field` (FindKey, Locate
    // and Lookup by it would otherwise read every record at every call),
    // on the same terms.
    void makeIndexLeadingWith(const QString& field);
    // Makes the first pending index `wanted` takes, on those terms.
    void makePendingIndex(const std::function<bool(const TIndexDef&)>& wanted);
    // Whether the index gives the order: its fields with their directions.
    [[nodiscard]] bool givesOrder(const TIndexDef& index) const;
    // Whether the current order is one a pending index would give.
    [[nodiscard]] bool pendingGivesOrder() const;
    // The row numbers of the whole table in the current order, sorted here
    // from one reading of the key columns as the engine would sort them.
    // False (and `out` untouched) where a key column's text collates other
    // than by its bytes or without case.
    [[nodiscard]] bool sortInMemory(std::vector<int64_t>& out);
    [[nodiscard]] QString whereClause(QVariantMap& binds) const;
    [[nodiscard]] QString orderClause() const;
    // Reads the order from the file and moves to keepRow (or stays at the
    // same position). With unlessCurrent, an order that is still the one the
    // file gives (orderCurrent) is kept rather than read again; the
    // listeners are told alike.
    void rebuild(int64_t keepRow, bool unlessCurrent = false);
    // Whether the kept order is the one the file gives now: nothing changed
    // the file since it was read but this object's own placed inserts.
    [[nodiscard]] bool orderCurrent();
    // Tells the listeners that every row may differ and moves to newPos.
    void resetTo(int newPos);
    // Keeps the order after this object changed the record `row`: inserted,
    // or edited with keyMoved when a field of the current order changed.
    // orderWasCurrent: the connection's count of changes stood at
    // orderChanges before this change was written.
    void placeChanged(int64_t row, bool inserted, bool keyMoved, bool orderWasCurrent);
    // Where `row` belongs in the current order; -1 when that cannot be told
    // from the snapshot (a record of it is gone). With orderWasCurrent, a
    // count of the records before it answers in one query when no other
    // connection has committed since the order was read; current then tells
    // whether that was so (the order still is the file's).
    [[nodiscard]] int insertionPoint(int64_t row, bool orderWasCurrent, bool& current);
    // The number of records of the current order (range applied) that come
    // before `row`, as the order clause sorts them; -1 when the file would
    // have to read every record to tell.
    [[nodiscard]] int countBefore(int64_t row);
    // The current record's key values as they compare in memory (numbers as
    // stored, text as its UTF-8 bytes, folded for a key without case);
    // false when one cannot be compared without the file.
    [[nodiscard]] bool memoryKey(QVariantList& key) const;
    // The stored value of the order's k-th key field as memoryKey makes it.
    [[nodiscard]] bool keyPart(size_t k, const QVariant& stored, QVariant& out) const;
    // Whether the file orders the text field `field` by its UTF-8 bytes.
    [[nodiscard]] bool textOrderedByBytes(int field) const;
    // Whether the current record lies within the active range: 1 inside,
    // 0 outside, -1 when that cannot be told without the file (a value that
    // memoryKey cannot compare).
    [[nodiscard]] int inRange() const;
    void notify(TableChange change);
    // Calls the listeners (notify without its bookkeeping).
    void tell(TableChange change);
    void setPos(int newPos);

    [[nodiscard]] QSqlQuery& prepared(const QString& sql);
    // The engine's statement for sql, prepared once; nullptr when the
    // connection gives no engine to prepare it on.
    [[nodiscard]] sqlite3_stmt* enginePrepared(const QString& sql);
    // Binds the stored values (ToStorage) to an engine statement that writes,
    // runs it to its end and resets it; raises EDBEngineError as Run does.
    void runEngineWrite(sqlite3_stmt* statement, const QVariantList& values);
    // Finalizes the statements prepared by this table, the bulk insert too.
    void forgetStatements();
    void finalizeBulkStatement();
    // Writes the records a bulk append holds; raises the first error of a
    // record the table refuses, the others written.
    void writeBulkRows();
    // Ends a bulk append: the indexes set aside are made again.
    void endBulk();
    void readAhead();
    // The file's count of commits made by other connections.
    [[nodiscard]] qint64 dataVersion();
    void keepPosted(int64_t row, qint64 versionBefore);
    // The values as a read of the stored record gives them (blobs left out).
    [[nodiscard]] QVariantList asRead(const QVariantList& written) const;
    // Whether the current record's buffer is the read-ahead's record `row`
    // with nothing changed through this thread's connection since the read.
    [[nodiscard]] bool bufferFromCurrentAhead(int64_t row) const;
    // Whether the kept inserted record still is `row` as the file holds it.
    [[nodiscard]] bool postedStillCurrent(int64_t row);

    void clearBuffer();
    void loadBuffer();
    void loadField(int i);
    void checkBrowseMode();
    [[nodiscard]] int64_t currentRow() const { return pos >= 0 ? rows[static_cast<size_t>(pos)] : -1; }
    [[nodiscard]] QString matchCondition(const QStringList& names, const QVariantList& values, TLocateOptions options,
        QVariantMap& binds, const QString& prefix) const;
    [[nodiscard]] int64_t firstMatch(const QString& condition, const QVariantMap& binds) const;

    void openStructure();
    void closeNow();
};
