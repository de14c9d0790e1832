#include <csignal>

#include <gtest/gtest.h>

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
