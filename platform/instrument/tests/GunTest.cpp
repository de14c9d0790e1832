/*
 * Drives the simulated electron gun through its monitoring interface and checks what its supplies,
 * vacuum and emission do over time. The fixture holds one link for the gun and one for the analog
 * vacuum; its small readers pass each result through OleCheck, and operate() brings the gun to a
 * working state. Set-points are taken at once but read-backs ramp towards them, so
 * WaitWithMessages stands between a set call and any settled value. The last test turns the
 * simulator's own knobs for vacuum, emission and failing calls.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/tests/SimFixture.h"

namespace guntest
{
class SimGunTest : public SimInstrumentTest
{
protected:
    std::shared_ptr<ISockMonitoringSEM> gun = CoSockMonitoringSEM::Create();
    std::shared_ptr<ISockHard3> hard = CoSockHard3::Create();

    // Takes the getter as a member pointer, so the filament, extractor and emission readers share
    // one error check.
    double read(HRESULT (ISockMonitoringSEM::*get)(double&))
    {
        double v = 0;
        OleCheck(((*gun).*get)(v));
        return v;
    }
    double filament() { return read(&ISockMonitoringSEM::GetFilamentCurrent); }
    double extractor() { return read(&ISockMonitoringSEM::GetExtractorVoltage); }
    double emission() { return read(&ISockMonitoringSEM::GetEmissionCurrent); }
    double vacuum()
    {
        double v = 0;
        OleCheck(hard->GetAnalogVacuum(3, v));
        return v;
    }
    // Sets the three supplies and lets them settle and the gun pump down.
    void operate(double filA, double supV, double extV)
    {
        OleCheck(gun->SetFilamentCurrent(filA));
        // The suppressor is given as a positive magnitude and negated here, so 300.0 sends -300.0.
        OleCheck(gun->SetSuppressorVoltage(-supV));
        OleCheck(gun->SetExtractorVoltage(extV));
        // Three minutes cover the ramps, 12 s for 2.4 A and 6.4 s for 3.2 kV at the rates checked
        // below, and the decay of the vacuum rise.
        WaitWithMessages(180000);
    }
};
} // namespace guntest

using guntest::SimGunTest;

TEST_F(SimGunTest, ReadBacksFollowTheirSetPointsAtAFiniteRate)
{
    OleCheck(gun->SetFilamentCurrent(2.4));
    OleCheck(gun->SetExtractorVoltage(3.2));
    EXPECT_DOUBLE_EQ(filament(), 0.0);
    EXPECT_DOUBLE_EQ(extractor(), 0.0);
    WaitWithMessages(1000);
    // One second gives the rates: 0.2 A and 0.5 kV per second.
    EXPECT_NEAR(filament(), 0.2, 1e-9);
    EXPECT_NEAR(extractor(), 0.5, 1e-9);
    WaitWithMessages(20000);
    EXPECT_DOUBLE_EQ(filament(), 2.4);
    EXPECT_DOUBLE_EQ(extractor(), 3.2);
    OleCheck(gun->SetFilamentCurrent(0.0));
    WaitWithMessages(5000);
    // From 2.4 A, five seconds at 0.2 A per second take off 1.0 A.
    EXPECT_NEAR(filament(), 1.4, 1e-9) << "coming down at the same rate";
}

TEST_F(SimGunTest, TheGunVacuumRisesAtEveryFilamentOrExtractorRaiseAndDecaysBack)
{
    EXPECT_DOUBLE_EQ(vacuum(), 2.5e-7);
    struct Case {
        const char* what;
        HRESULT (ISockMonitoringSEM::*set)(double);
        double from;
        double to;
        bool rises;
    };
    const Case cases[] = {
        { "filament up", &ISockMonitoringSEM::SetFilamentCurrent, 1.0, 2.0, true },
        { "extractor up", &ISockMonitoringSEM::SetExtractorVoltage, 1.0, 1.5, true },
        { "filament down", &ISockMonitoringSEM::SetFilamentCurrent, 2.0, 1.0, false },
        { "suppressor up", &ISockMonitoringSEM::SetSuppressorVoltage, 0.0, -300.0, false },
    };
    // There is no reset between cases, so the supplies stay where the last case left them:
    // "filament down" starts at the 2.0 A that "filament up" reached.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OleCheck(((*gun).*c.set)(c.from));
        // Going to the start value may itself be a raise, so five minutes let that rise decay
        // before the rest value is taken.
        WaitWithMessages(300000);
        const double rest = vacuum();
        EXPECT_NEAR(rest, 2.5e-7, 1e-9);
        OleCheck(((*gun).*c.set)(c.to));
        if (!c.rises) {
            EXPECT_DOUBLE_EQ(vacuum(), rest);
            continue;
        }
        // Read without a wait: the rise comes with the set call, not with the ramp that follows
        // it.
        EXPECT_GT(vacuum(), 2.0 * rest);
        WaitWithMessages(10000);
        const double decaying = vacuum();
        EXPECT_LT(decaying, 2.0 * rest + 1e-6);
        WaitWithMessages(60000);
        EXPECT_LT(vacuum(), decaying);
        EXPECT_LT(vacuum(), 3.0e-7) << "back near rest within about a minute";
    }
}

TEST_F(SimGunTest, EmissionNeedsAHotFilamentAndAnExtractorAboveTheTipsThreshold)
{
    struct Case {
        double filA, supV, extV;
        bool fresh;
        // Both bounds are inclusive, so a pair of zeros demands exactly no emission.
        double low, high; // uA
    };
    // The first two rows each lack one condition, filament heat or extractor voltage. The last two
    // show the lower threshold of a fresh tip, which emits at 0.5 kV where the other tip gives
    // nothing even at 0.9 kV.
    const Case cases[] = {
        { 1.7, 300.0, 3.2, false, 0.0, 0.0 },
        { 2.4, 300.0, 0.9, false, 0.0, 0.0 },
        { 2.4, 300.0, 3.2, false, 20.0, 60.0 },
        { 2.1, 300.0, 3.2, false, 5.0, 25.0 },
        { 2.4, 300.0, 0.3, true, 0.0, 0.0 },
        { 2.4, 300.0, 0.5, true, 1.0, 5.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filA << " A " << c.extV << " kV fresh " << c.fresh);
        sim().reset();
        sim().setGunFreshTip(c.fresh);
        operate(c.filA, c.supV, c.extV);
        EXPECT_GE(emission(), c.low);
        EXPECT_LE(emission(), c.high);
    }
}

TEST_F(SimGunTest, EmissionCreepsUpAtAFixedExtractor)
{
    operate(2.4, 300.0, 3.2);
    const double first = emission();
    // An hour with no set call in between; a first reading of 40 would have to end between 42 and
    // 50.
    WaitWithMessages(3600 * 1000);
    const double later = emission();
    EXPECT_GT(later, first * 1.05);
    EXPECT_LT(later, first * 1.25);
}

TEST_F(SimGunTest, KnobsHoldTheVacuumHighAddABurstStopTheEmissionOrFailACall)
{
    operate(2.4, 300.0, 3.2);
    // Without emission here, the zero expected further down would prove nothing.
    ASSERT_GT(emission(), 1.0);
    sim().setGunVacuumStuck(5.0e-6);
    WaitWithMessages(600000);
    EXPECT_DOUBLE_EQ(vacuum(), 5.0e-6);
    sim().setGunVacuumStuck(0.0);
    // The rise from operate() has decayed during the ten minutes, so the released reading is at
    // rest at once.
    EXPECT_NEAR(vacuum(), 2.5e-7, 1e-9);

    sim().gunBurst(2.0e-6);
    // The burst adds to the rest pressure: 2.5e-7 + 2.0e-6 = 2.25e-6.
    EXPECT_NEAR(vacuum(), 2.25e-6, 1e-9);
    WaitWithMessages(120000);
    EXPECT_LT(vacuum(), 3.0e-7);

    sim().setGunNoEmission();
    EXPECT_DOUBLE_EQ(emission(), 0.0);

    sim().failCall(SockServer::MonitoringSEM, 10, E_FAIL, 1);
    EXPECT_EQ(gun->SetFilamentCurrent(0.0), E_FAIL);
    EXPECT_DOUBLE_EQ(filament(), 2.4) << "a failed call changes nothing";
}
