#pragma once
// A start-up test: its own root, the simulated instrument on the shared
// blocks, and every window the start-up made freed and forgotten afterwards.

#include <memory>

#include <gtest/gtest.h>

#include "foundation/config/tests/ConfigurationFixture.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"

class StartupTest : public ConfigurationTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<SimSharedBlocks> blocks_;
};
