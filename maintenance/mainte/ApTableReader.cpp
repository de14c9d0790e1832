#include "maintenance/mainte/ApTableReader.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace
{
const QString kApNoField = QStringLiteral("AP-No");

// A local file system stamps a change with a clock that moves in steps of a
// scheduler tick (at most 10 ms); a folder changed within this much of now
// may change again under the same stamp.
constexpr int64_t kStampStepNs = 100'000'000;

int64_t stampNanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool fileIdentity(const QString& path, uint64_t& device, uint64_t& inode)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}
std::optional<double> apValueOf(const QVariant& v)
{
    if (VarIsNull(v) || !v.isValid())
        return std::nullopt;
    return v.toDouble();
}
} // namespace

bool ApTableReader::FolderStamp::operator==(const FolderStamp& o) const
{
    return exists == o.exists && device == o.device && inode == o.inode
        && stampNanoseconds(modified) == stampNanoseconds(o.modified) && stampNanoseconds(changed) == stampNanoseconds(o.changed);
}

ApTableReader::ApTableReader()
    : thread_(QThread::currentThread())
{
}
ApTableReader::~ApTableReader() = default;

void ApTableReader::Forget() { entries_.clear(); }

ApTableReader::FolderStamp ApTableReader::stampOf(const QString& folder)
{
    FolderStamp s;
    struct stat st {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return s;
    s.exists = true;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
}

bool ApTableReader::settled(const FolderStamp& stamp)
{
    // Every change of a folder's entries moves its modification time (the
    // change time moves with it, and on attribute changes too).
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return stampNanoseconds(now) - stampNanoseconds(stamp.modified) > kStampStepNs;
}

bool ApTableReader::stillCurrent(const Entry& e, const QString& folder) const
{
    if (e.folder != folder)
        return false;
    if (e.table) {
        uint64_t device = 0, inode = 0;
        return fileIdentity(e.path, device, inode) && device == e.device && inode == e.inode;
    }
    return stampOf(e.missingFolder) == e.missingIn;
}

std::optional<double> ApTableReader::Read(const QString& tableName, int32_t apNo, const QString& field)
{
    if (QThread::currentThread() != thread_) {
        Table t(QLatin1String(kKyrDataBaseAlias), tableName);
        if (!t.Exists())
            return std::nullopt;
        t.Open();
        return apValueOf(t.Lookup(kApNoField, { apNo }, field));
    }
    const QString folder = KyrDataBaseFolder();
    auto it = entries_.find(tableName);
    if (it != entries_.end() && !stillCurrent(it->second, folder)) {
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) {
        Entry e;
        e.folder = folder;
        auto table = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), tableName);
        e.path = table->FilePath();
        if (!fileIdentity(e.path, e.device, e.inode)) {
            // The table, or its folder too, would have to be made in the
            // deepest folder of its path that is there now: while that one
            // is unchanged, the table is still missing.
            QString there = QFileInfo(e.path).path();
            FolderStamp stamp = stampOf(there);
            while (!stamp.exists && there != QFileInfo(there).path()) {
                there = QFileInfo(there).path();
                stamp = stampOf(there);
            }
            if (stamp.exists && settled(stamp)) {
                e.missingFolder = there;
                e.missingIn = stamp;
                entries_.emplace(tableName, std::move(e));
            }
            return std::nullopt;
        }
        table->Open();
        e.path = table->FilePath();
        if (!fileIdentity(e.path, e.device, e.inode))
            return std::nullopt;
        e.table = std::move(table);
        it = entries_.emplace(tableName, std::move(e)).first;
    }
    Entry& e = it->second;
    if (!e.table)
        return std::nullopt;
    QVariant v;
    try {
        v = e.table->Lookup(kApNoField, { apNo }, field);
    } catch (...) {
        entries_.erase(it);
        throw;
    }
    return apValueOf(v);
}
