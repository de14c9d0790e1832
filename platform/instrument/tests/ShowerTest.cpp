/*
 * Runs the simulated shower gun through its optics and shower servers and checks the current it
 * gives, both as the simulator holds it and as the meter item publishes it. The fixture switches
 * supply 7 on, selects signal 15 and sets the condenser; a test then sets filament and emission
 * and waits before it reads. Tests that compare shower currents with one another turn the noise
 * off first.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/tests/SimFixture.h"

namespace showertest
{
// The neutraliser's gun with its supply on, read on the probe-current meter.
class SimShowerTest : public SimInstrumentTest
{
protected:
    void SetUp() override
    {
        // The base resets the instrument to its power-on state, so it has to run before the
        // settings below.
        SimInstrumentTest::SetUp();
        OleCheck(optics->SetSupply(7, 1));
        OleCheck(optics->SetOpticsSelect(15));
        OleCheck(shower->SetEGunCL(-400.0));
    }
    // Filament (A) and emission as the program sends it (offset 2.5 included), then settled.
    void operate(double filament, double sentEmission, int settleMs = 3000)
    {
        OleCheck(shower->SetParam3(filament));
        OleCheck(shower->SetSetValue(sentEmission));
        // The current lags behind its settings: one second after a switch-off more than a tenth of
        // it is still there. Without the wait a reading would still belong to the previous
        // settings.
        WaitWithMessages(settleMs);
    }
    static double meter() { return item(9, 18, BlockItemKind::Extended).toDouble(); }

    std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
    std::shared_ptr<ISockEShower98> shower = CoSockEShower98::Create();
};
} // namespace showertest

using showertest::SimShowerTest;

TEST_F(SimShowerTest, TheCurrentRisesAsASigmoidInFilamentBetweenOnePointFiveAndOnePointNine)
{
    sim().setShowerNoise(0.0);
    double previous = -1.0;
    // Rising order, as each current is compared with the one before; the -1 above lets the first
    // pass even at zero. Index 1 is 1.5 A, index 5 is 1.9 A and the last is 2.0 A.
    const double filaments[] = { 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0 };
    std::vector<double> currents;
    for (double f : filaments) {
        operate(f, 12.5);
        currents.push_back(sim().showerCurrent());
        EXPECT_GT(currents.back(), previous) << f;
        previous = currents.back();
    }
    EXPECT_LT(currents[1], 0.01 * currents.back()) << "cold below 1.5 A";
    EXPECT_GT(currents[5], 0.9 * currents.back()) << "saturated from 1.9 A";
    EXPECT_NEAR(meter(), currents.back(), 1e-6) << "the meter reads it with signal 15";
}

TEST_F(SimShowerTest, TheCurrentRisesWithEmissionAboveTheOffsetAndFollowsTheCondenser)
{
    sim().setShowerNoise(0.0);
    // Less the offset of 2.5, the sent 2.5, 5.0 and 10.0 stand for emissions of 0, 2.5 and 7.5.
    operate(1.9, 2.5);
    EXPECT_NEAR(sim().showerCurrent(), 0.0, 1e-6) << "no emission at the supply's zero";
    operate(1.9, 5.0);
    const double low = sim().showerCurrent();
    operate(1.9, 10.0);
    const double high = sim().showerCurrent();
    EXPECT_GT(low, 0.0);
    EXPECT_GT(high, low);
    OleCheck(shower->SetEGunCL(-200.0));
    WaitWithMessages(3000);
    EXPECT_LT(sim().showerCurrent(), high) << "a weaker condenser brings less to the cup";
}

TEST_F(SimShowerTest, TheCurrentDiesAwayAfterTheFilamentOrTheEmissionGoesToZero)
{
    sim().setShowerNoise(0.0);
    for (const bool filamentOff : { true, false }) {
        // Sets both values again, so the second pass starts with the gun on although the first one
        // cut the filament.
        operate(1.9, 10.0);
        const double on = sim().showerCurrent();
        // With at least 100 here, the final limit of 0.1 means a drop of a thousandfold or more.
        ASSERT_GT(on, 100.0);
        if (filamentOff)
            OleCheck(shower->SetParam3(0.0));
        else
            OleCheck(shower->SetSetValue(0.0));
        WaitWithMessages(1000);
        const double fading = sim().showerCurrent();
        EXPECT_GT(fading, 0.1 * on) << "it takes its time";
        WaitWithMessages(15000);
        EXPECT_LT(sim().showerCurrent(), 0.1) << "below the meter's noise: " << (filamentOff ? "filament" : "emission");
    }
}

TEST_F(SimShowerTest, TheMeterShowsTheApertureCurrentUnlessSignalFifteenIsSelectedAndNothingWithTheSupplyOff)
{
    operate(1.9, 10.0);
    EXPECT_GT(meter(), 100.0);
    OleCheck(optics->SetOpticsSelect(0));
    // Two refreshes of 100 ms are enough for the meter item to follow the new signal.
    WaitWithMessages(200);
    EXPECT_DOUBLE_EQ(meter(), sim().ionProbeCurrentPa() * 1e-12) << "the aperture's probe current, in amperes";
    OleCheck(optics->SetOpticsSelect(15));
    OleCheck(optics->SetSupply(7, 0));
    WaitWithMessages(15000);
    EXPECT_LT(std::abs(meter()), 2.0);
}

TEST_F(SimShowerTest, NoiseSpreadsTheReadingsAndAnUnstableGunStaysHigh)
{
    sim().setShowerNoise(5.0);
    // With filament and emission at zero only the noise is left, and it has to stay within plus or
    // minus 5.
    operate(0.0, 0.0);
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 40; ++i) {
        WaitWithMessages(500);
        lowest = std::min(lowest, meter());
        highest = std::max(highest, meter());
    }
    EXPECT_LE(highest, 5.0);
    EXPECT_GE(lowest, -5.0);
    EXPECT_GT(highest - lowest, 2.0) << "the readings differ";
    sim().setShowerUnstable();
    double sum = 0.0;
    for (int i = 0; i < 10; ++i) {
        WaitWithMessages(500);
        sum += meter();
    }
    // Noise of at most 5 could add up to no more than 50 over ten readings, so 1000 needs a real
    // current averaging above 100.
    EXPECT_GT(sum, 1000.0) << "never quiet enough to sample";
}
