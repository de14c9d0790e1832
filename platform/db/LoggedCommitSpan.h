#pragma once
// A stretch of many small commits to one table file, each of which a power
// cut may take back but none of which may leave the file damaged: the
// records an unattended run writes point after point.

#include <QSqlDatabase>

class Table;

// While a span lives, the table's file commits through its write-ahead log
// ("<file>-wal") without a sync per commit; Sync forces every commit made so
// far to the disk with one sync. The span's end copies the log back into the
// file (synced) and the file commits synced again.
//
// This never damages the file: a frame of the log counts only when its
// checksum and those of every frame before it hold and the commit it closes
// is whole, so whatever a crash or power cut leaves, the file opens with the
// commits up to some point, each whole, none in part. A crash of the program
// alone loses nothing (the system holds what was written); a power cut loses
// at most the commits since the last Sync.
//
// A file on a network file system, a table in a batch or a file another
// connection holds in its journal mode stays synced (Logged() is false):
// every commit is then on the disk when it returns, as always.
class LoggedCommitSpan
{
public:
    // The table is open; a closed one gets a span that changes nothing.
    explicit LoggedCommitSpan(const Table& table);
    ~LoggedCommitSpan();
    LoggedCommitSpan(const LoggedCommitSpan&) = delete;
    LoggedCommitSpan& operator=(const LoggedCommitSpan&) = delete;

    [[nodiscard]] bool Logged() const;
    // Every commit so far on the disk (a sync of the log; nothing when the
    // commits are synced anyway or disk syncs are turned off).
    void Sync();

private:
    QSqlDatabase db_; // the thread's connection to the file, held for the span
    bool switched_ = false; // this span moved the file into its log
};
