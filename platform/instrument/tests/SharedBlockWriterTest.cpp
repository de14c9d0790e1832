// The simulated instrument publishing in the real shared blocks.
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/tests/SimFixture.h"
#include "platform/shm/BlockLayout.h"

namespace
{

using SharedBlocks = SimInstrumentTest;

TEST_F(SharedBlocks, WhatTheInstrumentPublishesIsSeenByASlaveOfTheNamedBlock)
{
    // The instrument has to be attached before the two opens below, which look the blocks up by
    // name.
    SimSharedBlocks attached;
    ASSERT_TRUE(attached.writer().isOpen());
    kyrshm::SharedBlock stage, monitor;
    ASSERT_TRUE(stage.open(kyrshm::kStageBlock, false));
    ASSERT_TRUE(monitor.open(kyrshm::kMonitorBlock, false));
    EXPECT_EQ(stage.readInt32(4, 23), -2);
    EXPECT_EQ(monitor.readInt32(10, 4), 1);
    EXPECT_EQ(monitor.readWord(10, 1), -1);

    sim().setAxisPosition(1, -1234.5);
    // Called directly, the refresh puts the new position of axis 1 into item (4, 8) without
    // waiting for the next periodic one.
    sim().refresh();
    EXPECT_EQ(stage.readExtended(4, 8), -1234.5);
}

TEST_F(SharedBlocks, AnInstrumentThatFindsAnotherMasterPublishesNothingIntoItsBlocks)
{
    // The other master must hold the blocks before the instrument attaches. Its 4711 and 0 differ
    // from the -2 and -1 that an attached instrument puts in these two items, so an overwrite
    // would show.
    kyrshm::MasterBlocks live;
    ASSERT_TRUE(live.stage().writeInt32(4, 23, 4711));
    ASSERT_TRUE(live.monitor().writeWord(10, 1, 0));
    SimSharedBlocks attached;
    EXPECT_TRUE(attached.writer().anotherMaster());
    sim().setAxisPosition(1, -1234.5);
    sim().refresh();
    EXPECT_EQ(live.stage().readInt32(4, 23), 4711);
    EXPECT_EQ(live.monitor().readWord(10, 1), 0);
    EXPECT_EQ(live.stage().readExtended(4, 8), 0.0);
}

TEST_F(SharedBlocks, WhatTheProgramWritesIsReadBackByTheInstrument)
{
    SimSharedBlocks attached;
    sim().raiseHardwareError(9);
    kyrshm::SharedBlock monitor;
    ASSERT_TRUE(monitor.open(kyrshm::kMonitorBlock, false));
    EXPECT_EQ(monitor.readWord(19, 9), 1);
    ASSERT_TRUE(monitor.writeInt32(18, 0, 2)); // the operator cleared the list
    // The refresh acts on the 2 in item (18, 0): the word of error 9 drops from 1 to 0, and the
    // request item itself goes back to 0.
    sim().refresh();
    EXPECT_EQ(monitor.readWord(19, 9), 0);
    EXPECT_EQ(monitor.readInt32(18, 0), 0);
}

TEST_F(SharedBlocks, TakingTheWriterAgainStartsTheBlocksAfreshUnderTheSameNames)
{
    SimSharedBlocks attached;
    kyrshm::SharedBlock monitor;
    ASSERT_TRUE(monitor.open(kyrshm::kMonitorBlock, false));
    ASSERT_TRUE(monitor.writeInt32(14, 2, 77));
    // Attaching the same writer again wipes the leftover 77 and publishes the starting values
    // anew, here the 1 in item (10, 4).
    sim().attachBlocks(&attached.writer());
    EXPECT_EQ(monitor.readInt32(14, 2), 0) << "the view opened before still shows the block";
    EXPECT_EQ(monitor.readInt32(10, 4), 1);
}

TEST_F(SharedBlocks, ItemsOfNoBlockAreDroppedAndReadAsZero)
{
    SharedBlockWriter writer;
    writer.writeItem(4, 7, SimValue::extended(1.0)); // before the blocks exist
    EXPECT_EQ(writer.readItem(4, 7, BlockItemKind::Extended).toDouble(), 0.0);
    writer.createBlocks();
    // Table 2 has no block even now, so the value is dropped without an error, while table 4 takes
    // its 2.5 below.
    writer.writeItem(2, 0, SimValue::int32(5));
    EXPECT_EQ(writer.readItem(2, 0, BlockItemKind::Int32).toInt(), 0);
    writer.writeItem(4, 7, SimValue::extended(2.5));
    EXPECT_EQ(writer.readItem(4, 7, BlockItemKind::Extended).toDouble(), 2.5);
}

} // namespace
