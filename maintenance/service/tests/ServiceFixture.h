#pragma once
// The service window made as the program makes it, after the main windows
// and the screen manager, on real (not virtual) hardware served by the
// simulated instrument with its vacuum ready.

#include <QDir>

#include "foundation/config/DebugSettings.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class ServiceWindowTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        debugsettings::Values v = debugsettings::Live();
        v.hardState = kHardReal;
        debugsettings::SetLive(v);
        setVacuumReady(true);
        MachineConstant = {};
        PrevMachineConstant = {};
        sim().clearCalls();
    }
    void TearDown() override
    {
        delete Form_Service;
        Form_Service = nullptr;
        MachineConstant = {};
        PrevMachineConstant = {};
        ScreenManagerTest::TearDown();
    }
    // Creates the window (its FormCreate included).
    TForm_Service& makeService()
    {
        Form_Service = new TForm_Service();
        Form_Service->DoCreate();
        return *Form_Service;
    }
    void useIos2(int revision = 1)
    {
        SimConfig c;
        c.iosType = 1;
        sim().setConfig(c);
        sim().setHardwareInfo(6, 5, revision);
    }
    // Writes the machine-constant file in the common data location.
    QString writeConstants(const QByteArray& text)
    {
        return testenv::writeFile(QStringLiteral("Data/KYRMachineConstant.Ini"), text);
    }
    // The link reads the vacuum word once the instrument has published it.
    static void setVacuumReady(bool ready)
    {
        if (ready)
            sim().setVacuumStatus(9, 1);
        else
            KyrCom->EvacMainChamber(false);
        WaitWithMessages(50);
    }
    static void setVirtual(bool on)
    {
        debugsettings::Values v = debugsettings::Live();
        v.hardState = on ? kHardVirtual : kHardReal;
        debugsettings::SetLive(v);
    }
};
