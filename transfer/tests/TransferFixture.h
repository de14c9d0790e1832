/*
 * Gives each test a fresh set of the program's globals and takes it apart again, so that settings
 * of one test do not reach the next in the same process. SetUp resets the simulator, builds the
 * shared blocks and the link, and only then publishes the link through the global KyrCom; TearDown
 * withdraws that pointer before the objects go. Tests feed the instrument through putItem and
 * sim(), and judge the program by the calls the simulator recorded.
 */
#pragma once
// A program start for the transfer, vacuum and gas tests: the system
// information on the test's own root, the simulated instrument with its
// shared blocks, and the GUI thread's link to it installed as KyrCom.

#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"

class TransferTest : public ::testing::Test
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
        setMachineType(0, kHardReal);
        testenv::dialogs().clear();
        KyrCom = link_.get();
        sim().refresh();
        // Cleared last, so that a test finds only the calls it causes itself and none from the
        // setup.
        sim().clearCalls();
    }
    void TearDown() override
    {
        // KyrCom only borrows what link_ owns; cleared first, it does not dangle while the link is
        // destroyed.
        KyrCom = nullptr;
        link_.reset();
        blocks_.reset();
        clearSysInfo();
        SetOperationLogFolder({});
        debugsettings::SetLive({});
        SimInstrument::instance().reset();
    }
    static void clearSysInfo()
    {
        // Deleting null does nothing, so this serves before the first creation as well as after a
        // test.
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
    }
    static void setMachineType(uint8_t type, uint8_t hardState)
    {
        debugsettings::Values values;
        values.machineType = type;
        values.hardState = hardState;
        debugsettings::SetLive(values);
    }
    static void setOption(const char* name) { TOption(home()).SetOption(QLatin1String(name), true); }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    // Needs the KyrSysInfo made in SetUp, and so does setOption, which asks for this path.
    static QString home() { return KyrSysInfo->GetHomePath(); }
    void putItem(int table, int index, const SimValue& value) { blocks_->writer().writeItem(table, index, value); }
    // The vacuum server's text commands, in the order sent.
    static QStringList vacuumCommands()
    {
        QStringList out;
        for (const SimCall& c : sim().callsTo(SockServer::Vacuum)) {
            if (c.method == QLatin1String("SendCommand"))
                out << c.args.value(0).toString();
        }
        return out;
    }
    // Every recorded call's method name.
    static QStringList methods()
    {
        QStringList out;
        for (const SimCall& c : sim().calls())
            out << c.method;
        return out;
    }
    static int64_t ticks() { return testenv::clock().tickCount(); }

    std::unique_ptr<SimSharedBlocks> blocks_;
    std::unique_ptr<TKyrCom> link_;
};
