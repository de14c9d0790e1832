// Commits through a write-ahead log, and the files the engine keeps beside a
// table file.
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlQuery>

#include "platform/base/AtomicFile.h"
#include "platform/db/Connection.h"

Q_LOGGING_CATEGORY(lcTableLog, "kyr.db.log")

namespace kyrdb
{
namespace
{

// The log is copied back into its file once it holds this many bytes and its
// commits have paused for kQuietTime, each time on a thread of its own: the
// copy and the two syncs it needs take a busy disk up to some hundred
// milliseconds, which the commit that crossed the mark would otherwise wait
// for. A burst of commits (pictures stored one after another) is not slowed
// by a copy running beside it: copying while commits go on rarely catches
// up, so the log would not start over anyway and every commit would still
// write fresh file space. The log starts again from its beginning at the
// first commit after a complete copy. Until then the commits stand unsynced
// in the log: a power cut (not a crash of the program) may take the last of
// them back, never part of one. The marks are bytes, not pages: a table of
// pictures has pages sixteen times the usual size, and a mark counted in
// pages let its log grow to hundreds of megabytes.
constexpr qint64 kCheckpointBytes = 1 << 20;
constexpr int kCheckpointRounds = 4;
constexpr auto kQuietTime = std::chrono::milliseconds(200);
// A burst that never pauses still has its log copied once it holds this
// many bytes: the committing thread copies it itself, as the engine would.
// The log is cut back to this size when it starts again.
constexpr qint64 kCheckpointBytesAtMost = 4 * kCheckpointBytes;

class LogCheckpointer
{
public:
    ~LogCheckpointer()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    // A commit left the file's log past the mark: its copy is due once the
    // commits have paused (a later commit puts it off again).
    void Request(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        if (stop_)
            return;
        const auto due = std::chrono::steady_clock::now() + kQuietTime;
        // A copy under way may have started before this commit: the file is
        // queued again, so that this commit's pages are copied too.
        for (Pending& queued : queue_)
            if (queued.path == path) {
                queued.due = std::max(queued.due, due);
                return;
            }
        queue_.push_back({ path, due });
        if (!worker_.joinable())
            worker_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }

    // Copies the file's queued log at once and waits until no copy of it is
    // queued or running.
    void Settle(const std::string& path)
    {
        std::unique_lock lock(mutex_);
        bool queued = false;
        for (Pending& p : queue_)
            if (p.path == path) {
                p.due = std::chrono::steady_clock::time_point::min();
                queued = true;
            }
        if (queued)
            wake_.notify_all();
        const auto ofFile = [&path](const Pending& p) { return p.path == path; };
        done_.wait(
            lock, [&] { return running_ != path && (stop_ || std::none_of(queue_.begin(), queue_.end(), ofFile)); });
    }

private:
    struct Pending {
        std::string path;
        std::chrono::steady_clock::time_point due;
    };

    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stop_) {
                done_.notify_all();
                return;
            }
            if (queue_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = std::min_element(
                queue_.begin(), queue_.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
            // Copied out: the queue may grow while the lock is let go.
            const auto due = first->due;
            if (due > std::chrono::steady_clock::now()) {
                wake_.wait_until(lock, due);
                continue;
            }
            running_ = first->path;
            queue_.erase(first);
            const std::string path = running_;
            lock.unlock();
            Checkpoint(path, DiskSyncEnabled());
            lock.lock();
            running_.clear();
            done_.notify_all();
        }
    }

    static void Checkpoint(const std::string& path, bool sync)
    {
        // A connection of its own: the committing one belongs to its thread.
        // Passive copies never wait for a lock, so they neither hold up the
        // commits that go on meanwhile nor are held up by them. Once a copy
        // ends with the whole log copied, the next commit starts the log
        // again from its beginning; commits that came in during a copy are
        // copied by another round.
        sqlite3* db = nullptr;
        // The connection finds the log at its first read, not when opened.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, sync ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = OFF", nullptr, nullptr,
                   nullptr)
                == SQLITE_OK
            && sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) {
            int rc = SQLITE_OK;
            int logged = 1;
            int copied = 0;
            for (int round = 0; round < kCheckpointRounds && rc == SQLITE_OK && copied < logged; ++round)
                rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                qCWarning(lcTableLog) << "log not copied into" << QString::fromStdString(path) << ":"
                                      << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<Pending> queue_;
    std::string running_;
    bool stop_ = false;
    std::thread worker_;
};

LogCheckpointer& checkpointer()
{
    static LogCheckpointer instance;
    return instance;
}

// The hook's own value is the connection's page size in bytes.
int afterLoggedCommit(void* pageSize, sqlite3* db, const char* schema, int pages)
{
    const qint64 bytes = static_cast<qint64>(pages) * static_cast<qint64>(reinterpret_cast<intptr_t>(pageSize));
    if (bytes >= kCheckpointBytesAtMost) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (bytes >= kCheckpointBytes)
        if (const char* file = sqlite3_db_filename(db, schema); file && *file)
            checkpointer().Request(file);
    return SQLITE_OK;
}

} // namespace

sqlite3* EngineHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

void SettleLogCheckpoint(const QSqlDatabase& db)
{
    // The file as the engine names it, as the commits queued it.
    sqlite3* handle = EngineHandle(db);
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    if (file && *file)
        checkpointer().Settle(file);
}

bool OnNetworkFileSystem(const QString& path)
{
    struct statfs fs {};
    const QString folder = QFileInfo(path).absolutePath();
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return true; // unknown: the safe answer
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x564CUL: // NCP
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x01021997UL: // 9P
    case 0x65735546UL: // FUSE (sshfs and the like)
    case 0x00C36400UL: // Ceph
    case 0x0BD00BD0UL: // Lustre
    case 0x47504653UL: // GPFS
        return true;
    default:
        return false;
    }
}

bool UseLoggedCommits(const QSqlDatabase& db)
{
    if (InBatch(db) || OnNetworkFileSystem(db.databaseName()))
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()
        || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        qCInfo(lcTableLog) << "commits stay synced:" << db.databaseName();
        return false;
    }
    q.finish();
    // In log mode this keeps every state consistent: only the last commits
    // before a crash can go, the log being synced when it is copied back.
    if (!q.exec(DiskSyncEnabled() ? QStringLiteral("PRAGMA synchronous = NORMAL") : QStringLiteral("PRAGMA synchronous = OFF")))
        qCWarning(lcTableLog) << "log sync level not set:" << db.databaseName();
    q.finish();
    // The large cache tables of pictures open with serves batches that would
    // otherwise sync a journal at each spill; a log takes spills without a
    // sync. Here it would cost: every page a commit adds takes fresh memory
    // until the cache is full (tens of megabytes, some fifty pictures), and
    // on a virtual machine each fresh page is a costly fault. The engine's
    // default cache holds a picture's pages and then reuses them.
    if (!q.exec(QStringLiteral("PRAGMA cache_size = -2000")))
        qCWarning(lcTableLog) << "log cache size not set:" << db.databaseName();
    q.finish();
    // When the log starts again from its beginning it is cut to the size at
    // which the committing thread copies it: the space it keeps is written
    // over by the next round of commits rather than allocated afresh.
    qint64 pageSize = 0;
    if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next())
        pageSize = q.value(0).toLongLong();
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kCheckpointBytesAtMost)))
        qCWarning(lcTableLog) << "log size limit not set:" << db.databaseName();
    q.finish();
    // The log is copied back on the checkpoint thread, not by the commit
    // that fills it (this takes the place of the engine's own automatic copy).
    if (sqlite3* handle = EngineHandle(db))
        sqlite3_wal_hook(handle, afterLoggedCommit,
            reinterpret_cast<void*>(static_cast<intptr_t>(pageSize > 0 ? pageSize : 4096)));
    return true;
}

bool UseSyncedCommits(const QSqlDatabase& db)
{
    // An instrument PC must not lose a committed row when it crashes or loses
    // power: a rollback journal (the table file alone holds every committed
    // row, safe to copy, rename or delete between transactions) with a full
    // sync at each commit. The journal is kept while the file is open and a
    // commit zeroes its header and syncs it: that sync makes the commit
    // durable, where deleting the journal would not be until the folder
    // reached the disk (a power cut in between brings the journal back and
    // rolls the committed rows back on the next open). It costs no more syncs
    // than deleting: the folder sync each new journal needs goes instead. A
    // zeroed journal is never taken for one to roll back, and it is removed
    // when the file's last connection closes. Callers that change many rows
    // batch them, so the syncs are paid once per batch, not once per row.
    QSqlQuery pragma(db);
    // A connection that committed through its log copies the log back in
    // (synced) as it leaves it: after the copy under way on the checkpoint
    // thread, which then no longer hears of its commits.
    if (pragma.exec(QStringLiteral("PRAGMA journal_mode")) && pragma.next()
        && pragma.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        pragma.finish();
        if (sqlite3* handle = EngineHandle(db))
            sqlite3_wal_hook(handle, nullptr, nullptr);
        SettleLogCheckpoint(db);
    }
    pragma.finish();
    const bool persist = pragma.exec(QStringLiteral("PRAGMA journal_mode = PERSIST")) && pragma.next()
        && pragma.value(0).toString().compare(QLatin1String("persist"), Qt::CaseInsensitive) == 0;
    pragma.finish();
    pragma.exec(QStringLiteral("PRAGMA journal_size_limit = 4194304"));
    pragma.exec(DiskSyncEnabled() ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = OFF"));
    // Tables of pictures are made with large pages: a batch of them spills
    // its changes to the file (each spill a journal sync) every 64 MB
    // instead of every 2 MB. The cache only grows that far while such a
    // batch is open.
    if (pragma.exec(QStringLiteral("PRAGMA page_size")) && pragma.next() && pragma.value(0).toInt() >= 65536)
        pragma.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    pragma.finish();
    return persist;
}

bool RemoveCompanionFiles(const QString& filePath)
{
    bool ok = true;
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        const QString companion = filePath + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::remove(companion)) {
            qCWarning(lcTableLog) << "cannot remove" << companion;
            ok = false;
        }
    }
    return ok;
}

} // namespace kyrdb
