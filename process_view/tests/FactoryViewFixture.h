#pragma once
// The processing view made as the program makes it, over a screen manager
// with the main windows, with system information of its own and no dialog
// answered yet; every window the test made goes with it.

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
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
    static void setGenesis(uint8_t g)
    {
        debugsettings::Values v = debugsettings::Live();
        v.genesis = g;
        debugsettings::SetLive(v);
    }
    // "Time" mode every `seconds`, thickness control on, the argon gun
    // milling on its spot and the thickness forecast at its target.
    static void armThicknessControl(int seconds)
    {
        CreateForm(FormThicknessAnalizer);
        view().RadioButtonTimeInterval->setChecked(true);
        view().SetMonitoringInterval(seconds);
        view().CheckBoxThicknessCtrl->setChecked(true);
        view().KyrBtn_ArSpot->setDown(true);
        view().KyrBtn_ArSpot->OnClick(view().KyrBtn_ArSpot);
        FormThicknessAnalizer->ProcessEnd = true;
    }
    static int areas() { return view().ProcArea->KYRProc()->Count(); }
};
