#pragma once
// Text tables: logs kept as plain text files, one record per line, that any
// editor can read. A record's fields are separated by commas; text fields are
// enclosed in double quotes (a quote inside is doubled) and cut to the width
// of their field, numbers are written bare. A schema file beside the table
// ("<base>.sch") names the fields with their kinds and widths.
//
//   TextTable log(folder + "/VacuumLog202605.txt",
//       { TextField::Text("DateTime", 24), TextField::Integer("TypeCode") });
//   if (!log.Exists()) log.CreateTable();
//   log.Open();
//   log.AppendRecord({ "2026/05/01-10:00:00", 1 });
//   log.Close();
//
// An append writes the new line at the end of the file and nothing else; a
// line that an interrupted write left open is closed first, and a failed
// append takes the file back to its previous length. Appends of several
// objects, threads or processes follow one another under a lock beside the
// file. The record count is kept between opens while the file stays as this
// process last left it, so a large table is not read again for it.
//
// An open table keeps its file open between appends: a log written line by
// line while it stays open costs one write per line, not an open and a close.
// Every append still reaches the system before it returns (nothing waits in
// a buffer of this process), and a file replaced or removed behind the table
// is opened afresh at the next append.
//
// Failures raise EDatabaseError.

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

struct TextField {
    enum class Kind { Text, Integer };
    QString Name;
    Kind DataType = Kind::Text;
    int Width = 0; // characters of a text field

    static TextField Text(const QString& name, int width) { return { name, Kind::Text, width }; }
    static TextField Integer(const QString& name) { return { name, Kind::Integer, 11 }; }
};

class TextTable
{
public:
    // The table file's path (a Windows path maps under the root).
    TextTable(const QString& filePath, std::vector<TextField> fields);
    ~TextTable();
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    [[nodiscard]] QString FilePath() const { return path_; }
    [[nodiscard]] QString SchemaPath() const { return schemaPath_; }
    [[nodiscard]] const std::vector<TextField>& Fields() const { return fields_; }
    [[nodiscard]] bool Exists() const;

    // Writes an empty table and its schema; an existing table is replaced.
    // The table must be closed.
    void CreateTable();
    // Removes the closed table and its schema.
    void DeleteTable();
    // Moves the closed table and its schema aside under the same names with
    // `suffix` appended (an earlier file of that name is replaced); returns
    // the new path of the table.
    QString MoveAside(const QString& suffix);
    // Copies the closed table over `destinationPath` (replaced when present)
    // and starts the table afresh, empty.
    void Rotate(const QString& destinationPath);

    // Raises EDatabaseError when the file is missing, cannot be read, or its
    // schema names other fields.
    void Open();
    void Close();
    [[nodiscard]] bool Active() const { return active_; }

    // Records in the table (a line left open counts as one).
    [[nodiscard]] int RecordCount() const;
    // Appends one record; values beyond the fields are ignored, missing ones
    // are empty. Text is cut to its field's width.
    void AppendRecord(const QVariantList& values);
    // Every record, each as the texts of its fields, in file order.
    [[nodiscard]] std::vector<QStringList> ReadRecords() const;

    // The line a record is written as (without its line end).
    [[nodiscard]] QByteArray FormatRecord(const QVariantList& values) const;
    // The field texts of one line; fields the line lacks are empty.
    [[nodiscard]] QStringList ParseLine(const QByteArray& line) const;

private:
    void requireClosed(const char* what) const;
    void requireOpen(const char* what) const;
    [[nodiscard]] QByteArray schemaText() const;
    void closeFile();

    // The file the appends of the open table write through, with its
    // identity (device, inode) as it was opened.
    int fd_ = -1;
    uint64_t fdDevice_ = 0;
    uint64_t fdInode_ = 0;

    QString path_;
    std::vector<TextField> fields_;
    // Worked out once: every opening looks at the schema by them.
    QString schemaPath_;
    QStringList lowerNames_;
    bool active_ = false;
    int64_t count_ = 0;
};
