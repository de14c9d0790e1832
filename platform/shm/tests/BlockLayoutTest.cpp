/*
 * Pins the byte layout of the shared blocks to literal numbers and checks that typed reads and
 * writes follow it. Most tests call only the lookup functions, which turn a table and item number
 * into a block, an offset or a yes/no answer, and these need no shared memory. Three tests create
 * the real blocks through MasterBlocks; two of them open the monitor block a second time as a
 * SharedBlock, so a value has to pass through shared memory to be seen. MasterBlocks comes first
 * there, because it provides the block that the second view opens.
 */
#include <gtest/gtest.h>

#include "platform/shm/BlockLayout.h"

using namespace kyrshm;

TEST(BlockLayout, BlocksHaveTheirSizesAndUnknownNamesTheLargest)
{
    EXPECT_EQ(BlockSize(kCanDialBlock), 44);
    EXPECT_EQ(BlockSize(kMonitorBlock), 3872);
    EXPECT_EQ(BlockSize(kIonBlock), 172);
    EXPECT_EQ(BlockSize(kStageBlock), 228);
    EXPECT_EQ(BlockSize(kMonitoringSEMBlock), 600);
    // An unknown name gets the monitor block's 3872 bytes, so a result of that size does not prove
    // that the name was recognised.
    EXPECT_EQ(BlockSize(QStringLiteral("SomethingElse")), 3872);
    EXPECT_EQ(MutexName(kStageBlock), QStringLiteral("KyrStageData_MUT"));
}

TEST(BlockLayout, ItemsLieAtTheirByteOffsets)
{
    struct Case {
        int table, item, offset;
    };
    // Spacing follows from the item width: 1.7 lies at 7 * 10 = 70, 6.200 at 592 + 200 * 2 = 992.
    // Item numbers need not follow byte order: in table 5, item 7 (568) comes before item 3 (572).
    // A missing table gives 0, which is also the true offset of 1.0 and 26.0, so the offset alone
    // cannot show that an item exists.
    const Case cases[] = {
        {1, 0, 0},       {1, 7, 70},      {1, 22, 220},    {16, 0, 232},    {17, 20, 396},   {0, 0, 400},
        {3, 0, 436},     {3, 5, 456},     {5, 1, 511},     {5, 2, 564},     {5, 7, 568},     {5, 3, 572},
        {5, 8, 588},     {6, 0, 592},     {6, 200, 992},   {7, 0, 994},     {24, 0, 1396},   {22, 0, 1798},
        {23, 0, 2200},   {25, 0, 2602},   {9, 0, 3008},    {9, 9, 3098},    {9, 10, 3108},   {9, 11, 3112},
        {9, 13, 3132},   {9, 14, 3134},   {9, 22, 3206},   {10, 0, 3208},   {10, 4, 3224},   {11, 0, 3228},
        {12, 0, 3432},   {12, 6, 3480},   {13, 0, 3484},   {13, 2, 3500},   {14, 2, 3516},   {15, 4, 3552},
        {18, 0, 3560},   {18, 1, 3564},   {19, 0, 3568},   {19, 150, 3868}, {19, 151, 3870},
        // stage block
        {4, 4, 16},      {4, 7, 28},      {4, 8, 38},      {4, 11, 68},     {4, 12, 80},     {4, 20, 112},
        {4, 21, 116},    {4, 22, 120},    {4, 23, 220},    {4, 24, 224},
        // ion block
        {8, 1, 4},       {8, 7, 64},      {8, 8, 76},      {8, 18, 128},    {8, 19, 130},    {8, 22, 160},
        // monitoring-SEM block
        {20, 2, 16},     {20, 22, 176},   {20, 23, 240},   {20, 24, 244},   {20, 25, 272},   {21, 0, 288},
        {21, 38, 592},
        // CAN dial block
        {26, 0, 0},      {26, 10, 40},
        // tables that do not exist
        {2, 0, 0},       {2, 77, 0},      {27, 3, 0},      {255, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemOffset(c.table, c.item), c.offset) << c.table << "." << c.item;
}

TEST(BlockLayout, MonitorFieldsAreTheOffsetsOfTheirItems)
{
    using namespace monitor;
    struct Case {
        int table, item, field;
    };
    // Ties the named constants to the table and item numbers, so code using either way reaches the
    // same bytes. The last row fixes the end of the block: 19.151 is a two-byte item at 3872 - 2 =
    // 3870.
    const Case cases[] = {
        {1, 0, kStageMemory},          {1, 22, kStageMemory + 22 * kExtendedBytes},
        {16, 0, kReservedTable16},     {17, 0, kReservedTable17},     {0, 0, kReservedTable0},
        {3, 0, kApertureNumber},       {3, 1, kApertureX},            {3, 2, kApertureY},
        {3, 5, kApertureFlag},         {5, 2, kVacuumErrorCode},      {5, 7, kVacuumIOWord},
        {6, 0, kVacuumStatus},         {7, 0, kValveState},           {24, 0, kReservedTable24},
        {22, 0, kReservedTable22},     {23, 0, kReservedTable23},     {25, 0, kReservedTable25},
        {9, 0, kIonCLSet},             {9, 3, kIonOLSuperFineSet},    {9, 9, kIonBeamShiftY},
        {9, 10, kMagWord},             {9, 12, kContrast},            {9, 13, kNeutraliserFlag},
        {9, 14, kCLReading},           {9, 17, kChamberPressure},     {9, 18, kProbeCurrent},
        {9, 22, kGasTempReady},        {10, 0, kGunState},            {10, 1, kMoveFlag},
        {10, 3, kSpotMode},            {10, 4, kCLType},              {11, 0, kReservedTable11},
        {12, 2, kShowerReadback},      {12, 5, kShowerSetReadback},   {13, 2, kDetectorKind},
        {14, 2, kScanMode},            {15, 0, kMagFactorX},          {15, 2, kAccVoltage},
        {15, 4, kShiftY},              {18, 0, kErrorAcknowledge},    {18, 1, kErrorCursor},
        {19, 0, kErrorFlags},          {19, 151, kSize - 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemOffset(c.table, c.item), c.field) << c.table << "." << c.item;
    EXPECT_EQ(BlockSize(kMonitorBlock), kSize);
}

TEST(BlockLayout, TablesBelongToExactlyOneBlock)
{
    // Together with the single checks below, this accounts for every table number from 0 to 26; 2
    // is the one gap and 27 is the first past the end.
    for (int t : {0, 1, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25})
        EXPECT_EQ(TableBlock(t), Block::Monitor) << t;
    EXPECT_EQ(TableBlock(4), Block::Stage);
    EXPECT_EQ(TableBlock(8), Block::Ion);
    EXPECT_EQ(TableBlock(20), Block::MonitoringSEM);
    EXPECT_EQ(TableBlock(21), Block::MonitoringSEM);
    EXPECT_EQ(TableBlock(26), Block::CanDial);
    EXPECT_EQ(TableBlock(2), Block::None);
    EXPECT_EQ(TableBlock(27), Block::None);
}

TEST(BlockLayout, OnlyListedIndicesAndSlotsInsideTheirRegionBelongToTheLayout)
{
    // Limits are tested on both sides. Table 6 ends with item 200, since 592 + 201 * 2 = 994 is
    // where table 7 starts; likewise 2602 + 203 * 2 = 3008 ends table 25 at the start of table 9.
    EXPECT_TRUE(ItemInSchema(6, 200));
    EXPECT_FALSE(ItemInSchema(6, 201));
    EXPECT_FALSE(ItemInSchema(6, -1));
    EXPECT_TRUE(ItemInSchema(19, 151));
    EXPECT_FALSE(ItemInSchema(19, 152));
    EXPECT_TRUE(ItemInSchema(25, 202));
    EXPECT_FALSE(ItemInSchema(25, 203));
    EXPECT_TRUE(ItemInSchema(1, 22));
    EXPECT_FALSE(ItemInSchema(1, 23));
    EXPECT_FALSE(ItemInSchema(4, 25));
    EXPECT_FALSE(ItemInSchema(21, 39));
    EXPECT_FALSE(ItemInSchema(26, 11));
    EXPECT_FALSE(ItemInSchema(2, 0));
    EXPECT_FALSE(ItemInSchema(30, 0));
}

TEST(BlockLayout, AnOwnerSetsUpTheMonitorAndStageBlocks)
{
    MasterBlocks blocks;
    ASSERT_TRUE(blocks.allOpen());
    // New shared memory is all zeros, so the values other than 0 below can only come from the
    // owner's set-up.
    EXPECT_EQ(blocks.monitor().readWord(10, 1), -1);
    EXPECT_EQ(blocks.monitor().readInt32(13, 2), 1);
    EXPECT_EQ(blocks.monitor().readInt32(18, 0), 0);
    EXPECT_EQ(blocks.monitor().readInt32(18, 1), -1);
    EXPECT_EQ(blocks.monitor().readInt32(10, 4), 1);
    EXPECT_EQ(blocks.monitor().readWord(19, 150), 0);
    EXPECT_EQ(blocks.stage().readInt32(4, 23), -2);
    EXPECT_EQ(blocks.stage().size(), 228);
}

TEST(BlockLayout, AnOwnersTypedItemsReachAnotherViewAndRefuseBytesPastTheEnd)
{
    MasterBlocks blocks;
    SharedBlock other;
    ASSERT_TRUE(other.open(kMonitorBlock, false));
    EXPECT_TRUE(blocks.monitor().writeExtended(9, 17, 1.5e-5));
    EXPECT_TRUE(blocks.monitor().writeDouble(15, 2, -30.0));
    // Compared without tolerance: the ten-byte form has to give back exactly the double that was
    // written.
    EXPECT_EQ(other.readExtended(9, 17), 1.5e-5);
    EXPECT_EQ(other.readDouble(15, 2), -30.0);
    EXPECT_FALSE(other.readInt32(19, 152).has_value());  // outside the layout
    uint8_t eight[8] = {};
    // Item 19.151 itself is in the layout; the length is what gets refused, as 3870 + 8 = 3878
    // passes the end at 3872.
    EXPECT_FALSE(blocks.monitor().writeBytes(19, 151, eight, 8));  // would pass the end
}

TEST(BlockLayout, TypedItemsOfEveryWidthTravelLittleEndianAndAFailedReadKeepsTheValue)
{
    MasterBlocks blocks;
    SharedBlock other;
    ASSERT_TRUE(other.open(kMonitorBlock, false));
    SharedBlock& owner = blocks.monitor();
    EXPECT_TRUE(owner.writeByte(5, 0, 0xA5));
    EXPECT_TRUE(owner.writeWord(6, 3, -2));
    EXPECT_TRUE(owner.writeInt32(14, 2, -123456));
    EXPECT_EQ(other.readByte(5, 0), uint8_t { 0xA5 });
    EXPECT_EQ(other.readWord(6, 3), int16_t { -2 });
    EXPECT_EQ(other.readInt32(14, 2), -123456);
    uint8_t raw[4] = {};
    ASSERT_TRUE(other.readBytes(14, 2, raw, 4));
    // -123456 is 0xFFFE1DC0 in two's complement, so the lowest byte, C0, comes first.
    EXPECT_EQ(raw[0], 0xC0);
    EXPECT_EQ(raw[1], 0x1D);
    EXPECT_EQ(raw[2], 0xFE);
    EXPECT_EQ(raw[3], 0xFF);
    // The form with an output argument reports failure by its return value and leaves the argument
    // alone, so a caller can preset a fallback.
    int32_t kept = 7;
    EXPECT_FALSE(other.readInt32(19, 152, kept)); // outside the layout
    EXPECT_EQ(kept, 7);
    double keptDouble = 2.5;
    // ItemOffset answers 0 for table 2, so a read going by that alone would return the bytes of
    // item 1.0.
    EXPECT_FALSE(other.readDouble(2, 0, keptDouble)); // no such table
    EXPECT_EQ(keptDouble, 2.5);
    EXPECT_FALSE(other.readWord(6, 201).has_value());
}

TEST(BlockLayout, TheOffsetTableWorkedOutOnceAgreesWithTheSchemaForEveryItem)
{
    // The ranges overshoot on purpose: negative numbers, missing tables and items past the longest
    // table (25, with 203 items) must all give -1. A table above 28 or an item from 300 on would
    // need wider loops.
    for (int table = -1; table <= 28; ++table)
        for (int item = -2; item < 300; ++item) {
            const int expected = kyrshm::ItemInSchema(table, item) ? kyrshm::ItemOffset(table, item) : -1;
            // Stops at the first mismatch, since one wrong table could otherwise report hundreds
            // of items.
            ASSERT_EQ(kyrshm::SchemaOffset(table, item), expected) << table << "." << item;
        }
}
