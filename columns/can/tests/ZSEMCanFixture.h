#pragma once
// A column link on the GUI thread's instrument link, talking to the simulated
// A-type column through the loaded simulated driver.

#include <memory>
#include <vector>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"

class ZSEMCanTest : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        auto driver = std::make_unique<SimCanDriver>();
        driver_ = driver.get();
        ASSERT_TRUE(LoadCanDriver(std::move(driver)));
        can_ = std::make_unique<TCANCom>(&com());
        // Start from an empty bus: the start-up requests are answered and read.
        driver_->column().clearReceived();
        driver_->mailbox().clear();
        sim().clearCalls();
    }
    void TearDown() override
    {
        can_.reset();
        UnloadCanDriver();
        KyrComTest::TearDown();
    }

    TCANCom& can() { return *can_; }
    SimACanColumn& column() { return driver_->column(); }
    // A frame from the column, waiting to be polled.
    void reply(const TCanObject& frame) { driver_->mailbox().post(frame); }
    std::vector<TCanObject> sent() const { return driver_->column().received(); }
    void putCell(int32_t cell, int32_t value) { (void)com().CanDialData().SetDialValue(cell, value); }
    int32_t cell(int32_t index) { return com().CanDialData().GetDialValue(index); }
    // Calls of one system-server method with their code, in order.
    std::vector<int> systemCalls(const char* method) const
    {
        std::vector<int> codes;
        for (const SimCall& c : sim().calls())
            if (c.method == QLatin1String(method))
                codes.push_back(c.args.value(0).toInt());
        return codes;
    }

    SimCanDriver* driver_ = nullptr;
    std::unique_ptr<TCANCom> can_;
};
