// The stage block through the link: positions, status words, the ownership
// token, and a move watched in simulated time.
#include <gtest/gtest.h>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

#include <QDir>

namespace {

using KyrComStage = KyrComTest;

// Starts moves by raw calls to the stage server and follows them through the link as simulated
// time passes, which advances only in WaitWithMessages(). Starting a move leaves the ownership
// token free, so a caller that needs exclusive use has to acquire it separately.
TEST_F(KyrComStage, AMoveShowsTheAxisTravellingInTheStageBlockAndThenArriving)
{
    ASSERT_FALSE(com().IsStageAxisMoving(0));
    EXPECT_EQ(com().GetStageAxisPosition(0), 0.0f);

    OleCheck(com().SockStage().MoveAxis(0, 10000.0f));
    // The axis reports moving as soon as the call returns, before any time has passed, so a loop
    // that polls this flag cannot end too early.
    EXPECT_TRUE(com().IsStageAxisMoving(0));
    EXPECT_EQ(com().GetStageOwnerKey(), -2) << "moving does not take the token";

    WaitWithMessages(1000);
    const float halfway = com().GetStageAxisPosition(0);
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 10000.0f);
    EXPECT_TRUE(com().IsStageAxisMoving(0));
    EXPECT_EQ(item(4, 7, BlockItemKind::Extended).toDouble(), halfway);

    int waited = 0;
    // The limit of 30 simulated seconds keeps an axis that never arrives from hanging the test;
    // the check after the loop then fails.
    while (com().IsStageAxisMoving(0) && waited < 30000) {
        WaitWithMessages(100);
        waited += 100;
    }
    EXPECT_FALSE(com().IsStageAxisMoving(0));
    EXPECT_EQ(com().GetStageAxisPosition(0), 10000.0f);
    float x, y, z, t, r;
    com().GetStagePosition(x, y, z, t, r);
    EXPECT_EQ(x, 10000.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(KyrComStage, AStuckAxisKeepsReportingMovingWithoutGettingThere)
{
    sim().stickAxis(2);
    OleCheck(com().SockStage().MoveAxis(2, 5000.0f));
    // Moving stays true for as long as the axis is stuck, so code that waits for arrival needs a
    // time limit of its own.
    WaitWithMessages(20000);
    EXPECT_TRUE(com().IsStageAxisMoving(2));
    EXPECT_NE(com().GetStageAxisPosition(2), 5000.0f);
}

TEST_F(KyrComStage, AxisStatusComesFromTheStatusWordsOfTheAxis)
{
    sim().setAxisSignals(3, true, false);
    sim().setAxisInitialized(3, false);
    sim().refresh();
    // Each variable starts as the opposite of the expected answer, so an output the call leaves
    // unwritten fails its check.
    bool moving = true, initialized = true, signal0 = false, signal1 = true;
    com().GetStageAxisStatus(3, moving, initialized, signal0, signal1);
    EXPECT_FALSE(moving);
    EXPECT_FALSE(initialized);
    EXPECT_TRUE(signal0);
    EXPECT_FALSE(signal1);
    EXPECT_FALSE(com().IsStageAxisInitialized(3));
    EXPECT_TRUE(com().IsStageAxisInitialized(0));
    EXPECT_FALSE(com().IsStageAxisLocked(0));
}

TEST_F(KyrComStage, StatusWordsAndJogSpeedAreWrittenToTheirItems)
{
    // The ten words go to items 12 to 21 in argument order; the jog flag is stored apart in item
    // 24, as -1 or 0.
    com().SetStageStatusWords(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(item(4, 12 + i, BlockItemKind::Int32).toInt(), i + 1);
    com().SetStageJogFast(true);
    EXPECT_EQ(item(4, 24, BlockItemKind::Word).toSignedWord(), -1);
    com().SetStageJogFast(false);
    EXPECT_EQ(item(4, 24, BlockItemKind::Word).toSignedWord(), 0);
}

TEST_F(KyrComStage, TheOwnershipTokenIsTakenAndGivenBackThroughTheLink)
{
    // A second link sees the same token, so the owner's name and key are shared between links. A
    // key of -2 means nobody holds the token, and -1 is the answer to a request made while it is
    // taken.
    TKyrCom other;
    const int32_t key = com().AcquireStageOwner("PROCESS_VIEW");
    EXPECT_GE(key, 1);
    EXPECT_LE(key, 999);
    QString name;
    other.GetStageOwnerName(name);
    EXPECT_EQ(name, "PROCESS_VIEW");
    EXPECT_EQ(other.GetStageOwnerKey(), key);
    EXPECT_EQ(other.AcquireStageOwner("OTHER"), -1);

    // Picks a wrong key that still lies within 1 to 999; releasing with it is ignored and the
    // owner keeps the token.
    other.ReleaseStageOwner(key == 999 ? 998 : key + 1);
    EXPECT_EQ(com().GetStageOwnerKey(), key);
    com().ReleaseStageOwner(key);
    EXPECT_EQ(other.GetStageOwnerKey(), -2);
    other.GetStageOwnerName(name);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(KyrComStage, TheFaradayCupPositionIsThePresentStagePosition)
{
    QDir().mkpath(MapWindowsPath(com().MonitData().DataFolder()));
    sim().setAxisPosition(0, 1500.0);
    sim().setAxisPosition(1, -2500.0);
    sim().setAxisPosition(2, 3000.0);
    // Positions set directly in the simulator are refreshed before the link registers them.
    sim().refresh();
    com().RegisterFCupPosition();
    EXPECT_DOUBLE_EQ(item(1, 17, BlockItemKind::Extended).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(item(1, 18, BlockItemKind::Extended).toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(item(1, 19, BlockItemKind::Extended).toDouble(), 3.0);
    IniFile ini(JoinPath(MapWindowsPath(com().MonitData().DataFolder()), "KYRInitData.INI"));
    // The block holds thousandths of the stage's units, -2500 as -2.5, and the file scales back to
    // -2500.
    EXPECT_EQ(ini.ReadString("STAGE", "F_CUP_POSITION_Y", ""), "-2500");
}

}  // namespace
