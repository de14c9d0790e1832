// The configuration windows and the hardware-error window on the simulated
// instrument through real shared blocks and a real instrument link.

#include "foundation/config/DebugDialog.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/MainLink.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

// Puts a real main link on the connection of KyrComTest, so that what a dialog does ends in the
// calls recorded from the simulated servers, and a server event travels from the connection to the
// main window.
class ConfigurationLinkTest : public KyrComTest
{
protected:
    void SetUp() override
    {
        // The base class here is KyrComTest, so the reset of ConfigurationTest does not run by
        // itself; this one clears the settings before the connection is set up.
        ConfigurationTest_reset();
        KyrComTest::SetUp();
        mainLink_ = std::make_unique<TKyrComMainLink>(com());
        SetMainLink(mainLink_.get());
        CreateForm(Form_KyrMain);
        com().OnSystemEvent = [](int32_t code) { Form_KyrMain->HandleServerEvent(code); };
    }
    void TearDown() override
    {
        // The event handler uses Form_KyrMain and the main link is a bare pointer into this
        // fixture, so both are detached before the windows are freed.
        com().OnSystemEvent = nullptr;
        SetMainLink(nullptr);
        FreeForms();
        Form_KyrMain = nullptr;
        DebugDialog = nullptr;
        FormErrMsg = nullptr;
        KyrComTest::TearDown();
        ConfigurationTest_reset();
    }
    static void ConfigurationTest_reset()
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        SetKyrDataBaseFolder({});
        SetOperationLogFolder({});
        debugsettings::SetLive({});
        testenv::dialogs().clear();
    }
    std::unique_ptr<TKyrComMainLink> mainLink_;
};

} // namespace

TEST_F(ConfigurationLinkTest, ConfirmingRealHardwareTurnsTheServerToRealHardwareAndConnects)
{
    CreateForm(DebugDialog);
    DebugDialog->Show();
    DebugDialog->HardRadioGroup->setItemIndex(0);
    DebugDialog->OKBtn->Click();
    // Real hardware is selected before connecting, and a true argument reaches the server as -1:
    // 17(0) turns virtual hardware off, then 8(-1) connects.
    EXPECT_EQ(record(), (QStringList { "ISockSystem.17(0)", "ISockSystem.8(-1)" }));
}

TEST_F(ConfigurationLinkTest, QuitOnExitAsksTheServerToQuitAndDisconnects)
{
    CreateForm(DebugDialog);
    DebugDialog->OS9RadioGroup->setItemIndex(1);
    DebugDialog->BitBtn_ExitClick(nullptr);
    EXPECT_EQ(record(), (QStringList { "ISockSystem.32()", "ISockSystem.8(0)" }));
}

TEST_F(ConfigurationLinkTest, TheErrorEventOpensTheWindowWhichReadsTheSharedErrorTable)
{
    CreateForm(FormErrMsg);
    FormErrMsg->OpenErrorStore(true);
    Form_KyrMain->StartupFinished = true;
    sim().raiseHardwareError(3);
    sim().raiseHardwareError(70);
    WaitWithMessages(100);
    ASSERT_TRUE(FormErrMsg->isVisible());
    // Error numbers run on across the groups while the text carries a number of its own: error 70
    // reads as Electronics Error 06. An empty line follows each text.
    EXPECT_EQ(FormErrMsg->MemoErr->Lines(),
        (QStringList { "Vacuum Error 03: TMP1 Alarm", "", "Electronics Error 06: SED OverLoad Alarm", "" }));
    FormErrMsg->BtnClose->Click();
    EXPECT_FALSE(FormErrMsg->isVisible());
    WaitWithMessages(200);
    EXPECT_EQ(item(19, 3, BlockItemKind::Word).toInt(), 0); // the instrument took the clear request
}
