// The records of a bulk append held in memory, and the engine's table that
// hands a run of them to one insert (see TableBulkRows.h).

#include "platform/db/TableBulkRows.h"

#include <cstring>
#include <string>

#include <sqlite3.h>

namespace kyrdb
{

// Appends the bytes to the shared store and records in the cell where they start. The cell holds
// an offset and not a pointer, because the store may move as it grows. With 3 bytes already held,
// a value of 5 bytes gets at 3 and length 5, and the store then ends at 8.
void BulkRows::keep(BulkCell& cell, BulkCell::Kind kind, const void* data, size_t length)
{
    cell.kind = kind;
    cell.length = static_cast<uint32_t>(length);
    // Taken before the append, while the size of the store is still the start of the new bytes.
    cell.at = bytes_.size();
    bytes_.append(static_cast<const char*>(data), length);
}

namespace
{
// The pointer type the records are bound as: only this layer's code binds
// it, so no statement text can hand the table anything else.
constexpr char kBulkRowsName[] = "kyr_bulk_rows";

// Zeroed memory of the engine's allocator, which frees it.
template <class T> T* zeroedForEngine()
{
    auto* p = static_cast<T*>(sqlite3_malloc(sizeof(T)));
    // The engine may have no memory to give; the null is passed on, and the callers turn it into
    // SQLITE_NOMEM.
    if (p)
        std::memset(p, 0, sizeof(T));
    return p;
}

// The engine knows a cursor only by its base, which has to stay the first member: the callbacks
// cast the pointer to base back to the whole cursor. The records are borrowed, so closing a cursor
// leaves them alone.
struct BulkRowsCursor {
    sqlite3_vtab_cursor base;
    const BulkRows* rows;
    size_t at;
};

int bulkRowsConnect(sqlite3* engine, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    // Columns c0, c1, ... for the values, and the hidden argument that
    // carries the records.
    std::string sql = "CREATE TABLE x(";
    for (int i = 0; i < kBulkRowsWidest; ++i)
        sql += 'c' + std::to_string(i) + ", ";
    // Declared last, so its column number equals kBulkRowsWidest: the values are columns 0 to 199
    // and this one is 200, the number bulkRowsBestIndex looks for.
    sql += "kyr_rows HIDDEN)";
    const int rc = sqlite3_declare_vtab(engine, sql.c_str());
    if (rc != SQLITE_OK)
        return rc;
    *out = zeroedForEngine<sqlite3_vtab>();
    return *out ? SQLITE_OK : SQLITE_NOMEM;
}

int bulkRowsDisconnect(sqlite3_vtab* table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

// The argument in "kyr_bulk_rows(?)" reaches the planner as an equality on the hidden column. This
// finds that constraint and asks for its value to be passed to bulkRowsFilter.
int bulkRowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kBulkRowsWidest || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // The value is not at hand in this join order; the answer makes the planner drop this plan
        // and try another.
        if (!c.usable)
            return SQLITE_CONSTRAINT;
        // Counted from 1: the value arrives as argv[0] of the filter.
        info->aConstraintUsage[i].argvIndex = 1;
        // Asks the engine not to test the equality again on each row, where bulkRowsColumn gives
        // null for the hidden column.
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1.0;
        return SQLITE_OK;
    }
    // Without its records the table is empty.
    info->idxNum = 0;
    info->estimatedCost = 1.0;
    return SQLITE_OK;
}

int bulkRowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = zeroedForEngine<BulkRowsCursor>();
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int bulkRowsClose(sqlite3_vtab_cursor* cursor)
{
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int bulkRowsFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<BulkRowsCursor*>(base);
    // The engine gives the pointer back only under the type name it was bound with. For any other
    // value the result is null, and the scan then ends before its first row.
    cursor->rows = idxNum == 1 && argc >= 1 ? static_cast<const BulkRows*>(sqlite3_value_pointer(argv[0], kBulkRowsName))
                                            : nullptr;
    cursor->at = 0;
    return SQLITE_OK;
}

int bulkRowsNext(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<BulkRowsCursor*>(base)->at;
    return SQLITE_OK;
}

int bulkRowsEof(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<const BulkRowsCursor*>(base);
    // The null test comes first, since a scan without records has nothing to count. It also lets
    // bulkRowsColumn use the records unchecked, as the engine reads columns only while this
    // returns 0.
    return !cursor->rows || cursor->at >= cursor->rows->count();
}

int bulkRowsColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    const auto* cursor = reinterpret_cast<const BulkRowsCursor*>(base);
    const BulkRows& rows = *cursor->rows;
    // The table declares more columns than a narrower record has. With records of 3 values,
    // columns 3 to 199 and the hidden one are null.
    if (column >= rows.width())
        return SQLITE_OK; // null
    const BulkCell& cell = rows.cell(cursor->at, column);
    switch (cell.kind) {
    case BulkCell::Null:
        break;
    case BulkCell::Integer:
        sqlite3_result_int64(context, cell.i);
        break;
    case BulkCell::Real:
        sqlite3_result_double(context, cell.d);
        break;
    case BulkCell::Text8:
        // SQLITE_STATIC lets the engine read the bytes in place, so the records must not change or
        // be cleared before the statement is reset.
        sqlite3_result_text64(context, rows.data(cell), cell.length, SQLITE_STATIC, SQLITE_UTF8);
        break;
    case BulkCell::Text16:
        sqlite3_result_text64(context, rows.data(cell), cell.length, SQLITE_STATIC, SQLITE_UTF16);
        break;
    case BulkCell::Blob:
        sqlite3_result_blob64(context, rows.data(cell), cell.length, SQLITE_STATIC);
        break;
    }
    return SQLITE_OK;
}

int bulkRowsRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<const BulkRowsCursor*>(base)->at);
    return SQLITE_OK;
}

// A table of the connection alone (no CREATE VIRTUAL TABLE makes one, so
// nothing of it goes into a file), read only.
sqlite3_module bulkRowsModule()
{
    sqlite3_module m;
    // The members left null matter: without xCreate the table exists by its name alone, and
    // without xUpdate it cannot be written.
    std::memset(&m, 0, sizeof m);
    m.xConnect = bulkRowsConnect;
    m.xBestIndex = bulkRowsBestIndex;
    m.xDisconnect = bulkRowsDisconnect;
    m.xOpen = bulkRowsOpen;
    m.xClose = bulkRowsClose;
    m.xFilter = bulkRowsFilter;
    m.xNext = bulkRowsNext;
    m.xEof = bulkRowsEof;
    m.xColumn = bulkRowsColumn;
    m.xRowid = bulkRowsRowid;
    return m;
}
} // namespace

bool RegisterBulkRows(sqlite3* engine)
{
    // Static because the engine keeps the pointer to the module for as long as the connection
    // lives.
    static const sqlite3_module module = bulkRowsModule();
    return engine && sqlite3_create_module_v2(engine, kBulkRowsName, &module, nullptr, nullptr) == SQLITE_OK;
}

// Pairs the field at position i with column ci. Fields "A" and "B" of table "T" give: INSERT INTO
// "T" ("A", "B") SELECT c0, c1 FROM kyr_bulk_rows(?).
QByteArray BulkRowsInsert(const QString& quotedTable, const std::vector<QString>& quotedFields)
{
    QString fields;
    QString columns;
    for (size_t i = 0; i < quotedFields.size(); ++i) {
        if (i > 0) {
            fields += QLatin1String(", ");
            columns += QLatin1String(", ");
        }
        fields += quotedFields[i];
        columns += QLatin1Char('c') + QString::number(i);
    }
    return QString("INSERT INTO " + quotedTable + " (" + fields + ") SELECT " + columns + " FROM "
        + QLatin1String(kBulkRowsName) + "(?)")
        .toUtf8();
}

int BindBulkRows(sqlite3_stmt* statement, const BulkRows* rows)
{
    // No destructor is passed, so the caller keeps the records and must hold them unchanged while
    // the statement runs. A null pointer takes an earlier binding away.
    return sqlite3_bind_pointer(statement, 1, const_cast<BulkRows*>(rows), kBulkRowsName, nullptr);
}

// Stops at the first value the engine refuses and returns its code. Text and blobs are bound in
// place, so the records must outlive the step.
int BindBulkRecord(sqlite3_stmt* statement, const BulkRows& rows, size_t record)
{
    int rc = SQLITE_OK;
    for (int i = 0; i < rows.width() && rc == SQLITE_OK; ++i) {
        const BulkCell& cell = rows.cell(record, i);
        switch (cell.kind) {
        case BulkCell::Null:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case BulkCell::Integer:
            rc = sqlite3_bind_int64(statement, i + 1, cell.i);
            break;
        case BulkCell::Real:
            rc = sqlite3_bind_double(statement, i + 1, cell.d);
            break;
        case BulkCell::Text8:
            rc = sqlite3_bind_text64(statement, i + 1, rows.data(cell), cell.length, SQLITE_STATIC, SQLITE_UTF8);
            break;
        case BulkCell::Text16:
            rc = sqlite3_bind_text64(statement, i + 1, rows.data(cell), cell.length, SQLITE_STATIC, SQLITE_UTF16);
            break;
        case BulkCell::Blob:
            rc = sqlite3_bind_blob64(statement, i + 1, rows.data(cell), cell.length, SQLITE_STATIC);
            break;
        }
    }
    return rc;
}

} // namespace kyrdb
