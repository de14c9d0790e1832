// The linkage window among the windows that host a live image: the screen
// manager marks its two image frames as the active screen's or not.
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/config/KyrSysInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/db/Database.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{

class LinkageScreenLook : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        QDir().mkpath(KyrDataBaseFolder());
        CreateForm(FormLinkageApp);
    }
    void TearDown() override
    {
        if (FormLinkageApp)
            FormLinkageApp->Free();
        FormLinkageApp = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
};

} // namespace

TEST_F(LinkageScreenLook, TheScreenManagerMarksBothLinkageFramesActiveAndInactive)
{
    ASSERT_EQ(sm().FrameHostWindow(TScreenManager::FrameHost::Linkage), FormLinkageApp);
    TFormLinkageApp& w = *FormLinkageApp;
    const auto expectLook = [&](bool active) {
        for (TPanel* p : { w.PanelCoarseDispP, w.PanelFineDispP }) {
            EXPECT_EQ(p->Color(), active ? clLime : clBtnFace) << qPrintable(p->objectName());
            EXPECT_EQ(p->BevelInner(), active ? TPanelBevel::bvNone : TPanelBevel::bvLowered);
            EXPECT_EQ(p->BevelOuter(), active ? TPanelBevel::bvNone : TPanelBevel::bvRaised);
        }
    };
    sm().RefreshAppWindows();
    expectLook(false);
    // What the screen manager does to the window of the screen it activates.
    auto* host = dynamic_cast<TScreenFrameHost*>(sm().FrameHostWindow(TScreenManager::FrameHost::Linkage));
    ASSERT_NE(host, nullptr);
    host->ShowScreenActive();
    expectLook(true);
    sm().RefreshAppWindows();
    expectLook(false);
}
