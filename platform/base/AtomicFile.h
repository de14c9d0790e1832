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
[[nodiscard]] bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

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
