/*
 * Checks that taking an existing lock again causes no write event in its folder, while a second
 * holder is still kept out. The lock file is made before the inotify watch starts, so its creation
 * is not counted.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/base/AtomicFile.h"
#include "platform/testing/TestEnv.h"

namespace
{

// Whether the folder's watcher was told of a written file since the watch.
bool ToldOfAWrite(int fd)
{
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The descriptor is non-blocking: EAGAIN means no event is waiting, which is the result the
    // test hopes for.
    if (n < 0 && errno == EAGAIN)
        return false;
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE))
            return true;
        // Records vary in length: len bytes of file name follow each header, so both are skipped
        // to reach the next one.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return false;
}

} // namespace

TEST(FileLock, ALockTakenAgainTellsTheFoldersWatchersNothingAndStillExcludes)
{
    const QString folder = testenv::root() + QStringLiteral("/Locks");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Log.txt");
    {
        const FileLock first(file); // makes the lock file
        ASSERT_TRUE(first.held());
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE), 0);
    {
        const FileLock again(file);
        ASSERT_TRUE(again.held());
        // Another holder waits for it, as ever.
        const FileLock other(file, 0);
        EXPECT_FALSE(other.held());
    }
    // Asked after the block has ended, so releasing the lock is covered as well as taking it.
    EXPECT_FALSE(ToldOfAWrite(watch));
    ::close(watch);
}
