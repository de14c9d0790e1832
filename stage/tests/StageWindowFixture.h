#pragma once
// The stage windows on the simulated instrument: the GUI thread's link as
// KyrCom, the maintenance and service windows they consult, the up-move
// confirmation, and the system information on the test's own root.

#include <memory>

#include <gtest/gtest.h>
#include <QDir>
#include <QStringList>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageUpConfirm2.h"

class StageWindowTest : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        KyrCom = link_.get();
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        KyrSysInfo = new TKyrSysInfo();
        // The link saves stage settings into the instrument's data folder.
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
        MainteForm = new TMainteForm();
        Form_Service = new TForm_Service();
        Form_StageUpConfirm2 = new TForm_StageUpConfirm2();
        testenv::dialogs().clear();
        sim().clearCalls();
    }
    void TearDown() override
    {
        testenv::dialogs().clear();
        delete Form_StageUpConfirm2;
        Form_StageUpConfirm2 = nullptr;
        delete Form_Service;
        Form_Service = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        debugsettings::SetLive({});
        KyrCom = nullptr;
        KyrComTest::TearDown();
    }
    static void setMachineType(uint8_t type)
    {
        debugsettings::Values v = debugsettings::Live();
        v.machineType = type;
        debugsettings::SetLive(v);
    }
    // Puts the stage at a position (thousandths) at once.
    static void placeStage(double x, double y, double z, double t, double r)
    {
        const double p[] = { x, y, z, t, r };
        for (int i = 0; i < 5; ++i)
            sim().setAxisPosition(i, p[i]);
    }
    // The arguments of each recorded call of one stage method, "a,b,c".
    static QStringList callsOf(const char* method)
    {
        QStringList out;
        for (const SimCall& c : sim().calls())
            if (c.method == QLatin1String(method))
                out << argsOf(c);
        return out;
    }
    static int modalCount()
    {
        int n = 0;
        for (const DialogRequest& r : testenv::dialogs().requests)
            n += r.kind == DialogRequest::Kind::Modal ? 1 : 0;
        return n;
    }
};
