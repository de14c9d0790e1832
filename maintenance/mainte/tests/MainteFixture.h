#pragma once
// The maintenance window's world: the main windows and the screen manager on
// the simulated instrument, the system information, and the options and
// access switches of the common data location, which a test changes before
// it makes the window.

#include <QDir>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "maintenance/mainte/MainteApp.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class MainteWorldTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        Form_KyrMain->Option = new TOption(home);
        Form_KyrMain->AccessCtrl = new TAccessCtrl(home);
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        delete Form_KyrMain->AccessCtrl;
        Form_KyrMain->AccessCtrl = nullptr;
        delete Form_KyrMain->Option;
        Form_KyrMain->Option = nullptr;
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
};
