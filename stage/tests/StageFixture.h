#pragma once
// A program start for the stage tests: the system information on the test's
// own root, a chosen machine type, the simulated instrument with its shared
// blocks, and the GUI thread's link to it.

#include <memory>

#include <gtest/gtest.h>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"

class StageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        link_ = std::make_unique<TKyrCom>();
        clearSysInfo();
        KyrSysInfo = new TKyrSysInfo();
        SetOperationLogFolder(testenv::root());
        setMachineType(0);
        testenv::dialogs().clear();
        sim().clearCalls();
    }
    void TearDown() override
    {
        link_.reset();
        blocks_.reset();
        clearSysInfo();
        SetOperationLogFolder({});
        debugsettings::SetLive({});
        SimInstrument::instance().reset();
    }
    // The system information exports its folders: each test starts without them.
    static void clearSysInfo()
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
    }
    static void setMachineType(uint8_t type)
    {
        debugsettings::Values values;
        values.machineType = type;
        debugsettings::SetLive(values);
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    TKyrCom& com() { return *link_; }
    static QString home() { return KyrSysInfo->GetHomePath(); }

    std::unique_ptr<SimSharedBlocks> blocks_;
    std::unique_ptr<TKyrCom> link_;
};
