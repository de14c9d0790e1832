#pragma once
// The field-emission monitor's tests: the simulated instrument behind the GUI
// thread's link, the real-hardware configuration and no data-location
// overrides; whatever windows and system information a test makes go at its
// end.

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/vcl/Forms.h"

class TfeMonitorWorld : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        KyrCom = link_.get();
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        setHardState(kHardReal);
    }
    void TearDown() override
    {
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        debugsettings::SetLive({});
        KyrCom = nullptr;
        KyrComTest::TearDown();
    }
    static void setHardState(uint8_t state)
    {
        debugsettings::Values v = debugsettings::Live();
        v.hardState = state;
        debugsettings::SetLive(v);
    }
};
