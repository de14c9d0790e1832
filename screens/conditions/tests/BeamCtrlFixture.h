#pragma once
// A common data location of its own for each test, no main or maintenance
// window unless a test makes one, and the default system configuration.

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/IniFile.h"
#include "platform/db/Database.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "shell/main/KyrMainForm.h"

class BeamConditionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        SetScreensHomePathProvider([h = home] { return h; });
        SetKyrDataBaseFolder(QDir(home).filePath(QStringLiteral("DBase")));
        QDir().mkpath(KyrDataBaseFolder());
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        delete Form_KyrMain; // frees its options too
        Form_KyrMain = nullptr;
        SetScreensHomePathProvider({});
        SetKyrDataBaseFolder({});
        debugsettings::SetLive({});
        QLocale::setDefault(QLocale::c());
    }

    // A main window whose installed options and acc index the controls read.
    TForm_KyrMain& mainWindow()
    {
        if (!Form_KyrMain) {
            Form_KyrMain = new TForm_KyrMain();
            KyrOption = new TOption(home);
        }
        return *Form_KyrMain;
    }
    void expandConditions() { mainWindow().Option->SetOption(QStringLiteral("Expand Beam Condition"), true); }
    void useTron()
    {
        debugsettings::Values v = debugsettings::Live();
        v.hard3Tron = true;
        debugsettings::SetLive(v);
    }

    [[nodiscard]] QString file(const QString& name) const { return QDir(home).filePath(name); }
    void writeCommon(const QByteArray& content) const
    {
        testenv::writeFile(QStringLiteral("Data/KYRScanData.ini"), content);
    }

    QString home;
};
