#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/instrument/TransferWorld.h"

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
