// Shared-memory names of runs that have ended go at the next start; those of
// a live run, or held by a live process, stay.
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>

#include "platform/base/IniFile.h"
#include "platform/shm/BlockLayout.h"
#include "platform/shm/RunNames.h"
#include "platform/shm/SharedMemory.h"
#include "platform/testing/TestEnv.h"

using namespace kyrshm;

namespace
{

bool shmNameExists(const QByteArray& name)
{
    const int fd = shm_open(('/' + name).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

QStringList shmNamesStartingWith(const QByteArray& prefix)
{
    return QDir(QStringLiteral("/dev/shm"))
        .entryList({ QString::fromLatin1(prefix) + QLatin1Char('*') }, QDir::Files | QDir::System | QDir::Hidden);
}

// A name nobody holds: made and closed again.
void makeLooseName(const QByteArray& name)
{
    const int fd = shm_open(('/' + name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name.constData();
    ASSERT_EQ(ftruncate(fd, 64), 0);
    ::close(fd);
}

// The id of a process that has ended.
pid_t goneProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

// A run of its own, as a test process's: a block with its mutex and the
// change counter; it tells its prefix and is killed.
KYR_TEST_HELPER(run_names_killed)
{
    const QByteArray prefix = RunPrefix("kyrt");
    qputenv("KYR_SHM_PREFIX", prefix);
    SharedBlock block;
    if (!block.open(kStageBlock, true))
        return 2;
    if (!IniFile(args.value(0)).WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 1))
        return 3;
    std::printf("prefix %s names %d\n", prefix.constData(),
        static_cast<int>(shmNamesStartingWith(prefix).size()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 4;
}

KYR_TEST_HELPER(run_names_start)
{
    return 0;
}

TEST(RunNames, TheNamesOfAKilledRunGoAtTheNextStart)
{
    QByteArray out;
    EXPECT_EQ(testenv::runHelper(QStringLiteral("run_names_killed"), { testenv::writeFile("a.ini", "[A]\r\nx=0\r\n") },
                  30000, &out),
        -1);
    const QRegularExpressionMatch told
        = QRegularExpression(QStringLiteral("prefix (kyrt\\S+) names (\\d+)")).match(QString::fromLatin1(out));
    ASSERT_TRUE(told.hasMatch()) << out.constData();
    const QByteArray prefix = told.captured(1).toLatin1();
    // The block, its mutex and the change counter.
    EXPECT_EQ(told.captured(2), QStringLiteral("3")) << out.constData();
    EXPECT_EQ(testenv::runHelper(QStringLiteral("run_names_start"), {}), 0);
    EXPECT_TRUE(shmNamesStartingWith(prefix).isEmpty()) << shmNamesStartingWith(prefix).join(' ').toStdString();
}

// Which run a name belongs to and whether it may go, name by name.
TEST(RunNames, OnlyNamesOfEndedRunsThatNobodyHoldsGo)
{
    const QByteArray self = QByteArray::number(static_cast<qlonglong>(getpid()));
    const QByteArray selfStart = QByteArray::number(static_cast<qulonglong>(ProcessStartTicks(getpid())));
    ASSERT_NE(selfStart, "0");
    const QByteArray gone = QByteArray::number(static_cast<qlonglong>(goneProcessId()));
    const QByteArray tag = "RunNamesTest" + self;
    struct Case {
        QByteArray name;
        bool stays;
        const char* why;
    };
    const Case cases[] = {
        { RunPrefix("kyrt") + tag + "Live", true, "this live process's run" },
        { "kyrt" + self + "_" + tag + "LiveOld", true, "a live process, older prefix without its start" },
        { "kyrfuzz" + self + tag + "LiveFuzz", true, "a live fuzzer's older prefix" },
        { "kyrt" + self + "-" + selfStart + "9_" + tag + "Reused", false, "a live id that started at another time" },
        { "kyrt" + gone + "-" + selfStart + "_" + tag + "Gone", false, "a process that is gone" },
        { "kyrbench" + gone + "_" + tag + "GoneOld", false, "a gone benchmark, older prefix" },
        { "kyrfuzz" + gone + tag + "GoneFuzz", false, "a gone fuzzer, older prefix" },
        { "kyrstop" + gone + "-1_" + tag + "GoneStop", false, "a gone stop test" },
        { "kyrtest" + gone + "_" + tag + "NoRun", true, "no run prefix" },
        { tag + "Plain", true, "no prefix at all" },
    };
    for (const Case& c : cases)
        makeLooseName(c.name);
    // A block of an ended run that a live master holds, and its mutex.
    const QByteArray heldPrefix = "kyrt" + gone + "-1_";
    const QByteArray ours = qgetenv("KYR_SHM_PREFIX");
    qputenv("KYR_SHM_PREFIX", heldPrefix);
    SharedMapping held;
    const OpenStatus opened = held.open(QString::fromLatin1(tag + "HeldBlock"), 64, true);
    qputenv("KYR_SHM_PREFIX", ours);
    ASSERT_EQ(opened, OpenStatus::Ok);
    ASSERT_TRUE(held.owner());
    const QByteArray heldBlock = heldPrefix + tag + "HeldBlock";
    makeLooseName(heldBlock + MutexName(QString()).toLatin1());
    // A mutex of an ended run whose block is gone.
    makeLooseName(heldPrefix + tag + "LostBlock" + MutexName(QString()).toLatin1());

    RemoveNamesOfGoneRuns();

    for (const Case& c : cases)
        EXPECT_EQ(shmNameExists(c.name), c.stays) << c.why << ": " << c.name.constData();
    EXPECT_TRUE(shmNameExists(heldBlock));
    EXPECT_TRUE(shmNameExists(heldBlock + MutexName(QString()).toLatin1()));
    EXPECT_FALSE(shmNameExists(heldPrefix + tag + "LostBlock" + MutexName(QString()).toLatin1()));

    held.close();
    RemoveNamesOfGoneRuns();
    EXPECT_FALSE(shmNameExists(heldBlock));
    EXPECT_FALSE(shmNameExists(heldBlock + MutexName(QString()).toLatin1()));
    for (const Case& c : cases)
        shm_unlink(('/' + c.name).constData());
}

TEST(RunNames, ARunPrefixNamesThisProcessAndItsStart)
{
    const QByteArray prefix = RunPrefix("kyrbench");
    EXPECT_EQ(prefix,
        "kyrbench" + QByteArray::number(static_cast<qlonglong>(getpid())) + "-"
            + QByteArray::number(static_cast<qulonglong>(ProcessStartTicks(getpid()))) + "_");
    EXPECT_FALSE(RunEnded(prefix + "KyrStageData"));
    EXPECT_EQ(ProcessStartTicks(goneProcessId()), 0u);
}

// A run's orderly end removes what its prefix holds and nothing else.
TEST(RunNames, AnOrderlyEndRemovesEveryNameOfItsPrefixAndNoOther)
{
    const QByteArray prefix = qgetenv("KYR_SHM_PREFIX") + "end_";
    const QByteArray other = qgetenv("KYR_SHM_PREFIX") + "endless_";
    for (const QByteArray& name : { prefix + "KyrStageData", prefix + "KyrFileGeneration", other + "KyrStageData" })
        makeLooseName(name);
    EXPECT_EQ(RemoveNamesWithPrefix(prefix), 2);
    EXPECT_TRUE(shmNamesStartingWith(prefix).isEmpty());
    EXPECT_TRUE(shmNameExists(other + "KyrStageData"));
    EXPECT_EQ(RemoveNamesWithPrefix(QByteArray()), 0);
    shm_unlink(('/' + other + "KyrStageData").constData());
}
