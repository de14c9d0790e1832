/*
 * Replaces passwords still stored as clear text by their hashes, without blocking the window. The
 * calling thread collects the rows, a worker hashes the words and queues the results, and the
 * calling thread writes them back, so only it touches the table. A stop is passed to the worker
 * through a flag, and the table's cursor is put back at the end.
 */
#include "maintenance/mainte/UserPasswordBatch.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <QScopeGuard>
#include <QString>

#include "foundation/config/PasswordHash.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"

namespace userpasswords
{
namespace
{
const QString kPassword = QStringLiteral("Password");
// How often the GUI thread looks for hashes done, letting its messages
// through meanwhile.
constexpr int64_t kPollMs = 10;
std::atomic<RowHook> g_rowHook { nullptr };
} // namespace

void SetRowHook(RowHook hook)
{
    g_rowHook.store(hook);
}

BatchResult HashClearPasswords(Table& t, const Progress& progress, const StopAsked& stopAsked)
{
    BatchResult result;
    if (!t.Active() || t.IsEmpty() || !t.FindField(kPassword))
        return result;
    struct Row {
        int64_t mark;
        QString clear;
    };
    // The rows are read on the GUI thread, the table's own; the worker gets
    // only the words.
    std::vector<Row> rows;
    const int64_t back = t.Bookmark();
    for (t.First(); !t.Eof(); t.Next()) {
        const QString stored = t.FieldByName(kPassword).AsString();
        // Rows already hashed are passed over, so a run after a stop takes up just the remaining
        // ones.
        if (!IsPasswordHash(stored))
            rows.push_back({ t.Bookmark(), stored });
    }
    t.GotoBookmark(back);
    result.total = static_cast<int>(rows.size());
    if (rows.empty())
        return result;

    // Guards both done and failure, which the two threads share; rows is not changed while the
    // worker runs.
    std::mutex mutex;
    std::deque<std::pair<size_t, QString>> done;
    std::atomic<bool> stop { false };
    std::atomic<bool> finished { false };
    QString failure;
    std::thread worker([&] {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (const RowHook hook = g_rowHook.load())
                hook(static_cast<int>(i));
            if (stop)
                break;
            try {
                QString hash = HashPassword(rows[i].clear);
                const std::lock_guard lock(mutex);
                done.emplace_back(i, std::move(hash));
            } catch (const std::exception& e) {
                const std::lock_guard lock(mutex);
                failure = QString::fromLocal8Bit(e.what());
                break;
            }
        }
        finished = true;
    });
    // Joins on an exception from the table too, since destroying a running std::thread ends the
    // program. Declared after the shared variables, it runs before they are destroyed.
    const auto join = qScopeGuard([&] {
        stop = true;
        worker.join();
    });
    for (;;) {
        std::deque<std::pair<size_t, QString>> ready;
        {
            const std::lock_guard lock(mutex);
            // Swapped out so that the lock is not held during the table writes.
            ready.swap(done);
        }
        for (auto& [index, hash] : ready) {
            // Each row on its own: a stop or a kill loses no row written.
            if (!t.GotoBookmark(rows[index].mark))
                continue;
            t.Edit();
            t.FieldByName(kPassword).SetAsString(hash);
            t.Post();
            ++result.written;
            if (progress)
                progress(result.written, result.total);
        }
        // The worker may queue its last hash after the swap and then finish, so the queue is
        // looked at once more before leaving.
        if (finished) {
            const std::lock_guard lock(mutex);
            if (done.empty())
                break;
            continue;
        }
        if (!stop && stopAsked && stopAsked()) {
            stop = true;
            result.stopped = true;
        }
        WaitWithMessages(kPollMs);
    }
    t.GotoBookmark(back);
    // Raised only now, so hashes made before the failure are already written.
    if (!failure.isEmpty())
        throw std::runtime_error(("the passwords could not be hashed: " + failure).toStdString());
    return result;
}

} // namespace userpasswords
