// The refresh that brings the instrument's state up to the clock: every
// 100 ms while something happens, at its resting period once nothing has
// happened for a while, and busy again at the first call that sets something
// going.
#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/tests/SimFixture.h"

namespace
{

using SimPump = SimInstrumentTest;

TEST_F(SimPump, WithoutARestingPeriodItRefreshesEvery100Ms)
{
    WaitWithMessages(5000);
    EXPECT_EQ(sim().pumpInterval(), 100);
}

TEST_F(SimPump, ARestingInstrumentRefreshesAtItsRestingPeriodUntilACallSetsSomethingGoing)
{
    SimConfig config = sim().config();
    config.idlePumpMs = 1000;
    config.pumpRestAfterMs = 2000;
    sim().setConfig(config);
    EXPECT_EQ(sim().pumpInterval(), 100) << "just powered on";
    WaitWithMessages(2500);
    EXPECT_EQ(sim().pumpInterval(), 1000) << "nothing happened for two seconds";

    auto stage = CoSockStage::Create();
    std::int32_t speed = 0;
    OleCheck(stage->GetZSpeed(speed));
    EXPECT_EQ(sim().pumpInterval(), 1000) << "a query changes nothing";

    OleCheck(stage->MoveAxis(0, 5000.0f));
    EXPECT_EQ(sim().pumpInterval(), 100) << "the axis travels for a second";
    WaitWithMessages(2500);
    EXPECT_EQ(sim().pumpInterval(), 100) << "the axis arrived less than two seconds ago";
    WaitWithMessages(2000);
    EXPECT_EQ(sim().pumpInterval(), 1000) << "at rest again";
}

} // namespace
