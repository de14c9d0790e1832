// Writers killed part-way through a settings write: what they leave behind
// is cleared by the next write of the file and by the start-up sweep, and
// the file always holds the last write that completed.
#include <atomic>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/base/AtomicFile.h"
#include "platform/base/IniFile.h"
#include "platform/testing/SanitizerBuild.h"
#include "platform/testing/TestEnv.h"

namespace interruptedwrite
{

AtomicWriteStep killAt = AtomicWriteStep::Created;

void killHere(AtomicWriteStep step)
{
    if (step == killAt)
        ::raise(SIGKILL);
}

QStringList temporaries(const QString& folder)
{
    QStringList names = QDir(folder).entryList({ QStringLiteral(".settings.ini.*") }, QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral(".settings.ini.lock"));
    return names;
}

// Forks a writer of `value` that kills itself at `step`; true when it died so.
bool killWriterAt(const QString& path, int value, AtomicWriteStep step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        killAt = step;
        SetAtomicWriteStepHook(&killHere);
        (void)IniFile(path).WriteInteger(QStringLiteral("Run"), QStringLiteral("Value"), value);
        ::_exit(3); // not reached: the hook killed the writer
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int storedValue(const QString& path)
{
    return IniFile(path).ReadInteger(QStringLiteral("Run"), QStringLiteral("Value"), -1);
}

} // namespace interruptedwrite

TEST(InterruptedWrite, KilledWritersLoseNoCompletedSaveAndLeaveNothingAfterTheNextStart)
{
    using namespace interruptedwrite;
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("KYR/Data"));
    const QString path = QDir(folder).filePath(QStringLiteral("settings.ini"));
    ASSERT_TRUE(IniFile(path).WriteInteger(QStringLiteral("Run"), QStringLiteral("Value"), 1000));
    int saved = 1000;
    constexpr AtomicWriteStep kSteps[]
        = { AtomicWriteStep::Created, AtomicWriteStep::Written, AtomicWriteStep::Flushed, AtomicWriteStep::Closed };
    // Every ordered pair of steps follows one another once, so that a writer
    // killed at each step meets what one killed at each step left behind.
    constexpr int kOrder[] = { 0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1, 3, 2, 2, 3, 3, 0 };
    int kill = 0;
    const auto killed = [&](AtomicWriteStep step) {
        ASSERT_TRUE(killWriterAt(path, kill, step)) << kill;
        EXPECT_EQ(storedValue(path), saved) << "kill " << kill;
        EXPECT_EQ(temporaries(folder).size(), 1) << "kill " << kill << ": each write clears the leftovers before it";
        ++kill;
    };
    for (int k : kOrder)
        ASSERT_NO_FATAL_FAILURE(killed(kSteps[k]));
    // And a writer killed at each step right after a save that completed.
    for (AtomicWriteStep step : kSteps) {
        saved = 2000 + kill;
        ASSERT_TRUE(IniFile(path).WriteInteger(QStringLiteral("Run"), QStringLiteral("Value"), saved));
        EXPECT_TRUE(temporaries(folder).isEmpty()) << "after the completed write before kill " << kill;
        ASSERT_NO_FATAL_FAILURE(killed(step));
    }
    ASSERT_FALSE(temporaries(folder).isEmpty());
    EXPECT_EQ(RemoveInterruptedWritesUnder(testenv::root()), 1);
    EXPECT_TRUE(temporaries(folder).isEmpty());
    EXPECT_EQ(storedValue(path), saved);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "the settings file itself stays";
}

namespace interruptedwrite
{
int removedDuringWrite = -1;
void sweepWhileWriting(AtomicWriteStep step)
{
    if (step == AtomicWriteStep::Written)
        removedDuringWrite = RemoveInterruptedWritesUnder(testenv::root())
            + RemoveInterruptedWrites(QDir(testenv::root()).filePath(QStringLiteral("settings.ini")));
}
} // namespace interruptedwrite

TEST(InterruptedWrite, ATemporaryStillBeingWrittenAndHiddenFilesOfOtherKindsAreLeft)
{
    using namespace interruptedwrite;
    const QString path = testenv::writeFile("settings.ini", "[Run]\r\nValue=1\r\n");
    // Hidden names that fit the pattern but stand beside no file of theirs.
    testenv::writeFile(".profile.backup", "mine");
    testenv::writeFile(".ini.Abc123", "mine");
    SetAtomicWriteStepHook(&sweepWhileWriting);
    const bool written = IniFile(path).WriteInteger(QStringLiteral("Run"), QStringLiteral("Value"), 2);
    SetAtomicWriteStepHook(nullptr);
    EXPECT_TRUE(written);
    EXPECT_EQ(removedDuringWrite, 0);
    EXPECT_EQ(storedValue(path), 2);
    EXPECT_EQ(RemoveInterruptedWritesUnder(testenv::root()), 0);
    EXPECT_TRUE(QFile::exists(testenv::root() + "/.profile.backup"));
    EXPECT_TRUE(QFile::exists(testenv::root() + "/.ini.Abc123"));
}

// A writer forked while another thread of the program reads and writes
// settings (and the change watcher drops what their writes changed) finds
// the settings free in the child, every time.
TEST(InterruptedWrite, AWriterForkedWhileOtherThreadsUseSettingsIsNeverLockedOut)
{
    // The sanitizers' allocator takes no hold of its locks around a fork: a
    // child forked while a reader allocates can wait in it for ever, whatever
    // the settings do. The normal build, whose allocator is made safe for a
    // fork, keeps the case.
    if (testenv::kSanitized)
        GTEST_SKIP() << "the sanitizers' allocator is not safe for a fork beside allocating threads";
    using namespace interruptedwrite;
    const QString busyPath = testenv::writeFile("busy.ini", "[Run]\r\nValue=0\r\n");
    const QString path = testenv::writeFile("forked.ini", "[Run]\r\nValue=0\r\n");
    // Reads from a kept parse: most of such a read is spent holding the
    // settings' cache.
    IniFile::SetSettleTime(0);
    std::atomic<bool> stop { false };
    const auto reader = [&] {
        IniFile ini(busyPath);
        while (!stop.load())
            (void)ini.ReadInteger(QStringLiteral("Run"), QStringLiteral("Value"), -1);
    };
    std::thread busy[] = { std::thread(reader), std::thread(reader) };
    int finished = 0;
    constexpr int kForks = 200;
    for (int i = 0; i < kForks; ++i) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(IniFile(path).WriteInteger(QStringLiteral("Run"), QStringLiteral("Value"), i) ? 0 : 1);
        ASSERT_GT(child, 0);
        // A child that is locked out never ends: it is given ten seconds.
        int status = 0;
        pid_t done = 0;
        for (int ms = 0; ms < 10000 && done == 0; ms += 5) {
            done = ::waitpid(child, &status, WNOHANG);
            if (done == 0)
                ::usleep(5000);
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        finished += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    stop = true;
    for (std::thread& t : busy)
        t.join();
    IniFile::SetSettleTime(1000000000);
    EXPECT_EQ(finished, kForks);
    EXPECT_EQ(storedValue(path), finished - 1);
}
