#include <csignal>

#include <gtest/gtest.h>

#include "platform/shm/BlockLayout.h"
#include "platform/shm/SharedMemory.h"
#include "platform/testing/TestEnv.h"

using namespace kyrshm;

namespace {
const QString kName = QStringLiteral("RobustMutexTest_MUT");
}

// Takes the mutex and dies holding it.
KYR_TEST_HELPER(die_holding)
{
    RobustMutex m;
    if (m.open(kName) != OpenStatus::Ok)
        return 2;
    if (m.lock(1000) != LockResult::Obtained)
        return 3;
    std::raise(SIGKILL);
    return 4;
}

TEST(RobustMutex, AMutexWhoseHolderDiedIsTakenOverAndStaysUsable)
{
    RobustMutex m;
    ASSERT_EQ(m.open(kName), OpenStatus::Ok);
    EXPECT_EQ(testenv::runHelper("die_holding", {}), -1);  // killed, no normal exit
    EXPECT_EQ(m.lock(100), LockResult::Abandoned);
    m.unlock();
    EXPECT_EQ(m.lock(100), LockResult::Obtained);
    m.unlock();
    RemoveObject(kName);
}

namespace {
const QString kBlockName = QStringLiteral("RobustReadTest");
}

// Takes the block's mutex from outside the owner and dies holding it.
KYR_TEST_HELPER(die_holding_block)
{
    RobustMutex m;
    if (m.open(MutexName(kBlockName)) != OpenStatus::Ok)
        return 2;
    if (m.lock(1000) != LockResult::Obtained)
        return 3;
    std::raise(SIGKILL);
    return 4;
}

// The owner's reads take a free lock at once; one left by a dead holder is
// taken over on the way, and the item reads and writes on as before.
TEST(SharedBlock, TheOwnerReadsThroughALockItsDeadHolderLeft)
{
    SharedBlock block;
    ASSERT_TRUE(block.open(kBlockName, true));
    ASSERT_TRUE(block.writeInt32(13, 2, 1234));
    EXPECT_EQ(block.readInt32(13, 2), 1234);
    EXPECT_EQ(testenv::runHelper("die_holding_block", {}), -1); // killed, no normal exit
    EXPECT_EQ(block.readInt32(13, 2), 1234);
    EXPECT_TRUE(block.writeInt32(13, 2, -7));
    EXPECT_EQ(block.readInt32(13, 2), -7);
    EXPECT_FALSE(block.readInt32(19, 152).has_value()); // outside the layout
    block.close();
}

TEST(RobustMutex, TheHoldingThreadMayTakeItAgain)
{
    RobustMutex m;
    ASSERT_EQ(m.open(kName), OpenStatus::Ok);
    ASSERT_EQ(m.lock(100), LockResult::Obtained);
    EXPECT_EQ(m.lock(100), LockResult::Obtained);
    m.unlock();
    m.unlock();
    RemoveObject(kName);
}

TEST(SharedMapping, OpeningABlockNobodyCreatedIsNotFound)
{
    SharedMapping map;
    EXPECT_EQ(map.open(QStringLiteral("NoSuchBlock"), 44, false), OpenStatus::NotFound);
    EXPECT_FALSE(map.isOpen());
}

TEST(SharedMapping, NamesCarryTheProcessPrefix)
{
    EXPECT_EQ(ObjectName(QStringLiteral("KyrStageData")), "/" + qgetenv("KYR_SHM_PREFIX") + "KyrStageData");
    EXPECT_FALSE(ObjectName(QStringLiteral("a/b")).mid(1).contains('/'));
}
