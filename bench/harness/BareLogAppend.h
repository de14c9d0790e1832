#pragma once
// What a log append shared with other writers stands on, in plain calls: the
// lock file beside the log taken (flock), the line stamped with the local
// time (QDateTime), appended through QFile, both closed. The pairing of the
// benchmarks whose path appends to a text log.

#include <cstdint>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace barelog
{

// Appends '"<now in stampFormat>' + rest to the file at path; false when the
// lock or the write failed.
inline bool AppendStampedLine(const QString& path, const QString& stampFormat, const QByteArray& rest)
{
    const QFileInfo info(path);
    const QByteArray lockName = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".lock");
    const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    bool ok = lock >= 0 && ::flock(lock, LOCK_EX) == 0;
    const QByteArray line = '"' + QDateTime::currentDateTime().toString(stampFormat).toLatin1() + rest;
    QFile f(path);
    ok = f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(line) == line.size() && f.flush() && ok;
    f.close();
    if (lock >= 0)
        ::close(lock);
    return ok;
}

// The lines of the text log at path (0 when it cannot be read): how many a
// run of our path wrote, for the pairing to write as many.
inline int64_t LineCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().count('\n');
}

} // namespace barelog
