// The measure view among the windows that host a live image: the screen
// manager marks its image frame as the active screen's or not, and a user
// change gives up its measurement engine.
#include <gtest/gtest.h>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/ProcessView.h"
#include "measure/MeasureMainForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/NumEdit.h"
#include "screens/KYRDispInfo.h"
#include "screens/view/DispInfoDlg.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/KyrMainForm.h"

namespace
{

class MeasureScreenLook : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        CreateForm(MeasureForm);
    }
    void TearDown() override
    {
        if (MeasureForm)
            MeasureForm->Free();
        MeasureForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    static TPanel& frame() { return *MeasureForm->Panel_ImageAreaP; }
};

} // namespace

TEST_F(MeasureScreenLook, TheScreenManagerMarksTheMeasureFrameActiveAndInactive)
{
    EXPECT_EQ(sm().FrameHostWindow(TScreenManager::FrameHost::Measure), MeasureForm);
    sm().RefreshAppWindows();
    EXPECT_EQ(frame().Color(), clBtnFace);
    EXPECT_EQ(frame().BevelInner(), TPanelBevel::bvLowered);
    EXPECT_EQ(frame().BevelOuter(), TPanelBevel::bvRaised);

    // What the screen manager does to the window of the screen it activates.
    auto* host = dynamic_cast<TScreenFrameHost*>(sm().FrameHostWindow(TScreenManager::FrameHost::Measure));
    ASSERT_NE(host, nullptr);
    host->ShowScreenActive();
    EXPECT_EQ(frame().Color(), clLime);
    EXPECT_EQ(frame().BevelInner(), TPanelBevel::bvNone);
    EXPECT_EQ(frame().BevelOuter(), TPanelBevel::bvNone);
    sm().RefreshAppWindows();
    EXPECT_EQ(frame().Color(), clBtnFace);
}

TEST_F(MeasureScreenLook, ALogoutGivesUpTheMeasurementEngine)
{
    MeasureForm->InitMeasureEngine();
    ASSERT_NE(MeasureForm->Engine(), nullptr);
    Form_KyrMain->ApplyLogout();
    EXPECT_EQ(MeasureForm->Engine(), nullptr);
    MeasureForm->InitMeasureEngine();
    EXPECT_NE(MeasureForm->Engine(), nullptr) << "the next user's measurement makes it again";
}

// The display-information presets scale the process view's and the
// measurement window's overlays too, not only the image window's.
TEST_F(MeasureScreenLook, TheDisplayPresetsScaleTheProcessViewsAndTheMeasureWindowsOverlays)
{
    TKYRDispInfo processOverlay;
    ProcessViewAccess access;
    access.DispInfo = [&processOverlay] { return &processOverlay; };
    SetProcessViewAccess(access);
    CreateForm(KYRPropertyDlg_DispInfo);
    ASSERT_NE(MeasureForm->DispInfo, nullptr);
    TKYRPropertyDlg_DispInfo& d = *KYRPropertyDlg_DispInfo;
    d.RadioGroup_MagSelect->setItemIndex(2);
    EXPECT_DOUBLE_EQ(processOverlay.MagFactorAt1000(), 180.0);
    EXPECT_DOUBLE_EQ(MeasureForm->DispInfo->MagFactorAt1000(), 180.0);
    d.RadioGroup_MagSelect->setItemIndex(4);
    d.NumEdit_MagFactor->setDoubleValue(500.0);
    d.NumEdit_MagFactorExit(nullptr);
    EXPECT_DOUBLE_EQ(processOverlay.MagFactorAt1000(), 500.0);
    EXPECT_DOUBLE_EQ(MeasureForm->DispInfo->MagFactorAt1000(), 500.0);
    d.Free();
    SetProcessViewAccess({});
}
