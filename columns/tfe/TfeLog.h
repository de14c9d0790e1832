#pragma once
// The field-emission gun log: "TFELog.txt" in the common data location, its
// schema "TFELog.sch" beside it, and its archives in the folder "TFE". Both
// gun monitors (the J-type's and the A-type column's) write and read the log
// through this one class, so the two never disagree about the file.
//
// A row is the sample time "yyyy/mm/dd hh:nn:ss" followed by eleven numbers
// with three decimals and "." in the schema's order (RAccV, RFilA, RExtV,
// RSupV, RFilV, REmiA, WAccV, WFilA, WExtV, WSupV, RVac), separated by ","
// and ended by CR LF. Older logs end after WSupV; the reader takes both.
//
// What the files promise:
// - an existing log is never emptied: one that cannot be read is moved aside
//   as "TFELog.txt.bad" (reported) before a fresh log starts;
// - an archive is the live log moved into the folder "TFE" whole (where the
//   folder lies on another file system, a copy that must read back equal
//   before the live log is deleted), and an archive name already taken is
//   kept (the new one gets "mmddTFELog_2.txt", "_3", ...);
// - an append that fails leaves the file as it was.
//
// How old a log must be before it is archived is the caller's choice
// (`ArchiveIfOld`). GUI thread; appends of several writers follow one another
// under a lock beside the file.

#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One sample of the gun, in the field order of the monitors' sample record.
struct TTFELogSample {
    double WAccV = 0.0; // kV, set values
    double WFilA = 0.0; // A
    double WExtV = 0.0; // kV
    double WSupV = 0.0; // V
    double RAccV = 0.0; // kV, read-backs
    double RFilA = 0.0; // A
    double RFilV = 0.0; // V
    double RSupV = 0.0; // V
    double RExtV = 0.0; // kV
    double REmiA = 0.0; // uA
    double RVac = 0.0; // gun vacuum, 1e-8 Pa (0 in a log without the column)
};

// One row read back: the sample time as milliseconds since the epoch (local
// time, as the chart's date-time axis counts) and the sample.
struct TTFELogRecord {
    qint64 Msecs = 0;
    TTFELogSample Sample;
};

class TTfeLog
{
public:
    static constexpr const char* kLogName = "TFELog.txt";
    static constexpr const char* kSchemaName = "TFELog.sch";
    static constexpr const char* kArchiveFolder = "TFE";
    static constexpr const char* kBadSuffix = ".bad";

    // `homePath`: the common data location the files live in.
    explicit TTfeLog(QString homePath);

    [[nodiscard]] QString LogPath() const;
    [[nodiscard]] QString SchemaPath() const;
    [[nodiscard]] QString ArchiveFolderPath() const;

    // The seventeen lines of the schema, without line ends.
    [[nodiscard]] static const QStringList& SchemaLines();

    // What Prepare and ArchiveIfOld did, for the caller to report.
    struct Outcome {
        bool Ok = true;
        // Set when something must be told (a log moved aside, an archive that
        // failed); empty otherwise.
        QString Message;
        // The archive written, or the ".bad" file a log was moved to.
        QString MovedTo;
        // ArchiveIfOld: the time of the first row of the log it archived.
        QDateTime FirstRow;
    };

    // Makes the files usable: the schema is written when it is missing or
    // differs; a missing log is created empty; a log that exists but cannot
    // be read is moved aside as "TFELog.txt.bad" and a fresh one started.
    // Ok is false only when no usable log could be made.
    Outcome Prepare();

    // The archive check: when the first row's date lies `minWholeDays` or
    // more whole days before `today`, the log is moved into the folder "TFE"
    // under "mmdd" of that date + "TFELog.txt" (or the next free name) and a
    // fresh one started; its cost does not grow with the log. Only across
    // file systems is it copied, the copy checked, and only then the live log
    // deleted. A log without rows, or whose first row has no valid date, is
    // kept. A failed move or copy keeps the live log (Ok false, Message says
    // why).
    Outcome ArchiveIfOld(const QDate& today, int minWholeDays);

    // Appends one row. On failure the file keeps its previous length and
    // `error` (when given) says why.
    [[nodiscard]] bool Append(const QDateTime& when, const TTFELogSample& sample, QString* error = nullptr);

    // The text of one row, without its line end.
    [[nodiscard]] static QByteArray FormatRow(const QDateTime& when, const TTFELogSample& sample);

    // Reads a log file: rows until the end of the file or the first empty
    // line; a row of 12 or 13 items (the date and the time are two items) is
    // taken, any other row or one whose items do not convert is skipped.
    // False when the file cannot be read (`error` says why).
    [[nodiscard]] static bool ReadFile(
        const QString& path, std::vector<TTFELogRecord>& out, QString* error = nullptr);
    // The same, handing each row taken to `take` (a long log need not be
    // held twice).
    [[nodiscard]] static bool ReadFile(
        const QString& path, const std::function<void(const TTFELogRecord&)>& take, QString* error = nullptr);
    // The same on bytes already read.
    static void ReadBytes(QByteArrayView bytes, std::vector<TTFELogRecord>& out);
    static void ReadBytes(QByteArrayView bytes, const std::function<void(const TTFELogRecord&)>& take);
    // One row; false for a row the reader skips.
    [[nodiscard]] static bool ParseRow(QByteArrayView line, TTFELogRecord& out);

    // The date-time of the first row of the live log: invalid when the log
    // has no rows or cannot be read; `hasRows` tells the two apart from a
    // first row whose date does not convert.
    [[nodiscard]] QDateTime FirstRowTime(bool* hasRows = nullptr) const;

private:
    [[nodiscard]] bool copyToArchive(const QString& target, Outcome& o) const;
    [[nodiscard]] bool writeSchema(QString* error) const;
    [[nodiscard]] bool createEmptyLog(QString* error) const;
    [[nodiscard]] QString freeName(const QString& wanted) const;
    QString home_;
};

// The rows of one or more logs read from their end backwards, a piece at a
// time: a window shows the last rows first and reads earlier ones only when
// the operator pages back to them, so what it reads does not grow with the
// gun's age. The files are taken in the order of their first rows (a log
// and its archives in time order). Within each file the rows are those of
// `TTfeLog::ReadFile`: up to the file's first empty line.
class TTfeLogPieces
{
public:
    explicit TTfeLogPieces(const QStringList& paths);

    struct Piece {
        // Rows in file order, all of file `File`.
        std::vector<TTFELogRecord> Rows;
        int File = -1;
        // An empty line was found in this piece: the rows of file `File`
        // handed before (they lie after it) are no rows and must be dropped.
        bool DropLaterRowsOfFile = false;
    };

    // Reads the piece just before what was read so far (about `bytes` of
    // text, whole lines). False once everything was read; a file that cannot
    // be read is skipped with `error` set (the caller reports it).
    bool ReadEarlier(Piece& piece, QString* error = nullptr, qint64 bytes = qint64(1) << 20);
    [[nodiscard]] bool AtStart() const { return file_ < 0; }
    [[nodiscard]] const QStringList& Paths() const { return paths_; }

private:
    bool openFile(QString* error);
    QStringList paths_;
    int file_ = -1;
    // The bytes [0, end_) of file file_ are not read yet; end_ lies at the
    // start of a line. -1: the file is not opened yet.
    qint64 end_ = -1;
};
