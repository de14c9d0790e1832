#pragma once
// Inside the table layer: the records of a bulk append held in memory until
// a run of them is written by one statement, and the engine's table that
// hands them to that statement. A statement per record costs the engine
// more than the record's insert itself (binding each value, stepping,
// resetting); "INSERT ... SELECT" from this table inserts a run of
// thousands at once, each value going in as it would have been bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace kyrdb
{

// One value of a held record, as it is to be stored.
struct BulkCell {
    enum Kind : uint8_t { Null, Integer, Real, Text8, Text16, Blob };
    Kind kind = Null;
    uint32_t length = 0; // bytes of text or blob
    union {
        int64_t i = 0;
        double d;
        size_t at; // where the bytes of text or blob start in the record's store
    };
};

// Records of `width` values each, appended one at a time.
class BulkRows
{
public:
    explicit BulkRows(int width)
        : width_(width)
    {
    }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] size_t count() const { return width_ > 0 ? cells_.size() / static_cast<size_t>(width_) : 0; }
    // Bytes held for text and blobs.
    [[nodiscard]] size_t bytes() const { return bytes_.size(); }
    // A new record, all its values null; valid until the next add.
    BulkCell* add()
    {
        cells_.resize(cells_.size() + static_cast<size_t>(width_));
        return &cells_[cells_.size() - static_cast<size_t>(width_)];
    }
    // Takes back the record added last (one refused while being filled);
    // its bytes stay until clear.
    void dropLast()
    {
        if (cells_.size() >= static_cast<size_t>(width_))
            cells_.resize(cells_.size() - static_cast<size_t>(width_));
    }
    // Copies bytes into the store and points the cell at them.
    void keep(BulkCell& cell, BulkCell::Kind kind, const void* data, size_t length);
    [[nodiscard]] const BulkCell& cell(size_t record, int column) const
    {
        return cells_[record * static_cast<size_t>(width_) + static_cast<size_t>(column)];
    }
    [[nodiscard]] const char* data(const BulkCell& cell) const { return bytes_.data() + cell.at; }
    void clear()
    {
        cells_.clear();
        bytes_.clear();
    }

private:
    int width_;
    std::vector<BulkCell> cells_;
    std::string bytes_;
};

// A value as the table layer stores it (ToStorage) into a held record's
// cell, as BindStored binds it.
void KeepStored(BulkRows& rows, BulkCell& cell, const QVariant& stored);

// The widest record the engine's table hands on; wider tables insert their
// records one by one.
inline constexpr int kBulkRowsWidest = 200;

// Makes the engine's table of held records known to a connection; false
// when the engine refuses it (the records then go in one by one).
[[nodiscard]] bool RegisterBulkRows(sqlite3* engine);
// The statement that inserts a run of held records into the table's named
// fields (quoted, in the records' order): "INSERT ... SELECT ..." with the
// records bound to its one parameter by BindBulkRows.
[[nodiscard]] QByteArray BulkRowsInsert(const QString& quotedTable, const std::vector<QString>& quotedFields);
[[nodiscard]] int BindBulkRows(sqlite3_stmt* statement, const BulkRows* rows);
// Binds one held record to the parameters 1..width of a statement.
[[nodiscard]] int BindBulkRecord(sqlite3_stmt* statement, const BulkRows& rows, size_t record);

} // namespace kyrdb
