/*
 * Puts the simulated instrument and its shared blocks in place before a start-up test and clears
 * them away after it.
 */
#include "shell/startup/tests/StartupTestFixture.h"

#include "foundation/config/DebugDialog.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/FormSysDataCopy.h"
#include "foundation/controls/FormIonErrs.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/MessageWindows.h"
#include "linkage/LinkageForm.h"
#include "maintenance/MainteApp.h"
#include "screens/FormUnSharp.h"
#include "shell/KyrMainForm.h"
#include "shell/KyrMainFormSub.h"
#include "shell/StartupMainForm.h"
#include "shell/login/MemberMessage.h"
#include "shell/login/PasswordForm.h"

void StartupTest::SetUp()
{
    ConfigurationTest::SetUp();
    // The instrument is reset before new blocks are made, so a test does not begin with the state
    // of the last one.
    SimInstrument::instance().reset();
    blocks_ = std::make_unique<SimSharedBlocks>();
}

void StartupTest::TearDown()
{
    ConfigurationTest::TearDown();
    // The base class tears down first; then the global window pointers are cleared, so that the
    // next test cannot reach a window of this one through them.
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
    blocks_.reset();
    SimInstrument::instance().reset();
}
