#pragma once
// Single values of the aperture tables, read at the pace of a processing
// run's monitor (ten times a second) without opening a table file, or
// looking for it by listing its folder, at every read.
//
// A table that exists stays open between reads: each read is a query on the
// file, so whatever any table object, thread or process has committed shows
// at once. A file removed or replaced behind it (another inode at its path)
// is let go and found afresh. A table that is missing is remembered as
// missing while the deepest folder of its path that is there stays
// unchanged; a folder changed so recently that a second change could share
// its time stamp is looked through again.
//
// A table is used by the thread that opened it: a read on a thread other
// than the reader's own opens the table for that read alone.

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include <QString>

class QThread;
class Table;

class ApTableReader
{
public:
    ApTableReader();
    ~ApTableReader();
    ApTableReader(const ApTableReader&) = delete;
    ApTableReader& operator=(const ApTableReader&) = delete;

    // The field of the row whose "AP-No" is apNo in the table of the alias
    // "KyrDataBase"; nullopt when the table, the row or the value is
    // missing. Raises what the table raises (a field it does not have, a
    // file that is no table); the table is let go then.
    [[nodiscard]] std::optional<double> Read(const QString& tableName, int32_t apNo, const QString& field);
    // Lets go of every table kept open and of what is known to be missing:
    // before a table is created or replaced in this process.
    void Forget();

private:
    struct FolderStamp {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        timespec modified {}, changed {};
        bool operator==(const FolderStamp& o) const;
    };
    struct Entry {
        QString folder; // the alias's folder when the entry was made
        // An open table and the file it reads.
        std::unique_ptr<Table> table;
        QString path;
        uint64_t device = 0, inode = 0;
        // A missing table: the deepest folder of its path that was there, as
        // it was when it was looked through.
        QString missingFolder;
        FolderStamp missingIn;
    };

    [[nodiscard]] bool stillCurrent(const Entry& e, const QString& folder) const;
    [[nodiscard]] static FolderStamp stampOf(const QString& folder);
    // Whether a stamp may stand for the folder's content: its last change is
    // older than the coarsest time stamp step of a local file system.
    [[nodiscard]] static bool settled(const FolderStamp& stamp);

    QThread* thread_; // the thread whose tables stay open
    std::map<QString, Entry> entries_;
};
