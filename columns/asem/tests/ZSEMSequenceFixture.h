#pragma once
// The program's CAN link CANCom on the simulated A-type column, which sends
// its status every 500 ms of clock time, and the column's optics data.

#include <functional>
#include <memory>
#include <vector>

#include <QDir>

#include "columns/asem/ZSEMData.h"
#include "columns/can/ACanLink.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/can/CanBinding.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimCanDriver.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"

class ZSEMSequenceTest : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        // The column's files lie in this test's own data folder.
        const QString home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        SetScreensHomePathProvider([home] { return home; });
        ASSERT_TRUE(OpenACanLink(&com(), std::make_unique<SimCanDriver>(500)));
        driver_ = dynamic_cast<SimCanDriver*>(CanLoadedDriver().get());
        ASSERT_NE(driver_, nullptr);
        zsem_ = std::make_unique<TZSEMData>();
        column().clearReceived();
    }
    void TearDown() override
    {
        zsem_.reset();
        CloseACanLink();
        SetScreensHomePathProvider({});
        KyrComTest::TearDown();
    }

    TZSEMData& z() { return *zsem_; }
    static TCANCom& can() { return *CANCom; }
    SimACanColumn& column() { return driver_->column(); }
    // Lets clock time pass in 100 ms steps until done() or limitMs; whether
    // done() came.
    static bool runUntil(const std::function<bool()>& done, int64_t limitMs = 120000)
    {
        for (int64_t t = 0; t < limitMs; t += 100) {
            if (done())
                return true;
            WaitWithMessages(100);
        }
        return done();
    }
    bool runToEnd(int64_t limitMs = 120000)
    {
        return runUntil([this] { return !z().SequenceRunning(); }, limitMs);
    }
    // The EHT node's value frames (0x608) and switch frames (0x609) sent, as
    // "E=15000" and "E on".
    std::vector<std::string> supplyCommands() const
    {
        std::vector<std::string> out;
        for (const TCanObject& f : driver_->column().received()) {
            const std::string letter(1, static_cast<char>(f.Data[0]));
            if (f.Id == 0x608)
                out.push_back(letter + "=" + std::to_string(CanU16(f, 2)));
            else if (f.Id == 0x609)
                out.push_back(letter + (f.Data[1] ? " on" : " off"));
        }
        return out;
    }
    // The valve V3 commands sent (0x404 item 10): true open, false close.
    std::vector<bool> v3Commands() const
    {
        std::vector<bool> out;
        for (const TCanObject& f : driver_->column().received())
            if (f.Id == 0x404 && f.Data[0] == 10)
                out.push_back(f.Data[1] != 0);
        return out;
    }
    // Brings the EHT up at the given target.
    void ehtOn(int32_t targetVolts)
    {
        can().TargetEHT = targetVolts;
        z().StartEHT();
        ASSERT_TRUE(runToEnd());
        ASSERT_EQ(z().SequenceState, TZSEMData::kSequenceDone);
        column().clearReceived();
    }

    SimCanDriver* driver_ = nullptr;
    std::unique_ptr<TZSEMData> zsem_;
};
