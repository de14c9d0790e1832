// The simulated picoammeter: it answers only at its own model and address,
// reads the simulated probe current at the model's resolution, and takes
// scripted failures.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/instrument/SimInstrument.h"
#include "platform/picoammeter/AxPicoammeter.h"

// Each row makes a fresh meter, so no row inherits an open state from the one before. A 485
// answers at address 22 but not at 14, the other model's address, nor when model 1 is asked for at
// its own address. The last two rows differ only in the interface: 1 opens, 2 is refused.
TEST(SimPicoammeter, OnlyItsOwnModelAndAddressAnswer)
{
    struct Case {
        int model;
        int askedModel;
        int address;
        int interfaceType;
        bool opens;
    };
    const Case cases[] = { { SimPicoammeter::kModel485, 0, 22, 0, true }, { SimPicoammeter::kModel485, 0, 14, 0, false },
        { SimPicoammeter::kModel485, 1, 22, 0, false }, { SimPicoammeter::kModel6485, 1, 14, 1, true },
        { SimPicoammeter::kModel6485, 1, 14, 2, false } };
    for (const Case& c : cases) {
        SimPicoammeter meter(c.model);
        EXPECT_EQ(meter.Open(c.interfaceType, c.askedModel, c.address), c.opens) << c.model << " " << c.address;
        EXPECT_EQ(meter.IsOpen(), c.opens);
    }
}

TEST(SimPicoammeter, ReadingsFollowTheProbeCurrentAtTheModelsResolution)
{
    // The simulated instrument is shared by the whole process, so it is reset before the current
    // is set.
    SimInstrument::instance().reset();
    SimInstrument::instance().setIonProbeCurrent(1.234);
    for (const auto& [model, step] : { std::pair { SimPicoammeter::kModel485, 1e-13 },
             std::pair { SimPicoammeter::kModel6485, 1e-14 } }) {
        SimPicoammeter meter(model);
        EXPECT_EQ(meter.ReadAmpere(false), 0.0) << "nothing is read while closed";
        ASSERT_TRUE(meter.Open(0, model, SimPicoammeter::DefaultAddress(model)));
        for (int i = 0; i < 50; ++i) {
            const double a = meter.ReadAmpere(false);
            // The margin is 1 % noise plus one step; for the 485 that is 0.01234 pA + 0.1 pA,
            // enough for 1.234 pA being read as 1.2 pA.
            EXPECT_NEAR(a, 1.234e-12, 1.234e-14 + step) << model;
            // The remainder is signed and taken to the nearest multiple, so a reading a hair below
            // a step also gives nearly zero.
            EXPECT_NEAR(std::remainder(a, step), 0.0, step * 1e-6) << model;
        }
    }
}

TEST(SimPicoammeter, AScriptedFailureRefusesOnceAndTheNextCallAnswers)
{
    SimPicoammeter meter;
    meter.FailNextOpen();
    EXPECT_FALSE(meter.Open(0, 1, 14));
    EXPECT_TRUE(meter.Open(0, 1, 14));
    meter.FailNextClose();
    // A refused close must leave the meter open, or the second close would have nothing to do.
    EXPECT_FALSE(meter.Close());
    EXPECT_TRUE(meter.IsOpen());
    EXPECT_TRUE(meter.Close());
    EXPECT_FALSE(meter.IsOpen());
}
