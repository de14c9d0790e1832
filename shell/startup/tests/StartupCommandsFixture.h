#pragma once
// The main window and the start-up screen on the simulated instrument, for
// the tests of the start-up screen's commands and status tick.
#include <memory>

#include <gtest/gtest.h>

#include "shell/tests/SimulatedStartFixture.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "foundation/link/KyrCom.h"
#include "screens/manager/Monitors.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"

class StartupCommandsTest : public SimulatedStartTest
{
protected:
    void SetUp() override
    {
        SimulatedStartTest::SetUp();
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=1\r\nMachineType=0\r\n");
        testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\n" + options());
        CreateForm(Form_KyrMain);
        CreateForm(StartupForm);
        WaitWithMessages(100);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    // Option lines ("Name=1\r\n") a derived fixture installs.
    virtual QByteArray options() const { return {}; }
    static TStartupForm& form() { return *StartupForm; }
    static int callCount(const char* method)
    {
        int n = 0;
        for (const SimCall& c : sim().calls())
            n += c.method == QLatin1String(method) ? 1 : 0;
        return n;
    }
    // The ion-column control connected to the simulated controller (a
    // virtual system leaves it offline) and its beam switched on.
    static void ionBeamOn()
    {
        TActiveIonCtrlX& ion = *form().ActiveIonCtrlX1;
        if (!ion.Online()) {
            ion.ipAddress = QStringLiteral("127.0.0.1");
            ion.StartControl();
        }
        KyrCom->IonGunPowerOn();
        ion.setBeamON(true);
        WaitWithMessages(12000);
    }
};
