#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/instrument/TransferWorld.h"
#include "platform/testing/TestEnv.h"

namespace
{
bool NameExists()
{
    const QByteArray name = kyrshm::ObjectName(QString::fromLatin1(TransferWorld::kName));
    const int fd = shm_open(name.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}
} // namespace

// The block is shared while anyone is attached; the last to leave removes it.
TEST(TransferWorld, TheLastToDetachRemovesTheBlockAndOthersShareItUntilThen)
{
    std::optional<TransferWorld> first(std::in_place);
    ASSERT_TRUE(first->IsOpen());
    std::optional<TransferWorld> second(std::in_place);
    ASSERT_TRUE(second->IsOpen());
    first->PeerSetHolder(2);
    EXPECT_EQ(second->Data().holderLocation.load(), 2);
    first.reset();
    EXPECT_TRUE(NameExists());
    EXPECT_EQ(second->Data().holderLocation.load(), 2);
    second.reset();
    EXPECT_FALSE(NameExists());
}

// Attaches and ends through exit() without detaching, as the program does
// when it loses its display; a child forked before that ends first and must
// leave the world attached.
KYR_TEST_HELPER(world_exits_attached)
{
    // Never destroyed; held where the leak checker sees it, so that the
    // helper's own ending is not taken for a leak.
    static TransferWorld* world = new TransferWorld;
    if (!world->IsOpen())
        return 2;
    if (!testenv::ForkedChildExited())
        return 3;
    if (!NameExists() || world->AttachedCount() != 1)
        return 4;
    std::exit(0);
}

TEST(TransferWorld, AProcessThatEndsAttachedStillDetachesAndTheLastRemovesTheBlock)
{
    kyrshm::RemoveObject(QString::fromLatin1(TransferWorld::kName));
    EXPECT_EQ(testenv::runHelper("world_exits_attached", {}), 0);
    EXPECT_FALSE(NameExists());
    // With a world still attached here, one that ends attached elsewhere
    // leaves the block to it.
    std::optional<TransferWorld> here(std::in_place);
    ASSERT_TRUE(here->IsOpen());
    EXPECT_EQ(testenv::runHelper("world_exits_attached", {}), 4);
    EXPECT_EQ(here->AttachedCount(), 1);
    here.reset();
    EXPECT_FALSE(NameExists());
}


// Attaches and is killed: nothing of the process's own runs at its end.
KYR_TEST_HELPER(world_killed_attached)
{
    static TransferWorld* world = new TransferWorld;
    if (!world->IsOpen())
        return 2;
    std::_Exit(9);
}

TEST(TransferWorld, AfterAKilledProcessTheNextOneToLeaveRemovesTheBlock)
{
    kyrshm::RemoveObject(QString::fromLatin1(TransferWorld::kName));
    EXPECT_EQ(testenv::runHelper("world_killed_attached", {}), 9);
    EXPECT_TRUE(NameExists());
    {
        TransferWorld next;
        ASSERT_TRUE(next.IsOpen());
        EXPECT_EQ(next.AttachedCount(), 1);
    }
    EXPECT_FALSE(NameExists());
}
