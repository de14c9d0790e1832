/*
 * Takes the stage's shared Z settings through one owner's life, checking the values and the number
 * of callbacks along the way, and leaves the warning off again for whatever runs next.
 */
#include <gtest/gtest.h>

#include "stage/StageZSettings.h"

namespace
{

TEST(StageZSettings, TheOwnerFollowsEachChangeAndItsDepartureLeavesTheDefaults)
{
    int follows = 0;
    const int owner = 0;
    stagezsettings::Attach(&owner, [&follows] { ++follows; });
    stagezsettings::SetBaseHeight(12.5);
    EXPECT_FALSE(stagezsettings::BaseHeightInUse()) << "entered but not in use";
    stagezsettings::SetUseBaseHeight(true);
    EXPECT_EQ(stagezsettings::BaseHeightInUse(), 12.5);
    stagezsettings::SetZWarning(true);
    stagezsettings::SetZWarning(true);
    EXPECT_TRUE(stagezsettings::ZWarning());
    // One call each for the height, its use and the warning makes 3.
    EXPECT_EQ(follows, 3) << "a value set again unchanged is not told";
    // Both integers hold 0, so only their addresses tell the two owners apart.
    const int other = 0;
    stagezsettings::Detach(&other);
    EXPECT_TRUE(stagezsettings::ZWarning()) << "only the owner's departure counts";
    stagezsettings::Detach(&owner);
    EXPECT_FALSE(stagezsettings::ZWarning());
    EXPECT_FALSE(stagezsettings::UseBaseHeight());
    EXPECT_DOUBLE_EQ(stagezsettings::BaseHeight(), 0.0);
    stagezsettings::SetZWarning(true);
    EXPECT_EQ(follows, 3) << "nobody follows after the owner left";
    stagezsettings::SetZWarning(false);
}

} // namespace
