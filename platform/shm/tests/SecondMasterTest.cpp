#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/shm/BlockLayout.h"
#include "platform/shm/SharedMemory.h"
#include "platform/testing/TestEnv.h"

using namespace kyrshm;

namespace
{
const QString kHalfMutex = QStringLiteral("HalfSetUp_MUT");
}

// Starts setting a mutex object up, as the first opener does, and is killed
// before it is finished.
KYR_TEST_HELPER(die_setting_up)
{
    const QByteArray path = ObjectName(kHalfMutex);
    const int fd = shm_open(path.constData(), O_RDWR | O_CREAT, 0660);
    if (fd < 0 || ftruncate(fd, 4096) != 0)
        return 2;
    auto* words = static_cast<int32_t*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (words == MAP_FAILED)
        return 3;
    words[0] = 1; // setting up
    words[1] = static_cast<int32_t>(getpid());
    std::raise(SIGKILL);
    return 4;
}

TEST(RobustMutex, AMutexLeftHalfSetUpByAKilledProcessIsFinishedByTheNextOpener)
{
    RemoveObject(kHalfMutex);
    EXPECT_EQ(testenv::runHelper("die_setting_up", {}), -1);
    RobustMutex m;
    ASSERT_EQ(m.open(kHalfMutex), OpenStatus::Ok);
    EXPECT_EQ(m.lock(100), LockResult::Obtained);
    m.unlock();
    RobustMutex again;
    ASSERT_EQ(again.open(kHalfMutex), OpenStatus::Ok);
    EXPECT_EQ(again.lock(100), LockResult::Obtained);
    again.unlock();
    RemoveObject(kHalfMutex);
}

// Creates the five blocks as master while the test's master lives.
KYR_TEST_HELPER(second_master)
{
    MasterBlocks blocks;
    if (!blocks.allOpen())
        return 2;
    return blocks.anotherMaster() ? 10 : 0;
}

TEST(MasterBlocks, ASecondMasterInAnotherProcessResetsNothingAndRemovesNoName)
{
    MasterBlocks live;
    ASSERT_TRUE(live.allOpen());
    EXPECT_FALSE(live.anotherMaster());
    ASSERT_TRUE(live.stage().writeInt32(4, 23, 4711)); // the stage token, taken
    ASSERT_TRUE(live.monitor().writeWord(10, 1, 0)); // move flag changed since start

    EXPECT_EQ(testenv::runHelper("second_master", {}), 10);

    EXPECT_EQ(live.stage().readInt32(4, 23), 4711);
    EXPECT_EQ(live.monitor().readWord(10, 1), 0);
    SharedBlock slave;
    ASSERT_TRUE(slave.open(kStageBlock, false)); // the names are still there
    EXPECT_EQ(slave.readInt32(4, 23), 4711);
}

TEST(MasterBlocks, AMasterThatIsGoneLeavesTheBlocksToTheNext)
{
    {
        MasterBlocks first;
        ASSERT_TRUE(first.stage().writeInt32(4, 23, 4711));
    }
    MasterBlocks next;
    EXPECT_FALSE(next.anotherMaster());
    EXPECT_EQ(next.stage().readInt32(4, 23), -2); // set up afresh: the token is free
    EXPECT_EQ(testenv::runHelper("second_master", {}), 10);
}

// Makes a block as master and ends through exit() without closing it, as the
// program does when it loses its display; a child forked before that ends
// first and must leave the names alone.
KYR_TEST_HELPER(master_exits_without_closing)
{
    // Never closed; held where the leak checker sees it, so that the
    // helper's own ending is not taken for a leak.
    static SharedBlock* block = new SharedBlock;
    if (!block->open(QStringLiteral("KyrStageData"), true))
        return 2;
    if (!testenv::ForkedChildExited())
        return 3;
    const int fd = shm_open(ObjectName(QStringLiteral("KyrStageData")).constData(), O_RDONLY, 0);
    if (fd < 0)
        return 4;
    close(fd);
    std::exit(0);
}

TEST(SecondMaster, AMasterThatEndsWithoutClosingItsBlocksLeavesNoNameBehind)
{
    RemoveObject(QStringLiteral("KyrStageData"));
    RemoveObject(MutexName(QStringLiteral("KyrStageData")));
    EXPECT_EQ(testenv::runHelper("master_exits_without_closing", {}), 0);
    for (const QString& name : { QStringLiteral("KyrStageData"), MutexName(QStringLiteral("KyrStageData")) }) {
        SCOPED_TRACE(name.toStdString());
        const int fd = shm_open(ObjectName(name).constData(), O_RDONLY, 0);
        EXPECT_LT(fd, 0);
        if (fd >= 0)
            close(fd);
    }
}
