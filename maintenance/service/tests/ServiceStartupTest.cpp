// The machine constants at the program's start: the service window's creation
// sends the file, the main window's first showing checks that the controller
// holds them.
#include <memory>

#include <gtest/gtest.h>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "screens/manager/Monitors.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/MainBlock.h"

// Runs the program's start against a simulated controller, with a machine constant file and one
// monitor. SetUp has to finish before the windows are created, since the debug settings and the
// simulated blocks must be there by then. TearDown clears the global constants and the simulator,
// so that no value reaches the next test.
class ServiceAtStartup : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=1\r\nGenesis=1\r\n");
    }
    void TearDown() override
    {
        ConfigurationTest::TearDown();
        MachineConstant = {};
        PrevMachineConstant = {};
        SetMonitorProvider({});
        blocks_.reset();
        SimInstrument::instance().reset();
    }
    std::unique_ptr<SimSharedBlocks> blocks_;
};

TEST_F(ServiceAtStartup, CreationSendsTheFileAndTheFirstShowingChecksTheControllerHoldsIt)
{
    // Written before the windows are created, because creating the service window loads this file
    // and sends it.
    testenv::writeFile("Data/KYRMachineConstant.Ini", "[MACHINE_CONSTANT]\r\nStigmaYM=2345\r\n");
    CreateApplicationWindows({});
    ProcessMessages();
    ASSERT_NE(Form_Service, nullptr);
    EXPECT_TRUE(Form_Service->MachineConstantLoaded());
    EXPECT_EQ(MachineConstant.StigmaYM, 2345);

    // Real hardware whose controller lost the value.
    debugsettings::Values v = debugsettings::Live();
    // Only the hardware state changes; the other live settings are copied and put back as they
    // were.
    v.hardState = kHardReal;
    debugsettings::SetLive(v);
    SimInstrument::instance().setVacuumStatus(9, 1);
    // Changed after the file was sent, so the controller no longer agrees with it when the main
    // window checks.
    SimInstrument::instance().setRealConstant(3, 4 + 3, 1);
    WaitWithMessages(50);
    // Emptied just before Show, so the message found below must come from the first showing.
    testenv::dialogs().requests.clear();
    Form_KyrMain->Show();
    ProcessMessages();
    EXPECT_TRUE(testenv::dialogs().texts().contains(
        QStringLiteral("Can Not Set Machine Constant. Please Restart KYR Application.")));
}
