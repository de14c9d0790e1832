/*
 * Gives configuration tests a base class whose reset runs both before and after a test, so that
 * process-wide settings left by one test do not reach the next; its path helper points into the
 * test root.
 */
#pragma once
// A fresh program start for each test: no system information, no main or
// start-up window, no exported folders, the default database alias.

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/config/Option.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"

class ConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        // The windows go before the system information that reset() deletes, and the two globals
        // are cleared so that no later test follows a pointer to a freed window.
        FreeForms();
        Form_KyrMain = nullptr;
        StartupForm = nullptr;
        reset();
    }
    static void reset()
    {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        SetKyrDataBaseFolder({});
        SetOperationLogFolder({});
        SetScreensHomePathProvider({});
        debugsettings::SetLive({});
        testenv::dialogs().clear();
    }
    static QString rootPath(const QString& relative) { return QDir(testenv::root()).filePath(relative); }
    static QString env(const char* name) { return qEnvironmentVariable(name); }
};
