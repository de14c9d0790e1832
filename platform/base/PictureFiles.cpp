/*
 * Keeps the last few pictures in one store shared by all callers, keyed by the path exactly as
 * given. Reading and writing both ask the disk for the file's version first and use the kept entry
 * only when it matches; otherwise they do the real work and keep the result under the version
 * seen. One mutex covers the store and the file access, so calls from several threads run one
 * after another.
 */
#include "platform/base/PictureFiles.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <QBuffer>
#include <QByteArray>
#include <QFile>

namespace picturefiles
{
namespace
{

// What identifies one version of a file's content on the disk.
struct Version {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const Version&) const = default;
};

// Empty for a missing file and for anything but a regular file, such as a folder; a symbolic link
// gives the version of its target.
std::optional<Version> VersionOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    Version v;
    v.device = static_cast<uint64_t>(st.st_dev);
    v.inode = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<int64_t>(st.st_size);
    v.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    v.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return v;
}

struct Kept {
    Version version;
    QImage grey;     // null when not known
    QByteArray bytes; // what was last written here; empty when read
    // The store's clock at the last use; Keep sets it, so callers pass 0.
    uint64_t used = 0;
};

// A few pictures at most: a run uses a handful of working files.
constexpr size_t kKeptAtMost = 8;

struct Store {
    std::mutex mutex;
    std::unordered_map<QString, Kept> kept;
    uint64_t clock = 0;
    Counts counts;

    // The caller holds the mutex. The new entry gets the highest stamp, so when a ninth path comes
    // in, the one dropped is the least recently used of the others.
    void Keep(const QString& path, Kept entry)
    {
        entry.used = ++clock;
        kept[path] = std::move(entry);
        if (kept.size() <= kKeptAtMost)
            return;
        auto oldest = kept.begin();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        kept.erase(oldest);
    }
};

Store& store()
{
    static Store s;
    return s;
}

// Over the old content, then cut to length: the file keeps its blocks.
bool Overwrite(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    // ReadWrite creates a missing file but does not empty an existing one, as WriteOnly alone
    // would.
    if (!out.open(QIODevice::ReadWrite))
        return false;
    // The cut comes last: 100 bytes written over a file of 300 leave 200 old ones at the end until
    // the resize.
    const bool written = out.write(bytes) == bytes.size() && out.flush() && out.resize(bytes.size());
    out.close();
    return written && out.error() == QFileDevice::NoError;
}

} // namespace

QImage ReadGrey(const QString& path)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const std::optional<Version> before = VersionOf(path);
    if (!before) {
        s.kept.erase(path);
        return {};
    }
    // The grey picture is null after a write in a format other than BMP; the file is then decoded
    // even though its version matches.
    if (const auto it = s.kept.find(path); it != s.kept.end() && it->second.version == *before && !it->second.grey.isNull()) {
        it->second.used = ++s.clock;
        return it->second.grey;
    }
    QFile in(path);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    ++s.counts.reads;
    QImage picture = QImage::fromData(bytes);
    if (picture.isNull()) {
        s.kept.erase(path);
        return {};
    }
    picture = picture.convertToFormat(QImage::Format_Grayscale8);
    // Kept only when nothing wrote the file while it was read.
    if (VersionOf(path) == before)
        s.Keep(path, Kept { *before, picture, {}, 0 });
    else
        s.kept.erase(path);
    return picture;
}

bool Write(const QString& path, const QImage& picture, const char* format)
{
    if (picture.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding goes to memory before the lock is taken and the file touched: a picture that cannot
    // be encoded leaves the old file as it was.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format))
        return false;
    buffer.close();
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const std::optional<Version> now = VersionOf(path);
    if (const auto it = s.kept.find(path);
        it != s.kept.end() && now && it->second.version == *now && !it->second.bytes.isEmpty() && it->second.bytes == bytes) {
        it->second.used = ++s.clock;
        return true;
    }
    ++s.counts.writes;
    if (!Overwrite(path, bytes)) {
        s.kept.erase(path);
        // The old content may already be partly overwritten, so the file cannot be kept.
        QFile::remove(path);
        return false;
    }
    // The write itself moved the file's times, so the version to keep is the one after it.
    const std::optional<Version> after = VersionOf(path);
    if (!after) {
        s.kept.erase(path);
        return true;
    }
    // A bitmap file gives back exactly the pixels written: reading it again
    // right after needs no trip to the disk.
    const bool lossless = qstricmp(format, "BMP") == 0 && !picture.hasAlphaChannel();
    // The bytes are kept in either case, so that an identical write can be skipped; only the grey
    // picture depends on the format.
    s.Keep(path, Kept { *after, lossless ? picture.convertToFormat(QImage::Format_Grayscale8) : QImage(), bytes, 0 });
    return true;
}

Counts IoCounts()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.counts;
}

void Forget()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // The counts stay, as they run from the program's start.
    s.kept.clear();
}

} // namespace picturefiles
