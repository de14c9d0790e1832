/*
 * Tests the stages of the ion source alone, with no control or clock around it. Calls that start
 * or stop a stage are given the present time, and advance() takes that same absolute time, not a
 * step, so the times only grow within a test.
 */
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ioncolumn/IonSource.h"

TEST(IonSource, StatusCodesFollowTheStageThatIsRunning)
{
    IonSource s;
    EXPECT_EQ(s.statusCode(), 1011);
    s.toggleEmission(0);
    EXPECT_EQ(s.statusCode(), 1000);
    s.advance(3000);
    EXPECT_TRUE(s.emissionOn());
    s.toggleHighVoltage(3000);
    EXPECT_EQ(s.statusCode(), 1009);
    s.advance(5000);
    EXPECT_TRUE(s.highVoltageOn());
    s.startBeam(5000);
    EXPECT_EQ(s.statusCode(), 1000);
    s.advance(8000);
    EXPECT_EQ(s.statusCode(), 1010);
    s.selectAcc(20.0, 8000);
    EXPECT_EQ(s.statusCode(), 1022);
    // An error outranks the running acceleration change in the status code.
    s.setError(IonSourceError::ChamberNotReady);
    EXPECT_EQ(s.statusCode(), 1020);
    s.setError(IonSourceError::None);
    s.advance(10000);
    s.stopBeam(10000, false);
    EXPECT_EQ(s.statusCode(), 1007);
    s.advance(12000);
    EXPECT_EQ(s.statusCode(), 1011);
    EXPECT_TRUE(s.highVoltageOn());
}

TEST(IonSource, HighVoltageNeedsEmissionAndGoesOffWithIt)
{
    IonSource s;
    s.toggleHighVoltage(0);
    EXPECT_FALSE(s.highVoltageStarting());
    // startBeam alone brings up emission and high voltage first, so no toggles are needed here.
    s.startBeam(0);
    s.advance(20000);
    ASSERT_TRUE(s.beamOn());
    s.toggleEmission(20000);
    EXPECT_FALSE(s.emissionOn());
    EXPECT_FALSE(s.highVoltageOn());
    EXPECT_FALSE(s.beamOn());
}

TEST(IonSource, AStartCancelledBeforeTheBeamBurnsStopsAtOnce)
{
    const std::vector<std::tuple<bool, bool, bool>> cases {
        // whole source, emission left warming, emission on at the end
        { false, true, true },
        { true, false, false },
    };
    for (const auto& [whole, warming, emissionAtEnd] : cases) {
        IonSource s;
        s.startBeam(0);
        // At 1000 ms emission is still warming. Stopping only the beam lets the warm-up finish;
        // stopping the whole source ends it too.
        s.stopBeam(1000, whole);
        EXPECT_FALSE(s.beamStarting()) << whole;
        EXPECT_EQ(s.emissionStarting(), warming) << whole;
        s.advance(10000);
        EXPECT_EQ(s.emissionOn(), emissionAtEnd) << whole;
        EXPECT_FALSE(s.beamOn()) << whole;
    }
}

TEST(IonSource, TheStatusWordCarriesTheStatesTheSecondGroupAndTheFlowWarning)
{
    IonSource s;
    EXPECT_EQ(s.statusWord(), 0x10000);
    s.setSecondGroup(false);
    s.setFlowWarning(true);
    EXPECT_EQ(s.statusWord(), 0x80000);
    s.startBeam(0);
    // 0x80000 is the flow warning and 0x8 a start under way; 0x10000 went with the second group.
    EXPECT_EQ(s.statusWord(), 0x80008);
    s.heatThenStart(0);
    s.advance(5000);
    EXPECT_FALSE(s.flowWarning());
    s.advance(20000);
    EXPECT_EQ(s.statusWord(), 0x7);
    EXPECT_DOUBLE_EQ(s.emissionMicroAmps(), 2.0);
}
