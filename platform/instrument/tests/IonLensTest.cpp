// The ion column's objective lens: the working point an aperture selection
// loads, the voltage its set values drive and the focus it gives.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/tests/SimFixture.h"

namespace ionlenstest
{

using SimIonLens = SimInstrumentTest;

// The lens voltage the program expects of its set values: the weighted drive
// times the supply's kV per unit, scaled by the acceleration voltage.
double expectedKv(double coarse, double fine, double superFine, double accKv, bool ios2)
{
    return (0.9 * coarse + 0.09 * fine + 0.009 * superFine) * (ios2 ? -4.5 : -3.5) * accKv / 30.0;
}

double reading()
{
    return SimInstrument::instance().memoryBlocks().readItem(9, 15, BlockItemKind::Extended).toDouble();
}

double setValue(int item)
{
    return SimInstrument::instance().memoryBlocks().readItem(9, item, BlockItemKind::Extended).toDouble();
}

} // namespace ionlenstest

using ionlenstest::SimIonLens;

TEST_F(SimIonLens, TheColumnComesUpAndEveryApertureSelectionLoadsAFocusedWorkingPointWithARealVoltage)
{
    using namespace ionlenstest;
    const auto atWorkingPoint = [](const char* when) {
        const double c = setValue(1);
        const double f = setValue(2);
        const double sf = setValue(3);
        // Set values the adjust windows can show and move both ways.
        for (double v : { c, f, sf }) {
            EXPECT_GT(v, 0.0) << when;
            EXPECT_LT(v, 10.0) << when;
        }
        EXPECT_NEAR(reading(), expectedKv(c, f, sf, 30.0, false), 1e-9) << when;
        // Well above the floor below which processing stops for a lens fault.
        EXPECT_GT(std::fabs(reading()), 10.0) << when;
        EXPECT_NEAR(SimInstrument::instance().objectiveFocus(0), SimInstrument::instance().bestFocus(0), 1e-9)
            << when << ", the stage at height 0";
    };
    atWorkingPoint("at power-on");
    auto optics = CoSockOptics::Create();
    auto aperture = CoSockAperture::Create();
    // The supply's power-on brings the coarse value to zero before it comes on.
    ASSERT_EQ(optics->SetOLCoarse(0.0), S_OK);
    ASSERT_EQ(optics->SetOLFine(0.0), S_OK);
    ASSERT_EQ(optics->SetOLSuperFine(0.0), S_OK);
    EXPECT_NEAR(reading(), 0.0, 1e-12);
    ASSERT_EQ(aperture->Select(3), S_OK);
    atWorkingPoint("after the selection");
}

TEST_F(SimIonLens, TheReadingFollowsTheSetValuesAndTheAccelerationVoltage)
{
    using namespace ionlenstest;
    const struct {
        double coarse, fine, superFine, accKv;
        bool ios2;
    } cases[] = {
        { 5.0, 5.0, 5.0, 30.0, false },
        { 2.0, 0.25, 0.125, 30.0, false },
        { 5.0, 5.0, 5.0, 5.0, false },
        { 4.0, 9.0, 1.0, 10.0, true },
        { 0.0, 10.0, 10.0, 30.0, false },
    };
    for (const auto& k : cases) {
        sim().reset();
        SimConfig config = sim().config();
        config.iosType = k.ios2 ? 1 : 0;
        sim().setConfig(config);
        auto optics = CoSockOptics::Create();
        auto hard3 = CoSockHard3::Create();
        ASSERT_EQ(hard3->SetAccVoltage(k.accKv), S_OK);
        ASSERT_EQ(optics->SetOLCoarse(k.coarse), S_OK);
        ASSERT_EQ(optics->SetOLFine(k.fine), S_OK);
        ASSERT_EQ(optics->SetOLSuperFine(k.superFine), S_OK);
        EXPECT_NEAR(reading(), expectedKv(k.coarse, k.fine, k.superFine, k.accKv, k.ios2), 1e-9)
            << k.coarse << " " << k.fine << " " << k.superFine << " at " << k.accKv << " kV";
    }
}

TEST_F(SimIonLens, ACoarseStepMovesTheFocusAsFarAsTenFineSteps)
{
    using ionlenstest::setValue;
    auto optics = CoSockOptics::Create();
    auto aperture = CoSockAperture::Create();
    ASSERT_EQ(aperture->Select(1), S_OK);
    const double coarse = setValue(1);
    const double fine = setValue(2);
    const double best = sim().objectiveFocus(0);
    ASSERT_EQ(optics->SetOLCoarse(coarse + 0.1), S_OK);
    const double coarser = sim().objectiveFocus(0);
    ASSERT_EQ(optics->SetOLCoarse(coarse), S_OK);
    ASSERT_EQ(optics->SetOLFine(fine + 1.0), S_OK);
    EXPECT_NEAR(sim().objectiveFocus(0) - best, 1.0, 1e-9);
    EXPECT_NEAR(coarser - best, 1.0, 1e-9);
    // setObjectiveFocus turns the fine value only.
    sim().setObjectiveFocus(0, best + 0.3);
    EXPECT_NEAR(sim().objectiveFocus(0), best + 0.3, 1e-9);
    EXPECT_NEAR(setValue(1), coarse, 1e-12);
}

TEST_F(SimIonLens, OnTheSlowUpTheLensReadingsRiseAlongTheCurveAndStopAtTheirSetVoltages)
{
    using namespace ionlenstest;
    // The condenser at 7.9 of its -4 to 27.5 kV (about 21 kV, its 30 kV
    // working voltage), the objective at its working point: -17.5 kV.
    OleCheck(CoSockOptics::Create()->SetCL(7.9));
    const double cl = -4.0 + 31.5 * 7.9 / 10.0;
    const double ol = expectedKv(5.0, 5.0, 5.0, 30.0, false);
    // The service window's defaults: 26 kV and 53 kV upper limits.
    OleCheck(CoSockHard3::Create()->SetHVSlowup(0, (26.0 + 4.0) / 31.5 * 10.0, 4.0, 53.0 / 35.0 * 10.0, 0.5));
    const auto clReading = [] {
        return SimInstrument::instance().memoryBlocks().readItem(9, 14, BlockItemKind::Extended).toDouble();
    };
    double lastCl = -1.0, lastOl = 1.0;
    for (int second = 1; second <= 130; ++second) {
        WaitWithMessages(1000);
        SCOPED_TRACE(second);
        EXPECT_GE(clReading(), lastCl - 1e-9);
        EXPECT_LE(clReading(), cl + 1e-9);
        EXPECT_LE(reading(), lastOl + 1e-9);
        EXPECT_GE(reading(), ol - 1e-9);
        lastCl = clReading();
        lastOl = reading();
    }
    EXPECT_NEAR(clReading(), cl, 1e-9);
    EXPECT_NEAR(reading(), ol, 1e-9);
}
