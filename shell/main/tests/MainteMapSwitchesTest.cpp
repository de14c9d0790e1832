// The main window's installation of the correction maps shows their
// switches in the maintenance window's check boxes.
#include <gtest/gtest.h>

#include "foundation/config/KyrSysInfo.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "stage/StageZMapDlg.h"

namespace maintemapswitchestest
{
class MainteMapSwitches : public MainteWindowFixture
{
protected:
    void TearDown() override
    {
        delete FormZmap;
        FormZmap = nullptr;
        MainteWindowFixture::TearDown();
    }
};
} // namespace maintemapswitchestest

using maintemapswitchestest::MainteMapSwitches;

TEST_F(MainteMapSwitches, InstallingTheMapsTicksTheMaintenanceWindowsBoxAsTheMapsSwitch)
{
    TMainteForm& m = make();
    CreateForm(FormZmap);
    // The switch as the map's file in the common data location keeps it.
    FormZmap->SetDataDir(KyrSysInfo->GetHomePath());
    FormZmap->SetCorrectWhenMove(true);
    ASSERT_FALSE(m.CheckBoxZmap->isChecked()) << "the window was made before the map";
    Form_KyrMain->InstallCorrectionMaps();
    EXPECT_TRUE(m.CheckBoxZmap->isChecked());
    EXPECT_FALSE(m.CheckBoxRmap->isChecked()) << "no such map";
}
