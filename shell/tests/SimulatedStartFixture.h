#pragma once
// A fresh program start on the simulated instrument: its shared blocks made
// anew and one 1280 x 1024 monitor.

#include <memory>

#include "foundation/config/tests/ConfigurationFixture.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/manager/Monitors.h"

class SimulatedStartTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
    }
    void TearDown() override
    {
        ConfigurationTest::TearDown();
        SetMonitorProvider({});
        blocks_.reset();
        SimInstrument::instance().reset();
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }

    std::unique_ptr<SimSharedBlocks> blocks_;
};
