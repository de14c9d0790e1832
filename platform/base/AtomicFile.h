#pragma once
// Files that matter are replaced whole or not at all. The new content goes to a
// temporary file in the same folder; every write, the flush to the disk and the
// close are checked, and only then does a rename put it in place. A full disk,
// a file-size limit or an I/O error leaves the previous file exactly as it was
// and is reported as a failure.

#include <QByteArray>
#include <QString>

// Replaces (or creates) the file at `path`, a path as the system sees it; the
// folder is created when missing. A file that exists keeps its permissions.
// On failure `error` (when given) says why.
// The temporary files of earlier writes of the same file that a kill or a
// power cut interrupted are removed first.
[[nodiscard]] bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The temporary file of a write ("<folder>/.<name>.XXXXXX") is locked by its
// writer while it lives, so one whose lock can be had belongs to a write that
// was interrupted. These remove such leftovers of the file at `path`, or of
// every file in `folder` and its sub-folders down to `depth` levels that
// stands beside its file (as the program does at start-up); a temporary file
// still being written is left.
// They return how many were removed.
int RemoveInterruptedWrites(const QString& path);
int RemoveInterruptedWritesUnder(const QString& folder, int depth = 4);

// The moments of a write at which a test may stop the writing process, to
// see what a kill there leaves: the temporary file made, its bytes written,
// flushed to the disk, and closed (the rename not yet done).
enum class AtomicWriteStep { Created, Written, Flushed, Closed };
using AtomicWriteStepHook = void (*)(AtomicWriteStep);
void SetAtomicWriteStepHook(AtomicWriteStepHook hook);

// Whether written files and table commits are forced to the disk before they
// count as done. Always on in the program, where a power cut must not undo a
// saved setting or a committed row. The test programs turn it off (they never
// lose power, and waiting on the disk at every settings write and commit was
// most of their run); a full disk or a failed write is still reported, since
// those fail the write itself.
[[nodiscard]] bool DiskSyncEnabled();
void SetDiskSyncEnabled(bool enabled);

// Holds an advisory lock beside a file ("<folder>/.<name>.lock") for a scope,
// so that read-modify-write cycles of several threads or processes on the file
// follow one another. The wait is bounded; held() says whether it was had.
class FileLock
{
public:
    explicit FileLock(const QString& path, int timeoutMs = 10000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    [[nodiscard]] bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
