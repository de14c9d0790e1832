#pragma once
// The screen manager with the stage limits and the holder choice beside it,
// a logged-in user and a stage standing where a test puts it, all on the
// simulated instrument and the simulated clock.

#include <functional>
#include <memory>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "foundation/controls/KyrBtn.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "stage/HolderData.h"
#include "stage/StageLimit.h"

class HiResTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->Login(QStringLiteral("eve"), 3, 3);
        ScreenManagerTest::SetUp();
        FormSelectHolderType = new TFormSelectHolderType();
        FormSelectHolderType->DoCreate();
        StageLimit = new TStageLimit();
        StageLimit->SetLink(KyrCom);
        sm().InstallStageLimitHooks();
        // Y in the middle of its travel so that sideways offsets are not clamped.
        sim().setAxisPosition(1, 50000.0);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        timers_.clear();
        testenv::dialogs().clear();
        delete StageLimit;
        StageLimit = nullptr;
        delete FormSelectHolderType;
        FormSelectHolderType = nullptr;
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
    }

    static void setMachine(uint8_t type)
    {
        debugsettings::Values v = debugsettings::Live();
        v.machineType = type;
        debugsettings::SetLive(v);
    }
    static void setHolder(uint8_t type) { FormSelectHolderType->SetHolderType(type); }
    static void setTilt(double degrees) { sim().setAxisPosition(3, degrees * 1000.0); }
    static void setLevel(uint8_t level) { KyrSysInfo->UserLevel = level; }

    // Runs f once the simulated clock has passed ms from now.
    void at(int ms, std::function<void()> f)
    {
        auto timer = std::make_unique<TTimer>();
        timer->setInterval(ms);
        TTimer* raw = timer.get();
        timer->OnTimer = [raw, f = std::move(f)] {
            raw->setEnabled(false);
            f();
        };
        timer->setEnabled(true);
        timers_.push_back(std::move(timer));
    }

    [[nodiscard]] bool storedState() const
    {
        return IniFile(JoinPath(home, QStringLiteral("KYRInitData.INI")))
            .ReadBool(QStringLiteral("SEM STATE"), QStringLiteral("HRModeState"), false);
    }
    [[nodiscard]] static bool buttonsDown()
    {
        return Form_KyrMain->KyrBtnSemHR->Down() && Form_KyrMainSub->KyrBtnSemHR->Down();
    }
    [[nodiscard]] static bool buttonsUp()
    {
        return !Form_KyrMain->KyrBtnSemHR->Down() && !Form_KyrMainSub->KyrBtnSemHR->Down();
    }

    std::vector<std::unique_ptr<TTimer>> timers_;
};
