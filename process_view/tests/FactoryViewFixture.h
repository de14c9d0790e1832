#pragma once
// The processing view made as the program makes it, over a screen manager
// with the main windows, with system information of its own and no dialog
// answered yet; every window the test made goes with it.

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class FactoryViewFixture : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        CreateForm(FactoryForm);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        FreeForms();
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static TFactoryForm& view() { return *FactoryForm; }
    static int areas() { return view().ProcArea->KYRProc()->Count(); }
};
