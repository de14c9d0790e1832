#pragma once
// A start-up test: its own root, the simulated instrument on the shared
// blocks, and every window the start-up made freed and forgotten afterwards.

#include <memory>

#include <gtest/gtest.h>

#include "foundation/config/DebugDialog.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/FormSysDataCopy.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/FormIonErrs.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/MessageWindows.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/FormUnSharp.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/login/MemberMessage.h"
#include "shell/login/PasswordForm.h"

class StartupTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
    }

    void TearDown() override
    {
        ConfigurationTest::TearDown();
        ForgetStartupWindows();
        blocks_.reset();
        SimInstrument::instance().reset();
    }
    // The windows the start-up made, forgotten once they are freed (the
    // configuration's own are forgotten by its fixture).
    static void ForgetStartupWindows()
    {
        Form_KyrMainSub = nullptr;
        DebugDialog = nullptr;
        FormWaitMessage = nullptr;
        IpAdrsSetupForm = nullptr;
        MainteForm = nullptr;
        FormLinkageApp = nullptr;
        FormMessage = nullptr;
        FormUserEntryDlg = nullptr;
        FormErrMsg = nullptr;
        ProbeCurrentInputDlg = nullptr;
        FormIonErr = nullptr;
        Form_TimeWaitMessage = nullptr;
        FormShowMessage = nullptr;
        FormSysDataCopy = nullptr;
        FormUnSharp = nullptr;
        FormPassDlg = nullptr;
        FormDispMessage = nullptr;
        FormMakeMessage = nullptr;
    }
    std::unique_ptr<SimSharedBlocks> blocks_;
};
