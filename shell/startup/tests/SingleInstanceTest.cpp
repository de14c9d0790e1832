#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/testing/TestEnv.h"
#include "shell/startup/SingleInstance.h"

namespace
{

const char* const kName = "kyr-instance-test";
// Bounds on another process, in real time; generous because a loaded machine
// running sanitized builds starts a process slowly. Reaching one fails the test.
constexpr int kProcessMs = 120000;

QString LockFolder()
{
    return testenv::root();
}

} // namespace

// The first instance: holds the lock and ends with 0 once a later start has
// asked it to come forward (2 when nobody asks within its bound).
KYR_TEST_HELPER(instance_holder)
{
    TInstanceLock lock(QString::fromLatin1(kName), args.value(0));
    if (lock.Acquire([] { QCoreApplication::exit(0); }) != TInstanceCheck::FirstInstance)
        return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    QTimer::singleShot(kProcessMs, [] { QCoreApplication::exit(2); });
    return QCoreApplication::exec();
}

// An instance that dies without giving anything back.
KYR_TEST_HELPER(instance_dies)
{
    TInstanceLock lock(QString::fromLatin1(kName), args.value(0));
    if (lock.Acquire({}) != TInstanceCheck::FirstInstance)
        return 1;
    std::fflush(stdout);
    ::_exit(0);
}

TEST(SingleInstance, TheFirstStartTakesTheLockAndGivesItBackAtTheEnd)
{
    TInstanceLock lock(QString::fromLatin1(kName), LockFolder());
    EXPECT_EQ(lock.Acquire({}), TInstanceCheck::FirstInstance);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(QFile::exists(lock.LockFileName()));
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(QFile::exists(lock.LockFileName())) << "the run left its lock file behind";

    TInstanceLock again(QString::fromLatin1(kName), LockFolder());
    EXPECT_EQ(again.Acquire({}), TInstanceCheck::FirstInstance);
}

TEST(SingleInstance, ASecondStartWhileTheFirstRunsRaisesTheFirstAndEnds)
{
    QProcess holder;
    holder.setProgram(testenv::programPath());
    holder.setArguments(testenv::helperArguments("instance_holder", { LockFolder() }));
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(kProcessMs));
    while (!holder.canReadLine())
        ASSERT_TRUE(holder.waitForReadyRead(kProcessMs)) << "the first instance never took the lock";
    ASSERT_EQ(holder.readLine(), QByteArray("holding\n"));

    TInstanceLock second(QString::fromLatin1(kName), LockFolder());
    EXPECT_EQ(second.Acquire({}), TInstanceCheck::OtherRaised);
    EXPECT_FALSE(second.Held());

    ASSERT_TRUE(holder.waitForFinished(kProcessMs));
    EXPECT_EQ(holder.exitCode(), 0) << "the first instance was not asked to come forward";
    // The first instance's lock is free again once it has ended.
    EXPECT_EQ(second.Acquire({}), TInstanceCheck::FirstInstance);
}

TEST(SingleInstance, TheLockOfAnInstanceThatDiedIsTakenOver)
{
    ASSERT_EQ(testenv::runHelper("instance_dies", { LockFolder() }, kProcessMs), 0);
    TInstanceLock lock(QString::fromLatin1(kName), LockFolder());
    ASSERT_TRUE(QFile::exists(lock.LockFileName()));
    EXPECT_EQ(lock.Acquire({}), TInstanceCheck::FirstInstance);
    EXPECT_TRUE(lock.Held());
}

TEST(SingleInstance, UnlessToldOtherwiseTheLockLivesInTheProgramRoot)
{
    TInstanceLock lock(QString::fromLatin1(kName));
    ASSERT_EQ(lock.Acquire({}), TInstanceCheck::FirstInstance);
    EXPECT_EQ(QFileInfo(lock.LockFileName()).absolutePath(), QDir(testenv::root()).absolutePath());
    EXPECT_TRUE(QFile::exists(lock.LockFileName()));
    lock.Release();
    EXPECT_FALSE(QFile::exists(lock.LockFileName()));
}

TEST(SingleInstance, ALockFileLeftThatThisUserMayOnlyReadIsTakenOver)
{
    // As another user's file left by a run that died: readable, not writable.
    TInstanceLock probe(QString::fromLatin1(kName), LockFolder());
    const QString left = probe.LockFileName();
    testenv::writeFile(QDir(testenv::root()).relativeFilePath(left), "");
    ASSERT_TRUE(QFile::setPermissions(left, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    TInstanceLock lock(QString::fromLatin1(kName), LockFolder());
    EXPECT_EQ(lock.Acquire({}), TInstanceCheck::FirstInstance);
    EXPECT_TRUE(lock.Held());
}

TEST(SingleInstance, ALockThatCannotBeMadeRefusesTheStart)
{
    const QString notAFolder = testenv::writeFile("plain-file", "x");
    TInstanceLock lock(QString::fromLatin1(kName), notAFolder);
    EXPECT_EQ(lock.Acquire({}), TInstanceCheck::LockFailed);
    EXPECT_FALSE(lock.Held());
}
