#pragma once
// The table component the program's units work with, over one SQLite file per
// table (see Database.h). It keeps the platform's way of working: a
// cursor over the records in the current index order, limited by a range and a
// filter; fields read and written by name; Append/Edit, then Post or Cancel;
// record numbers counted in the current order.
//
//   Table t("KyrDataBase", "ErrorMessage");
//   t.Open();
//   for (t.First(); !t.Eof(); t.Next())
//       n += t.FieldByName("MSG_NO").AsInteger();
//   t.Append(); t.FieldByName("TITLE").SetAsString("x"); t.Post();
//
// Values always travel as bound parameters; table, field and index names come
// from the code and are checked. Each change is one transaction, committed to
// disk before Post returns, unless the caller opened a batch: then the changes
// of every table object of this thread on the same file are kept until
// Commit, and a crash or Rollback undoes them all. A change that fails inside
// a batch leaves nothing and the batch goes on.
//
//   TableBatch batch(t);
//   for (...) { t.Append(); ...; t.Post(); }
//   batch.Commit();  // leaving the scope without it rolls back
//
// A table is used by the thread that opened it; each thread gets its own
// connection.
//
// The cursor works on a snapshot of the record order taken when the table is
// opened, refreshed, re-ordered, ranged or filtered and after each change made
// through this object; changes made by other objects or processes show after
// Refresh(). A change made through this object keeps the order by placing the
// changed record, without reading the order again. Values are read a few
// dozen records ahead of the cursor; they are read again after any change
// through this thread's connection and after Refresh(). Blob fields are read
// only when asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/DbError.h"

enum class TFieldType {
    ftUnknown,
    ftString, // text of Size characters
    ftSmallint, // 16-bit integer
    ftInteger, // 32-bit integer
    ftWord, // 16-bit unsigned
    ftLargeint, // 64-bit integer
    ftAutoInc, // 32-bit integer numbered by the table when left empty
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes, // fixed binary of Size bytes
    ftBlob, // binary large object
    ftMemo, // text large object
    ftGraphic, // picture large object
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Which database engine the table would have had; it is stored the same way,
// but restructuring asks for it.
enum class TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

enum TIndexOption : unsigned {
    ixPrimary = 1u << 0,
    ixUnique = 1u << 1,
    ixDescending = 1u << 2,
    ixCaseInsensitive = 1u << 3,
};
using TIndexOptions = unsigned;

enum TLocateOption : unsigned {
    loCaseInsensitive = 1u << 0,
    loPartialKey = 1u << 1,
};
using TLocateOptions = unsigned;

// The platform's Null: a valid variant that is null. An unassigned
// variant is a default-constructed QVariant.
[[nodiscard]] QVariant NullVariant();
[[nodiscard]] bool VarIsNull(const QVariant& v);

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0; // characters of a string, bytes of ftBytes; 0 otherwise
    bool Required = false;
};

struct TIndexDef {
    QString Name; // empty for the primary index
    QString Fields; // "A;B"
    TIndexOptions Options = 0;
};

class TFieldDefs
{
public:
    void Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { defs.clear(); }
    [[nodiscard]] int Count() const { return static_cast<int>(defs.size()); }
    [[nodiscard]] const TFieldDef& operator[](int i) const { return defs.at(static_cast<size_t>(i)); }
    [[nodiscard]] int IndexOf(const QString& name) const; // without case; -1 when missing
    std::vector<TFieldDef> defs;
};

class TIndexDefs
{
public:
    void Add(const QString& name, const QString& fields, TIndexOptions options = 0);
    void Clear() { defs.clear(); }
    [[nodiscard]] int Count() const { return static_cast<int>(defs.size()); }
    [[nodiscard]] const TIndexDef& operator[](int i) const { return defs.at(static_cast<size_t>(i)); }
    [[nodiscard]] int IndexOf(const QString& name) const; // without case; -1 when missing
    std::vector<TIndexDef> defs;
};

class Table;

// One field of the current record. It stays valid while its table is open.
class TField
{
public:
    [[nodiscard]] const QString& FieldName() const;
    [[nodiscard]] TFieldType DataType() const;
    [[nodiscard]] int Size() const;
    [[nodiscard]] bool Required() const;
    [[nodiscard]] int Index() const { return index; }
    [[nodiscard]] bool IsBlob() const;
    // Any of the whole-number types, auto-increment included.
    [[nodiscard]] bool IsInteger() const;

    [[nodiscard]] bool IsNull() const;
    // The value; NullVariant() when the field is empty.
    [[nodiscard]] QVariant Value() const;
    // Empty fields read as "", 0, 0.0, false, an invalid date and no bytes.
    [[nodiscard]] QString AsString() const;
    [[nodiscard]] int AsInteger() const;
    [[nodiscard]] int64_t AsLargeInt() const;
    [[nodiscard]] double AsFloat() const;
    [[nodiscard]] bool AsBoolean() const;
    [[nodiscard]] QDateTime AsDateTime() const;
    [[nodiscard]] QByteArray AsBytes() const;

    // Writing needs the table in edit or insert mode. Text too long for a
    // string field is cut to its size; text that does not convert to the
    // field's type raises EConvertError.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& value) { SetValue(value); }
    void SetAsInteger(int value) { SetValue(value); }
    void SetAsLargeInt(int64_t value) { SetValue(static_cast<qlonglong>(value)); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    void SetAsBytes(const QByteArray& value) { SetValue(value); }
    void Clear() { SetValue(NullVariant()); }

private:
    friend class Table;
    TField(Table* table, int index)
        : table(table)
        , index(index)
    {
    }
    Table* table;
    int index;
};

// How a commit reaches the disk. Synced: on the disk when Post or Commit
// returns. Logged: written to a log beside the file ("<file>-wal") that is
// synced only when it is copied into the file, so a commit costs no sync; a
// crash or power cut may take back the last commits, but never leaves a
// damaged table or part of a change. For files whose last rows may be lost
// but must stay cheap to add (stored pictures). A file on a network file
// system always stays Synced: the log needs memory shared on one machine.
enum class TCommitMode { Synced, Logged };

enum class TableChange {
    Reset, // opened, closed, re-ordered, refiltered or changed: every row may differ
    Moved, // the current record changed
};

class Table
{
public:
    Table();
    // A table file by its path (Windows paths map under the root).
    explicit Table(const QString& filePath);
    // A table of a database: alias or folder, and table name.
    Table(const QString& databaseName, const QString& tableName);
    // Closes the table; an unposted record is dropped.
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // --- Where the table lives (set while closed) ---
    void SetDatabaseName(const QString& name);
    [[nodiscard]] QString DatabaseName() const;
    void SetTableName(const QString& name);
    [[nodiscard]] QString TableName() const;
    void SetTableType(TTableType type);
    [[nodiscard]] TTableType TableType() const;
    // "PARADOX", "DBASE", "FOXPRO" or "ASCIIDRV"; ttDefault goes by the extension.
    [[nodiscard]] QString DriverName() const;
    // Exclusive use: no other table object of this process may have it open.
    void SetExclusive(bool exclusive);
    [[nodiscard]] bool Exclusive() const;
    void SetReadOnly(bool readOnly);
    [[nodiscard]] bool ReadOnly() const;
    // The commit mode asked for at the next Open. It belongs to the file: the
    // table objects of this thread on one file share it while one is open.
    void SetCommitMode(TCommitMode mode);
    // The mode the open file commits in (Synced when closed).
    [[nodiscard]] TCommitMode CommitMode() const;
    // The table file's full path.
    [[nodiscard]] QString FilePath() const;
    [[nodiscard]] bool Exists() const;

    // --- Opening ---
    // Raises EDBEngineError: NoSuchTable, NotATable, UnknownAlias or Busy.
    void Open();
    void Close();
    void SetActive(bool active);
    [[nodiscard]] bool Active() const;
    [[nodiscard]] TDataSetState State() const;

    // --- Structure ---
    // The definitions CreateTable uses; while open, those of the table.
    [[nodiscard]] TFieldDefs& FieldDefs();
    [[nodiscard]] TIndexDefs& IndexDefs();
    // Creates the table from the definitions, replacing an existing file
    // (written aside and renamed over it). The table must be closed.
    void CreateTable();
    // Removes the closed table's file.
    void DeleteTable();
    // Deletes every record.
    void EmptyTable();
    // Adds a field after the last one, keeping every record. The table must be
    // open exclusively.
    void AddField(const TFieldDef& field);
    // Adds a secondary index; an index of that name already there is left as
    // it is. A primary index can only be given when the table is created.
    // The table must be open exclusively.
    void AddIndex(const TIndexDef& index);
    // Writes a copy of the table (fields, indexes and records) to another
    // file, named after that file; an existing file there is replaced.
    void CopyTable(const QString& destinationPath);

    // --- Fields of the current record ---
    [[nodiscard]] int FieldCount() const;
    [[nodiscard]] TField& Fields(int index);
    // Raises EDatabaseError when the table has no such field.
    [[nodiscard]] TField& FieldByName(const QString& name);
    [[nodiscard]] TField* FindField(const QString& name);
    [[nodiscard]] QStringList FieldNames() const;
    // How grids show a numeric field: a FormatFloat picture ("###0.000"),
    // given by field name (without case) and kept over closing and opening,
    // as a field object's display format is. An empty picture, or none,
    // shows the value in its shortest form. Editing takes the value as stored.
    void SetDisplayFormat(const QString& fieldName, const QString& format);
    [[nodiscard]] QString DisplayFormat(const QString& fieldName) const;

    // --- Moving ---
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    [[nodiscard]] bool Eof() const;
    [[nodiscard]] bool Bof() const;
    [[nodiscard]] bool IsEmpty() const;
    // 1-based position in the current order; 0 when there is no record.
    [[nodiscard]] int RecNo() const;
    void SetRecNo(int recNo);
    [[nodiscard]] int RecordCount() const;
    // A mark of the current record that survives re-ordering and changes.
    [[nodiscard]] int64_t Bookmark() const;
    bool GotoBookmark(int64_t bookmark);
    // Takes the records afresh from the file, staying on the current record.
    // An order that nothing has changed since it was read but the records this
    // object added (each placed as a reading would place it) is not read
    // again; values are, and the listeners are told alike.
    void Refresh();

    // --- Order ---
    // A named index ("" is the primary index; a table without one keeps the
    // order in which records were added).
    void SetIndexName(const QString& name);
    [[nodiscard]] QString IndexName() const;
    // Orders by fields "A;B" instead of a named index.
    void SetIndexFieldNames(const QString& fields);
    [[nodiscard]] QString IndexFieldNames() const;
    // The fields of the current order.
    [[nodiscard]] QStringList IndexFields() const;

    // --- Finding ---
    // Moves to the first record in the current order whose fields ("A;B")
    // match; stays put and returns false when there is none.
    bool Locate(const QString& fields, const QVariant& value, TLocateOptions options = 0);
    bool Locate(const QString& fields, const QVariantList& values, TLocateOptions options = 0);
    // The resultField of the first match, NullVariant() when there is none; the cursor stays.
    [[nodiscard]] QVariant Lookup(const QString& fields, const QVariantList& values, const QString& resultField);
    // Exact match on the leading fields of the current index.
    bool FindKey(const QVariantList& values);
    // The first record at or after the key; the last when there is none.
    void FindNearest(const QVariantList& values);
    // Limits the records to keys from start to end (both included) of the current index.
    void SetRange(const QVariantList& start, const QVariantList& end);
    void CancelRange();
    // A condition over field names written by the code, with :name placeholders
    // for the values ("UserID = :id OR UserID = 0"); literals are not allowed.
    // It applies while Filtered is set.
    void SetFilter(const QString& expression, const QVariantMap& parameters = {});
    [[nodiscard]] QString Filter() const;
    void SetFiltered(bool filtered);
    [[nodiscard]] bool Filtered() const;

    // --- Changing ---
    void Append();
    void Insert(); // as Append: the record takes its place in the current order
    void Edit(); // on an empty table, Insert
    void Post();
    void Cancel();
    void Delete(); // the following record becomes current
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values) { AppendRecord(values); }
    // Many records appended at once (see TableBulkAppend), inside an open
    // batch: the table's own indexes are set aside, each record is
    // converted and held, runs of thousands go in by one statement each
    // without being placed in the order (a record the table refuses there
    // raises when its run is written; the others go in), what is held is
    // written before the batch commits and dropped when it rolls back, and
    // the order is read once at the end, on the last record appended.
    // EndBulkAppend makes the unique indexes and the current order's again
    // from all the records in one pass; the others wait, listed in the file,
    // until an order first needs one (see README.md). A value that breaks a
    // unique index raises at the latest at the end; the batch's rollback
    // then brings the indexes back with the records. In between nothing
    // else may use the table. Tables with an auto-increment field are
    // refused.
    void BeginBulkAppend();
    void BulkAppend(const QVariantList& values);
    void EndBulkAppend();
    [[nodiscard]] bool Modified() const;

    // --- Batches (the file's transaction; see TableBatch) ---
    // Raise EDatabaseError when a batch is already open, or none is.
    void StartTransaction();
    // An unposted record is posted first. A commit that fails leaves the batch open.
    void Commit();
    // Drops the changes since StartTransaction and reads the order again.
    void Rollback();
    [[nodiscard]] bool InTransaction() const;

    // --- Observers (the grid model) ---
    using ChangeListener = std::function<void(TableChange)>;
    int AddChangeListener(ChangeListener listener);
    void RemoveChangeListener(int id);
    // While disabled (the calls nest), the listeners hear nothing; the last
    // EnableControls tells them once what they missed: a reset when any
    // was missed, then a move. For a run of changes nobody looks at in
    // between, such as a batch of appended records that a window would
    // otherwise show one by one. EnableControls passes on what a listener raises.
    void DisableControls();
    void EnableControls();
    [[nodiscard]] bool ControlsDisabled() const;
    // A field of any record of the current order without moving the cursor;
    // blob fields give their type name ("(BLOB)", "(MEMO)", "(GRAPHIC)").
    [[nodiscard]] QVariant DisplayValueAt(int recNo, int fieldIndex);
    // The same with blob fields as their bytes (a thumbnail grid's pictures).
    [[nodiscard]] QVariant ValueAt(int recNo, int fieldIndex);
    // The named fields (no blobs) of every record in the current order, range
    // and filter applied, read in one query; the cursor stays where it is.
    // For loading a whole table into memory at once.
    [[nodiscard]] std::vector<QVariantList> ReadRecords(const QStringList& fields);
    // The same records handed to `take` one at a time as they are read (the
    // values of the named fields in their order, in a list reused for the
    // next record): a whole table of a hundred thousand records goes
    // through without being held in memory at once. Returns how many were
    // handed on. An error `take` raises stops the read and passes on.
    int ForEachRecord(const QStringList& fields, const std::function<void(const QVariantList&)>& take);
    // Writes the named fields of many records at once, as one change: each
    // row holds the new values in the order of the fields and, last, the
    // key that finds its records. The cursor stays on its record. Returns
    // the number of records written. For edits of a whole set of records
    // whose walk with Edit and Post would read every record again.
    int UpdateRecords(const QString& keyField, const QStringList& fields, const std::vector<QVariantList>& rows);

    struct Impl;

private:
    friend class TField;
    std::unique_ptr<Impl> d;
};

// Listeners quiet for the scope (see Table::DisableControls): told once at its end.
class TableControlsOff
{
public:
    explicit TableControlsOff(Table& table)
        : table(table)
    {
        table.DisableControls();
    }
    // What a listener raises on being told is logged: a destructor cannot pass it on.
    ~TableControlsOff();
    TableControlsOff(const TableControlsOff&) = delete;
    TableControlsOff& operator=(const TableControlsOff&) = delete;

private:
    Table& table;
};

// A batch for the scope: started here, rolled back on leaving unless committed.
class TableBatch
{
public:
    explicit TableBatch(Table& table)
        : table(table)
    {
        table.StartTransaction();
    }
    ~TableBatch()
    {
        if (open) {
            try {
                table.Rollback();
            } catch (...) {
                // Leaving the scope by an error: that error is the one to report.
            }
        }
    }
    TableBatch(const TableBatch&) = delete;
    TableBatch& operator=(const TableBatch&) = delete;
    void Commit()
    {
        table.Commit();
        open = false;
    }

private:
    Table& table;
    bool open = true;
};

// Appends many records inside an open batch (Table::BeginBulkAppend): Finish
// makes the indexes again (or lists them as waiting) and reads the order.
// Left unfinished (an error on the way), that is done all the same, so that
// even a batch that is committed after all keeps them.
class TableBulkAppend
{
public:
    explicit TableBulkAppend(Table& table)
        : table(table)
    {
        table.BeginBulkAppend();
    }
    ~TableBulkAppend()
    {
        if (open) {
            try {
                table.EndBulkAppend();
            } catch (...) {
                // Leaving the scope by an error: that error is the one to report.
            }
        }
    }
    TableBulkAppend(const TableBulkAppend&) = delete;
    TableBulkAppend& operator=(const TableBulkAppend&) = delete;
    void Append(const QVariantList& values) { table.BulkAppend(values); }
    void Finish()
    {
        open = false;
        table.EndBulkAppend();
    }

private:
    Table& table;
    bool open = true;
};
